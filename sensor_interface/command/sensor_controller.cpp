/*
 * Runs the command channel of one sensor over TCP. connect opens a fresh socket and keeps the one
 * before it open as previousSocket_ until a later reconnect or closeSockets closes it. exchange
 * sends one register packet (with an optional payload), receives the fixed-size echo and keeps the
 * register image in step with it. The register, bulk and block helpers add a data receive behind
 * the echo, holding transactionMutex_ around the whole sequence. Failed sends, missing or wrong
 * echoes, and text streams that miss their limit reconnect and drain the socket; transferBlock and
 * sendOnly only return a status.
 */
#include "sensor_interface/command/sensor_controller.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "sensor_interface/command/register_packet.h"
#include "sensor_interface/command/silence_clock.h"
#include "sensor_interface/console.h"
#include "sensor_interface/log/log_manager.h"
#include "sensor_interface/status_codes.h"

namespace net = mirevo::platform;

namespace {

constexpr uint8_t kWriteOpcode = static_cast<uint8_t>(CommandOpcode::WriteRegister);
// Writing 1 to this register or to the next one is reported through measurementNotice_ before the
// packet is sent.
constexpr uint32_t kMeasurementStartRegister = 141;
constexpr uint32_t kMeasurementStopRegister = 142;
constexpr uint8_t kReadOpcode = static_cast<uint8_t>(CommandOpcode::ReadRegister);
// The echo and block waits retry at most 50 times, 50 ms apart, and also stop once silence exceeds
// timeoutMs.
constexpr int kEchoRetryLimit = 50;
constexpr int kEchoRetryPauseMs = 50;
// drainSocket uses this short receive time-out, so it ends after 5 ms without data.
constexpr int kDrainTimeoutMs = 5;
constexpr std::size_t kDrainChunk = 4096;
constexpr int kStreamRetryPauseMs = 10;
// The tail that ends a bulk payload when receiveBulk is called with stopAtEnd.
const char kEndOfText[] = ",end\r\n";
// readRegister discards incoming text up to this marker after a bad reply.
const char kRejectedMarker[] = "END\r\n";

void sleepMs(int ms) {
    // A zero or negative pause returns at once.
    if (ms > 0) std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

// A buffer shorter than the tail never matches.
bool endsWith(const std::vector<uint8_t>& bytes, const char* tail, std::size_t tailLength) {
    return bytes.size() >= tailLength && std::memcmp(bytes.data() + bytes.size() - tailLength, tail, tailLength) == 0;
}

}  // namespace

// One receive buffer per controller, reused by receiveBulk, which never asks a single receive for
// more than kRxBufferSize bytes.
SensorController::SensorController() : rxBuffer_(new uint8_t[kRxBufferSize]) {
    laserParams = settings_.laser_params();
}

SensorController::~SensorController() {
    net::closeSocket(previousSocket_);
    net::closeSocket(commandSocket_);
}

void SensorController::reportReceiveTimeout() { mirevo::interface_console::print("recv tcp time out \n"); }

// ---------------------------------------------------------------- connection

bool SensorController::connect(int deviceId, const std::string& address, int port) {
    // The target is stored so that reconnect can repeat the connect with the same arguments.
    sensorId = deviceId;
    addressText = address;
    portNumber = port;
    if (tuneTcpAck(address)) LogManager::instance().log("interface inited.", 1);

    // The old previous socket is closed and the current one becomes previous. It stays open until
    // reconnect closes it after its pause, or until closeSockets does.
    net::closeSocket(previousSocket_);
    previousSocket_ = commandSocket_;
    commandSocket_ = net::openTcpSocket();

    // The connect starts in non-blocking mode, so its wait can be limited to kConnectWaitMs;
    // blocking mode is restored before that wait.
    if (!net::setNonBlocking(commandSocket_, true)) {
        mirevo::interface_console::printf("ioctlsocket failed with error: %ld\n", static_cast<long>(net::lastSocketError()));
        return false;
    }
    net::ConnectStart start = net::startConnect(commandSocket_, address, static_cast<uint16_t>(port));
    if (!net::setNonBlocking(commandSocket_, false)) {
        mirevo::interface_console::printf("ioctlsocket failed with error: %ld\n", static_cast<long>(net::lastSocketError()));
        return false;
    }
    // A refused connect also shows as writable: waitConnected checks SO_ERROR.
    bool connectedNow = start != net::ConnectStart::Failed && net::waitConnected(commandSocket_, kConnectWaitMs);
    const std::string idText = std::to_string(deviceId);
    if (!connectedNow) {
        LogManager::instance().log("connect[" + idText + "] to " + address + ":7 failed", 0);
        return false;
    }
    mirevo::interface_console::print("connect success!\n");
    // Options are applied only after the connection is made.
    applySocketOptions();
    LogManager::instance().log("connect[" + idText + "] to " + address + " successfully", 0);
    return true;
}

void SensorController::applySocketOptions() {
    net::setNoDelay(commandSocket_, true);
    net::setReceiveTimeout(commandSocket_, timeoutMs);
    net::setSendTimeout(commandSocket_, timeoutMs);
    // 0xC800000 bytes is 200 MiB of receive buffer.
    net::setReceiveBufferSize(commandSocket_, kReceiveBufferBytes);
}

bool SensorController::reconnect() {
    // closed_ is set only by closeForGood, after which nothing reconnects.
    if (closed_) return false;
    sleepMs(100);
    bool ok = connect(sensorId, addressText, portNumber);
    sleepMs(600);
    // After connect, previousSocket_ holds the socket that was in use before, so this call closes
    // it.
    net::closeSocket(previousSocket_);
    return ok;
}

// Without a socket there is nothing to drain.
void SensorController::drainSocket() {
    if (commandSocket_ == net::kNoSocket) return;
    net::setReceiveTimeout(commandSocket_, kDrainTimeoutMs);
    uint8_t scratch[kDrainChunk];
    // Received bytes are discarded until one receive fails, whether from 5 ms of silence, a close
    // or an error; the usual time-out is then restored.
    while (net::receiveSome(commandSocket_, scratch, sizeof scratch).ok()) {
    }
    net::setReceiveTimeout(commandSocket_, timeoutMs);
}

void SensorController::closeForGood() {
    // closed_ is set first, so receiveUntil stops without reconnecting and reconnect refuses to
    // run.
    closed_ = true;
    {
        // A compound receives its stream or block under transactionMutex_
        // alone: shut down, its wait ends now instead of at its time-out.
        std::lock_guard<std::mutex> lock(transferMutex_);
        // Only transferMutex_ is taken here, because a compound waiting in a receive holds
        // transactionMutex_.
        net::shutdownSocket(commandSocket_);
    }
    closeSockets(true);
}

void SensorController::closeSockets(bool alsoCommand) {
    // Closed only once no exchange or compound uses it: a descriptor closed
    // under a waiting receive is soon another connection's number, which
    // that receive would then read.
    std::lock_guard<std::mutex> compound(transactionMutex_);
    // The locks are taken in the header's order, transactionMutex_ before transferMutex_.
    std::lock_guard<std::mutex> lock(transferMutex_);
    net::closeSocket(previousSocket_);
    if (alsoCommand) net::closeSocket(commandSocket_);
}

int SensorController::reconnectAndDrain(int status) {
    // The result of reconnect is ignored; the caller's status is returned in every case, after any
    // stale bytes on the socket are drained.
    reconnect();
    drainSocket();
    return status;
}

// ----------------------------------------------------------------- exchanges

int SensorController::transact(uint8_t opcode, uint32_t address, uint32_t& value, int waitMs) {
    // Values read this way go into the register image; transactWithPayload instead stores the
    // echoes of writes.
    return exchange(opcode, address, value, waitMs, nullptr, EchoCache::ReadValue);
}

int SensorController::transact(uint8_t opcode, uint16_t hi, uint16_t lo, uint32_t& value, int waitMs) {
    // hi fills the upper 16 bits, so hi 2 and lo 5 give address 0x00020005.
    return transact(opcode, (uint32_t(hi) << 16) | lo, value, waitMs);
}

int SensorController::transactWithPayload(uint8_t opcode, uint32_t address, uint32_t& value, int waitMs,
                                          const Bytes* payload) {
    return exchange(opcode, address, value, waitMs, payload, EchoCache::WrittenValue);
}

int SensorController::transactHiLo(uint8_t opcode, uint16_t hi, uint16_t lo, uint32_t& value, int waitMs,
                                   const Bytes* payload) {
    return transactWithPayload(opcode, (uint32_t(hi) << 16) | lo, value, waitMs, payload);
}

int SensorController::exchange(uint8_t opcode, uint32_t address, uint32_t& value, int waitMs,
                               const Bytes* payload, EchoCache cache) {
    std::lock_guard<std::mutex> lock(transferMutex_);
    // Checked under the mutex: two threads finding no socket must not
    // reconnect over each other.
    if (commandSocket_ == net::kNoSocket) return reconnectAndDrain(HVQ5_RC_NO_SOCKET);

    // Told before the packet goes: the data channel may answer a start at
    // once, and a notice that came after the batch's start would mark a
    // start as owed that the sensor already answered.
    if (measurementNotice_ && opcode == kWriteOpcode && value == 1 &&
        (address == kMeasurementStartRegister || address == kMeasurementStopRegister))
        measurementNotice_(address == kMeasurementStartRegister);

    RegisterPacket::Bytes packet = RegisterPacket::build(opcode, address, value);
    net::IoResult sent;
    // Packet and payload go out in a single sendAll.
    if (payload && !payload->empty()) {
        Bytes request(packet.begin(), packet.end());
        request.insert(request.end(), payload->begin(), payload->end());
        sent = net::sendAll(commandSocket_, request.data(), request.size());
    } else {
        sent = net::sendAll(commandSocket_, packet.data(), packet.size());
    }
    if (!sent.ok()) return reconnectAndDrain(HVQ5_RC_SEND_FAILED);

    // The caller's pause comes before the first receive of the echo.
    sleepMs(waitMs);
    uint8_t echo[RegisterPacket::size];
    EchoOutcome outcome = receiveEcho(echo);
    // When no echo arrives, the channel reconnects and the time-out is reported.
    if (outcome == EchoOutcome::Nothing) {
        reconnectAndDrain(HVQ5_RC_TIMEOUT);
        reportReceiveTimeout();
        return HVQ5_RC_TIMEOUT;
    }
    const bool complete = outcome == EchoOutcome::Complete;
    const uint32_t echoAddress = RegisterPacket::addressOf(echo);
    const uint32_t echoValue = RegisterPacket::valueOf(echo);
    // The sensor stores what its echo says, even under another address.
    if (complete && cache == EchoCache::WrittenValue && opcode == kWriteOpcode) {
        settings_.set_regvals(echoAddress, echoValue);
        std::lock_guard<std::mutex> observing(observerMutex_);
        if (writeObserver_) writeObserver_(echoAddress, echoValue);
    }
    // A partial echo or an echo for another address reconnects the channel, and value stays as it
    // was.
    if (!complete || echoAddress != address) return reconnectAndDrain(HVQ5_RC_BAD_REPLY);
    if (cache == EchoCache::ReadValue && opcode == kReadOpcode) settings_.set_regvals(echoAddress, echoValue);
    // value is overwritten only on success.
    value = echoValue;
    return HVQ5_RC_OK;
}

void SensorController::setWriteObserver(WriteObserver observer) {
    std::lock_guard<std::mutex> observing(observerMutex_);
    writeObserver_ = std::move(observer);
}

// The echo is always 11 bytes, but TCP may deliver it in pieces: once the
// first bytes are in, the rest is awaited for the same silence limit.
SensorController::EchoOutcome SensorController::receiveEcho(uint8_t* echo) {
    net::IoResult first = net::receiveSome(commandSocket_, echo, RegisterPacket::size);
    if (!first.ok()) {
        SilenceClock silence;
        // The Closed check looks at the previous receive's result, so a peer that closed ends the
        // wait at the next attempt.
        for (int attempt = 0; attempt < kEchoRetryLimit; ++attempt) {
            // A closed connection will never answer: no point in waiting.
            if (first.status == net::IoStatus::Closed) return EchoOutcome::Nothing;
            if (silence.elapsedMs() > timeoutMs) return EchoOutcome::Nothing;
            first = net::receiveSome(commandSocket_, echo, RegisterPacket::size);
            if (first.ok()) break;
            sleepMs(kEchoRetryPauseMs);
        }
        if (!first.ok()) return EchoOutcome::Nothing;
    }
    std::size_t have = first.bytes;
    // Partial means the first bytes came but the rest did not arrive in time.
    return receiveRemainder(echo, have, RegisterPacket::size) ? EchoOutcome::Complete : EchoOutcome::Partial;
}

// Receives until size bytes are held; false when the peer closes or stays
// silent for longer than the time-out.
bool SensorController::receiveRemainder(uint8_t* data, std::size_t& have, std::size_t size) {
    SilenceClock silence;
    // have is updated through the reference, so a caller sees how much arrived even on failure.
    while (have < size) {
        net::IoResult part = net::receiveSome(commandSocket_, data + have, size - have);
        if (part.ok()) {
            have += part.bytes;
            silence.dataArrived();
            continue;
        }
        // A close or any error other than a time-out ends the wait at once.
        if (part.status != net::IoStatus::TimedOut) return false;
        if (silence.elapsedMs() >= timeoutMs) return false;
    }
    return true;
}

int SensorController::sendOnly(uint8_t opcode, uint32_t address, uint32_t value) {
    std::lock_guard<std::mutex> lock(transferMutex_);
    // Unlike exchange, a missing socket or a failed send does not reconnect.
    if (commandSocket_ == net::kNoSocket) return HVQ5_RC_NO_SOCKET;
    RegisterPacket::Bytes packet = RegisterPacket::build(opcode, address, value);
    return net::sendAll(commandSocket_, packet.data(), packet.size()).ok() ? HVQ5_RC_OK : HVQ5_RC_SEND_FAILED;
}

int SensorController::transactAlone(uint8_t opcode, uint32_t address, uint32_t& value, int waitMs,
                                    const Bytes* payload) {
    std::lock_guard<std::mutex> compound(transactionMutex_);
    // exchange takes transferMutex_ inside, which keeps the lock order.
    return transactWithPayload(opcode, address, value, waitMs, payload);
}

int SensorController::exchangeRaw(uint8_t opcode, uint32_t address, Bytes& out) {
    std::lock_guard<std::mutex> compound(transactionMutex_);
    std::lock_guard<std::mutex> lock(transferMutex_);
    if (commandSocket_ == net::kNoSocket) return HVQ5_RC_NO_SOCKET;
    RegisterPacket::Bytes packet = RegisterPacket::build(opcode, address, 0);
    if (!net::sendAll(commandSocket_, packet.data(), packet.size()).ok()) return HVQ5_RC_SEND_FAILED;
    // A single receive after 2 ms, with no check of the echo and no update of the register image;
    // what it brings, possibly fewer bytes than an echo, is appended to out without clearing it.
    sleepMs(2);
    uint8_t reply[RegisterPacket::size];
    net::IoResult received = net::receiveSome(commandSocket_, reply, sizeof reply);
    if (!received.ok()) return HVQ5_RC_TIMEOUT;
    out.insert(out.end(), reply, reply + received.bytes);
    return HVQ5_RC_OK;
}

// ------------------------------------------------------------ register access

int SensorController::readRegister(uint32_t reg, uint32_t& value, int waitMs, bool bulk, Bytes* bulkOut,
                                   std::size_t bulkSize) {
    std::lock_guard<std::mutex> lock(transactionMutex_);
    int status = transact(kReadOpcode, reg, value, waitMs);
    if (status == HVQ5_RC_OK && bulk) {
        // A read of register 278 announces the payload size in its own value; any other register
        // uses bulkSize. A null bulkOut receives nothing and returns success.
        std::size_t size = reg == kBulkSizeRegister ? value : bulkSize;
        status = receiveBulk(bulkOut, size, true);
    }
    if (status == HVQ5_RC_BAD_REPLY) {
        Bytes discarded;
        // Waits at most 10 ms for the marker and discards what comes; receiveUntil reconnects when
        // the marker does not arrive.
        receiveUntil(discarded, kRejectedMarker, 10, 0);
    }
    return status;
}

int SensorController::writeRegister(uint32_t reg, uint32_t value, Bytes* bulkOut, int waitMs, bool bulk,
                                    std::size_t bulkSize) {
    std::lock_guard<std::mutex> lock(transactionMutex_);
    // The write path stores the echoed value in the register image.
    int status = transactWithPayload(kWriteOpcode, reg, value, waitMs, nullptr);
    if (status == HVQ5_RC_OK && bulk) status = receiveBulk(bulkOut, bulkSize, true);
    return status;
}

// ------------------------------------------------------- data behind an echo

int SensorController::receiveBulk(Bytes* out, std::size_t size, bool stopAtEnd) {
    if (!out) return HVQ5_RC_OK;
    out->clear();
    if (size == 0) return HVQ5_RC_OK;
    // The terminator ",end\r\n" is 6 characters long.
    const std::size_t endLength = sizeof kEndOfText - 1;
    // With size 100 and 60 bytes already held, the next receive may bring up to 100 more, so out
    // can end up larger than size.
    const std::size_t chunk = std::min(size, kRxBufferSize);
    SilenceClock silence;
    for (;;) {
        net::IoResult part = net::receiveSome(commandSocket_, rxBuffer_.get(), chunk);
        if (part.ok()) {
            silence.dataArrived();
            out->insert(out->end(), rxBuffer_.get(), rxBuffer_.get() + part.bytes);
            if (out->size() < size) continue;
            if (!stopAtEnd) return HVQ5_RC_OK;
            // Without stopAtEnd any total of at least size bytes ends the read. With stopAtEnd,
            // only exactly size bytes or a total ending in the terminator ends it: 106 bytes
            // ending in ",end\r\n" return, while 105 others keep it reading.
            if (out->size() == size || endsWith(*out, kEndOfText, endLength)) return HVQ5_RC_OK;
            continue;
        }
        // A failed receive with exactly size bytes held still counts as success.
        if (out->size() == size) return HVQ5_RC_OK;
        // A closed connection brings nothing more; silence ends at the time-out.
        if (part.status != net::IoStatus::TimedOut || silence.elapsedMs() > timeoutMs) {
            reportReceiveTimeout();
            return HVQ5_RC_TIMEOUT;
        }
    }
}

int SensorController::receiveUntil(Bytes& out, const std::string& terminator, int limitMs, std::size_t minLength) {
    out.clear();
    std::vector<uint8_t> buffer(kRxBufferSize);
    SilenceClock silence;
    for (;;) {
        // Wait no longer than the caller's limit, even when the socket's own
        // receive time-out is longer.
        double waited = silence.elapsedMs();
        // The readiness wait gets only what is left of limitMs; when nothing is readable in time,
        // part stays TimedOut.
        int remaining = limitMs - static_cast<int>(waited);
        net::IoResult part{net::IoStatus::TimedOut, 0};
        if (remaining > 0 && net::waitReadable(commandSocket_, remaining))
            part = net::receiveSome(commandSocket_, buffer.data(), buffer.size());
        if (part.ok()) {
            silence.dataArrived();
            out.insert(out.end(), buffer.data(), buffer.data() + part.bytes);
            // minLength prevents a terminator that appears early in the stream from ending it.
            if (out.size() >= minLength && endsWith(out, terminator.data(), terminator.size())) return HVQ5_RC_OK;
            continue;
        }
        // After closeForGood the read ends without reconnecting.
        if (closed_) return HVQ5_RC_TIMEOUT;
        if (silence.elapsedMs() >= limitMs) break;
        sleepMs(kStreamRetryPauseMs);
    }
    // A missed limit reconnects and drains the socket, then pauses another 100 ms.
    reconnectAndDrain(HVQ5_RC_TIMEOUT);
    sleepMs(100);
    return HVQ5_RC_TIMEOUT;
}

// data carries the request payload in and the block out; on success it holds only the block,
// without the echo.
int SensorController::transferBlock(uint8_t opcode, uint16_t hi, uint16_t lo, uint32_t value, int waitMs,
                                    Bytes& data, std::size_t expectedPayload) {
    std::lock_guard<std::mutex> compound(transactionMutex_);
    std::lock_guard<std::mutex> lock(transferMutex_);
    const uint32_t address = (uint32_t(hi) << 16) | lo;
    RegisterPacket::Bytes packet = RegisterPacket::build(opcode, address, value);
    Bytes request(packet.begin(), packet.end());
    request.insert(request.end(), data.begin(), data.end());
    if (!net::sendAll(commandSocket_, request.data(), request.size()).ok()) return HVQ5_RC_SEND_FAILED;

    sleepMs(waitMs);
    // The buffer is at least kBlockReplyCapacity; an expected payload of 8192 bytes makes it 11 +
    // 8192 = 8203 bytes.
    const std::size_t capacity = std::max(kBlockReplyCapacity, RegisterPacket::size + expectedPayload);
    data.assign(capacity, 0);
    // The first receive is capped at kBlockReplyCapacity even when the buffer is larger.
    net::IoResult first = net::receiveSome(commandSocket_, data.data(), kBlockReplyCapacity);
    if (!first.ok()) {
        SilenceClock silence;
        for (int attempt = 0; attempt < kEchoRetryLimit && !first.ok(); ++attempt) {
            if (first.status == net::IoStatus::Closed || silence.elapsedMs() > timeoutMs) break;
            first = net::receiveSome(commandSocket_, data.data(), kBlockReplyCapacity);
            if (!first.ok()) sleepMs(kEchoRetryPauseMs);
        }
        if (!first.ok()) {
            data.clear();
            reportReceiveTimeout();
            return HVQ5_RC_TIMEOUT;
        }
    }
    // The echo always, and the block when its size is known, are received in
    // full even when TCP splits them.
    std::size_t have = first.bytes;
    const std::size_t wanted = RegisterPacket::size + expectedPayload;
    const std::size_t needed = expectedPayload > 0 ? wanted : RegisterPacket::size;
    // When the first receive already holds more than needed, nothing more is asked for. The result
    // is ignored, and readBlockReply judges only the have bytes that arrived.
    receiveRemainder(data.data(), have, std::max(have, needed));
    const block_codec::BlockReply reply = block_codec::readBlockReply(address, data.data(), have, expectedPayload);
    if (reply.status != HVQ5_RC_OK) {
        data.clear();
        if (reply.status == HVQ5_RC_TIMEOUT) reportReceiveTimeout();
        return reply.status;
    }
    data.resize(RegisterPacket::size + reply.payloadSize);
    // Trimmed to echo plus payload, then the echo is removed, so data holds exactly payloadSize
    // bytes.
    data.erase(data.begin(), data.begin() + RegisterPacket::size);
    return HVQ5_RC_OK;
}
