#pragma once
// A test's way to make the processing of one frame fail, as memory running
// out fails it (std::bad_alloc), at one of its steps: the frame pool's
// Prepare, Order, Finish and Complete, or the same parts of a frame processed
// on the consumer alone. Not part of the interface other programs see.
#include <atomic>
#include <new>

namespace data_channel {

enum class FrameStep { None, Prepare, Order, Finish, Complete };

class FrameFault {
public:
    // From now on the step of the frame at this place of every batch (0-based,
    // refused frames counted) throws.
    void set(FrameStep step, int place) {
        place_ = place;
        step_ = step;
    }
    void clear() { step_ = FrameStep::None; }
    void check(FrameStep step, int place) const {
        if (step_.load(std::memory_order_relaxed) == step && place_.load(std::memory_order_relaxed) == place)
            throw std::bad_alloc();
    }

private:
    std::atomic<FrameStep> step_{FrameStep::None};
    std::atomic<int> place_{-1};
};

}  // namespace data_channel
