// A batch as the trigger and ROI pages set it, taken by the client from a
// simulated sensor that plays its registers as a sensor does: the batch
// length, the line rate and the X window written arrive whole in the next
// batch.
#include <gtest/gtest.h>

#include <mutex>

#include "sensor_client/linelaser_client.h"
#include "sensor_interface/registry/hvq5_api.h"
#include "tests/support/qt/client_fixture.h"

using mirevo::test::ClientFixture;
using mirevo::test::ClientSensorOptions;

namespace {

constexpr double kInvalid = -9999.0;
// The default series-'5' head: 2048 columns, two points each.
constexpr int kPoints = 4096;

class ClientBatchRegistersTest : public ClientFixture {
protected:
    ClientSensorOptions sensorOptions() const override {
        ClientSensorOptions options;
        options.knobs.batchMode = 1;
        options.batchLength = 100;
        return options;
    }
    void SetUp() override {
        ClientFixture::SetUp();
        sensor_sim::BatchPlan plan = sensor().batchPlan(100);
        plan.followRegisters = true;
        sensor().streamer().setPlan(plan);
    }
    bool takeBatch(int rows) {
        if (client().startBatchAcquisition(true) != 0) return false;
        return waitUntil([&] { return client().batchComplete && client().batchProfileCount == rows; }, 60000);
    }
};

TEST_F(ClientBatchRegistersTest, TheNextBatchHasTheLengthLineRateAndWindowWritten) {
    int length = 5000;
    ASSERT_EQ(client().cfgBatchSize(1, &length), 0);
    int hz = 10000;  // a line period of 100 us
    ASSERT_EQ(client().cfgSamplingFrequency(1, &hz), 0);
    // As the ROI page sets it: points 1024 to 3071, columns 512 to 1535.
    ASSERT_EQ(HVQ5_2_SET_X_ROI(0, 1024, 3071), 0);
    ASSERT_EQ(sensor().reg(359), 512u);
    ASSERT_EQ(sensor().reg(358), 1024u);

    ASSERT_TRUE(takeBatch(5000)) << "rows " << client().batchProfileCount.load();
    EXPECT_EQ(HVQ5_2_ProfilePointCount(0), 5000) << "the batch length the info message announced";
    EXPECT_EQ(client().batchFirstColumn.load(), 1024);
    EXPECT_EQ(client().batchLastColumn.load(), 3071);
    {
        std::lock_guard<std::mutex> lock(client().batchMutex);
        for (int row : {0, 2500, 4999}) {
            const auto heights = client().batchHeights[row];
            ASSERT_EQ(heights.size(), static_cast<size_t>(kPoints));
            for (int j : {0, 1023, 3072, kPoints - 1}) EXPECT_EQ(heights[j], kInvalid) << row << "," << j;
            int valid = 0;
            for (int j = 1024; j <= 3071; ++j) valid += heights[j] != kInvalid;
            EXPECT_GT(valid, 1900) << row;
        }
        // One frame every line period: 100 us apart on the sensor's clock.
        int offBeat = 0;
        for (size_t row = 1; row < 5000; ++row)
            offBeat += client().batchInfo[row].timeLow - client().batchInfo[row - 1].timeLow != 100u;
        EXPECT_EQ(offBeat, 0) << "rows 0 and 1 are " << client().batchInfo[1].timeLow - client().batchInfo[0].timeLow
                              << " apart";
    }

    // A shorter length, and the whole camera again, from the next batch on.
    length = 300;
    ASSERT_EQ(client().cfgBatchSize(1, &length), 0);
    ASSERT_EQ(HVQ5_2_SET_X_ROI(0, 0, kPoints), 0);
    ASSERT_TRUE(takeBatch(300)) << "rows " << client().batchProfileCount.load();
    EXPECT_EQ(client().batchFirstColumn.load(), 0);
    EXPECT_EQ(client().batchLastColumn.load(), kPoints - 1);
    std::lock_guard<std::mutex> lock(client().batchMutex);
    EXPECT_NE(client().batchHeights[299][100], kInvalid);
}

}  // namespace
