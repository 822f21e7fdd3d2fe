#pragma once
// The arithmetic of the merged batch, apart from the merge thread: fitting a
// head's frame to the merged row width, the rows of a merged batch and the
// batch record the merge handler receives.
#include <cstdint>
#include <vector>

#include "sensor_interface/data_channel/batch_records.h"
#include "sensor_interface/merge/merge_slot.h"

// The invalid height of the processed frames, in micrometres.
constexpr double kMergeInvalidHeight = -9999000.0;

// Copies a head's frame into width points: a shorter frame is filled up with
// invalid heights and gray 0, a longer one is cut.
void fit_merge_frame(const std::vector<double>& z, const std::vector<uint8_t>& gray, int width,
                     double* zOut, uint8_t* grayOut);

// Appends truncate(z x 100) of every height (held to the int32 range) and the gray bytes.
void append_merged_row(const double* z, const uint8_t* gray, int width, std::vector<int32_t>& profile,
                       std::vector<uint8_t>& intensity);

// The register values that turn a merged row's heights into 16-bit codes, as
// the head's own 16-bit rows are made.
struct MergedCodeScale {
    double scale = 0.0;    // register 353
    double offsetA = 0.0;  // register 357
    double offsetB = 0.0;  // register 350
};

// The merged batch that the merge handler is handed: every buffer a pointer
// getter gives it, one entry (or row) per merged pair, in pair order.
struct MergedBatchRows {
    std::vector<int32_t> profile;
    std::vector<uint8_t> intensity;
    std::vector<int16_t> codes;
    std::vector<uint32_t> encoders;
    std::vector<uint64_t> timestamps;

    // One merged pair: its row and the frame it is told to be (the first
    // head's frame when that was whole, else the second head's; zeros when
    // neither was).
    void append(const double* z, const uint8_t* gray, int width, const MergedCodeScale& codeScale,
                const data_channel::PlacedFrame& first, const data_channel::PlacedFrame& second);
    void clear();
    size_t pairs() const { return encoders.size(); }
};

// Whether a head's batch ended early: it broke off, or it ended not whole
// with fewer frames than its info message announced (a head whose batch broke
// off is delivered so by its consumer).
bool ended_short(const HeadBatch& batch);

// The record of a merged batch whose heads both ended it: the first head's
// record (at its batch end), describing the merged rows instead: their width,
// the number of pairs and the first pair's encoder; incomplete (-1) when
// either head's batch was, or when the pairs are not as many as either head's
// info message announced (a head padded to its count has its batch complete,
// but the merge pairs only the frames both heads sent).
HVQ5_2_STR_CALLBACK_INFO merged_batch_info(const HeadBatch& firstHead, const HeadBatch& secondHead,
                                           const MergedBatchRows& rows, int width);
// The record of a merged batch that a head broke off (or both): the record of
// a head that ended it, else `fallback` (made from the first head's state),
// describing the pairs merged so far, never whole.
HVQ5_2_STR_CALLBACK_INFO broken_merged_batch_info(const HeadBatch& firstHead, const HeadBatch& secondHead,
                                                  const MergedBatchRows& rows, int width,
                                                  const HVQ5_2_STR_CALLBACK_INFO& fallback);
