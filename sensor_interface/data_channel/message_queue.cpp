/*
 * Hands messages from the reader to the consumer under one mutex. push appends each message with
 * its arrival time and, past the limit, drops the oldest into a running tally. pop and tryPop take
 * the oldest message and report that tally, plus the breaks and requests in front of it. Breaks
 * and requests are stored as counts of messages pushed and compared with the count taken from the
 * front, so drops do not displace them. waitForWork and nudge give a second wake-up path, and a
 * separate mutex guards the kept buffers that make and recycle share.
 */
#include "sensor_interface/data_channel/message_queue.h"

#include <chrono>

#include "sensor_interface/data_channel/data_messages.h"

namespace {

// The frames a message held, as the consumer would have counted them had
// they come to it refused.
uint64_t framesIn(const MessageQueue::Message& message, size_t frameLength) {
    const data_channel::MessageTag tag = data_channel::messageTag(message.data(), message.size());
    return static_cast<uint64_t>(data_channel::refusedFrames(message.data(), message.size(), frameLength,
                                                             data_channel::classifyTag(tag.text), tag.payloadPos));
}

}  // namespace

void MessageQueue::push(Message message) {
    bool wakeWaiter = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Read under the same lock as the push, so a waitForWork that is not waiting for messages
        // is not woken by this push.
        wakeWaiter = workWaitTakesMessages_;
        // Stamped under the lock: the stamps rise in queue order.
        messages_.push_back(Queued{std::move(message), Clock::now()});
        ++count_;
        ++pushed_;
        // A limit of zero or below means no bound. Example: with limit 2 and two messages queued,
        // a third push drops the first, adds its frames to dropped_ and advances leftFront_ as a
        // pop would.
        if (limit_ > 0 && count_ > static_cast<uint64_t>(limit_)) {
            ++dropped_.messages;
            dropped_.frames += framesIn(messages_.front().message, frameLength_.load(std::memory_order_relaxed));
            messages_.pop_front();
            --count_;
            ++leftFront_;
        }
    }
    arrived_.notify_all();
    if (wakeWaiter) work_.notify_all();
}

void MessageQueue::markConnectionBreak() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Several breaks before the same message are one gap in the stream.
    if (breaks_.empty() || breaks_.back() != pushed_) breaks_.push_back(pushed_);
}

void MessageQueue::pushRequest() {
    bool wakeWaiter = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wakeWaiter = workWaitTakesMessages_;
        // The request is due once this many messages have left the front.
        requests_.push_back(pushed_);
    }
    arrived_.notify_all();
    if (wakeWaiter) work_.notify_all();
}

MessageQueue::Message MessageQueue::popFront(Dropped* droppedBefore, Clock::time_point* arrivedAt) {
    // The breaks and requests that lie before this message (or before
    // messages the limit dropped).
    const uint64_t index = leftFront_;
    // Example: three messages are pushed, then a break is marked (stored as 3), then a fourth is
    // pushed. With leftFront_ at 3 the fourth is the front, and 3 <= 3, so its pop reports the
    // break.
    while (!breaks_.empty() && breaks_.front() <= index) {
        ++dropped_.connectionBreaks;
        breaks_.pop_front();
    }
    while (!requests_.empty() && requests_.front() <= index) {
        ++dropped_.requests;
        requests_.pop_front();
    }
    // The tally is handed out and reset even when no message follows, so each drop is reported
    // exactly once.
    if (droppedBefore) *droppedBefore = dropped_;
    dropped_ = Dropped{};
    // Reached with an empty queue only when a request is due, so the empty message carries just
    // the requests.
    if (messages_.empty()) return {};
    ++leftFront_;
    inHand_ = true;
    inHandArrival_ = messages_.front().arrival;
    if (arrivedAt) *arrivedAt = inHandArrival_;
    Message message = std::move(messages_.front().message);
    messages_.pop_front();
    --count_;
    return message;
}

MessageQueue::Message MessageQueue::pop(int timeoutMs, Dropped* droppedBefore, Clock::time_point* arrivedAt) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto hasWork = [this] { return this->hasWork(); };
    // A zero or negative timeout waits without limit.
    if (timeoutMs <= 0) {
        arrived_.wait(lock, hasWork);
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!arrived_.wait_until(lock, deadline, hasWork)) {
            // On a time-out the tally stays in dropped_ and is reported by the next pop.
            if (droppedBefore) *droppedBefore = Dropped{};
            return {};
        }
    }
    return popFront(droppedBefore, arrivedAt);
}

bool MessageQueue::tryPop(Message& message, Dropped* droppedBefore, Clock::time_point* arrivedAt) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasWork()) return false;
    message = popFront(droppedBefore, arrivedAt);
    return true;
}

void MessageQueue::handled() {
    std::lock_guard<std::mutex> lock(mutex_);
    inHand_ = false;
}

MessageQueue::Clock::time_point MessageQueue::earliestArrivalToHandle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inHand_) return inHandArrival_;
    if (!messages_.empty()) return messages_.front().arrival;
    // Taken under the lock: a message pushed after this is stamped later.
    return Clock::now();
}

bool MessageQueue::allHandled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !inHand_ && messages_.empty();
}

void MessageQueue::nudge() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        nudged_ = true;
    }
    work_.notify_all();
}

void MessageQueue::waitForWork(bool forMessages, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [&] { return nudged_ || (forMessages && hasWork()); };
    // Only a wait that takes messages is woken by them: a consumer waiting for
    // the frame pool alone sleeps through the reader's pushes.
    workWaitTakesMessages_ = forMessages;
    if (limit.count() <= 0)
        work_.wait(lock, ready);
    else
        work_.wait_for(lock, limit, ready);
    workWaitTakesMessages_ = false;
    // Cleared after the wait, so one nudge ends one wait, and a nudge sent before the wait began
    // ends it at once.
    nudged_ = false;
}

void MessageQueue::recycle(Message&& message) {
    // A buffer with no capacity has nothing to reuse, and once kKeptBuffers are held the buffer is
    // not kept.
    if (message.capacity() == 0) return;
    std::lock_guard<std::mutex> lock(keptMutex_);
    if (kept_.size() < kKeptBuffers) kept_.push_back(std::move(message));
}

MessageQueue::Message MessageQueue::make(const uint8_t* data, size_t size) {
    Message message;
    {
        std::lock_guard<std::mutex> lock(keptMutex_);
        if (!kept_.empty()) {
            message = std::move(kept_.back());
            kept_.pop_back();
        }
    }
    // assign reuses the kept buffer's capacity when it is large enough, so no allocation is made.
    message.assign(data, data + size);
    return message;
}

uint64_t MessageQueue::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}
