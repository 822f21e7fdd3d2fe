// The allocator policy the program sets as it starts: what threads that come
// and go keep of the megabytes they freed is bounded by the arenas, not by
// how many threads there were. A program of its own, so that no earlier test
// has made arenas already.
//
// What the allocator keeps is read from the allocator itself (the memory its
// arenas hold from the system, and how many arenas there are), not from the
// process's resident size, which also counts how the system backs that
// memory: with huge pages for the heap the kept blocks' resident size rounds
// up in 2 MB steps (up to 10.3 MB resident for 8.2 MB kept).
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/allocator_policy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIREVO_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MIREVO_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

#if defined(__GLIBC__)
// The memory the allocator's arenas hold from the system (in use or freed
// and kept), and the number of arenas.
struct Held {
    std::size_t bytes = 0;
    int arenas = 0;
};

Held allocatorHeld() {
    Held held;
    held.bytes = mallinfo2().arena;
    char* text = nullptr;
    std::size_t size = 0;
    if (std::FILE* out = open_memstream(&text, &size)) {
        malloc_info(0, out);
        std::fclose(out);
        for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++held.arenas;
        std::free(text);
    }
    return held;
}
#endif

// A block of the size, every page written, then freed.
void useAndFree(std::size_t bytes) {
    std::vector<uint8_t> block(bytes, 1);
    volatile uint8_t last = block.back();
    (void)last;
}

TEST(AllocatorPolicy, ThreadsThatComeAndGoKeepFreedMemoryInAFewArenas) {
#if defined(MIREVO_SANITIZER_ALLOCATOR)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory on purpose";
#elif !defined(__GLIBC__)
    GTEST_SKIP() << "the policy is glibc's";
#else
    ASSERT_TRUE(allocator_policy::boundArenas());
    // A large mapped block freed raises glibc's thresholds: blocks below
    // 8 MB come from the arenas afterwards, and an arena keeps a freed top
    // of up to 16 MB.
    useAndFree(8 * kMiB);

    // Threads alive together, so that each one without a free arena gets a
    // new one, as at a mode switch or a reconnection; each writes and frees
    // a 4 MB block, one after the other, so that no arena ever held more
    // than one block at a time. They begin once all are made: a small block
    // the main thread took for a new thread while a block was in use would
    // sit above it in the arena and split it when freed, and the arena would
    // then keep a second block (12.4 MB instead of 8.2 MB, now and then on a
    // two-core machine).
    constexpr int kThreads = 16;
    constexpr std::size_t kBlock = 4 * kMiB;
    std::mutex mutex;
    std::mutex oneAtATime;
    std::condition_variable changed;
    bool go = false;
    int done = 0;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return go; });
            }
            {
                std::lock_guard<std::mutex> turn(oneAtATime);
                useAndFree(kBlock);
            }
            std::unique_lock<std::mutex> lock(mutex);
            if (++done == kThreads) changed.notify_all();
            changed.wait(lock, [&] { return done == kThreads; });
        });
    }
    const Held before = allocatorHeld();
    {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
    const Held after = allocatorHeld();

    // At most a block per arena is kept (and a little of each arena's own);
    // without the bound, a block per thread (64 MB) in an arena each.
    EXPECT_LE(after.arenas, allocator_policy::kArenas);
    const std::size_t grown = after.bytes > before.bytes ? after.bytes - before.bytes : 0;
    EXPECT_LE(grown, allocator_policy::kArenas * kBlock + kMiB)
        << "the arenas hold " << grown / 1024 << " kB more, in " << after.arenas << " arenas";
#endif
}

}  // namespace
