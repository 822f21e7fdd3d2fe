#pragma once
// Helpers of the settings windows' page tests: widgets by object name, the
// register writes in the simulator's packet log, a simulated head of a preset.
#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/client_sensor.h"
#include "tests/support/qt/client_fixture.h"
#include "tools/sensor_sim/sim_presets.h"

namespace settings_gui {

constexpr uint8_t kWriteOpcode = 160;
constexpr uint8_t kReadOpcode = 161;

template <typename T>
T* child(const QWidget& page, const char* name) {
    T* widget = page.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << "no " << name;
    return widget;
}

// Registers written as settings (opcode 160), in order: the write of
// register 2 that asks for a DEBUG stream (the live profile's or the camera
// image's refresh, followed at once by the read of register 319 on the same
// channel) is a request for data, not a setting, and is left out.
inline std::vector<uint32_t> settingWrites(mirevo::test::ClientSensor& sensor) {
    constexpr uint32_t kDebugModeRegister = 2;
    constexpr uint32_t kDebugStreamRegister = 319;
    const auto log = sensor.packetLog();
    auto nextOnChannel = [&log](size_t i) {
        for (size_t j = i + 1; j < log.size(); ++j)
            if (log[j].channel == log[i].channel) return &log[j];
        return static_cast<const sensor_sim::LoggedPacket*>(nullptr);
    };
    std::vector<uint32_t> registers;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].opcode != kWriteOpcode) continue;
        const uint32_t reg = log[i].address & 0xFFFF;
        if (reg == kDebugModeRegister) {
            const sensor_sim::LoggedPacket* next = nextOnChannel(i);
            // The request's read may still be on its way when the log is taken.
            if (!next || (next->opcode == kReadOpcode && (next->address & 0xFFFF) == kDebugStreamRegister)) continue;
        }
        registers.push_back(reg);
    }
    return registers;
}

// Whether a register was read from the sensor (opcode 161).
inline bool wasRead(mirevo::test::ClientSensor& sensor, uint32_t reg) {
    for (const auto& packet : sensor.packetLog())
        if (packet.opcode == kReadOpcode && (packet.address & 0xFFFF) == reg) return true;
    return false;
}

// A head of the given preset in profile mode, registers preset before it opens.
inline mirevo::test::ClientSensorOptions headOf(sensor_sim::ModelPreset preset,
                                                 std::vector<std::pair<uint32_t, uint32_t>> registers = {},
                                                 uint32_t batchMode = 0) {
    mirevo::test::ClientSensorOptions options;
    options.preset = std::move(preset);
    for (const auto& reg : registers) options.preset.registers.push_back(reg);
    options.knobs.batchMode = batchMode;
    return options;
}

// Shown once its page is shown (the pages are tested without showing them).
inline bool shown(const QWidget* widget, const QWidget& page) { return widget && widget->isVisibleTo(&page); }

inline sensor_sim::Fault rejected() {
    sensor_sim::Fault fault;
    fault.kind = sensor_sim::FaultKind::WrongAddressEcho;
    return fault;
}

}  // namespace settings_gui
