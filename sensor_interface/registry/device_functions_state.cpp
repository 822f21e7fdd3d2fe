// Series tests, register access, the heartbeat, geometry, the status word and
// the link pause.
#include <chrono>
#include <thread>
#include <vector>

#include "sensor_interface/command/sensor_controller.h"
#include "sensor_interface/command/setting_transport_controller.h"
#include "sensor_interface/processing/model_geometry.h"
#include "sensor_interface/registry/device_functions.h"
#include "sensor_interface/registry/device_functions_rules.h"
#include "sensor_interface/registry/setting_exports_dispatch.h"
#include "sensor_interface/registry/tandrel_zp_manager.h"
#include "sensor_interface/settings/setting_dispatcher.h"

namespace {

// The heartbeat register is read through export_registers; hvq5_read_heartbeat decides which
// failures still count as an answer.
constexpr uint32_t kHeartbeatRegister = 0xFFFC;
constexpr uint32_t kStatusAddress = 300;
// The opcode is sent with address 300 through exchangeRaw, and the raw reply is decoded by
// device_rules::decodeStatusReply.
constexpr uint8_t kReadOpcode = 161;
constexpr uint32_t kFirmwareRegister134 = 134;
constexpr uint32_t kFirmwareRegister135 = 135;
constexpr uint32_t kFirmwareRegister166 = 166;
// Long enough for a live read that already passed the enable test to finish
// before the caller starts a long transfer.
constexpr auto kPauseSettleTime = std::chrono::milliseconds(100);

// The third character of the model text names the head series.
char seriesOf(const tandrel_zp_clients& device) { return device.controller.laserParams.model[2]; }

// deviceValueCall returns its second argument when the id is not open, so both series tests are
// false for a closed id.
bool seriesIs(int id, char series) {
    return deviceValueCall(id, false, [series](tandrel_zp_clients& device) { return seriesOf(device) == series; });
}

}  // namespace

bool hvq5_is_series3(int id) { return seriesIs(id, '3'); }

bool hvq5_is_series4(int id) { return seriesIs(id, '4'); }

bool hvq5_is_new_series(int id) {
    // The fallback here is true, so a closed id reads as a new series, unlike the two tests above.
    return deviceValueCall(id, true, [](tandrel_zp_clients& device) { return device_rules::isNewSeries(seriesOf(device)); });
}

bool hvq5_is_series4_new(int id) {
    return deviceValueCall(id, false, [](tandrel_zp_clients& device) {
        // This uses the model text and the cached register image only; nothing is read from the
        // sensor.
        return device_rules::isSeries4New(seriesOf(device), device.controller.getVals(kFirmwareRegister166));
    });
}

bool hvq5_get_link_paused(int id) {
    // The flag is returned as stored: true means live reads may use the channel, as
    // hvq5_set_link_paused last set it.
    return deviceValueCall(id, false,
                           [](tandrel_zp_clients& device) { return device.controller.debugStreamEnabled.load(); });
}

bool hvq5_check_load_status(int id) {
    return deviceValueCall(id, false, [](tandrel_zp_clients& device) { return device.controller.checkLoadStatus(); });
}

int hvq5_get_cached_register(int id, int reg, uint32_t* value) {
    return deviceStatusCall(id, [reg, value](tandrel_zp_clients& device) {
        // The value comes from the cached image. A null out pointer gives HVQ5_RC_BAD_ARGUMENT
        // before anything else happens.
        if (value == nullptr) return HVQ5_RC_BAD_ARGUMENT;
        *value = device.controller.getVals(static_cast<unsigned int>(reg));
        return HVQ5_RC_OK;
    });
}

int hvq5_read_register(int id, int reg, uint32_t* value) {
    return deviceStatusCall(id, [reg, value](tandrel_zp_clients& device) {
        if (value == nullptr) return HVQ5_RC_BAD_ARGUMENT;
        uint32_t read = 0;
        const int status = export_registers::read(device.controller, static_cast<uint32_t>(reg), read);
        // The caller's value changes only on success, so on any failure it keeps what it held
        // before.
        if (status == HVQ5_RC_OK) *value = read;
        return status;
    });
}

int hvq5_write_register(int id, int reg, int value) {
    return deviceStatusCall(id, [reg, value](tandrel_zp_clients& device) {
        return export_registers::write(device.controller, static_cast<uint32_t>(reg), static_cast<uint32_t>(value));
    });
}

int hvq5_read_heartbeat(int id, uint32_t* value) {
    return deviceStatusCall(id, [value](tandrel_zp_clients& device) {
        uint32_t read = 0;
        const int status = export_registers::read(device.controller, kHeartbeatRegister, read);
        // Any reply at all, even one for another address, shows the sensor is there.
        if (status != HVQ5_RC_OK && status != HVQ5_RC_BAD_REPLY) return status;
        // value may be null. The call then only reports whether the sensor answered.
        if (value) *value = read;
        return HVQ5_RC_OK;
    });
}

int hvq5_get_firmware_versions(int id, int which, uint32_t* a, uint32_t* b) {
    return deviceStatusCall(id, [which, a, b](tandrel_zp_clients& device) {
        SensorController& controller = device.controller;
        // Each out pointer may be null and is then skipped; with which == 0, b is never written.
        if (which != 0) {
            if (a) *a = controller.getVals(kFirmwareRegister135);
            if (b) *b = controller.getVals(kFirmwareRegister166);
        } else if (a) {
            *a = controller.getVals(kFirmwareRegister134);
        }
        return HVQ5_RC_OK;
    });
}

int64_t hvq5_get_geometry(int id) {
    // This is taken before the device lookup. It then serves both as the answer for a closed id
    // and as the answer for a device whose columns are not yet known.
    const int64_t lastRead = device_rules::packGeometry(lastColumns.load(), lastPoints.load());
    return deviceValueCall(id, lastRead, [lastRead](tandrel_zp_clients& device) {
        const SensorController& controller = device.controller;
        // A device whose head information has not been read yet has no geometry of its own.
        if (controller.columns <= 0) return lastRead;
        return device_rules::packGeometry(controller.columns, controller.points);
    });
}

int hvq5_get_max_rate(int id) {
    return deviceValueCall(id, 0, [](tandrel_zp_clients& device) { return device.controller.settings().get_real_max_hz(); });
}

int hvq5_apply_max_rate(int id) {
    return deviceStatusCall(id, [](tandrel_zp_clients& device) {
        // The transport and dispatcher exist only for this call and both wrap the same controller;
        // the dispatcher's status is returned as is.
        ControllerSettingTransport transport(device.controller);
        SettingDispatcher dispatcher(transport);
        return dispatcher.applyLineRate(device.controller.settings().get_real_max_hz());
    });
}

int hvq5_take_fail_counter(int id) {
    return deviceValueCall(id, 0, [](tandrel_zp_clients& device) {
        // exchange(0) reads and clears in one atomic step, so a counter set between a separate
        // read and clear cannot be lost.
        return static_cast<int>(device.controller.pendingStatus.exchange(0));
    });
}

int hvq5_get_status_word(int id, uint16_t* word, uint32_t* value) {
    return deviceStatusCall(id, [word, value](tandrel_zp_clients& device) {
        std::vector<uint8_t> reply;
        // A failed exchange returns its own status unchanged; only a reply of the wrong length
        // becomes HVQ5_RC_BAD_REPLY.
        const int status = device.controller.exchangeRaw(kReadOpcode, kStatusAddress, reply);
        if (status != HVQ5_RC_OK) return status;
        const auto decoded = device_rules::decodeStatusReply(reply.data(), reply.size());
        if (!decoded) return HVQ5_RC_BAD_REPLY;
        if (word) *word = decoded->word;
        if (value) *value = decoded->value;
        return HVQ5_RC_OK;
    });
}

int hvq5_drain_command_channel(int id) {
    return deviceStatusCall(id, [](tandrel_zp_clients& device) {
        device.controller.drainSocket();
        return HVQ5_RC_OK;
    });
}

int hvq5_set_link_paused(int id, int value) {
    return deviceStatusCall(id, [value](tandrel_zp_clients& device) {
        // Only the low byte counts: 256 becomes 0 and keeps live reads off the channel, while 257
        // lets them use it.
        const bool enabled = static_cast<uint8_t>(value) != 0;
        device.controller.debugStreamEnabled = enabled;
        // The caller's thread blocks only when the link is paused; enabling the link returns at
        // once.
        if (!enabled) std::this_thread::sleep_for(kPauseSettleTime);
        return HVQ5_RC_OK;
    });
}

int hvq5_watch_batch(int id, BatchWatch* watch) {
    return deviceStatusCall(id, [watch](tandrel_zp_clients& device) {
        if (watch == nullptr) return HVQ5_RC_BAD_ARGUMENT;
        // As HVQ5_2_ReceiveData takes them: the ticket first.
        watch->ticket = device.receiver.batchTicket();
        // The renewals are read after the ticket, so a renewal landing between the two reads is
        // part of the baseline and is not later reported as LinkRenewed.
        watch->renewals = device.receiver.silentChannelRenewals();
        return HVQ5_RC_OK;
    });
}

int hvq5_batch_fate(int id, const BatchWatch& watch, BatchFate* fate) {
    return deviceStatusCall(id, [&watch, fate](tandrel_zp_clients& device) {
        // fate is written only on success; a null fate gives HVQ5_RC_BAD_ARGUMENT.
        if (fate == nullptr) return HVQ5_RC_BAD_ARGUMENT;
        // The renewals before the answer: a renewal seen then goes with an
        // answer at least as new, so a batch that ended before it is ended.
        const bool renewed = device.receiver.silentChannelRenewals() != watch.renewals;
        *fate = device_rules::batchFate(device.receiver.batchAnswer(watch.ticket), renewed);
        return HVQ5_RC_OK;
    });
}
