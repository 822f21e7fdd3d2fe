#include "tools/sensor_sim/sim_network_address.h"

#include <arpa/inet.h>

namespace sensor_sim {

std::optional<NetworkRegisters> networkRegistersFor(const std::string& address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return std::nullopt;
    NetworkRegisters registers;
    registers.address = ntohl(parsed.s_addr);
    registers.mask = 0xFFFFFF00u;
    registers.gateway = (registers.address & registers.mask) | 1u;
    return registers;
}

}  // namespace sensor_sim
