#include "platform/page_warmer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/thread_name.h"
#include "platform/thread_start.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace mirevo::platform {
namespace {

// One piece of a region per turn: forget() waits for one piece at most
// (about a millisecond).
constexpr size_t kPieceBytes = size_t{2} << 20;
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
    if (thread_.joinable()) thread_.join();
}

void PageWarmer::warm(const std::vector<Region>& regions, std::shared_ptr<const void> owner) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (unsupported_ || stopping_) return;
        for (const Region& region : regions) {
            const Region pages = wholePages(region);
            if (pages.bytes == 0) continue;
            askForHugePages(pages);
            jobs_.push_back({pages, owner});
        }
        if (jobs_.empty() || threadRunning_) return;
        // A thread that ran out of work has let go of the lock for good:
        // joining it here waits for its exit alone.
        if (thread_.joinable()) thread_.join();
        thread_ = startThread(&PageWarmer::run, this);
        threadRunning_ = true;
    }
    changed_.notify_all();
}

void PageWarmer::forget() {
    std::deque<Job> dropped;
    std::unique_lock<std::mutex> lock(mutex_);
    dropped.swap(jobs_);
    changed_.wait(lock, [this] { return !busy_; });
    lock.unlock();
    // The owners let go outside the lock: freeing a long batch takes a while.
}

void PageWarmer::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

bool PageWarmer::supported() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !unsupported_;
}

void PageWarmer::run() {
    nameCurrentThread("mirevo-warmer");
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopping_ || jobs_.empty()) {
            threadRunning_ = false;
            return;
        }
        Job& job = jobs_.front();
        const Region piece{job.region.begin, std::min(job.region.bytes, kPieceBytes)};
        // Kept alive for the piece even if the job is dropped meanwhile.
        std::shared_ptr<const void> owner = job.owner;
        job.region.begin = static_cast<const char*>(job.region.begin) + piece.bytes;
        job.region.bytes -= piece.bytes;
        if (job.region.bytes == 0) jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        // Not mapped (ENOMEM), not writable (EFAULT), short of memory (EAGAIN)
        // or interrupted: the piece is left to fault in as it is written.
        const bool unsupported = ::madvise(const_cast<void*>(piece.begin), piece.bytes, MADV_POPULATE_WRITE) != 0 &&
                                 errno == EINVAL;
        // Let go before the piece counts as done: a caller waiting for that
        // may count on the owners being released.
        owner.reset();
        lock.lock();
        std::deque<Job> dropped;
        if (unsupported) {
            // This kernel cannot populate without writing: nothing is warmed.
            unsupported_ = true;
            dropped.swap(jobs_);
        }
        busy_ = false;
        changed_.notify_all();
        if (!dropped.empty()) {
            lock.unlock();
            dropped.clear();
            lock.lock();
        }
    }
}

}  // namespace mirevo::platform
