// The receiver's side of the frame pool (frame_pool.h gives the steps and who
// runs them): what each step of a frame does. Each step does and writes
// exactly what the consumer's own processing of the frame would have done at
// that point; the in-order steps run one at a time, in frame order, and the
// consumer hands the pool nothing but frames while it holds any, so they
// have the receiver's batch state to themselves:
//   prepare   the frame laid out as copyFrame lays it out, and its stages that
//             depend on the frame alone;
//   order     the temporal repair, in frame order; a frame that cannot be
//             split so (a rolling batch, a merge hook, no processor) is
//             processed and recorded here whole, after every frame before it;
//   finish    the frame the repair released, binning, z offsets, the batch
//             rows (or the rows of a frame released at a batch's end);
//   complete  the batch buffers, the merge hook and the run-log lines.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/thread_name.h"
#include "platform/thread_start.h"
#include "sensor_interface/command/sensor_controller.h"
#include "sensor_interface/data_channel/batch_buffers.h"
#include "sensor_interface/data_channel/batch_rules.h"
#include "sensor_interface/data_channel/frame_pool.h"
#include "sensor_interface/data_channel/profile_receiver.h"
#include "sensor_interface/processing/debug_dump.h"
#include "sensor_interface/processing/frame_kernels.h"
#include "sensor_interface/processing/profile_processor.h"

namespace {

// A gray noise bound draws from the C library's generator, one draw after
// the other: those frames stay on the consumer, so that the draws keep their
// order.
constexpr unsigned int kGrayNoiseRegister = 755;

// Steps on the workers neither trace nor dump: their lines are written when
// the frame is completed, and frames with dumps stay on the consumer.
FrameOptions silentOptions() {
    FrameOptions options;
    options.trace = false;
    options.dumps = false;
    return options;
}

using data_channel::FrameJob;

}  // namespace

int ProfileReceiver::defaultFrameWorkers() {
    // The cores this process may use, not the machine's: workers beyond them
    // only wait for each other.
    return static_cast<int>(std::clamp(mirevo::platform::usableCores(), 1u, 4u));
}

// --- The pool around the consumer ---

void ProfileReceiver::startFramePool() {
    if (frameWorkers_ < 2) return;
    // The workers keep the ordinary priority: only the reader and the consumer
    // run time-critical. Workers at real-time priority filling every core took
    // the processor from every ordinary thread of the program (the GUI thread,
    // and Qt's pool that scales the height picture while the GUI thread
    // waits); the pool lets the consumer run a step that the workers leave
    // waiting, so the frames' order never waits long on a worker the system
    // holds back.
    data_channel::FrameSteps& steps = *this;
    pool_ = std::make_unique<data_channel::FramePool>(
        frameWorkers_, steps, [this] { queue_.nudge(); },
        [] { mirevo::platform::nameCurrentThread("mirevo-frames"); });
}

void ProfileReceiver::stopFramePool() {
    if (!pool_) return;
    pool_->stop();
    pool_.reset();
}

int ProfileReceiver::framesInPool() const { return pool_ ? pool_->inFlight() : 0; }

bool ProfileReceiver::stepBesidePool(MessageQueue::Message& message, MessageQueue::Dropped& dropped) {
    // The workers take the frames through their steps; the consumer feeds
    // them: a message when a job is free for it, a step the workers left
    // waiting, or a sleep until a message comes (with a job free), jobs are
    // free again, or the pool is empty.
    const bool room = pool_->hasFreeJob();
    if (room && queue_.tryPop(message, &dropped, &arrivalInHand_)) return true;
    // With every job in flight the consumer has nothing to hand over: it runs
    // a waiting step itself instead of sleeping until a worker frees a job.
    if (pool_->help(/*overdueOnly=*/room)) return false;
    queue_.waitForWork(room, pool_->consumerSleepLimit());
    return false;
}

void ProfileReceiver::waitForPool() { queue_.waitForWork(false, pool_->consumerSleepLimit()); }

FrameJob* ProfileReceiver::takeFreeJob() {
    FrameJob* job = pool_->freeJob();
    while (!job) {
        if (!pool_->help(/*overdueOnly=*/false)) waitForPool();
        job = pool_->freeJob();
    }
    return job;
}

void ProfileReceiver::drainFrames() {
    while (framesInPool() > 0)
        if (!pool_->help(/*overdueOnly=*/false)) waitForPool();
}

bool ProfileReceiver::submitFrame(int mode, MessageQueue::Message& message, size_t payloadPos) {
    if (!pool_ || !controller_ || data_save_enabled.load() != 0) return false;
    std::shared_ptr<ProfileProcessor> processor = controller_->currentProcessor();
    if (!processor || controller_->getVals(kGrayNoiseRegister) != 0) return false;
    if (!frameReadable(message.size(), payloadPos, mode)) return false;

    FrameJob* job = takeFreeJob();
    // The message itself goes to the worker, which lays the frame out as
    // copyFrame does; the consumer gets an older message's storage back.
    const data_channel::FrameLayout layout = data_channel::frameLayout(payloadPos, info_, valueBytesRead(mode));
    job->kind = FrameJob::Kind::Frame;
    job->place = arrivals_++;
    job->fate = data_channel::FramePlaces::Fate::Failed;
    job->message.swap(message);
    job->headerAt = layout.header;
    job->intensityAt = layout.intensity;
    job->valuesAt = layout.values;
    job->mode = mode;
    job->points = static_cast<int>(std::min<size_t>(info_.horizon_length, kMaxFramePoints));
    job->startColumn = info_.horizon_offset;
    job->intensity = info_.intensity != 0;
    job->cameraRows = controller_->rows;
    // The reference rows are set here, in frame order, and the worker only reads them.
    processor->applyReferenceRows();
    const HVQ5_2_EXTEND* extend = controller_->settings().get_sdk_extend();
    job->referenceRows[0] = extend->ref_row_a;
    job->referenceRows[1] = extend->ref_row_b;
    job->processor = std::move(processor);
    job->count = -1;
    job->completed = false;
    job->result = -1;
    job->submitted = std::chrono::steady_clock::now();
    pool_->submit(job);
    return true;
}

bool ProfileReceiver::releaseHeldFramesInPool(const std::shared_ptr<ProfileProcessor>& held) {
    ProfileProcessor& processor = *held;
    const std::shared_ptr<processTimeInvalid>& repair = batchRepair_.stage;
    if (!repair) return false;
    // What the last frame left beyond the released frames' width stays the
    // same through the release: taken once.
    const int width = std::clamp(repair->width(), 0, processor.points());
    const FrameRows& own = processor.rows();
    releasedTailHeights_.assign(own.heights.begin() + width, own.heights.end());
    releasedTailGray_.assign(own.gray.begin() + width, own.gray.end());
    const OutputRowRules rules = outputRowRules();
    const int offset = outputOffset_;
    // The released frames go to the workers a few to a job: one hand-off for
    // a frame's rows would cost more than making them. A released frame stays
    // where the repair holds it for 255 more frames released, so the pool
    // holds fewer than that at once.
    constexpr int kReleasedFramesInPool = 240;
    const size_t perJob = static_cast<size_t>(std::max(1, kReleasedFramesInPool / pool_->jobs()));
    FrameJob* job = nullptr;
    const auto submit = [&] {
        if (job) pool_->submit(job, data_channel::FramePool::Step::Finish);
        job = nullptr;
    };
    const bool complete = processor.flushReleases(batchRepair_, places_.fed(), [&](const ProfileProcessor::Release& release) {
        if (!job) {
            job = takeFreeJob();
            job->kind = FrameJob::Kind::Released;
            job->processor = held;
            job->rules = rules;
            takeGrayTable(*job, processor);
            job->releasedOffset = offset;
            job->tailHeights = releasedTailHeights_.empty() ? nullptr : releasedTailHeights_.data();
            job->tailGray = releasedTailGray_.empty() ? nullptr : releasedTailGray_.data();
            job->completed = false;
            job->releases.clear();
            job->releasedMade = 0;
        }
        job->releases.push_back(release);
        if (job->releases.size() >= perJob) submit();
    });
    submit();
    drainFrames();
    return complete;
}

// --- The steps ---

void ProfileReceiver::prepare(FrameJob& job) {
    job.count = -1;
    job.laidOut = false;
    try {
        // The frame laid out as copyFrame lays it out.
        const size_t n = static_cast<size_t>(job.points);
        job.area.resize(kFrameAreaSize / sizeof(uint32_t));
        uint8_t* area = reinterpret_cast<uint8_t*>(job.area.data());
        const uint8_t* message = job.message.data();
        std::memcpy(area, message + job.headerAt, kFrameHeaderSize);
        if (job.intensity) std::memcpy(area + kFrameIntensityOffset, message + job.intensityAt, n);
        std::memcpy(area + kFrameValuesOffset, message + job.valuesAt, n * valueBytesRead(job.mode));
        job.laidOut = true;

        frameFault_.check(data_channel::FrameStep::Prepare, job.place);
        FrameOptions options = silentOptions();
        options.referenceRows = job.referenceRows;
        options.grayNoiseBound = 0;  // frames with another bound are not pooled
        stageFrame(job, area, options);
    } catch (...) {
        job.count = -1;  // not processed: its place holds an invalid row
    }
}

bool ProfileReceiver::goesAlone(const FrameJob& job) {
    if (!job.processor || job.count < 0) return true;
    // A rolling batch's limit is found as frames complete, and it stops the
    // processing of those after it: such frames go one at a time.
    if (rollMode_) return true;
    // The merge hook takes the processor's own rows, made one frame at a time.
    return places_.feedsMerge();
}

bool ProfileReceiver::firstOfBatchInPool() const {
    // The frames ordered and not yet completed are counted as the batch will count them.
    const bool recorded = !batchFinished_;
    return places_.fed() + (recorded ? completionsAhead_ : 0) == 0;
}

bool ProfileReceiver::ordersAfterOlder(const FrameJob& job) {
    // A frame processed whole is recorded after the frames before it; a
    // batch's first frame sets the temporal repair up anew in the blocks of
    // the last one; a frame whose row ends a block brings the window repair,
    // which reads every row of the block.
    return job.kind == FrameJob::Kind::Frame &&
           (goesAlone(job) || firstOfBatchInPool() || ProfileProcessor::nextFrameRepairsWindow(batchRepair_));
}

bool ProfileReceiver::order(FrameJob& job) {
    if (goesAlone(job)) {
        processAlone(job);
        job.completed = true;
        return false;
    }
    ProfileProcessor& processor = *job.processor;
    const bool firstOfBatch = firstOfBatchInPool();
    try {
        frameFault_.check(data_channel::FrameStep::Order, job.place);
        processor.beginPipeline(firstOfBatch);
        FrameOptions options = silentOptions();
        options.storeLater = true;
        job.release = processor.orderFrame(*job.rows, job.count, batchRepair_, true, firstOfBatch, options);
    } catch (...) {
        // Not taken: Complete gives it its place, an invalid row.
        job.fate = data_channel::FramePlaces::Fate::Failed;
        return false;
    }
    job.fate = data_channel::FramePlaces::Fate::Taken;
    // Every frame before this one is complete (ordersAfterOlder), so all of
    // the block's rows are in place for the window repair.
    if (processor.storeEndsBlock(job.release)) processor.storeHeld(job.release, *job.rows, job.count);
    job.binning = binningFactor();
    job.rules = outputRowRules();
    takeGrayTable(job, processor);
    ++completionsAhead_;
    return true;
}

void ProfileReceiver::finish(FrameJob& job) {
    const ProfileProcessor& processor = *job.processor;
    if (job.kind == FrameJob::Kind::Released) {
        // A frame whose rows cannot be made is lost, and so are those after it.
        try {
            job.releasedRows.resize(job.releases.size());
            for (size_t i = 0; i < job.releases.size(); ++i) {
                makeReleasedRows(job, i);
                job.releasedMade = i + 1;
            }
        } catch (...) {
        }
        return;
    }
    try {
        frameFault_.check(data_channel::FrameStep::Finish, job.place);
        job.result = processor.finishFrame(*job.rows, job.release, job.count, job.binning, job.zOffsets,
                                           silentOptions());
        if (job.result >= 0 && job.release.ready)
            job.output.fill(processor, *job.rows, job.result, job.rules,
                            job.grayTable ? job.grayTableValues : nullptr);
    } catch (...) {
        processor.abandonFrame(job.release);
        job.result = -1;
        job.fate = data_channel::FramePlaces::Fate::TakenFailed;
    }
}

void ProfileReceiver::complete(FrameJob& job) {
    if (job.kind == FrameJob::Kind::Released) {
        using data_channel::ProcessorOutput;
        for (size_t i = 0; i < job.releases.size(); ++i)
            places_.release(i < job.releasedMade ? ProcessorOutput::of({&job.releasedRows[i], nullptr, nullptr, 0})
                                                 : ProcessorOutput::lost());
        job.releases.clear();
    } else if (!job.completed) {
        if (job.fate != data_channel::FramePlaces::Fate::Failed) --completionsAhead_;
        recordInTurn(job);
    }
    job.release = {};
}

// --- Parts of the steps ---

void ProfileReceiver::makeReleasedRows(FrameJob& job, size_t index) {
    const ProfileProcessor::Release& release = job.releases[index];
    // The profile as the end-of-batch release leaves it: the released frame,
    // then what the last frame left beyond its width.
    const ProfileProcessor& processor = *job.processor;
    if (!job.rows || job.rows->columns() != processor.columns() || job.rows->points() != processor.points())
        job.rows = processor.newFrameRows();
    FrameRows& rows = *job.rows;
    const int width = std::clamp(release.width, 0, processor.points());
    std::copy(release.heights, release.heights + width, rows.heights.begin());
    std::copy(release.gray, release.gray + width, rows.gray.begin());
    if (job.tailHeights) {
        std::copy(job.tailHeights, job.tailHeights + (processor.points() - width), rows.heights.begin() + width);
        std::copy(job.tailGray, job.tailGray + (processor.points() - width), rows.gray.begin() + width);
    }
    job.releasedRows[index].fillReleased(processor, rows, job.releasedOffset, job.rules,
                                         job.grayTable ? job.grayTableValues : nullptr);
}

void ProfileReceiver::takeGrayTable(FrameJob& job, const ProfileProcessor& processor) {
    const uint8_t* table =
        processor.grayTableFor(job.rules.gray.gamma, job.rules.gray.stretch, job.rules.gray.lut);
    job.grayTable = table != nullptr;
    if (table) std::memcpy(job.grayTableValues, table, sizeof(job.grayTableValues));
}

void ProfileReceiver::recordInTurn(FrameJob& job) {
    using Fate = data_channel::FramePlaces::Fate;
    ++framesFromPool_;
    // Every line of the frame at once, in the order the consumer alone writes them.
    data_channel::FrameLines lines;
    lines.add(consumerTexts_.receivedData);
    const FrameHeader header =
        job.laidOut ? beginFrameRecord(reinterpret_cast<const uint8_t*>(job.area.data()), lines) : FrameHeader{};
    if (job.mode == kFixedPointMode) {
        lines.addStep(ProfileProcessor::preprocessLine(1));
        lines.addStep(ProfileProcessor::preprocessLine(2));
    }
    for (int step = 1; step <= 12; ++step) lines.addStep(ProfileProcessor::stepLine(step));
    const bool made = job.fate == Fate::Taken && job.result >= 0 && job.release.ready;
    if (job.fate == Fate::Taken) job.processor->adoptRows(job.rows, job.release.ready);
    placeFrame(job, header, job.fate, job.result, made ? &job.output : nullptr, lines);
    log_->frameLines(lines);
    afterCompletion(job);
}

void ProfileReceiver::processAlone(FrameJob& job) {
    ++framesFromPool_;
    log_->line(consumerTexts_.receivedData, 2);
    // A frame after the rolling batch's limit is not processed.
    if (rollMode_ && rollState_ != kRollRunning) return;

    data_channel::FrameLines before;
    const FrameHeader header =
        job.laidOut ? beginFrameRecord(reinterpret_cast<const uint8_t*>(job.area.data()), before) : FrameHeader{};
    log_->frameLines(before);
    data_channel::FrameLines after;
    completeAlone(job, header, false, after);
    log_->frameLines(after);
    afterCompletion(job);
}

void ProfileReceiver::afterCompletion(const FrameJob& job) {
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - job.submitted).count();
    if (elapsedMs > data_channel::kSlowFrameMs) {
        const uint8_t* frame = reinterpret_cast<const uint8_t*>(job.area.data());
        log_->dumpFrame(frame + kFrameIntensityOffset, frame + kFrameValuesOffset);
    }
    afterFrame();
}
