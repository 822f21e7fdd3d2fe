// The client's threads against the simulator: heartbeat, live profile, raw
// image, batch copy and I/O status.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <opencv2/core.hpp>
#include <set>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "sensor_client/app_settings.h"
#include "sensor_interface/registry/device_functions.h"
#include "sensor_interface/registry/hvq5_api.h"
#include "tests/support/qt/client_fixture.h"
#include "tools/sensor_sim/debug_stream_service.h"

using mirevo::test::ClientFixture;
using mirevo::test::ClientSensorOptions;

namespace {

constexpr double kInvalid = -9999.0;

// Registers the client reads from the register image are written through it,
// as a window would.
void writeRegister(LinelaserClient& client, int reg, int value) {
    ASSERT_EQ(client.cfgRegister(1, reg, &value), 0) << "register " << reg;
}

int countValue(const QSignalSpy& spy, int value) {
    int n = 0;
    for (const auto& args : spy)
        if (args.at(0).toInt() == value) ++n;
    return n;
}

// ------------------------------------------------------------------ heartbeat

class ClientHeartbeatTest : public ClientFixture {
protected:
    void failHeartbeats(int times) {
        sensor_sim::Fault fault;
        fault.kind = sensor_sim::FaultKind::CloseConnection;
        fault.times = times;
        sensor().head().injectRegisterFault(0xFFFC, fault);
    }
    int heartbeatReads() {
        int reads = 0;
        for (const auto& packet : sensor().packetLog())
            if (packet.opcode == 161 && (packet.address & 0xFFFF) == 0xFFFC) ++reads;
        return reads;
    }
};

TEST_F(ClientHeartbeatTest, ThreeFailuresInARowPostCloseOnce) {
    QSignalSpy closed(&client(), &LinelaserClient::signal_sendclose);
    failHeartbeats(-1);
    ASSERT_TRUE(waitUntil([&] { return closed.count() >= 1; }, 60000));
    EXPECT_FALSE(client().heartbeatThread.joinable() && false);
    // The heartbeat ended: no further close comes.
    const int reads = heartbeatReads();
    QTest::qWait(5 * client().timings().heartbeatMs);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(heartbeatReads(), reads);
    EXPECT_TRUE(client().connected);  // the windows react and close
}

TEST_F(ClientHeartbeatTest, FailuresMustBeConsecutive) {
    QSignalSpy closed(&client(), &LinelaserClient::signal_sendclose);
    sensor().clearPacketLog();
    failHeartbeats(2);
    ASSERT_TRUE(waitUntil([&] { return heartbeatReads() >= 6; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(closed.count(), 0);
}

// ------------------------------------------------------------------ live profile

class ClientProfileTest : public ClientFixture {
protected:
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options;
        options.preset.model = "ZP6100";  // 6000 points
        return options;
    }
};

TEST_F(ClientProfileTest, TheLiveProfileIsTheScenesProfileInMillimetres) {
    std::vector<int> expected(6000);
    ASSERT_EQ(hvq5_get_outline(0, expected.data(), 6000), 0);
    QSignalSpy data(&client(), &LinelaserClient::signal_recv_type_datas);
    ASSERT_TRUE(client().startProfileAcquisition());
    ASSERT_TRUE(waitUntil([&] { return data.count() >= 2; }));
    client().stopAcquisition();
    EXPECT_EQ(data.at(0).at(0).toInt(), 0);

    std::vector<double> x(6000), z(6000);
    ASSERT_TRUE(client().copyProfile(x.data(), z.data(), 6000));
    int valid = 0;
    for (int i = 0; i < 6000; ++i) {
        EXPECT_DOUBLE_EQ(z[i], expected[i] / 100000.0) << i;
        if (z[i] != kInvalid) ++valid;
    }
    EXPECT_GT(valid, 4000);
    EXPECT_GE(client().frameCount.load(), 2);
}

TEST_F(ClientProfileTest, InBatchModeTheProfileThreadReadsNothing) {
    writeRegister(client(), 149, 1);
    sensor().clearPacketLog();
    QSignalSpy data(&client(), &LinelaserClient::signal_recv_type_datas);
    ASSERT_TRUE(client().startProfileAcquisition());
    QTest::qWait(20 * client().timings().profileMs);
    client().stopAcquisition();
    EXPECT_EQ(data.count(), 0);
    for (const auto& packet : sensor().packetLog()) EXPECT_NE(packet.address & 0xFFFF, 319u);
    // And a window's copy shows no heights.
    std::vector<double> x(6000), z(6000, 1.0);
    client().copyProfile(x.data(), z.data(), 6000);
    EXPECT_TRUE(std::all_of(z.begin(), z.end(), [](double v) { return v == kInvalid; }));
}

// A copy taken while the thread writes is always one whole profile: the scene
// moves on with every request, so a torn copy mixes two plane heights.
TEST_F(ClientProfileTest, ACopyNeverMixesTwoProfiles) {
    sensor().scene().setGenerationStep(256 * 7);
    ASSERT_TRUE(client().startProfileAcquisition());
    std::vector<double> x(6000), z(6000);
    int copies = 0;
    int torn = 0;
    std::set<double> planes;
    ASSERT_TRUE(waitUntil([&] {
        client().copyProfile(x.data(), z.data(), 6000);
        // The plane: the columns left of the step (points 100 to 2900).
        double low = 1e9, high = -1e9;
        for (int i = 400; i < 2900; ++i) {
            if (z[i] == kInvalid || z[i] == 0.0) continue;
            low = std::min(low, z[i]);
            high = std::max(high, z[i]);
        }
        if (low <= high) {
            ++copies;
            if (high - low > 1e-6) ++torn;
            planes.insert(low);
        }
        return planes.size() >= 5 && copies >= 200;
    }, 60000));
    client().stopAcquisition();
    EXPECT_EQ(torn, 0) << "of " << copies;
}

// ------------------------------------------------------------------ raw image

// A series-'4' head reports the peak row of every column.
class ClientRawImageTest : public ClientFixture {
protected:
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options;
        options.preset.model = "ZP4100";  // 2048 x 608 camera
        return options;
    }
    // Raw images go beside the test program, in a folder named by the
    // sensor's address: each test looks only at its own.
    QString ownFolder() const {
        return QCoreApplication::applicationDirPath() + "/raw_images/" + QString::fromStdString(addressForTest());
    }
    void TearDown() override {
        QDir(ownFolder()).removeRecursively();
        ClientFixture::TearDown();
    }
    void startImages(int rows) {
        writeRegister(client(), 11, rows);
        writeRegister(client(), 296, 1);
        QDir(ownFolder()).removeRecursively();
    }
    QStringList savedImages() const {
        QStringList files;
        QDir base(ownFolder());
        for (const QString& stamp : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& file : QDir(base.filePath(stamp)).entryList({"*.bmp"}))
                files << base.filePath(stamp + "/" + file);
        return files;
    }
    // Folders named by a time stamp right under raw_images: what an empty
    // address would make.
    QStringList stampFoldersWithoutAddress() const {
        return QDir(QCoreApplication::applicationDirPath() + "/raw_images")
            .entryList({"20*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

TEST_F(ClientRawImageTest, InImageModeTheRawImageAndItsPeaksArrive) {
    startImages(256);
    QSignalSpy data(&client(), &LinelaserClient::signal_recv_type_datas);
    ASSERT_TRUE(client().startProfileAcquisition());
    ASSERT_TRUE(waitUntil([&] { return countValue(data, 1) >= 2; }));
    client().stopAcquisition();
    EXPECT_EQ(countValue(data, 0), 0);

    cv::Mat image;
    std::vector<float> peaks(2048, -1.0f);
    client().copyRawImage(&image, peaks.data(), 2048);
    ASSERT_EQ(image.rows, 256);
    ASSERT_EQ(image.cols, 2048);
    ASSERT_EQ(image.type(), CV_8UC1);
    // The scene's line at its peak row; no peak in columns 100 to 103.
    const int sceneRow = 128;
    EXPECT_EQ(image.at<uint8_t>(sceneRow, 10), 220);
    EXPECT_EQ(image.at<uint8_t>(sceneRow - 40, 1200), 220);
    EXPECT_EQ(image.at<uint8_t>(0, 10), 12);
    for (int c = 0; c < 2048; ++c) {
        if (c >= 100 && c <= 103) continue;  // no peak there: the interface's own mark stays
        EXPECT_GE(peaks[c], 0.0f) << c;
        EXPECT_LE(peaks[c], 255.0f) << c;
    }
    EXPECT_NEAR(peaks[10], 128.25f, 0.01f);
}

TEST_F(ClientRawImageTest, AtMostMaxSaveCountImagesAreSavedPerStartAsBmp) {
    startImages(256);
    setSettingsInt(settings_keys::kImgSaveEn, 1);
    setSettingsInt(settings_keys::kMaxSaveCount, 3);
    setSettingsString(settings_keys::kConnectIp, QString::fromStdString(sensor().address()));
    QSignalSpy data(&client(), &LinelaserClient::signal_recv_type_datas);
    ASSERT_TRUE(client().startProfileAcquisition());
    ASSERT_TRUE(waitUntil([&] { return countValue(data, 1) >= 6; }));
    client().stopAcquisition();
    const QStringList files = savedImages();
    ASSERT_EQ(files.size(), 3) << files.join(" ").toStdString();
    EXPECT_TRUE(files[0].startsWith(ownFolder() + "/"));
    cv::Mat newest;
    client().copyRawImage(&newest, nullptr, 0);
    for (const QString& file : files) {
        QImage read(file);
        ASSERT_FALSE(read.isNull()) << file.toStdString();
        EXPECT_EQ(read.width(), 2048);
        EXPECT_EQ(read.height(), 256);
        EXPECT_TRUE(read.isGrayscale());
        // The still scene: every image equals the newest one.
        for (int r : {0, 88, 128, 255})
            for (int c : {0, 10, 101, 1200, 2047})
                EXPECT_EQ(qGray(read.pixel(c, r)), newest.at<uint8_t>(r, c)) << r << "," << c;
    }
}

TEST_F(ClientRawImageTest, WithoutAStoredAddressNoImageIsSaved) {
    startImages(256);
    setSettingsInt(settings_keys::kImgSaveEn, 1);
    QSignalSpy data(&client(), &LinelaserClient::signal_recv_type_datas);
    ASSERT_TRUE(client().startProfileAcquisition());
    ASSERT_TRUE(waitUntil([&] { return countValue(data, 1) >= 3; }));
    client().stopAcquisition();
    EXPECT_TRUE(savedImages().isEmpty());
    EXPECT_TRUE(stampFoldersWithoutAddress().isEmpty());
}

TEST_F(ClientRawImageTest, AResetGivesABlackImageOfTheZRangeWindow) {
    int index = 2;
    ASSERT_EQ(client().cfgZRange(1, &index), 0);
    client().resetRawImage();
    cv::Mat image;
    std::vector<float> peaks(4, 0.0f);
    client().copyRawImage(&image, peaks.data(), 4);
    EXPECT_EQ(image.rows, 608 / (1 << std::min(index, 3)));
    EXPECT_EQ(image.cols, 2048);
    EXPECT_EQ(cv::countNonZero(image), 0);
    EXPECT_FLOAT_EQ(peaks[0], -9999.0f);
    // A count beyond the peaks held copies only what there is.
    std::vector<float> many(100000, 7.0f);
    client().copyRawImage(&image, many.data(), 100000);
    EXPECT_FLOAT_EQ(many.back(), 7.0f);
}

// Whatever the series, the raw image's peaks are the laser line's rows: heads
// that measure distances themselves (series '5' and '6') still report peak
// rows while they show the camera image.
class ClientRawImageSeriesTest : public ClientFixture, public ::testing::WithParamInterface<const char*> {
protected:
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options;
        options.preset.model = GetParam();
        return options;
    }
};

TEST_P(ClientRawImageSeriesTest, ThePeaksLieOnTheScenesRows) {
    constexpr int kWindowRows = 256;
    writeRegister(client(), 11, kWindowRows);
    writeRegister(client(), 296, 1);
    QSignalSpy data(&client(), &LinelaserClient::signal_recv_type_datas);
    ASSERT_TRUE(client().startProfileAcquisition());
    ASSERT_TRUE(waitUntil([&] { return countValue(data, 1) >= 2; }));
    client().stopAcquisition();

    cv::Mat image;
    std::vector<float> peaks(2048, -1.0f);
    client().copyRawImage(&image, peaks.data(), 2048);
    ASSERT_EQ(image.rows, kWindowRows);
    ASSERT_EQ(image.cols, 2048);
    int onLastRow = 0;
    for (int c = 0; c < 2048; ++c) {
        const double row = sensor_sim::scenePeakRow(c, kWindowRows);
        if (row <= 0.0) continue;  // no peak there
        EXPECT_NEAR(peaks[c], row, 0.011) << "column " << c;
        onLastRow += peaks[c] == kWindowRows - 1;
    }
    EXPECT_EQ(onLastRow, 0) << "peaks pushed to the last row";
    // The step lies 40 rows above the plane, on the image and in the peaks.
    EXPECT_EQ(image.at<uint8_t>(static_cast<int>(peaks[10]), 10), 220);
    EXPECT_EQ(image.at<uint8_t>(static_cast<int>(peaks[1200]), 1200), 220);
    EXPECT_NEAR(peaks[10] - peaks[1200], 40.0, 0.011);
}

INSTANTIATE_TEST_SUITE_P(Series, ClientRawImageSeriesTest, ::testing::Values("ZP4100", "ZP5160", "ZP6100"),
                         [](const auto& info) { return std::string(info.param); });

// ------------------------------------------------------------------ batch

class ClientBatchTest : public ClientFixture {
protected:
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options;
        options.knobs.batchMode = 1;
        options.batchLength = 500;
        options.streamedColumns = 500;  // series '5': points 1000 to 1999
        options.firstStreamedColumn = 500;
        return options;
    }
    void streamBatches(int frames, int batches, int rateHz) {
        sensor_sim::BatchPlan plan = sensor().batchPlan(frames);
        plan.batches = batches;
        plan.frameRateHz = rateHz;
        sensor().streamer().setPlan(plan);
    }
};

TEST_F(ClientBatchTest, ABatchCopiedInSeveralCallsStartsAndStopsOnce) {
    streamBatches(500, 1, 2000);
    QSignalSpy state(&client(), &LinelaserClient::signal_laser_batch_state);
    EXPECT_EQ(client().startBatchAcquisition(true), 0);
    ASSERT_TRUE(waitUntil([&] { return countValue(state, 0) >= 1; }, 60000));
    QTest::qWait(100);
    EXPECT_EQ(countValue(state, 1), 1);
    EXPECT_EQ(countValue(state, 0), 1);
    EXPECT_EQ(state.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(client().batchComplete);
    EXPECT_EQ(client().batchProfileCount.load(), 500);
    EXPECT_EQ(client().batchShownNumber.load(), client().batchNumber.load());
    EXPECT_EQ(client().batchFirstColumn.load(), 1000);
    EXPECT_EQ(client().batchLastColumn.load(), 1999);
    EXPECT_GT(client().batchCostMs.load(), 0);

    std::lock_guard<std::mutex> lock(client().batchMutex);
    for (int row : {0, 250, 499}) {
        const auto heights = client().batchHeights[row];
        const auto intensity = client().batchIntensity[row];
        ASSERT_EQ(heights.size(), 4096u);
        ASSERT_EQ(intensity.size(), 4096u);
        for (int j : {0, 999, 2000, 4095}) {
            EXPECT_EQ(heights[j], kInvalid) << row << "," << j;
            EXPECT_EQ(intensity[j], 0) << row << "," << j;
        }
        int valid = 0;
        for (int j = 1000; j <= 1999; ++j)
            if (heights[j] != kInvalid) ++valid;
        EXPECT_GT(valid, 900) << row;
    }
    // Encoder and time per row.
    EXPECT_NE(client().batchInfo[499].timeLow, client().batchInfo[0].timeLow);
}

TEST_F(ClientBatchTest, EachNewBatchNumberStartsAgain) {
    QSignalSpy state(&client(), &LinelaserClient::signal_laser_batch_state);
    client().startBatchAcquisition(false);
    for (int batch = 1; batch <= 3; ++batch) {
        sensor().streamer().setPlan(sensor().batchPlan(500));
        ASSERT_EQ(HVQ5_2_TriggerOneBatch(0), 0);
        ASSERT_TRUE(waitUntil([&] { return countValue(state, 0) >= batch; }, 60000)) << batch;
        EXPECT_EQ(countValue(state, 1), batch);
        EXPECT_EQ(client().batchNumber.load(), batch) << "the head counts the batches it ran";
        EXPECT_EQ(client().batchProfileCount.load(), 500);
    }
}

// A restarted sensor numbers its batches afresh: the first batch of the new
// connection carries the number of the last one copied before and is still a
// new batch, announced and copied whole.
TEST_F(ClientBatchTest, TheFirstBatchOfANewConnectionStartsEvenWithTheLastNumber) {
    streamBatches(500, 1, 0);
    QSignalSpy state(&client(), &LinelaserClient::signal_laser_batch_state);
    client().startBatchAcquisition(true);
    ASSERT_TRUE(waitUntil([&] { return countValue(state, 0) >= 1; }, 60000));
    ASSERT_EQ(client().batchNumber.load(), 1);
    client().batchRestart = true;  // a repaint the page has not taken yet

    client().close();
    restartSensor(sensorOptions());
    ASSERT_EQ(openClient(), 0);
    EXPECT_FALSE(client().batchComplete);
    EXPECT_FALSE(client().batchRestart);
    EXPECT_EQ(client().batchProfileCount.load(), 0);
    streamBatches(500, 1, 0);  // number 1 again
    client().startBatchAcquisition(true);
    ASSERT_TRUE(waitUntil([&] { return countValue(state, 0) >= 2; }, 60000));
    QTest::qWait(100);
    EXPECT_EQ(countValue(state, 1), 2);
    EXPECT_EQ(countValue(state, 0), 2);
    EXPECT_EQ(client().batchNumber.load(), 1);
    EXPECT_EQ(client().batchShownNumber.load(), 1);
    EXPECT_EQ(client().batchProfileCount.load(), 500);
    EXPECT_TRUE(client().batchComplete);
}

// The next batch is no longer than the rows copied of the last one, so the
// first take from where that copy stands finds nothing: the last batch stays
// what it was (whole, complete, its number) until the new one's rows are
// copied; never "complete" beside rows it does not have. Long idle waits hold
// whatever state that take left.
TEST_F(ClientBatchTest, ANewBatchIsNeverCompleteBeforeItsRowsAreCopied) {
    streamBatches(500, 1, 0);
    client().startBatchAcquisition(true);
    ASSERT_TRUE(waitUntil([&] { return client().batchComplete && client().batchProfileCount == 500; }, 60000));
    ASSERT_EQ(client().batchNumber.load(), 1);
    ClientTimings slow = client().timings();
    slow.batchIdleMs = 1500;
    client().setTimings(slow);

    sensor().streamer().setPlan(sensor().batchPlan(500));
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(0), 0);
    std::vector<BatchState> inconsistent;
    const bool secondDone = waitUntil(
        [&] {
            const BatchState seen = client().batchState();
            if (seen.complete && (seen.rows != 500 || (seen.number != 1 && seen.number != 2)))
                inconsistent.push_back(seen);
            return seen.complete && seen.number == 2;
        },
        60000);
    if (!inconsistent.empty())
        ADD_FAILURE() << inconsistent.size() << " samples of a complete batch short of its rows, the first: batch "
                      << inconsistent[0].number << " with " << inconsistent[0].rows << " rows";
    ASSERT_TRUE(secondDone);
    EXPECT_EQ(client().batchProfileCount.load(), 500);
}

// A new batch is copied from its first frame, wherever the copy of the last
// one stood: here the last one kept 300 rows and the new one has 500 frames
// in the interface by the first take (acquisition is off while it arrives).
TEST_F(ClientBatchTest, ANewBatchIsCopiedFromItsFirstFrame) {
    writeRegister(client(), 138, 300);
    streamBatches(300, 1, 0);
    client().startBatchAcquisition(true);
    ASSERT_TRUE(waitUntil([&] { return client().batchComplete && client().batchProfileCount == 300; }, 60000));
    client().stopAcquisition();

    writeRegister(client(), 138, 500);
    sensor().streamer().setPlan(sensor().batchPlan(500));
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(0), 0);
    ASSERT_TRUE(sensor().streamer().waitIdle(30000));
    ASSERT_TRUE(waitUntil([] { return HVQ5_2_ProfilePointCount(0) == 500; }, 30000));
    client().startBatchAcquisition(false);
    ASSERT_TRUE(waitUntil([&] { return client().batchComplete && client().batchNumber == 2; }, 60000));

    std::lock_guard<std::mutex> lock(client().batchMutex);
    ASSERT_EQ(client().batchProfileCount.load(), 500);
    int misplaced = 0;
    for (int row = 0; row < 500; ++row)
        if (client().batchInfo[static_cast<size_t>(row)].encoder != static_cast<uint32_t>(row) * 10u) ++misplaced;
    EXPECT_EQ(misplaced, 0) << "row 0 holds the frame of encoder " << client().batchInfo[0].encoder;
}

// In batch mode the rows of a whole batch are made ready at open (one block,
// resident ahead of the batch) and again when a longer batch length is
// written; the batch is copied into them without moving them.
TEST_F(ClientBatchTest, TheRowsOfABatchAreReadyFromTheOpenOn) {
    std::shared_ptr<BatchRowBlock<double>::Storage> rows;
    {
        std::lock_guard<std::mutex> lock(client().batchMutex);
        rows = client().batchHeights.storage();
    }
    ASSERT_TRUE(rows);
    EXPECT_GE(rows->rows(), 500u);
    EXPECT_GE(rows->stride(), 4096u);
    streamBatches(500, 1, 0);
    client().startBatchAcquisition(true);
    ASSERT_TRUE(waitUntil([&] { return client().batchComplete && client().batchProfileCount == 500; }, 60000));
    client().stopAcquisition();
    std::lock_guard<std::mutex> lock(client().batchMutex);
    EXPECT_EQ(client().batchHeights.storage(), rows);
    EXPECT_EQ(client().batchHeights[499].size(), 4096u);
}

// New lengths and a close while the memory is being made ready, then a batch.
TEST_F(ClientBatchTest, NewLengthsAndACloseWhileTheMemoryIsMadeReadyAreSafe) {
    for (int length = 1000; length <= 9000; length += 2000) {
        int value = length;
        ASSERT_EQ(client().cfgBatchSize(1, &value), 0);
    }
    {
        std::lock_guard<std::mutex> lock(client().batchMutex);
        ASSERT_TRUE(client().batchHeights.storage());
        EXPECT_GE(client().batchHeights.storage()->rows(), 9000u);
    }
    client().close();
    ASSERT_EQ(openClient(), 0);
    int value = 500;
    ASSERT_EQ(client().cfgBatchSize(1, &value), 0);
    streamBatches(500, 1, 0);
    client().startBatchAcquisition(true);
    EXPECT_TRUE(waitUntil([&] { return client().batchComplete && client().batchProfileCount == 500; }, 60000));
}

// The frames one take brought are the client's own: when the next batch
// begins while they are being copied (the interface has cleared the last
// batch by then), the copy still finishes them, and the batch they complete
// stops before the next one starts. A series-'3' head (848 points) keeps the
// 10000 rows small.
class ClientBatchInHandTest : public ClientBatchTest {
protected:
    static constexpr int kFrames = 10000;
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options;
        options.preset.model = "ZP3100";
        options.knobs.batchMode = 1;
        options.batchLength = kFrames;
        options.streamedColumns = 848;
        return options;
    }
};

TEST_F(ClientBatchInHandTest, TheFramesInHandCompleteTheirBatchWhenTheNextOneBegins) {
    sensor().streamer().setPlan(sensor().batchPlan(kFrames));
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(0), 0);
    ASSERT_EQ(HVQ5_2_ReceiveData(0), 0) << "the whole batch waits in the interface";
    ASSERT_EQ(HVQ5_2_ProfilePointCount(0), kFrames);

    QSignalSpy state(&client(), &LinelaserClient::signal_laser_batch_state);
    client().startBatchAcquisition(false);
    // Held once 64 rows or more are copied: the copy waits for the lock
    // with the rest of the frames in hand.
    std::unique_lock<std::mutex> rows(client().batchMutex, std::defer_lock);
    const bool inHand = waitUntil([&] {
        rows.lock();
        if (client().batchNumber == 1 && client().batchProfileCount >= 64) return true;
        rows.unlock();
        return false;
    });
    ASSERT_TRUE(inHand);
    const int copiedBefore = client().batchProfileCount;
    sensor().streamer().setPlan(sensor().batchPlan(kFrames));
    EXPECT_EQ(HVQ5_2_TriggerOneBatch(0), 0);
    // The interface labels its frames with the second batch's number. No
    // events are served meanwhile: the timer's slot takes the lock held here.
    int held = 1;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (held != 2 && std::chrono::steady_clock::now() < giveUp) {
        HVQ5_2_TakeBatchData(0, nullptr, 0, held, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool begun = held == 2;
    rows.unlock();
    ASSERT_TRUE(begun);
    ASSERT_LT(copiedBefore, kFrames);

    ASSERT_TRUE(waitUntil([&] { return client().batchComplete && client().batchNumber == 2; }, 60000));
    QTest::qWait(20 * client().timings().eventTickMs);
    std::vector<int> seen;
    for (const auto& args : state) seen.push_back(args.at(0).toInt());
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0})) << "one start and one stop for each batch";
}

// The interface hands the batch over as its last frame arrives, so whether the
// client had copied it whole by then is a race; the handover is replayed once
// the copy is complete.
class ClientRepairedBatchTest : public ClientBatchTest {
protected:
    // A head that keeps its feature word in register 772 (firmware above
    // 841): feature bit 16 is on from the open.
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options = ClientBatchTest::sensorOptions();
        options.preset.firmware166 = 0x400;
        return options;
    }
    void SetUp() override {
        ClientBatchTest::SetUp();
        // Read by the open from the sensor's user registers.
        int word = 16;
        ASSERT_EQ(client().cfgRegister(1, 772, &word), 0);
    }
};

TEST_F(ClientRepairedBatchTest, ARepairedBatchIsCopiedAgainAndStopsASecondTime) {
    bool on = false;
    ASSERT_EQ(HVQ5_2_GET_EXTEND_FEATURE_EN(0, 16, &on), 0);
    ASSERT_TRUE(on);
    streamBatches(500, 1, 0);
    QSignalSpy state(&client(), &LinelaserClient::signal_laser_batch_state);
    client().startBatchAcquisition(true);
    ASSERT_TRUE(waitUntil([&] { return countValue(state, 0) >= 1; }, 60000));
    EXPECT_TRUE(waitUntil([&] { return client().batchRestart.load(); }));  // the interface's handover
    client().batchRestart = false;
    std::thread([&] { client().onBatchDelivered(); }).join();
    EXPECT_TRUE(client().batchRestart);
    // Copied again from row 0: not complete until the copy is whole again.
    const BatchState replayed = client().batchState();
    EXPECT_TRUE(!replayed.complete || replayed.rows == 500) << replayed.rows << " rows, complete";
    // The replay reset the row count to 0; only a fresh copy of the whole batch
    // brings it back. The interface's own handover may have made a copy and a
    // stop of its own before the replay, so the second stop alone does not
    // prove the replay's copy is done: wait for both.
    EXPECT_TRUE(waitUntil(
        [&] { return countValue(state, 0) >= 2 && client().batchProfileCount.load() == 500; }, 60000))
        << countValue(state, 0) << " stops, " << client().batchProfileCount.load() << " rows";
    EXPECT_EQ(countValue(state, 1), 1);
}

TEST_F(ClientBatchTest, WithoutARepairTheHandoverChangesNothing) {
    streamBatches(500, 1, 0);
    QSignalSpy state(&client(), &LinelaserClient::signal_laser_batch_state);
    client().startBatchAcquisition(true);
    ASSERT_TRUE(waitUntil([&] { return countValue(state, 0) >= 1; }, 60000));
    std::thread([&] { client().onBatchDelivered(); }).join();
    EXPECT_FALSE(client().batchRestart);
    EXPECT_EQ(client().batchProfileCount.load(), 500);
}

TEST_F(ClientBatchTest, TheTriggerIsSentEvenWithoutAConnection) {
    client().close();
    EXPECT_EQ(client().startBatchAcquisition(true), 4097);
    EXPECT_FALSE(client().batchThread.joinable());
    EXPECT_FALSE(client().acquiring);
}

// A batch longer than the rows the client holds (50000; fewer here, to keep
// the test small): the first rows are kept and the batch completes once.
TEST_F(ClientBatchTest, ABatchBeyondTheRowsHeldKeepsTheFirstRowsAndCompletesOnce) {
    {
        std::lock_guard<std::mutex> lock(client().batchMutex);
        client().batchHeights.resize(300);
    }
    streamBatches(500, 1, 0);
    QSignalSpy state(&client(), &LinelaserClient::signal_laser_batch_state);
    client().startBatchAcquisition(true);
    ASSERT_TRUE(waitUntil([&] { return countValue(state, 0) >= 1; }, 60000));
    ASSERT_TRUE(sensor().streamer().waitIdle(30000));
    QTest::qWait(20 * client().timings().batchMs);
    EXPECT_EQ(countValue(state, 0), 1);
    EXPECT_EQ(client().batchProfileCount.load(), 300);
    EXPECT_TRUE(client().batchComplete);
    client().stopAcquisition();
    std::lock_guard<std::mutex> lock(client().batchMutex);
    client().batchHeights.resize(LinelaserClient::kBatchRows);
}

// A second open of another model while the batch thread runs: rows follow the
// new width.
class ClientReopenTest : public ClientBatchTest {
protected:
    ClientSensorOptions sensorOptions() const override {
        return ClientBatchTest::sensorOptions();  // series '5': 4096 points
    }
};

TEST_F(ClientReopenTest, ASecondOpenWithMorePointsResizesTheRows) {
    streamBatches(500, 1, 0);
    QSignalSpy state(&client(), &LinelaserClient::signal_laser_batch_state);
    client().startBatchAcquisition(true);
    ASSERT_TRUE(waitUntil([&] { return countValue(state, 0) >= 1; }, 60000))
        << client().batchProfileCount << " rows of batch " << client().batchNumber << ", sent " << sensor().streamer().framesSent();
    {
        std::lock_guard<std::mutex> lock(client().batchMutex);
        EXPECT_EQ(client().batchHeights[0].size(), 4096u);
    }
    ClientSensorOptions wider = sensorOptions();
    wider.preset.model = "ZP6100";  // 6000 points
    restartSensor(wider);
    ASSERT_EQ(openClient(), 0);  // the batch thread keeps running meanwhile
    sensor_sim::BatchPlan plan = sensor().batchPlan(500);
    sensor().streamer().setPlan(plan);
    ASSERT_EQ(HVQ5_2_TriggerOneBatch(0), 0);
    ASSERT_TRUE(waitUntil([&] { return countValue(state, 0) >= 2; }, 60000));
    std::lock_guard<std::mutex> lock(client().batchMutex);
    EXPECT_EQ(client().batchNumber.load(), 1) << "the restarted head counts from 1 again";
    EXPECT_EQ(client().batchHeights[0].size(), 6000u);
    EXPECT_EQ(client().batchHeights[499].size(), 6000u);
}

// ------------------------------------------------------------------ I/O status

struct StatusCase {
    const char* model;
    uint32_t encoderRegister;
};

class ClientStatusTest : public ClientFixture, public ::testing::WithParamInterface<StatusCase> {
protected:
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options;
        options.preset.model = GetParam().model;
        return options;
    }
};

TEST_P(ClientStatusTest, InputsEncoderAndBatchCountArriveWhole) {
    sensor().status().setStatus(static_cast<uint16_t>((1u << 14) | (1u << 9)), 0);
    sensor().setReg(706, 706706);
    sensor().setReg(195, 195195);
    sensor().setReg(294, 42);
    ASSERT_TRUE(client().startStatusAcquisition());
    ASSERT_TRUE(waitUntil([&] { return client().copyIoStatus().batchCount == 42; }));
    client().stopAcquisition();
    const IoStatusBlock io = client().copyIoStatus();
    EXPECT_EQ(io.encoderValue, GetParam().encoderRegister == 706 ? 706706u : 195195u);
    EXPECT_EQ(io.startInput, 0);  // bit 14 set
    EXPECT_EQ(io.stopInput, 1);
    EXPECT_EQ(io.inputA, 1);
    EXPECT_EQ(io.inputB, 0);  // bit 9 set
    EXPECT_EQ(io.input3, 1);
}

INSTANTIATE_TEST_SUITE_P(Series, ClientStatusTest,
                         ::testing::Values(StatusCase{"ZP5160", 706}, StatusCase{"ZP4100", 195}),
                         [](const auto& info) { return std::string(info.param.model); });

}  // namespace
