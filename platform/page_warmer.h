#pragma once
// Makes memory resident ahead of its first write, on threads of its own, so
// that a long batch is not held back by page faults on the thread its frames
// come through (a first batch of 50000 x 3200 points writes gigabytes fresh
// to the process; on a virtual machine whose host took the memory back each
// fault is slow, and one thread populates under a gigabyte a second).
//
// The pages are populated without being written (MADV_POPULATE_WRITE): the
// owner of the memory may write it at the same time, and what it holds stays
// as it is. Large regions get huge pages where the system allows them. Where
// the kernel cannot populate (before Linux 5.14) nothing is done, and the
// pages fault in on their first write as they always did.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mirevo::platform {

class PageWarmer {
public:
    struct Region {
        const void* begin = nullptr;
        size_t bytes = 0;
    };

    PageWarmer() = default;
    // Drops what is left and joins the thread.
    ~PageWarmer();
    PageWarmer(const PageWarmer&) = delete;
    PageWarmer& operator=(const PageWarmer&) = delete;

    // Queues regions after those given before. The regions of one call are
    // warmed side by side, each in step with its size, so that buffers a
    // writer fills together (the rows of a batch) are ready in the order it
    // writes them. Threads start with the first call and end once nothing is
    // left (a program holds no idle thread between batches). `owner` keeps
    // the regions alive until the warmer is done with them or drops them;
    // without one, the caller keeps them alive until it calls forget() (or
    // the warmer is gone).
    void warm(const std::vector<Region>& regions, std::shared_ptr<const void> owner = nullptr);
    // Drops every region not yet done. On return no thread works on any of
    // them any more: their memory may be moved or freed.
    void forget();
    // Waits until every region queued so far is done or dropped.
    void waitIdle();
    // Whether the kernel populates pages without writing them (false once a
    // try has shown it cannot; nothing is warmed then).
    bool supported() const;

private:
    // The regions of one call, with what is left of each: a piece is taken
    // off the front of the region furthest behind before it is populated.
    struct Job {
        std::vector<Region> left;
        std::vector<size_t> sizes;
        std::shared_ptr<const void> owner;
    };
    struct Piece {
        Region region;
        std::shared_ptr<const void> owner;
    };
    Piece takePieceLocked();
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    // Pieces being populated (without the lock): forget() waits for them.
    int busy_ = 0;
    bool stopping_ = false;
    bool unsupported_ = false;
    // Threads still at work (one may still be ending when it is not counted).
    int running_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace mirevo::platform
