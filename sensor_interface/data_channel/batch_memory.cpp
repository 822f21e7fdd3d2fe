// The room for the next batch, made ahead of it: at the start of the data
// channel and whenever the batch length (register 138) or the batch mode
// (register 149) is written. Only in batch mode: a head that shows live
// profiles would otherwise hold a batch's memory it never fills.
#include <cstdint>
#include <memory>

#include "sensor_interface/command/sensor_controller.h"
#include "sensor_interface/data_channel/batch_buffers.h"
#include "sensor_interface/data_channel/profile_receiver.h"
#include "sensor_interface/processing/model_geometry.h"
#include "sensor_interface/processing/output_formats.h"

namespace {

constexpr uint32_t kBatchLengthRegister = 138;
constexpr uint32_t kBatchModeRegister = 149;
constexpr unsigned int kExtendedWidthRegister = 752;
constexpr unsigned int kRoiWidthRegister = 358;
// The info message announces the frames of a batch in 16 bits.
constexpr uint32_t kMostFramesPerBatch = 65535;

// What the frames of a batch hold, read from the controller alone: a write
// may come from any thread while the receiver starts.
void prepareFor(SensorController& controller, data_channel::BatchBuffers& buffers) {
    hvq5_settings& settings = controller.settings();
    if (settings.get_vals(kBatchModeRegister) != 1) return;
    const uint32_t frames = settings.get_vals(kBatchLengthRegister);
    if (frames == 0 || frames > kMostFramesPerBatch) return;
    const int width = profile_output_width(static_cast<int32_t>(settings.get_vals(kExtendedWidthRegister)),
                                           controller.ownConnection, settings.get_vals(kRoiWidthRegister),
                                           lastPointsPerColumn.load(std::memory_order_relaxed),
                                           settings.getbinning_rate());
    buffers.prepare(static_cast<int>(frames), width);
}

}  // namespace

void ProfileReceiver::prepareBatchMemory() {
    if (controller_) prepareFor(*controller_, *buffers_);
}

void ProfileReceiver::watchBatchLength(SensorController* controller) {
    if (controller_ && controller_ != controller) controller_->setWriteObserver(nullptr);
    if (!controller) return;
    // The buffers, not the receiver: they stay as they are for its life.
    const std::shared_ptr<data_channel::BatchBuffers> buffers = buffers_;
    controller->setWriteObserver([controller, buffers](uint32_t address, uint32_t) {
        if (address == kBatchLengthRegister || address == kBatchModeRegister) prepareFor(*controller, *buffers);
    });
}
