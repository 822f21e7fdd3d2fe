/*
 * Answers each DEBUG request with an encoded record: an info record, a raw image with one bright
 * pixel per column at its peak row, and a profile of kColumns words. stream numbers the request,
 * may sleep, then takes peak rows from the source, the set rows or the default scene. It mirrors
 * them for the head, then encodes either peak rows as 16.16 fixed point or distance words that
 * move by step_ times the request number. Setters may run on other threads: peak inputs sit under
 * mutex_, and step, pace and count are atomics.
 */
#include "tools/sensor_sim/live_scene.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "tools/sensor_sim/debug_stream_encoder.h"
#include "tools/sensor_sim/debug_stream_service.h"
#include "tools/sensor_sim/sensor_model.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace sensor_sim {
namespace {

constexpr int kColumns = 2048;
constexpr uint8_t kLine = 220;
constexpr uint8_t kBackground = 12;
constexpr uint32_t kReferenceWord = 0x80000000u;
constexpr uint32_t kRowsInUseRegister = 11;

}  // namespace

LiveScene::LiveScene(std::string model, int cameraRows) : model_(std::move(model)), cameraRows_(cameraRows) {}

void LiveScene::install(SimSensor& sensor) {
    installDebugStream(sensor, [this](SimSensor& s) { return stream(s); });
}

void LiveScene::setGenerationStep(int32_t step) { step_ = step; }
void LiveScene::setPaceMs(int ms) { paceMs_ = ms; }

void LiveScene::setPeakRows(std::vector<double> rows) {
    std::lock_guard<std::mutex> lock(mutex_);
    peakRows_ = std::move(rows);
}

void LiveScene::setPeakRowSource(PeakRowSource source) {
    std::lock_guard<std::mutex> lock(mutex_);
    peakRowSource_ = std::move(source);
}

int LiveScene::imageRows(const SimSensor& sensor) const {
    const uint32_t inUse = sensor.reg(kRowsInUseRegister);
    // With 1024 camera rows, a register value of 500 gives 500, while 0 or 2000 gives 1024.
    return inUse > 0 && inUse <= static_cast<uint32_t>(cameraRows_) ? static_cast<int>(inUse) : cameraRows_;
}

std::vector<uint8_t> LiveScene::stream(SimSensor& sensor) {
    // Post-increment gives the first request generation 0, so that request gets no shift and the
    // source sees 0.
    const uint32_t generation = requests_++;
    if (const int pace = paceMs_.load(); pace > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pace));
    const int rows = imageRows(sensor);
    std::vector<double> peaks(kColumns);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A vector shorter than kColumns overrides only its first columns, and the rest come from
        // scenePeakRow.
        const std::vector<double> given = peakRowSource_ ? peakRowSource_(generation) : peakRows_;
        for (int c = 0; c < kColumns; ++c)
            peaks[c] = c < static_cast<int>(given.size()) ? given[c] : scenePeakRow(c, rows);
    }
    // A head whose calibration falls with the row sees the scene mirrored.
    const int mirrored = sensor.model().mirroredRows();
    for (double& peak : peaks) peak = mirroredPeakRow(peak, mirrored);

    std::vector<uint8_t> image(static_cast<size_t>(rows) * kColumns, kBackground);
    std::vector<uint8_t> intensity(kColumns, 0);
    for (int c = 0; c < kColumns; ++c) {
        // Truncation puts a peak of 100.7 in row 100. Row 0 and rows at or past `rows` are not
        // drawn, yet intensity still marks every positive peak.
        const int r = static_cast<int>(peaks[c]);
        if (r > 0 && r < rows) image[static_cast<size_t>(r) * kColumns + c] = kLine;
        if (peaks[c] > 0.0) intensity[c] = kLine;
    }

    std::vector<uint32_t> values(kColumns, 0);
    if (streamsPeakRows(sensor, model_)) {
        // For example, a peak of 100.5 times 65536 gives the word 6586368.
        for (int c = 0; c < kColumns; ++c) values[c] = static_cast<uint32_t>(std::lround(peaks[c] * 65536.0));
    } else {
        const int64_t reference = sensor.reg(350);
        // Working in int64 keeps step times generation from overflowing 32 bits.
        const int64_t shift = static_cast<int64_t>(step_.load()) * generation;
        for (int c = 0; c < kColumns; ++c) {
            // Columns without a peak keep the word 0.
            if (peaks[c] <= 0.0) continue;
            const int64_t distance = std::llround(sensor.model().distanceAt(c, peaks[c]) * 256.0) + shift;
            // The difference wraps to 32 bits, so a distance equal to the register's value gives
            // kReferenceWord exactly, and a larger one gives less.
            values[c] = static_cast<uint32_t>(kReferenceWord + (reference - distance));
        }
    }
    DebugInfoRecord info;
    info.intensityFlag = 1;
    info.imageRows = static_cast<uint16_t>(rows);
    info.flags[1] = 1;
    return DebugStreamEncoder().info(info).image(image).profile(values, true, intensity).finish();
}

}  // namespace sensor_sim
