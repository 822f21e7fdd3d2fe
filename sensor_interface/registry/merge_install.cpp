// Installing the dual-head merge (merge/dual_head_merge.h) on the two open
// ids of a two-head sensor: the registry restarts both heads' data channels
// and binds each receiver's hooks to the merge's feeds; the merge itself
// reaches the heads only by looking their ids up here.
#include <chrono>
#include <thread>
#include <vector>

#include "sensor_interface/registry/tandrel_zp_manager.h"

namespace {

constexpr int kDataPort = 9;
// A head's data channel gets a moment between stop and start.
constexpr std::chrono::milliseconds kRestartPause{50};
// How long an installation waits for the heads' consumers to deal with what
// their readers have (a head that streams on never settles), and how often it looks.
constexpr std::chrono::seconds kHeadsSettleLimit{1};
constexpr std::chrono::milliseconds kSettleLook{5};

}  // namespace

std::shared_ptr<ProfileReceiver> tandrel_zp_manager::OpenHeads::receiver(int id) {
    std::shared_ptr<tandrel_zp_clients> device = registry_.find(id);
    if (!device) return nullptr;
    ProfileReceiver* const receiver = &device->receiver;
    return std::shared_ptr<ProfileReceiver>(std::move(device), receiver);
}

std::shared_ptr<SensorController> tandrel_zp_manager::OpenHeads::controller(int id) {
    std::shared_ptr<tandrel_zp_clients> device = registry_.find(id);
    if (!device) return nullptr;
    SensorController* const controller = &device->controller;
    return std::shared_ptr<SensorController>(std::move(device), controller);
}

int tandrel_zp_manager::install_merge_handler(int id, HVQ5_2_BatchHandler handler) {
    std::lock_guard<std::mutex> install(merge_install_mutex_);
    if (open_count() != 2) return HVQ5_RC_NOT_OPEN;
    std::vector<int> ids;
    {
        std::lock_guard<std::mutex> lock(registry_mutex_);
        for (const auto& entry : devices_) ids.push_back(entry.first);
    }
    // A head's own handler cannot restart that head's data channel (its
    // consumer would have to end under itself): nothing is changed then.
    for (int headId : ids) {
        const std::shared_ptr<tandrel_zp_clients> device = find(headId);
        if (device && device->receiver.onConsumerThread()) return HVQ5_RC_NO_SOCKET;
    }
    // What the heads' readers already have is handed over first (a batch
    // that ended on the sensor just before is merged by the merge it began
    // under, not split across two), then the merge hands over what both
    // heads closed (DualHeadMerge::end); the restart below breaks only what
    // was still on its way.
    const auto settleBy = std::chrono::steady_clock::now() + kHeadsSettleLimit;
    for (int headId : ids) {
        const std::shared_ptr<tandrel_zp_clients> device = find(headId);
        if (!device) continue;
        while (!device->receiver.messages().allHandled() && std::chrono::steady_clock::now() < settleBy)
            std::this_thread::sleep_for(kSettleLook);
    }
    merge_.end();
    merge_.reset(id);

    // The start of a batch the merge comes in during, on either head.
    const std::chrono::steady_clock::time_point installedAt = std::chrono::steady_clock::now();
    for (int headId : ids) {
        const std::shared_ptr<tandrel_zp_clients> device = find(headId);
        if (!device) return HVQ5_RC_NOT_OPEN;
        ProfileReceiver& receiver = device->receiver;
        if (receiver.isConnected()) {
            receiver.stop();
            std::this_thread::sleep_for(kRestartPause);
        }
        // start() stops threads that still run (a reconnection in progress) first.
        if (receiver.start(headId, device->controller.addressText, kDataPort, 0, &device->controller) != 0)
            return HVQ5_RC_NO_SOCKET;
        merge_.addHead(headId, installedAt);
        merge_.setRenewalsSeen(headId, receiver.silentChannelRenewals());
        // Each feed runs on the head's consumer thread, which its receiver
        // outlives: the feed tells the head's renewals before what it hands
        // over. The merge lives as long as the registry.
        DualHeadMerge* const merge = &merge_;
        receiver.setStartHook([merge, &receiver](int head, std::chrono::steady_clock::time_point arrival) {
            const int announced = receiver.announcedFrames();
            merge->startFeed(head, arrival, announced > 0 ? static_cast<uint64_t>(announced) : 0,
                             receiver.silentChannelRenewals());
        });
        receiver.setOneTimeHandlerObject([merge, &receiver](const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data* data) {
            merge->batchEndFeed(info, data, receiver.silentChannelRenewals(), receiver.arrivalInHand());
        });
        receiver.setFrameMergeHook([merge, &receiver](int head, const std::vector<double>& z,
                                                      const std::vector<uint8_t>& gray,
                                                      const data_channel::PlacedFrame& placed) {
            merge->frameFeed(head, z, gray, placed, receiver.silentChannelRenewals());
        });
    }

    merge_.start(handler, [this](uint64_t generation) { merge_loop(generation); });
    return HVQ5_RC_OK;
}

void tandrel_zp_manager::stop_merge() {
    std::lock_guard<std::mutex> install(merge_install_mutex_);
    merge_.end();
}

void tandrel_zp_manager::merge_loop(uint64_t generation) { merge_.loop(generation); }

void tandrel_zp_manager::push_merge_frame(MergeSlot& slot, const std::vector<double>& z,
                                          const std::vector<uint8_t>& gray, const data_channel::PlacedFrame& placed) {
    merge_.pushFrame(slot, z, gray, placed);
}

void tandrel_zp_manager::merge_start_calling(int id, std::chrono::steady_clock::time_point at) {
    merge_.startCalling(id, at);
}

void tandrel_zp_manager::merge_start_called(int id, std::chrono::steady_clock::time_point at, bool started,
                                            std::chrono::steady_clock::duration took) {
    merge_.startCalled(id, at, started, took);
}
