// The pairing rule of the dual-head merge against generated timelines, as the
// merge thread applies it but without sockets: two heads measure the same
// triggers, each head's messages reach the host at their own moments, and one
// fault meets each timeline. What each batch of each head really belongs to
// (its trigger) is known here and never shown to the rule; the rule sees what
// the merge sees: when each head's start and end arrived, how many frames
// came, the head's own count and time stamps, the export calls and when a
// head's data link was renewed.
//
// Each timeline is played three times, with the heads' time stamps in each
// form a device may give them: each head's own clock (offset and drift of its
// own, in ticks of its own), a count of the frames it measured (standing still
// while it waits), and stamps that say nothing (zero, or counting anew in
// every batch).
//
// No merged batch called certain may hold two triggers; without a fault every
// trigger is a certain pair; every batch is decided within a bound after its
// end came, the last of a run too. What a fault may cost is bounded: every
// trigger both heads measured that did not become a certain pair is one the
// fault touched, one of the kCostAfter triggers after one it touched or the
// one right before (in the clock form; the other forms keep the bounds
// otherFormBound states).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sensor_interface/merge/merge_pairing.h"

namespace {

using Clock = MergePairing::Clock;
using Seconds = std::chrono::duration<double>;

// How the heads of a timeline are started.
enum class Mode {
    OneTrigger,  // one trigger input for both heads, their starts a few ms apart
    Calls,       // the measurement exports on one id after the other, for each batch
    BackToBack,  // one call on each id, then each head's batches back to back
};

// How the heads stamp their frames.
enum class Form { Clock, FrameCount, Nothing };

enum class Fault {
    None,
    Hold,             // links held 0.05-10 s (one head or both, once or every third batch), then flushed
    BothHeldFast,     // one switch holds both links 0.05-10 paces at a pace of 5-50 ms
    SlowLink,         // a head's data late by 0.3-3 paces for some batches, in chains, then on time
    SlowLinkThenStyleSwitch,  // a slow link that recovers, then the program starts its batches otherwise
    OneHeadKnown,     // a start reaches one head only, as the exports know (a refused call)
    OneHeadUnknown,   // a start reaches one head only (a trigger pulse one head missed)
    BusyHostFlush,    // a busy host takes both heads' short batches in at once (with or without a lone batch)
    ExtraBatch,       // one head runs a batch of its own between two triggers
    GarbledStart,     // a head's start is garbled: that batch never reaches the merge
    LinkDeadAtStart,  // a head's link is down across a start
    Restarted,        // a head restarts between two triggers: its count from 1 again, its clock from 0
    RestartRenewed,   // a head goes down for a while (between batches or mid-batch) while the other
                      // measures on, restarts, and its link is renewed
    ReaderLate,       // a head's reader is late by part of a batch for a while
    SlowStartWrite,   // a start write is answered late (sent again): its head begins that late
    StyleSwitch,      // the program switches between start styles, each with its own skew
    MissedAtSwitch,   // the exports or a run start the heads, then a trigger input, whose first pulses one head misses one of
    BusyHost,         // every start (and what came right before it) reaches the host 0-10 ms late, on both heads
    LengthChange,     // one head's batches become longer or shorter mid-run
    ClockStep,        // a head's clock set anew by 1 ms to 100 s, forward or back, between batches or mid-batch
    Wrap32,           // a head's stamps are a 32-bit counter, wrapping between batches or mid-batch
    SlowReader,       // a host too busy for the line reads one head's frames or both heads' 1.5-6 times
                      // slower than they come for 2-20 batches (then catches up at once) or to the end
};

const char* nameOf(Fault f) {
    switch (f) {
        case Fault::None: return "none";
        case Fault::Hold: return "links held 0.05-10 s";
        case Fault::BothHeldFast: return "both held 0.05-10 paces, fast";
        case Fault::SlowLink: return "link late 0.3-3 paces, chained";
        case Fault::SlowLinkThenStyleSwitch: return "slow link, then styles switched";
        case Fault::OneHeadKnown: return "start on one id only (exports know)";
        case Fault::OneHeadUnknown: return "trigger pulse one head missed";
        case Fault::BusyHostFlush: return "busy host takes short batches at once";
        case Fault::ExtraBatch: return "extra batch on one head";
        case Fault::GarbledStart: return "garbled start";
        case Fault::LinkDeadAtStart: return "link dead across a start";
        case Fault::Restarted: return "head restarted";
        case Fault::RestartRenewed: return "head down and restarted, link renewed";
        case Fault::ReaderLate: return "reader late up to 0.65 pace";
        case Fault::SlowStartWrite: return "start write late 0.05-1.5 paces";
        case Fault::StyleSwitch: return "start styles switched";
        case Fault::MissedAtSwitch: return "pulse missed as a trigger takes over";
        case Fault::BusyHost: return "starts 0-10 ms late (busy host)";
        case Fault::LengthChange: return "one head's batches change length";
        case Fault::ClockStep: return "a head's clock set anew";
        case Fault::Wrap32: return "32-bit stamps wrap";
        case Fault::SlowReader: return "host reads slower than the line";
    }
    return "";
}

const char* nameOf(Form f) {
    switch (f) {
        case Form::Clock: return "clock";
        case Form::FrameCount: return "frame count";
        case Form::Nothing: return "no stamps";
    }
    return "";
}

const char* nameOf(Mode m) {
    switch (m) {
        case Mode::OneTrigger: return "one trigger";
        case Mode::Calls: return "calls one id after the other";
        case Mode::BackToBack: return "back to back";
    }
    return "";
}

// What a head sent for one batch (host seconds, as the sensor measured).
struct Sent {
    int trigger;        // -1: the head alone
    double start, end;  // its first frame's and its end's moments
    uint64_t frames;
    bool seen = true;      // reaches the merge
    bool endLost = false;  // its end never comes: the next start (or a renewal) breaks it off
    bool atOnce = false;   // a busy host takes its messages in at once, as its end arrives
    double late = 0.0;     // every message of it late by this (a slow link)
    double startLate = 0.0;  // its start message late by this (a busy reader)
};

// One batch of one head as it reaches the host.
struct SimBatch {
    int trigger = -1;
    uint32_t number = 0;
    double startAt = 0.0, endAt = 0.0;
    bool hasEnd = true;
    uint64_t frames = 0;
    std::vector<uint64_t> stamps;  // the head's stamp of each frame
    bool stampsRise = true;        // no stamp below the one before
};

struct Timeline {
    Mode mode = Mode::OneTrigger;
    std::vector<Fault> faults;  // in the order they meet the run
    double pace = 0.0;
    std::vector<SimBatch> heads[2];
    struct Call {
        int head;
        double at;
        bool started;       // false: the exports were refused
        double took = 0.0;  // until the write was answered
        int trigger = -1;   // the trigger whose batch it started
    };
    std::vector<Call> calls;
    int triggers = 0;
    std::vector<bool> onBoth;  // per trigger: both heads' batches reach the merge
    std::set<int> touched;     // triggers a fault touched
    double readerSlowness = 1.0;  // a reader too slow for the line: how many times slower
    std::vector<double> renewals[2];  // when each head's data link was renewed
    std::string detail;
};

// How each head stamps: its clock's rate, offset and drift, or the other forms.
struct Stamping {
    Form form = Form::Clock;
    bool zero = false;  // Form::Nothing: zero, or counting anew each batch
    double rate = 1e6;  // ticks per second
    double offset[2] = {0.0, 0.0};
    double drift[2] = {0.0, 0.0};
};

// The shortest wait between batches the host tells from none (seconds).
constexpr double kHostSees = std::chrono::duration<double>(pairing::HeadStamps::kStillFloor).count();

// A trigger that costs may be one a fault touched or one of this many after it.
constexpr int kCostAfter = 3;

constexpr Mode kAllModes[] = {Mode::OneTrigger, Mode::Calls, Mode::BackToBack};

// The start styles a fault needs, and the paces it is played at.
bool fits(Fault fault, Mode mode) {
    switch (fault) {
        case Fault::OneHeadKnown: return mode == Mode::Calls;
        case Fault::OneHeadUnknown:
        case Fault::BusyHostFlush: return mode == Mode::OneTrigger;
        case Fault::SlowStartWrite: return mode == Mode::BackToBack;
        case Fault::ExtraBatch:
        case Fault::LengthChange:
        case Fault::RestartRenewed: return mode != Mode::BackToBack;  // a head that lost power runs on no run
        default: return true;
    }
}

class TimelineMaker {
public:
    explicit TimelineMaker(uint32_t seed) : rng_(seed) {}

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double logUniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }

    // The moments each head sends, the calls and the faults; the stamps and
    // arrivals come with `arrive`.
    struct Plan {
        Timeline t;
        std::vector<Sent> sent[2];
        uint32_t count[2];
        // A head that restarts: its count from 1 again and its clock from
        // the moment, from its batch of that trigger on.
        struct Restart {
            int head, trigger;
            double moment;
        };
        std::vector<Restart> restarts;
        std::vector<std::pair<double, double>> holds[2];  // per head, sent moments held until
        // A head's clock set anew: from that moment its stamps are this many seconds further on.
        struct Step {
            double at, seconds;
        };
        std::vector<Step> steps[2];
        int switchAt = -1;               // the trigger a trigger input takes over at
        bool wraps[2] = {false, false};  // stamps kept in 32 bits
        double wrapAt = 0.0;             // the moment they wrap
        // A reader too slow for the line: from `from` to `to` (the moments
        // its reading of a batch begins) each frame takes it `frameTimes`
        // times as long to read as the head took to measure it.
        struct SlowRead {
            double from = 0.0, to = 0.0, frameTimes = 1.0;
        };
        std::optional<SlowRead> slowRead[2];
        double latency = 0.001;
        double jitter = 0.0;
        double duty = 0.5;
        uint64_t frames = 10;
    };

    // A timeline with one fault (None: none).
    Plan make(Fault fault) {
        for (;;) {
            Plan p = plan(fault, fault);
            const bool slowLink = fault == Fault::SlowLink || fault == Fault::SlowLinkThenStyleSwitch;
            if (apply(p, fault, integer(slowLink ? 1 : 0, slowLink ? 10 : 17), integer(0, 1))) return finish(p);
        }
    }

    // A timeline with two faults one after the other, some triggers apart,
    // the second after the first's cost is over (the rule assumes one fault
    // at a time); none where they do not go together in one run.
    std::optional<Plan> make(Fault first, Fault second) {
        for (int tries = 0; tries < 50; ++tries) {
            Plan p = plan(first, second);
            const int firstAt = integer(2, 12);
            if (!apply(p, first, firstAt, integer(0, 1))) continue;
            const int recovered = *p.t.touched.rbegin() + kCostAfter + 2;
            if (apply(p, second, std::max(firstAt + integer(8, 16), recovered), integer(0, 1))) return finish(p);
        }
        return std::nullopt;
    }

private:
    Plan finish(Plan& p) {
        p.count[0] = static_cast<uint32_t>(integer(0, 40));
        p.count[1] = static_cast<uint32_t>(integer(0, 40));
        return p;
    }

    // The run as the program starts it, fitting both faults.
    Plan plan(Fault first, Fault second) {
        Plan p;
        Timeline& t = p.t;
        do t.mode = static_cast<Mode>(integer(0, 2));
        while (!fits(first, t.mode) || !fits(second, t.mode));
        t.triggers = 40;
        t.pace = logUniform(0.005, 2.0);
        for (Fault fault : {first, second}) {
            if (fault == Fault::BusyHost && t.pace > 0.1) t.pace = logUniform(0.005, 0.1);
            if (fault == Fault::BothHeldFast) t.pace = logUniform(0.005, 0.05);
        }
        const double pace = t.pace;
        p.frames = static_cast<uint64_t>(std::vector<int>{5, 10, 20, 200}[integer(0, 3)]);
        t.onBoth.assign(static_cast<size_t>(t.triggers), true);

        // The start styles of the run, in segments.
        struct Segment {
            Mode mode;
            int from, to;  // triggers
            double skew, jitter, duty;
            double pace;  // back to back: as long as a batch
        };
        std::vector<Segment> segments;
        // A head's line rate stays: every style's batches last as long.
        p.duty = uniform(0.2, 0.9);
        const bool switching = first == Fault::StyleSwitch || first == Fault::SlowLinkThenStyleSwitch ||
                               first == Fault::MissedAtSwitch;
        auto styled = [&](Mode mode, int from, int to) {
            Segment s{mode, from, to, 0.0, 0.0, switching ? p.duty : uniform(0.2, 0.9), pace};
            switch (mode) {
                case Mode::OneTrigger:
                    s.skew = uniform(0.0, std::min(0.007, pace / 6));
                    s.jitter = std::min(0.001, pace / 40);
                    break;
                case Mode::Calls: {
                    s.jitter = std::min(0.005, pace / 20);
                    const double most = std::min(0.080, 0.4 * pace - 2 * s.jitter);
                    s.skew = uniform(std::min(0.010, most), most);
                    break;
                }
                case Mode::BackToBack:
                    // The run's two start calls less than half a batch apart:
                    // further, its heads run whole batches out of step (the
                    // slow start write plays that).
                    if (switching) s.pace = pace * p.duty;
                    s.skew = uniform(0.0, std::min(0.080, 0.45 * s.pace));
                    s.jitter = std::min(0.0005, s.pace / 40);
                    break;
            }
            if (integer(0, 1) == 1) s.skew = -s.skew;  // the second id first
            segments.push_back(s);
        };
        if (first == Fault::StyleSwitch) {
            std::vector<Mode> order = {Mode::OneTrigger, Mode::Calls, Mode::BackToBack};
            std::shuffle(order.begin(), order.end(), rng_);
            const int parts = integer(2, 3);
            int from = 0;
            for (int i = 0; i < parts; ++i) {
                const int to = i + 1 == parts ? t.triggers : from + integer(10, 16);
                styled(order[static_cast<size_t>(i)], from, to);
                from = to;
            }
        } else if (first == Fault::SlowLinkThenStyleSwitch) {
            // The slow link meets the first style; the second begins after it recovered.
            std::vector<Mode> order = {Mode::OneTrigger, Mode::Calls, Mode::BackToBack};
            std::shuffle(order.begin(), order.end(), rng_);
            const int switchAt = integer(22, 28);
            styled(order[0], 0, switchAt);
            styled(order[1], switchAt, t.triggers);
        } else if (first == Fault::MissedAtSwitch) {
            // What the clocks learnt of the first style is all they know when the trigger takes over.
            p.switchAt = integer(10, 20);
            styled(integer(0, 1) == 0 ? Mode::Calls : Mode::BackToBack, 0, p.switchAt);
            styled(Mode::OneTrigger, p.switchAt, t.triggers);
        } else {
            styled(t.mode, 0, t.triggers);
        }
        t.mode = segments.front().mode;
        for (size_t i = 1; i < segments.size(); ++i) t.touched.insert(segments[i].from);

        // What each head sends, trigger by trigger.
        double at = 0.1;
        for (const Segment& s : segments) {
            const double duration = s.mode == Mode::BackToBack ? s.pace : pace * s.duty;
            // A head's batches never overlap: a segment begins after both heads' last batches ended.
            for (int head = 0; head < 2; ++head)
                if (!p.sent[head].empty())
                    at = std::max(at, p.sent[head].back().end + 0.002 - (head == 1 ? std::min(0.0, s.skew) : 0.0) -
                                          (head == 0 ? std::min(0.0, -s.skew) : 0.0));
            double runAt[2] = {at, at + s.skew};
            for (int k = s.from; k < s.to; ++k) {
                for (int head = 0; head < 2; ++head) {
                    double start;
                    if (s.mode == Mode::BackToBack) {
                        start = runAt[head];
                        runAt[head] += s.pace;
                    } else {
                        start = at + (head == 1 ? s.skew : 0.0) + uniform(-s.jitter, s.jitter);
                    }
                    const double end = s.mode == Mode::BackToBack ? start + s.pace : start + duration * uniform(0.97, 1.0);
                    p.sent[head].push_back({k, start, end, p.frames});
                }
                if (s.mode == Mode::Calls || (s.mode == Mode::BackToBack && k == s.from))
                    for (int head = 0; head < 2; ++head) {
                        t.calls.push_back({head, p.sent[head].back().start - 0.001, true, uniform(0.0002, 0.002), k});
                        // A run's start write answered after half a batch
                        // may have begun its head anywhere in it: a slow
                        // start write, every batch of the run touched.
                        if (s.mode == Mode::BackToBack && 2 * t.calls.back().took >= s.pace)
                            for (int run = s.from; run < s.to; ++run) t.touched.insert(run);
                    }
                at += s.mode == Mode::BackToBack ? s.pace : pace * uniform(0.95, 1.05);
            }
            if (s.mode == Mode::BackToBack) at = std::max(runAt[0], runAt[1]) + pace * uniform(0.3, 1.0);
        }
        p.latency = uniform(0.0002, 0.002);
        p.jitter = segments.front().jitter;
        return p;
    }

    // The head's batch of a trigger and its place among the head's batches; none when it has none.
    static std::optional<size_t> placeOf(const Plan& p, int head, int trigger) {
        for (size_t i = 0; i < p.sent[head].size(); ++i)
            if (p.sent[head][i].trigger == trigger) return i;
        return std::nullopt;
    }

    // Plays the fault on head h at the trigger; false where it does not fit there.
    bool apply(Plan& p, Fault fault, int faultAt, int h) {
        Timeline& t = p.t;
        t.faults.push_back(fault);
        if (fault == Fault::None || fault == Fault::StyleSwitch) return true;
        // One of the trigger's first pulses, before its own pairs taught the clocks.
        if (fault == Fault::MissedAtSwitch) faultAt = p.switchAt + integer(0, 2);
        const std::optional<size_t> metAt = placeOf(p, h, faultAt);
        if (!metAt || faultAt + 12 >= t.triggers) return false;
        const double pace = t.pace;
        const Sent met = p.sent[h][*metAt];
        const double duration = met.end - met.start;
        auto note = [&](const std::string& what) {
            t.detail += std::string(t.detail.empty() ? "" : "; ") + nameOf(fault) + " on head " + std::to_string(h) +
                        " at " + std::to_string(faultAt) + (what.empty() ? "" : ", " + what);
        };
        // A moment between the head's batch before faultAt and faultAt's, or inside faultAt's.
        auto momentAt = [&](bool midBatch) {
            if (midBatch) return uniform(met.start + 1e-6, met.end - 1e-6);
            const double before = *metAt > 0 ? p.sent[h][*metAt - 1].end : met.start - pace;
            return uniform(before, met.start);
        };
        // The head no longer sends the batch of a trigger at all.
        auto drop = [&](int head, int trigger) {
            if (const std::optional<size_t> i = placeOf(p, head, trigger))
                p.sent[head].erase(p.sent[head].begin() + static_cast<std::ptrdiff_t>(*i));
            t.onBoth[static_cast<size_t>(trigger)] = false;
            t.touched.insert(trigger);
        };

        switch (fault) {
            case Fault::Hold:
            case Fault::BothHeldFast: {
                const bool both = fault == Fault::BothHeldFast || integer(0, 1) == 1;
                const bool repeated = fault == Fault::Hold && t.faults.size() == 1 && integer(0, 1) == 1;
                const double length = fault == Fault::Hold ? logUniform(0.05, 10.0) : pace * logUniform(0.05, 10.0);
                const int where = integer(0, 2);  // a start, mid-batch, a stop
                for (int k = faultAt; k < t.triggers; k += 3) {
                    const std::optional<size_t> i = placeOf(p, h, k);
                    if (!i) break;
                    const Sent& s = p.sent[h][*i];
                    const double from = where == 0 ? s.start : where == 1 ? (s.start + s.end) / 2 : s.end;
                    for (int head = 0; head < 2; ++head)
                        if (head == h || both) p.holds[head].push_back({from, from + length});
                    if (!repeated) break;
                }
                // Every batch any of whose messages a hold kept.
                for (int head = 0; head < 2; ++head)
                    for (const Sent& s : p.sent[head])
                        for (const auto& [from, to] : p.holds[head])
                            if ((s.start >= from && s.start <= to) || (s.end >= from && s.end <= to) ||
                                (s.start < from && s.end > to))
                                t.touched.insert(s.trigger);
                note(std::string(both ? "both heads" : "one head") + (repeated ? ", every third batch" : ", once") +
                     ", " + std::to_string(length) + " s");
                return true;
            }
            case Fault::SlowLink:
            case Fault::SlowLinkThenStyleSwitch: {
                // Late for some batches, in chains, then on time.
                int k = faultAt;
                const int chains = integer(1, 3);
                std::string chain;
                for (int c = 0; c < chains && k < t.triggers - 20; ++c) {
                    const double late = pace * uniform(0.3, 3.0);
                    const int batches = integer(1, 10 / chains);
                    for (int i = 0; i < batches && k < t.triggers - 20; ++i, ++k) {
                        if (const std::optional<size_t> place = placeOf(p, h, k)) p.sent[h][*place].late = late;
                        t.touched.insert(k);
                    }
                    chain += std::to_string(late / pace).substr(0, 4) + " paces x" + std::to_string(batches) + " ";
                }
                note(chain);
                return true;
            }
            case Fault::OneHeadKnown:
            case Fault::OneHeadUnknown:
            case Fault::MissedAtSwitch:
            case Fault::BusyHostFlush: {
                // Heads that wait for the trigger less than the host can see
                // (a frame, kStillFloor) look as if they ran on: stamps that
                // count frames then say a run, which the rule takes them for.
                if (fault == Fault::MissedAtSwitch &&
                    0.9 * pace - duration < std::max(2 * kHostSees, 1.5 * duration / static_cast<double>(met.frames)))
                    return false;
                std::string what;
                if (fault == Fault::BusyHostFlush) {
                    if (duration > 0.030) return false;
                    for (int head = 0; head < 2; ++head)
                        for (Sent& s : p.sent[head])
                            if ((s.atOnce = integer(0, 2) == 0)) t.touched.insert(s.trigger);
                    if (integer(0, 1) == 0) {
                        note("no lone batch");
                        return true;
                    }
                    what = "a lone batch";
                    p.sent[h][*metAt].atOnce = true;
                }
                const bool refused = integer(0, 1) == 1;
                if (!placeOf(p, 1 - h, faultAt)) return false;
                drop(1 - h, faultAt);
                for (auto it = t.calls.begin(); it != t.calls.end(); ++it)
                    if (it->head == 1 - h && it->trigger == faultAt) {
                        if (refused)
                            it->started = false;
                        else
                            t.calls.erase(it);
                        break;
                    }
                note(what);
                return true;
            }
            case Fault::ExtraBatch: {
                if (duration * 2.2 > pace) return false;
                const std::optional<size_t> next = placeOf(p, h, faultAt + 1);
                if (!next) return false;
                const double room = p.sent[h][*next].start - met.end - duration;
                if (room < 2 * p.jitter + 0.001) return false;
                const double start = met.end + uniform(0.05, 0.95) * room;
                p.sent[h].insert(p.sent[h].begin() + static_cast<std::ptrdiff_t>(*metAt) + 1,
                                 Sent{-1, start, start + duration, p.frames});
                t.touched.insert(faultAt);
                note("");
                return true;
            }
            case Fault::GarbledStart:
            case Fault::LinkDeadAtStart:
                p.sent[h][*metAt].seen = false;
                t.onBoth[static_cast<size_t>(faultAt)] = false;
                t.touched.insert(faultAt);
                // The link went down a moment before: the end of the batch before, if still on its way, is lost.
                if (fault == Fault::LinkDeadAtStart && *metAt > 0 && t.mode == Mode::BackToBack) {
                    p.sent[h][*metAt - 1].endLost = true;
                    t.touched.insert(faultAt - 1);
                }
                note("");
                return true;
            case Fault::Restarted:
                p.restarts.push_back({h, faultAt, met.start - uniform(0.0, 0.5) * pace});
                t.touched.insert(faultAt);
                note("");
                return true;
            case Fault::RestartRenewed: {
                // Down from a moment between batches or inside one; the
                // other head measures on `down` triggers; the host renews the
                // link after those ended (its silence limit), the head back
                // by then, counting and stamping from its restart.
                const bool midBatch = integer(0, 1) == 1;
                const int down = integer(1, 10);
                if (faultAt + down + 4 >= t.triggers) return false;
                const double downAt = momentAt(midBatch);
                int k = faultAt;
                if (midBatch) {
                    Sent& broken = p.sent[h][*metAt];
                    broken.frames = std::max<uint64_t>(
                        1, static_cast<uint64_t>((downAt - broken.start) / (broken.end - broken.start) *
                                                 static_cast<double>(broken.frames)));
                    broken.end = downAt;
                    broken.endLost = true;
                    t.touched.insert(k++);
                }
                for (; k < faultAt + down; ++k) drop(h, k);
                // Calls to the head while it was down were refused.
                for (Timeline::Call& call : t.calls)
                    if (call.head == h && call.trigger >= faultAt + (midBatch ? 1 : 0) && call.trigger < faultAt + down)
                        call.started = false;
                // The renewal comes after the down time's batches ended; the triggers after it later still.
                double lastDown = 0.0;
                for (int head = 0; head < 2; ++head)
                    for (const Sent& s : p.sent[head])
                        if (s.trigger >= 0 && s.trigger < faultAt + down) lastDown = std::max(lastDown, s.end);
                const double renewal = lastDown + uniform(0.001, 0.2) + uniform(0.0, 1.0) * pace;
                const std::optional<size_t> resumeAt = placeOf(p, 0, faultAt + down);
                if (!resumeAt) return false;
                const double resume = renewal + uniform(0.002, 0.05) + uniform(0.0, 1.0) * pace;
                const double shift = std::max(0.0, resume - p.sent[0][*resumeAt].start);
                for (int head = 0; head < 2; ++head)
                    for (Sent& s : p.sent[head])
                        if (s.trigger >= faultAt + down || (s.trigger < 0 && s.start > lastDown)) {
                            s.start += shift;
                            s.end += shift;
                        }
                for (Timeline::Call& call : t.calls)
                    if (call.trigger >= faultAt + down) call.at += shift;
                for (auto& holds : p.holds)
                    for (auto& [from, to] : holds)
                        if (from > lastDown) from += shift, to += shift;
                for (auto& steps : p.steps)
                    for (Plan::Step& step : steps)
                        if (step.at > lastDown) step.at += shift;
                t.renewals[h].push_back(renewal);
                p.restarts.push_back({h, faultAt + down, renewal - uniform(0.0, 0.5)});
                t.touched.insert(faultAt + down);
                note(std::string(midBatch ? "mid-batch, " : "between batches, ") + std::to_string(down) +
                     " triggers down");
                return true;
            }
            case Fault::ReaderLate: {
                const int lateBatches = integer(1, 10);
                const double skewShare = t.mode == Mode::OneTrigger
                                             ? std::abs(p.sent[1][*metAt].start - p.sent[0][*metAt].start) / pace
                                             : 0.0;
                const double lateMost = std::max(0.1, 0.65 - skewShare);
                const double lateLo = uniform(0.1, 0.5) * lateMost / 0.65;
                const double lateHi = std::min(lateMost, lateLo + uniform(0.0, 0.3));
                for (Sent& s : p.sent[h])
                    if (s.trigger >= faultAt && s.trigger < faultAt + lateBatches) {
                        s.late = pace * uniform(lateLo, lateHi);
                        t.touched.insert(s.trigger);
                    }
                note("");
                return true;
            }
            case Fault::SlowStartWrite: {
                const double delay = pace * uniform(0.05, 1.5);
                for (Sent& s : p.sent[h]) {
                    s.start += delay;
                    s.end += delay;
                }
                for (Timeline::Call& call : t.calls)
                    if (call.head == h) call.took = delay + 0.001;
                // Every batch of the run lies out of step by the write.
                for (int k = 0; k < t.triggers; ++k) t.touched.insert(k);
                note("");
                return true;
            }
            case Fault::BusyHost:
                for (int head = 0; head < 2; ++head)
                    for (Sent& s : p.sent[head])
                        if (s.trigger >= faultAt) {
                            s.startLate = uniform(0.0, 0.010);
                            t.touched.insert(s.trigger);
                        }
                note("");
                return true;
            case Fault::LengthChange: {
                const double factor = std::vector<double>{0.3, 0.45, 2.0, 3.0}[static_cast<size_t>(integer(0, 3))];
                for (Sent& s : p.sent[h]) {
                    if (s.trigger < faultAt) continue;
                    s.frames = std::max<uint64_t>(2, static_cast<uint64_t>(std::lround(static_cast<double>(p.frames) * factor)));
                    s.end = s.start + std::min((s.end - s.start) * factor, pace * 0.85);
                }
                t.touched.insert(faultAt);
                note("x" + std::to_string(factor).substr(0, 4));
                return true;
            }
            case Fault::ClockStep: {
                const bool midBatch = integer(0, 1) == 1;
                const double seconds = (integer(0, 1) == 1 ? 1.0 : -1.0) * logUniform(0.001, 100.0);
                p.steps[h].push_back({momentAt(midBatch), seconds});
                t.touched.insert(faultAt);
                note(std::string(midBatch ? "mid-batch, " : "between batches, ") + std::to_string(seconds) + " s");
                return true;
            }
            case Fault::SlowReader: {
                const bool both = integer(0, 1) == 1;
                // For some batches, or to the end of the run.
                const bool toTheEnd = integer(0, 2) == 0;
                const double from = momentAt(integer(0, 1) == 1);
                const int batches = toTheEnd ? t.triggers : integer(2, 20);
                const double to = from + pace * batches;
                const double frameTimes = uniform(1.5, 6.0);
                t.readerSlowness = std::max(t.readerSlowness, frameTimes);
                for (int head = 0; head < 2; ++head) {
                    if (head != h && !both) continue;
                    p.slowRead[head] = Plan::SlowRead{from, to, frameTimes};
                    // Every batch read in the slow time, or behind the last one read slowly.
                    for (const Sent& sent : p.sent[head])
                        if (sent.end >= from && sent.start <= to + pace * frameTimes) t.touched.insert(sent.trigger);
                }
                note(std::string(both ? "both heads" : "one head") + ", " + std::to_string(frameTimes).substr(0, 4) +
                     " times slower for " + std::to_string(batches) + " paces");
                return true;
            }
            case Fault::Wrap32: {
                if (p.wraps[0] || p.wraps[1]) return false;
                const bool midBatch = integer(0, 1) == 1;
                p.wraps[h] = true;
                p.wrapAt = momentAt(midBatch);
                t.touched.insert(faultAt);
                note(midBatch ? "mid-batch" : "between batches");
                return true;
            }
            default: return true;
        }
    }

public:
    // The batches as they reach the host, stamped in the given form.
    Timeline arrive(const Plan& p, const Stamping& stamping) {
        Timeline t = p.t;
        std::mt19937 jitterRng(static_cast<uint32_t>(p.t.pace * 1e9));
        for (int head = 0; head < 2; ++head) {
            uint32_t count = p.count[head];
            double lastArrival = 0.0;
            double readerFree = 0.0;  // a slow reader: when it has read what came so far
            uint64_t framesMeasured = 0;
            double clockFrom = 0.0;  // the moment the head's clock counts from
            double offset = stamping.offset[head];
            const double scale = stamping.rate * (1.0 + stamping.drift[head]);
            // A 32-bit counter reaching 2^32 at the moment it wraps.
            if (p.wraps[head]) offset = 4294967296.0 - (p.wrapAt - clockFrom) * scale;
            // Merged hold intervals of this head.
            std::vector<std::pair<double, double>> holds = p.holds[head];
            std::sort(holds.begin(), holds.end());
            auto arrival = [&](double sentAt, double late) {
                double a = sentAt;
                for (const auto& [from, to] : holds)
                    if (a >= from && a <= to) a = to;
                a += p.latency + std::uniform_real_distribution<double>(0.0, p.jitter / 4)(jitterRng) + late;
                a = std::max(a, lastArrival + 1e-6);  // one connection keeps its order
                lastArrival = a;
                return a;
            };
            auto clockAt = [&](double moment) {
                double ticks = offset + (moment - clockFrom) * scale;
                for (const Plan::Step& step : p.steps[head])
                    if (moment >= step.at) ticks += step.seconds * stamping.rate;
                if (ticks < 0.0) ticks += 18446744073709551616.0;  // a 64-bit counter below zero
                uint64_t stamp = static_cast<uint64_t>(ticks);
                if (p.wraps[head]) stamp &= 0xFFFFFFFFu;
                return stamp;
            };
            for (size_t i = 0; i < p.sent[head].size(); ++i) {
                const Sent& s = p.sent[head][i];
                for (const Plan::Restart& restart : p.restarts)
                    if (restart.head == head && restart.trigger == s.trigger) {
                        count = 0;
                        framesMeasured = 0;
                        clockFrom = restart.moment;
                        offset = 0.0;
                    }
                SimBatch b;
                b.trigger = s.trigger;
                b.number = ++count;
                b.frames = s.frames;
                const double framePeriod = (s.end - s.start) / static_cast<double>(s.frames);
                b.stamps.resize(s.frames);
                for (uint64_t f = 0; f < s.frames; ++f) {
                    switch (stamping.form) {
                        case Form::Clock: b.stamps[f] = clockAt(s.start + static_cast<double>(f) * framePeriod); break;
                        case Form::FrameCount: b.stamps[f] = framesMeasured + f; break;
                        case Form::Nothing:
                            b.stamps[f] = stamping.zero ? 0 : static_cast<uint64_t>(std::llround(
                                                                  static_cast<double>(f) * framePeriod * stamping.rate));
                            break;
                    }
                    if (f > 0 && b.stamps[f] < b.stamps[f - 1]) b.stampsRise = false;
                }
                framesMeasured += s.frames;
                if (s.atOnce) {
                    b.startAt = arrival(s.end, s.late);
                    b.endAt = b.startAt + 1e-7;
                    lastArrival = b.endAt;
                } else {
                    b.startAt = arrival(s.start, s.late + s.startLate);
                    b.endAt = arrival(s.end, s.late);
                    // A busy reader reads what came together together: the
                    // end of a batch the head ran right before this one too.
                    if (s.startLate > 0.0 && i > 0 && s.start - p.sent[head][i - 1].end < 0.001 &&
                        !t.heads[head].empty() && p.sent[head][i - 1].seen)
                        t.heads[head].back().endAt = std::max(t.heads[head].back().endAt, b.startAt - 1e-6);
                }
                if (p.slowRead[head]) {
                    // The reader takes the batch in once it is free, frame by
                    // frame no faster than it can read them.
                    const Plan::SlowRead& slow = *p.slowRead[head];
                    b.startAt = std::max(b.startAt, readerFree);
                    const bool slowly = b.startAt >= slow.from && b.startAt < slow.to;
                    const double readTime = static_cast<double>(s.frames) *
                                            (slowly ? framePeriod * slow.frameTimes : 1e-7);
                    b.endAt = std::max(b.endAt, b.startAt + readTime);
                    readerFree = b.endAt;
                    lastArrival = std::max(lastArrival, readerFree);
                }
                b.hasEnd = !s.endLost;
                if (s.seen) t.heads[head].push_back(b);
            }
        }
        // The exports tell of their calls in the order the writes were answered.
        std::sort(t.calls.begin(), t.calls.end(),
                  [](const Timeline::Call& a, const Timeline::Call& b) { return a.at + a.took < b.at + b.took; });
        // A batch without an end closes with the next start that comes, or
        // with its link's renewal.
        for (int head = 0; head < 2; ++head) {
            std::vector<SimBatch>& hs = t.heads[head];
            for (size_t i = 0; i < hs.size(); ++i) {
                if (hs[i].hasEnd) continue;
                hs[i].endAt = i + 1 < hs.size() ? hs[i + 1].startAt : 1e9;
                for (double renewal : t.renewals[head])
                    if (renewal > hs[i].startAt) hs[i].endAt = std::min(hs[i].endAt, renewal);
            }
        }
        return t;
    }

    Stamping stamping(Form form, const std::vector<Fault>& faults) {
        Stamping s;
        s.form = form;
        s.zero = integer(0, 1) == 1;
        // Ticks of a microsecond, a nanosecond and others; a 32-bit counter
        // that wraps once in a run ticks no faster than 10 MHz.
        const bool wraps = std::find(faults.begin(), faults.end(), Fault::Wrap32) != faults.end();
        const std::vector<double> rates = wraps ? std::vector<double>{1e5, 1e6, 1e7}
                                                : std::vector<double>{1e5, 1e6, 25e6, 1e8, 1e9};
        s.rate = rates[static_cast<size_t>(integer(0, static_cast<int>(rates.size()) - 1))];
        for (int head = 0; head < 2; ++head) {
            s.offset[head] = uniform(0.0, 3600.0) * s.rate;
            s.drift[head] = uniform(-100e-6, 100e-6);
        }
        return s;
    }

private:
    std::mt19937 rng_;
};

struct Outcome {
    double firstCertainAt = 1e9;   // when the first certain pair was decided
    int wrongCertain = 0;          // certain pairs of two triggers
    int mixed = 0;                 // pairs not certain of two triggers (or with a batch run alone), not both touched
    std::vector<int> costTriggers; // triggers on both heads not delivered as a certain pair
    int undecided = 0;
    double mostDelay = 0.0;        // the longest from a batch's end to its decision
};

Clock::time_point atSeconds(double s) {
    static const Clock::time_point base = Clock::time_point{} + std::chrono::hours(1);
    return base + std::chrono::duration_cast<Clock::duration>(Seconds(s));
}

// Plays the timeline to the rule as the merge thread would; with trace, says
// what each head sent and what the rule decided.
Outcome play(const Timeline& t, bool trace = false) {
    if (trace) {
        for (int head = 0; head < 2; ++head) {
            for (const SimBatch& b : t.heads[head])
                std::printf("head %d trigger %3d number %4u start %10.4f end %10.4f stamps %llu..%llu%s%s\n", head,
                            b.trigger, b.number, b.startAt, b.endAt, static_cast<unsigned long long>(b.stamps.front()),
                            static_cast<unsigned long long>(b.stamps.back()), b.hasEnd ? "" : " (broken off)",
                            b.stampsRise ? "" : " (stamps fall)");
            for (double renewal : t.renewals[head]) std::printf("head %d link renewed at %10.4f\n", head, renewal);
        }
        for (const Timeline::Call& call : t.calls)
            std::printf("call head %d at %10.4f took %.4f%s\n", call.head, call.at, call.took,
                        call.started ? "" : " (refused)");
    }
    MergePairing pairing;
    size_t oldest[2] = {0, 0};
    enum class Pending { None, Pair, Alone0, Alone1 } pending = Pending::None;
    MergePairing::Decision pendingDecision;
    size_t nextCalling = 0, nextCalled = 0;
    std::vector<const Timeline::Call*> byCalling;
    for (const Timeline::Call& call : t.calls) byCalling.push_back(&call);
    std::sort(byCalling.begin(), byCalling.end(), [](auto* a, auto* b) { return a->at < b->at; });
    Outcome out;
    std::vector<bool> certainPair(static_cast<size_t>(t.triggers), false);

    // What the merge knows of a head's batch at `now`.
    auto facts = [&](const SimBatch& b, double now) {
        MergePairing::Batch f;
        f.timed = true;
        f.start = atSeconds(b.startAt);
        const double span = std::max(b.endAt - b.startAt, 1e-9);
        f.closed = now >= b.endAt;
        f.ended = f.closed && b.hasEnd;
        f.lastArrival = atSeconds(b.endAt);
        f.announced = b.frames;
        f.frames = f.closed ? b.frames
                            : static_cast<uint64_t>(static_cast<double>(b.frames) *
                                                    std::clamp((now - b.startAt) / span, 0.0, 1.0));
        if (f.frames > 0) {
            f.number = b.number;
            f.stamps.take(b.stamps.front(), 0);
            if (f.frames > 1) f.stamps.take(b.stamps[f.frames - 1], f.frames - 1);
            // Every frame in between was taken too: a stamp that fell inside shows.
            if (!b.stampsRise &&
                !std::is_sorted(b.stamps.begin(), b.stamps.begin() + static_cast<std::ptrdiff_t>(f.frames)))
                f.stamps.rising = false;
        }
        return f;
    };
    auto present = [&](int head, size_t i, double now) {
        return i < t.heads[head].size() && t.heads[head][i].startAt <= now;
    };
    // The latest renewal of the head's link by `now`.
    auto renewedBy = [&](int head, double now) -> std::optional<double> {
        std::optional<double> latest;
        for (double renewal : t.renewals[head])
            if (renewal <= now) latest = renewal;
        return latest;
    };

    std::vector<double> times;
    for (int head = 0; head < 2; ++head) {
        for (const SimBatch& b : t.heads[head]) {
            times.push_back(b.startAt);
            times.push_back(b.endAt);
            times.push_back(b.startAt + std::max(b.endAt - b.startAt, 1e-9) / static_cast<double>(b.frames));
        }
        for (double renewal : t.renewals[head]) times.push_back(renewal);
    }
    for (const Timeline::Call& call : t.calls) {
        times.push_back(call.at);
        times.push_back(call.at + call.took);
    }
    double last = 0.0;
    for (double time : times)
        if (time < 1e8) last = std::max(last, time);
    const double tick = std::clamp(t.pace / 4, 0.001, 0.1);
    for (double now = 0.0; now < last + 5.0; now += tick) times.push_back(now);
    std::sort(times.begin(), times.end());

    for (double now : times) {
        if (now > last + 5.0) break;
        while (nextCalling < byCalling.size() && byCalling[nextCalling]->at <= now)
            pairing.startCalling(byCalling[nextCalling]->head, atSeconds(byCalling[nextCalling]->at)), ++nextCalling;
        while (nextCalled < t.calls.size() && t.calls[nextCalled].at + t.calls[nextCalled].took <= now) {
            const Timeline::Call& call = t.calls[nextCalled++];
            pairing.startCalled(call.head, atSeconds(call.at), call.started,
                                std::chrono::duration_cast<Clock::duration>(Seconds(call.took)));
        }
        for (;;) {
            if (pending != Pending::None) {
                if (pending == Pending::Pair) {
                    const SimBatch& a = t.heads[0][oldest[0]];
                    const SimBatch& b = t.heads[1][oldest[1]];
                    if (now < a.endAt || now < b.endAt) break;
                    pairing.paired(facts(a, now), facts(b, now), pendingDecision);
                    if (a.trigger != b.trigger || a.trigger < 0) {
                        if (pendingDecision.certain)
                            ++out.wrongCertain;
                        else if (!t.touched.count(a.trigger) || !t.touched.count(b.trigger))
                            ++out.mixed;
                    }
                    else if (pendingDecision.certain)
                        certainPair[static_cast<size_t>(a.trigger)] = true;
                    out.mostDelay = std::max(out.mostDelay, now - std::max(a.endAt, b.endAt));
                    ++oldest[0];
                    ++oldest[1];
                } else {
                    const int head = pending == Pending::Alone0 ? 0 : 1;
                    const SimBatch& x = t.heads[head][oldest[head]];
                    if (now < x.endAt) break;
                    pairing.unpaired(head, facts(x, now), pendingDecision);
                    // Decided once the other head's batch it was weighed
                    // against came too, or the other head's link was renewed
                    // after it ended.
                    double known = 1e9;
                    if (present(1 - head, oldest[1 - head], now)) {
                        const SimBatch& other = t.heads[1 - head][oldest[1 - head]];
                        known = other.startAt + (other.endAt - other.startAt) / static_cast<double>(other.frames);
                        known = std::min(known, other.endAt);
                    }
                    for (double renewal : t.renewals[1 - head])
                        if (renewal > x.endAt) known = std::min(known, renewal);
                    out.mostDelay = std::max(out.mostDelay, now - std::max(x.endAt, known));
                    ++oldest[head];
                }
                pending = Pending::None;
                continue;
            }
            const bool has[2] = {present(0, oldest[0], now), present(1, oldest[1], now)};
            // One head's batch alone is weighed only against the other's renewed link.
            if (!has[0] && !has[1]) break;
            if ((!has[0] && !renewedBy(0, now)) || (!has[1] && !renewedBy(1, now))) break;
            MergePairing::Head heads[2];
            for (int head = 0; head < 2; ++head) {
                if (has[head]) heads[head].oldest = facts(t.heads[head][oldest[head]], now);
                for (size_t i = oldest[head] + 1; present(head, i, now); ++i)
                    heads[head].later.push_back(facts(t.heads[head][i], now));
                heads[head].bound = atSeconds(now);
                if (const std::optional<double> renewal = renewedBy(head, now)) heads[head].renewedAt = atSeconds(*renewal);
            }
            const MergePairing::Decision d = pairing.decide(heads[0], heads[1]);
            if (d.kind == MergePairing::Kind::Wait) break;
            const int t0 = has[0] ? t.heads[0][oldest[0]].trigger : -2;
            const int t1 = has[1] ? t.heads[1][oldest[1]].trigger : -2;
            if (trace)
                std::printf("%10.4f: triggers %d/%d: %s%s (reason %d, counts %s)\n", now, t0, t1,
                            d.kind == MergePairing::Kind::Pair            ? "pair"
                            : d.kind == MergePairing::Kind::FirstUnpaired ? "first alone"
                                                                          : "second alone",
                            d.certain ? " certain" : "", static_cast<int>(d.reason),
                            pairing.countsKnown() ? "known" : "unknown");
            const bool decidable = d.kind == MergePairing::Kind::Pair              ? has[0] && has[1]
                                   : d.kind == MergePairing::Kind::FirstUnpaired ? has[0]
                                                                                 : has[1];
            if (!decidable) {
                ADD_FAILURE() << "a decision on a head without a batch";
                break;
            }
            pendingDecision = d;
            if (d.certain && d.kind == MergePairing::Kind::Pair) out.firstCertainAt = std::min(out.firstCertainAt, now);
            pending = d.kind == MergePairing::Kind::Pair            ? Pending::Pair
                      : d.kind == MergePairing::Kind::FirstUnpaired ? Pending::Alone0
                                                                    : Pending::Alone1;
        }
    }
    // A head's last batches with none left on the other head wait for the
    // other head's next batch; with batches left on both, one was never decided.
    out.undecided = static_cast<int>(std::min(t.heads[0].size() - oldest[0], t.heads[1].size() - oldest[1]));
    for (int k = 0; k < t.triggers; ++k) {
        const bool onBoth = t.onBoth[static_cast<size_t>(k)];
        if (onBoth && !certainPair[static_cast<size_t>(k)]) out.costTriggers.push_back(k);
    }
    return out;
}

// The cost triggers beyond what the faults may cost: neither touched, nor
// one of the kCostAfter triggers after one they touched, nor the one right
// before (a touched batch is its starts' neighbour).
int beyondBound(const Timeline& t, const Outcome& o) {
    int beyond = 0;
    for (int k : o.costTriggers) {
        bool allowed = t.touched.count(k + 1) > 0;
        for (int back = 0; back <= kCostAfter && !allowed; ++back) allowed = t.touched.count(k - back) > 0;
        if (!allowed) ++beyond;
    }
    return beyond;
}

int untouchedCost(const Timeline& t, const Outcome& o) {
    return static_cast<int>(std::count_if(o.costTriggers.begin(), o.costTriggers.end(),
                                          [&](int k) { return t.touched.count(k) == 0; }));
}

std::string describe(const Timeline& t, Form form) {
    char text[400];
    std::snprintf(text, sizeof text, "%s, %s stamps, pace %.4f s: %s", nameOf(t.mode), nameOf(form), t.pace,
                  t.detail.empty() ? nameOf(t.faults.front()) : t.detail.c_str());
    return text;
}

// Every merged batch is decided this soon after both heads' ends came (the
// calls' window and the rule's own bound on waiting, with room for the
// timeline's ticks).
constexpr double kDecisionBound = 2.5;

constexpr Form kForms[] = {Form::Clock, Form::FrameCount, Form::Nothing};

// Where the heads' stamps say nothing of time (a count of frames, or
// nothing), a fault may cost this many triggers beyond those it touched and
// the kCostAfter after them: what only the counts and the moments can keep.
// A batch one head ran or lost that only the moments saw leaves the counts
// one off, and a new start style's skew is one the moments must learn; with
// nothing to tell which of the two broke (a link late by a trigger looks
// alike), the pairs after are flagged, never wrong, to the end of the run.
constexpr int kRestOfRun = 40;
int otherFormBound(Fault fault) {
    switch (fault) {
        case Fault::OneHeadUnknown:
        case Fault::MissedAtSwitch:
        case Fault::ExtraBatch:
        case Fault::LinkDeadAtStart:
        case Fault::LengthChange:
        case Fault::StyleSwitch:
        case Fault::SlowLinkThenStyleSwitch:
        // Stamps that count frames make short triggered batches look back to
        // back: a flush of a run's first batches carries its first guess on.
        case Fault::BothHeldFast:
            return kRestOfRun;
        // A reader too slow for the line leaves a slow pace behind that the
        // moments take for the line's until the recent batches outvote it.
        case Fault::BusyHostFlush:
        case Fault::SlowReader: return 8;
        case Fault::GarbledStart: return 3;
        case Fault::SlowLink: return 2;
        default: return 0;
    }
}

// The outcome of every timeline of one row (a fault, or faults in
// sequence), in each form of stamps.
struct Row {
    std::string name;
    int most[3] = {0, 0, 0}, mostBeyond[3] = {0, 0, 0}, mostUntouched[3] = {0, 0, 0}, mostMixed[3] = {0, 0, 0};
    long total[3] = {0, 0, 0};
    double mostDelay[3] = {0, 0, 0};
    int timelines = 0;

    void print() const {
        for (int s = 0; s < 3; ++s)
            std::printf("%-44s %-12s %6d %7.2f %8d %10d %7d %7.2f\n", name.c_str(), nameOf(kForms[s]), most[s],
                        static_cast<double>(total[s]) / std::max(1, timelines), mostBeyond[s], mostUntouched[s],
                        mostMixed[s], mostDelay[s]);
    }
};

void printHeader(uint32_t seed, int count, const char* what) {
    // Cost: triggers both heads' batches reached the merge for that did not
    // become a certain pair; beyond: of them, those no fault touched nor
    // came kCostAfter triggers before; untouched: those no fault touched;
    // mixed: pairs not certain of two triggers.
    std::printf("seed %u, %d timelines %s, each in three forms of stamps\n", seed, count, what);
    std::printf("%-44s %-12s %6s %7s %8s %10s %7s %7s\n", "faults", "stamps", "cost", "mean", "beyond", "untouched",
                "mixed", "wait");
}

// Plays the plan in each form and checks what no fault may do; `bound`: the
// triggers beyond the faults' cost allowed in the other forms.
// A timeline not to be played (another is traced) still draws its stamping,
// so that every timeline is the same whichever is traced.
// forms: how many of kForms, from the clock on.
void playForms(TimelineMaker& maker, const TimelineMaker::Plan& plan, Row& row, int bound, bool listCosts,
               const std::string& trace, bool played, int traceForm, int forms = 3) {
    if (played) ++row.timelines;
    for (int s = 0; s < 3; ++s) {
        const Stamping stamping = maker.stamping(kForms[s], plan.t.faults);
        if (!played || s >= forms || (traceForm >= 0 && traceForm != s)) continue;
        const Timeline t = maker.arrive(plan, stamping);
        const Outcome o = play(t, traceForm == s);
        const int cost = static_cast<int>(o.costTriggers.size());
        const int beyond = beyondBound(t, o);
        row.most[s] = std::max(row.most[s], cost);
        row.mostBeyond[s] = std::max(row.mostBeyond[s], beyond);
        row.mostUntouched[s] = std::max(row.mostUntouched[s], untouchedCost(t, o));
        row.mostMixed[s] = std::max(row.mostMixed[s], o.mixed);
        row.total[s] += cost;
        row.mostDelay[s] = std::max(row.mostDelay[s], o.mostDelay);
        const std::string where = describe(t, kForms[s]) + " (MIREVO_TIMELINE_TRACE=" + trace + ":" + std::to_string(s) + ")";
        if (listCosts && cost > 0)
            std::printf("cost %2d, beyond %2d, first %2d: %s\n", cost, beyond, o.costTriggers.front(), where.c_str());
        EXPECT_EQ(o.wrongCertain, 0) << where;
        EXPECT_EQ(o.undecided, 0) << where;
        // A reader too slow makes the rule wait as long for a start to show whether it came in a flush.
        EXPECT_LE(o.mostDelay, kDecisionBound * t.readerSlowness) << where;
        EXPECT_LE(beyond, kForms[s] == Form::Clock ? 0 : bound)
            << where << ": triggers " << ::testing::PrintToString(o.costTriggers) << " not certain, touched "
            << ::testing::PrintToString(t.touched);
    }
}

struct Sweep {
    uint32_t seed = 20261214;
    int count;
    bool listCosts = std::getenv("MIREVO_TIMELINE_COSTS") != nullptr;
    // MIREVO_TIMELINE_TRACE=r:i:s traces timeline i of row r in form s.
    int traceRow = -1, traceIndex = -1, traceForm = -1;

    explicit Sweep(int defaultCount) : count(defaultCount) {
        // MIREVO_TIMELINE_SEED and MIREVO_TIMELINE_COUNT sweep wider by hand
        // (another seed, more timelines a row); every CI run plays the same.
        if (const char* text = std::getenv("MIREVO_TIMELINE_SEED")) seed = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
        if (const char* text = std::getenv("MIREVO_TIMELINE_COUNT")) count = std::max(1, std::atoi(text));
        if (const char* trace = std::getenv("MIREVO_TIMELINE_TRACE"))
            std::sscanf(trace, "%d:%d:%d", &traceRow, &traceIndex, &traceForm);
    }
    // Whether timeline i of row r is played, and in which form (-1: all).
    bool plays(int r, int i) const { return traceRow < 0 || (r == traceRow && i == traceIndex); }
    int form() const { return traceRow < 0 ? -1 : traceForm; }
};

const Fault kFaults[] = {Fault::None,         Fault::Hold,           Fault::BothHeldFast,   Fault::SlowLink,
                         Fault::SlowLinkThenStyleSwitch, Fault::OneHeadKnown, Fault::OneHeadUnknown,
                         Fault::BusyHostFlush, Fault::ExtraBatch,    Fault::GarbledStart,   Fault::LinkDeadAtStart,
                         Fault::Restarted,    Fault::RestartRenewed, Fault::ReaderLate,     Fault::SlowStartWrite,
                         Fault::StyleSwitch,  Fault::MissedAtSwitch, Fault::BusyHost,       Fault::LengthChange,
                         Fault::ClockStep,    Fault::Wrap32,         Fault::SlowReader};

TEST(MergePairingTimelines, NoCertainPairOfTwoTriggersAndEveryFaultCostsOnlyTheBatchesItTouched) {
    const Sweep sweep(120);
    TimelineMaker maker(sweep.seed);
    printHeader(sweep.seed, sweep.count, "a fault");
    for (int f = 0; f < static_cast<int>(std::size(kFaults)); ++f) {
        const Fault fault = kFaults[f];
        Row row;
        row.name = nameOf(fault);
        int shown = 0;
        for (int i = 0; i < sweep.count; ++i) {
            const TimelineMaker::Plan plan = maker.make(fault);
            playForms(maker, plan, row, otherFormBound(fault), sweep.listCosts,
                      std::to_string(f) + ":" + std::to_string(i), sweep.plays(f, i), sweep.form());
            if (fault == Fault::None && row.most[0] + row.most[1] + row.most[2] > 0 && shown++ == 0)
                ADD_FAILURE() << "a timeline without a fault cost triggers (MIREVO_TIMELINE_TRACE=0:" << i << ":0)";
        }
        row.print();
    }
}

// Two faults one after the other, 8 to 16 triggers apart and the second
// after the first's cost is over, each kind after each other kind that can
// follow it in a run. Without a clock, a fault whose cost lasts the rest of
// the run (the counts left in doubt) has no after: the rule assumes one
// fault at a time, and those pairs play in the clock form only.
TEST(MergePairingTimelines, FaultsInSequenceCostOnlyTheBatchesEachTouched) {
    const Sweep sweep(6);
    TimelineMaker maker(sweep.seed + 1);
    const Fault kinds[] = {Fault::Hold,        Fault::BothHeldFast, Fault::SlowLink,      Fault::OneHeadKnown,
                           Fault::OneHeadUnknown, Fault::ExtraBatch, Fault::GarbledStart, Fault::LinkDeadAtStart,
                           Fault::Restarted,   Fault::RestartRenewed, Fault::ReaderLate,  Fault::BusyHost,
                           Fault::LengthChange, Fault::ClockStep,   Fault::Wrap32,    Fault::SlowReader};
    printHeader(sweep.seed + 1, sweep.count, "a pair of faults");
    int r = 0;
    for (Fault first : kinds)
        for (Fault second : kinds) {
            const bool together = !(first == Fault::BusyHost && second == Fault::BothHeldFast) &&
                                  !(first == Fault::BothHeldFast && second == Fault::BusyHost) &&
                                  std::any_of(std::begin(kAllModes), std::end(kAllModes),
                                              [&](Mode m) { return fits(first, m) && fits(second, m); });
            if (!together) continue;
            Row row;
            row.name = std::string(nameOf(first)) + ", then " + nameOf(second);
            for (int i = 0; i < sweep.count; ++i) {
                const std::optional<TimelineMaker::Plan> plan = maker.make(first, second);
                if (!plan) break;
                playForms(maker, *plan, row, std::max(otherFormBound(first), otherFormBound(second)), sweep.listCosts,
                          std::to_string(r) + ":" + std::to_string(i), sweep.plays(r, i), sweep.form(),
                          otherFormBound(first) >= kRestOfRun ? 1 : 3);
            }
            // Every pair keeps its row number, played or not, so that a trace names the same one.
            if ((row.timelines > 0 && sweep.traceRow < 0) || sweep.traceRow == r) row.print();
            ++r;
        }
}

}  // namespace
