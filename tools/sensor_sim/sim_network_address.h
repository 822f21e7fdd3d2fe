#pragma once
// The network settings a simulated sensor reports: the address it listens on,
// a class-C mask and the first host of that network as its gateway, as a
// sensor configured by hand on a small network would hold them.
#include <cstdint>
#include <optional>
#include <string>

namespace sensor_sim {

struct NetworkRegisters {
    static constexpr uint32_t kAddress = 167;
    static constexpr uint32_t kGateway = 168;
    static constexpr uint32_t kMask = 169;

    // Each the four bytes of the dotted form, the first byte most significant.
    uint32_t address = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
};

// Nothing for a text that is not a dotted IPv4 address.
std::optional<NetworkRegisters> networkRegistersFor(const std::string& address);

}  // namespace sensor_sim
