#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "sensor_interface/data_channel/profile_receiver.h"
#include "sensor_interface/registry/batch_exports.h"
#include "sensor_interface/status_codes.h"

namespace batch_exports {

Preparation preparationFor(uint8_t kind) {
    switch (kind) {
        case 0: return Preparation::ClearMemory;
        case 2: return Preparation::AskMemoryState;
        case 5: return Preparation::None;
        default: return Preparation::Refuse;
    }
}

int memoryStateOutcome(int status, bool acceptState2) {
    if (status == HVQ5_RC_OK) return HVQ5_RC_OK;
    if (status == HVQ5_RC_MEMORY_STATE_2 && acceptState2) return HVQ5_RC_OK;
    return HVQ5_RC_COMMAND_FAILED;
}

size_t framesAllowed(uint32_t configuredFrames, uint32_t announcedFrames) {
    if (configuredFrames == 0) return announcedFrames;
    if (announcedFrames == 0) return configuredFrames;
    return std::min(configuredFrames, announcedFrames);
}

void fillFrameRecord(HVQ5_BATCH_FRAME& record, uint32_t batchNumber, uint32_t encoder, uint64_t timeStamp) {
    record.zero0 = 0;
    record.batchNumber = batchNumber;
    record.encoder = encoder;
    record.timeStamp = timeStamp;
    record.zero24 = 0;
}

size_t pointerWindowFirstFrame(const HVQ5_2_EXTEND& extend) {
    if (extend.enable == 0) return 0;
    if (extend.y_roi_first == 0 && extend.y_roi_last == 0) return 0;
    return static_cast<size_t>(std::max(extend.y_roi_first, 0));
}

int outline16Width(uint32_t register752, int windowWidth) {
    const int32_t width = static_cast<int32_t>(register752);
    if (width != 0) return std::max(width, 0);
    return std::max(windowWidth, 0);
}

size_t copyOutline16(const int32_t* profiles, int count, int width, int16_t* out) {
    if (profiles == nullptr || out == nullptr || count <= 0 || width <= 0) return 0;
    const size_t values = static_cast<size_t>(count / width) * static_cast<size_t>(width);
    for (size_t i = 0; i < values; ++i) out[i] = static_cast<int16_t>(static_cast<uint32_t>(profiles[i]) & 0xFFFFu);
    return values;
}

void widenFrameNumbers(uint64_t* aux, size_t moved, size_t count) {
    if (aux == nullptr) return;
    // Slot i of the uint32 view lies in the first half of aux[i / 2]; going
    // backwards, every value is read before its slot is overwritten.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(aux);
    for (size_t i = moved; i-- > 0;) {
        uint32_t number = 0;
        std::memcpy(&number, bytes + i * sizeof(uint32_t), sizeof number);
        const uint64_t wide = number;
        std::memcpy(bytes + i * sizeof(uint64_t), &wide, sizeof wide);
    }
    std::fill(aux + std::min(moved, count), aux + count, uint64_t{0});
}

namespace {

bool waitWhileRestarting(ProfileReceiver& receiver, int limitMs, const std::function<bool()>& stillOpen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!receiver.running()) {
        if (!stillOpen() || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

int waitForBatchEnd(ProfileReceiver& receiver, int sliceMs, const std::function<bool()>& stillOpen) {
    using Answer = data_channel::BatchRequests::Answer;
    // The batch asked for by the latest start (or, without one, the last or
    // the current batch): not the batch before the start, which is finished
    // too until the next one begins, nor one after it, however late the wait
    // looks.
    const data_channel::BatchRequests::Ticket ticket = receiver.batchTicket();
    Answer answer = Answer::None;
    const auto answered = [&] {
        answer = receiver.answerUnderStateLock(ticket);
        return answer == Answer::Lost || answer == Answer::BrokeOff ||
               (answer == Answer::Ended && receiver.announcedFrames() != 0);
    };
    // A stop (the id being closed) wakes the wait as well, so that a caller
    // waiting while no batch is under way learns of the close at once.
    const auto over = [&] { return answered() || !receiver.running(); };
    // A data channel renewed because the sensor owed a batch and sent nothing
    // lost that batch: a wait that began before has nothing left to wait for.
    const uint64_t renewalsBefore = receiver.silentChannelRenewals();
    for (;;) {
        const bool woken = receiver.waitBatchState(over, sliceMs);
        // Closing the id also ends the batch being assembled; that end is no
        // batch for the caller, whose data goes with the id. stillOpen() says
        // so from before the receiver stops, so whatever the close brings
        // about is seen after it.
        if (!stillOpen()) return HVQ5_RC_NOT_OPEN;
        // Whether the batch is whole is for its handler and its rows to tell:
        // the wait only says that it ended. A batch whose start was lost never
        // came, and one that broke off never ended: the next batch is not it.
        if (woken && (answer == Answer::Lost || answer == Answer::BrokeOff)) return HVQ5_RC_TIMEOUT;
        if (woken && answer == Answer::Ended && receiver.announcedFrames() != 0) return HVQ5_RC_OK;
        if (!receiver.running()) {
            // Stopped while the id stays open: its data channel starts anew
            // (a merge handler installed, the high-speed channel set up), and
            // the wait goes on; one that stays stopped for a slice, or an id
            // closed meanwhile, ends it.
            if (!waitWhileRestarting(receiver, sliceMs, stillOpen)) return HVQ5_RC_NOT_OPEN;
            continue;
        }
        if (woken) continue;
        if (receiver.framesReceived() > 0 || receiver.silentChannelRenewals() != renewalsBefore)
            return HVQ5_RC_TIMEOUT;
    }
}

}  // namespace batch_exports
