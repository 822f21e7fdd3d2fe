/*
 * Gives each thread an alternate signal stack of its own, mapped on first use and torn down by a
 * thread-local destructor when the thread ends. Also counts the processors the process may use.
 */
#include "platform/thread_start.h"

#include <sched.h>
#include <sys/mman.h>

#include <csignal>
#include <cstddef>
#include <thread>

namespace mirevo::platform {
namespace {

// Room for the crash handler: the dump's text and a backtrace.
constexpr size_t kSignalStackSize = 64 * 1024;

struct OwnSignalStack {
    void* memory = nullptr;

    // The stack is disabled before it is unmapped, so a late signal never runs on freed memory.
    ~OwnSignalStack() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, kSignalStackSize);
    }
};

thread_local OwnSignalStack t_signalStack;

}  // namespace

bool useOwnSignalStack() {
    if (t_signalStack.memory) return true;
    stack_t current{};
    // A stack already in place, from an earlier call or another runtime, is kept and none is
    // mapped.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size > 0) return true;
    void* memory = mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kSignalStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kSignalStackSize);
        return false;
    }
    t_signalStack.memory = memory;
    return true;
}

unsigned usableCores() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0) {
        const int count = CPU_COUNT(&mask);
        if (count > 0) return static_cast<unsigned>(count);
    }
    // An unreadable or empty affinity mask falls back to the online processor count, and to 1 when
    // even that is unknown.
    const unsigned online = std::thread::hardware_concurrency();
    return online > 0 ? online : 1;
}

}  // namespace mirevo::platform
