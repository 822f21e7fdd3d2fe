/*
 * Maps a regular, non-empty file read-only for the object's lifetime and unmaps it on destruction;
 * on any failure nothing is assigned, so data_ and size_ keep their initial values.
 */
#include "views/height/cloud/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::common {

MappedFile::MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    // Empty files are never mapped, since mmap rejects zero length.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        const size_t size = static_cast<size_t>(status.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapped != MAP_FAILED) {
            // Read once from start to end.
            ::madvise(mapped, size, MADV_SEQUENTIAL);
            data_ = static_cast<const uint8_t*>(mapped);
            size_ = size;
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
}

}  // namespace kx::common
