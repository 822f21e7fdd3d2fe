/*
 * Pure helpers behind the device functions. They turn cached register values, raw reply bytes,
 * mode numbers and batch answers into the values those functions return. They touch no sensor and
 * share no state, so each can be called on its own, in any order.
 */
#include "sensor_interface/registry/device_functions_rules.h"

#include <cstring>

#include "sensor_interface/status_codes.h"

namespace device_rules {

namespace {
// A status reply is 11 bytes, with the word at offset 1 (two bytes) and the value at offset 5
// (four bytes), so bytes 0, 3, 4, 9 and 10 are never read.
constexpr std::size_t kReplySize = 11;
constexpr std::size_t kWordOffset = 1;
constexpr std::size_t kValueOffset = 5;
}  // namespace

bool isSeries4New(char series, uint32_t register166) {
    // Only the low 16 bits count: 0x00017018 has low bits 28696, one above the limit, so a series
    // '4' head reporting it is new.
    return series == '4' && (register166 & 0xFFFFu) > kSeries4NewFirmware;
}

bool isNewSeries(char series) { return series != '3' && series != '4'; }

int64_t packGeometry(int32_t columns, int32_t points) {
    // Each half goes through uint32_t first, so a negative points value cannot sign-extend over
    // the columns half; 3200 columns and 1600 points give (3200 << 32) | 1600.
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(columns)) << 32) |
                                static_cast<uint32_t>(points));
}

std::optional<StatusReply> decodeStatusReply(const uint8_t* reply, std::size_t size) {
    if (reply == nullptr || size != kReplySize) return std::nullopt;
    StatusReply status;
    std::memcpy(&status.word, reply + kWordOffset, sizeof status.word);
    std::memcpy(&status.value, reply + kValueOffset, sizeof status.value);
    return status;
}

std::optional<TriggerModeWrites> triggerModeWrites(int mode) {
    switch (mode) {
    case 0: return TriggerModeWrites{0, 1, 3};
    case 1: return TriggerModeWrites{1, 0, 1};
    default: return std::nullopt;
    }
}

SettingsWordPairs pairsOfWords(const std::vector<uint32_t>& words) {
    SettingsWordPairs pairs;
    pairs.reserve(words.size());
    for (uint32_t word : words) pairs.emplace_back(0u, word);
    return pairs;
}

std::vector<uint32_t> wordsOfPairs(const SettingsWordPairs& pairs) {
    std::vector<uint32_t> words;
    words.reserve(pairs.size());
    for (const auto& pair : pairs) words.push_back(pair.second);
    return words;
}

bool isLoggedLiveFailure(int status) { return status != HVQ5_RC_OK && status != HVQ5_RC_NOT_ALLOWED; }

std::string liveFailureLine(const char* what, int id, int status) {
    return std::string(what) + "[" + std::to_string(id) + "]: " + std::to_string(status);
}

BatchFate batchFate(data_channel::BatchRequests::Answer answer, bool renewedSince) {
    using Answer = data_channel::BatchRequests::Answer;
    switch (answer) {
        case Answer::Ended: return BatchFate::Ended;
        case Answer::Lost: return BatchFate::StartLost;
        case Answer::BrokeOff: return BatchFate::BrokeOff;
        case Answer::None: break;
    }
    // Only None leaves the choice to the renewal test, so an Ended, Lost or BrokeOff answer wins
    // even after a renewal.
    return renewedSince ? BatchFate::LinkRenewed : BatchFate::Pending;
}

}  // namespace device_rules
