// The row sums kernel against the scalar loop on every path: the same bits
// for every row asked for, whatever the unused lanes hold, carried on from
// one panel of columns to the next, and not finite wherever a weight is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/kernels/vector_kernels.h"
#include "test_support.h"

namespace kalimora {
namespace {

using testing::kInf;
using testing::kNaN;
using testing::U;
using testing::Uniform;

int RoundUpTo(int n, int step) { return (n + step - 1) / step * step; }

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// A matrix of rows x cols, stride doubles apart, with room for the rows up
// to the next register; everything outside rows x cols is NaN, and so are x
// past cols and out past the rows, so that a lane that leaked would show.
struct RowSumsCase {
    int rows, cols, stride;
};

class RowSumsFixture {
public:
    RowSumsFixture(const kernels::Table& table, RowSumsCase c, std::mt19937_64& rng)
        : c_(c), storedRows_(RoundUpTo(c.rows, table.rowLanes)) {
        m_.assign(U(storedRows_) * static_cast<std::size_t>(c.stride), kNaN);
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.cols; ++col) At(r, col) = Uniform(rng, -1.0, 1.0);
        x_.assign(U(c.cols + kernels::kMaxLanes), kNaN);
        for (int col = 0; col < c.cols; ++col) x_[U(col)] = Uniform(rng, -1.0, 1.0);
        // Sums carried on from an earlier panel; past the registers the
        // kernel may write, a value it must leave alone.
        out_.assign(U(storedRows_ + kernels::kMaxLanes), kNaN);
        for (int r = 0; r < c.rows; ++r) out_[U(r)] = Uniform(rng, -4.0, 4.0);
    }

    double& At(int r, int col) { return m_[U(r) * static_cast<std::size_t>(c_.stride) + U(col)]; }
    double& X(int col) { return x_[U(col)]; }

    // The scalar loop over columns [0, cols), from what out held.
    std::vector<double> Expected() {
        std::vector<double> sums(U(c_.rows));
        for (int r = 0; r < c_.rows; ++r) {
            double sum = out_[U(r)];
            for (int col = 0; col < c_.cols; ++col) sum = sum + At(r, col) * X(col);
            sums[U(r)] = sum;
        }
        return sums;
    }

    // The kernel over the columns in pieces of the given width, one after
    // another as over panels.
    std::vector<double> Run(const kernels::Table& table, int piece) {
        for (int first = 0; first < c_.cols; first += piece) {
            const int width = std::min(piece, c_.cols - first);
            table.RowSums({m_.data() + first, c_.stride, c_.rows}, width, x_.data() + first, out_.data());
        }
        return out_;
    }

    int StoredRows() const { return storedRows_; }

private:
    RowSumsCase c_;
    int storedRows_;
    std::vector<double> m_, x_, out_;
};

class RowSumsTest : public testing::PathTest {
protected:
    const kernels::Table& Table() const { return *kernels::Find(GetParam()); }
    std::mt19937_64 rng{11};
};

// Rows at and around every register and block width, columns at the widest
// register and past one panel, rows packed or kStride apart.
const RowSumsCase kCases[] = {
    {1, 8, 8},    {2, 8, 8},      {3, 16, 16},   {4, 8, 8},     {5, 8, 8},      {7, 16, 16},    {8, 8, 8},
    {9, 24, 24},  {15, 32, 32},   {16, 32, 32},  {17, 32, 32},  {31, 8, 8},     {33, 40, 40},   {63, 64, 64},
    {65, 16, 16}, {200, 32, 32},  {200, 8, 8},   {199, 200, 200}, {4, 200, kernels::kStride},
    {200, 200, kernels::kStride}, {13, 64, 72},
};

TEST_P(RowSumsTest, GiveTheScalarLoopsBitsWhateverTheUnusedLanesHold) {
    for (const RowSumsCase c : kCases) {
        for (int piece : {c.cols, 8, 32}) {
            SCOPED_TRACE(::testing::Message() << c.rows << " rows, " << c.cols << " columns, stride " << c.stride
                                              << ", pieces of " << piece);
            RowSumsFixture f(Table(), c, rng);
            const std::vector<double> expected = f.Expected();
            const std::vector<double> out = f.Run(Table(), piece);
            for (int r = 0; r < c.rows; ++r) ASSERT_EQ(Bits(out[U(r)]), Bits(expected[U(r)])) << "row " << r;
            // Nothing is written past the last register of rows.
            for (std::size_t r = U(f.StoredRows()); r < out.size(); ++r) ASSERT_EQ(Bits(out[r]), Bits(kNaN));
        }
    }
}

// Zeros in, as the pass has past the layer sizes: a sum that starts from
// +0.0 stays +0.0 whatever the signs of the zero products.
TEST_P(RowSumsTest, ZeroProductsLeaveAPositiveZero) {
    RowSumsFixture f(Table(), {5, 16, 16}, rng);
    for (int r = 0; r < 5; ++r)
        for (int col = 0; col < 16; ++col) f.At(r, col) = r % 2 == 0 ? -0.0 : 0.0;
    for (int col = 0; col < 16; ++col) f.X(col) = col % 3 == 0 ? -1.0 : 1.0;
    std::vector<double> out(U(f.StoredRows() + kernels::kMaxLanes), 0.0);
    Table().RowSums({&f.At(0, 0), 16, 5}, 16, &f.X(0), out.data());
    for (int r = 0; r < 5; ++r) EXPECT_EQ(Bits(out[U(r)]), Bits(0.0)) << "row " << r;
}

// A weight that is not finite makes its row's sum not finite, even where
// its input is 0, and leaves every other row's bits alone.
TEST_P(RowSumsTest, AWeightThatIsNotFiniteShowsInItsRowAlone) {
    const struct {
        double weight;
        bool zeroInput;
    } faults[] = {{kInf, false}, {-kInf, false}, {kNaN, false}, {kInf, true}, {kNaN, true}};
    for (const auto fault : faults) {
        for (const RowSumsCase c : {RowSumsCase{17, 40, 40}, RowSumsCase{200, 200, kernels::kStride}}) {
            const int row = c.rows - 1, col = c.cols / 2;
            SCOPED_TRACE(::testing::Message() << fault.weight << (fault.zeroInput ? " times 0" : "") << ", "
                                              << c.rows << " rows");
            RowSumsFixture f(Table(), c, rng);
            f.At(row, col) = fault.weight;
            if (fault.zeroInput) f.X(col) = 0.0;
            const std::vector<double> expected = f.Expected();
            const std::vector<double> out = f.Run(Table(), 32);
            EXPECT_FALSE(std::isfinite(out[U(row)]));
            for (int r = 0; r < c.rows; ++r) {
                if (r == row) continue;
                ASSERT_EQ(Bits(out[U(r)]), Bits(expected[U(r)])) << "row " << r;
            }
        }
    }
}

KALIMORA_ON_EVERY_PATH(RowSumsTest);

}  // namespace
}  // namespace kalimora
