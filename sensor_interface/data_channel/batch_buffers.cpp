#include "sensor_interface/data_channel/batch_buffers.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>

namespace data_channel {
namespace {

template <typename T>
void copyOut(const std::vector<T>& from, size_t first, size_t count, T* to) {
    if (!to || count == 0) return;
    // Frame-wise buffers may hold fewer entries than there are frames (a take
    // of one buffer removes from that buffer only): what is missing reads as 0.
    const size_t present = first < from.size() ? std::min(count, from.size() - first) : 0;
    if (present > 0) std::memcpy(to, from.data() + first, present * sizeof(T));
    std::fill(to + present, to + count, T{0});
}

template <typename T>
void eraseFront(std::vector<T>& buffer, size_t count) {
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(count, buffer.size())));
}

template <typename T>
mirevo::platform::PageWarmer::Region storageOf(const std::vector<T>& buffer) {
    return {buffer.data(), buffer.capacity() * sizeof(T)};
}

// Whether adding `count` elements moves the buffer to new storage.
template <typename T>
bool outgrows(const std::vector<T>& buffer, size_t count) {
    return buffer.size() + count > buffer.capacity();
}

// Room for `count` more elements, growing as insert() would.
template <typename T>
void growFor(std::vector<T>& buffer, size_t count) {
    if (!outgrows(buffer, count)) return;
    buffer.reserve(std::max(buffer.size() + count, 2 * buffer.capacity()));
}

template <typename T>
BufferView<T> viewOf(std::vector<T>& buffer, size_t skip) {
    return {buffer.data() + std::min(skip, buffer.size()), buffer.size()};
}

int framesIn(size_t values, int width) { return width > 0 ? static_cast<int>(values / static_cast<size_t>(width)) : 0; }

}  // namespace

void BatchBuffers::appendRows(const int16_t* codes, const int32_t* heights, const uint8_t* gray, int width) {
    if (width <= 0) return;
    settleSavedBatch();
    const size_t w = static_cast<size_t>(width);
    if (outgrows(codes_, w) || outgrows(profiles_, w) || outgrows(intensity_, w)) {
        storageMoves();
        // All three rows or none: the room first (which may fail), then the rows.
        growFor(codes_, w);
        growFor(profiles_, w);
        growFor(intensity_, w);
    }
    codes_.insert(codes_.end(), codes, codes + width);
    profiles_.insert(profiles_.end(), heights, heights + width);
    intensity_.insert(intensity_.end(), gray, gray + width);
}

void BatchBuffers::appendFrameInfo(uint32_t encoder, uint32_t frame, uint64_t timestamp) {
    if (outgrows(encoders_, 1) || outgrows(frameNumbers_, 1) || outgrows(timestamps_, 1)) {
        storageMoves();
        growFor(encoders_, 1);
        growFor(frameNumbers_, 1);
        growFor(timestamps_, 1);
    }
    encoders_.push_back(encoder);
    frameNumbers_.push_back(frame);
    timestamps_.push_back(timestamp);
}

void BatchBuffers::clearFrameInfo(int fromEnd) {
    const auto zero = [fromEnd](auto& buffer) {
        if (fromEnd >= 1 && static_cast<size_t>(fromEnd) <= buffer.size()) buffer[buffer.size() - fromEnd] = 0;
    };
    zero(encoders_);
    zero(frameNumbers_);
    zero(timestamps_);
}

void BatchBuffers::clear() {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    clearLocked();
}

void BatchBuffers::clearForBatch(int frames, int width) {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    clearLocked();
    if (frames <= 0 || width <= 0) return;
    if (reserveLiveLocked(static_cast<size_t>(frames), static_cast<size_t>(width))) warmAll();
}

void BatchBuffers::prepare(int frames, int width) {
    if (frames <= 0 || width <= 0) return;
    std::lock_guard<std::shared_mutex> lock(mutex_);
    const bool holdsNothing = !savedIsLive_ && codes_.empty() && profiles_.empty() && intensity_.empty() &&
                              encoders_.empty() && frameNumbers_.empty() && timestamps_.empty();
    if (!holdsNothing) return;
    const size_t n = static_cast<size_t>(frames), values = n * static_cast<size_t>(width);
    bool grew = reserveLiveLocked(n, static_cast<size_t>(width));
    // The second batch goes into the saved batch's storage (the first full
    // batch is kept): it is made ready too, after the first batch's.
    if (savedProfiles_.empty()) grew = reserveSavedLocked(values) || grew;
    if (grew) warmAll();
}

bool BatchBuffers::reserveLiveLocked(size_t frames, size_t width) {
    const size_t values = frames * width;
    roomValues_ = values;
    roomFrames_ = frames;
    if (codes_.capacity() >= values && profiles_.capacity() >= values && intensity_.capacity() >= values &&
        encoders_.capacity() >= frames && frameNumbers_.capacity() >= frames && timestamps_.capacity() >= frames)
        return false;
    storageMoves();
    try {
        codes_.reserve(values);
        profiles_.reserve(values);
        intensity_.reserve(values);
        encoders_.reserve(frames);
        frameNumbers_.reserve(frames);
        timestamps_.reserve(frames);
    } catch (const std::bad_alloc&) {
        // Without the room the buffers grow as the frames come.
    }
    return true;
}

bool BatchBuffers::reserveSavedLocked(size_t values) {
    if (savedCodes_.capacity() >= values && savedProfiles_.capacity() >= values &&
        savedIntensity_.capacity() >= values)
        return false;
    storageMoves();
    try {
        savedCodes_.reserve(values);
        savedProfiles_.reserve(values);
        savedIntensity_.reserve(values);
    } catch (const std::bad_alloc&) {
        // The batch that goes into this storage then grows as its frames come.
    }
    return true;
}

void BatchBuffers::warmAll() {
    // Room kept from before is resident already (warmed, or written by a
    // batch): warming it again finds its pages in place and costs little.
    // The live buffers first, side by side as the frames fill them; the saved
    // batch's storage, which takes the batch after, once they are ready.
    warmer_.warm({storageOf(codes_), storageOf(profiles_), storageOf(intensity_), storageOf(encoders_),
                  storageOf(frameNumbers_), storageOf(timestamps_)});
    warmer_.warm({storageOf(savedCodes_), storageOf(savedProfiles_), storageOf(savedIntensity_)});
}

void BatchBuffers::clearLocked() {
    ++changes_;
    if (savedIsLive_) {
        // The rows become the saved batch as they are; the live buffers go on
        // in the storage the saved batch had.
        codes_.swap(savedCodes_);
        profiles_.swap(savedProfiles_);
        intensity_.swap(savedIntensity_);
        savedIsLive_ = false;
    }
    // clear() keeps the storage, so the next batch appends without allocating.
    codes_.clear();
    profiles_.clear();
    intensity_.clear();
    encoders_.clear();
    frameNumbers_.clear();
    timestamps_.clear();
}

void BatchBuffers::release() {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    storageMoves();
    ++changes_;
    savedIsLive_ = false;
    roomValues_ = 0;
    roomFrames_ = 0;
    std::vector<int16_t>().swap(codes_);
    std::vector<int32_t>().swap(profiles_);
    std::vector<uint8_t>().swap(intensity_);
    std::vector<uint32_t>().swap(encoders_);
    std::vector<uint32_t>().swap(frameNumbers_);
    std::vector<uint64_t>().swap(timestamps_);
    std::vector<int16_t>().swap(savedCodes_);
    std::vector<int32_t>().swap(savedProfiles_);
    std::vector<uint8_t>().swap(savedIntensity_);
}

size_t BatchBuffers::storageBytes() {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    auto bytes = [](const auto& buffer) { return buffer.capacity() * sizeof(buffer[0]); };
    return bytes(codes_) + bytes(profiles_) + bytes(intensity_) + bytes(encoders_) + bytes(frameNumbers_) +
           bytes(timestamps_) + bytes(savedCodes_) + bytes(savedProfiles_) + bytes(savedIntensity_);
}

uint32_t BatchBuffers::firstEncoder() {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return encoders_.empty() ? 0 : encoders_.front();
}

size_t BatchBuffers::profileValueCount() {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return profiles_.size();
}

int BatchBuffers::intensityFrames(int width) {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return framesIn(intensity_.size(), width);
}

int BatchBuffers::copyEncoders(uint32_t* to) {
    if (!to) return kNullDestination;
    std::shared_lock<std::shared_mutex> lock(mutex_);
    copyOut(encoders_, 0, encoders_.size(), to);
    return static_cast<int>(encoders_.size());
}

int BatchBuffers::takeEncoders(uint32_t* to, int count) {
    if (!to) return kNullDestination;
    std::lock_guard<std::shared_mutex> lock(mutex_);
    ++changes_;
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), encoders_.size());
    copyOut(encoders_, 0, n, to);
    eraseFront(encoders_, n);
    return static_cast<int>(n);
}

int BatchBuffers::copyIntensity(uint8_t* to, int width) {
    if (!to) return kNullDestination;
    if (width <= 0) return 0;
    std::shared_lock<std::shared_mutex> lock(mutex_);
    copyOut(intensity_, 0, intensity_.size(), to);
    return static_cast<int>(intensity_.size());
}

int BatchBuffers::takeIntensityFrames(uint8_t* to, int count, int width) {
    if (!to) return kNullDestination;
    if (width <= 0) return 0;
    std::lock_guard<std::shared_mutex> lock(mutex_);
    ++changes_;
    settleSavedBatch();
    const int frames = std::clamp(count, 0, framesIn(intensity_.size(), width));
    const size_t values = static_cast<size_t>(frames) * static_cast<size_t>(width);
    copyOut(intensity_, 0, values, to);
    eraseFront(intensity_, values);
    return frames;
}

int BatchBuffers::copyProfiles(int32_t* to, int width) {
    if (!to) return kNullDestination;
    if (width <= 0) return 0;
    std::shared_lock<std::shared_mutex> lock(mutex_);
    copyOut(profiles_, 0, profiles_.size(), to);
    return static_cast<int>(profiles_.size());
}

int BatchBuffers::takeProfileFrames(int32_t* to, int count, int width) {
    if (!to) return kNullDestination;
    if (width <= 0) return 0;
    std::lock_guard<std::shared_mutex> lock(mutex_);
    ++changes_;
    settleSavedBatch();
    const int frames = std::clamp(count, 0, framesIn(profiles_.size(), width));
    const size_t values = static_cast<size_t>(frames) * static_cast<size_t>(width);
    copyOut(profiles_, 0, values, to);
    eraseFront(profiles_, values);
    return frames;
}

int BatchBuffers::copyTimestamps(uint64_t* to) {
    if (!to) return kNullDestination;
    std::shared_lock<std::shared_mutex> lock(mutex_);
    copyOut(timestamps_, 0, timestamps_.size(), to);
    return static_cast<int>(timestamps_.size());
}

int BatchBuffers::copyFrames(int first, int count, int width, const FrameDestinations& to) {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return copyFramesLocked(first, count, width, to);
}

int BatchBuffers::copyFramesLocked(int first, int count, int width, const FrameDestinations& to) {
    if (width <= 0 || first < 0 || count <= 0) return 0;
    if (intensity_.empty()) return 0;
    const int present = framesIn(profiles_.size(), width);
    if (first >= present) return 0;
    const int frames = std::min(count, present - first);
    const size_t w = static_cast<size_t>(width);
    const size_t from = static_cast<size_t>(first), n = static_cast<size_t>(frames);
    copyOut(profiles_, from * w, n * w, to.profiles);
    copyOut(intensity_, from * w, n * w, to.intensity);
    copyOut(encoders_, from, n, to.encoders);
    copyOut(frameNumbers_, from, n, to.frameNumbers);
    copyOut(timestamps_, from, n, to.timestamps);
    return frames;
}

int BatchBuffers::takeFrontFrames(int count, int width, const FrameDestinations& to) {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    return takeFrontFramesLocked(count, width, to);
}

int BatchBuffers::takeFrontFramesLocked(int count, int width, const FrameDestinations& to) {
    if (intensity_.empty()) return kNothingBuffered;
    ++changes_;
    if (width <= 0 || count <= 0) return 0;
    settleSavedBatch();
    const int frames = std::min(count, framesIn(profiles_.size(), width));
    const size_t w = static_cast<size_t>(width), n = static_cast<size_t>(frames);
    copyOut(profiles_, 0, n * w, to.profiles);
    copyOut(intensity_, 0, n * w, to.intensity);
    copyOut(encoders_, 0, n, to.encoders);
    copyOut(frameNumbers_, 0, n, to.frameNumbers);
    copyOut(timestamps_, 0, n, to.timestamps);
    eraseFront(profiles_, n * w);
    eraseFront(intensity_, n * w);
    eraseFront(encoders_, n);
    eraseFront(frameNumbers_, n);
    eraseFront(timestamps_, n);
    eraseFront(codes_, n * w);
    // A rolling batch may run for hours: storage follows what is still held
    // once it is well beyond that and the room made for a batch. The room
    // itself stays: it is resident, and the frames still coming fill it.
    if (profiles_.capacity() > 2 * std::max(profiles_.size(), roomValues_) ||
        encoders_.capacity() > 2 * std::max(encoders_.size(), roomFrames_)) {
        storageMoves();
        profiles_.shrink_to_fit();
        intensity_.shrink_to_fit();
        encoders_.shrink_to_fit();
        frameNumbers_.shrink_to_fit();
        timestamps_.shrink_to_fit();
        codes_.shrink_to_fit();
    }
    return frames;
}

BatchBuffers::Rewrite::Rewrite(BatchBuffers& buffers) : buffers_(buffers) {
    buffers_.mutex_.lock();
    ++buffers_.changes_;
    // The saved batch keeps the rows as they arrived.
    buffers_.settleSavedBatch();
}

BufferView<int16_t> BatchBuffers::codes(size_t skip) { return viewOf(codes_, skip); }
BufferView<int32_t> BatchBuffers::profiles(size_t skip) { return viewOf(profiles_, skip); }
BufferView<uint8_t> BatchBuffers::intensity(size_t skip) { return viewOf(intensity_, skip); }
BufferView<uint32_t> BatchBuffers::encoders(size_t skip) { return viewOf(encoders_, skip); }

BufferView<uint64_t> BatchBuffers::timestamps(size_t skip) {
    // The count callers get with the time stamps is that of the encoder values.
    BufferView<uint64_t> view = viewOf(timestamps_, skip);
    view.count = encoders_.size();
    return view;
}

void BatchBuffers::keepAsSavedBatch() {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    // An older saved batch is superseded; its storage waits for the next
    // batch's rows, and is made ready for them now, while the caller takes
    // this batch: room as large as this batch had, resident.
    savedCodes_.clear();
    savedProfiles_.clear();
    savedIntensity_.clear();
    savedIsLive_ = true;
    if (reserveSavedLocked(profiles_.capacity())) warmAll();
}

void BatchBuffers::handOutRows() {
    if (!savedIsLive_) return;
    std::lock_guard<std::shared_mutex> lock(mutex_);
    settleSavedBatch();
}

void BatchBuffers::settleSavedBatch() {
    if (!savedIsLive_) return;
    storageMoves();
    savedIsLive_ = false;
    try {
        savedCodes_.assign(codes_.begin(), codes_.end());
        savedProfiles_.assign(profiles_.begin(), profiles_.end());
        savedIntensity_.assign(intensity_.begin(), intensity_.end());
    } catch (const std::bad_alloc&) {
        savedCodes_.clear();
        savedProfiles_.clear();
        savedIntensity_.clear();
    }
}

size_t BatchBuffers::savedProfileValueCount() {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return savedIsLive_ ? profiles_.size() : savedProfiles_.size();
}

bool BatchBuffers::completeBatch(int frames, int width, bool preferSaved, int32_t profilePad) {
    const size_t n = static_cast<size_t>(std::max(frames, 0));
    const size_t values = n * static_cast<size_t>(std::max(width, 0));
    std::lock_guard<std::shared_mutex> lock(mutex_);
    // A batch already of the size (a full one) stays as it is, and so does a
    // saved batch that is still the live one.
    if (!preferSaved && codes_.size() == values && profiles_.size() == values && intensity_.size() == values &&
        encoders_.size() == n && frameNumbers_.size() == n && timestamps_.size() == n)
        return false;
    ++changes_;
    settleSavedBatch();
    storageMoves();
    const bool replace = preferSaved && savedProfiles_.size() == values;
    if (replace) {
        codes_ = savedCodes_;
        profiles_ = savedProfiles_;
        intensity_ = savedIntensity_;
    }
    // The saved 16-bit and intensity copies were taken with the profiles, but
    // resizing keeps every buffer at the batch's size whatever happened.
    codes_.resize(values, 0);
    profiles_.resize(values, profilePad);
    intensity_.resize(values, 0);
    encoders_.resize(n, 0);
    frameNumbers_.resize(n, 0);
    timestamps_.resize(n, 0);
    return replace;
}

}  // namespace data_channel
