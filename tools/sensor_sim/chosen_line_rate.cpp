/*
 * Lists the register writes, in order, that set a line period in microseconds as the sensor's
 * user-chosen rate: period in effect, user rate on, user period.
 */
#include "tools/sensor_sim/chosen_line_rate.h"

namespace sensor_sim {

namespace {

constexpr uint32_t kLinePeriodRegister = 144;
constexpr uint32_t kUserRateOnRegister = 767;
constexpr uint32_t kUserPeriodRegister = 768;

}  // namespace

std::vector<std::pair<uint32_t, uint32_t>> chosenLineRateRegisters(uint32_t periodUs) {
    return {{kLinePeriodRegister, periodUs}, {kUserRateOnRegister, 1}, {kUserPeriodRegister, periodUs}};
}

}  // namespace sensor_sim
