#pragma once
// The client's batch rows (heights or intensities) in one block of storage:
// row r lies at r x stride and has a length of its own (0 until it is
// filled). One block instead of a vector per row lets the memory of a whole
// batch be made ready at once, ahead of the batch, and lets the batch thread
// fill rows in place.
//
// A row reads like a std::vector (size, data, [], begin/end, a conversion to
// std::vector, comparison with rows and vectors) and is filled like one
// (assign, resize, clear, assignment from a vector or another row); a row
// longer than the stride, or past the rows the storage holds, makes the block
// move to larger storage (keeping every row), so a row of the block is a
// view that lives no longer than the next change of the block.
//
// The block is guarded like the rows were: by the client's batchMutex. The
// batch thread fills rows past the ones readers look at (batchProfileCount)
// outside the lock, in the storage it got under the lock, and makes them
// count under the lock, provided the block still has that storage.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

template <typename T>
class BatchRowBlock {
public:
    // The values of the rows; shared with a writer that fills rows outside
    // the lock and with the thread that makes it resident, so it stays alive
    // while either still uses it, whatever the block has moved to since.
    class Storage {
    public:
        Storage(size_t rows, size_t stride)
            : rows_(rows), stride_(stride), values_(new T[rows * stride]) {}  // not filled: pages stay untouched
        size_t rows() const { return rows_; }
        size_t stride() const { return stride_; }
        T* row(size_t r) { return values_.get() + r * stride_; }
        const T* row(size_t r) const { return values_.get() + r * stride_; }
        T* begin() { return values_.get(); }
        size_t bytes() const { return rows_ * stride_ * sizeof(T); }

    private:
        size_t rows_, stride_;
        std::unique_ptr<T[]> values_;
    };

    class ConstRow {
    public:
        using value_type = T;
        using const_iterator = const T*;
        using iterator = const T*;
        size_t size() const { return block_->lengths_[r_]; }
        bool empty() const { return size() == 0; }
        const T* data() const { return size() > 0 ? block_->storage_->row(r_) : nullptr; }
        const T* begin() const { return data(); }
        const T* end() const { return data() + size(); }
        const T& operator[](size_t i) const { return data()[i]; }
        operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

        friend bool operator==(const ConstRow& a, const ConstRow& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
        friend bool operator==(const ConstRow& a, const std::vector<T>& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
        friend bool operator==(const std::vector<T>& a, const ConstRow& b) { return b == a; }
        friend bool operator!=(const ConstRow& a, const ConstRow& b) { return !(a == b); }
        friend bool operator!=(const ConstRow& a, const std::vector<T>& b) { return !(a == b); }
        friend bool operator!=(const std::vector<T>& a, const ConstRow& b) { return !(b == a); }

    protected:
        friend class BatchRowBlock;
        ConstRow(const BatchRowBlock* block, size_t r) : block_(block), r_(r) {}
        const BatchRowBlock* block_;
        size_t r_;
    };

    class Row : public ConstRow {
    public:
        using iterator = T*;
        using ConstRow::size;
        using ConstRow::data;
        using ConstRow::begin;
        using ConstRow::end;
        using ConstRow::operator[];
        T* data() { return size() > 0 ? mutableBlock()->storage_->row(this->r_) : nullptr; }
        T* begin() { return data(); }
        T* end() { return data() + size(); }
        T& operator[](size_t i) { return data()[i]; }

        void assign(size_t n, const T& value) {
            T* values = mutableBlock()->reserveRow(this->r_, n);
            std::fill_n(values, n, value);
            mutableBlock()->lengths_[this->r_] = static_cast<uint32_t>(n);
        }
        template <typename It, typename = std::enable_if_t<!std::is_integral<It>::value>>
        void assign(It first, It last) {
            const size_t n = static_cast<size_t>(std::distance(first, last));
            T* values = mutableBlock()->reserveRow(this->r_, n);
            std::copy(first, last, values);
            mutableBlock()->lengths_[this->r_] = static_cast<uint32_t>(n);
        }
        void resize(size_t n, const T& value = T{}) {
            const size_t had = size();
            T* values = mutableBlock()->reserveRow(this->r_, n);
            if (n > had) std::fill(values + had, values + n, value);
            mutableBlock()->lengths_[this->r_] = static_cast<uint32_t>(n);
        }
        void clear() { mutableBlock()->lengths_[this->r_] = 0; }
        // Rows are views: assignment copies values, never the view.
        Row& operator=(const std::vector<T>& values) {
            assign(values.begin(), values.end());
            return *this;
        }
        Row& operator=(const ConstRow& other) {
            const std::vector<T> values(other);  // the other row may move with the block
            return *this = values;
        }
        Row& operator=(const Row& other) { return *this = static_cast<const ConstRow&>(other); }
        Row(const Row&) = default;

    private:
        friend class BatchRowBlock;
        Row(BatchRowBlock* block, size_t r) : ConstRow(block, r) {}
        BatchRowBlock* mutableBlock() { return const_cast<BatchRowBlock*>(this->block_); }
    };

    BatchRowBlock() = default;
    explicit BatchRowBlock(size_t rows) : lengths_(rows, 0) {}

    size_t size() const { return lengths_.size(); }
    bool empty() const { return lengths_.empty(); }
    // Rows past the storage hold nothing until filled.
    void resize(size_t rows) { lengths_.resize(rows, 0); }
    Row operator[](size_t r) { return Row(this, r); }
    ConstRow operator[](size_t r) const { return ConstRow(this, r); }

    // Storage for at least `rows` rows (at most size()) of `width` values,
    // new when the present one is smaller; the rows below `keepBelow` keep
    // their values, the others are emptied when the storage is new. Returns
    // the storage, to be made resident or filled.
    std::shared_ptr<Storage> reserve(size_t rows, size_t width, size_t keepBelow = SIZE_MAX) {
        rows = std::min(rows, size());
        if (storage_ && storage_->rows() >= rows && storage_->stride() >= width) return storage_;
        const size_t heldRows = storage_ ? storage_->rows() : 0;
        const size_t stride = std::max(width, storage_ ? storage_->stride() : 0);
        auto larger = std::make_shared<Storage>(std::max(rows, heldRows), stride);
        for (size_t r = 0; r < heldRows; ++r) {
            if (r >= keepBelow)
                lengths_[r] = 0;
            else if (lengths_[r] > 0)
                std::copy_n(storage_->row(r), lengths_[r], larger->row(r));
        }
        storage_ = std::move(larger);
        return storage_;
    }
    std::shared_ptr<Storage> storage() const { return storage_; }
    // Makes row r `n` values long as a writer filled them in `written`; false
    // (nothing changes) when the block has moved to other storage since.
    bool setFilled(size_t r, size_t n, const std::shared_ptr<Storage>& written) {
        if (written != storage_ || r >= size() || r >= storage_->rows() || n > storage_->stride()) return false;
        lengths_[r] = static_cast<uint32_t>(n);
        return true;
    }

private:
    // Room for n values in row r, keeping what it holds; its values.
    T* reserveRow(size_t r, size_t n) {
        const size_t heldRows = storage_ ? storage_->rows() : 0;
        if (r >= heldRows || !storage_ || n > storage_->stride()) {
            // Rows filled one after another grow the storage geometrically.
            const size_t rows = std::min(size(), std::max({r + 1, 2 * heldRows, size_t{64}}));
            reserve(rows, n);
        }
        return storage_->row(r);
    }

    std::shared_ptr<Storage> storage_;
    std::vector<uint32_t> lengths_;
};
