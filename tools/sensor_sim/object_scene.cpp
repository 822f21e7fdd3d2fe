/*
 * Computes a repeating scene of belt, plate, ramp, cylinder and blocks, and turns it into the
 * forms other code reads: a peak row per point, a cut of 2048 columns at one row, and a frame
 * generator for batches. ObjectScene::at wraps any row into one period, then checks in order for
 * belt, ramp, cylinder and its shadow, blocks and their shadows, and otherwise returns bare plate.
 * objectSceneFrames reads the sensor's registers and head once and captures them by value, so
 * register changes made later do not reach a generator it has already returned.
 */
#include "tools/sensor_sim/object_scene.h"

#include <algorithm>
#include <cmath>

#include "tools/sensor_sim/debug_stream_service.h"
#include "tools/sensor_sim/sensor_model.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace sensor_sim {
namespace {

constexpr int kColumns = 2048;
constexpr double kColumnPitchUm = 20.0;

struct Span {
    int first;
    int last;
    bool contains(int value) const { return value >= first && value <= last; }
};

constexpr Span kPlateRows{100, 899};
constexpr Span kPlateColumns{160, 1887};
constexpr Span kFeatureRows{150, 849};  // the ramp and the cylinder
constexpr Span kRampColumns{256, 639};
constexpr double kRampRisePerRow = 25.0;
constexpr int kCylinderAxisColumn = 896;
constexpr double kCylinderRadius = 4000.0;
constexpr Span kBlockColumns{1216, 1727};
struct Block {
    Span rows;
    double height;
    uint8_t intensity;
};
constexpr Block kBlocks[] = {{{150, 349}, 14000.0, 190}, {{400, 599}, 20000.0, 215}, {{650, 849}, 26000.0, 240}};
constexpr int kShadowColumns = 8;

// 200 columns: the radius over the column pitch, 4000 / 20.
int cylinderHalfWidth() { return static_cast<int>(kCylinderRadius / kColumnPitchUm); }

ObjectScene::Point surface(double height, uint8_t intensity) { return {true, height, intensity}; }

}  // namespace

ObjectScene::Point ObjectScene::at(int column, int row) {
    // Wraps any row, negative ones included, into 0..999: row -1 gives ((-1 % 1000) + 1000) % 1000
    // = 999, and row 2350 gives 350.
    row = ((row % kPeriodRows) + kPeriodRows) % kPeriodRows;
    if (!kPlateRows.contains(row) || !kPlateColumns.contains(column)) return surface(kBelt, 70);
    if (kFeatureRows.contains(row)) {
        // Row 350 gives 10000 + 200 * 25 = 15000 um, and the last row, 849, gives 27475.
        if (kRampColumns.contains(column)) return surface(kPlate + (row - kFeatureRows.first) * kRampRisePerRow, 200);
        const int fromAxis = column - kCylinderAxisColumn;
        const int half = cylinderHalfWidth();
        // The bound is strict, so only columns 697 to 1095 are cylinder; column 1096 (fromAxis
        // 200) already falls in the shadow test below.
        if (std::abs(fromAxis) < half) {
            // Lying on the plate: its upper half shows, brighter where it faces the sensor.
            const double x = fromAxis * kColumnPitchUm;
            const double rise = std::sqrt(kCylinderRadius * kCylinderRadius - x * x);
            // On the axis rise is 4000, giving 18000 um and intensity 230; at fromAxis 199 rise is
            // about 399.5, giving about 14400 um and intensity 103 after truncation.
            return surface(kPlate + kCylinderRadius + rise, static_cast<uint8_t>(90 + 140 * rise / kCylinderRadius));
        }
        // Columns 1096 to 1103 return a default Point, which has no peak.
        if (fromAxis >= half && fromAxis < half + kShadowColumns) return Point{};
    }
    for (const Block& block : kBlocks) {
        if (!block.rows.contains(row)) continue;
        if (kBlockColumns.contains(column)) return surface(block.height, block.intensity);
        // Columns 1728 to 1735 on a block's rows see no line.
        if (column > kBlockColumns.last && column <= kBlockColumns.last + kShadowColumns) return Point{};
    }
    // Plate also shows between the blocks' row spans, for example rows 350 to 399 over the block
    // columns.
    return surface(kPlate, 150);
}

double objectScenePeakRow(const ObjectScene::Point& point, double reference) {
    // The distance is the reference minus the height: reference 60000 and height 10000 give (50000
    // - 20000) / 40 = 750.
    return point.peak ? risingCalibrationRow(reference - point.height) : 0.0;
}

std::vector<double> objectSceneCut(int row, double reference) {
    std::vector<double> rows(kColumns);
    for (int c = 0; c < kColumns; ++c) rows[c] = objectScenePeakRow(ObjectScene::at(c, row), reference);
    return rows;
}

std::function<DataFrame(const DataInfo& info, uint32_t batchNumber, uint32_t frameNumber)> objectSceneFrames(
    SimSensor& sensor) {
    const double register350 = sensor.reg(350);
    // Whole distance units; the low 8 bits of register 350 are dropped here but kept in
    // register350 for the word formulas.
    const double reference = static_cast<double>(sensor.reg(350) >> 8);
    // A zero register 353 falls back to 65536, which makes the narrow code one unit per
    // micrometre.
    const double resolution = sensor.reg(353) != 0 ? sensor.reg(353) : 65536.0;
    const bool peakRows = sendsPeakRows(sensor.model().head().model);
    const int mirroredRows = sensor.model().mirroredRows();
    // The word the sensor sends for a height: what the interface turns back
    // into the distance reference - height.
    auto word = [=](const ObjectScene::Point& point, bool wide) -> uint32_t {
        if (!point.peak) return 0;
        if (peakRows) {
            // The row is mirrored when the calibration falls, then sent as 16.16 fixed point: row
            // 750 becomes 49152000.
            const double row = mirroredPeakRow(objectScenePeakRow(point, reference), mirroredRows);
            return static_cast<uint32_t>(std::lround(row * 65536.0));
        }
        const double distance = reference - point.height;
        // Since reference is register350 >> 8, this equals 2^31 + height * 256 + (register350 &
        // 0xFF); a plate at 10000 um with a low byte of 0 gives 2147483648 + 2560000.
        if (wide) return static_cast<uint32_t>(std::llround(2147483648.0 + register350 - distance * 256.0));
        // This works out to 32768 + (height + low byte / 256) * resolution / 65536; at the default
        // resolution the plate gives 42768 and the belt 38768.
        const double code = 32768.0 + (register350 / 256.0 - distance) * resolution / 65536.0;
        // The lower bound of 1 keeps a narrow code with a peak from becoming 0, the word used for
        // no peak.
        return static_cast<uint32_t>(std::clamp(std::lround(code), 1L, 65535L));
    };
    return [=](const DataInfo& info, uint32_t, uint32_t frameNumber) {
        DataFrame frame;
        frame.values.resize(info.points);
        frame.intensity.resize(info.points);
        for (uint16_t i = 0; i < info.points; ++i) {
            // Frame n shows scene row n; the batch number is ignored, so every batch repeats the
            // same rows.
            const ObjectScene::Point point = ObjectScene::at(info.firstColumn + i, static_cast<int>(frameNumber));
            frame.values[i] = word(point, info.wideValues);
            frame.intensity[i] = point.peak ? point.intensity : 0;
        }
        return frame;
    };
}

}  // namespace sensor_sim
