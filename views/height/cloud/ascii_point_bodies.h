#pragma once
// The bodies of ASCII PCD and PLY files read into binary records: the bytes
// PCL's readers would have made of the text, so that the records read in
// place give PCL's points. Internal to the library; free of PCL.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "views/height/cloud/point_file_check.h"
#include "views/height/cloud/point_file_headers.h"

namespace kx::common {

// Memory for records, taken from the system in one piece and in huge pages
// where it can: a grid's records are hundreds of megabytes, written once,
// and faulting them in page by page costs more than parsing them.
class RecordMemory {
public:
    RecordMemory() = default;
    explicit RecordMemory(size_t bytes);
    ~RecordMemory();
    RecordMemory(RecordMemory&& other) noexcept;
    RecordMemory& operator=(RecordMemory&& other) noexcept;

    uint8_t* get() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    void* mapping_ = nullptr;
    size_t mapped_ = 0;
    uint8_t* data_ = nullptr;
};

// Records of fixed size, one per point, back to back.
struct PointRecords {
    RecordMemory bytes;
    uint64_t count = 0;
    size_t step = 0;
};

// The body of a checked ASCII PCD file (header.bodyOffset on): one point per
// line, its values separated by blanks, in the order and types of the
// header's fields; values of padding fields ("_") are skipped and read as 0.
// Empty lines are skipped; after the last point only white space may follow.
// Records are laid out as PCL lays out a PCD point: the fields back to back.
bool readPcdAsciiBody(const char* body, size_t size, const PcdHeader& header, PointRecords& records);

// The body of an ASCII PLY file as the library writes it (plyHeaderText of
// `kind`): `vertices` lines of x y z and the intensity, or the red, green,
// blue and alpha bytes, then the camera line, whose viewport (width and
// height) is given. Records as the binary file's vertices
// (plyVertexBytes(kind)). After the camera only white space may follow.
bool readPlyAsciiBody(const char* body, size_t size, PointKind kind, uint64_t vertices, PointRecords& records,
                      int32_t viewport[2]);

}  // namespace kx::common
