/*
 * Drives ProfileReceiver end to end against sensor_sim::DataChannelService, a simulated sensor
 * data channel that tests start on a loopback address of their own. The fixture gives every test a
 * fresh RecordingLog that the receiver writes to. Tests either compare its lines exactly or wait
 * for a line to appear, since receiving runs on the receiver's own threads. The cases cover a
 * failed connect, receiving one message, stopping while reconnecting, restarting, and destroying a
 * running receiver. They also cover parsing the info message, the reconnection file, and the
 * scheduling of the receiver's threads, which the helpers read from /proc.
 */
#include "sensor_interface/data_channel/profile_receiver.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread_priority.h"
#include "sensor_interface/command/sensor_controller.h"

#include "tests/data_channel/recording_log.h"
#include "tests/support/temp_dir.h"
#include "tools/sensor_sim/data_channel.h"
#include "tools/sensor_sim/data_messages.h"

using data_channel_test::RecordingLog;

namespace {

// How the scheduler runs one thread of this process.
struct Scheduling {
    // -1 is also what sched_getscheduler returns on failure, so a failed read and an unread value
    // look the same.
    int policy = -1;
    int nice = 0;
};

// Takes a kernel thread ID, from gettid or a /proc/self/task entry; on Linux both calls then
// address that one thread rather than the whole process.
Scheduling schedulingOf(pid_t thread) {
    Scheduling scheduling;
    scheduling.policy = sched_getscheduler(thread);
    scheduling.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    return scheduling;
}

// The threads of this process by name.
std::multimap<std::string, Scheduling> threadsByName() {
    std::multimap<std::string, Scheduling> threads;
    // Each entry of /proc/self/task is a directory named by a thread ID, and its comm file holds
    // that thread's name.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // A multimap because names repeat: the two frame workers of the run-mode test both appear
        // as mirevo-frames.
        threads.emplace(name, schedulingOf(static_cast<pid_t>(std::stol(entry.path().filename().string()))));
    }
    return threads;
}

// Whether this process may raise a thread above the ordinary nice value 0
// (root, or a nice limit that allows it): tried on a thread of its own.
bool mayRaisePriority() {
    bool raised = false;
    // Lowering nice to -1 is the smallest possible raise. Trying it on a throwaway thread leaves
    // the test thread's own nice value unchanged, which matters because the run-mode test compares
    // that value before and after.
    std::thread([&] { raised = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -1) == 0; }).join();
    return raised;
}

// log_ is shared with every receiver built from it, so a test can read what the receiver logged;
// sensor_ listens only once a test calls start on it.
class ProfileReceiverTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
    sensor_sim::DataChannelService sensor_;
};

}  // namespace

TEST_F(ProfileReceiverTest, StartWithoutSensorFailsWithoutThreads) {
    ProfileReceiver receiver(log_);
    EXPECT_EQ(receiver.start(5, "127.63.0.1", 9, 0, nullptr), ProfileReceiver::kConnectFailed);
    EXPECT_EQ(log_->lines(), std::vector<std::string>{"0:connect[5] to 127.63.0.1:9 failed"});
    EXPECT_FALSE(receiver.isConnected());
    EXPECT_EQ(receiver.stop(), 0);
}

// Whatever port start is given, the expected failure line shows port 9, here for a request of
// 4321.
TEST_F(ProfileReceiverTest, FailureLineNamesPortNineWhateverPortWasAsked) {
    ProfileReceiver receiver(log_);
    EXPECT_EQ(receiver.start(6, "127.63.0.2", 4321, 0, nullptr), ProfileReceiver::kConnectFailed);
    EXPECT_EQ(log_->lines(), std::vector<std::string>{"0:connect[6] to 127.63.0.2:9 failed"});
}

TEST_F(ProfileReceiverTest, StartsReceivesAndStopsWhileIdle) {
    ASSERT_TRUE(sensor_.start("127.63.0.3", 9));
    ProfileReceiver receiver(log_);
    // The arguments are device ID 7, address, port, user value 11 and no controller; the accessors
    // below hand the ID and the user value back.
    ASSERT_EQ(receiver.start(7, "127.63.0.3", 9, 11, nullptr), 0);
    EXPECT_EQ(receiver.deviceId(), 7);
    EXPECT_EQ(receiver.userValue(), 11);
    EXPECT_TRUE(receiver.isConnected());
    // The first argument counts the connections the simulated sensor has accepted so far.
    ASSERT_TRUE(sensor_.waitForConnection(1, 5000));
    ASSERT_TRUE(sensor_.send(sensor_sim::encodeBatchStart()));
    // The consumer thread takes the message off the queue.
    EXPECT_TRUE(log_->waitForLine("1:received start[7]"));

    EXPECT_EQ(receiver.stop(), 0);
    EXPECT_FALSE(receiver.isConnected());
    EXPECT_TRUE(sensor_.waitForDisconnect(5000));
}

TEST_F(ProfileReceiverTest, StopReturnsWhileReconnecting) {
    ASSERT_TRUE(sensor_.start("127.63.0.4", 9));
    ProfileReceiver receiver(log_);
    ASSERT_EQ(receiver.start(8, "127.63.0.4", 9, 0, nullptr), 0);
    ASSERT_TRUE(sensor_.waitForConnection(1, 5000));
    sensor_.stop();  // the sensor goes away for good: every reconnect is refused
    // The wait makes sure stop is called while the receiver is inside its reconnect loop; the test
    // hangs or fails here if stop does not end that loop.
    ASSERT_TRUE(log_->waitForLine("0:reconnecting[8]..."));
    EXPECT_EQ(receiver.stop(), 0);
    EXPECT_FALSE(receiver.isConnected());
}

// After a stop taken while reconnecting, a second start on the same receiver must bring up a
// connection that both connected() and waitReconnected() report as up.
TEST_F(ProfileReceiverTest, RestartAfterAStopWhileReconnectingIsConnected) {
    ASSERT_TRUE(sensor_.start("127.63.0.7", 9));
    ProfileReceiver receiver(log_);
    ASSERT_EQ(receiver.start(13, "127.63.0.7", 9, 0, nullptr), 0);
    ASSERT_TRUE(sensor_.waitForConnection(1, 5000));
    sensor_.stop();
    ASSERT_TRUE(log_->waitForLine("0:reconnecting[13]..."));
    receiver.stop();

    ASSERT_TRUE(sensor_.start("127.63.0.7", 9));
    ASSERT_EQ(receiver.start(13, "127.63.0.7", 9, 0, nullptr), 0);
    EXPECT_TRUE(receiver.connection().connected());
    EXPECT_TRUE(receiver.connection().waitReconnected());
    receiver.stop();
}

TEST_F(ProfileReceiverTest, CanBeStartedAgainAndDestroyedWhileRunning) {
    ASSERT_TRUE(sensor_.start("127.63.0.5", 9));
    auto receiver = std::make_unique<ProfileReceiver>(log_);
    ASSERT_EQ(receiver->start(9, "127.63.0.5", 9, 0, nullptr), 0);
    ASSERT_EQ(receiver->start(9, "127.63.0.5", 9, 0, nullptr), 0);  // a running receiver is stopped first
    // Two connections in all: the second start stopped the first link and opened a new one.
    ASSERT_TRUE(sensor_.waitForConnection(2, 5000));
    ASSERT_TRUE(sensor_.send(sensor_sim::encodeBatchStop()));
    // waitForLineStarting returns the matching line, or an empty string when none comes, so only
    // the start of the stop line is checked.
    EXPECT_NE(log_->waitForLineStarting("1:received stop[9]"), "");
    receiver.reset();  // joins its threads
    EXPECT_TRUE(sensor_.waitForDisconnect(5000));
}

TEST_F(ProfileReceiverTest, InfoMessageSetsTheFrameRules) {
    ProfileReceiver receiver(log_);
    // Before any info message arrives, the receiver expects 46-byte frames.
    EXPECT_EQ(receiver.expectedFrameLength(), 46u);
    sensor_sim::DataInfo info;
    info.points = 100;
    info.wideValues = true;
    info.firstColumn = 10;
    const sensor_sim::Bytes message = sensor_sim::encodeInfo(info);
    // 51 bytes is shorter than the encoded message, so it is refused and the info stays at zero.
    EXPECT_FALSE(receiver.parseInfo(message.data(), 51));
    EXPECT_EQ(receiver.info().horizon_length, 0);
    ASSERT_TRUE(receiver.parseInfo(message.data(), message.size()));
    // The accepted info for 100 points raises the expected frame length from 46 to 446.
    EXPECT_EQ(receiver.expectedFrameLength(), 446u);
    EXPECT_TRUE(receiver.isValidFrame(446, 8, 2048));
    EXPECT_FALSE(receiver.isValidFrame(446, 8, 109));
}

TEST_F(ProfileReceiverTest, LossGoesIntoTheReconnectionFileOnce) {
    mirevo::test::TempDir folder;
    // The working directory becomes a fresh temporary folder. The receiver writes
    // zpsdk/reconnection_info.txt relative to it, so the zpsdk folder has to exist first.
    mirevo::test::ScopedWorkingDir inFolder(folder.path());
    std::filesystem::create_directory(folder.path() / "zpsdk");
    ASSERT_TRUE(sensor_.start("127.63.0.6", 9));
    ProfileReceiver receiver;  // reports to the process run log
    ASSERT_EQ(receiver.start(12, "127.63.0.6", 9, 0, nullptr), 0);
    ASSERT_TRUE(sensor_.waitForConnection(1, 5000));
    // Dropping the link from the sensor side makes the receiver reconnect, which the sensor sees
    // as its second connection.
    sensor_.closeConnection();
    ASSERT_TRUE(sensor_.waitForConnection(2, 5000));
    receiver.stop();

    // Read in binary mode so the \r\n line end reaches the string unchanged.
    std::ifstream file(folder.path() / "zpsdk" / "reconnection_info.txt", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string expectedEnd = "]reconnecting[12]...\r\n";
    ASSERT_GE(content.size(), expectedEnd.size());
    EXPECT_EQ(content.substr(content.size() - expectedEnd.size()), expectedEnd);
    // The line opens with a bracketed part the test does not pin down. A single \r\n, at the very
    // end, means exactly one line was written for the one loss.
    EXPECT_EQ(content.find('['), 0u);
    EXPECT_EQ(content.find("\r\n"), content.size() - 2);  // one line
}

// Run mode 0 (register 753 of the sensor reads 0) makes the reader and the
// consumer time-critical: within the ordinary scheduling class, whatever the
// rights of the user, so that they never take the processor from the GUI
// thread. The thread that starts the receiver and the frame workers it
// starts keep their priority.
TEST_F(ProfileReceiverTest, RunModeZeroRaisesTheDataThreadsWithinTheOrdinaryClass) {
    ASSERT_TRUE(sensor_.start("127.63.0.8", 9));
    SensorController controller;
    // A precondition: the run mode register of the simulated sensor must read 0 for the raise to
    // apply.
    ASSERT_EQ(controller.getVals(753), 0u);
    const Scheduling caller = schedulingOf(gettid());
    ASSERT_EQ(caller.policy, SCHED_OTHER);
    // The caller must start in the ordinary class above the time-critical nice, or a raise could
    // not be told apart from no change.
    ASSERT_GT(caller.nice, mirevo::platform::kTimeCriticalNice);
    // Without the right to lower nice the raise is refused, and the data threads are then expected
    // to keep the caller's nice.
    const int raisedNice = mayRaisePriority() ? mirevo::platform::kTimeCriticalNice : caller.nice;

    ProfileReceiver receiver(log_);
    // Two workers, which the equal_range check below counts.
    receiver.setFrameWorkers(2);
    ASSERT_EQ(receiver.start(14, "127.63.0.8", 9, 0, &controller), 0);
    ASSERT_TRUE(sensor_.waitForConnection(1, 5000));
    // Both threads have set their priority once a message went through them.
    ASSERT_TRUE(sensor_.send(sensor_sim::encodeBatchStart()));
    ASSERT_TRUE(log_->waitForLine("1:received start[14]"));

    const std::multimap<std::string, Scheduling> threads = threadsByName();
    for (const char* name : {"mirevo-reader", "mirevo-consumer"}) {
        ASSERT_EQ(threads.count(name), 1u) << name;
        EXPECT_EQ(threads.find(name)->second.policy, SCHED_OTHER) << name;
        EXPECT_EQ(threads.find(name)->second.nice, raisedNice) << name;
    }
    const auto [first, last] = threads.equal_range("mirevo-frames");
    EXPECT_EQ(std::distance(first, last), 2);
    for (auto worker = first; worker != last; ++worker) {
        EXPECT_EQ(worker->second.policy, SCHED_OTHER);
        EXPECT_EQ(worker->second.nice, caller.nice);
    }
    const Scheduling callerAfter = schedulingOf(gettid());
    EXPECT_EQ(callerAfter.policy, SCHED_OTHER);
    EXPECT_EQ(callerAfter.nice, caller.nice);
    receiver.stop();
}
