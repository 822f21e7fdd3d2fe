#pragma once
// What the plain-function batch handlers (and callbacks) of a test were
// handed. A plain function cannot capture the test, so it reports to the
// record of the running test, which the test sets as current.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace mirevo::test {

template <class Item>
class HandlerRecord {
public:
    // The running test's record (null between tests).
    static HandlerRecord*& current() {
        static HandlerRecord* record = nullptr;
        return record;
    }

    void add(Item item) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(std::move(item));
        changed_.notify_all();
    }
    // Whether `count` items came within the time.
    bool waitFor(size_t count, int timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return items_.size() >= count; });
    }
    std::vector<Item> items() {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Item> items_;
};

}  // namespace mirevo::test
