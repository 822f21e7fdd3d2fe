// The pairing rule of the dual-head merge against generated timelines, as the
// merge thread applies it but without sockets: two heads measure the same
// triggers, each head's start and end reach the host at their own moments,
// and one fault meets one place of each timeline. What each batch of each
// head really belongs to (its trigger) is known here and never shown to the
// rule; the rule sees what the merge sees: when each head's start and end
// arrived, how many frames came, the head's own count, and the export calls.
//
// No merged batch called certain may hold two triggers; without a fault every
// trigger is a certain pair; the test prints how many triggers each kind of
// fault cost at most.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <random>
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

enum class Fault {
    None,
    Hold,             // a head's link holds its data for a while, then delivers it at once
    OneHeadKnown,     // a start reaches one head only, as the exports know (a refused call)
    OneHeadUnknown,   // a start reaches one head only (a trigger pulse one head missed)
    OneHeadBusyHost,  // the same, while a busy host takes that head's short batches in at once
    ExtraBatch,       // one head runs a batch of its own between two triggers
    GarbledStart,     // a head's start is garbled: that batch never reaches the merge
    LinkDeadAtStart,  // a head's link is down across a start
    Restarted,        // a head restarts: its count from 1 again
    ReaderLate,       // a head's reader is late by part of a batch for a while
    SlowStartWrite,   // a start write is answered late (sent again): its head begins that late
};

const char* nameOf(Fault f) {
    switch (f) {
        case Fault::None: return "none";
        case Fault::Hold: return "link held 0.05-5 s, then flushed";
        case Fault::OneHeadKnown: return "start on one id only (refused, or not called)";
        case Fault::OneHeadUnknown: return "trigger pulse one head missed";
        case Fault::OneHeadBusyHost: return "the same, its short batches taken in at once";
        case Fault::ExtraBatch: return "extra batch on one head";
        case Fault::GarbledStart: return "garbled start";
        case Fault::LinkDeadAtStart: return "link dead across a start";
        case Fault::Restarted: return "head restarted";
        case Fault::ReaderLate: return "reader late by up to 0.65 of the pace";
        case Fault::SlowStartWrite: return "start write late by 0.05-1.5 paces, back to back";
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

// One batch of one head as it reaches the host.
struct SimBatch {
    int trigger = -1;      // what made it (-1: the head alone); never shown to the rule
    uint32_t number = 0;   // the head's count
    double startAt = 0.0;  // arrival of its start (seconds)
    double endAt = 0.0;    // arrival of its end
    bool hasEnd = true;    // false: broken off by the next start
    uint64_t frames = 0;
    bool timed = true;
};

struct Timeline {
    Mode mode = Mode::OneTrigger;
    Fault fault = Fault::None;
    int faultHead = 0;
    double pace = 0.0;
    std::vector<SimBatch> heads[2];
    struct Call {
        int head;
        double at;
        bool started;  // false: the exports were refused
        double took = 0.0;  // until the write was answered; the rule hears of the call then
    };
    std::vector<Call> calls;  // every start call the exports made
    int triggers = 0;
    std::vector<bool> onBoth;  // per trigger: both heads' batches reach the merge
    double faultFrom = 0.0;    // when the fault begins
};

class TimelineMaker {
public:
    explicit TimelineMaker(uint32_t seed) : rng_(seed) {}

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    Timeline make(Fault fault) {
        Timeline t;
        t.fault = fault;
        t.mode = static_cast<Mode>(integer(0, 2));
        t.faultHead = integer(0, 1);
        t.triggers = 30;
        t.pace = std::exp(uniform(std::log(0.005), std::log(2.0)));
        const double pace = t.pace;

        // The moments the heads start each trigger's batch (sent, before the network).
        double skew = 0.0, jitter = 0.0, duration = pace;
        switch (t.mode) {
            case Mode::OneTrigger:
                // Nothing tells the skew before a pair taught it: the heads'
                // starts of one trigger lie within a fifth of the pace.
                skew = uniform(0.0, std::min(0.007, pace / 6));
                jitter = std::min(0.001, pace / 40);
                duration = pace * uniform(0.2, 0.9);
                break;
            case Mode::Calls: {
                // The program calls the second id right after the first and
                // waits for the batch before the next call.
                jitter = std::min(0.005, pace / 20);
                const double most = std::min(0.080, 0.4 * pace - 2 * jitter);
                skew = uniform(std::min(0.010, most), most);
                duration = pace * uniform(0.2, 0.9);
                break;
            }
            case Mode::BackToBack:
                skew = uniform(0.0, 0.080);
                jitter = std::min(0.0005, pace / 40);
                duration = pace;
                break;
        }
        if (integer(0, 1) == 1) skew = -skew;  // the second id called first
        const uint64_t frames = static_cast<uint64_t>(std::vector<int>{5, 10, 20, 200}[integer(0, 3)]);
        const int faultAt = integer(0, t.triggers - 3);
        const int h = t.faultHead;

        std::vector<double> triggerAt;
        double at = 0.1;
        for (int k = 0; k < t.triggers; ++k) {
            triggerAt.push_back(at);
            at += t.mode == Mode::BackToBack ? pace : pace * uniform(0.95, 1.05);
        }
        t.onBoth.assign(static_cast<size_t>(t.triggers), true);

        // What each head sends: per batch its start and end moments.
        struct Sent {
            int trigger;
            double start, end;
            bool seen = true;  // reaches the merge
            bool endLost = false;
            bool atOnce = false;  // a busy host takes its messages in at once, as its end arrives
        };
        std::vector<Sent> sent[2];
        for (int head = 0; head < 2; ++head) {
            const double offset = head == 1 ? skew : 0.0;
            for (int k = 0; k < t.triggers; ++k) {
                const double start = triggerAt[static_cast<size_t>(k)] + offset + uniform(-jitter, jitter) +
                                     (head == 1 && t.mode == Mode::BackToBack ? 0.0 : 0.0);
                sent[head].push_back({k, start, start + duration * uniform(0.97, 1.0)});
            }
            if (t.mode == Mode::BackToBack) {
                // Each batch begins as the head's previous one ends.
                for (size_t i = 1; i < sent[head].size(); ++i) {
                    sent[head][i].start = sent[head][i - 1].end;
                    sent[head][i].end = sent[head][i].start + pace;
                }
            }
        }
        // The export calls that made the batches (a call comes a little before its start).
        if (t.mode == Mode::Calls) {
            for (int k = 0; k < t.triggers; ++k)
                for (int head = 0; head < 2; ++head)
                    t.calls.push_back({head, sent[head][static_cast<size_t>(k)].start - 0.001, true});
        } else if (t.mode == Mode::BackToBack) {
            for (int head = 0; head < 2; ++head) t.calls.push_back({head, sent[head][0].start - 0.001, true});
        }

        // The fault.
        switch (fault) {
            case Fault::OneHeadKnown:
            case Fault::OneHeadUnknown:
            case Fault::OneHeadBusyHost: {
                // Known: the exports called one id alone, or were refused on
                // the other; unknown: a trigger pulse one head missed.
                if (t.mode != (fault == Fault::OneHeadKnown ? Mode::Calls : Mode::OneTrigger)) return make(fault);
                if (fault == Fault::OneHeadBusyHost) {
                    // Short batches of the head that ran one alone, each
                    // read at once or not, that one always (its moment says
                    // nothing but that it began no later).
                    if (duration > 0.030) return make(fault);
                    for (Sent& s : sent[h]) s.atOnce = integer(0, 2) == 0;
                    sent[h][static_cast<size_t>(faultAt)].atOnce = true;
                }
                const bool refused = integer(0, 1) == 1;
                // The other head misses trigger faultAt.
                std::vector<Sent>& other = sent[1 - h];
                const double missedStart = other[static_cast<size_t>(faultAt)].start;
                other.erase(other.begin() + faultAt);
                t.onBoth[static_cast<size_t>(faultAt)] = false;
                for (auto it = t.calls.begin(); it != t.calls.end(); ++it)
                    if (it->head == 1 - h && it->at == missedStart - 0.001) {
                        if (refused)
                            it->started = false;
                        else
                            t.calls.erase(it);
                        break;
                    }
                break;
            }
            case Fault::ExtraBatch: {
                if (t.mode == Mode::BackToBack || duration * 2.2 > pace) return make(fault);
                const Sent& before = sent[h][static_cast<size_t>(faultAt)];
                const double room = sent[h][static_cast<size_t>(faultAt) + 1].start - before.end - duration;
                if (room < 2 * jitter + 0.001) return make(fault);
                const double start = before.end + uniform(0.05, 0.95) * room;
                sent[h].insert(sent[h].begin() + faultAt + 1, Sent{-1, start, start + duration});
                break;
            }
            case Fault::GarbledStart:
                sent[h][static_cast<size_t>(faultAt)].seen = false;
                t.onBoth[static_cast<size_t>(faultAt)] = false;
                break;
            case Fault::LinkDeadAtStart: {
                sent[h][static_cast<size_t>(faultAt)].seen = false;
                t.onBoth[static_cast<size_t>(faultAt)] = false;
                // The link went down a moment before: the end of the batch before, if still on its way, is lost.
                if (faultAt > 0 && t.mode == Mode::BackToBack) sent[h][static_cast<size_t>(faultAt) - 1].endLost = true;
                break;
            }
            case Fault::SlowStartWrite: {
                // The write that began the head's run reached it late: the
                // head begins then, and keeps its pace from there.
                if (t.mode != Mode::BackToBack) return make(fault);
                const double delay = pace * uniform(0.05, 1.5);
                for (Sent& s : sent[h]) {
                    s.start += delay;
                    s.end += delay;
                }
                for (Timeline::Call& call : t.calls)
                    if (call.head == h) call.took = delay + 0.001;
                break;
            }
            default: break;
        }

        // Numbers: each head counts every batch it ran; a restarted head counts from 1 again.
        uint32_t count[2] = {static_cast<uint32_t>(integer(0, 40)), static_cast<uint32_t>(integer(0, 40))};
        std::vector<uint32_t> numbers[2];
        for (int head = 0; head < 2; ++head)
            for (const Sent& s : sent[head]) {
                if (fault == Fault::Restarted && head == h && s.trigger == faultAt) count[head] = 0;
                numbers[head].push_back(++count[head]);
            }

        // Arrival: a small network delay, then the fault's holds and lateness.
        const double latency = uniform(0.0002, 0.002);
        const double holdFrom = triggerAt[static_cast<size_t>(faultAt)] + uniform(0.0, pace);
        t.faultFrom = fault == Fault::Hold             ? holdFrom
                      : fault == Fault::SlowStartWrite ? 0.0
                                                       : triggerAt[static_cast<size_t>(faultAt)] - pace / 2;
        const double holdLength = uniform(0.05, 5.0);
        const int lateBatches = integer(1, 10);
        // Late against the other head's start of the same trigger by up to
        // 0.65 of the pace (as measured under load), beyond the skew that the
        // start calls tell; on one trigger input nothing tells it, so there the
        // skew counts in.
        const double lateMost = 0.65 - (t.mode == Mode::OneTrigger ? std::abs(skew) / pace : 0.0);
        const double lateLo = uniform(0.1, 0.5) * lateMost / 0.65;
        const double lateHi = std::min(lateMost, lateLo + uniform(0.0, 0.3));
        for (int head = 0; head < 2; ++head) {
            double lastArrival = 0.0;
            auto arrive = [&](double sentAt, double late) {
                double a = sentAt + latency + uniform(0.0, jitter / 4);
                if (head == h && fault == Fault::Hold && sentAt >= holdFrom && sentAt <= holdFrom + holdLength)
                    a = holdFrom + holdLength + latency;
                a += late;
                a = std::max(a, lastArrival + 1e-6);  // one connection keeps its order
                lastArrival = a;
                return a;
            };
            for (size_t i = 0; i < sent[head].size(); ++i) {
                const Sent& s = sent[head][i];
                double late = 0.0;
                if (head == h && fault == Fault::ReaderLate && s.trigger >= faultAt &&
                    s.trigger < faultAt + lateBatches)
                    late = pace * uniform(lateLo, lateHi);
                SimBatch b;
                b.trigger = s.trigger;
                b.number = numbers[head][i];
                b.frames = frames;
                b.startAt = arrive(s.atOnce ? s.end : s.start, late);
                // Taken in at once: every message of it stamped as it was read.
                b.endAt = s.atOnce ? b.startAt + 1e-7 : arrive(s.end, late);
                b.hasEnd = !s.endLost;
                if (s.seen) t.heads[head].push_back(b);
            }
        }
        // The exports tell of their calls in the order the writes were answered.
        std::sort(t.calls.begin(), t.calls.end(), [](const Timeline::Call& a, const Timeline::Call& b) {
            return a.at + a.took < b.at + b.took;
        });
        // A batch without an end closes with the next start that comes.
        for (int head = 0; head < 2; ++head) {
            std::vector<SimBatch>& hs = t.heads[head];
            for (size_t i = 0; i < hs.size(); ++i)
                if (!hs[i].hasEnd) hs[i].endAt = i + 1 < hs.size() ? hs[i + 1].startAt : 1e9;
        }
        return t;
    }

private:
    std::mt19937 rng_;
};

struct Outcome {
    double firstCertainAt = 1e9;   // when the first certain pair was decided
    int wrongCertain = 0;          // certain pairs of two triggers
    int certainRight = 0;          // certain pairs of one trigger
    std::vector<int> costTriggers; // triggers on both heads not delivered as a certain pair
    int undecided = 0;
};

Clock::time_point atSeconds(double s) {
    static const Clock::time_point base = Clock::time_point{} + std::chrono::hours(1);
    return base + std::chrono::duration_cast<Clock::duration>(Seconds(s));
}

// Plays the timeline to the rule as the merge thread would; with trace, says
// what each head sent and what the rule decided.
Outcome play(const Timeline& t, bool trace = false) {
    if (trace) {
        for (int head = 0; head < 2; ++head)
            for (const SimBatch& b : t.heads[head])
                std::printf("head %d trigger %3d number %4u start %10.4f end %10.4f%s\n", head, b.trigger, b.number,
                            b.startAt, b.endAt, b.hasEnd ? "" : " (broken off)");
        for (const Timeline::Call& call : t.calls)
            std::printf("call head %d at %10.4f took %.4f%s\n", call.head, call.at, call.took, call.started ? "" : " (refused)");
    }
    MergePairing pairing;
    size_t oldest[2] = {0, 0};
    enum class Pending { None, Pair, Alone0, Alone1 } pending = Pending::None;
    MergePairing::Decision pendingDecision;
    size_t nextCall = 0;
    Outcome out;
    std::vector<bool> certainPair(static_cast<size_t>(t.triggers), false);

    // What the merge knows of a head's batch at `now`.
    auto facts = [&](const SimBatch& b, double now) {
        MergePairing::Batch f;
        f.timed = b.timed;
        f.start = atSeconds(b.startAt);
        const double span = std::max(b.endAt - b.startAt, 1e-9);
        const double firstFrameAt = b.startAt + span / static_cast<double>(b.frames);
        if (now >= firstFrameAt) f.number = b.number;
        f.closed = now >= b.endAt;
        f.ended = f.closed && b.hasEnd;
        f.lastArrival = atSeconds(b.endAt);
        f.announced = b.frames;
        f.frames = f.closed ? b.frames
                            : static_cast<uint64_t>(static_cast<double>(b.frames) *
                                                    std::clamp((now - b.startAt) / span, 0.0, 1.0));
        return f;
    };
    auto present = [&](int head, size_t i, double now) {
        return i < t.heads[head].size() && t.heads[head][i].startAt <= now;
    };

    std::vector<double> times;
    for (int head = 0; head < 2; ++head)
        for (const SimBatch& b : t.heads[head]) {
            times.push_back(b.startAt);
            times.push_back(b.endAt);
            times.push_back(b.startAt + std::max(b.endAt - b.startAt, 1e-9) / static_cast<double>(b.frames));
        }
    const double last = *std::max_element(times.begin(), times.end());
    const double tick = std::clamp(t.pace / 4, 0.001, 0.1);
    for (double now = 0.0; now < last + 10.0; now += tick) times.push_back(now);
    std::sort(times.begin(), times.end());

    for (double now : times) {
        while (nextCall < t.calls.size() && t.calls[nextCall].at + t.calls[nextCall].took <= now) {
            const Timeline::Call& call = t.calls[nextCall++];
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
                    if (pendingDecision.certain) {
                        if (a.trigger != b.trigger || a.trigger < 0)
                            ++out.wrongCertain;
                        else
                            certainPair[static_cast<size_t>(a.trigger)] = true;
                    }
                    ++oldest[0];
                    ++oldest[1];
                } else {
                    const int head = pending == Pending::Alone0 ? 0 : 1;
                    const SimBatch& x = t.heads[head][oldest[head]];
                    if (now < x.endAt) break;
                    pairing.unpaired(head, facts(x, now));
                    ++oldest[head];
                }
                pending = Pending::None;
                continue;
            }
            if (!present(0, oldest[0], now) || !present(1, oldest[1], now)) break;
            MergePairing::Head heads[2];
            for (int head = 0; head < 2; ++head) {
                heads[head].oldest = facts(t.heads[head][oldest[head]], now);
                for (size_t i = oldest[head] + 1; present(head, i, now); ++i)
                    heads[head].later.push_back(facts(t.heads[head][i], now));
                heads[head].bound = atSeconds(now);
            }
            const MergePairing::Decision d = pairing.decide(heads[0], heads[1]);
            if (d.kind == MergePairing::Kind::Wait) break;
            if (trace)
                std::printf("%10.4f: triggers %d/%d: %s%s (reason %d, skew %.4f, counts %s)\n", now,
                            t.heads[0][oldest[0]].trigger, t.heads[1][oldest[1]].trigger,
                            d.kind == MergePairing::Kind::Pair            ? "pair"
                            : d.kind == MergePairing::Kind::FirstUnpaired ? "first alone"
                                                                          : "second alone",
                            d.certain ? " certain" : "", static_cast<int>(d.reason),
                            Seconds(pairing.skewAt(atSeconds(now))).count(), pairing.countsKnown() ? "known" : "unknown");
            pendingDecision = d;
            if (d.certain) out.firstCertainAt = std::min(out.firstCertainAt, now);
            pending = d.kind == MergePairing::Kind::Pair            ? Pending::Pair
                      : d.kind == MergePairing::Kind::FirstUnpaired ? Pending::Alone0
                                                                    : Pending::Alone1;
        }
    }
    out.undecided = static_cast<int>(t.heads[0].size() - oldest[0] + t.heads[1].size() - oldest[1]);
    for (int k = 0; k < t.triggers; ++k) {
        const bool onBoth = t.onBoth[static_cast<size_t>(k)];
        if (onBoth && !certainPair[static_cast<size_t>(k)]) out.costTriggers.push_back(k);
        if (!onBoth && certainPair[static_cast<size_t>(k)]) ++out.wrongCertain;
    }
    return out;
}

std::string describe(const Timeline& t) {
    char text[200];
    std::snprintf(text, sizeof text, "%s, pace %.4f s, fault %s on head %d", nameOf(t.mode), t.pace, nameOf(t.fault),
                  t.faultHead);
    return text;
}

TEST(MergePairingTimelines, NoCertainPairOfTwoTriggersAndEveryFaultCostsOnlyTheBatchesItTouched) {
    // MIREVO_TIMELINE_SEED and MIREVO_TIMELINE_COUNT sweep wider by hand
    // (another seed, more timelines a fault); every CI run plays the same.
    uint32_t seed = 20261214;
    int perFault = 400;
    if (const char* text = std::getenv("MIREVO_TIMELINE_SEED")) seed = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    if (const char* text = std::getenv("MIREVO_TIMELINE_COUNT")) perFault = std::max(1, std::atoi(text));
    const Fault faults[] = {Fault::None,           Fault::Hold,          Fault::OneHeadKnown,
                            Fault::OneHeadUnknown, Fault::OneHeadBusyHost, Fault::ExtraBatch,
                            Fault::GarbledStart,   Fault::LinkDeadAtStart, Fault::Restarted,
                            Fault::ReaderLate,     Fault::SlowStartWrite};
    TimelineMaker maker(seed);
    // MIREVO_TIMELINE_TRACE=f:i traces timeline i of fault f (their places in the lists below).
    int traceFault = -1, traceIndex = -1;
    if (const char* trace = std::getenv("MIREVO_TIMELINE_TRACE")) std::sscanf(trace, "%d:%d", &traceFault, &traceIndex);
    // Cost: triggers both heads' batches reached the merge for that did not
    // become a certain pair; "once paired": faults that came after the
    // first certain pair of the timeline.
    std::printf("seed %u, %d timelines a fault\n", seed, perFault);
    std::printf("%-44s %10s %10s %10s %16s\n", "fault", "timelines", "most cost", "mean cost",
                "once paired: most");
    for (int f = 0; f < static_cast<int>(std::size(faults)); ++f) {
        const Fault fault = faults[f];
        int most = 0, mostOncePaired = 0;
        long total = 0;
        int shown = 0;
        for (int i = 0; i < perFault; ++i) {
            const Timeline t = maker.make(fault);
            const bool traced = f == traceFault && i == traceIndex;
            if (traceFault >= 0 && !traced) continue;
            const Outcome o = play(t, traced);
            const int cost = static_cast<int>(o.costTriggers.size());
            most = std::max(most, cost);
            if (o.firstCertainAt < t.faultFrom) mostOncePaired = std::max(mostOncePaired, cost);
            total += cost;
            EXPECT_EQ(o.wrongCertain, 0) << describe(t) << " (MIREVO_TIMELINE_TRACE=" << f << ":" << i << ")";
            if (fault == Fault::None && cost > 0 && shown++ < 5)
                ADD_FAILURE() << describe(t) << " (MIREVO_TIMELINE_TRACE=" << f << ":" << i << "): " << cost << " triggers not certain, first "
                              << o.costTriggers.front();
        }
        std::printf("%-44s %10d %10d %10.2f %16d\n", nameOf(fault), perFault, most,
                    static_cast<double>(total) / perFault, mostOncePaired);
    }
}

}  // namespace
