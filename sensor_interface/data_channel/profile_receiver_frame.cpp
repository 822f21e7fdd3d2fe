// The per-frame processing of the data channel: one copied frame through the
// profile processor and into the batch rows.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "sensor_interface/command/sensor_controller.h"
#include "sensor_interface/data_channel/batch_rules.h"
#include "sensor_interface/data_channel/frame_pool.h"
#include "sensor_interface/data_channel/profile_receiver.h"
#include "sensor_interface/processing/debug_dump.h"
#include "sensor_interface/processing/fixed_point.h"
#include "sensor_interface/processing/frame_kernels.h"
#include "sensor_interface/processing/model_geometry.h"
#include "sensor_interface/processing/output_formats.h"
#include "sensor_interface/processing/profile_processor.h"

namespace {

constexpr unsigned int kBinningRegister = 740;
constexpr unsigned int kExtendedWidthRegister = 752;
constexpr unsigned int kExtendedZOffsetRegister = 754;
constexpr unsigned int kRoiWidthRegister = 358;


}  // namespace

// False when there is no controller, so callers without a controller get the shared-connection
// behaviour.
bool ProfileReceiver::ownConnection() const { return controller_ && controller_->ownConnection; }

// The texts are rebuilt only when id_ has changed since the last call; for id 7 the device text is
// "[7]" and the processing text is "processing data[7] 1".
const ProfileReceiver::FrameLogTexts& ProfileReceiver::frameLogTexts() {
    FrameLogTexts& texts = frameLogTexts_;
    if (texts.id != id_) {
        texts.id = id_;
        texts.device = "[" + std::to_string(id_) + "]";
        texts.processing = "processing data" + texts.device + " 1";
        texts.postprocessing = "postprocessing data" + texts.device;
        texts.postprocessed = "postprocessed data" + texts.device;
    }
    return texts;
}

// Returns 0 with no controller; otherwise the width comes from the extended-width and ROI-width
// registers, the last points-per-column count and the binning rate.
int ProfileReceiver::outputWidth() {
    if (!controller_) return 0;
    hvq5_settings& settings = controller_->settings();
    return profile_output_width(static_cast<int32_t>(settings.get_vals(kExtendedWidthRegister)),
                                ownConnection(), settings.get_vals(kRoiWidthRegister),
                                lastPointsPerColumn.load(std::memory_order_relaxed),
                                settings.getbinning_rate());
}

// Unlike outputWidth, this reads controller_ without a check, so it needs a controller.
OutputRowRules ProfileReceiver::outputRowRules() {
    hvq5_settings& settings = controller_->settings();
    OutputRowRules rules;
    rules.width = outputWidth();
    // Extended codes are only on a shared connection whose extended-width register, read as
    // signed, is positive; a value with the top bit set reads as negative and counts as off.
    rules.extendedCodes = !ownConnection() && static_cast<int32_t>(settings.get_vals(kExtendedWidthRegister)) > 0;
    // The register holds hundredths, so a raw 250 becomes an offset of 2.5.
    rules.zOffset = static_cast<int32_t>(settings.get_vals(kExtendedZOffsetRegister)) / 100.0;
    rules.gray = graySwitches_;
    return rules;
}

int ProfileReceiver::binningFactor() const {
    // The register value is taken modulo 32 before shifting: a value of 3 gives 8, and 33 gives 2
    // as well.
    return ownConnection() ? 1 : static_cast<int>(1u << (controller_->getVals(kBinningRegister) % 32));
}

FrameHeader ProfileReceiver::beginFrameRecord(const uint8_t* frame, data_channel::FrameLines& lines) {
    const FrameHeader header = parse_frame_header(frame);
    // A timestamp of 0 leaves firstTimestamp_ unset, so the next frame is again taken as the
    // first.
    if (firstTimestamp_ == 0)
        firstTimestamp_ = header.timestamp;
    else
        lastTimestamp_ = header.timestamp;
    lines.add(frameLogTexts().processing);
    return header;
}

data_channel::FrameJob& ProfileReceiver::consumerJob() {
    // Made once and kept, so its rows and output buffers are reused by later frames.
    if (!consumerJob_) consumerJob_ = std::make_unique<data_channel::FrameJob>();
    return *consumerJob_;
}

// Each call handles one frame end to end: it fills the reused job, logs the opening lines, stages
// the frame through the current processor and always places it through completeAlone, even when
// there is no processor or staging throws.
void ProfileReceiver::processFrame(int mode, const uint8_t* frame) {
    data_channel::FrameJob& job = consumerJob();
    // Places count up on every call, whether or not the frame is processed.
    job.place = arrivals_++;
    job.mode = mode;
    // The area holds at most kMaxFramePoints points of at most 4 bytes.
    job.points = std::min<int>(info_.horizon_length, kMaxFramePoints);
    job.startColumn = info_.horizon_offset;
    job.intensity = info_.intensity != 0;
    job.cameraRows = controller_ ? controller_->rows : 0;
    // -1 marks the frame as unprocessed until stageFrame sets a count.
    job.count = -1;
    data_channel::FrameLines before;
    const FrameHeader header = beginFrameRecord(frame, before);
    log_->frameLines(before);
    // The processor may be replaced by a new open meanwhile: held for the frame.
    job.processor = controller_ ? controller_->currentProcessor() : nullptr;
    if (job.processor) {
        try {
            frameFault_.check(data_channel::FrameStep::Prepare, job.place);
            // The flag is true only while the batch has fed no places yet.
            job.processor->beginPipeline(places_.fed() == 0);
            stageFrame(job, frame, FrameOptions{});
        } catch (...) {
            job.count = -1;  // not processed: its place holds an invalid row
        }
    }
    data_channel::FrameLines after;
    // Passes true because beginPipeline was already called above, so completeAlone does not call
    // it again.
    completeAlone(job, header, true, after);
    log_->frameLines(after);
    // Dropping the reference here lets a processor replaced by a new open be freed once no frame
    // holds it.
    job.processor.reset();
}

void ProfileReceiver::stageFrame(data_channel::FrameJob& job, const uint8_t* area, const FrameOptions& options) {
    ProfileProcessor& processor = *job.processor;
    job.count = -1;
    // Rows are made anew only when a sensor of another size comes.
    if (!job.rows || job.rows->columns() != processor.columns() || job.rows->points() != processor.points())
        job.rows = processor.newFrameRows();
    FrameRows& rows = *job.rows;
    // Without intensity bytes in the frame the intensity area holds nothing of it.
    const uint8_t* intensity = job.intensity ? area + kFrameIntensityOffset : nullptr;
    const uint8_t* values = area + kFrameValuesOffset;
    // Modes other than fixed point hand the values to frameStages as 32-bit words in one call.
    if (job.mode != kFixedPointMode) {
        job.count = processor.frameStages(rows, job.mode, reinterpret_cast<const uint32_t*>(values), intensity,
                                          job.startColumn, job.points, options);
        return;
    }
    // Fixed-point frames carry 4 bytes per point whatever the value width says.
    if (options.dumps) dump_words32("fvals0.md", reinterpret_cast<const uint32_t*>(values), job.points);
    // Rows beyond the camera's columns are not used.
    const int peaks = std::min(job.points, rows.columns());
    // Finds a peak row for each of the first peaks columns; kNoPeak is the value for a column
    // without one.
    frame_kernels().peakRows(values, rows.peakRows.data(), peaks, job.cameraRows, kNoPeak);
    const double* distances =
        processor.preprocessFixedInto(rows, rows.peakRows.data(), job.startColumn, job.points, options);
    // When preprocessFixedInto gives no distances, the count stays -1 and the frame is placed as
    // Failed.
    job.count = distances ? processor.frameStagesFixed(rows, distances, intensity, job.startColumn, job.points, options)
                          : -1;
}

void ProfileReceiver::completeAlone(data_channel::FrameJob& job, const FrameHeader& header, bool pipelineBegun,
                                    data_channel::FrameLines& lines) {
    using Fate = data_channel::FramePlaces::Fate;
    // The fate becomes Taken only once orderFrame has returned, so a throw before that leaves the
    // frame Failed with nothing to abandon.
    Fate fate = Fate::Failed;
    int result = -1;
    ProfileProcessor* processor = job.processor.get();
    if (processor && job.count >= 0) {
        const bool firstOfBatch = places_.fed() == 0;
        try {
            frameFault_.check(data_channel::FrameStep::Order, job.place);
            if (!pipelineBegun) {
                processor->beginPipeline(firstOfBatch);
                ProfileProcessor::traceFrameStages(job.mode == kFixedPointMode);
            }
            // From here the processor holds the frame, and any later throw must be undone with
            // abandonFrame.
            job.release = processor->orderFrame(*job.rows, job.count, batchRepair_, true, firstOfBatch, FrameOptions{});
            fate = Fate::Taken;
            frameFault_.check(data_channel::FrameStep::Finish, job.place);
            result = processor->finishFrame(*job.rows, job.release, job.count, binningFactor(), job.zOffsets,
                                            FrameOptions{});
            processor->adoptRows(job.rows, job.release.ready);
        } catch (...) {
            // Only a frame the processor took is abandoned; it then counts as TakenFailed, so its
            // place still gets a lost row.
            if (fate == Fate::Taken) {
                processor->abandonFrame(job.release);
                fate = Fate::TakenFailed;
            }
        }
    }
    placeFrame(job, header, fate, result, nullptr, lines);
    // Clearing the release keeps the next frame from seeing this frame's ready flag.
    job.release = {};
}

data_channel::PlaceRow ProfileReceiver::rowOf(data_channel::FrameJob& job, int result,
                                              const FrameOutputRows* madeRows) {
    ProfileProcessor& processor = *job.processor;
    data_channel::PlaceRow row;
    // The merge path reads heights and gray straight from the processor; the count is clamped, so
    // a result of 900 with 800 points gives 800 and a negative one gives 0.
    if (places_.feedsMerge()) {
        // The processed profile as the processor's rows hold it now.
        row.heights = processor.heightsOut();
        row.gray = processor.grayOutRow();
        row.points = std::clamp(result, 0, processor.points());
        return row;
    }
    // Rows are filled from the processor only when the caller passed none.
    if (!madeRows) {
        job.output.fill(processor, result, outputRowRules());
        madeRows = &job.output;
    }
    outputOffset_ = madeRows->offset();
    row.rows = madeRows;
    return row;
}

void ProfileReceiver::placeFrame(data_channel::FrameJob& job, const FrameHeader& header,
                                 data_channel::FramePlaces::Fate fate, int result, const FrameOutputRows* madeRows,
                                 data_channel::FrameLines& lines) {
    using Fate = data_channel::FramePlaces::Fate;
    using data_channel::ProcessorOutput;
    lines.add(frameLogTexts().postprocessing);
    // The processor gives a row out with the frame (the frame's own, or one
    // the temporal repair held) for the oldest place waiting for one.
    const bool givesOut = (fate == Fate::Taken || fate == Fate::TakenFailed) && job.release.ready;
    ProcessorOutput output;
    try {
        frameFault_.check(data_channel::FrameStep::Complete, job.place);
        // A taken frame with a non-negative result gives its row; a TakenFailed frame or a
        // negative result gives a lost row for the waiting place.
        if (givesOut)
            output = fate == Fate::Taken && result >= 0 ? ProcessorOutput::of(rowOf(job, result, madeRows))
                                                        : ProcessorOutput::lost();
    } catch (...) {
        // The frame failed at its last step: its place holds an invalid row,
        // and so does the place the row given out with it was for.
        if (fate == Fate::Taken) fate = Fate::TakenFailed;
        // When no row was due, nothing goes out, so no other place is marked lost.
        output = givesOut ? ProcessorOutput::lost() : ProcessorOutput::nothing();
    }
    // Each frame reaches this add exactly once, whatever its fate.
    places_.add(fate, header, output);
    lines.add(frameLogTexts().postprocessed);
    // The frame line's text is made only when something reads it.
    lines.setFrameLine(
        {id_, header.batchtimes, header.frame, header.encoder, static_cast<int64_t>(header.timestamp)});
}

void ProfileReceiver::setFrameMergeHook(FrameMergeHook hook) {
    // An empty hook is stored as null, and the shared copy is made before the lock is taken.
    auto installed = hook ? std::make_shared<const FrameMergeHook>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> lock(handlerMutex_);
    mergeHook_ = std::move(installed);
}

// The id is written without the lock; the returned shared pointer keeps the hook alive while it
// runs, even if a new hook is set meanwhile.
std::shared_ptr<const ProfileReceiver::FrameMergeHook> ProfileReceiver::installedMergeHook(int* id) {
    *id = id_;
    std::lock_guard<std::mutex> lock(handlerMutex_);
    return mergeHook_;
}

data_channel::InvalidRowShape ProfileReceiver::invalidRowShape() {
    data_channel::InvalidRowShape shape;
    shape.width = outputWidth();
    // Without a controller the extended width counts as 0 when the pad value is chosen.
    const int32_t extendedWidth = controller_ ? static_cast<int32_t>(controller_->getVals(kExtendedWidthRegister)) : 0;
    shape.profilePad = data_channel::profilePadValue(ownConnection(), extendedWidth);
    return shape;
}
