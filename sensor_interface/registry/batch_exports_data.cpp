// Batch exports over the data channel's batch buffers: the wait for a batch
// end, pointers into the buffers, copies, continuous and rolling moves.
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "sensor_interface/data_channel/batch_buffers.h"
#include "sensor_interface/processing/height_conversion.h"
#include "sensor_interface/registry/batch_exports.h"
#include "sensor_interface/registry/model_info.h"
#include "sensor_interface/registry/model_table.h"
#include "sensor_interface/registry/tandrel_zp_manager.h"
#include "sensor_interface/status_codes.h"

namespace {

// Register numbers are read from the controller. In this file, 138 limits sizeless copies, 353
// selects the 16-bit code step, and 752 and 358 feed the 16-bit outline width.
constexpr uint32_t kBatchLengthRegister = 138;
constexpr uint32_t kCodeStepRegister = 353;
constexpr uint32_t kOutputWidthRegister = 752;
constexpr uint32_t kRoiWidthRegister = 358;

// Counts above INT_MAX are pinned to INT_MAX instead of wrapping negative, so 3000000000 reaches
// the receiver as 2147483647.
int clampToInt(uint32_t count) { return static_cast<int>(std::min<uint32_t>(count, INT_MAX)); }

// A negative output width counts as 0, so sizes and offsets built from it become zero instead of a
// huge size_t.
size_t outputWidthOf(tandrel_zp_clients& device) {
    return static_cast<size_t>(std::max(device.receiver.outputWidth(), 0));
}

// Frames a caller array without a size may take (see the public header).
size_t framesForSizelessCopy(tandrel_zp_clients& device) {
    // A zero on either side means that side sets no limit. Register 0 with 500 announced gives
    // 500, 800 with 500 gives 500, and both 0 gives 0, so the copy writes nothing.
    return batch_exports::framesAllowed(device.controller.getVals(kBatchLengthRegister),
                                        device.receiver.announcedFrames());
}

// A model text naming two sensor heads marks a merged pair, whatever the merge handler state.
bool mergedHeads(tandrel_zp_clients& device) {
    return sensorHeadCount(model_info::model_text(device.controller.laserParams)) == 2;
}

// A merged pair's ids give the merged profile and gray always, and with a
// merge installed every other buffer of the merged batch too: a merged
// batch's handler reads that batch's own encoders, time stamps and codes,
// not a head's live ones.
bool mergeGivesRows(tandrel_zp_clients& device) { return mergedHeads(device) && sdkManager().merge_gives_rows(); }

// The member pointer picks which vector of the merged rows to expose, and its data() is taken
// inside readRows.
template <typename T>
T* mergedPointer(std::vector<T> MergedBatchRows::*buffer) {
    return sdkManager().merge().readRows([buffer](MergedBatchRows& rows) { return (rows.*buffer).data(); });
}

// Copies at most limit elements of a buffer view, under the buffer lock: 0,
// or 4102 for a null destination.
template <typename T, typename View>
int copyCapped(tandrel_zp_clients& device, View view, size_t limit, T* out) {
    // A null destination is refused before the buffer lock is taken.
    if (out == nullptr) return HVQ5_RC_BAD_ARGUMENT;
    data_channel::BatchBuffers& buffers = device.receiver.batchBuffers();
    // The lock is held from taking the view through the memcpy, so the count and data belong to
    // the same buffer state.
    std::lock_guard<data_channel::BatchBuffers> lock(buffers);
    const data_channel::BufferView<T> all = (buffers.*view)(0);
    // With 3 frames allowed at width 640 the limit is 1920, so a buffer holding 5000 gives 1920
    // elements. A buffer holding fewer gives only what it holds, and the rest of out is left
    // untouched.
    const size_t n = std::min(all.count, limit);
    if (n > 0) std::memcpy(out, all.data, n * sizeof(T));
    return HVQ5_RC_OK;
}

// Start of a buffer for the pointer getters, from the Y window's first frame.
template <typename T, typename View>
T* windowPointer(tandrel_zp_clients& device, View view, size_t elementsPerFrame) {
    // A disabled extend block, or a Y window of 0..0, starts at frame 0. A negative first row also
    // starts at 0.
    const size_t first = batch_exports::pointerWindowFirstFrame(*device.controller.settings().get_sdk_extend());
    device.receiver.batchBuffers().handOutRows();
    // The offset is first frame times elements per frame. y_roi_first 10 at width 640 starts at
    // element 6400, while encoders and time stamps use 1 per frame, so they start at frame 10.
    return (device.receiver.batchBuffers().*view)(first * elementsPerFrame).data;
}

// A null data yields nullptr without any lookup, and nullptr is also the fallback when
// deviceValueCall finds no device for the id.
template <typename T, typename Operation>
T* pointerCall(const _HVQ5_2_Data* data, Operation&& operation) noexcept {
    if (data == nullptr) return nullptr;
    return deviceValueCall<T*>(data->device_id, nullptr, std::forward<Operation>(operation));
}

int rollRead(tandrel_zp_clients& device, int* batchNumber, int32_t* profiles, uint8_t* intensity,
             uint32_t* encoders, uint64_t* aux, uint64_t* timeStamps, uint32_t count) {
    // The receiver gets a place for the batch number only when the caller asked for one.
    uint32_t number = 0;
    // The frame numbers land in the front half of aux and are widened there,
    // so a rolling read needs no scratch array of the caller's size.
    uint32_t* frameNumbers = aux != nullptr ? reinterpret_cast<uint32_t*>(aux) : nullptr;
    // The count is clamped to int, and the receiver writes 32-bit frame numbers into the first
    // bytes of aux.
    const int frames = device.receiver.takeRollFrames(batchNumber != nullptr ? &number : nullptr, profiles,
                                                      intensity, encoders, frameNumbers, timeStamps,
                                                      clampToInt(count));
    // A negative result counts as 0 moved, so aux is zeroed up to count. With 3 frames and count
    // 5, aux[0..2] hold the widened numbers and aux[3..4] become 0.
    batch_exports::widenFrameNumbers(aux, static_cast<size_t>(std::max(frames, 0)), clampToInt(count));
    // The caller's batch number changes only when at least one frame moved.
    if (frames > 0 && batchNumber != nullptr) *batchNumber = static_cast<int>(number);
    return frames;
}

}  // namespace

extern "C" {

// The id counts as open only while the device is not closing and the id still maps to this same
// device object. A close followed by a reopen under the same id therefore ends the wait as not
// open.
HVQ5_API int HVQ5_2_ReceiveData(int id) {
    return deviceStatusCall(id, [id](tandrel_zp_clients& device) {
        return batch_exports::waitForBatchEnd(device.receiver, batch_exports::kBatchEndSliceMs,
                                              [id, &device] {
                                                  return !device.closing() && sdkManager().find(id).get() == &device;
                                              });
    });
}

// A merged pair always takes the merged profile rows, whether or not a merge handler is installed.
// Otherwise the pointer starts at the Y window's first frame, one output-width row per frame.
HVQ5_API int32_t* HVQ5_2_GetBatchProfilePoint(const _HVQ5_2_Data* data) {
    return pointerCall<int32_t>(data, [](tandrel_zp_clients& device) -> int32_t* {
        if (mergedHeads(device)) return mergedPointer(&MergedBatchRows::profile);
        return windowPointer<int32_t>(device, &data_channel::BatchBuffers::profiles, outputWidthOf(device));
    });
}

HVQ5_API uint8_t* HVQ5_2_GetBatchIntensityPoint(const _HVQ5_2_Data* data) {
    return pointerCall<uint8_t>(data, [](tandrel_zp_clients& device) -> uint8_t* {
        if (mergedHeads(device)) return mergedPointer(&MergedBatchRows::intensity);
        return windowPointer<uint8_t>(device, &data_channel::BatchBuffers::intensity, outputWidthOf(device));
    });
}

// Encoders come from the merged rows only when a merge is installed on a merged pair; otherwise
// they come from this head's buffers.
HVQ5_API uint32_t* HVQ5_2_GetBatchEncoderPoint(const _HVQ5_2_Data* data) {
    return pointerCall<uint32_t>(data, [](tandrel_zp_clients& device) {
        if (mergeGivesRows(device)) return mergedPointer(&MergedBatchRows::encoders);
        return windowPointer<uint32_t>(device, &data_channel::BatchBuffers::encoders, 1);
    });
}

HVQ5_API uint64_t* HVQ5_2_GetBatchTimestamps(const _HVQ5_2_Data* data) {
    return pointerCall<uint64_t>(data, [](tandrel_zp_clients& device) {
        if (mergeGivesRows(device)) return mergedPointer(&MergedBatchRows::timestamps);
        return windowPointer<uint64_t>(device, &data_channel::BatchBuffers::timestamps, 1);
    });
}

// The second argument is unused. zStep is set before the buffer is chosen, as 256 times the step
// that HVQ5_2_Res16 returns.
HVQ5_API int16_t* HVQ5_2_GetBatchProfilePoint16(const _HVQ5_2_Data* data, int, double* zStep) {
    return pointerCall<int16_t>(data, [zStep](tandrel_zp_clients& device) {
        if (zStep != nullptr) *zStep = 256.0 * res16_step(static_cast<int>(device.controller.getVals(kCodeStepRegister)));
        if (mergeGivesRows(device)) return mergedPointer(&MergedBatchRows::codes);
        return windowPointer<int16_t>(device, &data_channel::BatchBuffers::codes, outputWidthOf(device));
    });
}

// The caller's array carries no size, so the limit is frames allowed times output width: 500
// frames at 640 gives 320000 values. The void* argument is unused.
HVQ5_API int HVQ5_2_GetProfileData(int id, void*, int32_t* out) {
    return deviceStatusCall(id, [out](tandrel_zp_clients& device) {
        return copyCapped(device, &data_channel::BatchBuffers::profiles,
                          framesForSizelessCopy(device) * outputWidthOf(device), out);
    });
}

HVQ5_API int HVQ5_2_GetIntensityData(int id, void*, uint8_t* out) {
    return deviceStatusCall(id, [out](tandrel_zp_clients& device) {
        return copyCapped(device, &data_channel::BatchBuffers::intensity,
                          framesForSizelessCopy(device) * outputWidthOf(device), out);
    });
}

// Encoders and time stamps hold one value per frame, so the limit is the frame count alone.
HVQ5_API int HVQ5_2_GetEncoder(int id, void*, uint32_t* out) {
    return deviceStatusCall(id, [out](tandrel_zp_clients& device) {
        return copyCapped(device, &data_channel::BatchBuffers::encoders, framesForSizelessCopy(device), out);
    });
}

HVQ5_API int HVQ5_2_GetTimestamps(int id, void*, uint64_t* out) {
    return deviceStatusCall(id, [out](tandrel_zp_clients& device) {
        return copyCapped(device, &data_channel::BatchBuffers::timestamps, framesForSizelessCopy(device), out);
    });
}

// The receiver's result is returned as is. An unknown id gives HVQ5_RC_NOT_OPEN_VALUE rather than
// a status code.
HVQ5_API int HVQ5_2_GetProfileContiuneData(int id, void*, int32_t* out, int frames) {
    return deviceValueCall(id, HVQ5_RC_NOT_OPEN_VALUE, [out, frames](tandrel_zp_clients& device) {
        return device.receiver.takeProfileFrames(out, frames);
    });
}

HVQ5_API int HVQ5_2_GetIntensityContiuneData(int id, void*, uint8_t* out, int frames) {
    return deviceValueCall(id, HVQ5_RC_NOT_OPEN_VALUE, [out, frames](tandrel_zp_clients& device) {
        return device.receiver.takeIntensityFrames(out, frames);
    });
}

HVQ5_API int HVQ5_2_GetEncoderContiune(int id, void*, uint32_t* out, int count) {
    return deviceValueCall(id, HVQ5_RC_NOT_OPEN_VALUE, [out, count](tandrel_zp_clients& device) {
        return device.receiver.takeEncoders(out, count);
    });
}

// This variant asks for neither the batch number nor time stamps, and aux must hold count uint64
// values.
HVQ5_API int HVQ5_2_GetBatchRollData(int id, void*, int32_t* profiles, uint8_t* intensity, uint32_t* encoders,
                                     uint64_t* aux, void*, uint32_t count) {
    return deviceStatusCall(id, [&](tandrel_zp_clients& device) {
        return rollRead(device, nullptr, profiles, intensity, encoders, aux, nullptr, count);
    });
}

HVQ5_API int HVQ5_2_GetBatchRollData_Ex(int id, void*, int* batchNumber, int32_t* profiles, uint8_t* intensity,
                                        uint32_t* encoders, uint64_t* aux, uint64_t* timeStamps, void*,
                                        uint32_t count) {
    return deviceStatusCall(id, [&](tandrel_zp_clients& device) {
        return rollRead(device, batchNumber, profiles, intensity, encoders, aux, timeStamps, count);
    });
}

HVQ5_API int HVQ5_2_ProfilePointCount(int id) {
    return deviceValueCall(id, HVQ5_RC_NOT_OPEN_VALUE,
                           [](tandrel_zp_clients& device) { return device.receiver.framesReceived(); });
}

// The status travels inside the result struct. A count of zero or less needs no arrays, and
// copyOutline16 then writes nothing.
HVQ5_API HVQ5_2_OUTLINE16_RESULT HVQ5_2_EXTEND_Outline16bit(int id, const int32_t* profiles, int count,
                                                            int16_t* out) {
    HVQ5_2_OUTLINE16_RESULT result{};
    result.status = deviceStatusCall(id, [&](tandrel_zp_clients& device) {
        if (count > 0 && (profiles == nullptr || out == nullptr)) return HVQ5_RC_BAD_ARGUMENT;
        hvq5_settings& settings = device.controller.settings();
        const int window = settings.extwidth(2 * static_cast<int>(settings.get_vals(kRoiWidthRegister)));
        // Register 752 gives the width when it is nonzero; otherwise the window width is used.
        // Only whole rows are copied, as the low 16 bits of each value: count 1000 at width 300
        // gives 900 values.
        const int width = batch_exports::outline16Width(settings.get_vals(kOutputWidthRegister), window);
        batch_exports::copyOutline16(profiles, count, width, out);
        return HVQ5_RC_OK;
    });
    return result;
}

}  // extern "C"

// This export has C++ linkage and writes the batch number through a reference.
HVQ5_API int HVQ5_2_TakeBatchData(int id, _HVQ5_2_Data* const, int start, int& batchNumber, int* profiles,
                                  uint8_t* intensity, uint32_t* encoders, uint32_t* aux, uint32_t*,
                                  uint64_t* timeStamps, uint32_t maxFrames) {
    return deviceStatusCall(id, [&](tandrel_zp_clients& device) {
        // The time stamps are optional; the other arrays receive every frame
        // copied. Without frames asked for, the call only reads the number.
        if (maxFrames > 0 && (profiles == nullptr || intensity == nullptr || encoders == nullptr || aux == nullptr))
            return HVQ5_RC_BAD_ARGUMENT;
        uint32_t number = 0;
        const int frames = device.receiver.takeBatch(start, &number, profiles, intensity, encoders, aux, timeStamps,
                                                     clampToInt(maxFrames));
        // The batch number is written on every call that reaches the device, and stays 0 unless
        // takeBatch set it.
        batchNumber = static_cast<int>(number);
        return frames;
    });
}

// An unknown id gives 4097.0 instead of a step.
HVQ5_API double HVQ5_2_Res16(int id) {
    return deviceValueCall(id, 4097.0, [](tandrel_zp_clients& device) {
        return res16_step(static_cast<int>(device.controller.getVals(kCodeStepRegister)));
    });
}
