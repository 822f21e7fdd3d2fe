#include "sensor_interface/data_channel/frame_pool.h"

#include <algorithm>

#include "platform/thread_start.h"

namespace data_channel {

using Clock = std::chrono::steady_clock;

FramePool::FramePool(int workers, FrameSteps& steps, std::function<void()> wakeConsumer,
                     std::function<void()> threadStart)
    : steps_(steps), wakeConsumer_(std::move(wakeConsumer)), threadStart_(std::move(threadStart)) {
    workers = std::max(workers, 1);
    for (int i = 0; i < workers * kJobsPerWorker; ++i) {
        jobs_.push_back(std::make_unique<FrameJob>());
        free_.push_back(jobs_.back().get());
    }
    // Enough for a frame per worker: the consumer, woken, hands them out at once.
    freeJobsToWake_ = static_cast<size_t>(workers);
    threads_.reserve(static_cast<size_t>(workers));
    try {
        for (int i = 0; i < workers; ++i) threads_.push_back(mirevo::platform::startThread(&FramePool::workerLoop, this));
    } catch (...) {
        stop();  // the threads already started end before the pool goes
        throw;
    }
}

FramePool::~FramePool() { stop(); }

int FramePool::inFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(inFlight_.size());
}

bool FramePool::hasFreeJob() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !free_.empty();
}

FrameJob* FramePool::freeJob() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) return nullptr;
    FrameJob* job = free_.back();
    free_.pop_back();
    return job;
}

void FramePool::submit(FrameJob* job, Step first) {
    int wakes = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot slot;
        slot.job = job;
        inFlight_.push_back(slot);
        queueWorkerStepLocked(inFlight_.back(), first);
        wakes = wakesNeededLocked(0);
    }
    for (int i = 0; i < wakes; ++i) workQueued_.notify_one();
}

bool FramePool::help(bool overdueOnly) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot* slot = takeWorkerStepLocked(overdueOnly);
    if (!slot) return false;
    runQueuedStep(*slot, lock);
    if (!turnTaken_ && turnReadyLocked()) {
        turnTaken_ = true;
        runTurn(lock);
        turnTaken_ = false;
    }
    const int wakes = wakesNeededLocked(0);
    lock.unlock();
    for (int i = 0; i < wakes; ++i) workQueued_.notify_one();
    return true;
}

std::chrono::milliseconds FramePool::consumerSleepLimit() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queuedFinishes_.empty() && queuedPrepares_.empty() ? std::chrono::milliseconds(0) : kHelpAfter;
}

void FramePool::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workQueued_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
}

void FramePool::workerLoop() {
    if (threadStart_) threadStart_();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!turnTaken_ && turnReadyLocked()) {
            turnTaken_ = true;
            runTurn(lock);
            turnTaken_ = false;
            // The Finish steps the turn queued: this worker takes one next,
            // sleeping ones are woken for the others.
            const int wakes = wakesNeededLocked(1);
            for (int i = 0; i < wakes; ++i) workQueued_.notify_one();
            continue;
        }
        if (Slot* slot = takeWorkerStepLocked()) {
            runQueuedStep(*slot, lock);
            continue;
        }
        if (stopping_) return;  // and nothing left to do
        ++sleeping_;
        workQueued_.wait(lock);
        --sleeping_;
        if (wakesPending_ > 0) --wakesPending_;
    }
}

bool FramePool::turnReadyLocked() {
    if (inFlight_.empty()) return false;
    const Slot& oldest = inFlight_.front();
    if (oldest.step == Step::Complete && !oldest.running) return true;
    const Slot* next = nextToOrderLocked();
    return next && (next == &oldest || orderWaitsAt_ != changes_);
}

FramePool::Slot* FramePool::nextToOrderLocked() {
    // The order steps go in frame order: the first frame not yet ordered,
    // once it is prepared.
    for (Slot& slot : inFlight_) {
        if (slot.step == Step::Order) return &slot;
        if (slot.step == Step::Prepare) return nullptr;
    }
    return nullptr;
}

void FramePool::runTurn(std::unique_lock<std::mutex>& lock) {
    // Slots at Order or Complete belong to the turn: no other thread touches
    // them, so their steps run without the lock.
    for (;;) {
        if (inFlight_.empty()) return;
        Slot& oldest = inFlight_.front();
        if (oldest.step == Step::Complete && !oldest.running) {
            FrameJob* job = oldest.job;
            lock.unlock();
            steps_.complete(*job);
            // The processor goes with the frame: a pool must not keep a closed
            // sensor's processor. The message's storage stays for the next.
            job->processor.reset();
            lock.lock();
            inFlight_.pop_front();
            ++changes_;
            if (jobFreedLocked(job)) {
                lock.unlock();
                wakeConsumer_();
                lock.lock();
            }
            continue;
        }
        Slot* next = nextToOrderLocked();
        if (!next) return;
        const bool isOldest = next == &oldest;
        if (!isOldest && orderWaitsAt_ == changes_) return;  // still waits for the frames before it
        const uint64_t seen = changes_;
        FrameJob* job = next->job;
        lock.unlock();
        if (!isOldest && steps_.ordersAfterOlder(*job)) {
            lock.lock();
            orderWaitsAt_ = seen;
            continue;  // goes on only if a step was done meanwhile
        }
        const bool finish = steps_.order(*job);
        lock.lock();
        ++changes_;
        if (finish)
            queueWorkerStepLocked(*next, Step::Finish);
        else
            next->step = Step::Complete;
    }
}

void FramePool::queueWorkerStepLocked(Slot& slot, Step step) {
    slot.step = step;
    slot.running = false;
    slot.queuedAt = Clock::now();
    (step == Step::Finish ? queuedFinishes_ : queuedPrepares_).push_back(&slot);
}

int FramePool::wakesNeededLocked(int takenByCaller) {
    // A worker that is awake takes the next step once it is done with its
    // own: sleeping ones (not woken already) are woken only for the steps
    // beyond one for each awake worker, so that no more workers run than the
    // frames keep busy.
    const int awake = workers() - sleeping_ + wakesPending_;
    const int queued = static_cast<int>(queuedFinishes_.size() + queuedPrepares_.size()) - takenByCaller;
    const int wakes = std::min(queued - awake, sleeping_ - wakesPending_);
    if (wakes <= 0) return 0;
    wakesPending_ += wakes;
    return wakes;
}

FramePool::Slot* FramePool::takeWorkerStepLocked(bool overdueOnly) {
    const Clock::time_point due = Clock::now() - kHelpAfter;
    for (std::deque<Slot*>* queue : {&queuedFinishes_, &queuedPrepares_}) {
        if (queue->empty() || (overdueOnly && queue->front()->queuedAt > due)) continue;
        Slot* slot = queue->front();
        queue->pop_front();
        slot->running = true;
        return slot;
    }
    return nullptr;
}

void FramePool::runQueuedStep(Slot& slot, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    FrameJob& job = *slot.job;
    try {
        if (slot.step == Step::Prepare)
            steps_.prepare(job);
        else
            steps_.finish(job);
    } catch (...) {
        // As a frame without a processor: recorded, not processed.
        if (slot.step == Step::Prepare) job.count = -1;
        job.result = -1;
    }
    lock.lock();
    slot.running = false;
    slot.step = slot.step == Step::Prepare ? Step::Order : Step::Complete;
    ++changes_;
}

bool FramePool::jobFreedLocked(FrameJob* job) {
    free_.push_back(job);
    return inFlight_.empty() || free_.size() == freeJobsToWake_;
}

}  // namespace data_channel
