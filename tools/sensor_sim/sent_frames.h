#pragma once
// What a simulated head put into each frame's header as it sent it, for
// tests to check what came out of the interface against, a witness the code
// under test cannot reach: a BatchPlan's onFrameSent hears every frame, and a
// SentFrameRecord keeps the latest of them.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace sensor_sim {

struct SentFrame {
    uint32_t batchNumber = 0;  // the head's own count
    uint32_t frameNumber = 0;
    uint32_t encoder = 0;
    uint64_t timestamp = 0;
};

using FrameSentListener = std::function<void(const SentFrame& frame)>;

// Keeps the last `capacity` frames a head sent, in the order sent. The
// listener it gives shares its store, so it may outlive the record.
class SentFrameRecord {
public:
    static constexpr size_t kDefaultCapacity = size_t{1} << 18;

    explicit SentFrameRecord(size_t capacity = kDefaultCapacity);

    FrameSentListener listener() const;
    std::vector<SentFrame> frames() const;
    // The latest frame sent with these numbers (a head counts its batches
    // from 1 again after a restart); none when it was not sent or is no
    // longer kept.
    std::optional<SentFrame> find(uint32_t batchNumber, uint32_t frameNumber) const;
    // The latest batch of that number, its frames in the order sent.
    std::vector<SentFrame> batch(uint32_t batchNumber) const;
    void clear();

private:
    struct Store {
        explicit Store(size_t capacity) : capacity(capacity) {}
        const size_t capacity;
        mutable std::mutex mutex;
        std::deque<SentFrame> frames;
    };
    std::shared_ptr<Store> store_;
};

}  // namespace sensor_sim
