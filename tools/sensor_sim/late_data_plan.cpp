/*
 * Turns the --late-data text into a LateDataPlan and, as a service of the sensor, hands that
 * plan's chain and heartbeat choice to the data channel each time the sensor starts.
 */
#include "tools/sensor_sim/late_data_plan.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace sensor_sim {
namespace {

constexpr unsigned long long kDayMs = 24ull * 3600 * 1000;
const char kForm[] = "LATE_MS:BATCHES[,LATE_MS:BATCHES...][,heartbeats]";

// Digits only, at most `most`.
bool parseCount(const std::string& text, unsigned long long most, unsigned long long* value) {
    // Twelve digits at most keeps strtoull well inside 64 bits, and the errno test still catches a
    // range error; a day is 86400000 ms, so "86400000" passes and "86400001" does not.
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0 && *value <= most;
}

}  // namespace

std::optional<LateDataPlan> parseLateDataPlan(const std::string& text, std::string* error) {
    LateDataPlan plan;
    // A trailing comma is caught here because getline yields no empty last part for it.
    if (text.empty() || text.back() == ',') {
        *error = text.empty() ? std::string("no stretch (") + kForm + ")" : "an empty part after the last comma";
        return std::nullopt;
    }
    std::istringstream parts(text);
    std::string part;
    bool heartbeatsGiven = false;
    while (std::getline(parts, part, ',')) {
        // Any part after "heartbeats" fails, whatever it is.
        if (heartbeatsGiven) {
            *error = "\"heartbeats\" comes last, after every stretch";
            return std::nullopt;
        }
        // "heartbeats" before any stretch falls through and is refused below as no stretch, since
        // it has no colon.
        if (part == "heartbeats" && !plan.chain.empty()) {
            heartbeatsGiven = true;
            plan.heartbeats = DataChannelService::Heartbeats::Pass;
            continue;
        }
        const size_t colon = part.find(':');
        unsigned long long late = 0, batches = 0;
        // "1500:4" gives late 1500 and batches 4, while "1500:0", "1500" and ":4" are refused.
        if (colon == std::string::npos || !parseCount(part.substr(0, colon), kDayMs, &late) ||
            !parseCount(part.substr(colon + 1), 1000000, &batches) || batches == 0) {
            *error = "\"" + part + "\" is no stretch: milliseconds late (0 to a day), a colon and 1 or more batches (" +
                     kForm + ")";
            return std::nullopt;
        }
        plan.chain.push_back(
            LateStretch{std::chrono::milliseconds(static_cast<long long>(late)), static_cast<int>(batches)});
    }
    return plan;
}

bool LateDataSchedule::start(SimSensor&) {
    // Start never fails, and each start hands over the whole chain again.
    channel_->delayData(plan_.chain, plan_.heartbeats);
    return true;
}

}  // namespace sensor_sim
