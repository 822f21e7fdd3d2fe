/*
 * Reads a sensor's data connection in a loop, cuts the received bytes into messages and pushes
 * them onto the queue that the consumer thread takes from. Each pass of run() honours a requested
 * reconnect, makes sure the link is up, receives once, and then closes the link if the silence
 * tracker reports a stall. Heartbeats feed the silence tracker and are not queued. Bytes that
 * cannot form a message go onto the queue as dropped-bytes notes. Every close pushes any partial
 * message as such a note and marks a connection break on the queue, so the consumer can count the
 * frames lost.
 */
#include "sensor_interface/data_channel/data_channel_reader.h"

#include "platform/clock.h"

namespace data_channel {
namespace {

// Monotonic nanoseconds in whole milliseconds, e.g. 2,500,000,000 ns gives 2500.
int64_t nowMs() { return mirevo::platform::monotonic_ns() / 1000000; }

}  // namespace

DataChannelReader::DataChannelReader(int id, std::shared_ptr<linelaser_client> client, MessageQueue& queue,
                                     ConnectionState& connection, DataSilence& silence, RunSignal& run,
                                     ReceiverLog& log)
    : idText_("[" + std::to_string(id) + "]"),
      client_(std::move(client)),
      queue_(queue),
      connection_(connection),
      silence_(silence),
      run_(run),
      log_(log),
      buffer_(kReceiveBytes) {}

void DataChannelReader::run() {
    // A fresh connection owes nothing of a run before.
    silence_.reconnected(nowMs());
    while (run_.running()) {
        std::string reason;
        // The close leaves the client invalid, so ensureConnected reconnects at once and adds this
        // reason to its reconnection line.
        if (connection_.reconnectRequested()) {
            reason = " for callback";
            closeConnection();
        }
        // A failed or interrupted attempt falls through to the running check, so every retry waits
        // kReconnectDelayMs again.
        if (!ensureConnected(reason)) continue;
        receiveOnce();
        endStalledConnection();
    }
}

bool DataChannelReader::ensureConnected(const std::string& reason) {
    if (client_->isValid()) return true;
    // The failed-attempt count restarts, and the reconnecting lines are logged, only when markLost
    // returns true.
    if (connection_.markLost()) {
        failedAttempts_ = 0;
        log_.line("reconnecting" + idText_ + "...", 0);
        log_.reconnection("reconnecting" + idText_ + reason + "...");
    }
    connection_.clearReconnectRequest();
    // The pause ends early when the receiver stops, so stop() never waits on it.
    if (!run_.pause(kReconnectDelayMs)) return false;
    // A failed reconnect closes the client again and is counted; the success line reports that
    // count.
    if (client_->reconnect(0) != 0) {
        ++failedAttempts_;
        client_->close(false);
        return false;
    }
    silence_.reconnected(nowMs());
    connection_.markReconnected([this] {
        log_.line("reconnected" + idText_ + " successfully(" + std::to_string(failedAttempts_) + ")", 0);
    });
    return true;
}

void DataChannelReader::receiveOnce() {
    // A positive result is a byte count, zero is a close from the peer, and a negative one is read
    // through lastError.
    const int received = client_->receive(buffer_.data(), kReceiveBytes);
    if (received > 0) {
        receivedAtMs_ = nowMs();
        silence_.bytesArrived(receivedAtMs_);
        cutter_.feed(buffer_.data(), static_cast<size_t>(received),
                     [this](const uint8_t* data, size_t size) { takeMessage(data, size); },
                     [this](const uint8_t* data, size_t size) { passOnDropped(data, size); });
        // Bytes the cutter threw away while cutting this chunk are logged, not queued.
        if (const size_t discarded = cutter_.takeDiscardedBytes()) {
            log_.line("discarded" + idText_ + ": " + std::to_string(discarded) + " bytes without end", 0);
        }
        return;
    }
    if (received == 0) {
        log_.line("received close" + idText_ + " from controller", 0);
        closeConnection();
        log_.dump();
        return;
    }
    const int code = client_->lastError();
    // A transient error keeps the connection; the next pass simply receives again.
    if (isTransientReceiveError(code)) return;
    log_.line("receive error" + idText_ + ": " + std::to_string(code), 0);
    closeConnection();
}

void DataChannelReader::closeConnection() {
    if (const size_t pending = cutter_.pendingBytes()) {
        log_.line("discarded" + idText_ + ": " + std::to_string(pending) + " bytes of a message the connection's end cut", 0);
        passOnDropped(cutter_.pending(), pending);
        cutter_.clear();
    }
    // What was in flight is lost with the connection: the consumer learns
    // where, so that the frames' own numbers can tell how many went.
    queue_.markConnectionBreak();
    client_->close(false);
}

void DataChannelReader::passOnDropped(const uint8_t* data, size_t size) {
    if (size > 0) queue_.push(queue_.make(data, size));
}

void DataChannelReader::takeMessage(const uint8_t* data, size_t size) {
    // A heartbeat of kHeartbeatTailSize + 10 bytes carries 10 leading bytes, and those go on as a
    // dropped-bytes note.
    if (isHeartbeat(data, size)) {
        silence_.heartbeatArrived(receivedAtMs_);
        // A heartbeat's tail ends whatever came before it since the last
        // message end: another message whose terminator was spoilt. That is
        // dropped with the heartbeat, but not unheard of.
        if (size > kHeartbeatTailSize) {
            log_.line("heartbeat" + idText_ + " after " + std::to_string(size - kHeartbeatTailSize) +
                          " bytes without end",
                      0);
            passOnDropped(data, size - kHeartbeatTailSize);
        }
        return;
    }
    const MessageKind kind = classifyTag(messageTag(data, size).text);
    // The silence tracker hears of batch starts and stops as they are read, before the consumer
    // takes them from the queue.
    if (kind == MessageKind::BatchStart) silence_.batchStarted();
    if (kind == MessageKind::BatchStop) silence_.batchStopped();
    queue_.push(queue_.make(data, size));
}

void DataChannelReader::endStalledConnection() {
    const int64_t now = nowMs();
    int64_t silentMs = 0;
    // stalled fills silentMs only for the log line, and stallEnded gets the same now after the
    // close.
    if (!silence_.stalled(now, &silentMs)) return;
    std::string line = "receive silence" + idText_ + ": no data for " + std::to_string(silentMs) + " ms";
    if (const int64_t period = silence_.heartbeatPeriodMs(); period > 0)
        line += ", heartbeats every " + std::to_string(period) + " ms before";
    log_.line(line, 0);
    closeConnection();
    log_.dump();
    silence_.stallEnded(now);
}

}  // namespace data_channel
