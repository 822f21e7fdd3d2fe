/*
 * Adjusts the calling thread's own nice value, addressed by its thread id.
 */
#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace mirevo::platform {

void setCurrentThreadTimeCritical() {
    const id_t thread = static_cast<id_t>(gettid());
    // getpriority may return -1 as a real value, so errno is cleared first to tell that apart from
    // a failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && nice <= kTimeCriticalNice) return;
    (void)setpriority(PRIO_PROCESS, thread, kTimeCriticalNice);
}

void setCurrentThreadOrdinary() {
    const id_t thread = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && nice < 0) (void)setpriority(PRIO_PROCESS, thread, 0);
}

}  // namespace mirevo::platform
