// A program that opens the sensor the moment it starts, as a caller of
// libmirevo_sensor.so may: no search, no retry. It prints the open's status
// and ends with 0 when the sensor opened; with "wait" it then waits to be
// interrupted (Ctrl-C ends it).
//   open_at_once ADDRESS [wait]
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "sensor_interface/registry/hvq5_api.h"

int main(int argc, char** argv) {
    in_addr address{};
    if (argc < 2 || inet_pton(AF_INET, argv[1], &address) != 1) {
        std::fprintf(stderr, "usage: open_at_once ADDRESS [wait]\n");
        return 2;
    }
    uint8_t ip[4];
    std::memcpy(ip, &address.s_addr, sizeof ip);
    const int opened = HVQ5_2_EthernetOpen(0, ip);
    std::printf("open_at_once: the open gave %d\n", opened);
    std::fflush(stdout);
    if (opened != 0) return 1;
    if (argc > 2 && std::strcmp(argv[2], "wait") == 0) ::pause();
    HVQ5_CommunicationClose(0);
    return 0;
}
