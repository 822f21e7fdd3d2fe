// Write side of the setting dispatch: one table per type or category, and the
// compound settings that keep dependent registers consistent.
#include "sensor_interface/settings/setting_dispatcher.h"
#include "sensor_interface/settings/setting_dispatcher_bytes.h"
#include "sensor_interface/settings/register_decimal.h"
#include "sensor_interface/settings/setting_dispatcher_rules.h"

using setting_bytes::hostFloat;
using setting_bytes::hostU32;
using setting_bytes::putHostU32;

namespace {

// Wait for the apply write of register 170, made after a network value and alone for network item
// 7.
constexpr int kApplyNetworkWaitMs = 500;
// Wait for the batch-mode writes in setBatchMode; register 208 there waits only 2 ms.
constexpr int kSlowWriteWaitMs = 10;
// Compared with the low 16 bits of cached register 166: at or above it, with register 842 nonzero,
// the line period is taken from cached register 875 instead of being computed.
constexpr uint32_t kNewHeadModelWord = 0x702F;

// A setting that is one register write of the caller's value.
struct PlainWrite {
    // Item number of the setting address, matched by findWrite.
    uint8_t item;
    uint16_t reg;
    // Only the imaging and processing fallbacks check this flag; the other writers check the size
    // themselves.
    bool exactSize;  // the size must be 4, else at least 4
    bool back;       // the written value is stored back into the caller's data
};

// These items write the value unchanged; items 7 and 32 are scaled in writeCommon before this
// table is searched.
constexpr PlainWrite kCommonWrites[] = {
    {8, 205, false, false}, {11, 233, false, false}, {12, 159, false, false},
    {33, 792, false, false}, {34, 790, false, false},
};

// writeTrigger writes each of these unchanged and, on success, stores the value back into the
// caller's buffer.
constexpr PlainWrite kTriggerWrites[] = {
    {4, 283, false, true}, {5, 284, false, true},  {9, 176, false, true},
    {11, 233, false, true}, {33, 309, false, true}, {36, 722, false, true},
    {37, 159, false, true}, {38, 790, false, true},
};

// Imaging items without a size rule take the value 0 unless the size is 4.
constexpr PlainWrite kImagingWrites[] = {
    {16, 183, true, false}, {17, 431, false, false}, {18, 401, false, false},
    {19, 400, false, false}, {32, 161, false, false}, {35, 211, false, false},
    {36, 212, false, false}, {37, 199, false, false}, {38, 800, false, false},
    {40, 266, false, false}, {42, 474, false, false},
};

// Items 2 and 17 both write register 285, but only item 2 needs a size of exactly 4.
constexpr PlainWrite kProcessingWrites[] = {
    {2, 285, true, false},   {5, 185, true, false},   {10, 472, true, false},
    {11, 473, true, false},  {12, 470, true, false},  {13, 471, true, false},
    {17, 285, false, false}, {20, 805, false, false},
};

// Linear search that returns the first entry with the item, or nullptr, which every caller turns
// into HVQ5_RC_BAD_ARGUMENT.
template <size_t N>
const PlainWrite* findWrite(const PlainWrite (&table)[N], uint8_t item) {
    for (const PlainWrite& entry : table) {
        if (entry.item == item) return &entry;
    }
    return nullptr;
}

// Sign-extends one byte: 0x05 gives 5, 0xFF gives 0xFFFFFFFF, 0x80 gives 0xFFFFFF80.
uint32_t signExtendedByte(uint8_t byte) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)));
}

}  // namespace

// Every call first stops a running measurement, even a call that is then refused. Program depth
// selects program n and saves, ignoring data and size; running depth dispatches by type and then
// by category.
int SettingDispatcher::setSetting(int depth, HVQ5_SETTING_ADDRESS address, void* data, int size) {
    stopRunningMeasurement();
    if (depth == SETTING_DEPTH_PROGRAM) {
        // The mask keeps the index within 0..255, so a type below the first program type wraps
        // high and is refused: first+3 gives 3, first-1 gives 255.
        const int program = (address.type - SETTING_TYPE_PROGRAM_FIRST) & 0xFF;
        if (program > 15) return HVQ5_RC_BAD_ARGUMENT;
        const int status = transport_.selectProgram(program);
        if (status != HVQ5_RC_OK) return status;
        // Saving happens only after a successful selection.
        return transport_.saveSettings();
    }
    if (depth != SETTING_DEPTH_RUNNING || data == nullptr) return HVQ5_RC_BAD_ARGUMENT;
    uint8_t* bytes = static_cast<uint8_t*>(data);
    // Both network and common items read four bytes; extra bytes are ignored.
    if (address.type == SETTING_TYPE_NETWORK || address.type == SETTING_TYPE_COMMON) {
        if (size < 4) return HVQ5_RC_BAD_ARGUMENT;
        return address.type == SETTING_TYPE_NETWORK ? writeNetwork(address.item, bytes)
                                                    : writeCommon(address.item, bytes);
    }
    // Trigger, imaging and processing categories apply only to program setting types; each writer
    // checks the size its items need.
    if (!isProgramSettingType(address.type)) return HVQ5_RC_BAD_ARGUMENT;
    switch (address.category) {
    case SETTING_CATEGORY_TRIGGER: return writeTrigger(address.item, bytes, size);
    case SETTING_CATEGORY_IMAGING: return writeImaging(address.item, bytes, size);
    case SETTING_CATEGORY_PROCESSING: return writeProcessing(address.item, bytes, size);
    default: return HVQ5_RC_BAD_ARGUMENT;
    }
}

void SettingDispatcher::stopRunningMeasurement() {
    // Acts only when the transport reports a started measurement.
    if (!transport_.takeMeasurementStarted()) return;
    // Give the sensor a moment before the stop, as the measurement exports do.
    clock_.sleepMs(20);
    write(142, 1);
}

// Items 4 to 6 write four bytes to one register and then write 1 to register 170 with a 500 ms
// wait; item 7 makes only that last write. Nothing is written back.
int SettingDispatcher::writeNetwork(uint8_t item, const uint8_t* data) {
    uint32_t reg = 0;
    switch (item) {
    case 4: reg = 167; break;
    case 5: reg = 169; break;
    case 6: reg = 168; break;
    case 7: return write(170, 1, kApplyNetworkWaitMs);
    default: return HVQ5_RC_BAD_ARGUMENT;
    }
    // Most significant byte first, whatever the host byte order: {1, 2, 3, 4} gives 0x01020304.
    const uint32_t address = (static_cast<uint32_t>(data[0]) << 24) | (data[1] << 16) |
                             (data[2] << 8) | data[3];
    const int status = write(reg, address);
    // Register 170 is not written when the value write fails.
    if (status != HVQ5_RC_OK) return status;
    return write(170, 1, kApplyNetworkWaitMs);
}

int SettingDispatcher::writeCommon(uint8_t item, const uint8_t* data) {
    const uint32_t v = hostU32(data);
    switch (item) {
    // Divided by 20 and floored at 1: 100 gives 5, 30 gives 1, and 10 gives 0, which becomes 1.
    case 7: return write(146, v / 20u < 1u ? 1u : v / 20u);
    // Scaled by 1000: 3 gives 3000.
    case 32: return write(310, v * 1000u);
    default: break;
    }
    const PlainWrite* entry = findWrite(kCommonWrites, item);
    return entry == nullptr ? HVQ5_RC_BAD_ARGUMENT : write(entry->reg, v);
}

// Every item needs at least 4 bytes, and some need exactly 4. Write-back happens only on success
// and returns the value actually written, so a clamped input comes back clamped.
int SettingDispatcher::writeTrigger(uint8_t item, uint8_t* data, int size) {
    if (size < 4) return HVQ5_RC_BAD_ARGUMENT;
    const uint32_t v = hostU32(data);
    const auto writeBack = [&](uint32_t reg, uint32_t value) {
        const int status = write(reg, value);
        if (status == HVQ5_RC_OK) putHostU32(data, value);
        return status;
    };
    switch (item) {
    case 1:
        if (size != 4) return HVQ5_RC_BAD_ARGUMENT;
        // 0 and 1 give 0; 2 and anything above give 2.
        return write(143, v > 2u ? 2u : (v == 1u ? 0u : v));
    case 2: return setLineRate(v, size);
    case 3:
        if (size != 4) return HVQ5_RC_BAD_ARGUMENT;
        return setBatchMode(data, size);
    // Clamped at 3: an input of 7 is written and returned as 3.
    case 7: return writeBack(145, v < 3u ? v : 3u);
    case 8: return writeBack(282, v != 0 ? 1u : 0u);
    case 10:
        // Exactly 4 bytes and at most 60000; larger values are refused, not clamped.
        if (size != 4 || v > 60000u) return HVQ5_RC_BAD_ARGUMENT;
        return write(138, v);
    case 32: {
        // Modes above 5 become 0, and the caller gets back the mode actually used.
        const uint32_t mode = v <= 5u ? v : 0u;
        write(206, mode);  // the period write below reports the outcome
        const int status = applyPeriod(static_cast<int>(mode));
        if (status == HVQ5_RC_OK) putHostU32(data, mode);
        return status;
    }
    case 34: {
        const int maxHz = transport_.maxLineRateHz();
        // A negative maximum counts as 0, so then only a rate of 0 passes.
        if (v > static_cast<uint32_t>(maxHz < 0 ? 0 : maxHz)) return HVQ5_RC_BAD_ARGUMENT;
        int status = write(768, setting_rules::periodFromRate(v));
        if (status != HVQ5_RC_OK) return status;
        // The line rate is set only when cached register 767 is nonzero; otherwise only register
        // 768 changes.
        if (transport_.cachedRegister(767) != 0) {
            status = setLineRate(v, size);
            if (status == HVQ5_RC_OK) putHostU32(data, v);
            return status;
        }
        putHostU32(data, v);
        return HVQ5_RC_OK;
    }
    case 35: {
        int status = write(767, v);
        if (status != HVQ5_RC_OK) return status;
        // Nonzero 767 takes the rate from the period in cached register 768; zero uses the maximum
        // line rate.
        const uint32_t rate = v != 0 ? setting_rules::rateFromPeriod(transport_.cachedRegister(768))
                                     : static_cast<uint32_t>(transport_.maxLineRateHz());
        status = setLineRate(rate, size);
        // The caller gets back v, not the rate.
        if (status == HVQ5_RC_OK) putHostU32(data, v);
        return status;
    }
    default: break;
    }
    const PlainWrite* entry = findWrite(kTriggerWrites, item);
    if (entry == nullptr) return HVQ5_RC_BAD_ARGUMENT;
    return writeBack(entry->reg, v);
}

// Writes the line period to register 144 and then rewrites register 260 for the mode held in
// register 206. Any size but 4 is refused.
int SettingDispatcher::setLineRate(uint32_t rateHz, int size) {
    if (size != 4) return HVQ5_RC_BAD_ARGUMENT;
    uint32_t period = setting_rules::periodFromRate(rateHz);
    if ((transport_.cachedRegister(166) & 0xFFFF) >= kNewHeadModelWord &&
        transport_.cachedRegister(842) != 0) {
        period = transport_.cachedRegister(875);
    }
    // Register 260 stays untouched when this write fails.
    const int status = write(144, period);
    if (status != HVQ5_RC_OK) return status;
    return writePeriodForAsyncMode();
}

int SettingDispatcher::writePeriodForAsyncMode() {
    uint32_t mode = 0;
    const int status = read(206, mode);
    if (status != HVQ5_RC_OK) return status;
    return applyPeriod(static_cast<int>(mode));
}

// Register 260 is 0 in every mode but 2; in mode 2 it is 1000000 divided by the maximum line rate,
// so 4000 Hz gives 250.
int SettingDispatcher::applyPeriod(int mode) {
    if (mode != 2) return write(260, 0);
    const int maxHz = transport_.maxLineRateHz();
    // No line fits into a second: keep the old period rather than divide by zero.
    if (maxHz <= 0) return HVQ5_RC_BAD_ARGUMENT;
    return write(260, static_cast<uint32_t>(1000000 / maxHz));
}

// Outside the register 875 case, raises register 768 to at least 1000000/maxHz (2000 Hz gives
// 500); register 144 then takes register 768 when 767 is nonzero, or the computed period
// otherwise.
int SettingDispatcher::applyLineRate(int maxHz) {
    if ((transport_.cachedRegister(166) & 0xFFFF) >= kNewHeadModelWord &&
        transport_.cachedRegister(842) != 0) {
        return write(144, transport_.cachedRegister(875));
    }
    if (maxHz <= 0) return HVQ5_RC_BAD_ARGUMENT;
    const uint32_t period = static_cast<uint32_t>(1000000 / maxHz);
    // Its status is ignored; the cached value is read again on the next line.
    if (transport_.cachedRegister(768) < period) write(768, period);  // best effort
    const uint32_t userPeriod = transport_.cachedRegister(768);
    return write(144, transport_.cachedRegister(767) != 0 ? userPeriod : period);
}

// data[0] equal to 1 switches register 149 on; any other value switches it off. Register 208 is
// cleared before 149 is set and set after 149 is cleared. Register 159 is rewritten with its
// current value floored at 1, and the first failing write ends the sequence.
int SettingDispatcher::setBatchMode(const uint8_t* data, int size) {
    if (data == nullptr || size < 1) return HVQ5_RC_BAD_ARGUMENT;
    uint32_t lines = 0;
    int status = read(159, lines);
    if (status != HVQ5_RC_OK) return status;
    const uint32_t atLeastOne = lines < 1u ? 1u : lines;
    if (data[0] == 1) {
        const struct { uint32_t reg; uint32_t value; int waitMs; } steps[] = {
            {208, 0, 2}, {149, 1, kSlowWriteWaitMs}, {159, atLeastOne, kSlowWriteWaitMs},
            {194, 1, kSlowWriteWaitMs}};
        for (const auto& step : steps) {
            status = write(step.reg, step.value, step.waitMs);
            if (status != HVQ5_RC_OK) return status;
        }
        return status;
    }
    const struct { uint32_t reg; uint32_t value; int waitMs; } steps[] = {
        {149, 0, kSlowWriteWaitMs}, {208, 1, 2}, {159, atLeastOne, kSlowWriteWaitMs}};
    for (const auto& step : steps) {
        status = write(step.reg, step.value, step.waitMs);
        if (status != HVQ5_RC_OK) return status;
    }
    return status;
}

// Values are read only when the size is exactly 4; otherwise v is 0. Items that also rewrite the
// line period ignore that step's status, so the caller sees only the main write's result.
int SettingDispatcher::writeImaging(uint8_t item, uint8_t* data, int size) {
    const bool exact = size == 4;
    const uint32_t v = exact ? hostU32(data) : 0u;
    switch (item) {
    case 3: {
        if (!exact) return HVQ5_RC_BAD_ARGUMENT;
        // Taken as unsigned, so a negative index is refused as well.
        if (v > 3u) return HVQ5_RC_BAD_BLOCK;
        // Index 0..3 picks a row count from the transport's z-range table.
        const int status = write(11, static_cast<uint32_t>(transport_.zRangeRows()[v]));
        if (status == HVQ5_RC_OK) applyLineRate(transport_.maxLineRateHz());
        return status;
    }
    case 5: {
        if (!exact) return HVQ5_RC_BAD_ARGUMENT;
        // Only the first byte counts, sign-extended: 0xFE writes 0xFFFFFFFE.
        const int status = write(288, signExtendedByte(data[0]));
        if (status != HVQ5_RC_OK) return status;
        applyLineRate(transport_.maxLineRateHz());
        return HVQ5_RC_OK;
    }
    case 6: {
        // No size check: with any size but 4, v is 0. An index past the exposure table is only
        // stored in register 286.
        const int status = write(286, v);
        if (status != HVQ5_RC_OK) return status;
        if (v < setting_rules::kExposureTimesUs.size()) {
            return setExposureTime(setting_rules::kExposureTimesUs[v], size);
        }
        return HVQ5_RC_OK;
    }
    case 7:
        if (!exact) return HVQ5_RC_BAD_ARGUMENT;
        return setMultiFrame(data);
    case 9: {
        if (v > 3u) return HVQ5_RC_BAD_ARGUMENT;
        const int status = write(238, v);
        // Runs even when the write failed.
        applyLineRate(transport_.maxLineRateHz());
        return status;
    }
    case 10:
    // Accepted without any write.
    case 34: return HVQ5_RC_OK;
    case 11: return setLaserPowerControl(data[0]);
    case 12: return write(175, setting_rules::lightRawFromPercent(hostU32(data), transport_.lightScale()));
    case 13: return write(174, setting_rules::lightRawFromPercent(hostU32(data), transport_.lightScale()));
    case 14: {
        if (!exact || setting_rules::rowWindowReversed(v)) return HVQ5_RC_BAD_ARGUMENT;
        const int status = write(223, v & 0xFFFF);
        if (status != HVQ5_RC_OK) return status;
        return write(224, setting_rules::rowWindowHeight(v));
    }
    case 15:
        if (!exact || data[0] >= setting_rules::kRegister150Values.size()) {
            return HVQ5_RC_BAD_ARGUMENT;
        }
        return write(150, setting_rules::kRegister150Values[data[0]]);
    case 20: {
        const int status = write(425, v != 0 ? 1u : 0u);
        if (status != HVQ5_RC_OK) return status;
        // Register 425 gets 0 or 1; register 801 gets the value itself, except 4, which becomes
        // 15.
        return write(801, v == 4 ? 15u : v);
    }
    // Items 21 to 23 are accepted only when cached register 801 is 15, the value that item 20
    // writes for 4 or 15.
    case 21: return setHaloParameter(430, 756, v);
    case 22: return setHaloParameter(427, 757, v);
    case 23:
        return setHaloParameter(
            426, 758, static_cast<uint32_t>(mirevo::settings::register_from_decimal(hostFloat(data), 256.0)));
    case 33: return setExposureTime(v, size);
    case 41:
    case 43:
    case 44:
    case 45: {
        // Item 41 writes register 221; items 43, 44 and 45 write registers 261, 262 and 263.
        const uint32_t reg = item == 41 ? 221u : 261u + (item - 43u);
        const int status = write(reg, v);
        applyLineRate(transport_.maxLineRateHz());
        return status;
    }
    case 48:
        if (size != setting_bytes::kSegmentRecordSize) return HVQ5_RC_BAD_ARGUMENT;
        return setSegment(data);
    default: break;
    }
    const PlainWrite* entry = findWrite(kImagingWrites, item);
    // Items marked exactSize need a size of 4; the others write v, which is 0 for any other size.
    if (entry == nullptr || (entry->exactSize && !exact)) return HVQ5_RC_BAD_ARGUMENT;
    return write(entry->reg, v);
}

// Writes register 162 and reads register 289, then rewrites the line period (status ignored) and
// register 260 through the mode in register 206.
int SettingDispatcher::setExposureTime(uint32_t exposureUs, int size) {
    if (size != 4) return HVQ5_RC_BAD_ARGUMENT;
    int status = write(162, exposureUs);
    if (status != HVQ5_RC_OK) return status;
    uint32_t frames = 0;
    status = read(289, frames);  // the sensor settles its frame mode with this read
    if (status != HVQ5_RC_OK) return status;
    applyLineRate(transport_.maxLineRateHz());
    return writePeriodForAsyncMode();
}

// Register 238 is read first so that mode 1 can keep the frame count. data[0] is taken as signed,
// and 2 is refused.
int SettingDispatcher::setMultiFrame(const uint8_t* data) {
    uint32_t frames = 0;
    int status = read(238, frames);
    if (status != HVQ5_RC_OK) return status;
    const int8_t mode = static_cast<int8_t>(data[0]);
    if (mode == 2) return HVQ5_RC_BAD_ARGUMENT;
    struct Step { uint32_t reg; uint32_t value; };
    Step steps[3];
    if (mode == 1) {
        uint32_t batchMode = 0;
        status = read(149, batchMode);
        if (status != HVQ5_RC_OK) return status;
        // Mode 1 keeps the frame count (0 becomes 1) and sets register 221 to 1 when register 149
        // is nonzero, or to 3 when it is 0.
        steps[0] = {238, frames != 0 ? frames : 1u};
        steps[1] = {221, batchMode != 0 ? 1u : 3u};
        steps[2] = {289, 1};
    } else {
        steps[0] = {238, 1};
        steps[1] = {221, 0};
        // Any other mode resets the frames to 1 and register 221 to 0, and writes the mode
        // sign-extended, so -1 writes 0xFFFFFFFF.
        steps[2] = {289, static_cast<uint32_t>(static_cast<int32_t>(mode))};
    }
    // The first failure stops the writes and leaves the later registers unchanged.
    for (const Step& step : steps) {
        status = write(step.reg, step.value);
        if (status != HVQ5_RC_OK) return status;
    }
    return status;
}

// Mode 2 turns register 156 off, reapplies the stored exposure and sets register 290 to 2. Every
// other mode first writes the limits to registers 153 and 155; mode 1 then sets 156 and 290 to 1,
// and any other mode writes the eight fixed steps ending with 290 at 0.
int SettingDispatcher::setLaserPowerControl(uint8_t mode) {
    struct Step { uint32_t reg; uint32_t value; };
    const auto run = [this](const Step* steps, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const int status = write(steps[i].reg, steps[i].value);
            if (status != HVQ5_RC_OK) return status;
        }
        return HVQ5_RC_OK;
    };
    int status = HVQ5_RC_OK;
    if (mode != 2) {
        const Step limits[] = {{153, 180}, {155, 30}};
        status = run(limits, 2);
        if (status != HVQ5_RC_OK) return status;
    }
    if (mode == 1) {
        const Step steps[] = {{156, 1}, {290, 1}};
        return run(steps, 2);
    }
    if (mode == 2) {
        status = write(156, 0);
        if (status != HVQ5_RC_OK) return status;
        uint32_t exposure = 0;
        status = read(162, exposure);
        if (status != HVQ5_RC_OK) return status;
        // Reapplying the exposure also rewrites the line period and register 260.
        status = setExposureTime(exposure, 4);
        if (status != HVQ5_RC_OK) return status;
        uint32_t power = 0;
        status = read(158, power);  // refreshes the cached laser power
        if (status != HVQ5_RC_OK) return status;
        return write(290, 2);
    }
    const Step steps[] = {{156, 1}, {174, 10}, {175, 0xFFFE}, {212, 2},
                          {211, 2000}, {213, 0}, {214, 3}, {290, 0}};
    return run(steps, sizeof steps / sizeof steps[0]);
}

int SettingDispatcher::setHaloParameter(uint32_t reg, uint32_t mirrorReg, uint32_t value) {
    // Refused with HVQ5_RC_NOT_ALLOWED unless cached register 801 holds 15; the mirror register is
    // written only after the main write succeeds.
    if (transport_.cachedRegister(801) != 15) return HVQ5_RC_NOT_ALLOWED;
    const int status = write(reg, value);
    if (status != HVQ5_RC_OK) return status;
    return write(mirrorReg, value);
}

// Segment n uses base 530 + 10n: segment 3 gives 560 for the line count, 561 for the upper gray
// limit, 562 for the lower one and 563 for the peak mode. The on/off byte goes to register 530 for
// every segment.
int SettingDispatcher::setSegment(const uint8_t* data) {
    using namespace setting_bytes;
    const uint32_t segment = le32(data + kSegmentNumberOffset);
    const uint32_t upper = le32(data + kSegmentGrayUpperOffset);
    const uint32_t lower = le32(data + kSegmentGrayLowerOffset);
    const uint32_t peakMode = le32(data + kSegmentPeakModeOffset);
    // Segments 1 to 5, gray limits up to 254 and peak mode up to 7; the line count is not checked.
    if (segment < 1 || segment > 5 || upper > 254 || lower > 254 || peakMode > 7) {
        return HVQ5_RC_BAD_ARGUMENT;
    }
    const uint32_t base = 530u + 10u * segment;
    const struct { uint32_t reg; uint32_t value; } steps[] = {
        {530, data[kSegmentOnOffset]},
        {base + 1, upper},
        {base + 2, lower},
        {base, le32(data + kSegmentLineCountOffset)},
        {base + 3, peakMode}};
    for (const auto& step : steps) {
        const int status = write(step.reg, step.value);
        if (status != HVQ5_RC_OK) return status;
    }
    return HVQ5_RC_OK;
}

int SettingDispatcher::writeProcessing(uint8_t item, uint8_t* data, int size) {
    if (size < 4) return HVQ5_RC_BAD_ARGUMENT;
    const bool exact = size == 4;
    const uint32_t v = hostU32(data);
    switch (item) {
    case 6:
    case 7:
        if (!exact) return HVQ5_RC_BAD_ARGUMENT;
        // Item 6 drives mirror bit 1 and item 7 bit 2; only a first byte of 1 turns the bit on.
        return setMirrorBit(item == 6 ? 1u : 2u, data[0] == 1);
    case 14: {
        if (!exact) return HVQ5_RC_BAD_ARGUMENT;
        // The second byte is not written if the first write fails.
        const int status = write(190, signExtendedByte(data[0]));
        if (status != HVQ5_RC_OK) return status;
        return write(191, signExtendedByte(data[1]));
    }
    case 15: return write(324, v != 0 ? 1u : 0u);
    case 16: return write(330, v != 0 ? 1u : 0u);
    case 18:
        if (v > 3u) return HVQ5_RC_BAD_ARGUMENT;
        return write(354, v);
    case 19:
        if (!exact) return HVQ5_RC_BAD_ARGUMENT;
        // The float is converted with register_from_decimal at a factor of 16.
        return write(804, static_cast<uint32_t>(mirevo::settings::register_from_decimal(hostFloat(data), 16.0)));
    default: break;
    }
    const PlainWrite* entry = findWrite(kProcessingWrites, item);
    if (entry == nullptr || (entry->exactSize && !exact)) return HVQ5_RC_BAD_ARGUMENT;
    return write(entry->reg, v);
}

// Read-modify-write of register 291: turning bit 2 on in word 1 gives 3; turning bit 1 off in word
// 3 gives 2.
int SettingDispatcher::setMirrorBit(uint32_t bit, bool on) {
    uint32_t word = 0;
    const int status = read(291, word);
    if (status != HVQ5_RC_OK) return status;
    // Off keeps only the other mirror bit.
    const uint32_t otherBit = bit == 1u ? 2u : 1u;
    return write(291, on ? (word | bit) : (word & otherBit));
}

// Every register write in this file goes through here, with waitMs passed on unchanged.
int SettingDispatcher::write(uint32_t reg, uint32_t value, int waitMs) {
    return transport_.writeRegister(reg, value, waitMs);
}
