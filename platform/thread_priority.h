#pragma once
// Best-effort scheduling priority for the data-channel threads. A system
// that refuses (no privilege, container limits) leaves the priority as it was;
// callers are not told.
namespace mirevo::platform {

// The nice value of a "time-critical" thread. It stays in the ordinary
// scheduling class, only ahead of its peers there: a real-time class would
// let the program's own threads take the processor from its GUI thread
// whenever the user may raise priorities (root included), and the more so
// the fewer the cores.
constexpr int kTimeCriticalNice = -10;

// Gives the calling thread (a nice value is a thread's on Linux) the
// time-critical nice value, unless it already runs at that or a higher
// priority. Threads it starts afterwards inherit it.
void setCurrentThreadTimeCritical();

// Gives the calling thread the ordinary nice value 0 when it runs at a
// higher priority, inherited from the thread that started it (a helper a
// time-critical thread starts must not compete with it); a lower priority
// is kept.
void setCurrentThreadOrdinary();

}  // namespace mirevo::platform
