/*
 * Turns a text plan into holds of the data channel. parseDataHoldPlan checks the text, and
 * DataHoldSchedule applies the plan. start hooks a register listener onto the sensor once and,
 * when a period is set, runs holdPeriodically on its own thread. onRegister stamps the moment of
 * the first start write, calls holdData and wakes that thread through changed_. The thread then
 * holds again at that moment plus each whole period until stop. firstHold_, stopping_ and
 * listening_ are shared under mutex_.
 */
#include "tools/sensor_sim/data_hold_schedule.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace sensor_sim {
namespace {

// Milliseconds written as digits only, 1 to a day.
bool parseMilliseconds(const std::string& text, std::chrono::milliseconds* value) {
    // Digits only rules out the leading spaces and signs strtoull would accept, so "-5" or " 5"
    // fail here.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long ms = std::strtoull(text.c_str(), nullptr, 10);
    // errno reports a value too large for strtoull; the bounds are 1 to 86,400,000 ms, so "0" and
    // "86400001" both fail.
    if (errno != 0 || ms == 0 || ms > 24ull * 3600 * 1000) return false;
    *value = std::chrono::milliseconds(static_cast<long long>(ms));
    return true;
}

}  // namespace

std::optional<DataHoldPlan> parseDataHoldPlan(const std::string& text, std::string* error) {
    DataHoldPlan plan;
    std::istringstream parts(text);
    std::string part;
    bool first = true;
    bool periodGiven = false;
    bool heartbeatsGiven = false;
    // getline yields nothing for a trailing empty piece ("500," gives only "500"), hence the check
    // after the loop; an inner one, as in "500,,heartbeats", reaches the last branch as an unknown
    // part.
    while (std::getline(parts, part, ',')) {
        if (first) {
            first = false;
            if (!parseMilliseconds(part, &plan.length)) {
                *error = "the hold's length is milliseconds, 1 or more: \"" + part + "\"";
                return std::nullopt;
            }
        } else if (part.rfind("every=", 0) == 0 && !periodGiven) {
            periodGiven = true;
            if (!parseMilliseconds(part.substr(6), &plan.every)) {
                *error = "every= takes milliseconds, 1 or more: \"" + part + "\"";
                return std::nullopt;
            }
        } else if (part == "heartbeats" && !heartbeatsGiven) {
            heartbeatsGiven = true;
            plan.heartbeats = DataChannelService::Heartbeats::Pass;
        } else {
            *error = "unknown or repeated part \"" + part + "\" (LENGTH_MS[,every=PERIOD_MS][,heartbeats])";
            return std::nullopt;
        }
    }
    // Still true only for empty text, for which getline yields no part.
    if (first) {
        *error = "the hold's length is missing (LENGTH_MS[,every=PERIOD_MS][,heartbeats])";
        return std::nullopt;
    }
    if (!text.empty() && text.back() == ',') {
        *error = "an empty part after the last comma";
        return std::nullopt;
    }
    // "500,every=500" fails; "500,every=501" passes, leaving the link 1 ms to flow in each period.
    if (periodGiven && plan.every <= plan.length) {
        *error = "every= must be longer than the hold, or the link never flows";
        return std::nullopt;
    }
    return plan;
}

DataHoldSchedule::DataHoldSchedule(std::shared_ptr<DataChannelService> channel, DataHoldPlan plan)
    : channel_(std::move(channel)), plan_(plan) {}

DataHoldSchedule::~DataHoldSchedule() { stop(); }

bool DataHoldSchedule::start(SimSensor& sensor) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
    firstHold_.reset();  // a restarted sensor holds again from its first batch
    // stop joins the thread, so a start after a stop starts a new one.
    if (plan_.every.count() > 0 && !periodic_.joinable()) periodic_ = std::thread([this] { holdPeriodically(); });
    if (listening_) return true;
    listening_ = true;
    // The sensor keeps its listeners: it must not call into a schedule that is gone.
    std::weak_ptr<DataHoldSchedule> self = weak_from_this();
    sensor.onRegisterWritten([self](uint32_t address, uint32_t value) {
        if (const std::shared_ptr<DataHoldSchedule> schedule = self.lock()) schedule->onRegister(address, value);
    });
    return true;
}

void DataHoldSchedule::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (periodic_.joinable()) periodic_.join();
}

void DataHoldSchedule::onRegister(uint32_t address, uint32_t value) {
    if (address != kStartRegister || value != 1) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first start write after start begins the schedule; later ones are ignored until
        // start resets firstHold_.
        if (firstHold_ || stopping_) return;
        firstHold_ = std::chrono::steady_clock::now();
    }
    // Here, before the streamer hears of the start: the batch is held from its first byte.
    channel_->holdData(plan_.length, plan_.heartbeats);
    changed_.notify_all();
}

void DataHoldSchedule::holdPeriodically() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || firstHold_.has_value(); });
    if (stopping_) return;
    // Holds fall on fixed points counted from the first hold, so lateness does not add up: with
    // every=3000 they come 3 s, 6 s and 9 s after it.
    auto next = *firstHold_ + plan_.every;
    // wait_until gives true only once stopping_ is set; false means the moment came, so the loop
    // holds and moves on.
    while (!changed_.wait_until(lock, next, [this] { return stopping_; })) {
        channel_->holdData(plan_.length, plan_.heartbeats);
        next += plan_.every;
    }
}

}  // namespace sensor_sim
