/*
 * Checks the byte-level rules the data channel reader applies to each message from the sensor. It
 * covers when a run of bytes ends a message, which tails count as a heartbeat, how the tag before
 * the first comma is read and classified, how info, frame header and tick payloads parse, and how
 * a frame's length is judged against the info message and the column count. Most cases build their
 * bytes with the sensor simulator's encoders, so the encoder and the parser are checked against
 * each other. The tables put one case on each side of every boundary byte count.
 */
#include "sensor_interface/data_channel/data_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sensor_sim/data_messages.h"

using namespace data_channel;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Sets only the fields frame length depends on and leaves the rest at their defaults: wide gives
// value_width 1 (4 bytes a value, 2 otherwise), intensity adds one byte a point, and firstColumn
// becomes horizon_offset for the column check.
InfoMessage infoFor(uint16_t points, bool wide, bool intensity, uint16_t firstColumn = 0) {
    InfoMessage info;
    info.horizon_length = points;
    info.value_width = wide ? 1 : 0;
    info.intensity = intensity ? 1 : 0;
    info.horizon_offset = firstColumn;
    return info;
}

}  // namespace

// The cases show endsMessage looks only at the length and the last six bytes: the exact,
// case-sensitive ",end\r\n" after more than eleven bytes. So twelve bytes made of two terminators
// pass, while eleven bytes or "END" fail.
TEST(DataMessages, CompleteMessageNeedsMoreThanElevenBytes) {
    struct Case {
        std::string bytes;
        bool complete;
    };
    const Case cases[] = {
        {"abcde,end\r\n", false},          // 11 bytes: not a cut
        {"abcdef,end\r\n", true},          // 12 bytes
        {",end\r\n,end\r\n", true},        // 12 bytes made of two terminators
        {"abcdefgh,end\r", false},         // terminator incomplete
        {"abcdefgh,END\r\n", false},
    };
    for (const Case& c : cases) {
        const Bytes b = bytesOf(c.bytes);
        EXPECT_EQ(endsMessage(b.data(), b.size()), c.complete) << c.bytes;
    }
}

// The cases show the check needs at least 15 bytes, with "heartbea" eight bytes before the
// terminator and the one byte between them skipped. A shifted tail ("heartbeats") or a 14-byte run
// fails, while any longer message ending that way passes.
TEST(DataMessages, HeartbeatComparesOnlyTheTail) {
    struct Case {
        std::string bytes;
        bool heartbeat;
    };
    const Case cases[] = {
        {"heartbeat,end\r\n", true},
        {"heartbeaX,end\r\n", true},              // the byte after "heartbea" is not compared
        {"info,xyzheartbeat,end\r\n", true},      // longer message, same tail
        {"heartbeat,end\r", false},               // no terminator yet
        {"heartbeats,end\r\n", false},            // tail shifted by one
        {"hearxbeat,end\r\n", false},
        {"eartbeat,end\r\n", false},              // 14 bytes
    };
    for (const Case& c : cases) {
        const Bytes b = bytesOf(c.bytes);
        EXPECT_EQ(isHeartbeat(b.data(), b.size()), c.heartbeat) << c.bytes;
    }
    // The simulator's own heartbeat must pass too, or the reader would queue every beat the
    // simulator sends.
    const Bytes simBeat = sensor_sim::encodeHeartbeat();
    EXPECT_TRUE(isHeartbeat(simBeat.data(), simBeat.size()));
}

// The tag text is everything before the first comma with zero bytes dropped, but payloadPos counts
// raw bytes. For {0,0,"MESSTA",...}, 2 zeros + 6 letters + the comma give 9. With no comma,
// payloadPos is the size, 7 for "noComma".
TEST(DataMessages, TagDropsZeroBytesAndPayloadCountsThem) {
    struct Case {
        Bytes bytes;
        std::string tag;
        size_t payloadPos;
    };
    const Case cases[] = {
        {bytesOf("info,abc,end\r\n"), "info", 5},
        {Bytes{'i', 0, 'n', 'f', 'o', ',', 'x'}, "info", 6},
        {Bytes{0, 0, 'M', 'E', 'S', 'S', 'T', 'A', ',', 'O', 'K'}, "MESSTA", 9},
        {bytesOf(",end\r\n"), "", 1},
        {bytesOf("noComma"), "noComma", 7},
    };
    for (const Case& c : cases) {
        const MessageTag tag = messageTag(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(tag.text, c.tag);
        EXPECT_EQ(tag.payloadPos, c.payloadPos) << c.tag;
    }
}

// The cases show "info" must match the whole tag ("info2" is Other), any tag containing "algdat"
// is a frame, and the batch markers and "ticktime" match exactly and case-sensitively. An empty
// tag is Other.
TEST(DataMessages, ClassificationFollowsTheTestOrder) {
    struct Case {
        std::string tag;
        MessageKind kind;
    };
    const Case cases[] = {
        {"info", MessageKind::Info},
        {"info2", MessageKind::Other},
        {"algdat1", MessageKind::Frame},
        {"algdat", MessageKind::Frame},
        {"XalgdatY", MessageKind::Frame},
        {"algda", MessageKind::Other},
        {"MESSTA", MessageKind::BatchStart},
        {"ticktime", MessageKind::Tick},
        {"MESSTP", MessageKind::BatchStop},
        {"messtp", MessageKind::Other},
        {"", MessageKind::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(classifyTag(c.tag), c.kind) << c.tag;
}

// Each field gets a distinct non-default value, so a field read from the wrong offset cannot still
// match.
TEST(DataMessages, InfoFieldsMatchTheSensorsEncoding) {
    sensor_sim::DataInfo sent;
    sent.framesPerBatch = 1200;
    sent.xPitch = 2500;
    sent.intensity = true;
    sent.points = 1920;
    sent.wideValues = true;
    sent.firstColumn = 64;
    const Bytes message = sensor_sim::encodeInfo(sent);
    ASSERT_EQ(message.size(), 58u);

    const std::optional<InfoMessage> info = parseInfo(message.data(), message.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->batchpoints, 1200);
    EXPECT_EQ(info->xpitch, 2500u);
    EXPECT_EQ(info->intensity, 1);
    EXPECT_EQ(info->horizon_length, 1920);
    EXPECT_EQ(info->value_width, 1);
    EXPECT_EQ(info->horizon_offset, 64);
}

// 52 is the least length parseInfo takes, so a full default info message is cut to each side of
// it.
TEST(DataMessages, InfoOfFiftyTwoBytesIsTakenFiftyOneIsNot) {
    const Bytes full = sensor_sim::encodeInfo(sensor_sim::DataInfo{});
    EXPECT_TRUE(parseInfo(full.data(), 52));
    EXPECT_FALSE(parseInfo(full.data(), 51));
}

// Every field holds distinct bytes, so a swapped byte order or a shifted field breaks the match.
// The header is read from byte 8, where the frame cases below put the payload after an eight-byte
// tag and comma.
TEST(DataMessages, FrameHeaderIsBigEndian) {
    sensor_sim::DataFrame frame;
    frame.batchNumber = 0x01020304;
    frame.frameNumber = 77;
    frame.encoder = 0xA0B0C0D0;
    frame.timestamp = 0x1122334455667788ull;
    const Bytes message = sensor_sim::encodeFrame(frame);
    const FrameHeader header = parse_frame_header(message.data() + 8);
    EXPECT_EQ(header.batchtimes, 0x01020304u);
    EXPECT_EQ(header.frame, 77u);
    EXPECT_EQ(header.encoder, 0xA0B0C0D0u);
    EXPECT_EQ(header.timestamp, 0x1122334455667788ull);
}

// 46 fixed bytes plus, for each point, 2 bytes (or 4 when wide) and one intensity byte. For 100
// points that is 46+200=246, 46+400=446 and 46+400+100=546.
TEST(DataMessages, ExpectedFrameLengthCountsWidthAndIntensity) {
    EXPECT_EQ(expectedFrameLength(infoFor(0, false, false)), 46u);
    EXPECT_EQ(expectedFrameLength(infoFor(100, false, false)), 246u);
    EXPECT_EQ(expectedFrameLength(infoFor(100, true, false)), 446u);
    EXPECT_EQ(expectedFrameLength(infoFor(100, true, true)), 546u);
}

// The cases show a frame must be exactly its expected length, plus one byte for each byte
// payloadPos lies past 8 (payloadPos 9 needs 247), while a payloadPos below 8 counts as 8.
// horizon_offset + horizon_length must not pass the columns (2000+48=2048 fits, 2000+49 does not).
// Before any info, with 0 points, 46 bytes is a minimum rather than an exact length.
TEST(DataMessages, FrameValidityAtEachBoundary) {
    const int columns = 2048;
    struct Case {
        const char* what;
        InfoMessage info;
        size_t size;
        size_t payloadPos;
        bool valid;
    };
    const Case cases[] = {
        {"no info yet: 46 bytes, 0 points", InfoMessage{}, 46, 8, true},
        {"no info yet: 45 bytes", InfoMessage{}, 45, 8, false},
        {"no info yet: longer, still 0 points", InfoMessage{}, 60, 8, true},
        {"16-bit at minimum", infoFor(100, false, false), 246, 8, true},
        {"16-bit one short", infoFor(100, false, false), 245, 8, false},
        {"16-bit one long", infoFor(100, false, false), 247, 8, false},
        {"32-bit with intensity at minimum", infoFor(100, true, true), 546, 8, true},
        {"32-bit with intensity one short", infoFor(100, true, true), 545, 8, false},
        {"32-bit with intensity one long", infoFor(100, true, true), 547, 8, false},
        {"columns exactly full", infoFor(48, false, false, 2000), 46 + 96, 8, true},
        {"one column too many", infoFor(49, false, false, 2000), 46 + 98, 8, false},
        {"long tag shifts the values past the end", infoFor(100, false, false), 246, 9, false},
        {"long tag with room for the shift", infoFor(100, false, false), 247, 9, true},
        {"long tag and one byte more", infoFor(100, false, false), 248, 9, false},
        {"short tag counts as eight bytes", infoFor(100, false, false), 245, 7, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidFrame(c.size, c.payloadPos, c.info, columns), c.valid) << c.what;
    // The same column rule at 848 columns: 801+48=849 is one too many, 800+48=848 fits exactly.
    EXPECT_FALSE(isValidFrame(46 + 96, 8, infoFor(48, false, false, 801), 848));
    EXPECT_TRUE(isValidFrame(46 + 96, 8, infoFor(48, false, false, 800), 848));
    // Fixed-point rows carry 4 bytes a value whatever the info message says:
    // judged by the bytes read, a frame of 16-bit length is short of them.
    EXPECT_EQ(frameLength(infoFor(100, false, false), 4), 446u);
    // The optional last argument sets the bytes a value and overrides the width in the info
    // message, so 446 bytes is valid only when 4 is given.
    EXPECT_TRUE(isValidFrame(446, 8, infoFor(100, false, false), columns, 4));
    EXPECT_FALSE(isValidFrame(446, 8, infoFor(100, false, false), columns));
    EXPECT_FALSE(isValidFrame(246, 8, infoFor(100, false, false), columns, 4));
}

// For both widths, a 2048-point frame with intensity from the simulator is exactly its expected
// length and valid against 2048 columns. Only the wide frame satisfies a reader that wants 4 bytes
// a point.
TEST(DataMessages, SensorFramesAreValidAndFitFourBytesOnlyWhenWide) {
    for (bool wide : {false, true}) {
        sensor_sim::DataInfo sent;
        sent.points = 2048;
        sent.intensity = true;
        sent.wideValues = wide;
        const Bytes infoBytes = sensor_sim::encodeInfo(sent);
        const InfoMessage info = *parseInfo(infoBytes.data(), infoBytes.size());
        const Bytes frame = sensor_sim::encodeFrame(sensor_sim::sceneFrame(sent, 1, 0));
        const MessageTag tag = messageTag(frame.data(), frame.size());
        EXPECT_EQ(frame.size(), expectedFrameLength(info));
        EXPECT_TRUE(isValidFrame(frame.size(), tag.payloadPos, info, 2048));
        // A reader that wants 4 bytes per point must not take a 16-bit frame.
        EXPECT_EQ(frameFits(frame.size(), tag.payloadPos, info, 4), wide);
    }
}

// parseTick reads the value starting at payloadPos and gives nullopt when nothing lies before the
// terminator. At 9 in "ticktime,,end\r\n" it meets the terminator's comma, and 100 lies past the
// end.
TEST(DataMessages, TickValueMustLieBeforeTheTerminator) {
    const Bytes tick = sensor_sim::encodeTick(0xDEADBEEF);
    const size_t payload = messageTag(tick.data(), tick.size()).payloadPos;
    EXPECT_EQ(parseTick(tick.data(), tick.size(), payload), std::optional<uint32_t>(0xDEADBEEF));
    const Bytes empty = bytesOf("ticktime,,end\r\n");
    EXPECT_FALSE(parseTick(empty.data(), empty.size(), 9));
    EXPECT_FALSE(parseTick(empty.data(), empty.size(), 100));
}

// The frames that bytes not taken as a frame hold, each keeping its place:
// the sensor's messages spoilt on the way, and bytes the reader dropped.
TEST(DataMessages, RefusedBytesCountTheFramesTheyHold) {
    // Forty points with intensity make one frame, whose length is the unit refusedFrames measures
    // the refused bytes against.
    sensor_sim::DataInfo sent;
    sent.points = 40;
    sent.intensity = true;
    const Bytes frame = sensor_sim::encodeFrame(sensor_sim::sceneFrame(sent, 1, 0));
    const size_t length = frame.size();
    // A terminator spoilt so that what follows it is glued on.
    const auto spoilt = [](Bytes message) {
        // size-5 is the 'e' of ",end\r\n", and endsMessage is case-sensitive, so the following
        // message's bytes join this one.
        message[message.size() - 5] = 'E';
        return message;
    };
    const auto join = [](std::vector<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts) sensor_sim::append(all, part);
        return all;
    };
    // Index 3 turns the frame tag into "alg#at1", which classifies as Other. The expected counts
    // show the frame is still counted.
    Bytes garbledTag = frame;
    garbledTag[3] = '#';
    const Bytes halfFrame(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length / 2));
    const struct {
        const char* what;
        Bytes bytes;
        int frames;
    } cases[] = {
        {"a frame refused", frame, 1},
        {"a frame and the one a spoilt terminator glued to it", join({spoilt(frame), frame}), 2},
        {"a frame whose tag was spoilt", garbledTag, 1},
        {"... and the frame glued to it", join({spoilt(garbledTag), frame}), 2},
        {"another message's tag spoilt", bytesOf("MES#TA,OK,end\r\n"), 0},
        {"... with the first frame glued to it", join({spoilt(bytesOf("MES#TA,OK,end\r\n")), frame}), 1},
        {"a start", sensor_sim::encodeBatchStart(), 0},
        {"a start with the first frame glued to it", join({spoilt(sensor_sim::encodeBatchStart()), frame}), 1},
        {"... and the second", join({spoilt(sensor_sim::encodeBatchStart()), spoilt(frame), frame}), 2},
        {"an info message", sensor_sim::encodeInfo(sent), 0},
        {"an info message with a frame glued to it", join({spoilt(sensor_sim::encodeInfo(sent)), frame}), 1},
        {"a stop glued after the last frame", join({spoilt(frame), sensor_sim::encodeBatchStop()}), 1},
        {"the first half of a frame at a connection's end", halfFrame, 1},
        {"a frame and half the next", join({spoilt(frame), halfFrame}), 2},
        {"the second half of a frame", Bytes(frame.begin() + static_cast<std::ptrdiff_t>(length / 2), frame.end()), 0},
        {"a spoilt start before a heartbeat", bytesOf("MESSTA,OK,End\r\n"), 0},
        {"a frame cut within its tag", bytesOf("algd"), 1},
        {"... after its first byte", bytesOf("a"), 1},
        {"... after five", bytesOf("algda"), 1},
        {"the start of another tag", bytesOf("MESS"), 0},
        {"the start of an info message", bytesOf("info,"), 0},
    };
    // Each case passes its own bytes, one frame's length, and the kind and payload position read
    // from the bytes' own tag. The expected counts show a prefix of a frame tag ("a", "algd",
    // "algda") still holds one frame, a frame's second half holds none, and prefixes of other tags
    // ("MESS", "info,") hold none.
    for (const auto& c : cases) {
        const MessageTag tag = messageTag(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(refusedFrames(c.bytes.data(), c.bytes.size(), length, classifyTag(tag.text), tag.payloadPos), c.frames)
            << c.what;
    }
}

// The cases show a note is any non-empty run that endsMessage would not accept, and an empty run
// is never one. "ab,end\r\n" has a terminator but only 8 bytes, so it is a note.
TEST(DataMessages, OnlyACompleteMessageIsNoNoteOfDroppedBytes) {
    const Bytes start = sensor_sim::encodeBatchStart();
    EXPECT_FALSE(isDroppedBytesNote(start.data(), start.size()));
    EXPECT_FALSE(isDroppedBytesNote(nullptr, 0)) << "an empty message is the consumer's time-out";
    const Bytes partial = bytesOf("algdat1,\x01\x02");
    EXPECT_TRUE(isDroppedBytesNote(partial.data(), partial.size()));
    // A terminator within the first eleven bytes ends no message.
    const Bytes shortOne = bytesOf("ab,end\r\n");
    EXPECT_TRUE(isDroppedBytesNote(shortOne.data(), shortOne.size()));
}
