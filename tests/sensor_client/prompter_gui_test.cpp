/*
 * Checks how the client asks the person questions, in three layers. ScopedPrompter puts a
 * ScriptedPrompter behind ui::prompter(): it hands out queued answers in order, records every
 * prompt, and fails the test but answers Cancel or an empty path when no fitting answer is queued.
 * The pure functions ui::filterSuffixes and ui::withFilterSuffix decide which suffix a typed save
 * name gets. They are checked against every filter list of the program's save dialogs and against
 * hand-made cases. Finally a real DialogPrompter is driven by FileDialogDriver, which types a
 * name, picks a filter and answers the overwrite question.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "sensor_client/prompter.h"
#include "tests/support/qt/file_dialog_driver.h"
#include "tests/support/qt/scripted_prompter.h"

using mirevo::test::PromptKind;
using mirevo::test::ScopedPrompter;

TEST(ScriptedPrompter, ReturnsScriptedAnswersInOrderAndRecordsEveryPrompt) {
    ScopedPrompter scripted;
    scripted->answer(QMessageBox::Yes);
    scripted->answerIndex(1);
    scripted->answerFile("/tmp/a.csv", "CSV (*.csv)");

    // Each answer must match the kind of prompt it meets, so the queue is ordered question,
    // choice, then file.
    EXPECT_EQ(ui::prompter().question(nullptr, "提示", "确定?"), QMessageBox::Yes);
    // ask returns the index of the button pressed, so 1 stands for "否".
    EXPECT_EQ(ui::prompter().ask(nullptr, QMessageBox::Question, "升级", "继续?", {"是", "否"}), 1);
    QString filter;
    // The filter the script picked comes back through the last argument.
    EXPECT_EQ(ui::prompter().getSaveFileName(nullptr, "保存", "./x.csv", "CSV (*.csv);;All (*)", &filter),
              "/tmp/a.csv");
    EXPECT_EQ(filter, "CSV (*.csv)");

    const auto prompts = scripted->prompts();
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0].kind, PromptKind::Question);
    EXPECT_EQ(prompts[0].title, "提示");
    EXPECT_EQ(prompts[1].buttons, (QStringList{"是", "否"}));
    EXPECT_EQ(prompts[2].kind, PromptKind::SaveFile);
    // For save prompts the recorded text is the suggested path, not a message.
    EXPECT_EQ(prompts[2].text, "./x.csv");
    // All three queued answers were used up.
    EXPECT_EQ(scripted->pendingAnswers(), 0);
}

TEST(ScriptedPrompter, AnUnscriptedPromptFailsTheTestAndAnswersCancelAtOnce) {
    ScopedPrompter scripted;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    // The assignment sits inside the macro so the answer can be checked afterwards. The failure
    // message must contain the prompt's text.
    EXPECT_NONFATAL_FAILURE(answer = ui::prompter().information(nullptr, "提示", "通信失败!"), "通信失败!");
    EXPECT_EQ(answer, QMessageBox::Cancel);
    QString path = "x";
    // For a file prompt the failure names the title "打开", and the answer is an empty path.
    EXPECT_NONFATAL_FAILURE(path = ui::prompter().getOpenFileName(nullptr, "打开", ".", "*"), "打开");
    EXPECT_TRUE(path.isEmpty());
    // An unscripted prompt is still recorded.
    EXPECT_EQ(scripted->count(PromptKind::Information), 1);
}

TEST(ScriptedPrompter, AWrongKindOfAnswerIsNotTaken) {
    ScopedPrompter scripted;
    // A queued file answer does not satisfy a warning. The warning fails as "unscripted" and
    // leaves the file answer waiting.
    scripted->answerFile("/tmp/f");
    EXPECT_NONFATAL_FAILURE(ui::prompter().warning(nullptr, "t", "w"), "unscripted");
    EXPECT_EQ(scripted->pendingAnswers(), 1);
}

// ---------------------------------------------------------------- save dialogs

namespace {

// Every filter list of the program's save dialogs, in both languages.
const QStringList kSaveFilterLists = {
    // Height-map export.
    "csv高度数据(毫米) (*.csv);;csv高度数据带行号(毫米) (*.row_csv);;tif数据 (*.tif);;定制tif数据 (*.customized.tif);;"
    "tiff数据 (*.tiff);;pcd点云数据 (*.pcd);;ascii_pcd点云数据 (*.ascii_pcd);;ply点云数据 (*.ply);;ascii_ply点云数据 "
    "(*.ascii_ply);;txt点云数据 (*.txt);;txt点云数据-使用点间距 (*.ypitch_txt)",
    "Height data in mm (*.csv);;Height data with row numbers in mm (*.row_csv);;TIF data (*.tif);;Customized TIF data "
    "(*.customized.tif);;TIFF data (*.tiff);;PCD point cloud (*.pcd);;ASCII PCD point cloud (*.ascii_pcd);;PLY point "
    "cloud (*.ply);;ASCII PLY point cloud (*.ascii_ply);;TXT point cloud (*.txt);;TXT point cloud with point pitch "
    "(*.ypitch_txt)",
    // Settings file export, profile CSV, raw image dump, controller flash.
    "设定文件(*.zps)", "Settings file(*.zps)",
    "轮廓数据(毫米) (*.csv)", "Profile data(mm) (*.csv)",
    "保存日志 (*.dat)", "Saved log(*.dat)",
    "数据文件(*.dat)", "Data file(*.dat)",
};

// The suffix a filter's single pattern stands for, read off independently.
QString patternSuffix(const QString& filter) {
    // Takes the text between the last "(*" and the closing bracket. For "a (*.csv)" open is 2 and
    // mid(4, 9-2-3) gives ".csv", and "(*.customized.tif)" gives ".customized.tif". It assumes a
    // single pattern and a final ")".
    const int open = filter.lastIndexOf("(*");
    return filter.mid(open + 2, filter.size() - open - 3);
}

}  // namespace

TEST(SaveDialogSuffix, ANameWithoutAnOfferedSuffixGetsTheSelectedFiltersOne) {
    for (const QString& list : kSaveFilterLists) {
        const QStringList offered = list.split(";;");
        for (const QString& filter : offered) {
            SCOPED_TRACE(filter.toStdString());
            const QString suffix = patternSuffix(filter);
            // Every filter in these lists names a dotted suffix, so the loop never checks against
            // an empty one.
            ASSERT_TRUE(suffix.startsWith('.'));
            EXPECT_EQ(ui::filterSuffixes(filter), QStringList{suffix});
            // A bare name, with or without a folder, gets the selected filter's suffix.
            EXPECT_EQ(ui::withFilterSuffix("heightline_mm", filter, offered), "heightline_mm" + suffix);
            EXPECT_EQ(ui::withFilterSuffix("/data/scans/mysettings", filter, offered),
                      "/data/scans/mysettings" + suffix);
            // A suffix no filter offers is no suffix here.
            EXPECT_EQ(ui::withFilterSuffix("/data/scan.v2", filter, offered), "/data/scan.v2" + suffix);
            // Every offered suffix keeps the name, whichever filter is selected.
            for (const QString& other : offered)
                EXPECT_EQ(ui::withFilterSuffix("/data/scan" + patternSuffix(other), filter, offered),
                          "/data/scan" + patternSuffix(other));
        }
    }
}

// The cases below pin the rules beyond the one-suffix-per-filter lists. A typed name that already
// ends in any offered suffix is kept, even a longer one like ".customized.tiff". A partial
// compound such as ".customized" is not a suffix. A name that is only a suffix, such as ".zps",
// still gets one. Filters "*", "(*)" and "(*.*)", and an empty filter, add nothing. An empty name
// stays empty.
TEST(SaveDialogSuffix, TheTypedSuffixChoosesCompoundOnesAreAddedWholeFiltersWithoutSuffixAddNothing) {
    const QStringList height = kSaveFilterLists[0].split(";;");
    const QString csv = height[0];
    const QString customized = "定制tif数据 (*.customized.tif)";
    struct Case {
        QString typed;
        QString selected;
        QStringList offered;
        QString returned;
    };
    const Case cases[] = {
        // The height export's default filter is CSV; the name chooses the writer.
        {"x.ascii_pcd", csv, height, "x.ascii_pcd"},
        {"a.customized.tiff", csv, height, "a.customized.tiff"},
        {"a.customized.tif", csv, height, "a.customized.tif"},
        {"a.tif", customized, height, "a.tif"},
        {"a", customized, height, "a.customized.tif"},
        {"a.customized", customized, height, "a.customized.customized.tif"},
        {"x.ascii_pcd", "csv (*.csv)", {"csv (*.csv)"}, "x.ascii_pcd.csv"},
        {"heightline_mm", csv, height, "heightline_mm.csv"},
        {"mysettings", "设定文件(*.zps)", {"设定文件(*.zps)"}, "mysettings.zps"},
        {".zps", "设定文件(*.zps)", {"设定文件(*.zps)"}, ".zps.zps"},
        // Several patterns in one filter: any of them keeps the name, the first completes it.
        {"b.tiff", "Images (*.tif *.tiff)", {"Images (*.tif *.tiff)"}, "b.tiff"},
        {"b", "Images (*.tif *.tiff)", {"Images (*.tif *.tiff)"}, "b.tif"},
        {"c", "All (*)", {"All (*)", "设定文件(*.zps)"}, "c"},
        {"c", "*", {"*"}, "c"},
        {"c", "Any (*.*)", {"Any (*.*)"}, "c"},
        {"c", QString(), {}, "c"},
        {"", "设定文件(*.zps)", {"设定文件(*.zps)"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.typed + " | " + c.selected).toStdString());
        EXPECT_EQ(ui::withFilterSuffix(c.typed, c.selected, c.offered), c.returned);
    }
    EXPECT_EQ(ui::filterSuffixes("Images (*.tif *.tiff)"), (QStringList{".tif", ".tiff"}));
}

// Drives the real save dialog. saveAs queues the driver's typed name and filter before opening the
// dialog in the temporary folder, then reports the path and the filter chosen.
class DialogPrompterSaveDialog : public ::testing::Test {
protected:
    QString saveAs(const QString& typed, const QString& filter, const QString& filters, QString* chosen = nullptr) {
        driver.answerNext(typed, filter);
        QString selected;
        const QString path = prompter.getSaveFileName(nullptr, "保存", folder.path() + "/start", filters, &selected);
        // Proves the dialog really opened and took the queued answer, not just returned at once.
        EXPECT_TRUE(driver.answered());
        if (chosen) *chosen = selected;
        return path;
    }

    QTemporaryDir folder;
    mirevo::test::FileDialogDriver driver;
    ui::DialogPrompter prompter;
};

TEST_F(DialogPrompterSaveDialog, TheRealDialogCompletesTheTypedNameWithTheChosenFilter) {
    const QString filters = kSaveFilterLists[0];
    QString chosen;
    EXPECT_EQ(saveAs("heightline_mm", "定制tif数据 (*.customized.tif)", filters, &chosen),
              folder.filePath("heightline_mm.customized.tif"));
    EXPECT_EQ(chosen, "定制tif数据 (*.customized.tif)");
    // The dialog offered the filters as the ";;"-separated list gave them.
    EXPECT_EQ(driver.offeredFilters(), filters.split(";;"));
    // The dialog's own first filter, and a name that has its suffix.
    EXPECT_EQ(saveAs("heightline_mm", QString(), filters), folder.filePath("heightline_mm.csv"));
    EXPECT_EQ(saveAs("line.ypitch_txt", "txt点云数据-使用点间距 (*.ypitch_txt)", filters),
              folder.filePath("line.ypitch_txt"));
    // A suffix of another offered filter is kept as typed.
    EXPECT_EQ(saveAs("x.ascii_pcd", QString(), filters, &chosen), folder.filePath("x.ascii_pcd"));
    // The filter reported back is still the first one, even though the typed ".ascii_pcd" name was
    // kept.
    EXPECT_EQ(chosen, filters.split(";;").first());
    EXPECT_EQ(saveAs("a.customized.tiff", "定制tif数据 (*.customized.tif)", filters),
              folder.filePath("a.customized.tiff"));
    // Cancelled.
    EXPECT_TRUE(saveAs(QString(), QString(), filters).isEmpty());
}

TEST_F(DialogPrompterSaveDialog, AnExistingFileUnderTheCompletedNameIsAskedAbout) {
    QFile existing(folder.filePath("mysettings.zps"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    // The existing file is "mysettings.zps" while the typed name is "mysettings", so the overwrite
    // question must be asked about the completed name.
    driver.answerOverwrite(true);
    EXPECT_EQ(saveAs("mysettings", QString(), "设定文件(*.zps)"), folder.filePath("mysettings.zps"));
    EXPECT_TRUE(driver.overwriteAsked());

    // Not replaced: back in the dialog, which the person then cancels.
    driver.answerOverwrite(false);
    // Answering no returns to the dialog, which the driver then cancels, so the path is empty.
    EXPECT_TRUE(saveAs("mysettings", QString(), "设定文件(*.zps)").isEmpty());
    EXPECT_TRUE(driver.overwriteAsked());
}
