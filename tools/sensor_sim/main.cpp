// mirevo-sensor-sim: plays one sensor on a loopback address until interrupted.
//   mirevo-sensor-sim [--address 127.0.0.2] [--command-port 7] [--data-port 9] [--model ZP5160]
//                     [--reg ADDRESS=VALUE ...] [--scene parts|step] [--quiet] [--search] [--private-netns]
//                     [--background] [--hold-data LENGTH_MS[,every=PERIOD_MS][,heartbeats]]
//                     [--late-data LATE_MS:BATCHES[,LATE_MS:BATCHES...][,heartbeats]]
//                     [--set-clock STEP_MS@BATCH[:FRAME][,...]]
// The sensor is a healthy head of the model (identity, firmware, measuring
// range, status and heartbeat) that the program can open, in profile mode;
// --reg 149=1 starts it in batch mode. Its scene is parts passing under the
// line (the live profile a cut through them that moves on with every
// request), or with --scene step the plane with a step of the tests. Batches
// play the batch length, line rate and X window the registers hold.
// --search answers the device search (UDP 20010) on every interface.
// --private-netns allows an address that is not loopback, for a network
// namespace of its own whose only other interfaces are the "mvs-" veth ends a
// script made (scripts/run-with-simulator); the program checks that.
// --background returns once the simulator listens and leaves it running, so
// that a program started after it may open the sensor at once.
// --hold-data plays a data link that stalls: from the first batch the host
// starts, what the sensor sends is held LENGTH_MS and then arrives at once
// (again every PERIOD_MS with every=; heartbeats: they still arrive on time).
// --late-data plays a slow data link: from the first batch the host starts,
// what the sensor sends arrives LATE_MS late for BATCHES batches, then as the
// next stretch says, and on time after the last (heartbeats: they still
// arrive on time).
// --set-clock sets the sensor's clock anew (a time sync): STEP_MS ahead, or
// back when negative, as it begins its BATCH-th batch counted from the first
// the host starts, or after frame FRAME of that batch.
// Every request on the command channel is printed with its time (standard
// output; --quiet: none); where it listens goes to standard error, which
// keeps a program's standard output its own in the line that runs both. A
// write of register 227 reboots the sensor (connections dropped, back after a
// moment).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "tools/sensor_sim/background_start.h"
#include "tools/sensor_sim/batch_stream.h"
#include "tools/sensor_sim/chosen_line_rate.h"
#include "tools/sensor_sim/clock_steps.h"
#include "tools/sensor_sim/data_channel.h"
#include "tools/sensor_sim/data_hold_schedule.h"
#include "tools/sensor_sim/debug_stream_service.h"
#include "tools/sensor_sim/late_data_plan.h"
#include "tools/sensor_sim/live_scene.h"
#include "tools/sensor_sim/object_scene.h"
#include "tools/sensor_sim/search_responder.h"
#include "tools/sensor_sim/sim_batch_memory.h"
#include "tools/sensor_sim/sim_flash.h"
#include "tools/sensor_sim/sim_models.h"
#include "tools/sensor_sim/sim_programs.h"
#include "tools/sensor_sim/sim_reboot.h"
#include "tools/sensor_sim/sim_sensor.h"
#include "tools/sensor_sim/sim_status.h"

namespace {

std::atomic<bool> g_stop{false};

constexpr uint16_t kFramesPerBatch = 1000;
constexpr uint32_t kLinePeriodUs = 1000;  // 1 kHz
constexpr uint32_t kProfilePitch = 4000;  // mm x 100000 between profiles
// Rows of the parts scene the live cut moves on per request.
constexpr int kLiveRowsPerRequest = 10;

void onSignal(int) { g_stop = true; }

const char kUsage[] =
    "usage: mirevo-sensor-sim [--address 127.x.y.z] [--command-port N] [--data-port N] [--model TEXT]\n"
    "                         [--reg ADDRESS=VALUE ...] [--scene parts|step] [--quiet] [--search] [--private-netns]\n"
    "                         [--background] [--hold-data LENGTH_MS[,every=PERIOD_MS][,heartbeats]]\n"
    "                         [--late-data LATE_MS:BATCHES[,LATE_MS:BATCHES...][,heartbeats]]\n"
    "                         [--set-clock STEP_MS@BATCH[:FRAME][,...]]\n";

void usage() { std::fputs(kUsage, stderr); }

void help() {
    std::fputs(kUsage, stdout);
    std::fputs(
        "\n"
        "Plays one line-laser sensor on a loopback address until interrupted, so that Mirevo and\n"
        "other programs of the sensor interface can be tried without hardware.\n"
        "\n"
        "  --address A        listen on A (127.x.y.z; default 127.0.0.1)\n"
        "  --command-port N   the command channel's port (default 7)\n"
        "  --data-port N      the data channel's port (default 9)\n"
        "  --model TEXT       the head model it reports (default ZP5160)\n"
        "  --reg A=V          set register A to V before it starts (repeatable); --reg 149=1: batch mode\n"
        "  --scene parts      parts on a conveyor pass under the line: a ramp, a cylinder and blocks\n"
        "                     of 14, 20 and 26 mm on a plate (default); the live profile is a cut\n"
        "                     through them that moves on with every profile\n"
        "  --scene step       a plane with a step, the same in every profile\n"
        "  --quiet            print no requests\n"
        "  --background       return once it listens and go on in the background (status 1 when it\n"
        "                     cannot listen): a program started next may open the sensor at once\n"
        "  --search           answer the device search (UDP port 20010)\n"
        "  --private-netns    allow an address that is not loopback, in a network namespace of its\n"
        "                     own whose only other interfaces are veth ends named mvs-*\n"
        "  --hold-data LENGTH_MS[,every=PERIOD_MS][,heartbeats]\n"
        "                     play a data link that stalls (TCP backing off, a switch port that\n"
        "                     stalls): from the first batch the host starts, nothing the sensor\n"
        "                     sends on its data channel arrives for LENGTH_MS, then all of it at\n"
        "                     once; nothing is lost and the connection stays open. every=: again\n"
        "                     every PERIOD_MS (longer than LENGTH_MS) from the first hold's start.\n"
        "                     heartbeats: the heartbeats still arrive on time during a hold (the\n"
        "                     sensor's data path stalls); without it they are held too, and a hold\n"
        "                     of 10000 ms or more is a silence on which the program renews the\n"
        "                     connection, losing what was held\n"
        "  --late-data LATE_MS:BATCHES[,LATE_MS:BATCHES...][,heartbeats]\n"
        "                     play a slow data link (a congested path, a switch queue that fills):\n"
        "                     from the first batch the host starts, everything the sensor sends on\n"
        "                     its data channel arrives LATE_MS late for BATCHES batches, then as the\n"
        "                     next stretch says, and on time from the batch after the last stretch;\n"
        "                     nothing is lost, the order is kept and the connection stays open. A\n"
        "                     stretch counts the batches the sensor starts; until the next start the\n"
        "                     lateness stays. Everything on its way has the link's present lateness:\n"
        "                     when it falls, what is on the way arrives at once. heartbeats: the\n"
        "                     heartbeats still arrive on time (the sensor's data path is slow);\n"
        "                     without it they are as late as the data (the network is slow). E.g.\n"
        "                     1500:4,2500:1,2500:4 (1.5 s late for 4 batches, 2.5 s for 5, then on time)\n"
        "  --set-clock STEP_MS@BATCH[:FRAME][,STEP_MS@BATCH[:FRAME]...]\n"
        "                     set the sensor's clock anew, as a time sync or a controller setting its\n"
        "                     heads' clocks does: STEP_MS ahead (back when negative) as it begins\n"
        "                     its BATCH-th batch counted from the first the host starts, or with\n"
        "                     :FRAME after that frame of the batch (0-based), so in its middle. The\n"
        "                     frames' time stamps jump by the step from there on. E.g. 360@9 (360 ms\n"
        "                     ahead at the 9th batch), -500@9:24 (500 ms back after its 25th frame)\n"
        "\n"
        "A batch has the length of register 138 (1000), the line rate of register 144 (the line period\n"
        "in microseconds, 1000) and the X window of registers 359 (first column) and 358 (width), as\n"
        "the program last set them, and the x pitch of register 285 (1000: 0.01 mm). Its frames number\n"
        "the batch as a sensor counts them: 1 for the first batch since it started, one more for each\n"
        "batch it began after that; each frame's time stamp is the sensor's own clock when it measured\n"
        "the frame, in microseconds since it started, one line period after the frame before. The\n"
        "line rate starts as a rate the operator chose (register 767 = 1, 768 = 1000, as --reg 144=N\n"
        "alone sets them to N), so the program shows it as its custom rate. The default model sends\n"
        "heights as 16-bit words\n"
        "of 32768 + the height in micrometres (register 353 = 65536), and register 357 starts equal to\n"
        "350, so that the program's 16-bit codes (the \"tif\" export) are the same words. Register\n"
        "754, the z offset o of the program's customized TIF in hundredths of a micrometre, is 0: that\n"
        "export codes a height h as (h + o) / p + 32768 with the precision p of its height range dialog\n"
        "and writes a height it cannot code as 0, so at the default p of 0.1 um it holds only heights\n"
        "within 3.28 mm of -o, none of the parts (6 to 27.5 mm); p = 1 um holds them all as 32768 + the\n"
        "height in micrometres.\n"
        "\n"
        "Ports 7 and 9 are privileged: started by an ordinary user the simulator stops with\n"
        "\"cannot listen on 127.0.0.1:7: Permission denied\". The interface opens the data channel\n"
        "on port 9 whatever the command port, so run the simulator as root, or as an ordinary user\n"
        "in a user and network namespace of its own together with the program that uses it, as\n"
        "scripts/run-with-simulator does for Mirevo:\n"
        "  unshare --user --map-root-user --net --pid --fork --kill-child sh -c \\\n"
        "      'ip link set lo up; mirevo-sensor-sim --address 127.0.0.2 --quiet --background && PROGRAM'\n"
        "PROGRAM starts once the simulator listens, and not at all when it cannot. In its own process\n"
        "namespace the simulator ends with PROGRAM: sh is the namespace's first process, and when it\n"
        "ends every process of the namespace ends (--kill-child: also when unshare is stopped).\n",
        stdout);
}

// Whether binding this port needs privileges the process may lack.
bool privilegedPort(uint16_t port) {
    unsigned firstFree = 1024;
    if (FILE* sysctl = std::fopen("/proc/sys/net/ipv4/ip_unprivileged_port_start", "r")) {
        if (std::fscanf(sysctl, "%u", &firstFree) != 1) firstFree = 1024;
        std::fclose(sysctl);
    }
    return port < firstFree;
}

// Sets the register of an "ADDRESS=VALUE" text; its address goes to `given`.
bool parseRegister(const char* text, sensor_sim::SimSensor& sensor, std::set<uint32_t>& given) {
    const char* equals = std::strchr(text, '=');
    if (!equals) return false;
    char* end = nullptr;
    unsigned long address = std::strtoul(text, &end, 0);
    if (end != equals || address > 0xFFFF) return false;
    unsigned long value = std::strtoul(equals + 1, &end, 0);
    if (*end != '\0') return false;
    sensor.setReg(static_cast<uint32_t>(address), static_cast<uint32_t>(value));
    given.insert(static_cast<uint32_t>(address));
    return true;
}

void setLineRate(sensor_sim::SimSensor& sensor, uint32_t periodUs) {
    for (const auto& [address, value] : sensor_sim::chosenLineRateRegisters(periodUs)) sensor.setReg(address, value);
}

// Only inside a namespace whose interfaces are loopback and our own veth
// ends: nothing the simulator sends can reach a real network.
bool inPrivateNamespace() {
    std::ifstream dev("/proc/net/dev");
    std::string line;
    int interfaces = 0;
    while (std::getline(dev, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream name(line.substr(0, colon));
        std::string interface;
        name >> interface;
        ++interfaces;
        if (interface != "lo" && interface.rfind("mvs-", 0) != 0) return false;
    }
    return interfaces > 0;
}

bool parsePort(const char* text, uint16_t* port) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value == 0 || value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    sensor_sim::SimOptions options;
    sensor_sim::ModelPreset preset;
    bool quiet = false;
    bool search = false;
    bool privateNamespace = false;
    bool background = false;
    bool partsScene = true;
    std::optional<sensor_sim::DataHoldPlan> dataHold;
    std::optional<sensor_sim::LateDataPlan> lateData;
    std::optional<std::vector<sensor_sim::ClockStep>> clockSteps;
    std::vector<const char*> registers;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--address" && hasValue) {
            options.address = argv[++i];
        } else if (arg == "--command-port" && hasValue) {
            if (!parsePort(argv[++i], &options.commandPort)) { usage(); return 2; }
        } else if (arg == "--data-port" && hasValue) {
            if (!parsePort(argv[++i], &options.dataPort)) { usage(); return 2; }
        } else if (arg == "--model" && hasValue) {
            preset.model = argv[++i];
            if (preset.model.size() < 3) { usage(); return 2; }
        } else if (arg == "--reg" && hasValue) {
            registers.push_back(argv[++i]);
        } else if (arg == "--scene" && hasValue) {
            const std::string scene = argv[++i];
            if (scene != "parts" && scene != "step") { usage(); return 2; }
            partsScene = scene == "parts";
        } else if (arg == "--hold-data" && hasValue) {
            std::string why;
            dataHold = sensor_sim::parseDataHoldPlan(argv[++i], &why);
            if (!dataHold) {
                std::fprintf(stderr, "--hold-data %s: %s\n", argv[i], why.c_str());
                return 2;
            }
        } else if (arg == "--late-data" && hasValue) {
            std::string why;
            lateData = sensor_sim::parseLateDataPlan(argv[++i], &why);
            if (!lateData) {
                std::fprintf(stderr, "--late-data %s: %s\n", argv[i], why.c_str());
                return 2;
            }
        } else if (arg == "--set-clock" && hasValue) {
            std::string why;
            clockSteps = sensor_sim::parseClockSteps(argv[++i], &why);
            if (!clockSteps) {
                std::fprintf(stderr, "--set-clock %s: %s\n", argv[i], why.c_str());
                return 2;
            }
        } else if (arg == "--help" || arg == "-h") {
            help();
            return 0;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--search") {
            search = true;
        } else if (arg == "--private-netns") {
            privateNamespace = true;
        } else if (arg == "--background") {
            background = true;
        } else {
            usage();
            return 2;
        }
    }
    if (privateNamespace && !inPrivateNamespace()) {
        std::fprintf(stderr, "--private-netns: this network namespace has interfaces of its own beyond lo and mvs-*\n");
        return 2;
    }
    if (options.address.rfind("127.", 0) != 0 && !privateNamespace) {
        std::fprintf(stderr, "the simulator only listens on loopback addresses (127.x.y.z)\n");
        return 2;
    }

    // Before any thread starts: a fork keeps only the thread that calls it.
    sensor_sim::BackgroundStart backgroundStart;
    if (background && !backgroundStart.fork()) {
        std::perror("--background: cannot fork");
        return 1;
    }

    sensor_sim::SimSensor sensor(options);
    // A head the program can open, in profile mode until told otherwise.
    sensor_sim::OpenKnobs knobs;
    knobs.batchMode = 0;
    sensor_sim::presetModelHead(sensor, preset, knobs);
    sensor.setReg(138, kFramesPerBatch);  // profiles per batch
    setLineRate(sensor, kLinePeriodUs);
    // The parts move 40 um a profile, so that their views keep their shape.
    sensor.setReg(283, 1);
    sensor.setReg(284, kProfilePitch);
    std::set<uint32_t> given;
    for (const char* text : registers) {
        if (!parseRegister(text, sensor, given)) {
            std::fprintf(stderr, "bad register preset: %s\n", text);
            return 2;
        }
    }
    // A line period given alone is the rate chosen, as the start's.
    if (given.count(144) && !given.count(767) && !given.count(768)) setLineRate(sensor, sensor.reg(144));
    sensor_sim::installStatus(sensor);
    sensor_sim::LiveScene scene(preset.model, sensor_sim::simGeometry(preset.model).rows);
    if (partsScene) {
        const double reference = static_cast<double>(sensor.reg(350) >> 8);
        scene.setPeakRowSource([reference](uint32_t request) {
            return sensor_sim::objectSceneCut(static_cast<int>(request) * kLiveRowsPerRequest, reference);
        });
    }
    scene.install(sensor);
    sensor_sim::installBatchMemory(sensor);
    sensor_sim::installFlash(sensor);
    sensor_sim::installPrograms(sensor);
    sensor_sim::installReboot(sensor);
    auto dataChannel = std::make_shared<sensor_sim::DataChannelService>();
    sensor.addService(dataChannel);
    // Before the streamer: a hold begins before the batch's first byte.
    if (dataHold) sensor.addService(std::make_shared<sensor_sim::DataHoldSchedule>(dataChannel, *dataHold));
    // After the data channel, whose start ends any slow link: from the first batch the host starts.
    if (lateData) sensor.addService(std::make_shared<sensor_sim::LateDataSchedule>(dataChannel, *lateData));
    // Writing register 141 = 1 streams a batch of the scene as the registers
    // set it (length, line rate, X window, x pitch) at that moment.
    sensor_sim::BatchPlan plan;
    plan.info.framesPerBatch = kFramesPerBatch;
    plan.info.xPitch = sensor.reg(285);  // and from each batch on as register 285 holds it
    plan.info.intensity = true;
    plan.info.points = static_cast<uint16_t>(sensor.reg(358));
    plan.info.firstColumn = static_cast<uint16_t>(sensor.reg(359));
    plan.frameRateHz = 1000000 / kLinePeriodUs;
    plan.followRegisters = true;
    if (partsScene) plan.frameSource = sensor_sim::objectSceneFrames(sensor);
    const std::shared_ptr<sensor_sim::BatchStreamer> streamer = sensor_sim::installBatchStream(sensor, dataChannel, plan);
    if (clockSteps) streamer->setClockSteps(*clockSteps);
    if (search) {
        // Broadcasts reach only an unspecific bind.
        sensor_sim::SearchResponderOptions searchOptions;
        searchOptions.bindAddress = privateNamespace ? "0.0.0.0" : options.address;
        sensor.addService(std::make_shared<sensor_sim::SearchResponder>(searchOptions));
    }
    if (!sensor.start()) {
        std::fprintf(stderr, "cannot listen on %s (ports %u and %u)\n", options.address.c_str(),
                     options.commandPort, options.dataPort);
        if (geteuid() != 0 && (privilegedPort(options.commandPort) || privilegedPort(options.dataPort)))
            std::fprintf(stderr,
                         "ports below 1024 need root: run it as root, or in a user and network namespace of its own\n"
                         "(unshare --user --map-root-user --net, as scripts/run-with-simulator does); see --help\n");
        return 1;
    }
    std::fprintf(stderr, "sensor on %s: command port %u, data port %u\n", options.address.c_str(), options.commandPort,
                 options.dataPort);
    backgroundStart.listening();

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const auto begin = std::chrono::steady_clock::now();
    size_t printed = 0;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (quiet) continue;
        auto log = sensor.packetLog();
        for (; printed < log.size(); ++printed) {
            const auto& packet = log[printed];
            double ms = std::chrono::duration<double, std::milli>(packet.time - begin).count();
            std::printf("%10.1f ms  %-7s opcode %3u  address %u  value %u  payload %zu bytes\n", ms,
                        packet.channel.c_str(), packet.opcode, packet.address, packet.value, packet.payload.size());
        }
        std::fflush(stdout);
    }
    sensor.stop();
    return 0;
}
