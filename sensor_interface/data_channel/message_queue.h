#pragma once
// Hands complete data-channel messages from the reader thread to the consumer
// thread. Bounded in count: beyond the limit the oldest message is dropped,
// and the pop that takes the message behind it says what went, so that the
// frames among them keep their places in their batch. The reader marks where
// a connection broke between two messages, and the pop of the message after
// the break says so: what was in flight then is lost without a trace. Another
// thread can ask the consumer for something in its place among the messages
// (pushRequest): the pop that reaches it says so.
// Every message keeps the time it was pushed, which is when its bytes reached
// the reader: a slow consumer does not move it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class MessageQueue {
public:
    using Message = std::vector<uint8_t>;
    using Clock = std::chrono::steady_clock;
    static constexpr int kDefaultLimit = 5000000;

    // What came in front of the message a pop returns: the messages the
    // limit dropped (all of them older than it) and the frames they held, the
    // connection breaks since the message before it, and the requests made
    // meanwhile (a pop that reaches a request with no message behind it
    // returns an empty message with it).
    struct Dropped {
        uint64_t messages = 0;
        uint64_t frames = 0;
        uint64_t connectionBreaks = 0;
        uint64_t requests = 0;
    };

    explicit MessageQueue(int limit = kDefaultLimit) : limit_(limit) {}

    // Takes the message over, stamped with the time now; wakes every waiting pop.
    void push(Message message);
    // The connection that brought the messages pushed so far broke: the next
    // message pushed comes after the break.
    void markConnectionBreak();
    // A request for the consumer after the messages pushed so far; wakes a
    // waiting pop as a message does.
    void pushRequest();
    // The oldest message, or an empty one when only requests are due. On an
    // empty queue waits: without limit when timeoutMs is 0, else until the
    // deadline, after which it returns an empty message (and no request).
    // droppedBefore (when given) receives what came in front of it, arrivedAt
    // (when given) the time it was pushed (unchanged when no message is
    // returned).
    Message pop(int timeoutMs, Dropped* droppedBefore = nullptr, Clock::time_point* arrivedAt = nullptr);
    // As pop, without waiting; false when neither a message nor a request is due.
    bool tryPop(Message& message, Dropped* droppedBefore = nullptr, Clock::time_point* arrivedAt = nullptr);
    // The consumer is done with the message it popped last.
    void handled();
    // The earliest arrival among the messages the consumer has still to deal
    // with: the one in its hands (popped, not yet handled), else the oldest
    // queued, else now (whatever comes later is stamped later).
    Clock::time_point earliestArrivalToHandle() const;
    // Nothing queued and nothing in the consumer's hands.
    bool allHandled() const;

    // The frame length of the layout in force, by which the frames in a
    // dropped message are counted (data_channel::refusedFrames); the
    // consumer sets it from each info message.
    void setFrameLength(size_t length) { frameLength_.store(length, std::memory_order_relaxed); }

    // The consumer sleeps in one place, here: a message wakes it, and so does
    // nudge() from another source of its work (the frame pool).
    void nudge();
    // Waits until a nudge came since the last wait returned or, with
    // forMessages, a message is queued; at most limit (zero: no limit).
    void waitForWork(bool forMessages, std::chrono::milliseconds limit);

    // Buffers of messages that were handled, kept (a few) for the next
    // messages, so that a stream of frames does not allocate one per frame.
    void recycle(Message&& message);
    // A message of these bytes, in a kept buffer when there is one.
    Message make(const uint8_t* data, size_t size);

    uint64_t count() const;
    int limit() const { return limit_; }

private:
    struct Queued {
        Message message;
        Clock::time_point arrival;
    };

    // Under mutex_: what came in front of the oldest message, which is then
    // popped (none queued: an empty message, for the requests due).
    Message popFront(Dropped* droppedBefore, Clock::time_point* arrivedAt);
    // Under mutex_: a request with no message queued in front of it.
    bool requestDue() const { return !requests_.empty() && requests_.front() <= leftFront_; }
    bool hasWork() const { return !messages_.empty() || requestDue(); }

    const int limit_;
    std::atomic<size_t> frameLength_{0};
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::condition_variable work_;  // waitForWork
    bool workWaitTakesMessages_ = false;
    std::deque<Queued> messages_;
    bool inHand_ = false;  // popped, not yet handled
    Clock::time_point inHandArrival_{};
    uint64_t count_ = 0;
    Dropped dropped_;  // in front of the oldest message (but the breaks)
    // Messages ever pushed, and ever taken from the front (popped or dropped).
    uint64_t pushed_ = 0;
    uint64_t leftFront_ = 0;
    // Connection breaks, each by the number of messages pushed before it (oldest first).
    std::deque<uint64_t> breaks_;
    // Requests, likewise.
    std::deque<uint64_t> requests_;
    bool nudged_ = false;
    static constexpr size_t kKeptBuffers = 64;
    std::mutex keptMutex_;
    std::vector<Message> kept_;
};
