#pragma once
// The hand-off of one receiver's frames from its consumer thread to a few
// worker threads. Every frame takes four steps, in this order:
//
//   Prepare   the stages that depend on the frame alone;      any number at once
//   Order     what depends on the frames before it            in frame order,
//             (the temporal repair);                          one at a time
//   Finish    the stages after that (binning, z offsets,      any number at once
//             the batch rows); Order may say none is left;
//   Complete  the batch buffers, the merge hook, the          in frame order,
//             run-log lines.                                  one at a time
//
// The frames the temporal repair releases at the end of a batch come a few
// to a job, which starts at Finish. What each step does belongs to
// FrameSteps (the receiver); this pool owns who runs which step when, and who
// waits on what:
//
// - The consumer only submits frames (and the frames released at a batch's
//   end). It sleeps where it waits for messages; the pool wakes it there
//   (wakeConsumer) when jobs are free again after it ran out of them, and
//   when the last frame is complete.
// - The workers run every step. Order and Complete need the turn: the worker
//   that finds one ready while nobody holds the turn takes it and runs every
//   in-order step that is ready, oldest frame first, then goes back to the
//   other steps (Finish before Prepare: older frames first). So a frame
//   passes from step to step without a wake-up, usually on one worker.
// - A worker that is awake takes the next queued step once it is done with
//   its own; a sleeping one is woken only for the steps beyond one for each
//   awake worker. A stream that keeps the workers busy wakes nobody.
// - The consumer runs a step itself only when a worker step has waited
//   kHelpAfter without a worker taking it (the system holds the workers
//   back, which keep the ordinary priority): the frames never wait long.
//
// The jobs are a fixed few, so the frames held by the pool stay bounded.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sensor_interface/data_channel/frame_places.h"
#include "sensor_interface/data_channel/frame_steps.h"
#include "sensor_interface/data_channel/message_queue.h"
#include "sensor_interface/processing/frame_output_rows.h"
#include "sensor_interface/processing/profile_processor.h"

namespace data_channel {

struct FrameJob {
    enum class Kind { Frame, Released };
    Kind kind = Kind::Frame;

    // Set by the consumer when it submits a frame: the message and where the
    // parts of the frame lie in it.
    MessageQueue::Message message;
    size_t headerAt = 0, intensityAt = 0, valuesAt = 0;
    int mode = 0;
    int points = 0;  // points of the frame
    int startColumn = 0;
    bool intensity = false;
    int cameraRows = 0;
    int referenceRows[2] = {0, 0};
    std::shared_ptr<ProfileProcessor> processor;
    std::chrono::steady_clock::time_point submitted;
    int place = 0;  // its place in the batch (for the fault hook)

    // Prepare: the frame in the receiver's frame-area layout (laidOut), its
    // rows and grid points (-1: not processed).
    std::vector<uint32_t> area;
    bool laidOut = false;
    std::unique_ptr<FrameRows> rows;
    int count = -1;

    // Order for Finish.
    ProfileProcessor::Release release;
    int binning = 1;
    OutputRowRules rules;
    bool grayTable = false;  // grayTableValues applies
    uint8_t grayTableValues[256] = {};
    // Order did all of the frame's work: Complete has none left.
    bool completed = false;
    // How the frame met the processor (Order, or Finish when it failed there).
    FramePlaces::Fate fate = FramePlaces::Fate::Failed;

    // Finish.
    ZOffsets zOffsets;
    FrameOutputRows output;
    int result = -1;

    // A job of frames released at the end of a batch (Kind::Released): a few
    // of them in a row, with what the last frame left beyond their width, and
    // their batch rows.
    std::vector<ProfileProcessor::Release> releases;
    int releasedOffset = 0;  // the window start of their rows
    const double* tailHeights = nullptr;
    const uint8_t* tailGray = nullptr;
    std::vector<FrameOutputRows> releasedRows;
    size_t releasedMade = 0;  // of them, made into rows (the others were lost)
};

class FramePool {
public:
    enum class Step { Prepare, Order, Finish, Complete };
    static constexpr int kJobsPerWorker = 8;
    static constexpr std::chrono::milliseconds kHelpAfter{2};

    // workers threads run the steps of `steps`; wakeConsumer wakes the
    // consumer where it sleeps. The threads start here and are joined by
    // stop() or the destructor.
    FramePool(int workers, FrameSteps& steps, std::function<void()> wakeConsumer,
              std::function<void()> threadStart = {});
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    int workers() const { return static_cast<int>(threads_.size()); }
    int jobs() const { return static_cast<int>(jobs_.size()); }

    // --- The consumer's side (one thread) ---
    // Frames submitted and not yet complete.
    int inFlight() const;
    bool hasFreeJob() const;
    // A job to fill, or null when every job is in flight.
    FrameJob* freeJob();
    // The job enters the frame order with its first step: Prepare for a
    // frame, Finish for a frame released at the end of a batch.
    void submit(FrameJob* job, Step first = Step::Prepare);
    // Runs a step the workers have not taken yet (with overdueOnly, only one
    // they have left waiting for kHelpAfter) and the in-order steps it makes
    // ready; false when there is none.
    bool help(bool overdueOnly);
    // How long the consumer may sleep before help(true) may find a step:
    // zero for no limit.
    std::chrono::milliseconds consumerSleepLimit() const;

    // Ends and joins the workers after the steps already queued.
    void stop();

private:
    struct Slot {
        FrameJob* job = nullptr;
        Step step = Step::Prepare;
        bool running = false;  // a worker runs its step
        std::chrono::steady_clock::time_point queuedAt;
    };

    void workerLoop();
    // Under the lock (which runTurn and runQueuedStep give up while a step runs).
    bool turnReadyLocked();
    // The next frame whose order step is ready, or null.
    Slot* nextToOrderLocked();
    // Holding the turn: runs the ready in-order steps, oldest frame first.
    void runTurn(std::unique_lock<std::mutex>& lock);
    void queueWorkerStepLocked(Slot& slot, Step step);
    // How many sleeping workers to wake for the queued steps, besides the
    // ones the caller takes itself; counted as woken.
    int wakesNeededLocked(int takenByCaller);
    // The oldest worker step nobody runs yet (Finish steps first), or null;
    // with overdueOnly, only one that has waited kHelpAfter.
    Slot* takeWorkerStepLocked(bool overdueOnly = false);
    void runQueuedStep(Slot& slot, std::unique_lock<std::mutex>& lock);
    // Whether the consumer is to be woken now that a job is free again.
    bool jobFreedLocked(FrameJob* job);

    FrameSteps& steps_;
    std::function<void()> wakeConsumer_;
    std::function<void()> threadStart_;
    std::vector<std::unique_ptr<FrameJob>> jobs_;
    mutable std::mutex mutex_;
    std::condition_variable workQueued_;  // sleeping workers wait for steps
    std::vector<FrameJob*> free_;
    // Submitted, in frame order. A deque keeps the slots in place while the
    // queues below and running steps point at them.
    std::deque<Slot> inFlight_;
    std::deque<Slot*> queuedFinishes_;  // worker steps nobody runs yet
    std::deque<Slot*> queuedPrepares_;
    bool turnTaken_ = false;   // a thread runs the in-order steps
    uint64_t changes_ = 0;     // counts every step done, so a turn sees what changed
    // The changes_ at which the next frame's order was found to wait for the
    // frames before it: no turn is taken for it again until something changes.
    uint64_t orderWaitsAt_ = ~uint64_t{0};
    // The consumer wakes when this many jobs are free again (or none is in
    // flight), not for every one.
    size_t freeJobsToWake_ = 1;
    int sleeping_ = 0;      // workers asleep
    int wakesPending_ = 0;  // of them woken, not yet awake
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace data_channel
