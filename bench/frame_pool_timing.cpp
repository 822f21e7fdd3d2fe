// Frames through the data channel with every processing stage on, for one head
// and for a four-head sensor whose heads stream together, each on its own
// loopback address and data channel. One head runs with pools of 1 (every
// frame on the consumer thread), 2, 4 and 8 workers, the four heads with 1 and
// the default pool; each configuration in a child process of its own so that
// its peak resident memory is its own.
//
// The heads are series '4' heads (2048 camera columns of 32-bit fixed-point
// rows with intensity, 3200-point profiles) set up as processor_bench's "every
// stage": rotation with base zero, mirror and negate, z scale, binning, the
// temporal repair, gamma, stretch and look-up table on the gray, z offsets.
// The simulator sends as fast as the sockets take it, in rounds of batches;
// a round ends when every frame sent has been delivered to the batch handler.
//
// A sensor on gigabit Ethernet sends at most about 125 MB/s per head.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sensor_interface/command/sensor_controller.h"
#include "sensor_interface/data_channel/profile_receiver.h"
#include "sensor_interface/processing/model_geometry.h"
#include "sensor_interface/processing/profile_processor.h"
#include "tools/sensor_sim/batch_stream.h"
#include "tools/sensor_sim/data_messages.h"
#include "tools/sensor_sim/data_channel.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kColumns = 2048;
constexpr int kFramesPerBatch = 1000;
constexpr int kBatchesPerRound = 10;
constexpr double kPhaseSeconds = 4.0;
constexpr double kGigabitMBps = 125.0;

class QuietLog final : public data_channel::ReceiverLog {
public:
    void line(const std::string&, int) override {}
    void reconnection(const std::string&) override {}
    void dump() override {}
};

// Heights of a frame: a plane with a step, a slope and every 97th column
// without peak, shifted by a few columns: the frames of a batch take sixteen
// such shifts in turn.
sensor_sim::DataFrame makeFrame(int points, int shift) {
    sensor_sim::DataFrame frame;
    frame.wideValues = true;
    frame.values.resize(points);
    frame.intensity.resize(points);
    for (int c = 0; c < points; ++c) {
        const int shifted = c + shift;
        const double height = shifted % 97 == 0 ? 0.0 : (shifted < 1024 ? 20.0 : 60.0 + (shifted - 1024) * 0.01);
        frame.values[c] = height == 0.0 ? 0 : static_cast<uint32_t>((1000.0 - height) / 2.0 * 65536.0);
        frame.intensity[c] = static_cast<uint8_t>(60 + c % 150);
    }
    return frame;
}

sensor_sim::BatchPlan roundPlan() {
    sensor_sim::BatchPlan plan;
    plan.info.framesPerBatch = kFramesPerBatch;
    plan.info.xPitch = 2000;
    plan.info.intensity = true;
    plan.info.points = kColumns;
    plan.info.wideValues = true;
    plan.batches = kBatchesPerRound;
    static const std::vector<sensor_sim::DataFrame> frames = [] {
        std::vector<sensor_sim::DataFrame> made;
        for (int shift = 0; shift < 16; ++shift) made.push_back(makeFrame(kColumns, shift));
        return made;
    }();
    plan.frameVariants = frames;
    return plan;
}

// One head: its simulated data channel and the interface's receiver behind it.
class Head {
public:
    Head(const std::string& address, int workers) : address_(address) {
        configure();
        receiver_.setFrameWorkers(workers);
        receiver_.setOneTimeHandlerObject([this](const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data*) {
            delivered_ += static_cast<uint64_t>(info->frames);
        });
    }

    bool start() {
        if (!channel_->start(address_, 9)) return false;
        if (receiver_.start(1, address_, 9, 0, &controller_) != 0) return false;
        return channel_->waitForConnection(1, 5000);
    }
    void stop() {
        if (feeder_.joinable()) feeder_.join();
        receiver_.stop();
        streamer_->stop();
        channel_->stop();
    }

    // A round of batches: sent by the simulator over the data channel, or fed
    // straight into the receiver's message queue (as its reader would), so
    // that the socket and the reader thread do not bound what the consumer
    // and the pool show.
    void startRound(const sensor_sim::BatchPlan& plan, bool queueFed) {
        if (!queueFed) {
            streamer_->setPlan(plan);
            streamer_->startStream();
            return;
        }
        feeder_ = std::thread([this, plan] { feed(plan); });
    }
    bool waitRoundSent() {
        if (feeder_.joinable()) feeder_.join();
        return streamer_->waitIdle(120000);
    }
    uint64_t framesSent() const { return streamer_->framesSent() + framesFed_.load(); }
    uint64_t bytesSent() const { return streamer_->bytesSent() + bytesFed_.load(); }
    uint64_t delivered() const { return delivered_.load(); }

private:
    void configure() {
        const ModelGeometry geometry = *model_geometry_for_series('4');
        store_last_geometry(geometry);
        controller_.rows = geometry.rows;
        auto& p = controller_.laserParams;
        std::memset(&p, 0, sizeof(p));
        std::memcpy(p.model, "ZP4000", 7);
        const double xScale[3] = {0.0, 0.0, 1.0};
        std::memcpy(reinterpret_cast<unsigned char*>(&p) + 90, xScale, sizeof(xScale));
        p.z_range_reference = 1000;
        p.z_range_lower = -200;
        p.z_range_upper = 200;
        hvq5_settings& s = controller_.settings();
        s.set_regvals(753, 1);  // normal thread priorities
        s.set_regvals(285, 64);
        s.set_regvals(350, 1000 * 256);
        s.set_regvals(353, 65536);
        s.set_regvals(357, 1000 * 256);
        s.set_regvals(355, 1100u << 8);
        s.set_regvals(356, 800u << 8);
        s.set_regvals(358, kColumns);
        s.set_regvals(183, 3);
        s.set_regvals(804, 20 << 4);
        s.set_regvals(805, 30);
        s.set_regvals(324, 1);  // rotation by 1 degree, with base zero
        s.set_regvals(325, 100000);
        s.set_regvals(772, 1);
        s.set_regvals(326, static_cast<uint32_t>(-50000));
        s.set_regvals(327, static_cast<uint32_t>(-40000));
        s.set_regvals(328, 40000);
        s.set_regvals(329, 50000);
        s.set_regvals(330, 1);  // z scale 1.5
        s.set_regvals(331, 150000);
        s.set_regvals(291, 3);  // mirror and negate
        s.set_regvals(740, 1);  // binning by 2
        s.set_regvals(190, 5);  // temporal repair
        s.set_regvals(191, 5);
        s.set_regvals(741, 1);
        s.set_regvals(742, 180);  // gray gamma 1.8
        s.set_regvals(774, 50), s.set_regvals(775, 150), s.set_regvals(776, 200);
        HVQ5_2_EXTEND* extend = s.get_sdk_extend();
        extend->feature_en |= HVQ5_2_EXTEND::gray_correction_en | HVQ5_2_EXTEND::gray_lut_en;
        extend->enable = 1;
        extend->z_offset_count = 4096;
        for (int i = 0; i < 4096; ++i) extend->z_offset[i] = i % 7;
        controller_.processor =
            std::make_shared<ProfileProcessor>(geometry.columns, geometry.points, geometry.pointsPerColumn);
        controller_.processor->bind(&s, &controller_.laserParams);
        std::vector<double> coefficients(10, 0.0);
        coefficients[8] = 2.0;  // distance = 2 x camera row
        controller_.processor->setCalibration(CalibrationTable(kColumns, coefficients));
    }

    void feed(const sensor_sim::BatchPlan& plan) {
        std::vector<sensor_sim::Bytes> frames;
        for (sensor_sim::DataFrame variant : plan.frameVariants) {
            variant.wideValues = plan.info.wideValues;
            frames.push_back(sensor_sim::encodeFrame(variant));
        }
        MessageQueue& queue = receiver_.messages();
        const auto push = [&](const sensor_sim::Bytes& bytes) {
            // A few thousand messages ahead at most, as a reader that keeps up.
            while (queue.count() > 2000) std::this_thread::sleep_for(std::chrono::microseconds(50));
            queue.push(queue.make(bytes.data(), bytes.size()));
            bytesFed_ += bytes.size();
        };
        const auto putBe32 = [](uint8_t* at, uint32_t value) {
            for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        };
        constexpr size_t kHeaderAt = 8;  // after "algdat1,"
        for (int b = 0; b < plan.batches; ++b) {
            // Numbered as a head numbers them: the batches it ran so far.
            const uint32_t batch = ++batchesFed_;
            push(sensor_sim::encodeInfo(plan.info));
            push(sensor_sim::encodeBatchStart());
            for (uint32_t i = 0; i < plan.info.framesPerBatch; ++i) {
                sensor_sim::Bytes& frame = frames[(batch + i) % frames.size()];
                putBe32(&frame[kHeaderAt], batch);
                putBe32(&frame[kHeaderAt + 4], i);
                putBe32(&frame[kHeaderAt + 10], i * 10u);
                push(frame);
                ++framesFed_;
            }
            push(sensor_sim::encodeBatchStop());
        }
    }

    std::string address_;
    SensorController controller_;
    ProfileReceiver receiver_{std::make_shared<QuietLog>()};
    std::shared_ptr<sensor_sim::DataChannelService> channel_ = std::make_shared<sensor_sim::DataChannelService>();
    std::shared_ptr<sensor_sim::BatchStreamer> streamer_ = std::make_shared<sensor_sim::BatchStreamer>(channel_);
    std::atomic<uint64_t> delivered_{0};
    std::thread feeder_;
    std::atomic<uint64_t> framesFed_{0}, bytesFed_{0};
    uint32_t batchesFed_ = 0;  // by the feeder thread, one round at a time
};

struct HeadFigures {
    uint64_t sent = 0, delivered = 0, bytes = 0;
};

// CPU seconds and context switches (sleeps and preemptions) of the process's
// threads by their part, from /proc.
struct ThreadUse {
    double seconds = 0.0;
    unsigned long long switches = 0;  // sleeps and preemptions
    unsigned long long sleeps = 0;    // the voluntary ones
};
struct ThreadStats {
    ThreadUse reader, consumer, workers, rest;
    double cpuSeconds() const { return reader.seconds + consumer.seconds + workers.seconds + rest.seconds; }
    unsigned long long switches() const {
        return reader.switches + consumer.switches + workers.switches + rest.switches;
    }
    unsigned long long sleeps() const { return reader.sleeps + consumer.sleeps + workers.sleeps + rest.sleeps; }
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

unsigned long long statusField(const std::string& status, const char* name) {
    const size_t at = status.find(name);
    return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + std::strlen(name), nullptr, 10);
}

ThreadStats threadStats() {
    ThreadStats stats;
    const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string text = readFile(entry.path() / "stat");
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string name = text.substr(open + 1, close - open - 1);
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        // Fields 3 to 15 after the name: utime is the 14th, stime the 15th.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        const std::string status = readFile(entry.path() / "status");
        ThreadUse& use = name == "mirevo-reader"     ? stats.reader
                         : name == "mirevo-consumer" ? stats.consumer
                         : name == "mirevo-frames"   ? stats.workers
                                                     : stats.rest;
        use.seconds += (utime + stime) * tick;
        const unsigned long long sleeps = statusField(status, "\nvoluntary_ctxt_switches:");
        use.sleeps += sleeps;
        use.switches += sleeps + statusField(status, "nonvoluntary_ctxt_switches:");
    }
    return stats;
}

// Streams rounds on every head at once until the phase time is used.
std::vector<HeadFigures> runHeads(int heads, int workers, bool queueFed, double* seconds, ThreadStats* threads) {
    std::vector<std::unique_ptr<Head>> all;
    for (int h = 0; h < heads; ++h) {
        all.push_back(std::make_unique<Head>("127.94.0." + std::to_string(1 + h), workers));
        if (!all.back()->start()) {
            std::fprintf(stderr, "head %d did not start\n", h);
            return {};
        }
    }
    const Clock::time_point begin = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - begin).count() < kPhaseSeconds) {
        for (auto& head : all) head->startRound(roundPlan(), queueFed);
        bool complete = true;
        for (auto& head : all) {
            if (!head->waitRoundSent()) complete = false;
            const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
            while (head->delivered() < head->framesSent() && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (head->delivered() < head->framesSent()) complete = false;
        }
        if (!complete) break;
    }
    *seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    *threads = threadStats();  // before the threads end with the heads
    std::vector<HeadFigures> figures;
    for (auto& head : all) {
        figures.push_back({head->framesSent(), head->delivered(), head->bytesSent()});
        head->stop();
    }
    return figures;
}

// What one configuration gave in one run.
struct Result {
    bool ok = false;
    double seconds = 0.0;
    std::vector<HeadFigures> heads;
    ThreadStats threads;
    long peakKiB = 0;
    double cpuSeconds = 0.0;  // the whole process: simulator, interface and set-up
    double load = 0.0;        // the machine's load average (1 minute) when the run began

    uint64_t delivered() const {
        uint64_t n = 0;
        for (const HeadFigures& h : heads) n += h.delivered;
        return n;
    }
    double framesPerSecond() const { return seconds > 0.0 ? delivered() / seconds : 0.0; }
    double slowestHeadMBps() const {
        double slowest = 0.0;
        for (size_t h = 0; h < heads.size(); ++h) {
            const double mbps = seconds > 0.0 ? heads[h].bytes / seconds / 1e6 : 0.0;
            slowest = h == 0 ? mbps : std::min(slowest, mbps);
        }
        return slowest;
    }
};

double loadAverage() {
    double load = 0.0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

void report(const char* name, int workers, const Result& r) {
    uint64_t sent = 0, bytes = 0;
    for (const HeadFigures& h : r.heads) {
        sent += h.sent;
        bytes += h.bytes;
    }
    const double slowest = r.slowestHeadMBps();
    const uint64_t delivered = r.delivered();
    const double perFrame = delivered > 0 ? 1e6 / delivered : 0.0;
    std::printf("%-10s pool %d: %8.0f frames/s %7.1f MB/s in all, slowest head %6.1f MB/s (%.1f x gigabit), "
                "frames lost %llu of %llu, peak RSS %.0f MiB, CPU %.1f us per frame, load %.1f\n",
                name, workers, r.framesPerSecond(), bytes / r.seconds / 1e6, slowest, slowest / kGigabitMBps,
                static_cast<unsigned long long>(sent - delivered), static_cast<unsigned long long>(sent),
                r.peakKiB / 1024.0, r.cpuSeconds * perFrame, r.load);
    if (delivered > 0) {
        const ThreadStats& t = r.threads;
        std::printf("%-10s         of which consumer %.1f, workers %.1f, reader %.1f, the rest %.1f us per frame\n",
                    "", t.consumer.seconds * perFrame, t.workers.seconds * perFrame, t.reader.seconds * perFrame,
                    t.rest.seconds * perFrame);
        std::printf("%-10s         context switches %.2f per frame (%.2f sleeps): consumer %.2f (%.2f), workers "
                    "%.2f (%.2f), reader %.2f (%.2f), the rest %.2f (%.2f)\n",
                    "", t.switches() / 1e6 * perFrame, t.sleeps() / 1e6 * perFrame,
                    t.consumer.switches / 1e6 * perFrame, t.consumer.sleeps / 1e6 * perFrame,
                    t.workers.switches / 1e6 * perFrame, t.workers.sleeps / 1e6 * perFrame,
                    t.reader.switches / 1e6 * perFrame, t.reader.sleeps / 1e6 * perFrame,
                    t.rest.switches / 1e6 * perFrame, t.rest.sleeps / 1e6 * perFrame);
    }
    std::fflush(stdout);
}

template <typename T>
bool readAll(int fd, T* data, size_t count = 1) {
    return read(fd, data, count * sizeof(T)) == static_cast<ssize_t>(count * sizeof(T));
}

template <typename T>
bool writeAll(int fd, const T* data, size_t count = 1) {
    return write(fd, data, count * sizeof(T)) == static_cast<ssize_t>(count * sizeof(T));
}

// Runs one configuration in a child process, so that its peak resident
// memory and its CPU time are its own.
Result phase(int heads, int workers, bool queueFed) {
    Result result;
    result.load = loadAverage();
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        double seconds = 0.0;
        ThreadStats threads;
        const std::vector<HeadFigures> figures = runHeads(heads, workers, queueFed, &seconds, &threads);
        const size_t count = figures.size();
        const bool written = writeAll(pipeFds[1], &seconds) && writeAll(pipeFds[1], &count) &&
                             (count == 0 || writeAll(pipeFds[1], figures.data(), count)) &&
                             writeAll(pipeFds[1], &threads);
        _exit(written ? 0 : 1);
    }
    close(pipeFds[1]);
    size_t count = 0;
    if (readAll(pipeFds[0], &result.seconds) && readAll(pipeFds[0], &count) && count > 0 && count <= 16) {
        result.heads.resize(count);
        result.ok = readAll(pipeFds[0], result.heads.data(), count) && readAll(pipeFds[0], &result.threads);
    }
    close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    result.peakKiB = usage.ru_maxrss;
    result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                        usage.ru_stime.tv_usec * 1e-6;
    return result;
}

struct Configuration {
    const char* name;
    int heads;
    int workers;
    bool queueFed;
    std::vector<Result> runs;
};

}  // namespace

// Without arguments every configuration runs once; "--runs N" runs them N
// times, one after the other in turn (so that a change in the machine's load
// reaches every configuration alike), and ends with the median and the worst
// frames per second of each, as ratios to one head with one worker of the same
// runs. "--queue" adds one head fed straight into the message queue (no
// socket, no reader thread) with 1, 2, 4 and 8 workers. "HEADS WORKERS [queue]"
// runs only that one (in this process, for a profiler).
int main(int argc, char** argv) {
    int runs = 1;
    bool queueRows = false;
    std::vector<int> single;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--queue") == 0)
            queueRows = true;
        else if (std::strcmp(argv[i], "queue") == 0)
            single.push_back(-1);
        else
            single.push_back(std::atoi(argv[i]));
    }
    if (single.size() >= 2) {
        const int heads = single[0], workers = single[1];
        const bool queueFed = single.size() > 2 && single[2] == -1;
        Result result;
        result.load = loadAverage();
        result.heads = runHeads(heads, workers, queueFed, &result.seconds, &result.threads);
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        result.peakKiB = usage.ru_maxrss;
        result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                            usage.ru_stime.tv_usec * 1e-6;
        if (result.heads.empty()) return 1;
        report(queueFed ? "queue fed" : heads == 1 ? "one head" : "heads", workers, result);
        return 0;
    }
    const int pool = ProfileReceiver::defaultFrameWorkers();
    std::printf("every stage on, %d-column fixed-point frames with intensity, 3200-point profiles, "
                "%d frames per batch; %u cores, %d run(s)\n",
                kColumns, kFramesPerBatch, std::thread::hardware_concurrency(), runs);
    std::vector<Configuration> configurations = {{"one head", 1, 1, false, {}}, {"one head", 1, 2, false, {}},
                                                 {"one head", 1, 4, false, {}}, {"one head", 1, 8, false, {}},
                                                 {"four heads", 4, 1, false, {}}, {"four heads", 4, pool, false, {}}};
    if (queueRows)
        for (int workers : {1, 2, 4, 8}) configurations.push_back({"queue fed", 1, workers, true, {}});
    for (int run = 1; run <= runs; ++run) {
        if (runs > 1) std::printf("-- run %d\n", run);
        for (Configuration& c : configurations) {
            c.runs.push_back(phase(c.heads, c.workers, c.queueFed));
            if (c.runs.back().ok)
                report(c.name, c.workers, c.runs.back());
            else
                std::printf("%-10s pool %d: failed\n", c.name, c.workers);
        }
    }
    if (runs == 1) return 0;
    const auto sortedRates = [](const Configuration& c) {
        std::vector<double> rates;
        for (const Result& r : c.runs) rates.push_back(r.ok ? r.framesPerSecond() : 0.0);
        std::sort(rates.begin(), rates.end());
        return rates;
    };
    const auto median = [](const std::vector<double>& v) {
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    };
    std::printf("-- %d runs: frames/s median and worst, median as a ratio to one worker (of its feed); "
                "context switches per frame, median\n", runs);
    for (const Configuration& c : configurations) {
        // The peer: one worker with the same feed.
        const Configuration* peer = &c;
        for (const Configuration& p : configurations)
            if (p.heads == 1 && p.workers == 1 && p.queueFed == c.queueFed) peer = &p;
        const double peerRate = median(sortedRates(*peer));
        const std::vector<double> rates = sortedRates(c);
        std::vector<double> switches, slowest;
        uint64_t lost = 0;
        for (const Result& r : c.runs) {
            if (!r.ok || r.delivered() == 0) continue;
            switches.push_back(static_cast<double>(r.threads.switches()) / r.delivered());
            slowest.push_back(r.slowestHeadMBps() / kGigabitMBps);
            for (const HeadFigures& h : r.heads) lost += h.sent - h.delivered;
        }
        std::sort(switches.begin(), switches.end());
        std::sort(slowest.begin(), slowest.end());
        std::printf("%-10s pool %d: median %8.0f, worst %8.0f frames/s, %.2f x one worker; slowest head %.1f x "
                    "gigabit; %.2f switches per frame; %llu lost\n",
                    c.name, c.workers, median(rates), rates.front(), peerRate > 0.0 ? median(rates) / peerRate : 0.0,
                    slowest.empty() ? 0.0 : median(slowest), switches.empty() ? 0.0 : median(switches),
                    static_cast<unsigned long long>(lost));
    }
    return 0;
}
