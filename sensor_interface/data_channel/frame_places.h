#pragma once
// The places of a batch. Every frame the sensor sent in a batch has exactly
// one place, in arrival order, and exactly one row in it:
//   - its processed row (a frame the processor took, repaired or not),
//   - or an invalid row (the padding value of the int32 rows, codes and gray
//     0, encoder, frame number and time stamp 0) when the frame was refused,
//     its processing failed, or the temporal repair that held it let it go.
//
// The places can only hold what they hear of, so every path that meets a
// frame of the batch reports it here, in arrival order:
//   - a frame processed on the consumer (ProfileReceiver::processFrame) or in
//     the frame pool's in-order turn (add, with the processor's output);
//   - the rows the temporal repair still holds at the batch's end, or before
//     a rolling batch starts anew (release, then close);
//   - everything upstream that drops frame bytes (refuse): a message refused
//     as a frame (too short or long, columns beyond the camera), a message
//     whose tag was spoilt, frames a spoilt terminator glued to a message of
//     another kind, and the bytes the reader dropped (a partial message at a
//     connection's end, even one that is no more than the start of a frame's
//     tag, what came before a heartbeat's tail, a run beyond the message
//     cutter's limit), which reach the consumer in their place, and the
//     messages the reader's queue dropped at its limit, which the consumer
//     hears of with the message behind them;
//   - the frames lost in flight at a connection break inside the batch
//     (refuse): the queue marks where the connection broke, and the first
//     frame after it tells by its number how many went since the last frame
//     before it (less the places the break's own bytes took); at a break
//     before the batch's first frame, since the number the batch's first
//     place carries (as the last batch whose first frame came without a
//     break showed it, 0 before any did). Such a batch can no longer vouch
//     for its places (withdrawVouch): it is never whole, padded or not;
//   - a frame the sensor sent again after a break (its batch's number, and
//     a frame number not above that of the last frame before the break): it
//     has its place already and takes none again; the run log names it
//     ("frame sent again");
//   - a batch still being assembled when the next start comes, its stop never
//     having come: the sensor's own start message, or a start through the
//     exports that clears the batch (the consumer reaches that clear in its
//     place among the messages, after the frames that came before it). The
//     batch is handed on as it is, every place with its row, not whole
//     ("batch N broke off: frames F"), and a wait for it ends there.
//
// What the places cannot hear, and so never holds:
//   - frames lost at a break that no frame of the batch follows (its tail
//     went with the connection): the batch is short, and ends not whole;
//   - a jump of the frame numbers across a break that goes backwards, past
//     the announced count or into another batch's numbers, or any jump in a
//     batch without an announced count: not believed, so the frames after it
//     may move up (the batch then no longer vouches for its places);
//   - frames lost without a connection break: the frame numbers are read
//     only across a break, where TCP loses what it carried;
//   - frames that come while no batch is being assembled (before a start,
//     or late after a time-out ended their batch): no batch takes them.
//
// What the places assume of the processor's outputs: it gives out at most
// one output (a row, or a lost one) for every frame it took, in the order it
// took them, within the batch; the temporal repair gives each one out 510
// frames late (or at the batch's end). A row goes into the oldest place still
// waiting for one, and the invalid row of a place whose frame the processor
// never took goes in once every place before it has its row. An output beyond
// the frames taken breaks that assumption: it is counted (strayOutputs), put
// nowhere, and the tests check that none comes.
//
// The rows go to the batch rows, or for a head of a dual-head pair to the
// merge hook (the processed heights, an invalid frame as wide as the head's
// frames in an invalid row's place), whichever the batch's first frame found.
// The merge hook gets each row with its frame's header (zeros for an invalid
// row, as the batch rows' encoder, frame number and time stamp are): from
// there on, which batch of the other head a row is paired with, and what a
// missed, unpaired or broken batch costs, is the merge's
// (merge/dual_head_merge.cpp).
//
// Everything but the counts is called in frame order only (by the consumer,
// or by the frame pool's in-order turn); the counts may be read anywhere.
// Nothing here fails: memory running out as a row goes in loses that row.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "sensor_interface/data_channel/data_messages.h"

class FrameOutputRows;

namespace data_channel {

class BatchRows;

// What a place tells the merge hook of its frame: the header of a frame
// taken whole, zeros (whole false) for an invalid row.
struct PlacedFrame {
    uint32_t batchNumber = 0;  // the header's batchtimes
    uint32_t frameNumber = 0;
    uint32_t encoder = 0;
    uint64_t timestamp = 0;
    bool whole = false;
};

// Takes each processed frame of a head of a dual-head pair instead of the batch rows.
using FrameMergeHook = std::function<void(int id, const std::vector<double>& heights,
                                          const std::vector<uint8_t>& gray, const PlacedFrame& frame)>;

// A row for a place: the batch rows of a frame, or (for the merge hook) its
// processed heights and gray bytes.
struct PlaceRow {
    const FrameOutputRows* rows = nullptr;
    const double* heights = nullptr;
    const uint8_t* gray = nullptr;
    int points = 0;
};

// What the processor gave out with a frame (or at the batch's end) for the
// oldest place still waiting for a row.
struct ProcessorOutput {
    enum class Kind { Nothing, Row, Lost };
    Kind kind = Kind::Nothing;
    PlaceRow row;  // Kind::Row

    static ProcessorOutput nothing() { return {}; }
    static ProcessorOutput lost() { return {Kind::Lost, {}}; }
    static ProcessorOutput of(const PlaceRow& row) { return {Kind::Row, row}; }
};

// The shape of an invalid batch row as the batch's frames have it now.
struct InvalidRowShape {
    int width = 0;           // values of a batch row
    int32_t profilePad = 0;  // the int32 row's padding value
};

// What the places ask of the receiver they belong to.
class PlaceOwner {
public:
    virtual ~PlaceOwner() = default;
    virtual InvalidRowShape invalidRowShape() = 0;
    // The merge hook installed now (null: none) and the device id it is called with.
    virtual std::shared_ptr<const FrameMergeHook> installedMergeHook(int* id) = 0;
};

class FramePlaces {
public:
    // How a frame met the processor.
    enum class Fate {
        Refused,      // refused on arrival: the processor never saw it
        Failed,       // its processing failed before the processor took it
        Taken,        // the processor took it: its row comes, now or later
        TakenFailed,  // taken, then its processing failed: its row, when it comes, is an invalid one
    };

    // batchFinished: rows go in only while it is 0 (read under the rows' lock).
    FramePlaces(const std::atomic<uint8_t>& batchFinished, PlaceOwner& owner);

    void setRows(std::shared_ptr<BatchRows> rows) { rows_ = std::move(rows); }

    // A new batch: no place yet, and its rows go where its first frame's go.
    void beginBatch();
    // Whether the batch's rows go to the merge hook (chosen on the first ask of a batch).
    bool feedsMerge();

    // A frame of the batch takes its place (nothing when no batch is being
    // assembled: false). Its encoder, frame number and time stamp go in from
    // the header when it was taken whole, else zeros; then the processor's
    // output with it goes into the oldest place waiting for a row.
    bool add(Fate fate, const FrameHeader& header, const ProcessorOutput& output);
    // A message refused on arrival that spans `frames` frames: as many places.
    void refuse(int frames);
    // A row the temporal repair gave out at the batch's end.
    void release(const ProcessorOutput& output);
    // The batch's end: every place still without a row gets an invalid one.
    void close();

    // Counts of the batch, read anywhere.
    int count() const { return count_.load(); }        // places: the frames received
    int refused() const { return refused_.load(); }    // frames refused on arrival
    int missing() const { return missing_.load(); }    // places holding no frame of their own
    // Whether every frame of the batch has its place as far as the batch can
    // tell: false after a connection break whose losses the frames' numbers
    // could not be trusted to tell. Such a batch is never whole.
    bool vouched() const { return vouched_.load(); }
    void withdrawVouch() { vouched_ = false; }
    // Outputs of the processor beyond the frames it took since construction
    // (none while the processor keeps to the order assumed above).
    int strayOutputs() const { return strayOutputs_.load(); }
    // Frames of the batch the processor took (frame order only).
    int fed() const { return fed_; }
    uint32_t batchNumber() const { return batchNumber_.load(); }
    // The measurement exports' clearing: counts back to 0 (the batch is finished).
    void clearCounts();
    // Delivery completed the batch to this many frames (padding or the saved batch).
    void setCount(int frames) { count_ = frames; }

private:
    struct Waiting {
        int place;
        bool takesOutput;  // a processor row comes for it (and is replaced by an invalid one)
    };

    // Under the rows' lock (when there are rows), the batch being assembled.
    void open(Fate fate, const FrameHeader& header);
    // The sink's part; for the merge hook without the rows' lock.
    void takeOutput(const ProcessorOutput& output);
    void fillPlacesNotFed();
    void writeRow(const PlaceRow& row);
    void writeInvalidRow();
    // The header of the place the next merge row goes into.
    PlacedFrame takeMergeFrame();
    bool nextIsException(bool takesOutput) const;
    void chooseSink();

    const std::atomic<uint8_t>& batchFinished_;
    PlaceOwner& owner_;
    std::shared_ptr<BatchRows> rows_;

    bool sinkChosen_ = false;
    std::shared_ptr<const FrameMergeHook> mergeHook_;
    int mergeId_ = 0;

    // Frame order only.
    int written_ = 0;  // places with their row
    int opened_ = 0;   // places opened (count_ but for a delivery's completion)
    int fed_ = 0;
    int outputs_ = 0;  // rows and lost ones the processor gave out in the batch
    // Places that differ from "taken, its row comes in order", in place
    // order: few, so none is allocated for a batch of whole frames.
    std::vector<Waiting> exceptions_;
    size_t nextException_ = 0;

    std::atomic<int> count_{0};
    std::atomic<int> refused_{0};
    std::atomic<int> missing_{0};
    std::atomic<bool> vouched_{true};
    std::atomic<uint32_t> batchNumber_{0};
    std::atomic<int> strayOutputs_{0};

    // Reused row after row.
    std::vector<int16_t> invalidCodes_;
    std::vector<int32_t> invalidHeights_;
    std::vector<uint8_t> invalidGray_;
    std::vector<double> mergeHeights_;
    std::vector<uint8_t> mergeGray_;
    // For the merge hook: the headers of the places opened and still waiting
    // for their row, oldest first (a batch of whole frames in order keeps one).
    std::deque<PlacedFrame> mergeFrames_;
    int lastMergePoints_ = 0;  // of the last frame handed to the merge hook
};

}  // namespace data_channel
