#include "tools/sensor_sim/background_start.h"

#include <cerrno>
#include <cstdlib>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sensor_sim {
namespace {

// The parent's part: one byte from the child means it listens; an end of
// the pipe without it means the child ended first, whose status is ours.
[[noreturn]] void waitForChild(pid_t child, int readyFd) {
    char ready = 0;
    ssize_t n;
    do {
        n = ::read(readyFd, &ready, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) std::_Exit(0);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

BackgroundStart::~BackgroundStart() {
    if (readyFd_ >= 0) ::close(readyFd_);
}

bool BackgroundStart::fork() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child > 0) {
        ::close(fds[1]);
        waitForChild(child, fds[0]);
    }
    ::close(fds[0]);
    readyFd_ = fds[1];
    return true;
}

void BackgroundStart::listening() {
    if (readyFd_ < 0) return;
    const char ready = 1;
    while (::write(readyFd_, &ready, 1) < 0 && errno == EINTR) {
    }
    ::close(readyFd_);
    readyFd_ = -1;
}

}  // namespace sensor_sim
