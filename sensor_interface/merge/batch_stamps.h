#pragma once
// What a head's own time stamps say of one of its batches so far: the stamps
// of its first and last whole frames and their places. The head stamps each
// frame when it measures it, so these say when the head measured the batch,
// whatever held its bytes on the way to the host.
#include <cstdint>

struct BatchStamps {
    bool known = false;                      // a whole frame was handed over
    uint64_t first = 0, last = 0;            // the first and the last whole frame's stamps
    uint64_t firstPlace = 0, lastPlace = 0;  // their places in the batch (0: its first frame)
    // No whole frame stamped earlier than the one before (a clock coarser
    // than the line stamps two frames alike).
    bool rising = true;

    // A whole frame at `place` (places only grow) stamped `stamp`.
    void take(uint64_t stamp, uint64_t place) {
        if (!known) {
            known = true;
            first = last = stamp;
            firstPlace = lastPlace = place;
            return;
        }
        if (stamp < last) rising = false;
        last = stamp;
        lastPlace = place;
    }
};
