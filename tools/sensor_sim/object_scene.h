#pragma once
// A scene for people to look at: parts on a conveyor passing under the laser
// line, so that a batch's height map, its colours and the 3D view show
// something, and the live profile is a cut through the same parts.
//
// One part passes every kPeriodRows rows (frames of a batch, counted from
// its first frame). Across the line, by camera column (20 um apart with the
// simulator's default optics), and along it, by row within the period:
//   - the belt, 6 mm, everywhere but on the part;
//   - the part's base plate, 10 mm, rows 100 to 899, columns 160 to 1887;
//   - on it a ramp over columns 256 to 639, rows 150 to 849, rising 25 um a
//     row from 10 mm (row 150: 10 mm, 350: 15 mm, 550: 20 mm, 750: 25 mm);
//   - a cylinder of radius 4 mm lying along the rows, rows 150 to 849, its
//     axis over column 896: 18 mm on top, 14 mm at its sides;
//   - three blocks over columns 1216 to 1727: 14 mm on rows 150 to 349,
//     20 mm on rows 400 to 599, 26 mm on rows 650 to 849;
//   - no peak in the 8 columns right of the cylinder and of each block on
//     their rows, where the part shades the line from the camera.
// Heights are micrometres above the reference distance (register 350 >> 8),
// all within the measuring range and the camera rows of every simulated
// series; the surfaces are bright, the belt dark.
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/sensor_sim/data_messages.h"

namespace sensor_sim {

class SimSensor;

struct ObjectScene {
    static constexpr int kPeriodRows = 1000;
    static constexpr double kBelt = 6000.0;
    static constexpr double kPlate = 10000.0;

    struct Point {
        bool peak = false;      // false: the camera sees no line here
        double height = 0.0;    // micrometres above the reference distance
        uint8_t intensity = 0;  // the line's brightness
    };

    // The scene at a camera column and a row (any row: the parts repeat).
    static Point at(int column, int row);
};

// The peak row at which the simulator's default rising calibration sees a
// height (micrometres above the reference distance `reference`), 0 for a
// point without peak: what a DEBUG stream or a fixed-point head reports.
double objectScenePeakRow(const ObjectScene::Point& point, double reference);

// The cut through the scene that the line sees at a row: the peak row of
// every one of 2048 camera columns (LiveScene::setPeakRowSource).
std::vector<double> objectSceneCut(int row, double reference);

// The scene's frames as the head of `sensor` sends them in a batch, frame n
// of every batch at row n (BatchPlan::frameSource): distance words from the
// sensor's reference distance and code resolution (registers 350 and 353),
// or on a head of series '3' or '4' the fixed-point peak rows (mirrored when
// its calibration falls with the row). Registers and model as they are when
// this is called.
std::function<DataFrame(const DataInfo& info, uint32_t batchNumber, uint32_t frameNumber)> objectSceneFrames(
    SimSensor& sensor);

}  // namespace sensor_sim
