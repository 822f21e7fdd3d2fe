#pragma once
// A head's batch as the pairing rule sees it (merge_pairing.h), shared by its witnesses.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sensor_interface/merge/batch_stamps.h"

namespace pairing {

using Clock = std::chrono::steady_clock;

// One batch of one head, as the merge knows it.
struct Batch {
    bool timed = false;          // its start was handed over (false: the merge came in during it)
    Clock::time_point start{};   // when its start reached the head's reader
    std::optional<uint32_t> number;  // the head's count of it, once a whole frame told it
    bool closed = false;
    bool ended = false;  // closed by its own end, not broken off
    // closed: when its last message reached the reader (its end, or the
    // start of the batch that broke it off).
    Clock::time_point lastArrival{};
    uint64_t frames = 0;     // frames handed over so far
    uint64_t announced = 0;  // frames its info message announced (0: not known)
    BatchStamps stamps;      // the head's own time stamps of its frames
};

// One head's oldest batch, and what follows it.
struct Head {
    std::optional<Batch> oldest;  // none: the head has handed over no batch to pair
    std::vector<Batch> later;  // its batches after the oldest whose start was handed over, in order
    // The earliest anything not yet handed over (a later start, the
    // oldest's end) can have reached the reader.
    Clock::time_point bound{};
    // When the head's data link was last renewed: nothing it sent before
    // arrives after.
    std::optional<Clock::time_point> renewedAt;
};

// What a witness says of the two oldest batches (first: the lower id's head).
enum class Says { Nothing, Pair, FirstAlone, SecondAlone, Wait };

inline Clock::duration magnitude(Clock::duration d) { return d < Clock::duration::zero() ? -d : d; }

// The middle value of a non-empty sequence (of two middle ones, the upper).
template <typename Values>
typename Values::value_type medianOf(const Values& values) {
    std::vector<typename Values::value_type> sorted(values.begin(), values.end());
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    return sorted[sorted.size() / 2];
}

// Appends the value, keeping only the newest `limit` ones.
template <typename T>
void keepLast(std::deque<T>& values, T value, size_t limit) {
    values.push_back(value);
    while (values.size() > limit) values.pop_front();
}

}  // namespace pairing
