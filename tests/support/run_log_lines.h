#pragma once
// The interface's run-log lines that a test looks for, from the run log's
// recent records (the last LogManager::kRecentRecords lines).
#include <string>
#include <vector>

#include "sensor_interface/log/log_manager.h"

namespace mirevo::test {

// The recent run-log lines that begin with `prefix`, oldest first.
inline std::vector<std::string> runLogLinesStarting(const std::string& prefix) {
    std::vector<std::string> lines;
    LogManager::instance().recentRecords().forEach([&](const LogRecord& record) {
        if (record.message.rfind(prefix, 0) == 0) lines.push_back(record.message);
    });
    return lines;
}

}  // namespace mirevo::test
