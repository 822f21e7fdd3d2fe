/*
 * Unit tests of the client's event word queue, of the timer slot that turns queued words into Qt
 * signals, of the client's starting state and address check, and of the batch window and raw image
 * helpers. Words given to pushEvent wait in the queue, and each call of slot_OnTimmer takes one
 * word from the front and emits that word's signal, which QSignalSpy counts here. BatchWindow
 * turns a first column and a width read from registers, with a points-per-column factor, into a
 * range of profile points. Its contains() must agree with the lo..hi range that insideOf()
 * reports.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "sensor_client/client_event_queue.h"
#include "sensor_client/linelaser_client.h"

namespace {

// longest() is a high-water mark: it still reads 3 after two takes and after clear(), though
// size() has fallen.
TEST(ClientEventQueue, KeepsOrderAndItsLongestLength) {
    ClientEventQueue queue;
    queue.push("open");
    queue.push("oneline");
    queue.push("batch_stop");
    EXPECT_EQ(queue.longest(), 3u);
    EXPECT_EQ(queue.takeFront(), std::string("open"));
    EXPECT_EQ(queue.takeFront(), std::string("oneline"));
    EXPECT_EQ(queue.size(), 1u);
    queue.clear();
    EXPECT_FALSE(queue.takeFront().has_value());
    EXPECT_EQ(queue.longest(), 3u);
}

// clearAcquisitionWords() drops oneline, batch_start, oneimg and batch_stop but keeps open and
// close, in their posting order.
TEST(ClientEventQueue, AModeSwitchKeepsTheNewsOfTheSensorComingAndGoing) {
    ClientEventQueue queue;
    for (const char* word : {"oneline", "open", "batch_start", "close", "oneimg", "batch_stop"}) queue.push(word);
    queue.clearAcquisitionWords();
    EXPECT_EQ(queue.takeFront(), std::string("open"));
    EXPECT_EQ(queue.takeFront(), std::string("close"));
    EXPECT_FALSE(queue.takeFront().has_value());
}

// The timer turns one word per tick into its signal, in posting order.
TEST(ClientEvents, EachTickEmitsOneWordsSignalInOrder) {
    LinelaserClient client;
    // With the timer stopped, nothing drains the queue on its own, so each slot_OnTimmer call
    // below takes exactly one word.
    client.eventTimer.stop();
    QSignalSpy conn(&client, &LinelaserClient::signal_laser_conn);
    QSignalSpy closed(&client, &LinelaserClient::signal_sendclose);
    QSignalSpy data(&client, &LinelaserClient::signal_recv_type_datas);
    QSignalSpy batch(&client, &LinelaserClient::signal_laser_batch_state);
    // Set before batch_start is posted, because the test expects that word to copy batchNumber
    // into batchShownNumber (17).
    client.batchNumber = 17;
    client.pushEvent("oneline");
    client.pushEvent("oneimg");
    client.pushEvent("no such word");
    client.pushEvent("batch_start");
    client.pushEvent("batch_stop");
    client.pushEvent("batch_lost");
    client.pushEvent("open");
    client.pushEvent("close");

    // oneline emits signal_recv_type_datas with 0, and the next tick's oneimg emits it with 1.
    client.slot_OnTimmer();
    ASSERT_EQ(data.count(), 1);
    EXPECT_EQ(data.at(0).at(0).toInt(), 0);
    client.slot_OnTimmer();
    ASSERT_EQ(data.count(), 2);
    EXPECT_EQ(data.at(1).at(0).toInt(), 1);
    client.slot_OnTimmer();  // the unknown word: taken out, nothing emitted
    // Still 2, the two data signals, so the unknown word used up a tick and emitted nothing.
    EXPECT_EQ(data.count() + batch.count() + conn.count() + closed.count(), 2);
    client.slot_OnTimmer();
    ASSERT_EQ(batch.count(), 1);
    // batch_start reports 1 on signal_laser_batch_state, and batch_stop reports 0 on the next
    // tick.
    EXPECT_EQ(batch.at(0).at(0).toInt(), 1);
    EXPECT_EQ(client.batchShownNumber.load(), 17);
    client.slot_OnTimmer();
    ASSERT_EQ(batch.count(), 2);
    EXPECT_EQ(batch.at(1).at(0).toInt(), 0);
    client.slot_OnTimmer();  // a batch given up ends as a batch, with its own value
    ASSERT_EQ(batch.count(), 3);
    EXPECT_EQ(batch.at(2).at(0).toInt(), LinelaserClient::kBatchGivenUp);
    client.slot_OnTimmer();
    EXPECT_EQ(conn.count(), 1);
    client.slot_OnTimmer();
    EXPECT_EQ(closed.count(), 1);
    client.slot_OnTimmer();  // empty queue: nothing
    // Seven signals in all: two data, three batch, one conn and one close, and the tick on the
    // empty queue added none.
    EXPECT_EQ(data.count() + batch.count() + conn.count() + closed.count(), 7);
}

TEST(ClientEvents, TwoWordsPostedAtOnceArriveOnTwoTicksOfTheTimer) {
    LinelaserClient client;
    ClientTimings timings;
    // A real 30 ms tick: the first wait returns after one signal while the second word still waits
    // for the next tick.
    timings.eventTickMs = 30;
    client.setTimings(timings);
    QSignalSpy data(&client, &LinelaserClient::signal_recv_type_datas);
    client.pushEvent("oneimg");
    client.pushEvent("oneline");
    ASSERT_TRUE(data.wait(1000));
    EXPECT_EQ(data.count(), 1);
    ASSERT_TRUE(data.wait(1000));
    ASSERT_EQ(data.count(), 2);
    EXPECT_EQ(data.at(0).at(0).toInt(), 1);
    EXPECT_EQ(data.at(1).at(0).toInt(), 0);
}

TEST(ClientCore, StartsWithTheDocumentedValues) {
    LinelaserClient client;
    EXPECT_FALSE(client.connected);
    EXPECT_EQ(client.deviceId, 0);
    EXPECT_EQ(client.settingType, 0x10);
    EXPECT_DOUBLE_EQ(client.zUpperMm, 6.0);
    EXPECT_DOUBLE_EQ(client.zLowerMm, -6.0);
    EXPECT_DOUBLE_EQ(client.xPitchMm, 200.0);
    EXPECT_DOUBLE_EQ(client.halfWidthMm, 8.0);
    EXPECT_FLOAT_EQ(client.exportScale, 1.0f);
    // Both batch buffers are sized for 50000 rows from construction, before any batch length is
    // configured.
    EXPECT_EQ(client.batchHeights.size(), 50000u);
    EXPECT_EQ(client.batchIntensity.size(), 50000u);
    EXPECT_EQ(client.displayRange.yMax, 30000);
    EXPECT_EQ(client.displayRange.yMin, 1);
    EXPECT_FALSE(client.displayRange.fixedRange);
    EXPECT_TRUE(client.eventTimer.isActive());
    EXPECT_EQ(client.eventTimer.interval(), 30);
    // -1 is what the open tests read once the sensor is closed, so a fresh client holds no cached
    // value for register 149.
    EXPECT_EQ(client.cachedRegister(149), -1);
}

// Only three or five dotted parts are tried. Both give 2 without connecting or starting the
// heartbeat thread, yet ip keeps the last text given.
TEST(ClientCore, AnAddressOfOtherThanFourPartsIsRefusedAtOnce) {
    LinelaserClient client;
    EXPECT_EQ(client.open("127.0.0", 7), 2);
    EXPECT_EQ(client.open("127.0.0.1.5", 7), 2);
    EXPECT_EQ(client.ip, "127.0.0.1.5");
    EXPECT_FALSE(client.connected);
    EXPECT_FALSE(client.heartbeatThread.joinable());
}

}  // namespace

#include "sensor_client/batch_window.h"
#include "sensor_client/raw_image_rules.h"

namespace {

// Column 500 with a width of 500 at 2.0 points per column: first = 500 x 2 = 1000 and last = (500
// + 500) x 2 - 1 = 1999, both ends inclusive.
TEST(BatchWindow, TakesTheRegionOfInterestInProfilePoints) {
    const BatchWindow window = batchWindow(500, 500, 2.0);
    EXPECT_EQ(window.first, 1000);
    EXPECT_EQ(window.last, 1999);
    EXPECT_FALSE(window.contains(999));
    EXPECT_TRUE(window.contains(1000));
    EXPECT_TRUE(window.contains(1999));
    EXPECT_FALSE(window.contains(2000));
    EXPECT_FALSE(batchWindow(1, 0, 1.5625).contains(1));  // width 0: last lies before first
}

// 0xFFFFFFFF x 2.93 is far above INT32_MAX, so first is held as int64 and firstColumn() clamps it
// to INT32_MAX. No point of a 6000-point profile falls inside.
TEST(BatchWindow, UnreadableRegistersGiveAWindowBeyondEveryPointWithoutOverflow) {
    const BatchWindow window = batchWindow(0xFFFFFFFFu, 0xFFFFFFFFu, 2.9296875);
    EXPECT_GT(window.first, int64_t{INT32_MAX});
    EXPECT_FALSE(window.contains(0));
    EXPECT_FALSE(window.contains(5999));
    EXPECT_EQ(window.firstColumn(), INT32_MAX);
    // A width of 0 at column 0 leaves last at -1: every point, compared unsigned.
    const BatchWindow empty = batchWindow(0, 0, 2.0);
    EXPECT_TRUE(empty.contains(0));
    EXPECT_TRUE(empty.contains(5999));
}

// The results are the value divided by 100 (12825 gives 128.25, 25599 gives 255.99). Zero, or
// anything from 256 x 100 = 25600 up, gives the last row, 255, while -100 gives -1.
TEST(RawImagePeakRow, NoPeakOrOneBeyondTheImageIsTheLastRow) {
    EXPECT_FLOAT_EQ(rawImagePeakRow(0, 256), 255.0f);
    EXPECT_FLOAT_EQ(rawImagePeakRow(25600, 256), 255.0f);
    EXPECT_FLOAT_EQ(rawImagePeakRow(30000, 256), 255.0f);
    EXPECT_FLOAT_EQ(rawImagePeakRow(25599, 256), 255.99f);
    EXPECT_FLOAT_EQ(rawImagePeakRow(12825, 256), 128.25f);
    EXPECT_FLOAT_EQ(rawImagePeakRow(-100, 256), -1.0f);
}

// Each name is created on disk before the next is asked for, so the second and third calls must
// find the stamp taken and add _1, then _2.
TEST(RawImageFileName, ImagesOfOneMillisecondKeepEachTheirOwnFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString stamp = QStringLiteral("2026-12-10_21-30-00-123");
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const QString name = rawImageFileName(folder.path(), stamp);
        ASSERT_FALSE(names.contains(name)) << name.toStdString();
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        names << name;
    }
    EXPECT_EQ(names[0], folder.path() + "/" + stamp + ".bmp");
    EXPECT_EQ(names[1], folder.path() + "/" + stamp + "_1.bmp");
    EXPECT_EQ(names[2], folder.path() + "/" + stamp + "_2.bmp");
}

}  // namespace

namespace {

// Every one of the 4096 points is checked for each window, including the zero-width one whose last
// of -1 takes every point and the overflowing one that takes none.
TEST(BatchWindow, ThePointsInsideAgreeWithContains) {
    for (const BatchWindow& window : {batchWindow(500, 500, 2.0), batchWindow(0, 0, 2.0), batchWindow(0, 2048, 2.0),
                                      batchWindow(3000, 10, 2.0), batchWindow(0xFFFFFFFFu, 5, 2.9296875)}) {
        int lo = 0, hi = 0;
        window.insideOf(4096, &lo, &hi);
        for (int j = 0; j < 4096; ++j) EXPECT_EQ(window.contains(j), j >= lo && j <= hi) << window.first << " " << j;
    }
}

}  // namespace
