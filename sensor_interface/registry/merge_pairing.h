#pragma once
// Which batch of one head goes with which of the other: the rule the merge
// thread pairs the heads' batches by, apart from the thread.
//
// Both heads of a pair count their batches alike, and every frame's header
// carries its batch's number (batchtimes). The oldest batch of each head is
// paired with the other's when their numbers agree. When they differ, the
// lower one's partner never came (the other head missed that batch: a start
// it never saw or that never reached it, a link down across it): that batch
// has no partner and goes alone, and the next ones are compared. So a head
// that misses a batch costs that batch, never the pairing of the batches
// after it.
//
// A batch without a whole frame has no number: it is paired in order once it
// has closed. Numbers further apart than any queue of missed batches could
// be (a head that restarted its count) are taken as a new count: the batches
// are paired in order, and the difference is what agreeing means from then on.
#include <cstdint>

#include "sensor_interface/registry/merge_slot.h"

enum class PairDecision {
    Wait,            // too little known yet: more of a batch is still to come
    Pair,            // the two oldest batches go together
    FirstUnpaired,   // the first head's oldest batch has no partner
    SecondUnpaired,  // the second head's oldest batch has no partner
};

class MergePairing {
public:
    // Farther apart than this, two batch numbers are not a batch missed but a new count.
    static constexpr int64_t kLargestMiss = 8;

    // How the oldest batches of the two heads stand to each other. A Pair
    // learns what agreeing numbers are from then on.
    PairDecision decide(const HeadBatch& first, const HeadBatch& second);

    // The second head's number minus the first's, for batches that go together.
    int64_t offset() const { return offset_; }

private:
    int64_t offset_ = 0;
};
