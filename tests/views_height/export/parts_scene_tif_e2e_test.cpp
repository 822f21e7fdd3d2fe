// The 16-bit TIFs of a batch of the parts scene, from a simulated head with
// the simulator's own registers (nothing set by the test), read back by
// Pillow. The register TIF ("tif数据 (*.tif)"): every measured point is 32768
// + its height in micrometres, at the heights the scene is described with.
// The customized TIF ("定制tif数据 (*.customized.tif)", z offset 0 from the
// simulator's register 754): its codes hold only the heights within 32768
// steps of the precision around 0, so with the default 0.1 um per step it
// holds none of the parts (6 to 27.5 mm) and says so, in Chinese and in
// English, naming the least precision that holds them (0.84 um, which does,
// where 0.83 does not), how to close the dialog that sets it, and the z
// offset as the person can reach it (also from a working folder that
// scripts/run-with-simulator removes at the end).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sensor_client/app_settings.h"
#include "sensor_client/log_helper.h"
#include "sensor_client/settings_keys.h"
#include "sensor_interface/registry/hvq5_setting_api.h"
#include "tests/support/parts_scene_spots.h"
#include "tests/support/qt/client_fixture.h"
#include "tests/support/qt/clipped_texts.h"
#include "tests/support/qt/qt_test_env.h"
#include "tests/support/qt/scripted_prompter.h"
#include "tests/views_height/export/export_readers.h"
#include "tools/sensor_sim/object_scene.h"
#include "views/height/height_export.h"
#include "views/height/height_export_runner.h"
#include "views/height/height_export_writers.h"
#include "views/height/height_view.h"

namespace {

constexpr double kInvalid = -9999.0;
constexpr int kFrames = 1000;  // one part passes
constexpr int kPoints = 4096;  // the whole camera of the default head: two points per column

class PartsSceneTif : public mirevo::test::ClientFixture {
protected:
    mirevo::test::ClientSensorOptions sensorOptions() const override {
        mirevo::test::ClientSensorOptions options;
        options.knobs.batchMode = 1;
        options.batchLength = kFrames;
        return options;
    }
    void TearDown() override {
        client().stopAcquisition();
        mirevo::test::ClientFixture::TearDown();
    }
    // Streams one batch of the parts scene with intensities and returns the
    // client's heights (mm) row by row.
    std::vector<std::vector<double>> streamParts() {
        int withIntensity = 1;
        EXPECT_EQ(client().cfgRegister(1, 233, &withIntensity), 0);
        sensor_sim::BatchPlan plan = sensor().batchPlan(kFrames);
        plan.frameSource = sensor_sim::objectSceneFrames(sensor().head());
        sensor().streamer().setPlan(plan);
        EXPECT_EQ(client().startBatchAcquisition(true), 0);
        EXPECT_TRUE(waitUntil(
            [&] { return client().batchComplete.load() && client().batchProfileCount == kFrames; }, 90000))
            << client().batchProfileCount;
        std::vector<std::vector<double>> heights;
        std::lock_guard<std::mutex> lock(client().batchMutex);
        for (int r = 0; r < client().batchProfileCount; ++r)
            heights.push_back(client().batchHeights[static_cast<size_t>(r)]);
        return heights;
    }
    // The GUI log's text so far.
    static QString guiLog(const QString& folder) {
        QString text;
        for (const QString& day : QDir(folder).entryList(QDir::Files)) {
            QFile file(folder + "/" + day);
            if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
};

// Lines a box gives whole (a folder, a command to type): the box must not wrap them.
QStringList wholeLines(const QString& folder) {
    return {folder, QStringLiteral("scripts/run-with-simulator --work-dir 文件夹"),
            QStringLiteral("scripts/run-with-simulator --work-dir FOLDER")};
}

// The box as the program's prompter shows a warning, grabbed for people to
// look at; returns the texts it clips, and the lines of its own it gives a
// folder or a command that it would still wrap.
QStringList grabWarning(const mirevo::test::PromptRecord& record, const QString& name, const QString& folder) {
    QMessageBox box(QMessageBox::Warning, record.title, record.text, QMessageBox::Ok);
    box.show();
    QCoreApplication::processEvents();
    mirevo::test::saveGrab(box, name);
    QStringList problems = mirevo::test::clippedTexts(box);
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label) return problems << QStringLiteral("no text label");
    for (const QString& line : wholeLines(folder)) {
        if (record.text.contains("\n" + line + "\n") &&
            label->fontMetrics().horizontalAdvance(line) > label->contentsRect().width())
            problems << QStringLiteral("wrapped: ") + line;
    }
    return problems;
}

using mirevo::test::kPartsSceneSpots;
using mirevo::test::PartsSceneSpot;

TEST_F(PartsSceneTif, EveryMeasuredPointIsItsHeightAbove32768) {
    const std::vector<std::vector<double>> heights = streamParts();
    ASSERT_EQ(heights.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(heights[0].size(), static_cast<size_t>(kPoints));

    const std::string path = (workFolder() / "parts.tif").string();
    HeightExportRunner runner;
    HeightExportResult result;
    bool done = false;
    QWidget owner;
    exportHeightData(&owner, QString::fromStdString(path), HeightExportOrigin::AutoSave, &runner,
                     [&](const HeightExportResult& r) {
                         result = r;
                         done = true;
                     });
    ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
    ASSERT_EQ(result.status, HeightExportStatus::Written) << heightExportStatusText(result.status);

    const export_test::ReaderBlock tif = export_test::readFile(path);
    ASSERT_TRUE(tif.read()) << tif.error;
    EXPECT_EQ(tif.tiff, (std::vector<std::string>{"tiff", "uint16", std::to_string(kFrames), std::to_string(kPoints)}));
    ASSERT_EQ(tif.rows.size(), static_cast<size_t>(kFrames));
    const auto code = [&](int row, int point) { return tif.rows[static_cast<size_t>(row)][static_cast<size_t>(point)]; };
    for (const PartsSceneSpot& spot : kPartsSceneSpots) {
        SCOPED_TRACE(std::string(spot.what) + " at column " + std::to_string(spot.column) + ", row " +
                     std::to_string(spot.row));
        EXPECT_NEAR(code(spot.row, 2 * spot.column), spot.micrometres == 0 ? 0 : 32768 + spot.micrometres, 1);
    }
    // Every point the batch measured, whatever its height: none lost to 0.
    int measured = 0, lost = 0, wrong = 0;
    for (int r = 0; r < kFrames; ++r) {
        ASSERT_EQ(tif.rows[static_cast<size_t>(r)].size(), static_cast<size_t>(kPoints)) << r;
        for (int p = 0; p < kPoints; ++p) {
            const double h = heights[static_cast<size_t>(r)][static_cast<size_t>(p)];
            if (h == kInvalid) {
                wrong += code(r, p) != 0;
                continue;
            }
            ++measured;
            lost += code(r, p) == 0;
            wrong += std::abs(code(r, p) - (32768.0 + h * 1000.0)) > 1.0;
        }
    }
    EXPECT_GT(measured, kFrames * kPoints / 2);
    EXPECT_EQ(lost, 0) << "of " << measured << " measured points";
    EXPECT_EQ(wrong, 0) << "of " << kFrames * kPoints << " points";
}

// The customized TIF chosen in the export dialog and auto-saved at the end
// of the batch, at four precisions. Its codes are (h + o) / p + 32768, those
// outside 0..65535 written as 0.
TEST_F(PartsSceneTif, TheCustomizedTifSaysWhenItCannotHoldTheHeights) {
    const QString logs = QString::fromStdString(workFolder().string()) + "/logs";
    LogConfig config;
    config.directory = logs;
    ASSERT_TRUE(LogHelper::init(config));
    const std::vector<std::vector<double>> heights = streamParts();
    ASSERT_EQ(heights.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(heights[0].size(), static_cast<size_t>(kPoints));
    // The simulator's own register 754 (z offset) and 752 (output width: 0,
    // every profile point); the range dialog's default precision.
    double zOffset = -1.0;
    ASSERT_EQ(HVQ5_2_GET_EXTEND_563TIF_Z_OFFSET(0, &zOffset), 0);
    ASSERT_EQ(zOffset, 0.0);
    ASSERT_EQ(settingsDouble(settings_keys::kHeightPrecision), 0.1);

    int measured = 0;
    double lowest = 1e9, highest = -1e9;
    for (const std::vector<double>& row : heights) {
        for (double h : row) {
            if (h == kInvalid) continue;
            ++measured;
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
    }
    ASSERT_GT(measured, kFrames * kPoints / 2);
    ASSERT_GE(lowest, 5.9);
    ASSERT_LE(highest, 27.6);
    // The least precision in hundredths of a micrometre whose codes keep the
    // farthest height from -o strictly inside 32768 steps; the README names it.
    const double reach = std::max(std::fabs(lowest * 1000.0 + zOffset), std::fabs(highest * 1000.0 + zOffset));
    double hundredths = std::ceil(reach / 32768.0 * 100.0);
    if (hundredths / 100.0 * 32768.0 <= reach) hundredths += 1.0;
    const double least = hundredths / 100.0;
    ASSERT_EQ(least, 0.84);

    mirevo::test::ScopedPrompter prompter;
    HeightView view;
    QPushButton* button = view.findChild<QPushButton*>("pushButton_outcsv");
    ASSERT_NE(button, nullptr);
    HeightExportRunner* runner = HeightExportRunner::forApplication();

    // The auto-save: a line in the GUI log, no box.
    view.slot_auto_save_batchdata();
    ASSERT_TRUE(waitUntil([&] { return runner->pending() == 0; }, 60000));
    EXPECT_EQ(prompter->count(), 0) << "the auto-save shows no box";
    const QStringList saved = QDir("batch_data").entryList({"*.customized.tif"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    const QString savedPath = "batch_data/" + saved[0];
    EXPECT_TRUE(guiLog(logs).contains(QStringLiteral("customized TIF %1: %2 of %2 measured heights outside -3.277 .. "
                                                     "3.277 mm written as 0 (precision 0.1 um per step, z offset 0 "
                                                     "um; 0.84 um per step holds them all)")
                                          .arg(savedPath)
                                          .arg(measured)))
        << guiLog(logs).toStdString();

    // Each value keeps its unit on its line (a no-break space between).
    const auto shown = [](double value, const char* unit) {
        return QString::number(value, 'f', 3) + QChar(0x00A0) + unit;
    };
    // The folder the program started in, whose settings.ini it reads.
    const QString folder = QDir::current().absolutePath();
    const auto measuredText = [&](const char* text) {
        return QString::fromUtf8(text).arg(measured).arg(shown(lowest, "mm"), shown(highest, "mm"),
                                                         shown(-3.2768, "mm"), shown(3.2768, "mm"));
    };
    // Where the box sends the person for the z offset: among the advanced
    // settings where they show (settings.ini has supperSetEn=1), else into
    // the settings.ini of the folder the program started in, the folder on a
    // line of its own, and how to keep one where scripts/run-with-simulator
    // removes it at the end.
    enum class Remedy { Restart, Advanced, KeepAFolder };
    const auto chineseBox = [&](const QString& path, Remedy remedy) {
        const QString change = QStringLiteral("或者改z偏移量（当前 0\u00a0um，可保存的范围以 -z偏移量 为中心）：");
        QString remedyText;
        switch (remedy) {
            case Remedy::Advanced:
                remedyText = QStringLiteral("或者在“实时设定”的“高级”中改z偏移量（当前 0\u00a0um）：可保存的范围以 -z偏移量 为中心。");
                break;
            case Remedy::Restart:
                remedyText = change + QStringLiteral("在文件夹\n%1\n中的 settings.ini 的 [system] 下写入 supperSetEn=1 并从"
                                                      "该文件夹重新启动程序，它就在“实时设定”的“高级”中。")
                                           .arg(folder);
                break;
            case Remedy::KeepAFolder:
                remedyText = change + QStringLiteral("程序的工作文件夹\n%1\n是临时的，程序结束时即被删除。要保留一个文件夹，"
                                                      "请这样运行程序：\nscripts/run-with-simulator --work-dir 文件夹\n然后在"
                                                      "该文件夹的 settings.ini 的 [system] 下写入 supperSetEn=1，再用同一个文"
                                                      "件夹运行一次，它就在“实时设定”的“高级”中。")
                                           .arg(folder);
                break;
        }
        return QStringLiteral("定制tif中没有任何高度!\n%1\n\n").arg(path) +
               measuredText("批处理的 %1 个测量点（%2 至 %3）都在该文件可保存的高度范围（%4 至 %5）之外，均写为0。") +
               QStringLiteral("\n\n请在高度图的“高度范围设置”中把“tif数据精度(um)”从 0.1\u00a0um 改为至少 0.84\u00a0um "
                              "再导出；改后用“还原”关闭该对话框，或先输入范围，否则高度图会变白。\n\n") +
               remedyText;
    };
    const auto englishBox = [&](const QString& path, Remedy remedy) {
        const QString remedyText =
            remedy == Remedy::KeepAFolder
                ? QStringLiteral("the program's working folder\n%1\nis temporary, removed when the program ends. To "
                                 "keep a folder, run the program as\nscripts/run-with-simulator --work-dir FOLDER\nthen "
                                 "write supperSetEn=1 under [system] in settings.ini in FOLDER and run it again with the "
                                 "same folder; it is then under \"Advanced\" in \"Settings\".")
                : QStringLiteral("write supperSetEn=1 under [system] in settings.ini in the folder\n%1\nand start the "
                                 "program again from that folder; it is then under \"Advanced\" in \"Settings\".");
        return QStringLiteral("The customized TIF holds no height!\n%1\n\n").arg(path) +
               measuredText("All %1 measured points of the batch (%2 to %3) lie outside the heights this file can "
                            "hold (%4 to %5) and were written as 0.") +
               QStringLiteral("\n\nSet \"tif data precision(um)\" in the height map's \"Height range setting\" from "
                              "0.1\u00a0um to at least 0.84\u00a0um and export again; after changing it close that dialog "
                              "with \"Restore\", or type a range first, otherwise the height map turns white.\n\nOr "
                              "change the z offset (now 0\u00a0um; the range the file holds is centred on -z offset): ") +
               remedyText.arg(folder);
    };
    struct Case {
        const char* precision;  // settings.ini; null: the default
        const char* name;
        double codesPerMicrometre;
        bool told;  // a box: no measured height is held
    } cases[] = {
        {nullptr, "default.customized.tif", 10.0, true},
        {"0.83", "less.customized.tif", 1.0 / 0.83, false},
        {"0.84", "least.customized.tif", 1.0 / 0.84, false},
        {"1", "micrometre.customized.tif", 1.0, false},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.precision) setSettingsString(settings_keys::kHeightPrecision, QString::fromLatin1(c.precision));
        const QString path = QString::fromStdString((workFolder() / c.name).string());
        files.push_back(path.toStdString());
        prompter->clear();
        prompter->answerFile(path);
        if (c.told) prompter->answer(QMessageBox::Ok);
        button->click();
        ASSERT_TRUE(waitUntil([&] { return runner->pending() == 0; }, 60000));
        EXPECT_EQ(prompter->pendingAnswers(), 0);

        int outside = 0;
        for (const std::vector<double>& row : heights) {
            for (double h : row) {
                const double v = h * 1000.0 * c.codesPerMicrometre + 32768.0;
                outside += h != kInvalid && !(v > 0.0 && v < 65536.0);
            }
        }
        const double upper = 32768.0 / c.codesPerMicrometre / 1000.0;
        const QString range = QString::number(-upper, 'f', 3) + " .. " + QString::number(upper, 'f', 3) + " mm";
        const QString logLine = QStringLiteral("customized TIF %1: %2 of %3 measured heights outside %4")
                                    .arg(path)
                                    .arg(outside)
                                    .arg(measured)
                                    .arg(range);
        EXPECT_EQ(guiLog(logs).contains(logLine), outside > 0) << logLine.toStdString();
        if (!c.told) {
            EXPECT_EQ(prompter->count(), 1) << "the file dialog only";
            continue;
        }
        ASSERT_EQ(outside, measured);
        ASSERT_EQ(prompter->count(), 2);
        const mirevo::test::PromptRecord box = prompter->prompts()[1];
        EXPECT_EQ(box.kind, mirevo::test::PromptKind::Warning);
        EXPECT_EQ(box.title, "提示");
        // What the batch measured against what the file holds, the precision
        // to set and how to close its dialog, and the z offset as the person
        // can reach it: the folder whose settings.ini shows its button.
        EXPECT_EQ(box.text, chineseBox(path, Remedy::Restart));
        EXPECT_EQ(grabWarning(box, "customized_tif_holds_no_height_zh", folder), QStringList());
    }

    // With the advanced settings shown the z offset is where they are.
    {
        setSettingsString(settings_keys::kSupperSetEn, QStringLiteral("1"));
        setSettingsString(settings_keys::kHeightPrecision, QStringLiteral("0.1"));
        const QString path = QString::fromStdString((workFolder() / "advanced.customized.tif").string());
        prompter->clear();
        prompter->answerFile(path);
        prompter->answer(QMessageBox::Ok);
        button->click();
        ASSERT_TRUE(waitUntil([&] { return runner->pending() == 0; }, 60000));
        ASSERT_EQ(prompter->count(), 2);
        EXPECT_EQ(prompter->prompts()[1].text, chineseBox(path, Remedy::Advanced));
        EXPECT_EQ(grabWarning(prompter->prompts()[1], "customized_tif_holds_no_height_zh_advanced", folder),
                  QStringList());
        setSettingsString(settings_keys::kSupperSetEn, QStringLiteral("0"));
    }

    // The same box in English, through the program's English translation.
    {
        QTranslator english;
        ASSERT_TRUE(english.load(QStringLiteral(":/lag/res/Translation_en/Translation_en.qm")));
        QCoreApplication::installTranslator(&english);
        setSettingsString(settings_keys::kHeightPrecision, QStringLiteral("0.1"));
        const QString path = QString::fromStdString((workFolder() / "english.customized.tif").string());
        prompter->clear();
        prompter->answerFile(path);
        prompter->answer(QMessageBox::Ok);
        button->click();
        ASSERT_TRUE(waitUntil([&] { return runner->pending() == 0; }, 60000));
        QCoreApplication::removeTranslator(&english);
        ASSERT_EQ(prompter->count(), 2);
        const mirevo::test::PromptRecord box = prompter->prompts()[1];
        EXPECT_EQ(box.title, "Tip");
        EXPECT_EQ(box.text, englishBox(path, Remedy::Restart));
        EXPECT_EQ(grabWarning(box, "customized_tif_holds_no_height_en", folder), QStringList());
    }

    // Run by scripts/run-with-simulator in a folder it removes at the end, in
    // both languages: the box says how to keep a folder.
    ASSERT_TRUE(qputenv("MIREVO_TEMPORARY_WORK_DIR", folder.toLocal8Bit()));
    for (const bool inEnglish : {false, true}) {
        SCOPED_TRACE(inEnglish ? "English" : "Chinese");
        QTranslator english;
        ASSERT_TRUE(english.load(QStringLiteral(":/lag/res/Translation_en/Translation_en.qm")));
        if (inEnglish) QCoreApplication::installTranslator(&english);
        setSettingsString(settings_keys::kHeightPrecision, QStringLiteral("0.1"));
        const QString name = inEnglish ? QStringLiteral("temporary_en") : QStringLiteral("temporary_zh");
        const QString path = QString::fromStdString((workFolder() / (name + ".customized.tif").toStdString()).string());
        prompter->clear();
        prompter->answerFile(path);
        prompter->answer(QMessageBox::Ok);
        button->click();
        ASSERT_TRUE(waitUntil([&] { return runner->pending() == 0; }, 60000));
        if (inEnglish) QCoreApplication::removeTranslator(&english);
        ASSERT_EQ(prompter->count(), 2);
        const mirevo::test::PromptRecord box = prompter->prompts()[1];
        EXPECT_EQ(box.text, inEnglish ? englishBox(path, Remedy::KeepAFolder) : chineseBox(path, Remedy::KeepAFolder));
        EXPECT_EQ(grabWarning(box, "customized_tif_holds_no_height_in_a_temporary_folder_" + name.right(2), folder),
                  QStringList());
    }
    // Another folder named: this one is kept.
    ASSERT_TRUE(qputenv("MIREVO_TEMPORARY_WORK_DIR", QByteArray("/nonexistent/mirevo-run")));
    EXPECT_FALSE(appSettingsFolderIsTemporary());
    ASSERT_TRUE(qunsetenv("MIREVO_TEMPORARY_WORK_DIR"));

    // The files as the readers see them: the default's codes all 0 (as the
    // auto-saved one), the others (h + o) / p + 32768 where that fits.
    files.push_back(QString::fromStdString((workFolder() / savedPath.toStdString()).string()).toStdString());
    std::map<std::string, export_test::ReaderBlock> seen = export_test::readFiles(files);
    constexpr size_t kCases = sizeof cases / sizeof cases[0];
    for (size_t k = 0; k < files.size(); ++k) {
        const Case& c = cases[k < kCases ? k : 0];  // the auto-saved file: the default
        const export_test::ReaderBlock& tif = seen[files[k]];
        SCOPED_TRACE(files[k]);
        ASSERT_TRUE(tif.read()) << tif.error;
        EXPECT_EQ(tif.tiff,
                  (std::vector<std::string>{"tiff", "uint16", std::to_string(kFrames), std::to_string(kPoints)}));
        ASSERT_EQ(tif.rows.size(), static_cast<size_t>(kFrames));
        int wrong = 0, held = 0;
        for (int r = 0; r < kFrames; ++r) {
            ASSERT_EQ(tif.rows[static_cast<size_t>(r)].size(), static_cast<size_t>(kPoints)) << r;
            for (int p = 0; p < kPoints; ++p) {
                const double h = heights[static_cast<size_t>(r)][static_cast<size_t>(p)];
                const double code = tif.rows[static_cast<size_t>(r)][static_cast<size_t>(p)];
                held += h != kInvalid && code != 0.0;
                const double v = h * 1000.0 * c.codesPerMicrometre + 32768.0;
                // Within a hundredth of a step of a bound the writer's single
                // precision decides.
                if (h != kInvalid && (std::abs(v) < 0.01 || std::abs(v - 65536.0) < 0.01)) continue;
                const bool fits = h != kInvalid && v > 0.0 && v < 65536.0;
                wrong += fits ? std::abs(code - v) > 1.0 : code != 0.0;
            }
        }
        EXPECT_EQ(wrong, 0);
        if (c.told) {
            EXPECT_EQ(held, 0);
        }
        if (c.precision && std::string(c.precision) == "0.83") {
            EXPECT_LT(held, measured) << "a hundredth below the least precision loses heights";
        }
        if (c.precision && std::string(c.precision) == "0.84") {
            EXPECT_EQ(held, measured) << "the least precision the box names holds every height of the scene";
        }
        if (c.codesPerMicrometre == 1.0) {
            EXPECT_EQ(held, measured) << "1 um per step holds every height of the scene";
            for (const PartsSceneSpot& spot : kPartsSceneSpots) {
                SCOPED_TRACE(std::string(spot.what) + " at column " + std::to_string(spot.column) + ", row " +
                             std::to_string(spot.row));
                EXPECT_NEAR(tif.rows[static_cast<size_t>(spot.row)][static_cast<size_t>(2 * spot.column)],
                            spot.micrometres == 0 ? 0 : 32768 + spot.micrometres, 1);
            }
        }
    }
}

}  // namespace
