/*
 * Tests the process-wide app settings helpers against a settings.ini in the working folder. It
 * covers typed reads with defaults, text writes, the program list, the language index, damaged or
 * serialized files, and use from several threads. Each test runs in its own temporary folder, and
 * the settings object is reopened so it reads that folder's file, then reopened again when the
 * test ends. The helpers such as settingsInt are used as they are, while direct use of
 * appSettings() goes under AppSettingsLock on appSettingsMutex().
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>

#include <atomic>
#include <fstream>
#include <thread>

#include "sensor_client/app_settings.h"
#include "tests/support/temp_dir.h"

namespace {

// Every test in a fresh working folder with the settings opened over it.
class AppSettingsTest : public ::testing::Test {
protected:
    // The body runs after work_ and inWork_ are built, so the reopen already sees the temporary
    // folder as the working one.
    AppSettingsTest() { reopenAppSettings(); }
    ~AppSettingsTest() override { reopenAppSettings(); }

    // A missing or unreadable file gives an empty array.
    QByteArray fileBytes() const {
        QFile file(QString::fromStdString((work_.path() / "settings.ini").string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool fileExists() const { return std::filesystem::exists(work_.path() / "settings.ini"); }

    mirevo::test::TempDir work_;
    mirevo::test::ScopedWorkingDir inWork_{work_.path()};
};

// On a missing file, reads return their built-in defaults and never create the file.
TEST_F(AppSettingsTest, WithNoFileEveryReadGivesItsDefaultAndWritesNothing) {
    EXPECT_EQ(settingsInt(settings_keys::kMaxSaveCount), 100);
    EXPECT_EQ(settingsInt("Debug", "img_save_en", 0), 0);
    EXPECT_DOUBLE_EQ(settingsDouble(settings_keys::kHeightPrecision), 0.1);
    EXPECT_DOUBLE_EQ(settingsDouble(settings_keys::kMvalueUpper), 999999999.0);
    EXPECT_EQ(settingsString(settings_keys::kConnectPort), "7");
    EXPECT_EQ(settingsString(settings_keys::kHisOutCsv), "heightline_mm.csv");
    EXPECT_EQ(selectedProgram(), 0);
    EXPECT_GE(languageIndex(), 0);
    EXPECT_FALSE(fileExists());
}

TEST_F(AppSettingsTest, ValuesAreWrittenAsTextAndReadBackTyped) {
    setSettingsString("ConnectSetDialog", "ip", "127.0.0.5");
    setSelectedProgram(7);
    setSettingsDouble(settings_keys::kHeightMax, 0.123456789);
    EXPECT_EQ(settingsString(settings_keys::kConnectIp), "127.0.0.5");
    EXPECT_EQ(selectedProgram(), 7);
    EXPECT_DOUBLE_EQ(settingsDouble(settings_keys::kHeightMax), 0.123457);

    const QByteArray bytes = fileBytes();
    EXPECT_TRUE(bytes.contains("[ConnectSetDialog]")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("ip=127.0.0.5")) << bytes.constData();
    // The selected program is stored as select in the SETTINGPATH group.
    EXPECT_TRUE(bytes.contains("[SETTINGPATH]\nselect=7")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("height_max=0.123457\n")) << bytes.constData();
}

// Text that is not a number reads as 0, not as the key's default of 100.
TEST_F(AppSettingsTest, AnythingButANumberReadsAsZero) {
    setSettingsString(settings_keys::kMaxSaveCount, "many");
    setSettingsString(settings_keys::kMvalueUpper, "x1");
    EXPECT_EQ(settingsInt(settings_keys::kMaxSaveCount), 0);
    EXPECT_DOUBLE_EQ(settingsDouble(settings_keys::kMvalueUpper), 0.0);
}

// A stored list shorter than 10 characters is replaced by 16 defaults named from SettingNo.0. A
// list of 10 characters or more is split on commas, with empty parts kept. The cases run in order
// on one file, so the case with no stored list must come first.
TEST_F(AppSettingsTest, ShortProgramListsAreReplacedByTheDefaultsLongerOnesSplitUnchanged) {
    struct Case {
        const char* stored;
        int expectedCount;
        const char* first;
    };
    const Case cases[] = {
        {nullptr, 16, "SettingNo.0"},
        {"a,b,c,d,e", 16, "SettingNo.0"},  // 9 characters
        {"a,b,c,d,ef", 5, "a"},            // 10 characters
        {"one,,three,four", 4, "one"},     // an empty part is kept
        {"程序一,程序二,程序三,程序四", 4, "程序一"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        if (c.stored) setSettingsString(settings_keys::kProgramList, c.stored);
        const QStringList names = programNames();
        ASSERT_EQ(names.size(), c.expectedCount) << names.join('|').toStdString();
        EXPECT_EQ(names.front(), QString::fromUtf8(c.first));
        // Reading the list leaves the file written, even when the defaults replaced the stored
        // list.
        EXPECT_TRUE(fileExists());
    }
}

TEST_F(AppSettingsTest, ProgramNamesWriteTheDefaultListToTheFile) {
    programNames();
    EXPECT_TRUE(fileBytes().contains("SettingNo.15")) << fileBytes().constData();
}

// A stored index of 0 or more is used as it is. An index of -1 follows the locale: Chinese gives 0
// and German gives 1.
TEST(LanguageIndex, AStoredIndexBeatsTheLocaleANegativeOneFollowsIt) {
    EXPECT_EQ(languageIndexFor(1, QLocale::Chinese), 1);
    EXPECT_EQ(languageIndexFor(0, QLocale::English), 0);
    EXPECT_EQ(languageIndexFor(-1, QLocale::Chinese), 0);
    EXPECT_EQ(languageIndexFor(-1, QLocale::German), 1);
}

TEST_F(AppSettingsTest, TheLanguageIndexIsStoredAndADeletedKeyFallsBack) {
    setLanguageIndex(1);
    EXPECT_EQ(languageIndex(), 1);
    EXPECT_TRUE(fileBytes().contains("[SHOWLANGUAGE]\nIndex=1"));
    {
        // The key is removed directly on the shared object, so the lock is taken by hand around
        // it.
        AppSettingsLock lock(appSettingsMutex());
        appSettings()->remove("SHOWLANGUAGE/Index");
    }
    EXPECT_EQ(languageIndex(), languageIndexFor(-1, QLocale::system().language()));
}

TEST_F(AppSettingsTest, ADamagedFileGivesDefaults) {
    {
        std::ofstream out(work_.path() / "settings.ini", std::ios::binary);
        // sizeof counts the literal's closing NUL, so that byte is written too.
        const char garbage[] = "\x01\xff[[[=\n=\x00\x7f]]\nselect\n\xfe\xfe";
        out.write(garbage, sizeof garbage);
    }
    reopenAppSettings();
    EXPECT_EQ(selectedProgram(), 0);
    EXPECT_EQ(settingsInt(settings_keys::kMaxSaveCount), 100);
    EXPECT_EQ(settingsString(settings_keys::kConnectPort), "7");
}

// Qt's INI reader decoded "@Variant(" values trusting the counts in them; a
// count that memory cannot hold made it throw while it opened the file, and
// the program ended at every start. The values are text now: the other keys
// read as they are, a new value is written beside them, and the file read
// again holds the same.
TEST_F(AppSettingsTest, FilesWithSerializedValuesAreReadAndWrittenAsText) {
    // Each file is written, reopened and read. Every key is then saved as text, select is set to 3
    // and the file is reopened. The keys must come back the same except for select.
    const std::string files[] = {
        // A QStringList (QVariant type 11) of 0x7FFFFFFF strings, behind a '#'
        // that Qt does not take for a comment.
        "#x=@Variant(\\0\\0\\0\\xb\\x7f\\xff\\xff\\xff)\n[ConnectSetDialog]\nip=10.0.0.9\n"
        "[SETTINGPATH]\nselectList=@Variant(\\0\\0\\0\\xb\\x7f\\xff\\xff\\xff)\nselect=4\n",
        // A fuzzer's find that made Qt ask for 2^64 - 1 bytes.
        QByteArray::fromBase64("W1NFVFRJTkdQQVRITQpzZWxlYzsgY29tbWVudApVVEYtOG9vb29vb29vb29vb29vb29vb29vb29vb29vb29v"
                               "b29vdExpc3Q9QFZhcmF2ZT10cnVlCmN0XHhiXHg3Zlx4ZmZceGZvb29vb29vb29vb29vb2ZceG9vb29vb29v"
                               "b29vb29vb29vb29vb29vZmYpCnNlbGVjb29vb29vIyBhbm90aA==")
                .toStdString() +
            "\n[ConnectSetDialog]\nip=10.0.0.9\n[SETTINGPATH]\nselect=4\n",
    };
    for (const std::string& file : files) {
        {
            std::ofstream out(work_.path() / "settings.ini", std::ios::binary);
            out << file;
        }
        reopenAppSettings();
        EXPECT_EQ(settingsString(settings_keys::kConnectIp), "10.0.0.9");
        EXPECT_EQ(selectedProgram(), 4);
        EXPECT_GE(programNames().size(), 1);
        QMap<QString, QString> before;
        {
            AppSettingsLock lock(appSettingsMutex());
            // Values are compared as strings, the form they are now read in.
            for (const QString& key : appSettings()->allKeys()) before.insert(key, appSettings()->value(key).toString());
        }
        setSelectedProgram(3);
        reopenAppSettings();
        // Only the select key is expected to change after the write.
        before["SETTINGPATH/select"] = "3";
        AppSettingsLock lock(appSettingsMutex());
        QMap<QString, QString> after;
        for (const QString& key : appSettings()->allKeys()) after.insert(key, appSettings()->value(key).toString());
        EXPECT_EQ(after, before);
        EXPECT_TRUE(fileBytes().contains("select=3")) << fileBytes().constData();
    }
}

// Each helper is one locked step: a thread that works inside a group of its
// own on the shared object never makes another thread's read land there.
TEST_F(AppSettingsTest, ThreadsReadingAndWritingDifferentGroupsNeverMixThem) {
    setSettingsString("A", "value", "1");
    setSettingsString("B", "value", "2");
    std::atomic<int> wrong{0};
    auto reader = [&wrong](const char* group, int expected) {
        for (int i = 0; i < 2000; ++i)
            if (settingsInt(group, "value", -1) != expected) ++wrong;
    };
    // grouped holds the lock from beginGroup to endGroup. A read of A or B that landed inside
    // group C would find no value and return its -1 default, which the readers count as wrong.
    std::thread grouped([&wrong] {
        for (int i = 0; i < 500; ++i) {
            AppSettingsLock lock(appSettingsMutex());
            appSettings()->beginGroup("C");
            if (appSettings()->value("value", 3).toInt() != 3) ++wrong;
            appSettings()->endGroup();
        }
    });
    std::thread a(reader, "A", 1);
    std::thread b(reader, "B", 2);
    a.join();
    b.join();
    grouped.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
