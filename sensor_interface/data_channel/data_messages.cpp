/*
 * Pure functions that decode the data channel's bytes: fixed-endian readers feed the frame header
 * and info message parsers, messageTag and classifyTag identify a cut message, and the layout
 * functions check a frame's length and parts against the info message in force. refusedFrames
 * counts how many batch places a rejected or dropped run of bytes stood for, by stepping through
 * it one frame length at a time and looking for frame tags. Nothing here keeps state: callers pass
 * in the message bounds and the info message.
 */
#include "sensor_interface/data_channel/data_messages.h"

#include <algorithm>
#include <cstring>

namespace {

// Little-endian reads serve info and tick payloads; the big-endian ones below serve the frame
// header.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint64_t be64(const uint8_t* p) {
    return (static_cast<uint64_t>(be32(p)) << 32) | be32(p + 4);
}

}  // namespace

// Only offsets 0 to 21 of the 32 header bytes are read; the timestamp is two big-endian 32-bit
// halves joined.
FrameHeader parse_frame_header(const uint8_t* header) {
    FrameHeader h;
    h.batchtimes = be32(header);
    h.frame = be32(header + 4);
    h.byte8 = header[8];
    h.byte9 = header[9];
    h.encoder = be32(header + 10);
    h.timestamp = be64(header + 14);
    return h;
}

namespace data_channel {

bool endsMessage(const uint8_t* data, size_t size) {
    // The size test runs before memcmp, so a terminator with five or fewer bytes before it (11
    // bytes in all) never ends a message.
    return size > kShortestMessageCut &&
           std::memcmp(data + size - kTerminatorSize, kTerminator, kTerminatorSize) == 0;
}

bool isHeartbeat(const uint8_t* data, size_t size) {
    // Only the tail is compared; the byte after "heartbea" is not.
    return size >= kHeartbeatTailSize && endsMessage(data, size) &&
           std::memcmp(data + size - kHeartbeatTailSize, "heartbea", 8) == 0;
}

MessageTag messageTag(const uint8_t* data, size_t size) {
    MessageTag tag;
    size_t i = 0;
    // Scanning stops at the first comma and skips zero bytes, so a zero-padded tag still matches;
    // with no comma, payloadPos is size and the payload is empty.
    for (; i < size && data[i] != ','; ++i) {
        if (data[i] != 0) tag.text.push_back(static_cast<char>(data[i]));
    }
    tag.payloadPos = i < size ? i + 1 : size;
    return tag;
}

MessageKind classifyTag(const std::string& tag) {
    if (tag == "info") return MessageKind::Info;
    // Frames are matched by substring, so numbered tags such as "algdat1" or "algdat12" all
    // classify as Frame.
    if (tag.size() >= 6 && tag.find("algdat") != std::string::npos) return MessageKind::Frame;
    if (tag == "MESSTA") return MessageKind::BatchStart;
    if (tag == "ticktime") return MessageKind::Tick;
    if (tag == "MESSTP") return MessageKind::BatchStop;
    return MessageKind::Other;
}

std::optional<InfoMessage> parseInfo(const uint8_t* data, size_t size) {
    if (size < kInfoMinLength) return std::nullopt;
    // The payload is read from offset 5 whatever the tag looks like.
    const uint8_t* p = data + kInfoPayloadOffset;
    InfoMessage info;
    // Offsets are relative to p; horizon_offset at p+45 reads data[50] and data[51], which is why
    // 52 bytes suffice.
    info.batchpoints = le16(p + 0);
    info.xpitch = le32(p + 2);
    info.intensity = p[6];
    info.reserved12 = le32(p + 7);
    info.horizon_length = le16(p + 11);
    info.reserved18 = le16(p + 13);
    info.reserved20 = p[15];
    info.value_width = p[16];
    for (int i = 0; i < 4; ++i) info.reserved22[i] = le32(p + 17 + 4 * i);
    info.reserved38 = le32(p + 33);
    info.reserved42 = le32(p + 37);
    info.reserved46 = le32(p + 41);
    info.horizon_offset = le16(p + 45);
    return info;
}

size_t expectedFrameLength(const InfoMessage& info) {
    return frameLength(info, static_cast<size_t>(info.bytesPerValue()));
}

FrameLayout frameLayout(size_t payloadPos, const InfoMessage& info, size_t bytesPerValue) {
    const size_t n = info.horizon_length;
    FrameLayout layout;
    layout.header = payloadPos;
    layout.intensity = payloadPos + kFrameHeaderSize;
    // Example: payloadPos 8, horizon_length 100, intensity on and 2 bytes a value give header 8,
    // intensity 40, values 140 and valueBytes 200, so the terminator starts at 340 and the message
    // is 346 bytes, matching frameLength.
    layout.values = layout.intensity + (info.intensity ? n : 0);
    layout.valueBytes = n * bytesPerValue;
    return layout;
}

bool frameFits(size_t messageSize, size_t payloadPos, const InfoMessage& info, size_t bytesPerValue) {
    const FrameLayout layout = frameLayout(payloadPos, info, bytesPerValue);
    return layout.values + layout.valueBytes + kTerminatorSize <= messageSize;
}

size_t frameLength(const InfoMessage& info, size_t bytesPerValue) {
    const size_t n = info.horizon_length;
    return kFrameFixedLength + n * bytesPerValue + (info.intensity ? n : 0);
}

bool isValidFrame(size_t messageSize, size_t payloadPos, const InfoMessage& info, int columnCount,
                  size_t bytesPerValue) {
    if (messageSize < expectedFrameLength(info)) return false;
    // A tag longer than eight bytes shifts the payload: its parts must still
    // end where the terminator begins, neither before nor after. A frame
    // without points (before any info message) is taken at any length.
    const FrameLayout layout = frameLayout(payloadPos, info, bytesPerValue);
    const size_t end = layout.values + layout.valueBytes + kTerminatorSize;
    // With the example above but a nine-byte tag, payloadPos 9 makes end 347, so only a 347-byte
    // message passes; without points, the message may run past end.
    if (info.horizon_length > 0 ? end != messageSize : end > messageSize) return false;
    // horizon_offset plus horizon_length may equal columnCount but not exceed it.
    return static_cast<int>(info.horizon_offset) + static_cast<int>(info.horizon_length) <= columnCount;
}

bool isValidFrame(size_t messageSize, size_t payloadPos, const InfoMessage& info, int columnCount) {
    return isValidFrame(messageSize, payloadPos, info, columnCount, static_cast<size_t>(info.bytesPerValue()));
}

namespace {

// A frame from the first byte on, and the frames glued to it.
int framesFrom(const uint8_t* data, size_t size, size_t frameLength) {
    int frames = 1;
    // A frame's tag is short: its comma comes within the first few bytes.
    constexpr size_t kTagSpan = 16;
    // A zero frameLength skips the loop and yields one frame; otherwise each step checks only the
    // first 16 bytes at a frame boundary and stops at the first non-frame tag, so 700 bytes with
    // frameLength 346 check offsets 346 and 692.
    for (size_t at = frameLength; frameLength > 0 && at < size; at += frameLength) {
        const MessageTag tag = messageTag(data + at, std::min(size - at, kTagSpan));
        if (classifyTag(tag.text) != MessageKind::Frame) break;
        ++frames;
    }
    return frames;
}

// Where the first frame tag begins at or after `from` (size: nowhere).
size_t findFrameTag(const uint8_t* data, size_t size, size_t from) {
    static constexpr char kFrameTag[] = "algdat";
    constexpr size_t kFrameTagSize = sizeof(kFrameTag) - 1;
    for (size_t at = from; at + kFrameTagSize <= size; ++at) {
        // memchr jumps to the next 'a'; after a failed compare the loop's ++at moves past it, and
        // the search range keeps six bytes available for memcmp.
        const void* hit = std::memchr(data + at, kFrameTag[0], size - at - kFrameTagSize + 1);
        if (!hit) break;
        at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
        if (std::memcmp(data + at, kFrameTag, kFrameTagSize) == 0) return at;
    }
    return size;
}

// Bytes that begin a frame's tag and end before it is whole.
bool beginsFrameTag(const uint8_t* data, size_t size) {
    static constexpr char kFrameTag[] = "algdat";
    // Only 1 to 5 matching bytes count: a whole six-byte tag is not a partial one.
    return size > 0 && size < sizeof(kFrameTag) - 1 && std::memcmp(data, kFrameTag, size) == 0;
}

}  // namespace

int refusedFrames(const uint8_t* data, size_t size, size_t frameLength, MessageKind kind, size_t payloadPos) {
    if (kind == MessageKind::Frame) return framesFrom(data, size, frameLength);
    // The cases are tried in order; Other bytes that fail both tests fall through to the tag
    // search below like any other kind.
    if (kind == MessageKind::Other && beginsFrameTag(data, size)) return 1;
    if (kind == MessageKind::Other && (size == frameLength || framesFrom(data, size, frameLength) > 1))
        return framesFrom(data, size, frameLength);
    // The search starts after the bytes' own tag, clamped to size when payloadPos lies past it, so
    // that tag is not counted.
    const size_t swallowed = findFrameTag(data, size, std::min(payloadPos, size));
    return swallowed < size ? framesFrom(data + swallowed, size - swallowed, frameLength) : 0;
}

std::optional<uint32_t> parseTick(const uint8_t* data, size_t size, size_t payloadPos) {
    // Testing payloadPos > size first keeps size - payloadPos from wrapping; four value bytes plus
    // the six terminator bytes must follow.
    if (payloadPos > size || size - payloadPos < 4 + kTerminatorSize) return std::nullopt;
    return le32(data + payloadPos);
}

}  // namespace data_channel
