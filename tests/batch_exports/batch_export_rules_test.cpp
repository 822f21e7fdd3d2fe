// The decisions of the batch exports, driven without a sensor.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "sensor_interface/data_channel/profile_receiver.h"
#include "sensor_interface/registry/batch_exports.h"
#include "sensor_interface/registry/hvq5_api.h"
#include "sensor_interface/registry/hvq5_rc.h"
#include "tests/data_channel/recording_log.h"
#include "tools/sensor_sim/data_messages.h"

namespace {

using batch_exports::Preparation;

// The preparation is picked by the request's kind byte alone: kind 0 clears the memory, kind 2
// asks its state, kind 5 needs nothing, and the other kinds tried here (1, 3 and 255) are refused.
TEST(BatchExportRules, RequestKindsChooseTheirPreparation) {
    const struct {
        uint8_t kind;
        Preparation preparation;
    } cases[] = {{0, Preparation::ClearMemory}, {2, Preparation::AskMemoryState}, {5, Preparation::None},
                 {1, Preparation::Refuse},      {3, Preparation::Refuse},         {255, Preparation::Refuse}};
    // The kind is printed as an int, since a uint8_t would stream as a character.
    for (const auto& c : cases) EXPECT_EQ(batch_exports::preparationFor(c.kind), c.preparation) << int(c.kind);
}

// A ready memory (HVQ5_RC_OK) always goes on. Memory state 2 goes on only when the caller accepts
// it. A memory that is not ready, or a failed command, gives HVQ5_RC_COMMAND_FAILED even with
// state 2 accepted.
TEST(BatchExportRules, OnlyAReadyMemoryOrAcceptedStateTwoGoesOn) {
    const struct {
        int status;
        bool acceptState2;
        int outcome;
    } cases[] = {
        {HVQ5_RC_OK, false, HVQ5_RC_OK},
        {HVQ5_RC_MEMORY_STATE_2, false, HVQ5_RC_COMMAND_FAILED},
        {HVQ5_RC_MEMORY_STATE_2, true, HVQ5_RC_OK},
        {HVQ5_RC_MEMORY_NOT_READY, true, HVQ5_RC_COMMAND_FAILED},
        {HVQ5_RC_COMMAND_FAILED, true, HVQ5_RC_COMMAND_FAILED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batch_exports::memoryStateOutcome(c.status, c.acceptState2), c.outcome)
            << c.status << " " << c.acceptState2;
}

// The sensor alone never decides how much a caller's array takes.
TEST(BatchExportRules, FramesAllowedIsTheSmallerKnownCount) {
    // A count of 0 stands for an unknown count, so the other count is taken: {0, 40} gives 40 and
    // {30, 0} gives 30. With both known the smaller wins, so an announced 60000 is held to the
    // configured 100. Both 0 allow nothing.
    const struct {
        uint32_t configured, announced;
        size_t allowed;
    } cases[] = {{100, 100, 100}, {100, 60000, 100}, {500, 40, 40}, {0, 40, 40}, {30, 0, 30}, {0, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(batch_exports::framesAllowed(c.configured, c.announced), c.allowed)
            << c.configured << " " << c.announced;
}

// Only the enable byte and y_roi_first decide the start. {1, 10, 0} still starts at 10, so
// y_roi_last plays no part here. Enable 0 starts at frame 0, and so does a negative first frame
// such as -5.
TEST(BatchExportRules, PointerWindowNeedsTheEnableByte) {
    // Each case sets only the three fields the rule reads.
    HVQ5_2_EXTEND extend;
    const struct {
        uint8_t enable;
        int32_t first, last;
        size_t start;
    } cases[] = {{1, 10, 50, 10}, {1, 0, 50, 0}, {1, 10, 0, 10}, {0, 10, 50, 0}, {1, -5, 50, 0}, {1, 0, 0, 0}};
    for (const auto& c : cases) {
        extend.enable = c.enable;
        extend.y_roi_first = c.first;
        extend.y_roi_last = c.last;
        EXPECT_EQ(batch_exports::pointerWindowFirstFrame(extend), c.start)
            << int(c.enable) << " " << c.first << ".." << c.last;
    }
}

// The record is 32 bytes. Bytes 0–3 become zero, bytes 4–7 take the first value, bytes 8–11 the
// second and bytes 16–23 the 64-bit third value. Bytes 24–31 become zero, and bytes 12–15 are left
// as they were.
TEST(BatchExportRules, FrameRecordLayout) {
    HVQ5_BATCH_FRAME record;
    // Filling with 0xAB first makes any byte the fill leaves alone show up as 0xABABABAB.
    std::memset(&record, 0xAB, sizeof record);
    batch_exports::fillFrameRecord(record, 0x01020304u, 0x0A0B0C0Du, 0x1122334455667788ull);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    uint32_t word = 0;
    uint64_t wide = 0;
    // Each field is read with memcpy at its byte offset, so the check holds whatever the record's
    // members are called.
    std::memcpy(&word, bytes + 0, 4);
    EXPECT_EQ(word, 0u);
    std::memcpy(&word, bytes + 4, 4);
    EXPECT_EQ(word, 0x01020304u);
    std::memcpy(&word, bytes + 8, 4);
    EXPECT_EQ(word, 0x0A0B0C0Du);
    std::memcpy(&word, bytes + 12, 4);
    EXPECT_EQ(word, 0xABABABABu) << "not written";
    std::memcpy(&wide, bytes + 16, 8);
    EXPECT_EQ(wide, 0x1122334455667788ull);
    std::memcpy(&wide, bytes + 24, 8);
    EXPECT_EQ(wide, 0u);
}

// A nonzero width given by the caller wins and 0 falls back to the window width. 0xFFFFFFFF, taken
// as a negative width, yields 0, so nothing is copied.
TEST(BatchExportRules, Outline16WidthFallsBackToTheWindowWidth) {
    EXPECT_EQ(batch_exports::outline16Width(4, 800), 4);
    EXPECT_EQ(batch_exports::outline16Width(0, 800), 800);
    EXPECT_EQ(batch_exports::outline16Width(0, 0), 0);
    EXPECT_EQ(batch_exports::outline16Width(0xFFFFFFFFu, 800), 0) << "a negative width copies nothing";
}

// With 10 values and a width of 4, only 2 whole rows are copied: 8 values, which is also the count
// returned. The last 2 entries keep their 7.
TEST(BatchExportRules, Outline16CopiesWholeRowsOfLow16Bits) {
    std::vector<int32_t> profiles(10);
    // Each value carries 3 in its high half and i in its low half, so out[i] must equal i if only
    // the low 16 bits are kept.
    for (int i = 0; i < 10; ++i) profiles[i] = 0x00030000 + i;
    // The invalid marker is not treated specially; it also loses its high half.
    profiles[1] = -999900000;
    std::vector<int16_t> out(10, 7);
    EXPECT_EQ(batch_exports::copyOutline16(profiles.data(), 10, 4, out.data()), 8u);
    EXPECT_EQ(out[0], 0);
    // The expected value is the marker's two's-complement low 16 bits, worked out in unsigned
    // arithmetic.
    EXPECT_EQ(out[1], static_cast<int16_t>(static_cast<uint32_t>(-999900000) & 0xFFFF));
    EXPECT_EQ(out[7], 7);
    EXPECT_EQ(out[8], 7) << "the remainder is not copied";
    EXPECT_EQ(out[9], 7);
}

// A zero width, a negative count, or a null source or destination each return 0 and write nothing,
// as the final check shows.
TEST(BatchExportRules, Outline16WithoutWidthOrArraysCopiesNothing) {
    std::vector<int32_t> profiles(8, 1);
    std::vector<int16_t> out(8, 7);
    EXPECT_EQ(batch_exports::copyOutline16(profiles.data(), 8, 0, out.data()), 0u);
    EXPECT_EQ(batch_exports::copyOutline16(profiles.data(), -8, 4, out.data()), 0u);
    EXPECT_EQ(batch_exports::copyOutline16(nullptr, 8, 4, out.data()), 0u);
    EXPECT_EQ(batch_exports::copyOutline16(profiles.data(), 8, 4, nullptr), 0u);
    EXPECT_EQ(out, std::vector<int16_t>(8, 7));
}

// The caller's 64-bit array arrives holding packed 32-bit frame numbers in its first bytes.
// Widening rewrites the first 3 entries as 64-bit values and zeroes the entries from 3 up to the
// size of 6.
TEST(BatchExportRules, FrameNumbersAreWidenedInPlaceAndTheRestZeroed) {
    std::vector<uint64_t> aux(6, 0xFFFFFFFFFFFFFFFFull);
    const uint32_t numbers[] = {7, 0xFFFFFFFEu, 9};
    // Three uint32 values fill the first 12 bytes, which is how the numbers sit before widening.
    std::memcpy(aux.data(), numbers, sizeof numbers);
    batch_exports::widenFrameNumbers(aux.data(), 3, 6);
    EXPECT_EQ(aux, (std::vector<uint64_t>{7, 0xFFFFFFFEull, 9, 0, 0, 0}));
    // A null array returns without touching memory.
    batch_exports::widenFrameNumbers(nullptr, 3, 6);  // no array, nothing to do
}

// These byte sizes are the layouts callers compile against. A change of padding or field type
// shows here first.
TEST(BatchExportRules, RecordLayoutsAreTheCallersOnes) {
    EXPECT_EQ(sizeof(HVQ5_BATCH_REQUEST), 12u);
    EXPECT_EQ(sizeof(HVQ5_BATCH_HEADER), 32u);
    EXPECT_EQ(sizeof(HVQ5_BATCH_PROFILE_INFO), 28u);
    EXPECT_EQ(sizeof(HVQ5_BATCH_FRAME), 32u);
    EXPECT_EQ(sizeof(HVQ5_2_OUTLINE16_RESULT), 16u);
}

// Exports of an id that is not open.
TEST(BatchExportRules, NotOpenResults) {
    // Finalizing first leaves id 17 not open, whatever earlier tests opened.
    HVQ5_Finalize();
    const int id = 17;
    _HVQ5_2_Data data{id, 0};
    // The batch number starts at 5 so that the check below proves the not-open path leaves it
    // unwritten.
    int batchNumber = 5;
    uint32_t encoders[1];
    EXPECT_EQ(HVQ5_2_TakeBatchData(id, nullptr, 0, batchNumber, nullptr, nullptr, encoders, nullptr, nullptr,
                                   nullptr, 1),
              HVQ5_RC_NOT_OPEN);
    EXPECT_EQ(batchNumber, 5);
    EXPECT_EQ(HVQ5_2_GetBatchProfilePoint(&data), nullptr);
    EXPECT_EQ(HVQ5_2_GetBatchProfilePoint(nullptr), nullptr);
    EXPECT_EQ(HVQ5_2_GetBatchTimestamps(&data), nullptr);
    EXPECT_EQ(HVQ5_2_GetBatchProfilePoint16(&data, 0, nullptr), nullptr);
    // The count-returning exports answer -1 rather than HVQ5_RC_NOT_OPEN, Res16 answers 4097.0,
    // and the pointer getters answer nullptr.
    EXPECT_EQ(HVQ5_2_ProfilePointCount(id), -1);
    EXPECT_EQ(HVQ5_2_GetProfileContiuneData(id, nullptr, nullptr, 1), -1);
    EXPECT_EQ(HVQ5_2_GetEncoderContiune(id, nullptr, encoders, 1), -1);
    EXPECT_EQ(HVQ5_2_GetProfileData(id, nullptr, nullptr), HVQ5_RC_NOT_OPEN);
    EXPECT_EQ(HVQ5_2_GetBatchRollData(id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1), HVQ5_RC_NOT_OPEN);
    EXPECT_EQ(HVQ5_2_Res16(id), 4097.0);
    EXPECT_EQ(HVQ5_2_EXTEND_Outline16bit(id, nullptr, 0, nullptr).status, HVQ5_RC_NOT_OPEN);
    EXPECT_EQ(HVQ5_2_ReceiveData(id), HVQ5_RC_NOT_OPEN);
    EXPECT_EQ(HVQ5_2_ReceiveDataAuto(id, nullptr), HVQ5_RC_NOT_OPEN);
    EXPECT_EQ(HVQ5_2_GetBatchTimes(id), HVQ5_RC_NOT_OPEN);
    HVQ5_BATCH_REQUEST request{};
    EXPECT_EQ(HVQ5_GetBatchProfile(id, &request, nullptr, nullptr, nullptr), HVQ5_RC_NOT_OPEN);
}

}  // namespace

namespace {

// What reaches the receiver, in order: the sensor's messages and the calls
// that ask for a batch.
enum class Step { Info, Start, Frame, Stop, Request, Clear, StartClear };

// Each call builds a default info announcing 10 frames per batch and a default frame. The batches
// these steps make therefore end well short of their announced length.
void apply(ProfileReceiver& receiver, Step step) {
    sensor_sim::DataInfo info;
    info.framesPerBatch = 10;
    sensor_sim::DataFrame frame;
    switch (step) {
        case Step::Info: receiver.consume(sensor_sim::encodeInfo(info)); break;
        case Step::Start: receiver.consume(sensor_sim::encodeBatchStart()); break;
        case Step::Frame: receiver.consume(sensor_sim::encodeFrame(frame)); break;
        case Step::Stop: receiver.consume(sensor_sim::encodeBatchStop()); break;
        case Step::Request: receiver.requestBatch(); break;
        case Step::Clear: receiver.clearBatch(); break;
        case Step::StartClear: receiver.clearForStart(); break;
    }
}

// A batch that began before the latest start (or clear) never answers the
// wait; of the others, the one finished last when the wait begins while no
// batch is assembled, else the next to end. It answers once ended, whatever
// its rows hold (these end short, without most of their ten frames): 0.
// Frames whose batch start was lost end with their stop as a batch that
// never came: 4100. Before that the wait goes on until the id is closed.
// Each case gives the steps before the wait.
TEST(BatchEndWait, AnswersForABatchThatBeganAfterTheLatestRequest) {
    using S = Step;
    // A wait with no answer runs until its keep-going callback returns false. It then reports the
    // id as not open.
    constexpr int kWaitsOn = HVQ5_RC_NOT_OPEN;
    const struct {
        const char* what;
        std::vector<Step> steps;
        int answer;
    } cases[] = {
        {"a batch without any start", {S::Info, S::Start, S::Stop}, HVQ5_RC_OK},
        {"the batch a start asked for", {S::Request, S::Info, S::Start, S::Frame, S::Stop}, HVQ5_RC_OK},
        {"nothing yet", {}, kWaitsOn},
        {"a start whose info came, not its start message", {S::Request, S::Info}, kWaitsOn},
        {"a start whose batch is being assembled", {S::Request, S::Info, S::Start}, kWaitsOn},
        {"a start after the last batch (or one that failed)", {S::Info, S::Start, S::Stop, S::Request}, kWaitsOn},
        {"the info of a batch after a start", {S::Info, S::Start, S::Stop, S::Request, S::Info}, kWaitsOn},
        {"a batch that began before the start", {S::Info, S::Start, S::Request, S::Stop}, kWaitsOn},
        {"a clear after the last batch", {S::Info, S::Start, S::Stop, S::Clear, S::Info}, kWaitsOn},
        {"the next batch after a clear", {S::Info, S::Start, S::Stop, S::Clear, S::Info, S::Start, S::Stop}, HVQ5_RC_OK},
        // A wait that begins while the next batch is under way waits for it;
        // one that begins after it ended answers for it.
        {"the batch asked for over, the next one under way",
         {S::Request, S::Info, S::Start, S::Frame, S::Stop, S::Info, S::Start, S::Frame}, kWaitsOn},
        {"the batch asked for, its start lost, the next one over",
         {S::Request, S::Info, S::Frame, S::Frame, S::Stop, S::Info, S::Start, S::Stop}, HVQ5_RC_OK},
        {"frames without a start", {S::Request, S::Info, S::Frame, S::Stop}, HVQ5_RC_TIMEOUT},
        {"a stop without frames and without a start", {S::Request, S::Info, S::Stop}, kWaitsOn},
        {"the rest of a batch a start cleared",
         {S::Info, S::Start, S::Frame, S::Request, S::Clear, S::Frame, S::Stop}, kWaitsOn},
        {"the next batch after one a start broke off",
         {S::Info, S::Start, S::Frame, S::Request, S::StartClear, S::Info, S::Start, S::Stop}, HVQ5_RC_OK},
    };
    // Each case gets a fresh receiver, so no batch or request state carries over between cases.
    for (const auto& c : cases) {
        ProfileReceiver receiver(std::make_shared<data_channel_test::RecordingLog>());
        for (Step step : c.steps) apply(receiver, step);
        int looks = 0;
        // The callback returns true on its first two calls and false on the third. A wait with no
        // answer therefore looks 3 times, while a wait that answers does so at its first look.
        const int status = batch_exports::waitForBatchEnd(receiver, 5, [&looks] { return ++looks < 3; });
        EXPECT_EQ(status, c.answer) << c.what;
        const bool ends = c.answer != kWaitsOn;
        EXPECT_EQ(looks, ends ? 1 : 3) << c.what;
        if (ends) {
            // A second wait on the same receiver gives the same answer, so answering does not use
            // up the batch.
            EXPECT_EQ(batch_exports::waitForBatchEnd(receiver, 5, [] { return true; }), c.answer)
                << c.what << ": a second wait for the same batch";
        }
    }
}

// A wait that began while the batch asked for was being assembled answers
// for that batch, whatever comes after: its end, or its break (the next
// start message, a start through the exports, a clear), after which the
// batch behind it is never its answer.
TEST(BatchEndWait, AWaitForABatchThatBrokeOffIsAnsweredAtTheBreak) {
    using S = Step;
    using Answer = data_channel::BatchRequests::Answer;
    // After these steps the requested batch has its info, start and one frame, so it is still
    // under way.
    const std::vector<Step> assembling = {S::Request, S::Info, S::Start, S::Frame};
    const struct {
        const char* what;
        std::vector<Step> after;
        Answer answer;
    } cases[] = {
        {"nothing more", {S::Frame}, Answer::None},
        {"its stop", {S::Frame, S::Stop, S::Info, S::Start, S::Frame}, Answer::Ended},
        {"the next start message", {S::Start}, Answer::BrokeOff},
        {"... and the next batch over", {S::Start, S::Frame, S::Stop}, Answer::BrokeOff},
        {"a start through the exports", {S::Request, S::StartClear, S::Info, S::Start, S::Frame, S::Stop},
         Answer::BrokeOff},
        {"a clear", {S::Clear, S::Info, S::Start, S::Stop}, Answer::BrokeOff},
    };
    for (const auto& c : cases) {
        ProfileReceiver receiver(std::make_shared<data_channel_test::RecordingLog>());
        for (Step step : assembling) apply(receiver, step);
        // The ticket is taken between the two step lists, which makes it a wait that began during
        // assembly. Everything in the case's steps comes after it.
        const data_channel::BatchRequests::Ticket ticket = receiver.batchTicket();
        for (Step step : c.after) apply(receiver, step);
        // The answer is None while nothing has decided it. It is Ended once the batch's stop
        // arrives, even with the next batch already going. It is BrokeOff at a new start message,
        // a start through the exports or a clear.
        EXPECT_EQ(receiver.answerUnderStateLock(ticket), c.answer) << c.what;
    }
}

// The end that closing the id brings about is not a batch for the caller.
TEST(BatchEndWait, AnEndAfterTheIdWasClosedIsNotReportedAsSuccess) {
    // The batch has ended before the wait begins, yet the callback's false at the first look still
    // wins. The result is not open rather than OK.
    ProfileReceiver receiver(std::make_shared<data_channel_test::RecordingLog>());
    for (Step step : {Step::Info, Step::Start, Step::Stop}) apply(receiver, step);
    EXPECT_EQ(batch_exports::waitForBatchEnd(receiver, 10, [] { return false; }), HVQ5_RC_NOT_OPEN);
}

}  // namespace
