// The consumer thread of a receiver: takes the queued messages, dispatches
// them by tag and assembles batches from "MESSTA" to "MESSTP" or a time-out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/thread_name.h"
#include "platform/thread_priority.h"
#include "sensor_interface/command/sensor_controller.h"
#include "sensor_interface/command/setting_transport_controller.h"
#include "sensor_interface/data_channel/batch_buffers.h"
#include "sensor_interface/data_channel/batch_rules.h"
#include "sensor_interface/data_channel/profile_receiver.h"
#include "sensor_interface/processing/debug_dump.h"
#include "sensor_interface/processing/model_geometry.h"
#include "sensor_interface/processing/output_formats.h"
#include "sensor_interface/processing/profile_processor.h"
#include "sensor_interface/settings/setting_dispatcher.h"
#include "sensor_interface/settings/stop_watch.h"

namespace {

constexpr unsigned int kGammaRegister = 741;

// Heads of these series send fixed-point peak rows instead of raw values.
bool sendsFixedPoint(const SensorController* controller) {
    if (!controller) return false;
    const char series = controller->laserParams.model[2];
    return series == '3' || series == '4';
}

}  // namespace

void ProfileReceiver::consumerLoop() {
    mirevo::platform::nameCurrentThread("mirevo-consumer");
    if (runMode_ == 0) mirevo::platform::setCurrentThreadTimeCritical();
    const std::string device = "[" + std::to_string(id_) + "]";
    consumerTexts_ = {device, "received data" + device, "received start" + device};
    readExtendFlags();
    MessageQueue::Message message;
    MessageQueue::Dropped dropped;
    while (run_.running()) {
        waitWhileHeldForTesting();
        dropped = MessageQueue::Dropped{};
        if (framesInPool() > 0) {
            if (!stepBesidePool(message, dropped)) continue;
        } else {
            // Without frames in the pool the wait and its time-out (which
            // depends on the frames received) are as without the pool.
            const int timeoutMs =
                data_channel::popTimeoutMs(places_.count(), startFrameTimeoutMs_, continuousFrameTimeoutMs_);
            message = queue_.pop(timeoutMs, &dropped, &arrivalInHand_);
        }
        if (dropped.messages > 0) onQueueOverflow(dropped);
        if (dropped.connectionBreaks > 0) onConnectionBreak();
        if (dropped.requests > 0) onStartClears(dropped.requests);
        // A pop that brought requests alone is no silence.
        if (!message.empty() || dropped.requests == 0) consume(message);
        queue_.handled();
        queue_.recycle(std::move(message));
        message.clear();
    }
    // Frames accepted before the stop are completed as they would have been.
    drainFrames();
    // The batch being assembled ends with the stop and is delivered, whether
    // the stop's wake-up or further frames were next in the queue (a rolling
    // batch is left as a silence leaves it).
    if (!batchFinished_ && !rollMode_) endBatch(true);
}

void ProfileReceiver::consume(MessageQueue::Message& message) {
    if (message.empty())
        onSilence();
    else if (data_channel::isDroppedBytesNote(message.data(), message.size()))
        onDroppedBytes(message);
    else
        onMessage(message);
}

void ProfileReceiver::consume(const MessageQueue::Message& message) {
    MessageQueue::Message copy(message);
    consume(copy);
}

void ProfileReceiver::readExtendFlags() {
    if (!controller_) {
        graySwitches_ = GraySwitches{};
        startFrameTimeoutMs_ = 0;
        continuousFrameTimeoutMs_ = 0;
        return;
    }
    const data_channel::BatchExtendValues values = data_channel::read_batch_extend(*controller_);
    GraySwitches gray;
    gray.gamma = controller_->getVals(kGammaRegister) != 0;
    gray.stretch = (values.features & HVQ5_2_EXTEND::gray_correction_en) != 0;
    gray.lut = (values.features & HVQ5_2_EXTEND::gray_lut_en) != 0;
    graySwitches_ = gray;
    startFrameTimeoutMs_ = values.startFrameTimeoutMs;
    continuousFrameTimeoutMs_ = values.continuousFrameTimeoutMs;
}

// A pop that came back empty: a time-out, or the wake-up of stop().
void ProfileReceiver::onSilence() {
    drainFrames();
    if (batchFinished_) return;
    connection_.requestReconnect();
    log_->dump();
    if (rollMode_) return;
    endBatch(true);
}

void ProfileReceiver::onDroppedBytes(const MessageQueue::Message& note) {
    drainFrames();
    const data_channel::MessageTag tag = data_channel::messageTag(note.data(), note.size());
    const int frames = data_channel::refusedFrames(note.data(), note.size(),
                                                   data_channel::frameLength(info_, valueBytesRead(frameMode())),
                                                   data_channel::classifyTag(tag.text), tag.payloadPos);
    log_->line("dropped data" + consumerTexts_.device + ": length " + std::to_string(note.size()) + ", frames " +
                   std::to_string(frames),
               0);
    recordRefusedFrames(frames);
}

void ProfileReceiver::onQueueOverflow(const MessageQueue::Dropped& dropped) {
    drainFrames();
    log_->line("message queue full" + consumerTexts_.device + ": dropped " + std::to_string(dropped.messages) +
                   " messages, frames " + std::to_string(dropped.frames),
               0);
    recordRefusedFrames(static_cast<int>(std::min<uint64_t>(dropped.frames, std::numeric_limits<int>::max())));
}

void ProfileReceiver::onConnectionBreak() {
    drainFrames();
    if (batchFinished_) return;
    // Only the first frame after it can tell what the break took.
    breakSinceNumberedFrame_ = true;
    // Before the batch's first frame, only the numbering batches begin with
    // can: the batch can no longer vouch for its places.
    if (!lastNumberedFrame_.known) places_.withdrawVouch();
}

bool ProfileReceiver::placeFramesLostInFlight(const uint8_t* message, size_t payloadPos) {
    // A valid frame holds its whole header at the payload position.
    const FrameHeader header = parse_frame_header(message + payloadPos);
    const uint32_t number = header.frame;
    const NumberedFrame& last = lastNumberedFrame_;
    if (!breakSinceNumberedFrame_) {
        // The first place's number, from a batch whose first frame came without a break.
        if (!last.known) firstFrameNumber_ = number - static_cast<uint32_t>(arrivals_);
        lastNumberedFrame_ = {true, number, header.batchtimes, arrivals_};
        return true;
    }
    // The sensor sent again what it had sent before the break: it has its place.
    if (last.known && header.batchtimes == last.batch && number <= last.number) {
        drainFrames();
        log_->line("frame sent again" + consumerTexts_.device + ": frame " + std::to_string(number) +
                       " of batch " + std::to_string(header.batchtimes) + ", not placed again",
                   0);
        return false;
    }
    int lost = data_channel::kJumpNotBelieved;
    if (!last.known)
        lost = data_channel::framesLostBeforeFirstFrame(firstFrameNumber_, number, arrivals_, announcedFrames());
    else if (header.batchtimes == last.batch)
        lost = data_channel::framesLostAcrossBreak(last.number, last.place, number, arrivals_, announcedFrames());
    if (lost == data_channel::kJumpNotBelieved) {
        // The frames after the break take the places they come to, which
        // may not be theirs.
        places_.withdrawVouch();
    } else if (lost > 0) {
        drainFrames();
        const std::string before = last.known ? "frame " + std::to_string(last.number) : "the batch's start";
        log_->line("lost in flight" + consumerTexts_.device + ": frames " + std::to_string(lost) + " between " +
                       before + " and frame " + std::to_string(number),
                   0);
        recordRefusedFrames(lost);
    }
    breakSinceNumberedFrame_ = false;
    lastNumberedFrame_ = {true, number, header.batchtimes, arrivals_};
    return true;
}

void ProfileReceiver::onMessage(MessageQueue::Message& message) {
    const uint8_t* data = message.data();
    const size_t size = message.size();
    const data_channel::MessageTag tag = data_channel::messageTag(data, size);
    const data_channel::MessageKind kind = data_channel::classifyTag(tag.text);
    // Every other message comes after the frames before it are complete.
    if (kind != data_channel::MessageKind::Frame) drainFrames();
    switch (kind) {
        case data_channel::MessageKind::Info:
            if (!parseInfo(data, size))
                log_->line("invalid info" + consumerTexts_.device + ": length " + std::to_string(size), 0);
            break;
        case data_channel::MessageKind::Frame:
            onFrame(message, tag.payloadPos);
            break;
        case data_channel::MessageKind::BatchStart:
            onBatchStart();
            break;
        case data_channel::MessageKind::Tick:
            // A tick without its four bytes is not read past the message end.
            if (const std::optional<uint32_t> tick = data_channel::parseTick(data, size, tag.payloadPos)) {
                if (startTick_ == 0)
                    startTick_ = *tick;
                else
                    endTick_ = *tick;
            }
            break;
        case data_channel::MessageKind::BatchStop:
            endBatch(false);
            break;
        case data_channel::MessageKind::Other:
            log_->line("ignored header" + consumerTexts_.device + ": " + tag.text, 0);
            break;
    }
    // A frame whose tag was spoilt keeps its place, and so do frames that a
    // spoilt terminator glued to a message of another kind (after the
    // message itself: a start's are the new batch's, a stop's come after it).
    if (kind == data_channel::MessageKind::Frame) return;
    const int refused = data_channel::refusedFrames(
        data, size, data_channel::frameLength(info_, valueBytesRead(frameMode())), kind, tag.payloadPos);
    if (refused > 0 && kind != data_channel::MessageKind::Other)
        log_->line("glued frames" + consumerTexts_.device + ": " + std::to_string(refused) + " after " + tag.text +
                       ", length " + std::to_string(size),
                   0);
    recordRefusedFrames(refused);
}

void ProfileReceiver::onFrame(MessageQueue::Message& message, size_t payloadPos) {
    const size_t size = message.size();
    const int mode = frameMode();
    // Fixed-point frames carry 4 bytes per value whatever the info message
    // announces: a frame of another length is refused like any invalid one.
    const bool valid = data_channel::isValidFrame(size, payloadPos, info_, lastColumns.load(std::memory_order_relaxed),
                                                  valueBytesRead(mode));
    const bool rolledOut = rollMode_ && rollState_ != kRollRunning;
    if (valid && batchFinished_) countFramesWithoutStart(1);
    if (valid && !batchFinished_ && !rolledOut && !placeFramesLostInFlight(message.data(), payloadPos)) return;
    if (valid && !rolledOut && submitFrame(mode, message, payloadPos)) return;

    // On the consumer itself, after the frames before it.
    drainFrames();
    log_->line(consumerTexts_.receivedData, 2);
    if (!valid) {
        log_->line("invalid data" + consumerTexts_.device + ": length " + std::to_string(size) +
                       ", horizon_offset " + std::to_string(info_.horizon_offset) +
                       ", horizon_length " + std::to_string(info_.horizon_length),
                   0);
        // Frames glued to it by a spoilt terminator keep their places too.
        recordRefusedFrames(data_channel::refusedFrames(message.data(), size,
                                                        data_channel::frameLength(info_, valueBytesRead(mode)),
                                                        data_channel::MessageKind::Frame, payloadPos));
        return;
    }
    // The frames just completed may have reached the rolling batch's limit.
    if (rollMode_ && rollState_ != kRollRunning) return;

    stop_watch watch;
    watch.begin_ms();
    copyFrame(mode, message.data(), size, payloadPos);
    watch.stop_ms();
    if (watch.elapsed() > data_channel::kSlowFrameMs) {
        const uint8_t* area = reinterpret_cast<const uint8_t*>(frameArea_.data());
        log_->dumpFrame(area + kFrameIntensityOffset, area + kFrameValuesOffset);
    }
    afterFrame();
}

int ProfileReceiver::frameMode() const {
    return sendsFixedPoint(controller_) ? kFixedPointMode : (info_.value_width ? 1 : 0);
}

void ProfileReceiver::recordRefusedFrames(int frames) {
    if (frames <= 0) return;
    arrivals_ += frames;
    // Outside a batch, or past a rolling batch's limit, frames are not recorded.
    if (batchFinished_) {
        countFramesWithoutStart(frames);
        return;
    }
    if (rollMode_ && rollState_ != kRollRunning) return;
    places_.refuse(frames);
    afterFrame();
}

void ProfileReceiver::afterFrame() {
    if (rollMode_ && rollState_ == kRollRunning && rollFrameLimit_ > 0 && places_.count() >= rollFrameLimit_)
        stopAtRollLimit();
    notifyBatchState();
}

void ProfileReceiver::copyFrame(int mode, const uint8_t* message, size_t size, size_t payloadPos) {
    if (!frameReadable(size, payloadPos, mode)) return;
    const size_t bytesPerValue = valueBytesRead(mode);
    const data_channel::FrameLayout layout = data_channel::frameLayout(payloadPos, info_, bytesPerValue);
    // The areas hold kMaxFramePoints points; the processor reads no more.
    const size_t n = std::min<size_t>(info_.horizon_length, kMaxFramePoints);
    uint8_t* area = reinterpret_cast<uint8_t*>(frameArea_.data());
    std::memcpy(area, message + layout.header, kFrameHeaderSize);
    if (info_.intensity) std::memcpy(area + kFrameIntensityOffset, message + layout.intensity, n);
    std::memcpy(area + kFrameValuesOffset, message + layout.values, n * bytesPerValue);
    processFrame(mode, area);
}

void ProfileReceiver::countFramesWithoutStart(int frames) {
    if (clearedWhileAssembling_) return;
    // The rest of a batch that a time-out ended had its start: it begins
    // nothing that a wait could take for its batch.
    if (afterTimeOut_) {
        framesAfterTimeOut_ += frames;
        return;
    }
    // The first of them stands for their batch in a wait's account.
    if (framesWithoutStart_ == 0) requests_.batchBegan();
    framesWithoutStart_ += frames;
}

void ProfileReceiver::logFramesWithoutStart() {
    if (framesAfterTimeOut_ != 0) {
        log_->line("frames after the time-out" + consumerTexts_.device + ": " + std::to_string(framesAfterTimeOut_), 0);
        framesAfterTimeOut_ = 0;
    }
    if (framesWithoutStart_ == 0) return;
    log_->line("frames without a batch start" + consumerTexts_.device + ": " + std::to_string(framesWithoutStart_), 0);
    framesWithoutStart_ = 0;
}

void ProfileReceiver::onBatchStart() {
    // A rolling batch keeps its rows across a start: the batch that had no
    // stop gives every place its row first, so that rows and the encoder
    // entries of their frames stay paired. Any other batch without its stop
    // broke off: it is handed on as it is before the new one begins afresh.
    if (rollMode_ && !batchFinished_)
        releaseHeldFrames();
    else if (!batchFinished_)
        breakOffBatch();
    logFramesWithoutStart();
    clearedWhileAssembling_ = false;
    afterTimeOut_ = false;
    places_.beginBatch();
    arrivals_ = 0;
    lastNumberedFrame_ = NumberedFrame{};
    breakSinceNumberedFrame_ = false;
    startTick_ = 0;
    endTick_ = 0;
    firstTimestamp_ = 0;
    lastTimestamp_ = 0;
    readExtendFlags();
    if (rollMode_)
        rollState_ = kRollRunning;
    else
        buffers_->clearForBatch(announcedFrames(), outputWidth());
    requests_.batchBegan();
    batchFinished_ = 0;
    StartHook hook;
    {
        std::lock_guard<std::mutex> lock(handlerMutex_);
        hook = startHook_;
    }
    if (hook) hook(id_, arrivalInHand_);
    log_->line(consumerTexts_.receivedStart, 1);
}

void ProfileReceiver::breakOffBatch() {
    releaseHeldFrames();
    // Cleared meanwhile by the measurement exports: nothing is left to hand on.
    if (batchFinished_) return;
    log_->line("batch " + std::to_string(places_.batchNumber()) + " broke off: frames " +
                   std::to_string(places_.count()),
               0);
    deliverBatch(BatchEnd::BrokeOff);
    // A wait for it ends here: it will not end, and the next batch is not it.
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        batchFinished_ = 1;
        requests_.batchEnded(data_channel::BatchRequests::Answer::BrokeOff);
    }
    batchState_.notify_all();
}

void ProfileReceiver::endBatch(bool timedOut) {
    const char* name = timedOut ? "callback info" : "received stop";
    if (batchFinished_) {
        endWithoutBatch(name);
        return;
    }
    logBatchSummary(name, true);
    releaseHeldFrames();
    // Cleared meanwhile by the measurement exports: nothing is left to end.
    if (batchFinished_) return;

    if (rollMode_) {
        int running = kRollRunning;
        rollState_.compare_exchange_strong(running, kRollBatchEnded);
    } else {
        // Stopping ends the wait: the batch is then delivered as it is.
        if (timedOut && run_.running()) waitReconnected();
        deliverBatch();
        // Its frames may still come, late, up to its stop (not after the
        // receiver's own stop, which no sensor's silence brought about).
        afterTimeOut_ = timedOut && run_.running();
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        batchFinished_ = 1;
        requests_.batchEnded(data_channel::BatchRequests::Answer::Ended);
    }
    batchState_.notify_all();
}

void ProfileReceiver::endWithoutBatch(const char* name) {
    logBatchSummary(name, false);
    releaseHeldFrames();
    clearedWhileAssembling_ = false;
    // This stop ends the late rest of a batch that a time-out ended, if it came.
    afterTimeOut_ = false;
    const bool framesWithoutStart = framesWithoutStart_ != 0;
    logFramesWithoutStart();
    if (!framesWithoutStart) return;
    // Their batch's start was lost: no handler hears of them, but a caller
    // waiting for that batch learns that it will not come.
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        requests_.batchEnded(data_channel::BatchRequests::Answer::Lost);
    }
    batchState_.notify_all();
}

void ProfileReceiver::releaseHeldFrames() {
    const std::shared_ptr<ProfileProcessor> processor = controller_ ? controller_->currentProcessor() : nullptr;
    // The frames the temporal repair still holds, through the workers like
    // every other frame (unless their dumps are written, or the merge hook
    // takes the processor's own rows).
    if (processor && pool_ && data_save_enabled.load() == 0 && !places_.feedsMerge())
        releaseHeldFramesInPool(processor);
    else if (processor)
        processor->flushRepair(batchRepair_, places_.fed(), [this] { appendRepairedFrame(); });
    // Every place has its row from here on.
    places_.close();
}

void ProfileReceiver::logBatchSummary(const char* name, bool ofBatch) {
    char pitch[64];
    std::snprintf(pitch, sizeof(pitch), "%f", info_.xpitch / 100000.0);
    // A stop without a batch reports none: the last batch's numbers are not its.
    const auto number = [ofBatch](auto value) { return std::to_string(ofBatch ? value : 0); };
    log_->line(std::string(name) + consumerTexts_.device + ": frames " + number(places_.count()) +
                   ", batchpoints " + std::to_string(announcedFrames()) + ", batchtimes " +
                   number(places_.batchNumber()) + ", startencoder " + number(buffers_->firstEncoder()) + ", xpitch " +
                   pitch + ", xpoints " + std::to_string(outputWidth()) + ", ticktime " + number(startTick_.load()) +
                   "-" + number(endTick_.load()) + ", timestamp " + number(firstTimestamp_.load()) + "-" +
                   number(lastTimestamp_.load()) + ", refused " + number(places_.refused()),
               1);
}

void ProfileReceiver::appendRepairedFrame() {
    using data_channel::ProcessorOutput;
    const std::shared_ptr<ProfileProcessor> processor = controller_ ? controller_->currentProcessor() : nullptr;
    ProcessorOutput output = ProcessorOutput::lost();
    try {
        if (processor) {
            // The released frame lies in the processor's rows, as wide as the repair.
            const FrameRows& rows = processor->rows();
            data_channel::PlaceRow row;
            if (places_.feedsMerge()) {
                row.heights = rows.heights.data();
                row.gray = rows.gray.data();
                row.points = batchRepair_.stage ? std::clamp(batchRepair_.stage->width(), 0, processor->points()) : 0;
            } else {
                const OutputRowRules rules = outputRowRules();
                repairedRows_.fillReleased(*processor, rows, outputOffset_, rules,
                                           processor->grayTableFor(rules.gray.gamma, rules.gray.stretch, rules.gray.lut));
                row.rows = &repairedRows_;
            }
            output = ProcessorOutput::of(row);
        }
    } catch (...) {
        // Lost: its place holds an invalid row.
    }
    places_.release(output);
}

void ProfileReceiver::stopAtRollLimit() {
    rollState_ = kRollLimitReached;
    if (!controller_) return;
    ControllerSettingTransport transport(*controller_);
    SettingDispatcher(transport).startStop(false);
}

void ProfileReceiver::notifyBatchState() { batchState_.notify_all(); }

data_channel::BatchRequests::Ticket ProfileReceiver::batchTicket() {
    data_channel::BatchRequests::Ticket ticket;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        ticket = requests_.ticket(batchFinished_ != 0);
    }
    if (afterTicketForTesting_) afterTicketForTesting_();
    return ticket;
}

data_channel::BatchRequests::Answer ProfileReceiver::batchAnswer(
    const data_channel::BatchRequests::Ticket& ticket) const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return requests_.answerFor(ticket);
}

bool ProfileReceiver::waitBatchState(const std::function<bool()>& done, int timeoutMs) {
    bool woken = false;
    {
        std::unique_lock<std::mutex> lock(stateMutex_);
        woken = batchState_.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
    }
    if (afterWakeForTesting_) afterWakeForTesting_();
    return woken;
}

void ProfileReceiver::startRolling() {
    rollMode_ = 1;
    rollState_ = kRollRunning;
}

void ProfileReceiver::clearBatch() {
    // A batch the clear cuts short answers a wait for it as broken off; on
    // the consumer thread (a handler) the batch is the one being handed on,
    // which ends as it ends.
    const bool cutShort = !batchFinished_ && !onConsumerThread();
    {
        std::lock_guard<data_channel::BatchBuffers> lock(*buffers_);
        // The rest of a batch cleared while it came is dropped by the clear, not
        // for want of its start.
        if (!batchFinished_) clearedWhileAssembling_ = true;
        {
            std::lock_guard<std::mutex> infoLock(infoMutex_);
            info_.batchpoints = 0;
        }
        places_.clearCounts();
        {
            std::lock_guard<std::mutex> stateLock(stateMutex_);
            batchFinished_ = 1;
            if (cutShort) requests_.batchEnded(data_channel::BatchRequests::Answer::BrokeOff);
        }
        requests_.request();
        buffers_->clearLocked();
    }
    if (cutShort) batchState_.notify_all();
}

void ProfileReceiver::clearData() {
    // The frames of the batch being assembled (the temporal repair may hold
    // rows of them back), else the rows still buffered.
    const int frames = batchFinished_ ? buffers_->intensityFrames(outputWidth()) : places_.count();
    clearBatch();
    log_->line("cleared data[" + std::to_string(id_) + "]: frames " + std::to_string(frames) + " dropped", 1);
}

void ProfileReceiver::clearForStart() {
    // A handler on the consumer thread: the batch is the one being handed on.
    // No consumer thread: the caller drives the assembly itself.
    if (onConsumerThread() || consumerEnded()) {
        if (onConsumerThread())
            clearBatch();
        else
            breakOffAndClear();
        return;
    }
    // The consumer breaks the batch off in its place among the messages: the
    // frames that came before the start are the batch's.
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        ticket = ++startClearsAsked_;
    }
    queue_.pushRequest();
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(stateMutex_);
        done = batchState_.wait_for(lock, std::chrono::milliseconds(kStartClearWaitMs), [&] {
            return startClearsDone_ >= ticket || !run_.running() || consumerEnded_;
        }) && startClearsDone_ >= ticket;
    }
    if (done) return;
    // A consumer held up that long (a handler waiting for the caller, a link
    // that does not come back) or stopping: the batch is cleared without it.
    if (run_.running())
        log_->line("batch clear[" + std::to_string(id_) + "]: went ahead without the consumer after " +
                       std::to_string(kStartClearWaitMs) + " ms",
                   0);
    clearBatch();
}

void ProfileReceiver::breakOffAndClear() {
    const bool assembling = !batchFinished_;
    if (assembling && !rollMode_) breakOffBatch();
    clearBatch();
    // Its rest, should the sensor still send it, goes with the clear.
    if (assembling) clearedWhileAssembling_ = true;
}

void ProfileReceiver::onStartClears(uint64_t requests) {
    drainFrames();
    breakOffAndClear();
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        startClearsDone_ += requests;
    }
    batchState_.notify_all();
}

void ProfileReceiver::setStartHook(StartHook hook) {
    std::lock_guard<std::mutex> lock(handlerMutex_);
    startHook_ = std::move(hook);
}

void ProfileReceiver::holdConsumerForTesting(bool held) {
    {
        std::lock_guard<std::mutex> lock(consumerHoldMutex_);
        consumerHeld_ = held;
    }
    consumerHoldChanged_.notify_all();
}

void ProfileReceiver::waitWhileHeldForTesting() {
    if (!consumerHeld_.load()) return;
    std::unique_lock<std::mutex> lock(consumerHoldMutex_);
    // A stop does not wake this wait: it looks again now and then.
    while (consumerHeld_ && run_.running()) consumerHoldChanged_.wait_for(lock, std::chrono::milliseconds(20));
}
