#pragma once
// The simulator program's --background: the command returns only once the
// simulator listens, and the simulator goes on in a child process. Whatever
// the caller runs next (a program that opens the sensor at once) finds it
// listening; when it cannot listen, the command fails with its status.
namespace sensor_sim {

class BackgroundStart {
public:
    BackgroundStart() = default;
    ~BackgroundStart();
    BackgroundStart(const BackgroundStart&) = delete;
    BackgroundStart& operator=(const BackgroundStart&) = delete;

    // Forks before any thread is started. Returns true in the child, which
    // goes on to start the simulator; the parent never returns: it exits with
    // 0 once the child calls listening(), else with the child's exit status.
    // False when the process cannot fork (nothing has changed).
    bool fork();
    // In the child: the simulator listens, the waiting parent may end.
    void listening();

private:
    int readyFd_ = -1;  // the child's end of the pipe to the waiting parent
};

}  // namespace sensor_sim
