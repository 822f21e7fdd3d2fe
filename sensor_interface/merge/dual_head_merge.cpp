// The dual-head merge: a two-head sensor opened as two ids hands every
// processed frame of both heads to the merge; one thread pairs the heads'
// batches and their frames, merges each pair of frames into one profile and
// hands each merged batch to the caller's handler. The rule it pairs batches
// by is merge_pairing.h's: read that first.
//
// How batches are paired, and what a fault costs:
//   - Each head hands over its batches in its own order: a start, its frames
//     in their places (each with its frame's header, zeros for an invalid
//     row), its end (the head's delivery). The merge keeps them by batch
//     (merge_slot.h), so a head ahead of the other by part of a batch, or
//     by whole batches, loses nothing.
//   - Which batch of one head goes with which of the other, and whether
//     that is certain, is the pairing rule's (merge_pairing.h: what it
//     assumes of the device and the network, and how it decides): the
//     time stamps each head's own clock put on its frames (no network or
//     host delay moves them), the heads' own batch counts, the start calls
//     the exports sent, and the moments each batch's start reached the
//     head's reader (no slow consumer or handler moves them); each a witness
//     the others check. A batch whose partner never came has no pairs: the run
//     log names it ("unpaired batch N on head H: frames F", N the head's own
//     count) and it never holds up, nor shifts, the batches after it. A pair
//     the rule cannot make certain is merged all the same and reaches the
//     handler not whole, the run log saying why ("merged batch N not
//     certain: ..."). A batch the merge came in during has no moment.
//   - Within a pair, frames pair by their place; a head's frames beyond the
//     other head's closed batch are surplus and go.
//   - A pair that both heads ended reaches the handler as whole only when
//     its pairing is certain and both heads' batches were whole and as long
//     as announced; else as not whole (incomplete -1), with the pairs there
//     are.
//   - A batch that a head broke off (it began its next batch without ending
//     this one, its consumer delivered it as broken off, or its data link
//     fell silent and was renewed) closes there: the merged batch reaches the
//     handler at once, not whole, with the pairs merged so far, and so does
//     one that both heads broke off ("merged batch N broke off on head H:
//     pairs P", "... on both heads ..."). A link that the sensor closed and
//     the head connected anew is a gap, not a break: the sensor may go on
//     with the batch on the next connection.
//   - Every merged row keeps its own encoder, time stamp and 16-bit codes, so
//     that what the pointer getters give the handler is that batch's.
//   - A head ahead of the other by whole batches (the other's consumer
//     starved, or a slow handler holding the merge up) keeps its closed
//     batches besides the pair the merge works on, within a memory bound
//     (merge_slot.h); beyond it the oldest go, each told in the run log
//     ("merge dropped[id]: frames n").
//   - Installing the merge anew (or ending it) first lets the heads'
//     consumers deal with what their readers already have and the merge
//     hand over every pair both heads closed: a batch that ended on the
//     sensor just before is merged whole, not split across two merges.
#include "sensor_interface/merge/dual_head_merge.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "platform/thread_start.h"
#include "sensor_interface/log/log_manager.h"
#include "sensor_interface/processing/dual_merge.h"
#include "sensor_interface/processing/profile_processor.h"

namespace {

// How often the merge thread looks at the heads' link renewals while they
// hand over nothing (a broken batch is told as soon as it is known).
constexpr std::chrono::milliseconds kRenewalLook{200};
// How long ending the merge waits for the merged batches both heads closed
// to be handed over (their handler may be slow).
constexpr std::chrono::seconds kMergeDrainLimit{5};
constexpr unsigned int kBinningRegister = 740;
constexpr unsigned int kCodeScaleRegister = 353;
constexpr unsigned int kCodeOffsetARegister = 357;
constexpr unsigned int kCodeOffsetBRegister = 350;

struct DualMergeParams {
    bool align = false;
    double bZOffset = 0.0;
    int bXOffset = 0;
    double heightDelta = 0.0;
    int singleValidOutput = 0;
    int inDeltaOutput = 0;
    int beyondDeltaOutput = 0;
};

DualMergeParams merge_params_of(const HVQ5_2_EXTEND& extend) {
    DualMergeParams params;
    params.align = extend.cloud_align != 0;
    params.bZOffset = extend.b_z_offset;
    params.bXOffset = extend.b_x_offset;
    params.heightDelta = extend.height_delta;
    params.singleValidOutput = extend.single_valid_output;
    params.inDeltaOutput = extend.valid_output_in_delta;
    params.beyondDeltaOutput = extend.valid_output_beyond_delta;
    return params;
}

MergedCodeScale code_scale_of(hvq5_settings& settings) {
    MergedCodeScale scale;
    scale.scale = settings.get_vals(kCodeScaleRegister);
    scale.offsetA = settings.get_vals(kCodeOffsetARegister);
    scale.offsetB = settings.get_vals(kCodeOffsetBRegister);
    return scale;
}

// Reusable storage of the merge thread: one round's frames and the fitted rows.
struct MergeScratch {
    MergeFrame first, second;
    std::vector<double> zA, zB, zOut;
    std::vector<uint8_t> grayA, grayB, grayOut;

    void fit(int width) {
        const size_t n = static_cast<size_t>(width);
        zA.resize(n);
        zB.resize(n);
        zOut.resize(n);
        grayA.resize(n);
        grayB.resize(n);
        grayOut.resize(n);
        fit_merge_frame(first.z, first.gray, width, zA.data(), grayA.data());
        fit_merge_frame(second.z, second.gray, width, zB.data(), grayB.data());
    }
};

}  // namespace

DualHeadMerge::~DualHeadMerge() { end(); }

void DualHeadMerge::end() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        std::unique_lock<std::mutex> lock(wakeMutex_);
        drainAsked_ = true;
        drained_ = false;
        ++feeds_;  // wakes the thread to look
        wake_.notify_all();
        wake_.wait_for(lock, kMergeDrainLimit, [this] { return drained_; });
        drainAsked_ = false;
    }
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        running_ = false;
        ++generation_;
    }
    wake_.notify_all();
    if (!thread_.joinable()) return;
    // The merge handler itself may end the merge: its own thread cannot wait
    // for itself, and leaves its loop by the changed generation.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void DualHeadMerge::reset(int deviceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.clear();
    pairing_ = MergePairing{};
    deviceId_ = deviceId;
}

void DualHeadMerge::addHead(int id, std::chrono::steady_clock::time_point installedAt) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<MergeSlot>& slot = slots_[id];
    if (!slot) slot = std::make_shared<MergeSlot>(MergeSlot::kDefaultFrameLimit, closedBatchBytes_, installedAt);
}

void DualHeadMerge::setRenewalsSeen(int id, uint64_t renewals) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[id]->setRenewalsSeen(renewals);
}

void DualHeadMerge::start(HVQ5_2_BatchHandler handler, std::function<void(uint64_t generation)> threadBody) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler_ = handler;
    }
    // Set before the thread starts, so that a stop right after the start is never lost.
    running_ = true;
    thread_ = mirevo::platform::startThread(
        [body = std::move(threadBody), generation = generation_.load()] { body(generation); });
}

HVQ5_2_BatchHandler DualHeadMerge::handler() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handler_;
}

std::map<int, uint64_t> DualHeadMerge::slotCounts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<int, uint64_t> counts;
    for (const auto& entry : slots_) counts[entry.first] = entry.second->count();
    return counts;
}

void DualHeadMerge::setClosedBatchBytes(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    closedBatchBytes_ = bytes;
}

void DualHeadMerge::tellDrained() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        if (!drainAsked_) return;
        drained_ = true;
    }
    wake_.notify_all();
}

bool DualHeadMerge::shouldRun(uint64_t generation) const { return running_ && generation_ == generation; }

void DualHeadMerge::wake() {
    // Taking the wake mutex orders this wake-up after the waiter's last look
    // at the slots, so it cannot slip in between that look and the wait.
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        ++feeds_;
    }
    wake_.notify_all();
}

void DualHeadMerge::pushFrame(MergeSlot& slot, const std::vector<double>& z, const std::vector<uint8_t>& gray,
                              const data_channel::PlacedFrame& placed) {
    slot.push(z, gray, placed);
    wake();
}

void DualHeadMerge::frameFeed(int id, const std::vector<double>& z, const std::vector<uint8_t>& gray,
                              const data_channel::PlacedFrame& placed, uint64_t renewals) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(id);
    if (it == slots_.end()) return;
    it->second->noteRenewals(renewals);
    pushFrame(*it->second, z, gray, placed);
}

void DualHeadMerge::batchEndFeed(const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data* data, uint64_t renewals,
                                 std::chrono::steady_clock::time_point arrival) {
    if (!info || !data) return;
    // What the head's info message announced: its record tells the count
    // after padding, which the merged frames need not reach.
    const std::shared_ptr<ProfileReceiver> head = heads_.receiver(data->device_id);
    const int announced = head ? head->announcedFrames() : -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = slots_.find(data->device_id);
        if (it == slots_.end()) return;
        it->second->noteRenewals(renewals);
        // The end of a batch already told broken off (its link renewed) changes nothing.
        it->second->pushBatchEnd(*info, *data, announced, arrival);
    }
    wake();
}

void DualHeadMerge::startFeed(int id, std::chrono::steady_clock::time_point arrival, uint64_t announced,
                              uint64_t renewals) {
    std::vector<size_t> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = slots_.find(id);
        if (it == slots_.end()) return;
        it->second->noteRenewals(renewals);
        dropped = it->second->pushBatchStart(arrival, announced);
    }
    wake();
    // The merge fell behind (a slow merge handler): the head's oldest batches
    // went without being merged. Each one is a batch the caller never gets.
    for (size_t frames : dropped)
        LogManager::instance().log("merge dropped[" + std::to_string(id) + "]: frames " + std::to_string(frames), 0);
}

void DualHeadMerge::startCalling(int id, std::chrono::steady_clock::time_point at) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The heads in id order: the lower id is the first head.
    int head = 0;
    for (const auto& entry : slots_) {
        if (entry.first == id) {
            pairing_.startCalling(head, at);
            return;
        }
        ++head;
    }
}

void DualHeadMerge::startCalled(int id, std::chrono::steady_clock::time_point at, bool started,
                                std::chrono::steady_clock::duration took) {
    std::lock_guard<std::mutex> lock(mutex_);
    int head = 0;
    for (const auto& entry : slots_) {
        if (entry.first == id) {
            pairing_.startCalled(head, at, started, took);
            return;
        }
        ++head;
    }
}

namespace {

// The record of a merged batch that no head ended: made from the first
// head's state as its own delivery makes it.
HVQ5_2_STR_CALLBACK_INFO record_of_head(SensorController* controller, ProfileReceiver* receiver,
                                        uint32_t batchNumber) {
    HVQ5_2_STR_CALLBACK_INFO info{};
    info.batch_number = static_cast<int32_t>(batchNumber);
    info.constant = 1;
    info.incomplete = -1;
    if (!controller || !receiver) return info;
    const unsigned int binning = controller->getVals(kBinningRegister) & 31u;
    info.x_pitch = receiver->info().xpitch / 100000.0 * std::ldexp(1.0, static_cast<int>(binning));
    info.extend_on = controller->settings().get_sdk_extend()->enable;
    return info;
}

// A head's batch as the pairing rule sees it.
MergePairing::Batch batchOf(const HeadBatch& batch) {
    MergePairing::Batch view;
    view.timed = batch.started;
    view.start = batch.start;
    if (batch.numbered) view.number = batch.number;
    view.closed = batch.closed();
    view.ended = batch.close == HeadBatch::Close::Ended;
    view.lastArrival = batch.lastArrival;
    view.frames = batch.places;
    view.announced = batch.announcedAtStart;
    view.stamps = batch.stamps;
    return view;
}

// Why a pair is not certain, for the run log.
std::string pairingText(const HeadBatch& first, const HeadBatch& second, const MergePairing::Decision& decision) {
    auto numberOf = [](const HeadBatch& batch) {
        return batch.numbered ? std::to_string(batch.number) : std::string("?");
    };
    std::string why;
    switch (decision.reason) {
        case MergePairing::Reason::CountsAgainstStamps: why = "the heads' counts, against their time stamps"; break;
        case MergePairing::Reason::StampsAlone: why = "the heads' time stamps alone"; break;
        case MergePairing::Reason::StampsAgainstCounts: why = "the heads' time stamps, against their counts"; break;
        case MergePairing::Reason::StampsAgainstMoments:
            why = "the heads' time stamps and counts, against the moments their starts came";
            break;
        case MergePairing::Reason::MomentsAgainstCounts:
            why = "the moments their starts came, against the heads' counts";
            break;
        case MergePairing::Reason::Counts: why = "the heads' counts, their starts' moments saying nothing"; break;
        case MergePairing::Reason::Moments: why = "the moments their starts came, the heads' counts unknown"; break;
        case MergePairing::Reason::SlowStartWrite: why = "their places in a run that a slow start write began"; break;
        case MergePairing::Reason::RunOrder: why = "their places in a run, the pair before them not certain"; break;
        default: why = "the nearer start, the heads' counts unknown"; break;
    }
    return "batches " + numberOf(first) + " and " + numberOf(second) + " paired by " + why;
}

}  // namespace

void DualHeadMerge::loop(uint64_t generation) {
    // However it ends, an end waiting for the thread to hand over what is closed goes on.
    struct TellDrainedAtEnd {
        DualHeadMerge& merge;
        ~TellDrainedAtEnd() { merge.tellDrained(); }
    } tellDrainedAtEnd{*this};
    // The slots stay the same while the thread runs: only an installation,
    // which ends the thread first, replaces them.
    std::vector<std::shared_ptr<MergeSlot>> slots;
    std::vector<int> slotIds;
    int deviceId = 0;
    HVQ5_2_BatchHandler handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : slots_) {
            slotIds.push_back(entry.first);
            slots.push_back(entry.second);
        }
        deviceId = deviceId_;
        handler = handler_;
    }
    DualMergeParams params;
    MergedCodeScale codeScale;
    {
        const std::shared_ptr<SensorController> device = heads_.controller(deviceId);
        if (!device || slots.size() < 2) return;
        params = merge_params_of(*device->settings().get_sdk_extend());
        codeScale = code_scale_of(device->settings());
    }
    LogManager::instance().log("merge started.", 1);

    MergeSlot* const heads[2] = {slots[0].get(), slots[1].get()};
    MergePairing::Decision pairMade;  // how the pair being merged was made
    MergeScratch scratch;
    bool paired = false;     // the oldest batches of both heads go together
    int unpairedHead = -1;   // the head whose oldest batch has no partner, dropped as it comes
    MergePairing::Decision unpairMade;  // how that was decided
    int width = -1;          // the merged row width, fixed by the first pair of a batch
    uint64_t feedsSeen = 0;
    auto lastRenewalLook = std::chrono::steady_clock::now();

    // A head that hands over nothing more after its link was renewed: its
    // batch broke off there. Looked at only once its queue is empty, so that
    // whatever came before the renewal is handed over first.
    auto lookAtRenewals = [&] {
        for (int head = 0; head < 2; ++head) {
            const std::shared_ptr<ProfileReceiver> receiver = heads_.receiver(slotIds[static_cast<size_t>(head)]);
            if (receiver && receiver->messages().count() == 0)
                heads[head]->noteRenewals(receiver->silentChannelRenewals());
        }
    };
    // A head's oldest batch and what follows it, as the pairing rule takes
    // them; the bound: what the head's consumer has still to deal with came
    // no earlier (with nothing left, what comes later is stamped later).
    auto headOf = [&](int head, const HeadBatch* oldest) {
        MergePairing::Head view;
        if (oldest) view.oldest = batchOf(*oldest);
        for (size_t i = 1; const HeadBatch* later = heads[head]->at(i); ++i) view.later.push_back(batchOf(*later));
        if (const std::shared_ptr<ProfileReceiver> receiver = heads_.receiver(slotIds[static_cast<size_t>(head)])) {
            view.bound = receiver->earliestStartToHandOver();
            view.renewedAt = receiver->silentChannelRenewedAt();
        } else {
            view.bound = std::chrono::steady_clock::now();
        }
        return view;
    };
    auto mergePair = [&] {
        heads[0]->popFrame(scratch.first);
        heads[1]->popFrame(scratch.second);
        if (const std::shared_ptr<SensorController> device = heads_.controller(deviceId)) {
            params = merge_params_of(*device->settings().get_sdk_extend());
            codeScale = code_scale_of(device->settings());
        }
        if (width < 0) {
            const size_t n = scratch.first.z.empty() ? scratch.second.z.size() : scratch.first.z.size();
            width = static_cast<int>(n);
        }
        scratch.fit(width);
        dual_merge(scratch.zA.data(), scratch.grayA.data(), scratch.zB.data(), scratch.grayB.data(),
                   scratch.zOut.data(), scratch.grayOut.data(), width, kMergeInvalidHeight, params.align,
                   params.bZOffset, params.bXOffset, params.heightDelta, params.singleValidOutput,
                   params.inDeltaOutput, params.beyondDeltaOutput);
        rows_.append(scratch.zOut.data(), scratch.grayOut.data(), width, codeScale, scratch.first.placed,
                      scratch.second.placed);
        heads[0]->recycle(std::move(scratch.first));
        heads[1]->recycle(std::move(scratch.second));
    };
    auto dropFrames = [&](MergeSlot& slot) {
        MergeFrame frame;
        while (slot.popFrame(frame)) slot.recycle(std::move(frame));
    };
    // The record of the pair both heads closed, and its run-log line.
    auto recordOfPair = [&](const HeadBatch& first, const HeadBatch& second) {
        const bool firstShort = ended_short(first);
        const bool secondShort = ended_short(second);
        if (!firstShort && !secondShort) {
            HVQ5_2_STR_CALLBACK_INFO info = merged_batch_info(first, second, rows_, width);
            if (pairMade.certain) {
                LogManager::instance().log("merge finished.", 1);
                return info;
            }
            info.incomplete = -1;
            LogManager::instance().log("merged batch " + std::to_string(info.batch_number) + " not certain: " +
                                           pairingText(first, second, pairMade) + ": pairs " +
                                           std::to_string(info.frames),
                                       0);
            return info;
        }
        const uint32_t number = first.numbered ? first.number : second.number;
        HVQ5_2_STR_CALLBACK_INFO fallback;
        {
            const std::shared_ptr<SensorController> controller = heads_.controller(slotIds[0]);
            const std::shared_ptr<ProfileReceiver> receiver = heads_.receiver(slotIds[0]);
            fallback = record_of_head(controller.get(), receiver.get(), number);
        }
        const HVQ5_2_STR_CALLBACK_INFO info = broken_merged_batch_info(first, second, rows_, width, fallback);
        const std::string where = firstShort && secondShort ? "both heads"
                                                            : "head " + std::to_string(slotIds[firstShort ? 0 : 1]);
        LogManager::instance().log("merged batch " + std::to_string(info.batch_number) + " broke off on " + where +
                                       ": pairs " + std::to_string(info.frames),
                                   0);
        return info;
    };
    // Hands the merged batch to the handler and drops it; false when the
    // thread is to end. The handler runs without the merge mutex, so that
    // the heads' consumer threads go on meanwhile and the handler may ask
    // for the merged buffers (their getters take the mutex); only this
    // thread changes them.
    auto deliver = [&](std::unique_lock<std::mutex>& lock) {
        const HeadBatch& firstBatch = *heads[0]->front();
        const HeadBatch& secondBatch = *heads[1]->front();
        pairing_.paired(batchOf(firstBatch), batchOf(secondBatch), pairMade);
        HVQ5_2_STR_CALLBACK_INFO info = recordOfPair(firstBatch, secondBatch);
        _HVQ5_2_Data data{slotIds[0], 0};
        heads[0]->popBatch();
        heads[1]->popBatch();
        paired = false;
        lock.unlock();
        if (handler) {
            struct HandingOver {
                std::atomic<int>& count;
                explicit HandingOver(std::atomic<int>& c) : count(c) { ++count; }
                ~HandingOver() { --count; }
            } handingOver(handingOver_);
            handler(&info, &data);
        }
        // A handler that installed the merge anew leaves the buffers to the new thread.
        if (!shouldRun(generation)) return false;
        lock.lock();
        rows_.clear();
        width = -1;
        return true;
    };

    while (shouldRun(generation)) {
        {
            std::unique_lock<std::mutex> wait(wakeMutex_);
            wake_.wait_for(wait, kRenewalLook, [&] { return !shouldRun(generation) || feeds_ != feedsSeen; });
            feedsSeen = feeds_;
        }
        if (!shouldRun(generation)) break;

        // Only this thread takes things out, and the feeds wait for the merge
        // mutex: the heads stay as seen here.
        std::unique_lock<std::mutex> lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (now - lastRenewalLook >= kRenewalLook) {
            lastRenewalLook = now;
            lookAtRenewals();
        }
        bool ended = false;
        for (;;) {
            HeadBatch* first = heads[0]->front();
            HeadBatch* second = heads[1]->front();
            if (unpairedHead >= 0) {
                MergeSlot& slot = *heads[unpairedHead];
                HeadBatch* alone = unpairedHead == 0 ? first : second;
                dropFrames(slot);
                if (!alone->closed()) break;
                LogManager::instance().log("unpaired batch " + std::to_string(alone->number) + " on head " +
                                               std::to_string(slotIds[static_cast<size_t>(unpairedHead)]) +
                                               ": frames " + std::to_string(alone->places),
                                           0);
                pairing_.unpaired(unpairedHead, batchOf(*alone), unpairMade);
                slot.popBatch();
                unpairedHead = -1;
                continue;
            }
            if (!first && !second) break;
            if (!paired) {
                // A head with nothing queued is weighed too: its renewed link
                // can leave the other head's batches without a partner.
                const MergePairing::Decision decision = pairing_.decide(headOf(0, first), headOf(1, second));
                if (decision.kind == MergePairing::Kind::Wait) break;
                if (decision.kind == MergePairing::Kind::Pair && (!first || !second)) break;
                if (decision.kind != MergePairing::Kind::Pair) {
                    unpairedHead = decision.kind == MergePairing::Kind::FirstUnpaired ? 0 : 1;
                    unpairMade = decision;
                    continue;
                }
                pairMade = decision;
                paired = true;
                first->inPairing = true;
                second->inPairing = true;
                rows_.clear();
                width = -1;
            }
            const bool firstHas = !first->frames.empty();
            const bool secondHas = !second->frames.empty();
            if (firstHas && secondHas) {
                mergePair();
                continue;
            }
            // A head's frames beyond the other's closed batch have no partner.
            if (firstHas && second->closed()) {
                dropFrames(*heads[0]);
                continue;
            }
            if (secondHas && first->closed()) {
                dropFrames(*heads[1]);
                continue;
            }
            if (!first->closed() || !second->closed()) break;
            if (!deliver(lock)) {
                ended = true;
                break;
            }
        }
        if (ended) break;
        // Nothing both heads closed is left to hand over: an end may go on.
        const HeadBatch* first = heads[0]->front();
        const HeadBatch* second = heads[1]->front();
        if (!(first && second && first->closed() && second->closed())) tellDrained();
    }
}
