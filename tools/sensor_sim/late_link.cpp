/*
 * Tracks the lateness a slow link has from batch to batch and the bytes it holds back. LateChain
 * moves through its stretches by one batchBegins call per batch start. BytesOnTheWay queues late
 * pieces with their send time and passing pieces apart. takeDue releases them one connection at a
 * time against the lateness the caller passes, and nextDue says when to look again. bytes_ counts
 * only late pieces: push adds to it, while takeDue, drop and clear take away.
 */
#include "tools/sensor_sim/late_link.h"

#include <algorithm>

namespace sensor_sim {

// With stretches {1500 ms, 4} and {2500 ms, 1}, calls 1 to 4 return 1500 and call 5 returns 2500.
// Call 6 finds the chain used up and returns 0, as does every call after it.
std::chrono::milliseconds LateChain::batchBegins() {
    // Stretches of no batches are passed over.
    while (batchesLeft_ <= 0 && next_ < stretches_.size()) {
        late_ = stretches_[next_].late;
        batchesLeft_ = stretches_[next_].batches;
        ++next_;
    }
    // Setting late_ to 0 keeps the link on time for good once the chain is spent.
    if (batchesLeft_ <= 0) {
        late_ = std::chrono::milliseconds(0);
        return late_;
    }
    --batchesLeft_;
    return late_;
}

void BytesOnTheWay::push(Key connection, const uint8_t* data, size_t size, Clock::time_point sentAt) {
    late_.push_back(Piece{connection, Bytes(data, data + size), sentAt});
    bytes_ += size;
}

void BytesOnTheWay::pushPassing(Key connection, const uint8_t* data, size_t size) {
    passing_.push_back(Piece{connection, Bytes(data, data + size), Clock::now()});
}

BytesOnTheWay::Key BytesOnTheWay::takeDue(Clock::time_point now, std::chrono::milliseconds late,
                                          std::vector<Bytes>* out) {
    Key connection = nullptr;
    // Waiting passing bytes pick the connection ahead of any due late piece. Only the front late
    // piece is checked, so late pieces leave in the order they were pushed.
    if (!passing_.empty())
        connection = passing_.front().connection;
    else if (!late_.empty() && late_.front().sentAt + late <= now)
        connection = late_.front().connection;
    if (connection == nullptr) return nullptr;
    // Only the chosen connection's passing pieces go, and those of other connections keep their
    // order.
    for (auto it = passing_.begin(); it != passing_.end();) {
        if (it->connection != connection) {
            ++it;
            continue;
        }
        out->push_back(std::move(it->bytes));
        it = passing_.erase(it);
    }
    // In order: a due piece for another connection waits for the next take.
    while (!late_.empty() && late_.front().connection == connection && late_.front().sentAt + late <= now) {
        bytes_ -= late_.front().bytes.size();
        out->push_back(std::move(late_.front().bytes));
        late_.pop_front();
    }
    return connection;
}

BytesOnTheWay::Clock::time_point BytesOnTheWay::nextDue(std::chrono::milliseconds late) const {
    // min() means that passing bytes are due at once.
    if (!passing_.empty()) return Clock::time_point::min();
    if (late_.empty()) return Clock::time_point::max();
    return late_.front().sentAt + late;
}

void BytesOnTheWay::drop(Key connection) {
    auto gone = [&](const Piece& piece) { return piece.connection == connection; };
    // The count is taken down before remove_if runs, since remove_if leaves moved-from pieces
    // behind.
    for (const Piece& piece : late_)
        if (gone(piece)) bytes_ -= piece.bytes.size();
    late_.erase(std::remove_if(late_.begin(), late_.end(), gone), late_.end());
    passing_.erase(std::remove_if(passing_.begin(), passing_.end(), gone), passing_.end());
}

void BytesOnTheWay::clear() {
    late_.clear();
    passing_.clear();
    bytes_ = 0;
}

}  // namespace sensor_sim
