// A frame spoilt on the wire (its tag garbled, or shorter or longer than the
// info message makes it) is refused but keeps its place in the batch: an
// invalid row with zero encoder, frame number and time stamp, and its run-log
// line, so that every later frame's row stays where that frame was. The batch
// is reported as not whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sensor_interface/processing/profile_processor.h"
#include "tests/batch/batch_fixture.h"

namespace batch_test {
namespace {

using Spoil = sensor_sim::BatchPlan::Spoil;

constexpr int kFrames = 1000;

struct RefusedCase {
    const char* name;
    Spoil spoil;
    int spoiltFrame;
    int frameTimeoutMs;  // the continuous-frame time-out, 0: none
    int amount;          // what completes a short batch (0 pads, 2 the saved batch)
    bool temporalRepair; // rows come 510 frames late
    int workers;         // 0: the default pool
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// The whole batch as the handler sees it.
struct Taken {
    HVQ5_2_STR_CALLBACK_INFO info{};
    uint32_t notifyCode = 0;
    std::vector<int32_t> profiles;
    std::vector<uint8_t> intensity;
    std::vector<uint32_t> encoders, frameNumbers;
    std::vector<uint64_t> timestamps;
};

class RefusedFrame : public BatchFixture, public ::testing::WithParamInterface<RefusedCase> {
protected:
    // Raw values through a calibration, so that the scene's rows hold heights:
    // column c at x = 2 (c - 1024), on the grid of 2 points per column.
    void calibrate() {
        auto& p = controller_.laserParams;
        const double xScale[3] = {0.0, 0.0, 2.0};
        std::copy(reinterpret_cast<const unsigned char*>(xScale), reinterpret_cast<const unsigned char*>(xScale + 3),
                  reinterpret_cast<unsigned char*>(&p) + 90);
        p.z_range_reference = 1000;
        p.z_range_lower = -2000;
        p.z_range_upper = 2000;
        hvq5_settings& s = controller_.settings();
        s.set_regvals(285, 100);
        s.set_regvals(350, 1000 * 256);
        s.set_regvals(353, 65536);
        s.set_regvals(357, 1000 * 256);
        s.set_regvals(358, kPoints);
        std::vector<double> coefficients(kCalibrationCoefficients, 0.0);
        coefficients[kCalibrationCoefficients - 2] = 1.0;
        ASSERT_TRUE(controller_.processor->setCalibration(CalibrationTable(kCalibrationColumns, coefficients)));
    }

    Taken run(const RefusedCase& c) {
        if (c.frameTimeoutMs > 0) {
            extend().continous_frame_timeout = c.frameTimeoutMs;
            extend().timeout_callback_type = c.amount;
        }
        if (c.temporalRepair) {
            controller_.settings().set_regvals(190, 3);
            controller_.settings().set_regvals(191, 3);
        }
        if (c.workers > 0) receiver_.setFrameWorkers(c.workers);
        startSensor();
        calibrate();
        receiver_.setOneTimeHandlerObject([this](const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data*) {
            Taken t;
            t.info = *info;
            t.notifyCode = receiver_.lastNotifyCode();
            const size_t frames = static_cast<size_t>(std::max(info->frames, 0));
            t.profiles.resize(frames * static_cast<size_t>(info->width));
            t.intensity.resize(t.profiles.size());
            t.encoders.resize(frames);
            t.frameNumbers.resize(frames);
            t.timestamps.resize(frames);
            uint32_t number = 0;
            receiver_.takeBatch(0, &number, t.profiles.data(), t.intensity.data(), t.encoders.data(),
                                t.frameNumbers.data(), t.timestamps.data(), info->frames);
            batches_.add(std::move(t));
        });
        sensor_sim::BatchPlan p = plan(kFrames);
        p.spoiltFrame = c.spoiltFrame;
        p.spoil = c.spoil;
        stream(p);
        EXPECT_TRUE(batches_.waitFor(1, 30000));
        return batches_.items().empty() ? Taken{} : batches_.items().front();
    }

    mirevo::test::WaitableList<Taken> batches_;
};

TEST_P(RefusedFrame, KeepsItsPlaceAsAnInvalidRow) {
    const RefusedCase& c = GetParam();
    const Taken t = run(c);
    ASSERT_EQ(t.info.frames, kFrames);
    // Every frame has its place, but one holds no frame of its own: not a full batch.
    EXPECT_EQ(t.info.incomplete, -1);
    EXPECT_EQ(t.notifyCode, 8u);
    EXPECT_EQ(receiver_.framesReceived(), kFrames);
    ASSERT_EQ(t.info.width, kWidth);
    ASSERT_EQ(t.encoders.size(), size_t(kFrames));

    const auto row = [&](int frame) {
        return std::vector<int32_t>(t.profiles.begin() + frame * kWidth, t.profiles.begin() + (frame + 1) * kWidth);
    };
    const auto grayRow = [&](int frame) {
        return std::vector<uint8_t>(t.intensity.begin() + frame * kWidth, t.intensity.begin() + (frame + 1) * kWidth);
    };
    // Extended codes (register 752 set): padding is 0, as is every byte of the row.
    const std::vector<int32_t> invalid(kWidth, 0);
    const std::vector<uint8_t> dark(kWidth, 0);
    int misplaced = 0;
    for (int k = 0; k < kFrames; ++k) {
        const bool spoilt = k == c.spoiltFrame;
        const uint32_t expected = spoilt ? 0u : static_cast<uint32_t>(k);
        if (t.frameNumbers[k] != expected || t.encoders[k] != expected * 10 ||
            t.timestamps[k] != (spoilt ? 0u : sent_.find(1, static_cast<uint32_t>(k))->timestamp)) {
            if (++misplaced <= 3) ADD_FAILURE() << "frame " << k << " in row " << k << ": number " << t.frameNumbers[k]
                                                << ", encoder " << t.encoders[k];
        }
    }
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(row(c.spoiltFrame), invalid);
    EXPECT_EQ(grayRow(c.spoiltFrame), dark);
    // The frames around it (and the batch's last) have their heights.
    for (int k : {c.spoiltFrame - 1, c.spoiltFrame + 1, kFrames - 1}) {
        if (k < 0 || k >= kFrames || k == c.spoiltFrame) continue;
        EXPECT_NE(row(k), invalid) << "row " << k;
        EXPECT_NE(grayRow(k), dark) << "row " << k;
    }

    // The refused frame's run-log line.
    const std::string line = c.spoil == Spoil::GarbledTag ? "0:ignored header[1]: alg#at1"
                                                          : "0:invalid data[1]: length ";
    const std::vector<std::string> lines = log_->lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; }),
              1)
        << line;
}

INSTANTIATE_TEST_SUITE_P(
    Spoilt, RefusedFrame,
    ::testing::Values(RefusedCase{"GarbledTag", Spoil::GarbledTag, 300, 0, 0, false, 0},
                      RefusedCase{"Short", Spoil::Short, 300, 0, 0, false, 0},
                      RefusedCase{"Long", Spoil::Long, 300, 0, 0, false, 0},
                      RefusedCase{"GarbledTagTimeOutPadding", Spoil::GarbledTag, 300, 500, 0, false, 0},
                      RefusedCase{"ShortTimeOutPadding", Spoil::Short, 300, 500, 0, false, 0},
                      RefusedCase{"LongTimeOutPadding", Spoil::Long, 300, 500, 0, false, 0},
                      RefusedCase{"GarbledTagTimeOutSavedBatch", Spoil::GarbledTag, 300, 500, 2, false, 0},
                      RefusedCase{"ShortTimeOutSavedBatch", Spoil::Short, 300, 500, 2, false, 0},
                      RefusedCase{"LongTimeOutSavedBatch", Spoil::Long, 300, 500, 2, false, 0},
                      // Rows released late by the temporal repair, on the
                      // consumer alone and through the pool; the first frame
                      // refused (the next one sets the repair up), and the last.
                      RefusedCase{"FirstShortRepairOneWorker", Spoil::Short, 0, 0, 0, true, 1},
                      RefusedCase{"GarbledTagRepairPool", Spoil::GarbledTag, 300, 0, 0, true, 0},
                      RefusedCase{"LastLongRepairPool", Spoil::Long, kFrames - 1, 500, 0, true, 0},
                      RefusedCase{"LastGarbledTagRepairOneWorker", Spoil::GarbledTag, kFrames - 1, 0, 0, true, 1}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace batch_test
