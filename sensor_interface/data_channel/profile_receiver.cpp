#include "sensor_interface/data_channel/profile_receiver.h"

#include "platform/clock.h"
#include "platform/thread_name.h"
#include "platform/thread_priority.h"
#include "platform/thread_start.h"
#include "sensor_interface/command/sensor_controller.h"
#include "sensor_interface/data_channel/batch_buffers.h"
#include "sensor_interface/data_channel/data_channel_reader.h"
#include "sensor_interface/data_channel/frame_pool.h"

namespace {

constexpr unsigned int kRunModeRegister = 753;

// Run mode 0 asks for the highest priorities: the reader and the consumer run
// time-critical (mirevo::platform::setCurrentThreadTimeCritical). The process
// keeps its class: Linux has none for a whole process, and a raise of the
// opening thread would carry over to every thread it starts afterwards (the
// frame workers, the caller's own), ahead of the GUI thread. Without a sensor
// behind the receiver there is no run mode to read, and the threads keep
// normal priority.
int readRunMode(SensorController* controller) {
    return controller ? static_cast<int>(controller->getVals(kRunModeRegister)) : 1;
}

}  // namespace

ProfileReceiver::ProfileReceiver(std::shared_ptr<data_channel::ReceiverLog> log, int queueLimit)
    : log_(std::move(log)),
      client_(std::make_shared<data_channel::linelaser_client>()),
      queue_(queueLimit),
      buffers_(std::make_shared<data_channel::BatchBuffers>()) {
    setBatchRows(buffers_);
}

ProfileReceiver::~ProfileReceiver() {
    watchBatchLength(nullptr);
    stop();
}

int ProfileReceiver::start(int id, const std::string& address, int port, int userValue, SensorController* controller) {
    // A handler cannot restart the receiver it runs in: its own consumer
    // thread would have to be replaced while it runs.
    if (onConsumerThread()) return kConnectFailed;
    // Replacing a running thread object would end the process.
    if (reader_.joinable() || consumer_.joinable()) stop();

    // Exports on other threads read the sensor the receiver serves while a
    // start runs (the open's, or a restart's): it is written only when it
    // changes, which a receiver of a device never sees (the device attaches
    // it before it is published).
    if (id_ != id || controller_ != controller) attach(id, controller);
    watchBatchLength(controller);
    userValue_ = userValue;
    if (client_->connect(address, port) != 0) {
        // A failed socket left in place would make isConnected() report a connection.
        client_->close(true);
        // The text names port 9 whatever port was asked for: readers of the log expect it.
        log_->line("connect[" + std::to_string(id) + "] to " + address + ":9 failed", 0);
        return kConnectFailed;
    }
    prepareBatchMemory();
    runMode_ = readRunMode(controller);
    connection_.rearm();
    run_.start();
    try {
        startFramePool();
        reader_ = mirevo::platform::startThread(&ProfileReceiver::readerLoop, this);
        // The last consumer's id may be given to a new thread: no thread
        // counts as this receiver's consumer until the new one says so.
        consumerId_ = std::thread::id{};
        consumerEnded_ = false;
        stoppedByConsumer_ = false;
        consumer_ = mirevo::platform::startThread([this] {
            consumerId_ = std::this_thread::get_id();
            consumerLoop();
            // Nobody joins this thread before the device goes, which may be
            // much later: what it can let go of goes now.
            releaseAfterOwnStop();
            // The thread touches nothing of the receiver after this.
            consumerEnded_ = true;
        });
    } catch (...) {
        stop();  // whatever started ends before the error goes on
        throw;
    }
    return 0;
}

int ProfileReceiver::stop() {
    if (onConsumerThread()) return stopFromConsumer();
    // Stops from several threads at once (a close beside a finalize) take
    // turns: a thread is joined once.
    std::lock_guard<std::mutex> stopping(stopMutex_);
    signalStop();
    if (reader_.joinable()) reader_.join();
    if (consumer_.joinable()) consumer_.join();
    // The consumer has completed every frame it handed to the pool.
    stopFramePool();
    client_->close(true);
    return 0;
}

int ProfileReceiver::stopFromConsumer() {
    // A batch handler stopping its own receiver: the consumer thread (this
    // one) ends once the handler returns, and then lets go of the frame
    // workers and the batch memory itself; a later stop() on another thread
    // joins it.
    stoppedByConsumer_ = true;
    signalStop();
    // A thread that is stopping the receiver already joins everything, this
    // thread last.
    std::unique_lock<std::mutex> stopping(stopMutex_, std::try_to_lock);
    if (!stopping.owns_lock()) return 0;
    if (reader_.joinable()) reader_.join();
    client_->close(true);
    return 0;
}

void ProfileReceiver::signalStop() {
    run_.stop();
    // A caller waiting for a batch end sees the stop at once (the state lock
    // orders this wake-up after its last look at the running flag).
    { std::lock_guard<std::mutex> lock(stateMutex_); }
    batchState_.notify_all();
    connection_.release();
    if (consumer_.joinable()) {
        queue_.push({});  // wakes a consumer waiting without limit
        queue_.nudge();   // or waiting for the frame pool
    }
}

void ProfileReceiver::releaseAfterOwnStop() {
    if (!stoppedByConsumer_) return;
    stopFramePool();
    buffers_->release();
}

bool ProfileReceiver::isConnected() { return client_->isValid(); }

void ProfileReceiver::measurementControlled(bool started) {
    if (started)
        silence_.startSent(mirevo::platform::monotonic_ns() / 1000000);
    else
        silence_.stopSent();
}

void ProfileReceiver::triggerSeen(uint64_t startsBefore) {
    silence_.triggerSeen(mirevo::platform::monotonic_ns() / 1000000, startsBefore);
}

bool ProfileReceiver::onConsumerThread() const {
    return !consumerEnded_ && consumerId_.load() == std::this_thread::get_id();
}

bool ProfileReceiver::parseInfo(const uint8_t* message, size_t size) {
    const std::optional<InfoMessage> info = data_channel::parseInfo(message, size);
    if (!info) return false;
    {
        std::lock_guard<std::mutex> lock(infoMutex_);
        info_ = *info;
    }
    // The frame mode follows the value width the new info message gives.
    queue_.setFrameLength(data_channel::frameLength(info_, valueBytesRead(frameMode())));
    return true;
}

void ProfileReceiver::readerLoop() {
    mirevo::platform::nameCurrentThread("mirevo-reader");
    if (runMode_ == 0) mirevo::platform::setCurrentThreadTimeCritical();
    data_channel::DataChannelReader reader(id_, client_, queue_, connection_, silence_, run_, *log_);
    reader.run();
}
