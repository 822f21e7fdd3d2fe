#include "sensor_interface/data_channel/frame_places.h"

#include <algorithm>
#include <new>

#include "sensor_interface/data_channel/batch_rows.h"
#include "sensor_interface/processing/frame_output_rows.h"

namespace data_channel {
namespace {

// The invalid height of a processed frame, in micrometres.
constexpr double kInvalidHeight = -9999000.0;

// Memory running out as an entry or a row goes in loses that entry or row
// (those after it move up one place); it does not end the process.
template <typename Store>
void storeOrLose(Store&& store) {
    try {
        store();
    } catch (const std::bad_alloc&) {
    }
}

// The batch rows' lock, when there are batch rows.
class RowsLock {
public:
    explicit RowsLock(BatchRows* rows) : rows_(rows) {
        if (rows_) rows_->lock();
    }
    ~RowsLock() {
        if (rows_) rows_->unlock();
    }
    RowsLock(const RowsLock&) = delete;
    RowsLock& operator=(const RowsLock&) = delete;

private:
    BatchRows* rows_;
};

}  // namespace

FramePlaces::FramePlaces(const std::atomic<uint8_t>& batchFinished, PlaceOwner& owner)
    : batchFinished_(batchFinished), owner_(owner) {}

void FramePlaces::beginBatch() {
    sinkChosen_ = false;
    mergeHook_.reset();
    written_ = 0;
    opened_ = 0;
    fed_ = 0;
    outputs_ = 0;
    exceptions_.clear();
    nextException_ = 0;
    mergeFrames_.clear();
    count_ = 0;
    refused_ = 0;
    missing_ = 0;
    vouched_ = true;
}

void FramePlaces::clearCounts() {
    count_ = 0;
    refused_ = 0;
    missing_ = 0;
    vouched_ = true;
}

void FramePlaces::chooseSink() {
    mergeHook_ = owner_.installedMergeHook(&mergeId_);
    sinkChosen_ = true;
}

bool FramePlaces::feedsMerge() {
    if (!sinkChosen_) chooseSink();
    return mergeHook_ != nullptr;
}

bool FramePlaces::add(Fate fate, const FrameHeader& header, const ProcessorOutput& output) {
    const bool merge = feedsMerge();
    {
        RowsLock lock(rows_.get());
        if (batchFinished_) return false;
        open(fate, header);
        if (!merge) takeOutput(output);
    }
    // The merge hook takes the registry's locks: never under the rows' lock.
    if (merge) takeOutput(output);
    return true;
}

void FramePlaces::refuse(int frames) {
    for (int i = 0; i < frames; ++i) add(Fate::Refused, FrameHeader{}, ProcessorOutput::nothing());
}

void FramePlaces::release(const ProcessorOutput& output) {
    const bool merge = feedsMerge();
    {
        RowsLock lock(rows_.get());
        if (batchFinished_) return;
        if (!merge) takeOutput(output);
    }
    if (merge) takeOutput(output);
}

void FramePlaces::close() {
    const bool merge = feedsMerge();
    const auto letGo = [this] {
        fillPlacesNotFed();
        // Whatever is left waits for a row that will not come any more.
        while (written_ < opened_) {
            while (nextException_ < exceptions_.size() && exceptions_[nextException_].place <= written_)
                ++nextException_;
            writeInvalidRow();
        }
    };
    {
        RowsLock lock(rows_.get());
        if (batchFinished_) return;
        if (!merge) letGo();
    }
    if (merge) letGo();
}

void FramePlaces::open(Fate fate, const FrameHeader& header) {
    const int place = opened_++;
    const bool whole = fate == Fate::Taken;
    if (rows_) {
        storeOrLose([&] {
            if (whole)
                rows_->appendFrameInfo(header.encoder, header.frame, header.timestamp);
            else
                rows_->appendFrameInfo(0, 0, 0);
        });
    }
    if (whole) batchNumber_ = header.batchtimes;
    if (mergeHook_) {
        PlacedFrame frame;
        if (whole) frame = {header.batchtimes, header.frame, header.encoder, header.timestamp, true};
        storeOrLose([&] { mergeFrames_.push_back(frame); });
    }
    if (fate == Fate::Taken || fate == Fate::TakenFailed) ++fed_;
    if (fate != Fate::Taken) storeOrLose([&] { exceptions_.push_back({place, fate == Fate::TakenFailed}); });
    if (fate == Fate::Refused) ++refused_;
    ++count_;
}

bool FramePlaces::nextIsException(bool takesOutput) const {
    return nextException_ < exceptions_.size() && exceptions_[nextException_].place == written_ &&
           exceptions_[nextException_].takesOutput == takesOutput;
}

void FramePlaces::fillPlacesNotFed() {
    while (nextIsException(false)) {
        ++nextException_;
        writeInvalidRow();
    }
}

void FramePlaces::takeOutput(const ProcessorOutput& output) {
    fillPlacesNotFed();
    if (output.kind == ProcessorOutput::Kind::Nothing) return;
    // A row with no place waiting for it is not the batch's.
    if (++outputs_ > fed_ || written_ >= opened_) {
        ++strayOutputs_;
        return;
    }
    if (nextIsException(true)) {
        ++nextException_;
        writeInvalidRow();
    } else if (output.kind == ProcessorOutput::Kind::Lost) {
        writeInvalidRow();
    } else {
        writeRow(output.row);
    }
    fillPlacesNotFed();
}

void FramePlaces::writeRow(const PlaceRow& row) {
    if (mergeHook_) {
        const int points = std::max(row.points, 0);
        if (!row.heights || !row.gray) {
            writeInvalidRow();
            return;
        }
        ++written_;
        lastMergePoints_ = points;
        const PlacedFrame frame = takeMergeFrame();
        storeOrLose([&] {
            mergeHeights_.assign(row.heights, row.heights + points);
            mergeGray_.assign(row.gray, row.gray + points);
            (*mergeHook_)(mergeId_, mergeHeights_, mergeGray_, frame);
        });
        return;
    }
    if (!row.rows) {
        writeInvalidRow();
        return;
    }
    ++written_;
    if (rows_)
        storeOrLose([&] {
            rows_->appendRows(row.rows->codes(), row.rows->heights(), row.rows->gray(), row.rows->width());
        });
}

PlacedFrame FramePlaces::takeMergeFrame() {
    // Rows go into the places in order: the oldest header waiting is this row's.
    if (mergeFrames_.empty()) return {};
    const PlacedFrame frame = mergeFrames_.front();
    mergeFrames_.pop_front();
    return frame;
}

void FramePlaces::writeInvalidRow() {
    // Its frame's entry goes too (zeros already unless the frame was taken whole).
    const int fromEnd = opened_ - written_;
    ++written_;
    ++missing_;
    if (mergeHook_) {
        {
            RowsLock lock(rows_.get());
            if (rows_ && !batchFinished_) rows_->clearFrameInfo(fromEnd);
        }
        // The merge pairs it with the other head's frame of the same place:
        // as wide as the head's frames were (none yet: the merge fits it to
        // the other head's), and with no frame's header, as its entries here.
        takeMergeFrame();
        storeOrLose([&] {
            mergeHeights_.assign(static_cast<size_t>(lastMergePoints_), kInvalidHeight);
            mergeGray_.assign(static_cast<size_t>(lastMergePoints_), 0);
            (*mergeHook_)(mergeId_, mergeHeights_, mergeGray_, PlacedFrame{});
        });
        return;
    }
    if (!rows_) return;
    rows_->clearFrameInfo(fromEnd);
    const InvalidRowShape shape = owner_.invalidRowShape();
    storeOrLose([&] {
        const size_t width = static_cast<size_t>(std::max(shape.width, 0));
        if (invalidHeights_.size() != width || (width > 0 && invalidHeights_.front() != shape.profilePad)) {
            invalidCodes_.assign(width, 0);
            invalidHeights_.assign(width, shape.profilePad);
            invalidGray_.assign(width, 0);
        }
        rows_->appendRows(invalidCodes_.data(), invalidHeights_.data(), invalidGray_.data(), shape.width);
    });
}

}  // namespace data_channel
