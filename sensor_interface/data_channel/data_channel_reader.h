#pragma once
// The reader thread's work: receive bytes, cut them into messages, drop
// heartbeats (after noting them as signs of life), queue the rest, and
// reconnect every 50 ms when the connection is lost, falls silent for good
// (DataSilence), or the consumer asks for it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sensor_interface/data_channel/connection_state.h"
#include "sensor_interface/data_channel/data_silence.h"
#include "sensor_interface/data_channel/linelaser_client.h"
#include "sensor_interface/data_channel/message_cutter.h"
#include "sensor_interface/data_channel/message_queue.h"
#include "sensor_interface/data_channel/receiver_log.h"
#include "sensor_interface/data_channel/run_signal.h"

namespace data_channel {

class DataChannelReader {
public:
    static constexpr int kReceiveBytes = 10240;
    static constexpr int kReconnectDelayMs = 50;

    DataChannelReader(int id, std::shared_ptr<linelaser_client> client, MessageQueue& queue,
                      ConnectionState& connection, DataSilence& silence, RunSignal& run, ReceiverLog& log);

    // Runs until the run signal stops.
    void run();

private:
    // False when this pass has no connection to read from.
    bool ensureConnected(const std::string& reason);
    void receiveOnce();
    void takeMessage(const uint8_t* data, size_t size);
    // Bytes this reader drops go on to the consumer as a note, in their place
    // in the stream: frames among them keep their places in the batch.
    void passOnDropped(const uint8_t* data, size_t size);
    // The connection is set aside: the message it was bringing never ends.
    void closeConnection();
    // Sets a connection that owes data and brings none aside, as a closed one.
    void endStalledConnection();

    const std::string idText_;
    std::shared_ptr<linelaser_client> client_;
    MessageQueue& queue_;
    ConnectionState& connection_;
    DataSilence& silence_;
    RunSignal& run_;
    ReceiverLog& log_;
    MessageCutter cutter_;
    std::vector<uint8_t> buffer_;
    int failedAttempts_ = 0;
    int64_t receivedAtMs_ = 0;  // of the bytes being cut
};

}  // namespace data_channel
