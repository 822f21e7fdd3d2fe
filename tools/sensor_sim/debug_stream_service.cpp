/*
 * Builds DEBUG streams of one fixed scene and hooks them into the sensor's register reads. Each
 * column's peak row comes from scenePeakRow and may be mirrored for the head's calibration. It
 * then feeds the drawn image, the intensity bytes and the profile words that DebugStreamEncoder
 * packs. The words are either 16.16 fixed-point rows (peakRowStream) or distance words relative to
 * a reference (sceneDistanceDebugStream). sceneDebugStreamFor picks between them from the
 * image-mode register and the model. installDebugStream wraps the previous handler of opcode 161.
 */
#include "tools/sensor_sim/debug_stream_service.h"

#include <cmath>

#include "tools/sensor_sim/debug_stream_encoder.h"
#include "tools/sensor_sim/sensor_model.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace sensor_sim {

namespace {
constexpr uint8_t kReadRegister = 161;
constexpr int kColumns = 2048;
constexpr uint8_t kLineBrightness = 220;
constexpr uint8_t kBackground = 12;
}  // namespace

double scenePeakRow(int column, int imageRows) {
    if (column >= 100 && column <= 103) return 0.0;
    // Integer division comes before the quarter row: 1024 rows give 512.25, and the step columns
    // 472.25.
    const double plane = imageRows / 2 + 0.25;
    return (column >= 1024 && column < 1536) ? plane - 40.0 : plane;
}

namespace {

// The peak row of every column as the head's camera sees the scene: mirrored
// when its calibration falls with the row (no model: the rising calibration).
std::vector<double> sceneCameraRows(const SensorModel* model, int imageRows) {
    const int mirrored = model ? model->mirroredRows() : 0;
    std::vector<double> rows(kColumns);
    for (int c = 0; c < kColumns; ++c) rows[c] = mirroredPeakRow(scenePeakRow(c, imageRows), mirrored);
    return rows;
}

// The camera image with the scene's laser line drawn in.
std::vector<uint8_t> sceneImage(const std::vector<double>& peaks, int imageRows) {
    std::vector<uint8_t> image(static_cast<size_t>(imageRows) * kColumns, kBackground);
    for (int c = 0; c < kColumns; ++c) {
        // Truncation picks the row, so 512.25 lands on row 512; a peak of 0 and rows outside the
        // image draw nothing.
        const int r = static_cast<int>(peaks[c]);
        if (r > 0 && r < imageRows) image[static_cast<size_t>(r) * kColumns + c] = kLineBrightness;
    }
    return image;
}

std::vector<uint8_t> sceneIntensity(const std::vector<double>& peaks) {
    std::vector<uint8_t> intensity(kColumns, 0);
    for (int c = 0; c < kColumns; ++c)
        if (peaks[c] > 0.0) intensity[c] = kLineBrightness;
    return intensity;
}

// 32-bit image and profile values, intensity bytes with every profile.
DebugInfoRecord sceneInfo(int imageRows) {
    DebugInfoRecord info;
    info.intensityFlag = 1;
    info.imageRows = static_cast<uint16_t>(imageRows);
    info.flags[1] = 1;
    return info;
}

std::vector<uint8_t> encodeScene(const std::vector<double>& peaks, int imageRows, const std::vector<uint32_t>& values) {
    return DebugStreamEncoder()
        .info(sceneInfo(imageRows))
        .image(sceneImage(peaks, imageRows))
        .profile(values, true, sceneIntensity(peaks))
        .finish();
}

std::vector<uint8_t> peakRowStream(const std::vector<double>& peaks, int imageRows) {
    std::vector<uint32_t> words(kColumns);
    // 16.16 fixed point: 512.25 becomes 33,570,816 (512 × 65536 + 16384), and a column without a
    // peak gives 0.
    for (int c = 0; c < kColumns; ++c) words[c] = static_cast<uint32_t>(std::lround(peaks[c] * 65536.0));
    return encodeScene(peaks, imageRows, words);
}

}  // namespace

std::vector<uint8_t> sceneDebugStream(int imageRows) {
    return peakRowStream(sceneCameraRows(nullptr, imageRows), imageRows);
}

bool sendsPeakRows(const std::string& model) {
    // The series is the model's third character; a shorter name gives '\0' and counts as measuring
    // distance.
    const char series = model.size() > 2 ? model[2] : '\0';
    return series == '3' || series == '4';
}

bool streamsPeakRows(const SimSensor& sensor, const std::string& model) {
    return sensor.reg(kImageModeRegister) != 0 || sendsPeakRows(model);
}

std::vector<uint8_t> sceneDistanceDebugStream(SimSensor& sensor, int imageRows) {
    constexpr uint32_t kReferenceWord = 0x80000000u;
    const int64_t reference = sensor.reg(350);  // the reference distance x 256
    const std::vector<double> peaks = sceneCameraRows(&sensor.model(), imageRows);
    std::vector<uint32_t> words(kColumns, 0);
    for (int c = 0; c < kColumns; ++c) {
        if (peaks[c] <= 0.0) continue;
        const int64_t distance = std::llround(sensor.model().distanceAt(c, peaks[c]) * 256.0);
        // Both values are in 1/256 units, so a column at the reference distance gives 2^31 and one
        // 1.0 farther gives 2^31 − 256. Columns without a peak keep word 0.
        words[c] = static_cast<uint32_t>(kReferenceWord + (reference - distance));
    }
    return encodeScene(peaks, imageRows, words);
}

std::vector<uint8_t> sceneDebugStreamFor(SimSensor& sensor, const std::string& model, int imageRows) {
    if (!streamsPeakRows(sensor, model)) return sceneDistanceDebugStream(sensor, imageRows);
    return peakRowStream(sceneCameraRows(&sensor.model(), imageRows), imageRows);
}

void installDebugStream(SimSensor& sensor, DebugStreamSource source) {
    const SimSensor::Dispatch previous = sensor.dispatchFor(kReadRegister);
    sensor.registerOpcodeHandler(
        kReadRegister,
        [previous, source](SimSensor& s, const Request& request, ReplyWriter& reply) {
            // Only the low 16 bits of the address are compared with the DEBUG register.
            if ((request.address & 0xFFFF) == kDebugStreamRegister) {
                reply.write(source(s));
                return;
            }
            // Other reads go to the handler that was there before; with none, this handler writes
            // no reply.
            if (previous.handler) previous.handler(s, request, reply);
        },
        previous.payloadSize);
}

}  // namespace sensor_sim
