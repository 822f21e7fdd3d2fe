#include "sensor_interface/data_channel/message_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tools/sensor_sim/data_messages.h"

namespace {
MessageQueue::Message msg(uint8_t b) { return MessageQueue::Message{b, b}; }
}  // namespace

TEST(MessageQueue, OneMoreThanTheLimitDropsTheOldest) {
    MessageQueue queue(3);
    for (uint8_t i = 1; i <= 4; ++i) queue.push(msg(i));
    EXPECT_EQ(queue.count(), 3u);
    EXPECT_EQ(queue.pop(1), msg(2));
    EXPECT_EQ(queue.pop(1), msg(3));
    EXPECT_EQ(queue.pop(1), msg(4));
    EXPECT_EQ(queue.count(), 0u);
}

// The frames among the messages the limit drops keep their places: the pop of
// the message behind them says how many went, counted as the consumer counts
// refused bytes, and the next pop starts from none.
TEST(MessageQueue, APopSaysWhatTheLimitDroppedInFrontOfIt) {
    sensor_sim::DataInfo info;
    info.points = 16;
    const auto frame = [&](uint32_t n) { return sensor_sim::encodeFrame(sensor_sim::sceneFrame(info, 1, n)); };
    // Frame 2 with its terminator spoilt, so that frame 3 arrives inside it.
    MessageQueue::Message glued = frame(2);
    std::fill(glued.end() - 6, glued.end(), uint8_t{'x'});
    const sensor_sim::Bytes third = frame(3);
    glued.insert(glued.end(), third.begin(), third.end());
    // What the reader passes on of a frame a closed connection cut.
    const sensor_sim::Bytes whole = frame(5);
    const MessageQueue::Message cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));

    MessageQueue queue(2);
    queue.setFrameLength(frame(0).size());
    const MessageQueue::Message sequence[] = {sensor_sim::encodeBatchStart(), frame(1), glued, cut, frame(6), frame(7)};
    for (const MessageQueue::Message& m : sequence) queue.push(m);
    MessageQueue::Dropped dropped;
    EXPECT_EQ(queue.pop(1, &dropped), frame(6));
    EXPECT_EQ(dropped.messages, 4u);
    EXPECT_EQ(dropped.frames, 4u);  // frame 1, frames 2 and 3, half of frame 5
    EXPECT_EQ(queue.pop(1, &dropped), frame(7));
    EXPECT_EQ(dropped.messages, 0u);
    EXPECT_EQ(dropped.frames, 0u);

    // The same through tryPop, which the consumer uses beside its frame pool.
    queue.push(frame(8));
    queue.push(frame(9));
    queue.push(frame(10));
    MessageQueue::Message message;
    ASSERT_TRUE(queue.tryPop(message, &dropped));
    EXPECT_EQ(message, frame(9));
    EXPECT_EQ(dropped.messages, 1u);
    EXPECT_EQ(dropped.frames, 1u);
}

// A connection break is told with the message after it, whether that is
// popped or tried, and whether the limit dropped the messages around it; a
// pop that times out tells nothing, and breaks with no message between them
// are one gap.
TEST(MessageQueue, APopSaysWhetherTheConnectionBrokeInFrontOfIt) {
    MessageQueue queue(3);
    MessageQueue::Dropped dropped;
    queue.markConnectionBreak();  // before any message
    queue.push(msg(1));
    queue.push(msg(2));
    queue.markConnectionBreak();
    queue.markConnectionBreak();
    queue.push(msg(3));
    EXPECT_EQ(queue.pop(1, &dropped), msg(1));
    EXPECT_EQ(dropped.connectionBreaks, 1u);
    EXPECT_EQ(queue.pop(1, &dropped), msg(2));
    EXPECT_EQ(dropped.connectionBreaks, 0u);
    MessageQueue::Message message;
    ASSERT_TRUE(queue.tryPop(message, &dropped));
    EXPECT_EQ(message, msg(3));
    EXPECT_EQ(dropped.connectionBreaks, 1u);

    queue.markConnectionBreak();
    EXPECT_TRUE(queue.pop(1, &dropped).empty());
    EXPECT_EQ(dropped.connectionBreaks, 0u);
    // The limit drops the message after the break: the break goes with the next one.
    queue.push(msg(4));
    for (uint8_t i = 5; i <= 7; ++i) queue.push(msg(i));
    EXPECT_EQ(queue.pop(1, &dropped), msg(5));
    EXPECT_EQ(dropped.messages, 1u);
    EXPECT_EQ(dropped.connectionBreaks, 1u);
    EXPECT_EQ(queue.pop(1, &dropped), msg(6));
    EXPECT_EQ(dropped.connectionBreaks, 0u);
}

// A request comes in its place among the messages: with the message pushed
// after it, or alone (an empty message) when none is; it wakes a pop that
// waits without limit, and a pop that times out brings none.
TEST(MessageQueue, ARequestComesInItsPlaceAmongTheMessages) {
    MessageQueue queue;
    MessageQueue::Dropped dropped;
    queue.push(msg(1));
    queue.pushRequest();
    queue.push(msg(2));
    EXPECT_EQ(queue.pop(1, &dropped), msg(1));
    EXPECT_EQ(dropped.requests, 0u);
    EXPECT_EQ(queue.pop(1, &dropped), msg(2));
    EXPECT_EQ(dropped.requests, 1u);

    queue.pushRequest();
    queue.pushRequest();
    MessageQueue::Message message = msg(9);
    ASSERT_TRUE(queue.tryPop(message, &dropped));
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(dropped.requests, 2u);
    EXPECT_FALSE(queue.tryPop(message, &dropped));
    EXPECT_TRUE(queue.pop(1, &dropped).empty());
    EXPECT_EQ(dropped.requests, 0u);

    std::thread asker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.pushRequest();
    });
    EXPECT_TRUE(queue.pop(0, &dropped).empty());
    EXPECT_EQ(dropped.requests, 1u);
    asker.join();
}

TEST(MessageQueue, DefaultLimitIsFiveMillion) { EXPECT_EQ(MessageQueue().limit(), 5000000); }

TEST(MessageQueue, NonPositiveLimitKeepsEverything) {
    MessageQueue queue(0);
    for (int i = 0; i < 100; ++i) queue.push(msg(1));
    EXPECT_EQ(queue.count(), 100u);
}

TEST(MessageQueue, PopWithTimeOutOnEmptyQueueReturnsEmptyMessage) {
    MessageQueue queue;
    EXPECT_TRUE(queue.pop(100).empty());
    EXPECT_EQ(queue.count(), 0u);
}

TEST(MessageQueue, PopWithoutTimeOutWaitsForAPush) {
    MessageQueue queue;
    std::thread pusher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.push(msg(7));
    });
    EXPECT_EQ(queue.pop(0), msg(7));
    pusher.join();
}

TEST(MessageQueue, PopWithTimeOutTakesAMessageArrivingInTime) {
    MessageQueue queue;
    std::thread pusher([&] { queue.push(msg(5)); });
    EXPECT_EQ(queue.pop(10000), msg(5));
    pusher.join();
}

TEST(MessageQueue, KeepsOrderAcrossThreads) {
    MessageQueue queue;
    std::thread pusher([&] {
        for (int i = 0; i < 1000; ++i) queue.push(MessageQueue::Message{static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8)});
    });
    // No early return while the pusher runs: a joinable thread left behind ends the program.
    for (int i = 0; i < 1000; ++i) {
        const MessageQueue::Message m = queue.pop(0);
        const int got = m[0] | (m[1] << 8);
        if (got != i) {
            ADD_FAILURE() << "message " << i << " arrived as " << got;
            break;
        }
    }
    pusher.join();
}

// A message keeps the time it was pushed; what the consumer has still to deal
// with reached the reader no earlier than the message in its hands, else the
// oldest queued, else than now: a batch start it hands over later is never
// stamped before that.
TEST(MessageQueue, TheEarliestArrivalToHandleIsInHandThenQueuedThenNow) {
    using Clock = MessageQueue::Clock;
    MessageQueue queue;
    const Clock::time_point before = Clock::now();
    EXPECT_GE(queue.earliestArrivalToHandle(), before) << "nothing to handle: now";
    queue.push(msg(1));
    const Clock::time_point between = Clock::now();
    queue.push(msg(2));
    Clock::time_point first, second;
    EXPECT_GE(queue.earliestArrivalToHandle(), before);
    EXPECT_LE(queue.earliestArrivalToHandle(), between) << "the oldest queued";
    ASSERT_EQ(queue.pop(1, nullptr, &first), msg(1));
    EXPECT_GE(first, before);
    EXPECT_LE(first, between);
    EXPECT_EQ(queue.earliestArrivalToHandle(), first) << "popped, not handled yet";
    queue.handled();
    MessageQueue::Message message;
    ASSERT_TRUE(queue.tryPop(message, nullptr, &second));
    EXPECT_GE(second, between);
    EXPECT_EQ(queue.earliestArrivalToHandle(), second);
    queue.handled();
    const Clock::time_point after = Clock::now();
    EXPECT_GE(queue.earliestArrivalToHandle(), after) << "all handled: now";
    Clock::time_point untouched = before;
    EXPECT_TRUE(queue.pop(1, nullptr, &untouched).empty());
    EXPECT_EQ(untouched, before) << "a time-out returns no arrival";
}
