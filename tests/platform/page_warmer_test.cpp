#include "platform/page_warmer.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <memory>
#include <vector>

namespace {

using mirevo::platform::PageWarmer;

// An anonymous mapping of `bytes`, unmapped with the last reference.
std::shared_ptr<char> mapping(size_t bytes) {
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    return std::shared_ptr<char>(static_cast<char*>(memory), [bytes](char* p) { ::munmap(p, bytes); });
}

size_t residentPages(const char* begin, size_t bytes) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(bytes / page);
    if (::mincore(const_cast<char*>(begin), bytes, resident.data()) != 0) return 0;
    size_t n = 0;
    for (unsigned char r : resident) n += r & 1;
    return n;
}

constexpr size_t kBytes = size_t{16} << 20;

TEST(PageWarmer, MakesTheWholePagesOfARegionResidentAndLeavesItsValues) {
    std::shared_ptr<char> memory = mapping(kBytes);
    ASSERT_TRUE(memory);
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    memory.get()[0] = 42;  // already written: kept as it is
    ASSERT_EQ(residentPages(memory.get(), kBytes), 1u);
    PageWarmer warmer;
    // The region starts inside the first page and ends inside the last: those
    // two pages are partly other memory and left alone.
    warmer.warm({{memory.get() + 1, kBytes - 2}});
    warmer.waitIdle();
    if (!warmer.supported()) GTEST_SKIP() << "this kernel cannot populate pages without writing them";
    EXPECT_EQ(residentPages(memory.get(), kBytes), kBytes / page - 1) << "all but the last page";
    EXPECT_EQ(memory.get()[0], 42);
    EXPECT_EQ(memory.get()[page], 0);
}

TEST(PageWarmer, KeepsTheOwnersMemoryUntilItIsDone) {
    std::atomic<bool> released{false};
    char* raw = nullptr;
    {
        std::shared_ptr<char> memory = mapping(kBytes);
        ASSERT_TRUE(memory);
        raw = memory.get();
        std::shared_ptr<const void> owner(memory.get(), [memory, &released](const void*) { released = true; });
        PageWarmer warmer;
        warmer.warm({{raw, kBytes}}, owner);
        owner.reset();
        memory.reset();
        warmer.waitIdle();
        EXPECT_TRUE(released) << "let go once done";
    }
    EXPECT_TRUE(released);
}

// What forget() drops is never touched again: the caller may free it at once
// (here: unmapped, while a second region queued after it is still warmed),
// and a warmer destroyed with work left ends without it.
TEST(PageWarmer, ForgottenRegionsMayBeFreedAtOnce) {
    PageWarmer warmer;
    for (int round = 0; round < 20; ++round) {
        std::shared_ptr<char> first = mapping(kBytes * 4);
        ASSERT_TRUE(first);
        warmer.warm({{first.get(), kBytes * 4}});
        warmer.forget();
        first.reset();
    }
    std::shared_ptr<char> second = mapping(kBytes);
    ASSERT_TRUE(second);
    warmer.warm({{second.get(), kBytes}});
    warmer.waitIdle();
    if (warmer.supported()) {
        EXPECT_EQ(residentPages(second.get(), kBytes), kBytes / static_cast<size_t>(::sysconf(_SC_PAGESIZE)));
    }
    {
        std::shared_ptr<char> left = mapping(kBytes * 16);
        ASSERT_TRUE(left);
        PageWarmer leaving;
        leaving.warm({{left.get(), kBytes * 16}}, left);
    }
}

int threadsOfThisProcess() {
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// True once the process has at most `threads` threads (a thread that ended
// leaves /proc a moment later), within a few seconds.
bool threadsComeDownTo(int threads) {
    for (int i = 0; i < 500; ++i) {
        if (threadsOfThisProcess() <= threads) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A warmer with nothing to do holds no thread (a program would otherwise keep
// one between batches and after its sensor closed); more work starts one again.
TEST(PageWarmer, ItsThreadEndsWhenNothingIsLeftAndComesBackForMore) {
    const int before = threadsOfThisProcess();
    PageWarmer warmer;
    for (int round = 0; round < 3; ++round) {
        std::shared_ptr<char> memory = mapping(kBytes);
        ASSERT_TRUE(memory);
        warmer.warm({{memory.get(), kBytes}});
        warmer.waitIdle();
        if (warmer.supported()) {
            EXPECT_EQ(residentPages(memory.get(), kBytes), kBytes / static_cast<size_t>(::sysconf(_SC_PAGESIZE)))
                << "round " << round;
        }
        EXPECT_TRUE(threadsComeDownTo(before)) << "round " << round << ": " << threadsOfThisProcess() << " threads";
    }
}

}  // namespace
