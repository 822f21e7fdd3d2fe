/*
 * Simulates one sensor's command side: a store of 65536 32-bit registers, per-register bulk
 * replies, a 256-entry opcode dispatch table, register-write listeners, added services, a packet
 * log, a fault table and counters, all guarded by one mutex. start() creates a CommandServer on
 * this sensor, and its connection threads come back through dispatchFor, takeFault,
 * countConnection and logPacket. Opcodes 160 and 161 are answered here, and the block opcodes are
 * installed from the model. Service and listener lists are copied under the lock and then called
 * with the lock released, so callbacks may use the locking accessors.
 */
#include "tools/sensor_sim/sim_sensor.h"

#include <algorithm>

#include "tools/sensor_sim/command_server.h"
#include "tools/sensor_sim/sim_network_address.h"

namespace sensor_sim {
namespace {

constexpr uint8_t kWriteRegister = 160;
constexpr uint8_t kReadRegister = 161;

// Keeps only the low 16 bits, so every address lands inside registers_; for example 0x10116
// becomes 0x0116, which is register 278.
uint32_t registerIndex(uint32_t address) { return address & 0xFFFF; }

}  // namespace

SimSensor::SimSensor(SimOptions options)
    : options_(std::move(options)), registers_(kRegisterCount, 0), handlers_(256) {
    installBuiltInHandlers();
    // Block handlers are installed after the built-ins, and a later install for the same opcode
    // replaces the earlier one.
    installBlockHandlers(*this);
    // A sensor knows its own address: the IP dialog reads it back from here.
    if (const auto network = networkRegistersFor(options_.address)) {
        registers_[NetworkRegisters::kAddress] = network->address;
        registers_[NetworkRegisters::kMask] = network->mask;
        registers_[NetworkRegisters::kGateway] = network->gateway;
    }
}

SimSensor::~SimSensor() { stop(); }

void SimSensor::installBuiltInHandlers() {
    handlers_[kWriteRegister].handler = [](SimSensor& sensor, const Request& request, ReplyWriter& reply) {
        sensor.writeRegisterFromWire(request.address, request.value);
        // The echo rereads the register after the listeners have run, so it reports whatever value
        // is stored by then.
        reply.echo(request.opcode, request.address, sensor.reg(request.address));
    };
    handlers_[kReadRegister].handler = [](SimSensor& sensor, const Request& request, ReplyWriter& reply) {
        std::vector<uint8_t> bulk;
        bool hasBulk = false;
        {
            // The bulk bytes are copied under the lock and sent after it is released, so a slow
            // socket never holds mutex_.
            std::lock_guard<std::mutex> lock(sensor.mutex_);
            for (const auto& entry : sensor.bulkReplies_) {
                if (entry.first == registerIndex(request.address)) {
                    bulk = entry.second;
                    hasBulk = true;
                }
            }
        }
        if (!hasBulk) {
            reply.echo(request.opcode, request.address, sensor.reg(request.address));
            return;
        }
        // With a bulk entry, the echo carries the byte count and the bytes follow; an empty entry
        // sends an echo of 0 and nothing else.
        reply.echo(request.opcode, request.address, static_cast<uint32_t>(bulk.size()));
        if (!bulk.empty()) reply.write(bulk);
    };
}

bool SimSensor::start() {
    // Stops any earlier run first, so calling start twice rebinds cleanly; batch numbering and the
    // head clock then restart.
    stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batchesBegun_ = 0;
    }
    clock_.restart();
    commandServer_ = std::make_unique<CommandServer>(*this);
    // On a bind failure the server is dropped, so running() reports false.
    if (!commandServer_->start(options_.address, options_.commandPort)) {
        commandServer_.reset();
        return false;
    }
    // Services are started from a copy without the lock, because they receive the sensor and may
    // call its locking methods.
    std::vector<std::shared_ptr<SimService>> services;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        services = services_;
    }
    for (auto& service : services) {
        if (!service->start(*this)) {
            // One failing service stops everything, including the command server and the services
            // already started.
            stop();
            return false;
        }
    }
    return true;
}

void SimSensor::stop() {
    std::vector<std::shared_ptr<SimService>> services;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        services = services_;
    }
    for (auto& service : services)
        if (service->restartsSensor()) service->stop();
    for (auto& service : services)
        if (!service->restartsSensor()) service->stop();
    // The command server is stopped last, after every service.
    if (commandServer_) {
        commandServer_->stop();
        commandServer_.reset();
    }
}

bool SimSensor::running() const { return commandServer_ && commandServer_->running(); }

uint32_t SimSensor::reg(uint32_t address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registers_[registerIndex(address)];
}

void SimSensor::setReg(uint32_t address, uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    registers_[registerIndex(address)] = value;
}

void SimSensor::setRegisterBulk(uint32_t address, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t index = registerIndex(address);
    // At most one entry exists per register index, so a second call replaces the bytes.
    auto it = std::find_if(bulkReplies_.begin(), bulkReplies_.end(),
                           [index](const auto& entry) { return entry.first == index; });
    if (it != bulkReplies_.end())
        it->second = std::move(bytes);
    else
        bulkReplies_.emplace_back(index, std::move(bytes));
}

void SimSensor::onRegisterWritten(RegisterListener listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.push_back(std::move(listener));
}

void SimSensor::writeRegisterFromWire(uint32_t address, uint32_t value) {
    std::vector<RegisterListener> listeners;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        registers_[registerIndex(address)] = value;
        listeners = listeners_;
    }
    // Listeners run on the copy with the lock released, so a listener may read or write registers;
    // a listener added during this loop is first called on the next write.
    for (auto& listener : listeners) listener(address, value);
}

void SimSensor::registerOpcodeHandler(uint8_t opcode, OpcodeHandler handler, PayloadSize payloadSize) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[opcode] = Dispatch{std::move(handler), std::move(payloadSize)};
}

void SimSensor::addService(std::shared_ptr<SimService> service) {
    std::lock_guard<std::mutex> lock(mutex_);
    services_.push_back(std::move(service));
}

std::vector<LoggedPacket> SimSensor::packetLog() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

void SimSensor::clearPacketLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

void SimSensor::logPacket(LoggedPacket packet) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(std::move(packet));
}

void SimSensor::injectRegisterFault(uint32_t address, Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.setRegisterFault(address, fault);
}

void SimSensor::injectOpcodeFault(uint8_t opcode, Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.setOpcodeFault(opcode, fault);
}

void SimSensor::injectCommandFault(uint8_t opcode, uint32_t address, Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.setCommandFault(opcode, address, fault);
}

void SimSensor::clearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

size_t SimSensor::acceptedConnections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

// Returns a copy, so the handler runs without mutex_ held.
SimSensor::Dispatch SimSensor::dispatchFor(uint8_t opcode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handlers_[opcode];
}

bool SimSensor::takeFault(const Request& request, Fault* fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_.take(request, fault);
}

void SimSensor::countConnection() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++connections_;
}

void SimSensor::restartMeasuring() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batchesBegun_ = 0;
    }
    clock_.restart();
}

uint32_t SimSensor::takeBatchNumber() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Pre-increment: the first batch after start() or restartMeasuring() is number 1.
    return ++batchesBegun_;
}

}  // namespace sensor_sim
