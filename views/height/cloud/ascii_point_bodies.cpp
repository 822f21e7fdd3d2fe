/*
 * Reads the ASCII bodies of PCD and PLY point files into fixed-size binary records, one per point,
 * stored back to back in a RecordMemory block. Lines splits the body at '\n' and Tokens splits
 * each line into values at a separator predicate. allocate sizes the block, then each reader fills
 * the records in order and returns false on the first count or value that does not match.
 * RecordMemory maps anonymous memory with one huge page of slack so its data can start on a 2 MiB
 * boundary.
 */
#include "views/height/cloud/ascii_point_bodies.h"

#include <sys/mman.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "views/height/cloud/point_text.h"

namespace kx::common {
namespace {

inline bool isSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f' || ch == '\n';
}

// Separators of the values on a line: any white space for PLY, and for PCD
// only blanks, tabs and carriage returns (PCL splits at those alone).
struct AnySpace {
    bool operator()(char ch) const { return isSpace(ch); }
};
struct PcdSeparator {
    bool operator()(char ch) const { return ch == ' ' || ch == '\t' || ch == '\r'; }
};

bool onlySpace(const char* begin, const char* end) {
    for (; begin < end; ++begin)
        if (!isSpace(*begin)) return false;
    return true;
}

// Walks a body line by line (lines end with '\n').
class Lines {
public:
    Lines(const char* begin, size_t size) : at_(begin), end_(begin + size) {}

    // The next line without its '\n'; false at the end of the body.
    bool next(const char*& begin, const char*& end) {
        // A final line with no '\n' ends at end_, and a trailing '\n' leaves at_ == end_, so no
        // extra empty line is produced: "a\nb" gives "a" and "b", and "a\n" gives only "a".
        if (at_ >= end_) return false;
        begin = at_;
        const void* found = std::memchr(at_, '\n', static_cast<size_t>(end_ - at_));
        end = found ? static_cast<const char*>(found) : end_;
        at_ = found ? end + 1 : end_;
        return true;
    }

    // True when nothing but white space is left.
    bool restIsSpace() const { return onlySpace(at_, end_); }

private:
    const char* at_;
    const char* end_;
};

// The tokens of a line between separators; white space at either end of the
// line is no token.
template <class IsSeparator>
class Tokens {
public:
    // The ends are trimmed with isSpace for every separator type, so a PCD line keeps no leading
    // or trailing '\v' or '\f', although those characters split no tokens inside the line.
    Tokens(const char* begin, const char* end, IsSeparator isSeparator)
        : at_(begin), end_(end), isSeparator_(isSeparator) {
        while (at_ < end_ && isSpace(*at_)) ++at_;
        while (end_ > at_ && isSpace(end_[-1])) --end_;
    }

    bool next(std::string_view& token) {
        if (at_ >= end_) return false;
        const char* tokenEnd = at_;
        while (tokenEnd < end_ && !isSeparator_(*tokenEnd)) ++tokenEnd;
        token = std::string_view(at_, static_cast<size_t>(tokenEnd - at_));
        at_ = tokenEnd;
        while (at_ < end_ && isSeparator_(*at_)) ++at_;
        return true;
    }

private:
    const char* at_;
    const char* end_;
    IsSeparator isSeparator_;
};

template <class IsSeparator>
Tokens<IsSeparator> tokensOf(const char* begin, const char* end, IsSeparator isSeparator) {
    return Tokens<IsSeparator>(begin, end, isSeparator);
}

bool allocate(PointRecords& records, uint64_t count, size_t step) {
    // The records are reset first, so any failure leaves count and step at zero.
    records = PointRecords();
    // This guards count * step against overflow: on 64-bit, 2^62 points of 8 bytes fails here
    // instead of wrapping.
    if (step != 0 && count > SIZE_MAX / step) return false;
    records.bytes = RecordMemory(count * step);
    if (!records.bytes) return false;
    records.count = count;
    records.step = step;
    return true;
}

// One value of a PCD point: where it goes in the record and its type.
struct PcdSlot {
    uint32_t offset;
    uint32_t size;
    char type;
    bool padding;
};

// A field with count n yields n consecutive slots of its size. For example, x, y and z floats plus
// an rgb field of count 1 give offsets 0, 4, 8 and 12.
std::vector<PcdSlot> pcdSlots(const PcdHeader& header) {
    std::vector<PcdSlot> slots;
    uint32_t offset = 0;
    for (const PcdField& field : header.fields) {
        for (uint32_t c = 0; c < field.count; ++c) {
            slots.push_back({offset, field.size, field.type, field.name == "_"});
            offset += field.size;
        }
    }
    return slots;
}

}  // namespace

RecordMemory::RecordMemory(size_t bytes) {
    constexpr size_t kHugePage = size_t{2} << 20;
    if (bytes > SIZE_MAX - kHugePage) return;
    // Rounding the start up moves it by less than 2 MiB, so bytes still fit in the mapping. For
    // example, 0x7f0000001000 rounds up to 0x7f0000200000.
    mapped_ = bytes + kHugePage;  // room to start on a huge-page boundary
    mapping_ = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // If mapping fails, data_ stays null, so operator bool reports the failure.
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        return;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapping_);
    data_ = reinterpret_cast<uint8_t*>((start + kHugePage - 1) & ~(kHugePage - 1));
    ::madvise(data_, bytes, MADV_HUGEPAGE);  // a hint: plain pages where it is refused
}

RecordMemory::~RecordMemory() {
    if (mapping_) ::munmap(mapping_, mapped_);
}

RecordMemory::RecordMemory(RecordMemory&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      data_(std::exchange(other.data_, nullptr)) {}

RecordMemory& RecordMemory::operator=(RecordMemory&& other) noexcept {
    if (this != &other) {
        // old takes this object's mapping and unmaps it when it leaves scope, after the fields
        // have been taken from other.
        RecordMemory old(std::move(*this));
        mapping_ = std::exchange(other.mapping_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

bool readPcdAsciiBody(const char* body, size_t size, const PcdHeader& header, PointRecords& records) {
    // The product is formed in 64 bits, so two 32-bit dimensions cannot overflow it.
    const uint64_t points = static_cast<uint64_t>(header.width) * header.height;
    if (!allocate(records, points, static_cast<size_t>(header.pointBytes))) return false;
    const std::vector<PcdSlot> slots = pcdSlots(header);
    Lines lines(body, size);
    bool first = true;
    for (uint64_t i = 0; i < points;) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (!lines.next(begin, end)) return false;  // fewer points than the header says
        if (begin == end) continue;                  // an empty line is no point
        uint8_t* record = records.bytes.get() + i * records.step;
        auto tokens = tokensOf(begin, end, PcdSeparator());
        size_t k = 0;
        for (std::string_view token; tokens.next(token); ++k) {
            // A token past the last slot means the line has more values than the header's fields.
            if (k == slots.size()) return false;
            const PcdSlot& slot = slots[k];
            if (slot.padding) {
                std::memset(record + slot.offset, 0, slot.size);
            } else if (!text::readPcdValue(token, slot.type, slot.size, first, record + slot.offset)) {
                return false;
            }
        }
        // Fewer tokens than slots is refused in the same way.
        if (k != slots.size()) return false;
        ++i;
    }
    // After the last point, any text other than white space makes the body invalid.
    return lines.restIsSpace();
}

bool readPlyAsciiBody(const char* body, size_t size, PointKind kind, uint64_t vertices, PointRecords& records,
                      int32_t viewport[2]) {
    // The record size comes from the kind, and the loop below fills its bytes: floats x, y and z
    // at offsets 0, 4 and 8, then either a float intensity at 12 or rgba bytes at 12 to 15.
    if (!allocate(records, vertices, plyVertexBytes(kind))) return false;
    Lines lines(body, size);
    const char* begin = nullptr;
    const char* end = nullptr;
    for (uint64_t i = 0; i < vertices; ++i) {
        if (!lines.next(begin, end)) return false;
        uint8_t* record = records.bytes.get() + i * records.step;
        auto tokens = tokensOf(begin, end, AnySpace());
        std::string_view token;
        for (int k = 0; k < 3; ++k) {
            float value = 0.0f;
            if (!tokens.next(token) || !text::readPlyFloat(token, value)) return false;
            std::memcpy(record + 4 * k, &value, sizeof value);
        }
        if (kind == PointKind::Xyzi) {
            float intensity = 0.0f;
            if (!tokens.next(token) || !text::readPlyFloat(token, intensity)) return false;
            std::memcpy(record + 12, &intensity, sizeof intensity);
        } else if (kind == PointKind::Xyzrgba) {
            for (int k = 0; k < 4; ++k)
                if (!tokens.next(token) || !text::readPlyByte(token, record[12 + k])) return false;
        }
        if (tokens.next(token)) return false;  // more values than properties
    }
    // The camera: 17 floats of pose and intrinsics, the viewport, 2 floats.
    if (!lines.next(begin, end)) return false;
    auto tokens = tokensOf(begin, end, AnySpace());
    std::string_view token;
    for (int k = 0; k < 21; ++k) {
        if (!tokens.next(token)) return false;
        float value = 0.0f;
        // Tokens 0–16 and 19–20 are parsed as floats only to check them, and their values are
        // dropped. Tokens 17 and 18 are stored as viewport[0] and viewport[1].
        const bool read = k == 17 || k == 18 ? text::readPlyInt(token, viewport[k - 17]) : text::readPlyFloat(token, value);
        if (!read) return false;
    }
    // Any extra value on the camera line, or non-space text after it, fails the read.
    return !tokens.next(token) && lines.restIsSpace();
}

}  // namespace kx::common
