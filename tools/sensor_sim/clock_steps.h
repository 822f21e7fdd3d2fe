#pragma once
// A head's clock set anew while it measures, at the batch (and frame) a
// person or a test wants: "STEP_MS@BATCH[:FRAME][,...]" on the command line.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sensor_sim {

struct ClockStep {
    uint32_t batch = 1;   // the head's batch it meets, counting from the first one it streams (1)
    int afterFrame = -1;  // after this frame of that batch (0-based); -1: before its first frame
    std::chrono::microseconds by{0};  // ahead; back when negative
};

// Reads "STEP_MS@BATCH[:FRAME][,STEP_MS@BATCH[:FRAME]...]" (STEP_MS a whole
// number of milliseconds, negative for back, within a day; BATCH 1 or more;
// FRAME 0 or more); nothing, and why in *error, when the text is not one.
std::optional<std::vector<ClockStep>> parseClockSteps(const std::string& text, std::string* error);

}  // namespace sensor_sim
