/*
 * Turns a command-line list of clock steps into ClockStep values. The text is split at commas, and
 * each part into milliseconds before '@', the batch after it and an optional frame after ':', each
 * range-checked by parseNumber. The first bad part stops parsing, sets *error and yields nothing.
 */
#include "tools/sensor_sim/clock_steps.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace sensor_sim {
namespace {

constexpr long long kDayMs = 24ll * 3600 * 1000;
const char kForm[] = "STEP_MS@BATCH[:FRAME][,...]";

// An optionally signed whole number within [least, most].
bool parseNumber(const std::string& text, long long least, long long most, long long* value) {
    // Digits start after a leading minus, so "-" alone is rejected below.
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    // Thirteen characters at most keeps any value far inside long long.
    if (text.size() == digits || text.size() > 13 || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    errno = 0;
    *value = std::strtoll(text.c_str(), nullptr, 10);
    return errno == 0 && *value >= least && *value <= most;
}

}  // namespace

std::optional<std::vector<ClockStep>> parseClockSteps(const std::string& text, std::string* error) {
    std::vector<ClockStep> steps;
    // A trailing comma is caught here because getline yields no empty last part for it.
    if (text.empty() || text.back() == ',') {
        *error = text.empty() ? std::string("no step (") + kForm + ")" : "an empty part after the last comma";
        return std::nullopt;
    }
    std::istringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        const size_t at = part.find('@');
        // Searching from '@' means only a colon after it starts the frame.
        const size_t colon = part.find(':', at == std::string::npos ? 0 : at);
        // frame stays -1 when no ':' is given: before the batch's first frame.
        long long step = 0, batch = 0, frame = -1;
        const bool read = at != std::string::npos && parseNumber(part.substr(0, at), -kDayMs, kDayMs, &step) &&
                          parseNumber(part.substr(at + 1, colon == std::string::npos ? std::string::npos : colon - at - 1),
                                      1, 1000000000, &batch) &&
                          (colon == std::string::npos || parseNumber(part.substr(colon + 1), 0, 1000000000, &frame));
        if (!read) {
            *error = "\"" + part + "\" is no step: milliseconds (negative: back, within a day), '@', the batch (1 or "
                     "more) and optionally ':' and the frame after which (0 or more) (" + kForm + ")";
            return std::nullopt;
        }
        // Milliseconds become microseconds, e.g. -1500 becomes -1500000; the checked ranges fit
        // uint32_t and int.
        steps.push_back(ClockStep{static_cast<uint32_t>(batch), static_cast<int>(frame), std::chrono::milliseconds(step)});
    }
    return steps;
}

}  // namespace sensor_sim
