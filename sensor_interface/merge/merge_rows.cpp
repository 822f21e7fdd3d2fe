/*
 * Builds the merged batch's outputs. fit_merge_frame pads or cuts each head's frame to the merged
 * width. MergedBatchRows::append turns one merged row into an int32 profile row, gray bytes,
 * 16-bit codes and one encoder and timestamp entry. merged_batch_info and broken_merged_batch_info
 * make the batch record from the heads' own records once the batch ended or broke off. ended_short
 * tells whether a head's batch closed early.
 */
#include "sensor_interface/merge/merge_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sensor_interface/processing/output_formats.h"

// zOut and grayOut must hold width entries; a width of zero or less writes nothing. Example: 3
// heights at width 5 give 3 copied heights and 2 invalid ones.
void fit_merge_frame(const std::vector<double>& z, const std::vector<uint8_t>& gray, int width,
                     double* zOut, uint8_t* grayOut) {
    if (width <= 0) return;
    const size_t n = static_cast<size_t>(width);
    const size_t zTaken = std::min(z.size(), n);
    std::copy_n(z.begin(), zTaken, zOut);
    std::fill(zOut + zTaken, zOut + n, kMergeInvalidHeight);
    const size_t grayTaken = std::min(gray.size(), n);
    std::copy_n(gray.begin(), grayTaken, grayOut);
    std::fill(grayOut + grayTaken, grayOut + n, uint8_t{0});
}

void append_merged_row(const double* z, const uint8_t* gray, int width, std::vector<int32_t>& profile,
                       std::vector<uint8_t>& intensity) {
    // Both int32 limits are exact in a double, so clamping before the cast keeps the conversion in
    // range. Example: 30000000.5 scales to 3000000050, which is held to 2147483647.
    constexpr double kLowest = std::numeric_limits<int32_t>::min();
    constexpr double kHighest = std::numeric_limits<int32_t>::max();
    for (int i = 0; i < width; ++i) {
        // trunc rounds toward zero: -1.239 gives -123.9, then -123.
        const double scaled = std::trunc(z[i] * 100.0);
        // A value outside the int32 range (or not a number) has no row value: it is held to the range.
        profile.push_back(std::isnan(scaled) ? 0 : static_cast<int32_t>(std::clamp(scaled, kLowest, kHighest)));
    }
    // A negative width appends no gray bytes, just as the loop above appends no profile values, so
    // both buffers keep the same row count.
    intensity.insert(intensity.end(), gray, gray + std::max(width, 0));
}

// Each call adds exactly one encoder and one timestamp, which is what pairs() counts. codes is
// resized first so the 16-bit codes are written straight into its new tail.
void MergedBatchRows::append(const double* z, const uint8_t* gray, int width, const MergedCodeScale& codeScale,
                             const data_channel::PlacedFrame& first, const data_channel::PlacedFrame& second) {
    const size_t n = static_cast<size_t>(std::max(width, 0));
    append_merged_row(z, gray, width, profile, intensity);
    const size_t at = codes.size();
    codes.resize(at + n);
    if (n > 0)
        heights_to_u16(z, reinterpret_cast<uint16_t*>(codes.data() + at), width, codeScale.scale, codeScale.offsetA,
                       codeScale.offsetB, kMergeInvalidHeight);
    // The first head's frame is used when it is whole, otherwise the second's. If that one is not
    // whole either, both entries are 0.
    const data_channel::PlacedFrame& told = first.whole ? first : second;
    encoders.push_back(told.whole ? told.encoder : 0u);
    timestamps.push_back(told.whole ? told.timestamp : 0u);
}

void MergedBatchRows::clear() {
    profile.clear();
    intensity.clear();
    codes.clear();
    encoders.clear();
    timestamps.clear();
}

// A broken-off batch is always short. An ended one is short only when it is flagged incomplete,
// announced a positive count and placed fewer frames. Example: 100 announced with 97 placed is
// short; with 100 placed it is not.
bool ended_short(const HeadBatch& batch) {
    if (batch.close == HeadBatch::Close::BrokenOff) return true;
    return batch.close == HeadBatch::Close::Ended && batch.info.incomplete != 0 && batch.announced > 0 &&
           batch.places < static_cast<uint64_t>(batch.announced);
}

namespace {

// Keeps the head's record and overwrites only width, frame count (the pair count) and first
// encoder (0 when there are no pairs).
HVQ5_2_STR_CALLBACK_INFO describing(HVQ5_2_STR_CALLBACK_INFO info, const MergedBatchRows& rows, int width) {
    info.width = std::max(width, 0);
    info.frames = static_cast<int32_t>(rows.pairs());
    info.first_encoder = rows.encoders.empty() ? 0 : static_cast<int32_t>(rows.encoders.front());
    return info;
}

}  // namespace

HVQ5_2_STR_CALLBACK_INFO merged_batch_info(const HeadBatch& firstHead, const HeadBatch& secondHead,
                                           const MergedBatchRows& rows, int width) {
    HVQ5_2_STR_CALLBACK_INFO info = describing(firstHead.info, rows, width);
    const int frames = info.frames;
    // A merged row of a place that holds no frame of its own on a head holds none of it either.
    const bool headsWhole = firstHead.close == HeadBatch::Close::Ended &&
                            secondHead.close == HeadBatch::Close::Ended && firstHead.info.incomplete == 0 &&
                            secondHead.info.incomplete == 0;
    const bool asAnnounced = frames == firstHead.announced && frames == secondHead.announced;
    // Example: both heads announced 100 and ended whole, but only 99 pairs were merged, so the
    // record is -1.
    info.incomplete = headsWhole && asAnnounced ? 0 : -1;
    return info;
}

HVQ5_2_STR_CALLBACK_INFO broken_merged_batch_info(const HeadBatch& firstHead, const HeadBatch& secondHead,
                                                  const MergedBatchRows& rows, int width,
                                                  const HVQ5_2_STR_CALLBACK_INFO& fallback) {
    // The first head whose batch Ended supplies the record; fallback is used only when neither
    // ended.
    const HVQ5_2_STR_CALLBACK_INFO& base = firstHead.close == HeadBatch::Close::Ended    ? firstHead.info
                                           : secondHead.close == HeadBatch::Close::Ended ? secondHead.info
                                                                                         : fallback;
    HVQ5_2_STR_CALLBACK_INFO info = describing(base, rows, width);
    info.incomplete = -1;
    return info;
}
