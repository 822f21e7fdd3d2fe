#pragma once
// The process-wide device registry: maps each open device id to its device
// object. The registry mutex guards the map only; a device operation runs on a
// shared-pointer copy without it, so a device closed meanwhile lives on until
// the last running export lets go of it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sensor_interface/data_channel/batch_records.h"
#include "sensor_interface/merge/dual_head_merge.h"
#include "sensor_interface/merge/merge_heads.h"
#include "sensor_interface/merge/merge_slot.h"
#include "sensor_interface/registry/tandrel_zp_clients.h"
#include "sensor_interface/status_codes.h"

class tandrel_zp_manager {
public:
    tandrel_zp_manager() = default;
    ~tandrel_zp_manager();
    tandrel_zp_manager(const tandrel_zp_manager&) = delete;
    tandrel_zp_manager& operator=(const tandrel_zp_manager&) = delete;

    std::shared_ptr<tandrel_zp_clients> find(int id);
    int open_count();
    // Creates the device object and connects its command channel, holding the
    // registry mutex throughout; the device it registered, or null when the id
    // is taken or the connect fails. A caller goes on with this device, not
    // with what find(id) gives later: a finalize and an open of the same id
    // on another thread may have put another device there meanwhile.
    std::shared_ptr<tandrel_zp_clients> connect(int id, const char* ipText, int port);
    // Drops the id when it still holds `device`.
    void close(int id, const tandrel_zp_clients& device);
    // Stops every open device, then drops their ids.
    void finalize();
    // Starts the socket layer once per process (there is nothing to start on
    // Linux; the start is still announced once, as callers expect).
    void init_socket();
    bool socket_started() const;
    // The device search: the table of found addresses (network byte order),
    // null when the search failed.
    const uint32_t* search_online(int* count, int timeoutMs);

    // --- Dual-head merge (merge/dual_head_merge.h; installed by merge_install.cpp) ---
    // Needs exactly two open ids (else 4097); restarts both data channels
    // (1001 when one does not start), binds their feeds to the merge and
    // starts its thread for `handler`: 0.
    int install_merge_handler(int id, HVQ5_2_BatchHandler handler);
    // Ends the merge thread; it may be waiting for frames.
    void stop_merge();
    // Body of the merge thread (DualHeadMerge::loop): pairs the heads'
    // batches and their frames, merges them and hands each merged batch to
    // the merge handler, while its generation is current.
    void merge_loop(uint64_t generation);
    // A start is about to be written through the measurement exports to id
    // (at `at`), and then was: started, it reached the sensor; took: how
    // long the write took to be answered (the merge pairs the heads' batches
    // with the help of their start calls).
    void merge_start_calling(int id, std::chrono::steady_clock::time_point at);
    void merge_start_called(int id, std::chrono::steady_clock::time_point at, bool started,
                            std::chrono::steady_clock::duration took = {});
    // Queues one frame of a head and wakes the merge thread (DualHeadMerge::pushFrame).
    void push_merge_frame(MergeSlot& slot, const std::vector<double>& z, const std::vector<uint8_t>& gray,
                          const data_channel::PlacedFrame& placed);
    // True while a merge is installed, or its handler is being handed a
    // merged batch (a merge being installed anew meanwhile waits for it):
    // the pointer getters of a merged pair's ids then give the merged batch.
    bool merge_gives_rows() const { return merge_.givesRows(); }
    // The merge itself: its merged rows for the pointer getters, its state for tests.
    DualHeadMerge& merge() { return merge_; }
    // The cloud filter of the handler list (batch_handlers.cpp): the batch's
    // int32 rows through single precision (and the weld filter when value is
    // 8). False when data's id is not open.
    bool run_cloud_filter(int id, int value, const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data* data);

private:
    // The open heads as the merge looks them up, each call afresh.
    class OpenHeads : public MergeHeads {
    public:
        explicit OpenHeads(tandrel_zp_manager& registry) : registry_(registry) {}
        std::shared_ptr<ProfileReceiver> receiver(int id) override;
        std::shared_ptr<SensorController> controller(int id) override;

    private:
        tandrel_zp_manager& registry_;
    };

    struct SocketLayer {
        int requested_version = 2;
        int last_error = 0;
    };

    std::unique_ptr<SocketLayer> socket_layer_;
    mutable std::mutex socket_mutex_;
    // Lets go of devices the map no longer holds. One whose own consumer
    // thread lets go of it (a batch handler that closed its sensor) cannot
    // end there, as its end joins that thread: it is kept in retired_ until
    // that thread has left, then ended by a later call on another thread.
    void let_go(std::vector<std::shared_ptr<tandrel_zp_clients>> devices);
    // Ends the retired devices whose consumer thread has left.
    void end_retired();

    std::map<int, std::shared_ptr<tandrel_zp_clients>> devices_;
    std::vector<std::shared_ptr<tandrel_zp_clients>> retired_;  // under registry_mutex_
    std::mutex registry_mutex_;
    // Serialises merge installations (and their teardown).
    std::mutex merge_install_mutex_;
    // Declared after the devices, so that it is destroyed before them.
    OpenHeads merge_heads_{*this};
    DualHeadMerge merge_{merge_heads_};
};

// The registry, created on first use.
tandrel_zp_manager& sdkManager();

// The step the first of the initialise, open and search exports runs: start
// the socket layer and, when no id is open, the run log. Runs at most once per
// process. Returns false when it had already run.
bool runFirstCallStep();
// Clears the first-call flag; true when this call cleared it.
bool takeFirstCall();

// The call frame of every device-addressed export: look the id up, operate on
// a copy of the device pointer without the registry mutex, let go of it.
// Exceptions never leave an export: a status export reports them as a command
// that did not complete, a value export as its not-open result.
template <typename Operation>
int deviceStatusCall(int id, Operation&& operation) noexcept {
    try {
        std::shared_ptr<tandrel_zp_clients> device = sdkManager().find(id);
        if (!device) return HVQ5_RC_NOT_OPEN;
        return operation(*device);
    } catch (...) {
        return HVQ5_RC_COMMAND_FAILED;
    }
}

template <typename Result, typename Operation>
Result deviceValueCall(int id, Result notOpen, Operation&& operation) noexcept {
    try {
        std::shared_ptr<tandrel_zp_clients> device = sdkManager().find(id);
        if (!device) return notOpen;
        return operation(*device);
    } catch (...) {
        return notOpen;
    }
}

namespace registry_testing {
// Sets the process-wide first-call flag again, so that tests of the
// initialise exports do not depend on the order they run in.
void resetFirstCall();
}  // namespace registry_testing
