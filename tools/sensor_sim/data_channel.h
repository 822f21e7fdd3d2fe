#pragma once
// The simulated sensor's data channel (TCP, port 9 of its address). The host
// only reads; tests script what the sensor sends and how the link behaves:
// whole messages, messages cut into pieces, a closed connection, refused
// reconnects, and a connection that stays open but on which the sensor sends
// nothing more. Like a sensor, it sends a heartbeat every second on an open
// connection, measuring or not; tests that need a silent sensor switch them
// off. The link can also hold what the sensor sends for a while and then
// deliver it all at once (holdData), as a link that stalls without losing
// anything, or deliver it late for a number of batches (delayData), as a
// slow link.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/sensor_sim/data_messages.h"
#include "tools/sensor_sim/late_link.h"
#include "tools/sensor_sim/sim_sensor.h"
#include "tools/sensor_sim/sim_tcp_server.h"

namespace sensor_sim {

class DataChannelService : public SimService {
public:
    DataChannelService() = default;
    ~DataChannelService() override;

    // Listens on the sensor's address and data port.
    bool start(SimSensor& sensor) override;
    // Listens without a sensor (tests of the data channel alone).
    bool start(const std::string& address, uint16_t port);
    void stop() override;

    // Waits until the `count`-th connection since start is being served and a
    // connection is open; false after timeoutMs.
    bool waitForConnection(size_t count, int timeoutMs);
    // Waits until no connection is open; false after timeoutMs.
    bool waitForDisconnect(int timeoutMs);
    size_t acceptedConnections() const;
    bool connected() const;

    // Sends on the newest connection; false when there is none or it broke.
    bool send(const Bytes& bytes);
    // Sends in writes of pieceSize bytes (1: byte by byte), pausing between them.
    bool sendInPieces(const Bytes& bytes, size_t pieceSize, int pauseMs = 1);
    // Sends with a cut before each given offset, pausing at every cut.
    bool sendSplitAt(const Bytes& bytes, const std::vector<size_t>& cuts, int pauseMs = 5);

    // Ends the newest connection from the sensor's side.
    void closeConnection();
    // The newest connection stays open, but nothing more is sent on it (not
    // even heartbeats): what the sensor sends goes nowhere until the host
    // connects anew. A dead link that stays open (a sensor whose data path
    // hung, a cable cut behind a switch) behaves so.
    void stallConnection();
    // True while the newest connection is one that stalled.
    bool stalled() const;
    // Stops listening until `attempts` connection attempts have been refused,
    // then listens again. The refusals are counted by watching the loopback
    // interface, which needs CAP_NET_RAW: false when that is not possible.
    // A try that comes before the listening is back is refused and counted
    // too, up to the next connection accepted.
    bool refuseConnections(int attempts);
    int refusedAttempts() const { return refused_.load(); }
    // Waits until the refusal is over (the next connection accepted, so the
    // count is final); false after timeoutMs.
    bool waitRefusalOver(int timeoutMs);

    static constexpr int kDefaultHeartbeatMs = 1000;
    // A heartbeat every intervalMs on every open connection (not stalled),
    // the first one intervalMs after the connection opened (or after the
    // change); 0 keeps the sensor silent on a link that stays alive. Any time.
    void setHeartbeatInterval(int intervalMs) { heartbeatMs_ = intervalMs; }
    int heartbeatInterval() const { return heartbeatMs_.load(); }
    // Heartbeats sent since start (also those a hold keeps); waits until
    // `count` were, false after timeoutMs.
    uint64_t heartbeatsSent() const;
    bool waitForHeartbeats(uint64_t count, int timeoutMs);

    // A data link that holds the sensor's bytes for a while and then
    // delivers them all at once: TCP backing off after a short loss, a switch
    // port that stalls, a sensor whose data path stalls while its heartbeat
    // timer runs. Nothing is lost and the connection stays open.
    //
    // From the call on, every byte sent on the data connection (send,
    // sendInPieces, sendSplitAt, the BatchStreamer's batches) is kept in
    // order instead of written, and the send returns at once as if written:
    // the sender goes on at its own pace. `length` after the call the
    // service's own thread writes everything kept at once, in large writes
    // and in order, and later sends follow it (a send made while that
    // backlog drains to a slow host waits for the socket, as any send does).
    // With no connection open a send returns false, held or not.
    // Heartbeats::Pass: the heartbeats still go out on time during the hold,
    // so they reach the host before the held bytes (the sensor's data path
    // stalls); Heartbeats::Held: they are kept with the rest (the network
    // stalls: nothing at all arrives). A hold without heartbeats as long as
    // the interface's silence limit (10 s) ends the connection on the host's
    // side.
    //
    // Bytes are kept for the connection they were sent on (the newest one at
    // the time); when it ends during the hold (the host or the sensor closes
    // it, or the service stops), its bytes go with it, as a real link loses
    // what it had in flight. A connection that stalls (stallConnection)
    // delivers nothing, held bytes included. A call while a hold is on keeps
    // what is held and sets the end anew (`length` from this call) and the
    // heartbeats' way. Only on a running service (start ends any hold).
    enum class Heartbeats { Held, Pass };
    void holdData(std::chrono::milliseconds length, Heartbeats heartbeats = Heartbeats::Held);
    // Ends a hold now: what it kept is written before this returns.
    void releaseHeldData();
    // True from holdData until what it kept has been written.
    bool holdingData() const;
    // Waits until no hold is on; false after timeoutMs.
    bool waitHoldOver(int timeoutMs);
    // Bytes kept by the hold now, on every connection.
    size_t heldBytes() const;
    // At most this many bytes are kept. A send that would keep more waits
    // until the hold is over (as a sender whose socket buffers are full),
    // then writes after what was kept: nothing is lost, and memory stays
    // bounded (one send larger than the capacity, with nothing held yet, is
    // kept whole). Heartbeats a hold keeps are not counted against it.
    static constexpr size_t kDefaultHoldCapacity = size_t{512} << 20;
    void setHoldCapacity(size_t bytes);

    // A slow link: a congested or long path, a switch queue that fills.
    // Everything the sensor sends reaches the host late, for a number of the
    // batches the head starts, then on time again; nothing is lost, the order
    // on the connection is kept and the connection stays open.
    //
    // The chain's stretches follow each other, each covering `batches`
    // batches (counted by countBatchStart, which every streamer calls before
    // a batch's first byte): the first stretch begins with the next batch the
    // head starts, and the start after the last stretch's batches makes the
    // link on time again. Until the next start the lateness stays as it is
    // (the stop and the heartbeats after a batch are as late as the batch).
    // The link's lateness now applies to everything on its way: a byte
    // arrives once it was sent that long ago, so when the lateness falls what
    // is on the way arrives at once and later bytes follow it, and when it
    // rises bytes wait longer. Sends return at once, as if written: the
    // sender goes on at its own pace; the service's own thread writes what
    // falls due. Heartbeats::Held: the heartbeats are as late as the data
    // (the network is slow); Heartbeats::Pass: they go out on time, ahead of
    // the late data (the sensor's data path is slow).
    //
    // Memory is bounded as a hold's is: a send that would leave more than the
    // hold capacity on the way waits until the link has written enough. What
    // is on the way for a connection goes with it when it ends; a connection
    // that stalls delivers nothing. A hold during a slow link releases into
    // it. A call replaces the stretches to come (the present lateness stays
    // until the next start); only on a running service (start ends a slow
    // link).
    void delayData(std::vector<LateStretch> chain, Heartbeats heartbeats = Heartbeats::Held);
    // The head begins a batch: a slow link moves on in its chain.
    void countBatchStart();
    // The link is on time now: what is on the way arrives at once, the
    // stretches to come are dropped.
    void endLateData();
    std::chrono::milliseconds dataLateness() const;
    // Bytes on their way now, on every connection.
    size_t lateBytes() const;
    // Waits until nothing is on the way; false after timeoutMs.
    bool waitLateDataDelivered(int timeoutMs);

private:
    void serve(SimConnection& connection);
    bool listen();
    void watchRefusals(int packetSocket, int attempts, size_t openedBefore);
    bool sendLocked(const void* data, size_t size);
    SimConnection* newestLocked() const;
    bool stalledLocked(const SimConnection* connection) const;
    // Waits while a hold could not keep `size` bytes more, or a slow link
    // could not carry them.
    void waitForRoomLocked(std::unique_lock<std::mutex>& lock, size_t size);
    void keepLocked(SimConnection& connection, const void* data, size_t size);
    void dropHeldLocked(SimConnection& connection);
    void releaseLocked();
    // The hold's own thread: releases each hold when its time is up.
    void releaseHoldsOnTime();
    // True while a slow link has a say in what is written: late, bytes on
    // the way, or its thread writing them.
    bool slowLinkBusyLocked() const;
    // The slow link's own thread: writes what falls due, outside the lock,
    // the only writer while the slow link is busy.
    void deliverLateData();

    std::string address_;
    uint16_t port_ = 0;
    SimTcpServer server_;

    mutable std::mutex mutex_;  // the open connection and sends on it
    std::condition_variable changed_;
    // Connections being served. Sends go to the one accepted last: the host's
    // previous connection may linger until its deferred close.
    std::vector<SimConnection*> live_;
    std::vector<SimConnection*> stalled_;  // among live_
    size_t opened_ = 0;
    uint64_t heartbeatsSent_ = 0;

    // The hold, under mutex_. Kept in chunks of about a megabyte: large
    // writes at the release, no copying of everything as it grows.
    bool holding_ = false;
    std::chrono::steady_clock::time_point holdEnd_;
    Heartbeats holdHeartbeats_ = Heartbeats::Held;
    std::map<SimConnection*, std::vector<Bytes>> held_;  // connections among live_
    size_t heldBytes_ = 0;
    size_t holdCapacity_ = kDefaultHoldCapacity;
    std::thread holdTimer_;

    // The slow link, under mutex_.
    LateChain lateChain_;
    std::chrono::milliseconds late_{0};
    Heartbeats lateHeartbeats_ = Heartbeats::Held;
    BytesOnTheWay onTheWay_;
    // The connection the slow link's thread writes to now (not under the
    // lock); it stays served until that write is over.
    SimConnection* delivering_ = nullptr;
    std::thread lateDelivery_;

    std::mutex controlMutex_;  // listening state
    std::atomic<bool> stopping_{false};
    std::atomic<bool> refusing_{false};
    std::atomic<int> refused_{0};
    std::thread refusalWatcher_;

    std::atomic<int> heartbeatMs_{kDefaultHeartbeatMs};
};

}  // namespace sensor_sim
