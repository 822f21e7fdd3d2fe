#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QStringList>

#include <cstdio>
#include <string>

#include "sensor_client/ini_text_format.h"
#include "tests/support/temp_dir.h"

namespace {

using ini_text::Values;

// The two files that ended the program at its start when Qt's reader decoded
// them: a QStringList announcing 0x7FFFFFFF strings behind a key that a
// reader of '#' comments took for a comment, and a fuzzer's find.
const QByteArray kSerializedListLine = "#x=@Variant(\\0\\0\\0\\xb\\x7f\\xff\\xff\\xff)\n";
const QByteArray kFuzzFound = QByteArray::fromBase64(
    "W1NFVFRJTkdQQVRITQpzZWxlYzsgY29tbWVudApVVEYtOG9vb29vb29vb29vb29vb29vb29vb29vb29vb29vb29vdExpc3Q9QFZhcmF2ZT10cnVl"
    "CmN0XHhiXHg3Zlx4ZmZceGZvb29vb29vb29vb29vb2ZceG9vb29vb29vb29vb29vb29vb29vb29vZmYpCnNlbGVjb29vb29vIyBhbm90aA==");

// Readable in a failure: one "key=value" line each, other than printable
// ASCII as \u escapes.
std::string described(const Values& values) {
    std::string text;
    const auto add = [&text](const QString& s) {
        for (const QChar c : s) {
            if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
                text += char(c.unicode());
            } else {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c.unicode());
                text += escape;
            }
        }
    };
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        add(it.key());
        text += '=';
        add(it.value());
        text += '\n';
    }
    return text;
}

QString chars(std::initializer_list<ushort> units) {
    QString text;
    for (const ushort u : units) text += QChar(u);
    return text;
}

// Files read through QSettings in a format, as the program reads them, and
// Qt's own INI writer; each over a file of its own (QSettings shares what it
// read of a file between its objects, by path).
class SettingsFiles {
public:
    Values read(const QByteArray& text, QSettings::Format format) {
        const QString path = nextPath();
        writeFile(path, text);
        QSettings settings(path, format);
        Values values;
        for (const QString& key : settings.allKeys()) {
            const QVariant value = settings.value(key);
            // Qt's reader gives a list for commas outside quotes: its items joined.
            const bool list = value.type() == QVariant::StringList || value.type() == QVariant::List;
            values.insert(key, list ? value.toStringList().join(',') : value.toString());
        }
        return values;
    }
    Values readQt(const QByteArray& text) { return read(text, QSettings::IniFormat); }
    Values readOwn(const QByteArray& text) { return read(text, ini_text::settingsFormat()); }

    QByteArray write(const Values& values) {
        const QString path = nextPath();
        {
            QSettings settings(path, QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it) settings.setValue(it.key(), it.value());
        }
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString nextPath() {
        return QString::fromStdString((folder_.path() / ("qt" + std::to_string(++files_) + ".ini")).string());
    }
    static void writeFile(const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    mirevo::test::TempDir folder_;
    int files_ = 0;
};

TEST(IniText, ReadsEveryValueAsTheTextItHolds) {
    struct Case {
        QByteArray text;
        QString key;
        QString value;
    };
    const Case cases[] = {
        // As the program writes its files.
        {"[SETTINGPATH]\r\nselect=3\r\nselectList=\"SettingNo.0,SettingNo.1\"\r\n", "SETTINGPATH/selectList",
         "SettingNo.0,SettingNo.1"},
        {"[SETTINGPATH]\nselectList=\"\\x7a0b\\x5e8f\\x4e00,b\"\n", "SETTINGPATH/selectList", "程序一,b"},
        {"[HeightDisplay]\nheight_min=-5\nheight_precision=0.123457\n", "HeightDisplay/height_precision", "0.123457"},
        {"[system]\nhisoutcsv=\"/data/my scans/a,b.csv\"\n", "system/hisoutcsv", "/data/my scans/a,b.csv"},
        {"[system]\nhisoutcsv=\"C:\\\\data\\\\a.csv \"\n", "system/hisoutcsv", "C:\\data\\a.csv "},
        {"[2.5D]\nmvalue_save=true\n", "2.5D/mvalue_save", "true"},
        // Hand edits.
        {"[SETTINGPATH]\nselectList=\\x7a0b\\x5e8f, SettingNo.1 ,c\n", "SETTINGPATH/selectList",
         "程序,SettingNo.1,c"},
        {"\xEF\xBB\xBF[a]\nk=程序\n", "a/k", "程序"},
        {"[a]\nk = \"  spaced  \" \n", "a/k", "  spaced  "},
        {"[a]\nk=value ; comment\n", "a/k", "value"},
        {"[a]\nk=first\\\n  second\n", "a/k", "first  second"},
        {"[a]\nk=tab\\tand\\x20\n", "a/k", "tab\tand "},
        {"[General]\nk=1\n", "k", "1"},
        {"k=0\n[%General]\nk=2\n", "General/k", "2"},
        {"[a]\n%U4E2D%U6587=1\nslash\\key=2\n", "a/中文", "1"},
        {"[a]\nslash\\key=2\n", "a/slash/key", "2"},
        {"[a]\nk=1\n[b]\nk=2\n[a]\nk=3\n", "a/k", "3"},
        {"[ConnectSetDialog]\nip=010.000.001.255\n", "ConnectSetDialog/ip", "010.000.001.255"},
        // QSettings' ways of writing plain strings.
        {"[a]\nk=@@Variant(x)\n", "a/k", "@Variant(x)"},
        {"[a]\nk=@String(a\\0\\x31)\n", "a/k", chars({'a', 0, '1'})},
        // Nothing else is decoded.
        {"[a]\nk=@ByteArray(-5)\n", "a/k", "@ByteArray(-5)"},
        {"[a]\nk=@Rect(1 2 3 4)\n", "a/k", "@Rect(1 2 3 4)"},
        {"[a]\nk=@Invalid()\n", "a/k", "@Invalid()"},
        {"[a]\nk=@DateTime(\\0\\0)\n", "a/k", "@DateTime(" + chars({0, 0}) + ")"},
        {"[a]\nk=\\x40Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\n", "a/k",
         "@Variant(" + chars({0, 0, 0, 2, 0, 0, 0, 1}) + ")"},
        {kSerializedListLine, "#x", "@Variant(" + chars({0, 0, 0, 0xb, 0x7f, 0xff, 0xff, 0xff}) + ")"},
        {kFuzzFound, "SETTINGPATHM/UTF-8" + QString(32, 'o') + "tList", "@Varave=true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const Values values = ini_text::parse(c.text);
        ASSERT_TRUE(values.contains(c.key)) << described(values);
        EXPECT_EQ(described({{c.key, values.value(c.key)}}), described({{c.key, c.value}}));
    }
}

// Files without a value Qt would decode read as Qt's INI reader reads them,
// so every file the program wrote before keeps its values.
TEST(IniText, ReadsFilesWithoutDecodedValuesAsQtsIniReader) {
    const QByteArray texts[] = {
        "[ConnectSetDialog]\r\nip=192.168.1.10\r\nport=7\r\n\r\n[SETTINGPATH]\r\nselect=3\r\nselectList=\"SettingNo.0,"
        "SettingNo.1,SettingNo.2,SettingNo.3\"\r\n\r\n[SHOWLANGUAGE]\r\nIndex=1\r\n",
        "[HeightDisplay]\nauto_save_batchdata=1\nheight_precision=0.1\nheight_min=-5\nheight_max=12.5\n"
        "[d3dy]\nopen=1\nd3dy_win_size=32.0000000\n[system]\nhisoutcsv=\"/data/\\x626b\\x63cf/a b.csv\"\n",
        "[SETTINGPATH]\nselectList=\\x7a0b\\x5e8f, SettingNo.1 ,c\nselect=\"12\"\n",
        "; comment\n# another\n[ConnectSetDialog]\nip=\"192.168.1.10\"\nport=\"7\" ; trailing\n"
        "[SETTINGPATH]\nselectList=\"a,b\", c\\, d, \\x4e2d\\x6587, tab\\there, semi\\;colon\n",
        "[d3dy]\nlong=first\\\n  second\\\r\n  third\n%U4E2D%U6587=1\nslash%2Fkey=2\nback\\slash=3\n",
        "loose=1\n[General]\nk=v\n[%General]\nk=w\n[general]\nj=x\n[a]\nk=1\n[b]\nk=2\n[a]\nk=3\n",
        "[a]\nk=\"multi\nline\"\nq=\"unterminated\nr=after\n[b\nk=no close\n[c]]\nk=1\n",
        "[a]\n  k \t= \t v \t\nempty=\nonlykey\n=novalue\nx=\"\" , \"\"\ny=,\n",
        "[a]\nk=\\x7a0bc\\101\\0\\\\\\\"\\?\\'\\z end\\",
        "\xEF\xBB\xBFk=\xE7\xA8\x8B\n[a]\nk=\xE7\xA8\x8B,\xFF\n",
        "[a]\nk=\xE7\xA8\x8B\xFF\n[\xE7\xA8\x8B]\nk=1\n",
        "\r\r\n\n[a] ; c\r\nk=1;2\r\nj=\"1;2\"\r\n",
    };
    SettingsFiles files;
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(described(files.readOwn(text)), described(files.readQt(text)));
    }
}

// The values the program stores, written byte for byte as Qt's INI writer
// writes them, and read back the same by both readers.
TEST(IniText, WritesWhatQtsIniWriterWritesAndBothReadItBack) {
    const Values values = {
        {"ConnectSetDialog/ip", "192.168.1.10"},
        {"ConnectSetDialog/port", "7"},
        {"SETTINGPATH/select", "3"},
        {"SETTINGPATH/selectList", "SettingNo.0,SettingNo.1,程序二,,four"},
        {"SHOWLANGUAGE/Index", "1"},
        {"HeightDisplay/height_precision", "0.123457"},
        {"HeightDisplay/height_min", "-5"},
        {"d3dy/d3dy_win_size", "32.0000000"},
        {"system/hisoutcsv", "/data/扫描 1/a;b=c.csv "},
        {"system/note", " \"quoted\" \\ back\ttab\r\nline\x01\x7f"},
        {"system/at", "@Variant(x)"},
        {"system/nul", chars({'@', 0, '1', 'f', 'g'})},
        {"system/digits", "\x1f" "1a" + chars({0x4e2d}) + "b2"},
        {"system/surrogates", chars({0xd83d, 0xde00})},
        {"system/empty", ""},
        {"FullViewIgnoreSettingWidget/sleep_send", "10"},
        {"loose", "1"},
        {"a b/c;d", "key escapes"},
        {"a/b/c", "deeper key"},
    };
    SettingsFiles files;
    const QByteArray written = ini_text::serialize(values);
    EXPECT_EQ(written, files.write(values));
    EXPECT_EQ(described(ini_text::parse(written)), described(values));
    EXPECT_EQ(described(files.readQt(written)), described(values));
}

TEST(IniText, AGroupNamedGeneralKeepsItsCase) {
    const Values values = {{"general/k", "1"}, {"GENERAL/j", "2"}, {"k", "3"}};
    const QByteArray written = ini_text::serialize(values);
    EXPECT_EQ(described(ini_text::parse(written)), described(values)) << written.toStdString();
    EXPECT_EQ(described(SettingsFiles().readQt(written)), described(values));
}

// What the program reads from the two files that ended it, and what it writes
// back: the text stays text, for this reader and for Qt's.
TEST(IniText, TheFilesThatEndedTheProgramReadAndWriteAsText) {
    SettingsFiles files;
    for (const QByteArray& text : {kSerializedListLine, kFuzzFound}) {
        const Values values = ini_text::parse(text);
        EXPECT_FALSE(values.isEmpty());
        const QByteArray written = ini_text::serialize(values);
        EXPECT_EQ(described(ini_text::parse(written)), described(values));
        EXPECT_EQ(described(files.readQt(written)), described(values)) << written.toStdString();
    }
}

}  // namespace
