#pragma once
// A line rate held as a sensor holds a rate the operator chose: the period in
// effect (register 144) and the user line rate (767 on, 768 the same period).
// The trigger page then shows the rate the sensor runs at as its custom rate,
// and a setting that re-applies the line-rate rule (an exposure, the light
// page's LOCK mode) keeps it; with 767 off the rule would move the sensor to
// its maximum rate.
#include <cstdint>
#include <utility>
#include <vector>

namespace sensor_sim {

// Register 144, 767 and 768 with their values for a line period in
// microseconds.
std::vector<std::pair<uint32_t, uint32_t>> chosenLineRateRegisters(uint32_t periodUs);

}  // namespace sensor_sim
