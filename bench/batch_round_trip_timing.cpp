// Time from HVQ5_2_TriggerOneBatch to the last frame of the batch in a
// caller's hands, taken with HVQ5_2_TakeBatchData while the frames arrive, as
// the program's client polls: full-width frames of a series-'5' head from the
// simulator on loopback, sent as fast as the socket takes them. Runs in a
// temporary working folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

#include "sensor_interface/registry/hvq5_api.h"
#include "tools/sensor_sim/batch_stream.h"
#include "tools/sensor_sim/sim_models.h"

namespace {

constexpr int kColumns = 2048;
constexpr int kWidth = 4096;  // two points per column

// Registers of a head whose scene gives valid heights over the whole camera.
void presetHead(sensor_sim::SimSensor& head, int frames) {
    head.setReg(351, 80000u << 8);
    head.setReg(352, 20000u << 8);
    head.setReg(353, 65536);
    head.setReg(285, 1000);
    head.setReg(358, kColumns);
    head.setReg(359, 0);
    head.setReg(138, static_cast<uint32_t>(frames));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    namespace fs = std::filesystem;
    // The folder name carries the process id, so runs started at the same time use different
    // folders; the working folder and the PUBLIC variable are both set to it before the simulator
    // or interface starts.
    const fs::path folder = fs::temp_directory_path() / ("batch_timing_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::current_path(folder);
    setenv("PUBLIC", folder.string().c_str(), 1);

    sensor_sim::SimModelSensors sensor("127.134.1.1");
    if (!sensor.start()) {
        std::fprintf(stderr, "the simulator cannot listen on %s\n", sensor.address(0).c_str());
        return 1;
    }
    presetHead(sensor.head(0), frames);
    // The no-op deleter lets the streamer share the channel while the simulator keeps owning it,
    // so releasing the last shared_ptr never deletes it.
    std::shared_ptr<sensor_sim::DataChannelService> channel(sensor.dataChannel(0),
                                                            [](sensor_sim::DataChannelService*) {});
    auto streamer = std::make_shared<sensor_sim::BatchStreamer>(channel);
    streamer->start(sensor.head(0));
    // These bytes match the simulator's listen address 127.134.1.1.
    const uint8_t ip[4] = {127, 134, 1, 1};
    if (const int status = HVQ5_2_EthernetOpen(0, ip); status != 0) {
        std::fprintf(stderr, "open failed: %d\n", status);
        return 1;
    }

    std::vector<int> profiles(static_cast<size_t>(frames) * kWidth);
    std::vector<uint8_t> intensity(profiles.size());
    std::vector<uint32_t> encoders(frames), frameNumbers(frames);
    using Clock = std::chrono::steady_clock;
    std::vector<double> roundMs;
    for (int round = 0; round < rounds; ++round) {
        sensor_sim::BatchPlan plan;
        plan.info.framesPerBatch = static_cast<uint16_t>(frames);
        plan.info.xPitch = 1000;
        plan.info.intensity = true;
        plan.info.points = kColumns;
        // The plan is set again before every trigger, so each round streams a full batch of
        // `frames` frames.
        streamer->setPlan(plan);
        // The head numbers the batches it ran since it started: this round's is round + 1.
        const int number = round + 1;

        const auto start = Clock::now();
        if (HVQ5_2_TriggerOneBatch(0) != 0) {
            std::fprintf(stderr, "trigger failed\n");
            return 1;
        }
        int taken = 0;
        const auto giveUp = start + std::chrono::seconds(30);
        // The loop ends once every frame of this round's batch is held or 30 s have passed since
        // the trigger.
        while (taken < frames && Clock::now() < giveUp) {
            int batchNumber = -1;
            // Each call appends at offset `taken` and asks only for the rest. For example, with
            // 600 of 1000 taken, it writes from profiles[600 * 4096] and asks for at most 400
            // frames.
            const int got = HVQ5_2_TakeBatchData(0, nullptr, taken, batchNumber, profiles.data() + taken * kWidth,
                                                 intensity.data() + taken * kWidth, encoders.data() + taken,
                                                 frameNumbers.data() + taken, nullptr, nullptr,
                                                 static_cast<uint32_t>(frames - taken));
            // Frames carrying another batch number are dropped, and the count restarts at 0. The 1
            // ms sleep then runs, as it does when the right batch brought nothing.
            if (batchNumber != number) {
                taken = 0;
            } else if (got > 0) {
                taken += got;
                // Skipping the sleep keeps pulling frames while they are arriving.
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (taken < frames) {
            std::fprintf(stderr, "round %d: %d of %d frames taken\n", round, taken, frames);
            return 1;
        }
        // The time stops at the last frame taken. waitIdle comes after it, so the streamer's
        // wind-down is not counted and the next round starts with an idle streamer.
        roundMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        streamer->waitIdle(10000);
    }
    HVQ5_Finalize();
    streamer->stop();
    std::sort(roundMs.begin(), roundMs.end());
    // The rounds are sorted, and index size / 2 is taken. With 5 rounds that is index 2, the
    // middle one; with an even count it is the upper of the two middle values.
    const double median = roundMs[roundMs.size() / 2];
    std::printf("batch round trip: %d rounds of %d frames x %d points, median %.1f ms (min %.1f, max %.1f), "
                "%.0f frames/s\n",
                rounds, frames, kWidth, median, roundMs.front(), roundMs.back(), frames * 1000.0 / median);
    // The process leaves the folder before removing it, since the folder is still the working
    // directory.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    return 0;
}
