#include "tools/sensor_sim/data_channel.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sensor_sim {
namespace {

using Clock = std::chrono::steady_clock;

// Held bytes are kept in chunks of about this size, written one by one at the release.
constexpr size_t kHeldChunkBytes = 1 << 20;

// The reset with which the TCP stack refuses a connect to address:port, in an
// IPv4 packet seen on loopback: RST and ACK from address:port with sequence
// number 0 (a SYN carries no acknowledgement to take one from; the reset
// that aborts a live connection carries that connection's sequence number).
bool isRefusal(const uint8_t* packet, size_t size, uint32_t address, uint16_t port) {
    if (size < 20 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_TCP) return false;
    const size_t ipHeader = static_cast<size_t>(packet[0] & 0x0F) * 4;
    if (ipHeader < 20 || size < ipHeader + 14) return false;
    uint32_t source;
    std::memcpy(&source, packet + 12, 4);
    const uint8_t* tcp = packet + ipHeader;
    const uint16_t sourcePort = static_cast<uint16_t>((tcp[0] << 8) | tcp[1]);
    const uint32_t sequence = static_cast<uint32_t>(tcp[4] << 24 | tcp[5] << 16 | tcp[6] << 8 | tcp[7]);
    const uint8_t flags = tcp[13];
    const bool reset = flags & 0x04;
    const bool ack = flags & 0x10;
    return source == address && sourcePort == port && reset && ack && sequence == 0;
}

// Lets only TCP resets from address:port through, so the watcher keeps up
// however busy loopback is (IP header without options, as in every reset
// Linux sends).
constexpr uint32_t netOffset(int offset) { return static_cast<uint32_t>(SKF_NET_OFF + offset); }

bool attachResetFilter(int fd, uint32_t address, uint16_t port) {
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, netOffset(9)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_TCP, 0, 7),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, netOffset(12)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ntohl(address), 0, 5),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, netOffset(20)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, port, 0, 3),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, netOffset(33)),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x04),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x04, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, 0),
        BPF_STMT(BPF_RET | BPF_K, 256),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

int openLoopbackWatcher(uint32_t address, uint16_t port) {
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (fd < 0) return -1;
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_IP);
    local.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
    if (local.sll_ifindex == 0 || !attachResetFilter(fd, address, port) ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

DataChannelService::~DataChannelService() { stop(); }

bool DataChannelService::start(SimSensor& sensor) {
    return start(sensor.options().address, sensor.options().dataPort);
}

bool DataChannelService::start(const std::string& address, uint16_t port) {
    stop();
    address_ = address;
    port_ = port;
    stopping_ = false;
    refused_ = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_ = 0;
        heartbeatsSent_ = 0;
        lateChain_ = LateChain();
        late_ = std::chrono::milliseconds(0);
    }
    holdTimer_ = std::thread([this] { releaseHoldsOnTime(); });
    lateDelivery_ = std::thread([this] { deliverLateData(); });
    std::lock_guard<std::mutex> lock(controlMutex_);
    return listen();
}

bool DataChannelService::listen() {
    return server_.listen(address_, port_, [this](SimConnection& connection) { serve(connection); });
}

void DataChannelService::stop() {
    {
        // Under the lock: the hold's thread must not miss it between its check and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (refusalWatcher_.joinable()) refusalWatcher_.join();
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        // Also unblocks a release writing to a host that does not read.
        server_.stop();
        refusing_ = false;
    }
    if (holdTimer_.joinable()) holdTimer_.join();
    if (lateDelivery_.joinable()) lateDelivery_.join();
    {
        // Every connection has gone, and with it what was held for it or on its way.
        std::lock_guard<std::mutex> lock(mutex_);
        held_.clear();
        heldBytes_ = 0;
        holding_ = false;
        onTheWay_.clear();
        lateChain_ = LateChain();
        late_ = std::chrono::milliseconds(0);
    }
    changed_.notify_all();
}

void DataChannelService::serve(SimConnection& connection) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.push_back(&connection);
        ++opened_;
    }
    changed_.notify_all();
    // The host never writes: reading only tells when it has gone away.
    uint8_t ignored[256];
    int interval = heartbeatMs_.load();
    auto nextBeat = Clock::now() + std::chrono::milliseconds(interval);
    while (!connection.isShut()) {
        if (connection.readSome(ignored, sizeof ignored, 20) < 0) break;
        if (const int current = heartbeatMs_.load(); current != interval) {
            interval = current;
            nextBeat = Clock::now() + std::chrono::milliseconds(interval);
        }
        if (interval <= 0 || Clock::now() < nextBeat) continue;
        nextBeat += std::chrono::milliseconds(interval);
        // A beat that fell far behind (a loaded machine) is not made up for.
        if (nextBeat < Clock::now()) nextBeat = Clock::now() + std::chrono::milliseconds(interval);
        const Bytes beat = encodeHeartbeat();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stalledLocked(&connection)) continue;
            if (holding_ && holdHeartbeats_ == Heartbeats::Held) {
                keepLocked(connection, beat.data(), beat.size());
                ++heartbeatsSent_;
            } else if (slowLinkBusyLocked()) {
                if (lateHeartbeats_ == Heartbeats::Held)
                    onTheWay_.push(&connection, beat.data(), beat.size(), Clock::now());
                else
                    onTheWay_.pushPassing(&connection, beat.data(), beat.size());
                ++heartbeatsSent_;
            } else if (connection.send(beat.data(), beat.size())) {
                ++heartbeatsSent_;
            }
        }
        changed_.notify_all();
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        live_.erase(std::find(live_.begin(), live_.end(), &connection));
        stalled_.erase(std::remove(stalled_.begin(), stalled_.end(), &connection), stalled_.end());
        dropHeldLocked(connection);
        onTheWay_.drop(&connection);
        // The connection goes once the slow link's thread no longer writes to it.
        changed_.wait(lock, [&] { return delivering_ != &connection; });
    }
    changed_.notify_all();
}

size_t DataChannelService::acceptedConnections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

bool DataChannelService::connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !live_.empty();
}

SimConnection* DataChannelService::newestLocked() const {
    SimConnection* newest = nullptr;
    for (SimConnection* connection : live_)
        if (!newest || connection->acceptIndex() > newest->acceptIndex()) newest = connection;
    return newest;
}

bool DataChannelService::waitForConnection(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return !live_.empty() && opened_ >= count; });
}

uint64_t DataChannelService::heartbeatsSent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heartbeatsSent_;
}

bool DataChannelService::waitForHeartbeats(uint64_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return heartbeatsSent_ >= count; });
}

bool DataChannelService::waitForDisconnect(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return live_.empty(); });
}

bool DataChannelService::stalledLocked(const SimConnection* connection) const {
    return std::find(stalled_.begin(), stalled_.end(), connection) != stalled_.end();
}

bool DataChannelService::sendLocked(const void* data, size_t size) {
    SimConnection* newest = newestLocked();
    if (newest == nullptr) return false;
    // A stalled connection takes everything and delivers nothing.
    if (stalledLocked(newest)) return true;
    if (holding_) {
        keepLocked(*newest, data, size);
        return true;
    }
    if (slowLinkBusyLocked()) {
        onTheWay_.push(newest, static_cast<const uint8_t*>(data), size, Clock::now());
        changed_.notify_all();
        return true;
    }
    return newest->send(data, size);
}

bool DataChannelService::send(const Bytes& bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    waitForRoomLocked(lock, bytes.size());
    return sendLocked(bytes.data(), bytes.size());
}

bool DataChannelService::sendInPieces(const Bytes& bytes, size_t pieceSize, int pauseMs) {
    if (pieceSize == 0) pieceSize = 1;
    std::vector<size_t> cuts;
    for (size_t at = pieceSize; at < bytes.size(); at += pieceSize) cuts.push_back(at);
    return sendSplitAt(bytes, cuts, pauseMs);
}

bool DataChannelService::sendSplitAt(const Bytes& bytes, const std::vector<size_t>& cuts, int pauseMs) {
    // Held across the pauses so that heartbeats never land inside a message
    // (room for a hold is made before the first piece, so no wait comes between pieces).
    std::unique_lock<std::mutex> lock(mutex_);
    waitForRoomLocked(lock, bytes.size());
    size_t from = 0;
    for (size_t cut : cuts) {
        if (cut <= from || cut >= bytes.size()) continue;
        if (!sendLocked(bytes.data() + from, cut - from)) return false;
        from = cut;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return sendLocked(bytes.data() + from, bytes.size() - from);
}

void DataChannelService::closeConnection() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (SimConnection* newest = newestLocked()) newest->shutdown();
}

void DataChannelService::stallConnection() {
    std::lock_guard<std::mutex> lock(mutex_);
    SimConnection* newest = newestLocked();
    if (newest && std::find(stalled_.begin(), stalled_.end(), newest) == stalled_.end()) stalled_.push_back(newest);
}

bool DataChannelService::stalled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    SimConnection* newest = newestLocked();
    return newest && stalledLocked(newest);
}

void DataChannelService::holdData(std::chrono::milliseconds length, Heartbeats heartbeats) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = true;
        holdEnd_ = Clock::now() + std::max(length, std::chrono::milliseconds(0));
        holdHeartbeats_ = heartbeats;
    }
    changed_.notify_all();
}

void DataChannelService::releaseHeldData() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (holding_) releaseLocked();
    }
    changed_.notify_all();
}

bool DataChannelService::holdingData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return holding_;
}

bool DataChannelService::waitHoldOver(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !holding_; });
}

size_t DataChannelService::heldBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heldBytes_;
}

void DataChannelService::setHoldCapacity(size_t bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holdCapacity_ = bytes;
    }
    changed_.notify_all();
}

void DataChannelService::waitForRoomLocked(std::unique_lock<std::mutex>& lock, size_t size) {
    // Nothing held (no connection, or all that was held went with its
    // connection): one send larger than the capacity is kept whole. The
    // same for a slow link.
    changed_.wait(lock, [&] {
        const bool holdRoom = !holding_ || heldBytes_ == 0 || heldBytes_ + size <= holdCapacity_;
        const bool linkRoom = onTheWay_.bytes() == 0 || onTheWay_.bytes() + size <= holdCapacity_;
        return holdRoom && linkRoom;
    });
}

void DataChannelService::keepLocked(SimConnection& connection, const void* data, size_t size) {
    std::vector<Bytes>& chunks = held_[&connection];
    if (chunks.empty() || chunks.back().size() + size > kHeldChunkBytes) {
        chunks.emplace_back();
        chunks.back().reserve(std::max(size, kHeldChunkBytes));
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    chunks.back().insert(chunks.back().end(), bytes, bytes + size);
    heldBytes_ += size;
}

void DataChannelService::dropHeldLocked(SimConnection& connection) {
    const auto held = held_.find(&connection);
    if (held == held_.end()) return;
    for (const Bytes& chunk : held->second) heldBytes_ -= chunk.size();
    held_.erase(held);
}

void DataChannelService::releaseLocked() {
    // Under the lock: no send and no heartbeat can come before or between
    // what was held. Every connection in held_ is still being served.
    // A slow link takes them on: they arrive late from the release on.
    const bool intoSlowLink = slowLinkBusyLocked();
    for (auto& [connection, chunks] : held_) {
        if (stalledLocked(connection)) continue;
        for (const Bytes& chunk : chunks) {
            if (intoSlowLink)
                onTheWay_.push(connection, chunk.data(), chunk.size(), Clock::now());
            else if (!connection->send(chunk.data(), chunk.size()))
                break;
        }
    }
    held_.clear();
    heldBytes_ = 0;
    holding_ = false;
}

void DataChannelService::releaseHoldsOnTime() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_.load()) {
        if (!holding_) {
            changed_.wait(lock);
        } else if (Clock::now() >= holdEnd_) {
            releaseLocked();
            lock.unlock();
            changed_.notify_all();
            lock.lock();
        } else {
            changed_.wait_until(lock, holdEnd_);
        }
    }
}

void DataChannelService::delayData(std::vector<LateStretch> chain, Heartbeats heartbeats) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lateChain_ = LateChain(std::move(chain));
        lateHeartbeats_ = heartbeats;
    }
    changed_.notify_all();
}

void DataChannelService::countBatchStart() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        late_ = lateChain_.batchBegins();
    }
    changed_.notify_all();
}

void DataChannelService::endLateData() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lateChain_ = LateChain();
        late_ = std::chrono::milliseconds(0);
    }
    changed_.notify_all();
}

std::chrono::milliseconds DataChannelService::dataLateness() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return late_;
}

size_t DataChannelService::lateBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return onTheWay_.bytes();
}

bool DataChannelService::waitLateDataDelivered(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return onTheWay_.empty() && delivering_ == nullptr; });
}

bool DataChannelService::slowLinkBusyLocked() const {
    return late_.count() > 0 || !onTheWay_.empty() || delivering_ != nullptr;
}

void DataChannelService::deliverLateData() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_.load()) {
        std::vector<Bytes> due;
        auto* connection = static_cast<SimConnection*>(onTheWay_.takeDue(Clock::now(), late_, &due));
        if (connection == nullptr) {
            const Clock::time_point next = onTheWay_.nextDue(late_);
            if (next == Clock::time_point::max())
                changed_.wait(lock);
            else
                changed_.wait_until(lock, next);
            continue;
        }
        changed_.notify_all();  // room for senders that wait
        if (stalledLocked(connection)) continue;
        // Written outside the lock, so that senders never wait for a host
        // that reads slowly; sends and heartbeats meanwhile join the bytes
        // on the way, behind these.
        delivering_ = connection;
        lock.unlock();
        for (const Bytes& piece : due)
            if (!connection->send(piece.data(), piece.size())) break;
        lock.lock();
        delivering_ = nullptr;
        changed_.notify_all();
    }
}

bool DataChannelService::refuseConnections(int attempts) {
    if (refusalWatcher_.joinable()) refusalWatcher_.join();
    uint32_t address = 0;
    inet_pton(AF_INET, address_.c_str(), &address);
    const int watcher = openLoopbackWatcher(address, port_);
    if (watcher < 0) return false;
    size_t openedBefore = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        openedBefore = opened_;
        refused_ = 0;
    }
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        refusing_ = true;
        server_.stop();
    }
    refusalWatcher_ =
        std::thread([this, watcher, attempts, openedBefore] { watchRefusals(watcher, attempts, openedBefore); });
    return true;
}

void DataChannelService::watchRefusals(int packetSocket, int attempts, size_t openedBefore) {
    uint32_t address = 0;
    inet_pton(AF_INET, address_.c_str(), &address);
    // Counts the refusals queued on the packet socket. A reset is queued here
    // as loopback delivers it, before the host's TCP stack takes it: before
    // the host can know of the refusal and try again.
    auto countQueued = [&] {
        uint8_t packet[256];
        for (;;) {
            sockaddr_ll from{};
            socklen_t fromSize = sizeof from;
            const ssize_t n = ::recvfrom(packetSocket, packet, sizeof packet, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (n <= 0) return;
            if (from.sll_pkttype != PACKET_OUTGOING && isRefusal(packet, static_cast<size_t>(n), address, port_))
                ++refused_;
        }
    };
    auto accepted = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return opened_ > openedBefore;
    };
    while (refused_.load() < attempts && !stopping_.load()) {
        pollfd pfd{packetSocket, POLLIN, 0};
        if (::poll(&pfd, 1, 20) > 0) countQueued();
    }
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        if (!stopping_.load()) listen();
    }
    // A busy machine may run the host's next try before the listening is
    // back: that try is refused as well, and counted, up to the connection
    // that is accepted (every refusal left before it is queued by then).
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (!stopping_.load() && !accepted() && Clock::now() < giveUp) {
        pollfd pfd{packetSocket, POLLIN, 0};
        if (::poll(&pfd, 1, 20) > 0) countQueued();
    }
    countQueued();
    ::close(packetSocket);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        refusing_ = false;
    }
    changed_.notify_all();
}

bool DataChannelService::waitRefusalOver(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !refusing_.load(); });
}

}  // namespace sensor_sim
