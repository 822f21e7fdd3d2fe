#pragma once
// The arrays the batch thread hands to the interface's batch take: up to
// kFramesPerCall frames of the model's full width, hundreds of megabytes.
// They live as long as the client and only grow, so a new start of the batch
// thread does not allocate them again; they are not filled when made (the
// take writes what is read), so their pages are touched only where they are
// written or made resident ahead.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Leaves the elements of a resize uninitialised (a plain number needs nothing).
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

struct BatchTakeBuffers {
    template <typename T>
    using Array = std::vector<T, UninitializedAllocator<T>>;
    Array<int> heights;
    Array<uint8_t> intensity;
    Array<uint32_t> encoders;
    Array<uint32_t> aux;
    Array<uint32_t> third;
    Array<uint64_t> stamps;

    // Whether they hold `frames` frames of `width` values.
    bool hold(int frames, int width) const {
        return heights.size() >= values(frames, width) && encoders.size() >= perFrame(frames);
    }
    // Room for `frames` frames of `width` values.
    void reserveFrames(int frames, int width) {
        const size_t n = values(frames, width);
        if (heights.size() < n) {
            heights.resize(n);
            intensity.resize(n);
        }
        if (encoders.size() < perFrame(frames)) {
            encoders.resize(perFrame(frames));
            aux.resize(perFrame(frames));
            third.resize(perFrame(frames));
            stamps.resize(perFrame(frames));
        }
    }

private:
    static size_t perFrame(int frames) { return static_cast<size_t>(frames > 0 ? frames : 0); }
    static size_t values(int frames, int width) {
        return perFrame(frames) * static_cast<size_t>(width > 0 ? width : 0);
    }
};
