#pragma once
// The places of the frames refused in a batch (a spoilt tag, a length other
// than the info message gives): each keeps a row, an invalid one, so that the
// rows of the frames after it stay where their frames were. The rows come in
// frame order but may come late (the temporal repair releases them 510 frames
// on), so a refused frame's row goes in once the rows before it are in.
#include <deque>

namespace data_channel {

class RefusedRows {
public:
    // A new batch: no row and no refused frame yet.
    void clear() {
        places_.clear();
        rows_ = 0;
    }
    // The frame of this index in the batch (refused ones counted) was refused.
    void refuse(int frame) { places_.push_back(frame); }
    // Whether the next row is a refused frame's.
    bool nextIsRefused() const { return !places_.empty() && places_.front() == rows_; }
    // A row went in: the refused frame's when nextIsRefused(), else a frame's own.
    void rowAdded() {
        if (nextIsRefused()) places_.pop_front();
        ++rows_;
    }

private:
    std::deque<int> places_;
    int rows_ = 0;
};

}  // namespace data_channel
