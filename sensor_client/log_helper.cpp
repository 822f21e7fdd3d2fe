/*
 * Keeps one log for the whole process. `init` picks the folder and opens today's file for
 * appending, and `log` or `logFormat` stamp each line with the time and level, send it to Qt's
 * message output and, when the config asks, append it to the file. All of it shares one `LogState`
 * behind a mutex, so lines from different threads never interleave, and `init` may be called again
 * to reopen or reconfigure. Until a file has opened, every line is dropped, the terminal ones too.
 */
#include "sensor_client/log_helper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QtDebug>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/module_folder.h"

// The log's lines on the terminal (Qt's message output). DEBUG lines, such
// as the ignore-area pages' 256-byte block dumps, show only when asked:
// QT_LOGGING_RULES="mirevo.log.debug=true".
Q_LOGGING_CATEGORY(logLines, "mirevo.log", QtInfoMsg)

namespace {

// Everything the log shares between threads; each member is read or written only while `mutex` is
// held.
struct LogState {
    std::mutex mutex;
    LogConfig config;
    QFile file;
    bool opened = false;
    // Set by the first failure and never cleared, so the message on stderr appears at most once
    // per process.
    bool failureReported = false;
};

LogState& state() {
    // Built on first use; C++ makes that first construction thread-safe.
    static LogState instance;
    return instance;
}

// "logs" beside the program while it runs from its build tree, else in the
// user's state folder.
QString defaultDirectory() {
    const std::filesystem::path folder = mirevo::platform::folderBesideModule(
        QCoreApplication::applicationDirPath().toStdString(), "logs");
    return QString::fromStdString(folder.string());
}

// The windows' log reports nothing to its callers: a person running the
// program learns once why no log is kept.
void reportFailureOnce(LogState& s, const QString& path) {
    if (s.failureReported) return;
    s.failureReported = true;
    std::fprintf(stderr, "Mirevo: cannot write the log %s\n", path.toLocal8Bit().constData());
}

}  // namespace

bool LogHelper::init(const LogConfig& config) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config = config;
    // The date is read here only, so a process that runs past midnight keeps writing to the file
    // of the day `init` ran.
    const QString folder = config.directory.isEmpty() ? defaultDirectory() : config.directory;
    const QString path =
        folder + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    // When the folder cannot be made, a file opened by an earlier `init` stays open and keeps
    // taking lines, while the new config already applies.
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        reportFailureOnce(s, path);
        return s.opened;
    }
    // Closing first lets a second `init` switch folder or day. On a failed open, `opened` stays
    // true from any earlier success although the file is closed, and lines then reach only the
    // terminal.
    if (s.file.isOpen()) s.file.close();
    s.file.setFileName(path);
    if (s.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        s.opened = true;
    else
        reportFailureOnce(s, path);
    return s.opened;
}

QString LogHelper::levelName(int level) {
    static const QMetaEnum levels = QMetaEnum::fromType<CLOG_LEVEL>();
    return QStringLiteral("[%1]").arg(QString::fromLatin1(levels.valueToKey(level)));
}

void LogHelper::log(int level, const char*, const char*, int, const QString& text) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.opened || level < s.config.minLevel) return;
    QString line = QLatin1Char('[') +
                   QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz")) +
                   QLatin1Char(']') + levelName(level) + text;
    // DEBUG lines go through `qCDebug`, which the category's QtInfoMsg default switches off. The
    // newline is added only afterwards, as Qt's output ends each message itself.
    if (level == DEBUG)
        qCDebug(logLines).noquote() << line;
    else
        qCInfo(logLines).noquote() << line;
    line += QLatin1Char('\n');
    if (s.config.toFile && s.file.isOpen()) {
        s.file.write(line.toLocal8Bit());
        // Flushed on every line, so the file holds each line as soon as it is logged.
        s.file.flush();
    }
}

QString LogHelper::formatText(const char* format, va_list args) {
    if (!format) return {};
    va_list measure;
    va_copy(measure, args);
    // Measuring with a null buffer gives the length without the terminator. Each pass walks its
    // own `va_copy`, since a `va_list` can be walked only once. Example: "cost: %d" with 42
    // measures 8, the buffer holds 9, and the QString takes 8 bytes.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A zero length (empty output) or a negative one (an encoding error) gives an empty string.
    if (length <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    va_list fill;
    va_copy(fill, args);
    std::vsnprintf(buffer.data(), buffer.size(), format, fill);
    va_end(fill);
    return QString::fromLocal8Bit(buffer.data(), length);
}

void LogHelper::logFormat(int level, const char* file, const char* function, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const QString text = formatText(format, args);
    va_end(args);
    log(level, file, function, line, text);
}
