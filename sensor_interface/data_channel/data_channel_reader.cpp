#include "sensor_interface/data_channel/data_channel_reader.h"

#include "platform/clock.h"

namespace data_channel {
namespace {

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
        if (connection_.reconnectRequested()) {
            reason = " for callback";
            client_->close(false);
        }
        if (!ensureConnected(reason)) continue;
        receiveOnce();
        endStalledConnection();
    }
}

bool DataChannelReader::ensureConnected(const std::string& reason) {
    if (client_->isValid()) return true;
    if (connection_.markLost()) {
        failedAttempts_ = 0;
        log_.line("reconnecting" + idText_ + "...", 0);
        log_.reconnection("reconnecting" + idText_ + reason + "...");
    }
    connection_.clearReconnectRequest();
    // The pause ends early when the receiver stops, so stop() never waits on it.
    if (!run_.pause(kReconnectDelayMs)) return false;
    if (client_->reconnect(0) != 0) {
        ++failedAttempts_;
        client_->close(false);
        return false;
    }
    silence_.reconnected(nowMs());
    connection_.markReconnected([this] {
        cutter_.clear();  // a partial message from before the loss is worthless
        log_.line("reconnected" + idText_ + " successfully(" + std::to_string(failedAttempts_) + ")", 0);
    });
    return true;
}

void DataChannelReader::receiveOnce() {
    const int received = client_->receive(buffer_.data(), kReceiveBytes);
    if (received > 0) {
        receivedAtMs_ = nowMs();
        silence_.bytesArrived(receivedAtMs_);
        cutter_.feed(buffer_.data(), static_cast<size_t>(received),
                     [this](const uint8_t* data, size_t size) { takeMessage(data, size); });
        if (const size_t discarded = cutter_.takeDiscardedBytes()) {
            log_.line("discarded" + idText_ + ": " + std::to_string(discarded) + " bytes without end", 0);
        }
        return;
    }
    if (received == 0) {
        log_.line("received close" + idText_ + " from controller", 0);
        client_->close(false);
        log_.dump();
        return;
    }
    const int code = client_->lastError();
    if (isTransientReceiveError(code)) return;
    log_.line("receive error" + idText_ + ": " + std::to_string(code), 0);
    client_->close(false);
}

void DataChannelReader::takeMessage(const uint8_t* data, size_t size) {
    if (isHeartbeat(data, size)) {
        silence_.heartbeatArrived(receivedAtMs_);
        return;
    }
    const MessageKind kind = classifyTag(messageTag(data, size).text);
    if (kind == MessageKind::BatchStart) silence_.batchStarted();
    if (kind == MessageKind::BatchStop) silence_.batchStopped();
    queue_.push(queue_.make(data, size));
}

void DataChannelReader::endStalledConnection() {
    const int64_t now = nowMs();
    int64_t silentMs = 0;
    if (!silence_.stalled(now, &silentMs)) return;
    std::string line = "receive silence" + idText_ + ": no data for " + std::to_string(silentMs) + " ms";
    if (const int64_t period = silence_.heartbeatPeriodMs(); period > 0)
        line += ", heartbeats every " + std::to_string(period) + " ms before";
    log_.line(line, 0);
    client_->close(false);
    log_.dump();
    silence_.stallEnded(now);
}

}  // namespace data_channel
