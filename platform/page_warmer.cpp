#include "platform/page_warmer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/thread_name.h"
#include "platform/thread_priority.h"
#include "platform/thread_start.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace mirevo::platform {
namespace {

// One piece of a region per turn: forget() waits for one piece a thread at
// most (about a millisecond).
constexpr size_t kPieceBytes = size_t{2} << 20;
// Cold memory is populated at under a gigabyte a second by one thread: the
// time goes to the host's faults more than to the core, and threads side by
// side multiply it (a batch of 50000 x 3200 points is ready in about half a
// second with six). The threads end as soon as the memory is ready, and run
// at ordinary priority, below the data channel's.
unsigned warmingThreads() {
    return std::clamp(usableCores(), 1u, 8u);
}

// Regions this large are mappings of their own (the allocator maps them
// apart from its heap), and get huge pages: a fault per 2 MB instead of per
// 4 kB. On a virtual machine a small page populated by the guest can still
// fault on the host at its first write; a huge page is cleared whole when
// it is populated.
constexpr size_t kHugePagesFrom = size_t{32} << 20;
constexpr size_t kHugePageBytes = size_t{2} << 20;

// Huge pages for the 2 MB blocks that lie wholly inside the region (a
// request; the system may have them switched off).
void askForHugePages(const PageWarmer::Region& region) {
    if (region.bytes < kHugePagesFrom) return;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(region.begin);
    const uintptr_t first = (begin + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    const uintptr_t end = (begin + region.bytes) / kHugePageBytes * kHugePageBytes;
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

size_t pageSize() {
    static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// The whole pages inside the region: the partial pages at its ends belong in
// part to other memory and are left alone.
PageWarmer::Region wholePages(const PageWarmer::Region& region) {
    const uintptr_t page = pageSize();
    const uintptr_t begin = reinterpret_cast<uintptr_t>(region.begin);
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t end = (begin + region.bytes) / page * page;
    if (region.begin == nullptr || end <= first) return {};
    return {reinterpret_cast<const void*>(first), end - first};
}

}  // namespace

PageWarmer::~PageWarmer() {
    std::deque<Job> dropped;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
        changed_.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
}

void PageWarmer::warm(const std::vector<Region>& regions, std::shared_ptr<const void> owner) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (unsupported_ || stopping_) return;
        Job job;
        for (const Region& region : regions) {
            const Region pages = wholePages(region);
            if (pages.bytes == 0) continue;
            askForHugePages(pages);
            job.left.push_back(pages);
            job.sizes.push_back(pages.bytes);
        }
        if (job.left.empty()) return;
        job.owner = std::move(owner);
        jobs_.push_back(std::move(job));
        if (running_ > 0) return;
        // Threads that ran out of work have let go of the lock for good:
        // joining them here waits for their exit alone.
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
        const unsigned threads = warmingThreads();
        for (unsigned i = 0; i < threads; ++i) threads_.push_back(startThread(&PageWarmer::run, this));
        running_ = static_cast<int>(threads);
    }
    changed_.notify_all();
}

void PageWarmer::forget() {
    std::deque<Job> dropped;
    std::unique_lock<std::mutex> lock(mutex_);
    dropped.swap(jobs_);
    changed_.wait(lock, [this] { return busy_ == 0; });
    lock.unlock();
    // The owners let go outside the lock: freeing a long batch takes a while.
}

void PageWarmer::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
}

bool PageWarmer::supported() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !unsupported_;
}

PageWarmer::Piece PageWarmer::takePieceLocked() {
    Job& job = jobs_.front();
    // The region with the smallest share done; ties go to the first.
    const auto shareDone = [&job](size_t k) {
        return static_cast<double>(job.sizes[k] - job.left[k].bytes) / static_cast<double>(job.sizes[k]);
    };
    size_t behind = job.left.size();
    for (size_t i = 0; i < job.left.size(); ++i) {
        if (job.left[i].bytes == 0) continue;
        if (behind == job.left.size() || shareDone(i) < shareDone(behind)) behind = i;
    }
    Region& region = job.left[behind];
    // Kept alive for the piece even if the job is dropped meanwhile.
    Piece piece{{region.begin, std::min(region.bytes, kPieceBytes)}, job.owner};
    region.begin = static_cast<const char*>(region.begin) + piece.region.bytes;
    region.bytes -= piece.region.bytes;
    const bool jobDone =
        std::all_of(job.left.begin(), job.left.end(), [](const Region& r) { return r.bytes == 0; });
    if (jobDone) jobs_.pop_front();
    return piece;
}

void PageWarmer::run() {
    nameCurrentThread("mirevo-warmer");
    // The consumer thread may start the warmer (a longer batch length): its
    // threads must not share its priority.
    setCurrentThreadOrdinary();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopping_ || jobs_.empty()) {
            --running_;
            return;
        }
        Piece piece = takePieceLocked();
        ++busy_;
        lock.unlock();
        // Not mapped (ENOMEM), not writable (EFAULT), short of memory (EAGAIN)
        // or interrupted: the piece is left to fault in as it is written.
        const bool unsupported =
            ::madvise(const_cast<void*>(piece.region.begin), piece.region.bytes, MADV_POPULATE_WRITE) != 0 &&
            errno == EINVAL;
        // Let go before the piece counts as done: a caller waiting for that
        // may count on the owners being released.
        piece.owner.reset();
        lock.lock();
        std::deque<Job> dropped;
        if (unsupported) {
            // This kernel cannot populate without writing: nothing is warmed.
            unsupported_ = true;
            dropped.swap(jobs_);
        }
        --busy_;
        changed_.notify_all();
        if (!dropped.empty()) {
            lock.unlock();
            dropped.clear();
            lock.lock();
        }
    }
}

}  // namespace mirevo::platform
