/*
 * Checks the file logger LogHelper through its static calls. Most tests start it on a logs folder
 * inside a fresh temporary directory, write lines, and read back that day's file. The fixture's
 * lines() turns the file into one entry per written line. The tests cover lines dropped before
 * init and below the minimum level, the line format, appending across two starts, long and UTF-8
 * formatted text, the single stderr notice for a folder that cannot be made, and which lines also
 * reach Qt's message output.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <string>
#include <vector>

#include "sensor_client/log_helper.h"
#include "tests/support/temp_dir.h"

namespace {

class LogHelperTest : public ::testing::Test {
protected:
    // The logs subfolder is not created here, so init has to make it.
    QString folder() const { return QString::fromStdString((dir_.path() / "logs").string()); }
    // The logger names its file after the current date as yyyy-MM-dd.log inside the folder, and
    // the tests rebuild that name the same way.
    QString todayFile() const {
        return folder() + "/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    }
    QStringList lines() const {
        QFile file(todayFile());
        // A missing file gives an empty list, so the size assertions fail cleanly instead of
        // reading nothing.
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList all = QString::fromUtf8(file.readAll()).split('\n');
        // Splitting "a\nb\n" gives "a", "b" and an empty tail. Dropping the tail makes the count
        // equal the lines written, here 2.
        if (!all.isEmpty() && all.back().isEmpty()) all.removeLast();
        return all;
    }
    // minLevel is the lowest level number written: 0 keeps DEBUG, and 1 drops it.
    bool start(int minLevel) { return LogHelper::init(LogConfig{true, minLevel, folder()}); }

    // Each test gets its own dir_, so no log file carries over from one test to the next.
    mirevo::test::TempDir dir_;
};

// CTest runs every test in a process of its own: here nothing has opened the
// log yet.
TEST_F(LogHelperTest, LinesBeforeInitAreDropped) {
    // This is logged while no log is open in the process, so it must not turn up in the file
    // opened next.
    LogHelper::log(CLOG_LEVEL::RERROR, nullptr, nullptr, __LINE__, "lost");
    ASSERT_TRUE(start(0));
    LogHelper::log(CLOG_LEVEL::RINFO, nullptr, nullptr, __LINE__, "kept");
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].endsWith("kept"));
}

TEST_F(LogHelperTest, ALineCarriesTimeLevelAndText) {
    ASSERT_TRUE(start(0));
    LogHelper::log(CLOG_LEVEL::RINFO, nullptr, nullptr, __LINE__, "batch start");
    // Level 4 has no name, so levelName gives "[]" and the line ends in "][]no name".
    LogHelper::log(4, nullptr, nullptr, __LINE__, "no name");
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 2);
    // Timestamp with milliseconds after a third colon, then the bracketed level, then the text
    // with no space between them.
    const QRegularExpression pattern(
        R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}\]\[RINFO\]batch start$)");
    EXPECT_TRUE(pattern.match(written[0]).hasMatch()) << written[0].toStdString();
    EXPECT_TRUE(written[1].endsWith("][]no name")) << written[1].toStdString();
    // The timestamp's date is today's, matching the file name.
    EXPECT_TRUE(written[0].startsWith("[" + QDate::currentDate().toString("yyyy-MM-dd") + " "));
}

// A folder that cannot be made (a file stands in its way) keeps no log, and
// says so once on stderr however often the log is opened.
TEST_F(LogHelperTest, ALogThatCannotBeWrittenSaysSoOnce) {
    // A plain file named "file" makes "file/logs" impossible to create as a directory.
    QFile blocker(QString::fromStdString((dir_.path() / "file").string()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = blocker.fileName() + "/logs";
    // Capturing stderr across both inits and the log call makes the exact comparison prove the
    // notice appears once, not once per init.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LogHelper::init(LogConfig{true, 0, unwritable}));
    EXPECT_FALSE(LogHelper::init(LogConfig{true, 0, unwritable}));
    // With no log open this writes nowhere, and it adds nothing to stderr either.
    LogHelper::log(CLOG_LEVEL::RERROR, nullptr, nullptr, __LINE__, "nowhere");
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string expected = "Mirevo: cannot write the log " + unwritable.toStdString() + "/" +
                                 QDate::currentDate().toString("yyyy-MM-dd").toStdString() + ".log\n";
    EXPECT_EQ(said, expected);
}

TEST_F(LogHelperTest, LevelNamesComeFromTheEnumeration) {
    // Level numbers 0 to 3 map to the enumeration's names in order, and anything else maps to an
    // empty bracket.
    EXPECT_EQ(LogHelper::levelName(0), "[DEBUG]");
    EXPECT_EQ(LogHelper::levelName(1), "[RINFO]");
    EXPECT_EQ(LogHelper::levelName(2), "[RWARNING]");
    EXPECT_EQ(LogHelper::levelName(3), "[RERROR]");
    EXPECT_EQ(LogHelper::levelName(4), "[]");
}

TEST_F(LogHelperTest, LinesBelowTheMinimumLevelAreDropped) {
    // Minimum 1 drops the DEBUG line (level 0) and keeps RINFO.
    ASSERT_TRUE(start(1));
    LogHelper::log(CLOG_LEVEL::DEBUG, nullptr, nullptr, __LINE__, "debug");
    LogHelper::log(CLOG_LEVEL::RINFO, nullptr, nullptr, __LINE__, "info");
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines()[0].endsWith("[RINFO]info"));
    // Restarting with minimum 0 reopens the same day's file and appends to it, so DEBUG is now
    // written and the count grows from 1 to 2.
    ASSERT_TRUE(start(0));
    LogHelper::log(CLOG_LEVEL::DEBUG, nullptr, nullptr, __LINE__, "debug");
    EXPECT_EQ(lines().size(), 2);
}

TEST_F(LogHelperTest, TwoStartsOnOneDayAppendToOneFile) {
    ASSERT_TRUE(start(0));
    LogHelper::log(CLOG_LEVEL::RINFO, nullptr, nullptr, __LINE__, "first run");
    // A second start on the same day keeps the first run's line and does not truncate the file.
    ASSERT_TRUE(start(0));
    LogHelper::log(CLOG_LEVEL::RINFO, nullptr, nullptr, __LINE__, "second run");
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written[0].endsWith("first run"));
    EXPECT_TRUE(written[1].endsWith("second run"));
}

TEST_F(LogHelperTest, AFormattedTextIsWrittenWholeHoweverLong) {
    ASSERT_TRUE(start(0));
    // The formatted result is over 70000 characters long, and all of it must reach the file.
    const std::string longText(70000, 'x');
    // %8x of 0x501 pads to five spaces then "501", and %d of -7 gives "-7".
    LogHelper::logFormat(CLOG_LEVEL::RERROR, nullptr, nullptr, __LINE__, "header version: %8x %s|%d", 0x501u,
                         longText.c_str(), -7);
    // UTF-8 characters in both the format and the argument come back unchanged.
    LogHelper::logFormat(CLOG_LEVEL::RINFO, nullptr, nullptr, __LINE__, "中文 %s", "批次");
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written[0].endsWith("[RERROR]header version:      501 " + QString::fromStdString(longText) + "|-7"));
    EXPECT_TRUE(written[1].endsWith("[RINFO]中文 批次"));
}

// The terminal shows the log's lines through Qt's message output, all but
// the DEBUG ones (such as the ignore-area pages' block dumps, 800 characters
// each) unless its category's debug messages are asked for; the file keeps
// every line either way.
struct ShownLine {
    QtMsgType type;
    QString category;
    QString text;
};
// Filled by recordShown while the handler is installed, and cleared at the start of the test that
// uses it.
std::vector<ShownLine> shownLines;

void recordShown(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // context.category is a C string, read here as Latin-1.
    shownLines.push_back({type, QString::fromLatin1(context.category), text});
}

TEST_F(LogHelperTest, DebugLinesReachTheTerminalOnlyWhenAsked) {
    ASSERT_TRUE(start(0));
    shownLines.clear();
    // The previous handler is kept and restored at the end so later output goes where it did
    // before.
    const QtMessageHandler previous = qInstallMessageHandler(recordShown);
    LogHelper::log(CLOG_LEVEL::DEBUG, nullptr, nullptr, __LINE__, "block dump");
    LogHelper::log(CLOG_LEVEL::RINFO, nullptr, nullptr, __LINE__, "batch start");
    // Turns on debug messages for the mirevo.log category only. The earlier DEBUG line was
    // filtered out before this.
    QLoggingCategory::setFilterRules(QStringLiteral("mirevo.log.debug=true"));
    LogHelper::log(CLOG_LEVEL::DEBUG, nullptr, nullptr, __LINE__, "asked for");
    // Empty rules undo the override so later tests see the default filtering again.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    ASSERT_EQ(shownLines.size(), 2u);
    EXPECT_TRUE(shownLines[0].text.endsWith("[RINFO]batch start")) << shownLines[0].text.toStdString();
    EXPECT_TRUE(shownLines[1].text.endsWith("[DEBUG]asked for")) << shownLines[1].text.toStdString();
    // Every shown line comes through the one category "mirevo.log".
    for (const ShownLine& line : shownLines) EXPECT_EQ(line.category, "mirevo.log");
    EXPECT_EQ(shownLines[1].type, QtDebugMsg);
    const QStringList written = lines();
    // The file holds all three lines, including the DEBUG line the terminal never showed.
    ASSERT_EQ(written.size(), 3);
    EXPECT_TRUE(written[0].endsWith("[DEBUG]block dump"));
}

}  // namespace
