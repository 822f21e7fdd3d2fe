#include "sensor_client/batch_row_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(BatchRowBlock, RowsReadAndFillLikeVectors) {
    BatchRowBlock<double> block(100);
    EXPECT_EQ(block.size(), 100u);
    EXPECT_TRUE(block[7].empty());
    EXPECT_EQ(block[7].data(), nullptr);
    block[3].assign(4, 1.5);
    block[5] = std::vector<double>{1, 2, 3};
    EXPECT_EQ(block[3], (std::vector<double>{1.5, 1.5, 1.5, 1.5}));
    EXPECT_EQ(block[5].size(), 3u);
    EXPECT_EQ(block[5][2], 3.0);
    const std::vector<double> copy = block[5];
    EXPECT_EQ(copy, (std::vector<double>{1, 2, 3}));
    // Assigning a row copies its values, never the view.
    block[6] = block[5];
    block[5][0] = 9;
    EXPECT_EQ(block[6], (std::vector<double>{1, 2, 3}));
    EXPECT_NE(block[6], block[5]);
    block[6].resize(5, -1.0);
    EXPECT_EQ(block[6], (std::vector<double>{1, 2, 3, -1, -1}));
    block[6].clear();
    EXPECT_TRUE(block[6].empty());
    double sum = 0;
    for (double v : block[3]) sum += v;
    EXPECT_EQ(sum, 6.0);
}

// Rows past the storage, or longer than its stride, move the block to larger
// storage; every row keeps its values.
TEST(BatchRowBlock, GrowingKeepsEveryRow) {
    BatchRowBlock<int> block(1000);
    for (size_t r = 0; r < 1000; ++r) block[r].assign(3, static_cast<int>(r));
    block[10].assign(50, 7);
    for (size_t r = 0; r < 1000; ++r) {
        if (r == 10) continue;
        ASSERT_EQ(block[r], (std::vector<int>{static_cast<int>(r), static_cast<int>(r), static_cast<int>(r)})) << r;
    }
    EXPECT_EQ(block[10].size(), 50u);
    EXPECT_GE(block.storage()->stride(), 50u);
}

// The batch thread's way: storage for the batch, rows filled in it outside
// the lock and made to count after; rows from `keepBelow` on are emptied when
// the storage is new, and a fill into storage the block has left counts for
// nothing.
TEST(BatchRowBlock, RowsFilledInPlaceCountOnlyInTheStorageTheBlockStillHas) {
    BatchRowBlock<double> block(100);
    block[0].assign(2, 1.0);
    block[60].assign(2, 2.0);
    auto storage = block.reserve(100, 8, 50);
    EXPECT_EQ(block[0], (std::vector<double>{1, 1}));
    EXPECT_TRUE(block[60].empty()) << "past keepBelow";
    EXPECT_EQ(block.reserve(80, 8), storage) << "large enough already";

    std::fill_n(storage->row(1), 8, 4.0);
    EXPECT_TRUE(block[1].empty()) << "not yet counted";
    ASSERT_TRUE(block.setFilled(1, 8, storage));
    EXPECT_EQ(block[1], std::vector<double>(8, 4.0));

    block.reserve(100, 16);  // a wider row: other storage
    EXPECT_EQ(block[1], std::vector<double>(8, 4.0));
    std::fill_n(storage->row(2), 8, 5.0);
    EXPECT_FALSE(block.setFilled(2, 8, storage));
    EXPECT_TRUE(block[2].empty());
}

TEST(BatchRowBlock, FewerRowsLeaveTheRestAlone) {
    BatchRowBlock<uint8_t> block(10);
    block[9].assign(3, 1);
    block.resize(5);
    EXPECT_EQ(block.size(), 5u);
    block.resize(10);
    EXPECT_TRUE(block[9].empty());
    EXPECT_LE(block.reserve(1000, 4)->rows(), 10u) << "no more rows than the block has";
}

}  // namespace
