#include "platform/thread_priority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace {

int niceOfThisThread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

// A helper a time-critical thread starts inherits its priority; going back to
// ordinary drops it to nice 0, and a thread run below ordinary stays there.
TEST(ThreadPriority, AHelperOfATimeCriticalThreadGoesBackToOrdinary) {
    int inherited = 0, ordinary = 0, raised = 0;
    std::thread([&] {
        mirevo::platform::setCurrentThreadTimeCritical();
        raised = niceOfThisThread();
        std::thread([&] {
            inherited = niceOfThisThread();
            mirevo::platform::setCurrentThreadOrdinary();
            ordinary = niceOfThisThread();
        }).join();
    }).join();
    if (raised != mirevo::platform::kTimeCriticalNice) GTEST_SKIP() << "this process may not raise priorities";
    EXPECT_EQ(inherited, mirevo::platform::kTimeCriticalNice);
    EXPECT_EQ(ordinary, 0);

    int kept = 0;
    std::thread([&] {
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
        mirevo::platform::setCurrentThreadOrdinary();
        kept = niceOfThisThread();
    }).join();
    EXPECT_EQ(kept, 5);
}

}  // namespace
