/*
 * Keeps one series of log files in a single folder. The constructor registers that folder and its
 * byte limit with the shared directory registry. `reopen` must run before anything is written,
 * because `writeText` does nothing while no stream is open. `reopen` trims the folder, closes the
 * current file and opens a freshly named one. `close` reports the finished file and its byte count
 * to the registry, so later trims can account for it.
 */
#include "sensor_interface/log/logger.h"

#include <cstdio>

#include "sensor_interface/log/log_directory_registry.h"

namespace fs = std::filesystem;

Logger::Logger(const fs::path& baseFolder, std::string name, LogClock clock, LogLimits limits,
               std::string tag)
    : tag_(std::move(tag)),
      name_(std::move(name)),
      folder_(baseFolder / name_),
      clock_(std::move(clock)),
      limits_(limits) {
    LogDirectoryRegistry::instance().registerFolder(folder_, limits_.folderBytes);
}

std::string Logger::fileName() const {
    std::string text = formatTimeStamp(clock_());
    if (!tag_.empty()) text += "_" + tag_;
    return text + "_" + name_ + ".txt";
}

// Two files opened within one millisecond would get the same name; the second
// must not truncate the first, so it gets a counter.
fs::path Logger::uniquePath() const {
    const std::string name = fileName();
    fs::path candidate = folder_ / name;
    const std::string stem = candidate.stem().string();
    std::error_code ec;
    // For example, if "T_runlog.txt" already exists, the loop tries "T_runlog_1.txt", then
    // "T_runlog_2.txt", and so on. An `exists` error also ends the loop.
    for (int counter = 1; fs::exists(candidate, ec); ++counter) {
        candidate = folder_ / (stem + "_" + std::to_string(counter) + ".txt");
    }
    return candidate;
}

bool Logger::reopen(int threshold) {
    // While logging is off, the current file, if any, stays open as it is.
    if (threshold <= 0) return false;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    LogDirectoryRegistry::instance().trim(folder_, kFilesDeletedPerRotation);
    close();
    currentFile_ = uniquePath();
    stream_.open(currentFile_, std::ios::binary | std::ios::trunc);
    if (!stream_.good()) {
        stream_.close();
        reportFailureOnce();
        // Cleared so that a later `close` reports no file that was never opened.
        currentFile_.clear();
        return false;
    }
    return true;
}

// Logging reports nothing to its callers, and every later line tries again:
// a person running the program learns once why no log is kept.
void Logger::reportFailureOnce() {
    if (failureReported_) return;
    failureReported_ = true;
    std::fprintf(stderr, "mirevo: cannot create %s, so the sensor interface writes no %s files\n",
                 currentFile_.c_str(), name_.c_str());
}

void Logger::close() {
    if (stream_.is_open()) stream_.close();
    if (!currentFile_.empty()) {
        LogDirectoryRegistry::instance().addFile(folder_, currentFile_, size_);
        currentFile_.clear();
    }
    size_ = 0;
}

void Logger::writeText(const std::string& text) {
    if (!stream_.is_open()) return;
    lineBuffer_.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a bare LF gains a CR, so "a\nb\r\n" becomes "a\r\nb\r\n". `size_` counts these
        // converted bytes, which is what `isFull` compares against the limit.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lineBuffer_ += '\r';
        lineBuffer_ += text[i];
    }
    stream_.write(lineBuffer_.data(), static_cast<std::streamsize>(lineBuffer_.size()));
    stream_.flush();
    size_ += static_cast<int64_t>(lineBuffer_.size());
}

void Logger::writeRecord(const LogRecord& record) {
    record.prepare();
    writeText("[" + formatTimeText(record.ticks) + "]" + record.message + "\n");
}
