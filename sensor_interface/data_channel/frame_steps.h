#pragma once
// What the steps of a frame in the frame pool do (frame_pool.h gives the
// steps and who runs them): the receiver's side of the hand-off.
namespace data_channel {

struct FrameJob;

class FrameSteps {
public:
    virtual ~FrameSteps() = default;
    // Worker steps: any number of frames at once, each in its own job.
    virtual void prepare(FrameJob& job) = 0;
    virtual void finish(FrameJob& job) = 0;
    // Consumer steps, in frame order. order() returns whether Finish follows.
    virtual bool order(FrameJob& job) = 0;
    virtual void complete(FrameJob& job) = 0;
    // Whether the frame's Order must wait until every frame before it is
    // complete (it works on what they leave behind).
    virtual bool ordersAfterOlder(const FrameJob& job) = 0;
};

}  // namespace data_channel
