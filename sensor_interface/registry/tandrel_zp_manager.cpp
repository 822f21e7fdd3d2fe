#include "sensor_interface/registry/tandrel_zp_manager.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "sensor_interface/command/search.h"
#include "sensor_interface/console.h"
#include "sensor_interface/log/log_manager.h"

namespace {
std::atomic<bool> g_firstCall{true};
}  // namespace

tandrel_zp_manager::~tandrel_zp_manager() {
    finalize();
    std::vector<std::shared_ptr<tandrel_zp_clients>> retired;
    {
        std::lock_guard<std::mutex> lock(registry_mutex_);
        retired.swap(retired_);
    }
}

std::shared_ptr<tandrel_zp_clients> tandrel_zp_manager::find(int id) {
    std::lock_guard<std::mutex> lock(registry_mutex_);
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second;
}

int tandrel_zp_manager::open_count() {
    std::lock_guard<std::mutex> lock(registry_mutex_);
    return static_cast<int>(devices_.size());
}

std::shared_ptr<tandrel_zp_clients> tandrel_zp_manager::connect(int id, const char* ipText, int port) {
    end_retired();
    std::lock_guard<std::mutex> lock(registry_mutex_);
    if (ipText == nullptr || devices_.count(id) != 0) return nullptr;
    auto device = std::make_shared<tandrel_zp_clients>(id);
    if (!device->controller.connect(id, ipText, port)) return nullptr;
    devices_.emplace(id, device);
    return device;
}

void tandrel_zp_manager::close(int id, const tandrel_zp_clients& device) {
    std::vector<std::shared_ptr<tandrel_zp_clients>> leaving;
    {
        std::lock_guard<std::mutex> lock(registry_mutex_);
        auto it = devices_.find(id);
        // Only the device the caller closes: the id may hold another by now
        // (a finalize meanwhile, and an open of the id again).
        if (it != devices_.end() && it->second.get() == &device) {
            leaving.push_back(std::move(it->second));
            devices_.erase(it);
        }
    }
    // The last reference may tear the device down (threads joined, sockets
    // closed): not under the registry mutex.
    let_go(std::move(leaving));
}

void tandrel_zp_manager::finalize() {
    // No head is left to merge.
    stop_merge();
    std::vector<std::shared_ptr<tandrel_zp_clients>> leaving;
    {
        std::lock_guard<std::mutex> lock(registry_mutex_);
        for (const auto& entry : devices_) leaving.push_back(entry.second);
    }
    // Stopped as a close stops its device, before the ids go: a batch that
    // the stop ends reaches its handler while the handler can still read it.
    for (const std::shared_ptr<tandrel_zp_clients>& device : leaving) {
        device->markClosing();
        device->receiver.stop();
    }
    {
        std::lock_guard<std::mutex> lock(registry_mutex_);
        for (auto it = devices_.begin(); it != devices_.end();) {
            if (std::find(leaving.begin(), leaving.end(), it->second) != leaving.end())
                it = devices_.erase(it);
            else
                ++it;
        }
    }
    let_go(std::move(leaving));
}

void tandrel_zp_manager::let_go(std::vector<std::shared_ptr<tandrel_zp_clients>> devices) {
    for (std::shared_ptr<tandrel_zp_clients>& device : devices) {
        if (!device) continue;
        // Stopped here, on the caller's thread: an export that a handler is
        // in may hold the last reference, and its consumer thread must not
        // be the one to end the device (it cannot join itself).
        const bool onItsConsumer = device->receiver.onConsumerThread();
        device->receiver.stop();
        if (!onItsConsumer) continue;
        // Everything but this very thread has stopped; the device waits for it.
        std::lock_guard<std::mutex> lock(registry_mutex_);
        retired_.push_back(std::move(device));
    }
    end_retired();
    // The others end here, unless an export still holds them.
}

void tandrel_zp_manager::end_retired() {
    std::vector<std::shared_ptr<tandrel_zp_clients>> ended;
    {
        std::lock_guard<std::mutex> lock(registry_mutex_);
        auto left = std::stable_partition(retired_.begin(), retired_.end(), [](const auto& device) {
            return !device->receiver.consumerEnded();
        });
        std::move(left, retired_.end(), std::back_inserter(ended));
        retired_.erase(left, retired_.end());
    }
}

void tandrel_zp_manager::init_socket() {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    if (socket_layer_) return;
    socket_layer_ = std::make_unique<SocketLayer>();
    mirevo::interface_console::print("Socket2.0 init suc!\n");
}

bool tandrel_zp_manager::socket_started() const {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    return socket_layer_ != nullptr;
}

const uint32_t* tandrel_zp_manager::search_online(int* count, int timeoutMs) {
    return ::search_online(count, timeoutMs);
}

tandrel_zp_manager& sdkManager() {
    static tandrel_zp_manager manager;
    return manager;
}

bool takeFirstCall() { return g_firstCall.exchange(false); }

bool runFirstCallStep() {
    if (!takeFirstCall()) return false;
    sdkManager().init_socket();
    if (sdkManager().open_count() == 0) LogManager::instance();
    return true;
}

namespace registry_testing {
void resetFirstCall() { g_firstCall = true; }
}  // namespace registry_testing
