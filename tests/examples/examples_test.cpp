#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/reader.h"
#include "engine/activation.h"
#include "engine/training/auto_study.h"
#include "engine/decision_map.h"
#include "engine/main_module.h"
#include "engine/weights.h"
#include "support/recording_window_port.h"

namespace kalimora {
namespace {

// One shipped example and the settings under which examples/README.md says it
// trains. Threshold stays at its default of 0.5.
struct Example {
    const char* name;
    int rows, inputs, hidden, outputs;
    int passes;
    double coefficient;
    int minCorrectRows;  // rows whose every thresholded output matches; == rows for "all"
};

// Makes the start weights repeatable. The scores in kExamples are checked for this seed; another
// one starts the training elsewhere and may end with other counts.
constexpr std::uint64_t kSeed = 1;

// No weights answer more than 150 of circle-origin's 200 rows right.
const Example kExamples[] = {
    {"and", 4, 2, 8, 1, 500, 0.2, 4},
    {"or", 4, 2, 8, 1, 500, 0.2, 4},
    {"xor", 4, 2, 8, 1, 1000, 1.0, 4},
    {"parity3", 8, 3, 12, 1, 1000, 1.0, 8},
    {"encoder", 8, 8, 5, 8, 1000, 1.0, 8},
    {"sevenseg", 10, 7, 8, 4, 1000, 0.2, 10},
    {"iris", 150, 4, 8, 3, 1000, 0.2, 145},
    {"clusters", 200, 2, 8, 1, 100, 0.2, 200},
    {"circle", 200, 2, 32, 1, 1000, 0.2, 198},
    {"circle-origin", 200, 2, 16, 1, 1000, 2.0, 150},
    {"xor-noisy", 200, 2, 16, 1, 1000, 0.5, 194},
    {"spiral", 200, 2, 32, 1, 1000, 2.0, 198},
};

std::filesystem::path ExampleFile(const std::string& name, const char* kind) {
    return std::filesystem::path(KALIMORA_EXAMPLES_DIR) / (name + "-" + kind + ".csv");
}

// Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. After a
// failure the caller goes on with whatever matrix the loader left.
DataMatrix LoadOrFail(const std::filesystem::path& path) {
    LoadResult result = LoadDataFile(path);
    EXPECT_TRUE(result.ok()) << path << ": error " << static_cast<int>(result.error) << " at line " << result.line;
    return result.matrix;
}

struct Pair {
    DataMatrix study, teach;
};

Pair LoadPair(const std::string& name) {
    return {LoadOrFail(ExampleFile(name, "study")), LoadOrFail(ExampleFile(name, "teach"))};
}

class ExampleTest : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleTest, LoadsWithTheStatedShape) {
    const Example& e = GetParam();
    const Pair data = LoadPair(e.name);
    EXPECT_EQ(data.study.RowCount(), static_cast<std::size_t>(e.rows));
    EXPECT_EQ(data.teach.RowCount(), static_cast<std::size_t>(e.rows));
    EXPECT_EQ(data.study.ColumnCount(), static_cast<std::size_t>(e.inputs));
    EXPECT_EQ(data.teach.ColumnCount(), static_cast<std::size_t>(e.outputs));
    for (double t : data.teach.Values) EXPECT_TRUE(t == 0.0 || t == 1.0) << "teacher signals are 0 or 1";
}

// Installs the pair as the file commands do, trains it with the README's
// settings from fixed random weights, then presents every study row once
// more and counts the rows the network answers exactly.
TEST_P(ExampleTest, TrainsToTheStatedResult) {
    const Example& e = GetParam();
    Pair data = LoadPair(e.name);
    ASSERT_EQ(data.study.RowCount(), static_cast<std::size_t>(e.rows));

    auto module = std::make_unique<MainModule>();
    MainModule& m = *module;
    testing::RecordingWindowPort window;
    m.Window = &window;
    m.Random.Seed(kSeed);
    ResetInputHiddenWeight(m);
    ResetHiddenOutputWeight(m);

    InstallDataSet(m, DataSet::Study, std::move(data.study));
    InstallDataSet(m, DataSet::Teach, std::move(data.teach));
    m.MatrixHiddenUpper = static_cast<Index16>(e.hidden - 1);
    m.AutoStudyLoopUpper = static_cast<Index16>(e.passes - 1);
    m.WeightCoefficient = e.coefficient;

    AutoStudyStart(m);
    EXPECT_EQ(window.Errors(), std::vector<std::string>{});
    ASSERT_EQ(window.Statuses().back(), "AutoStudyEnd");

    int correct = 0;
    std::vector<std::string> wrong;
    for (std::size_t r = 0; r < m.MatrixStudyData.RowCount(); ++r) {
        for (std::size_t c = 0; c < m.MatrixStudyData.ColumnCount(); ++c)
            m.MatrixInputLayer[c] = m.MatrixStudyData(r, c);
        CalculateInputHidden(m);
        CalculateHiddenOutput(m);
        bool rowCorrect = true;
        for (std::size_t c = 0; c < m.MatrixTeachData.ColumnCount(); ++c)
            rowCorrect = rowCorrect && m.MatrixResultLayer[c] == m.MatrixTeachData(r, c);
        if (rowCorrect)
            ++correct;
        else
            wrong.push_back(std::to_string(r + 1));
    }
    std::string wrongRows;
    for (const auto& w : wrong) wrongRows += " " + w;
    EXPECT_GE(correct, e.minCorrectRows) << "rows answered wrongly (1-based):" << wrongRows;
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExampleTest, ::testing::ValuesIn(kExamples),
                         [](const ::testing::TestParamInfo<Example>& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The teacher signals must be the function each example names, so that a
// damaged or hand-edited file is caught, not only one the network cannot learn.
TEST(ExampleData, TeachRowsAreTheNamedFunctionOfTheStudyRows) {
    using Bits = std::vector<int>;
    struct Truth {
        const char* name;
        std::function<Bits(const Bits&)> expected;
    };
    auto sum = [](const Bits& b) {
        int s = 0;
        for (int x : b) s += x;
        return s;
    };
    // Segments a to g of the digits 0 to 9; 6 and 9 have their tails, 7 has none.
    const std::vector<Bits> segments{{1, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 0, 0, 0, 0}, {1, 1, 0, 1, 1, 0, 1},
                                     {1, 1, 1, 1, 0, 0, 1}, {0, 1, 1, 0, 0, 1, 1}, {1, 0, 1, 1, 0, 1, 1},
                                     {1, 0, 1, 1, 1, 1, 1}, {1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1},
                                     {1, 1, 1, 1, 0, 1, 1}};
    const std::vector<Truth> truths{
        {"and", [](const Bits& b) { return Bits{b[0] & b[1]}; }},
        {"or", [](const Bits& b) { return Bits{b[0] | b[1]}; }},
        {"xor", [](const Bits& b) { return Bits{b[0] ^ b[1]}; }},
        {"parity3", [&](const Bits& b) { return Bits{sum(b) % 2}; }},
        {"encoder", [](const Bits& b) { return b; }},
        {"sevenseg",
         [&](const Bits& b) {
             // The digit's position in segments gives four output bits, highest first: the pattern
             // 1,0,1,1,1,1,1 is found at 6 and yields 0,1,1,0.
             for (int digit = 0; digit < 10; ++digit)
                 if (segments[static_cast<std::size_t>(digit)] == b)
                     return Bits{(digit >> 3) & 1, (digit >> 2) & 1, (digit >> 1) & 1, digit & 1};
             // An empty result differs from any four-column teacher row, so an unknown pattern
             // fails the comparison.
             return Bits{};  // not a digit
         }},
    };
    for (const Truth& t : truths) {
        SCOPED_TRACE(t.name);
        const Pair data = LoadPair(t.name);
        ASSERT_EQ(data.study.RowCount(), data.teach.RowCount());
        std::vector<Bits> seen;
        for (std::size_t r = 0; r < data.study.RowCount(); ++r) {
            Bits in, out;
            for (double v : data.study.Row(r)) in.push_back(static_cast<int>(v));
            for (double v : data.teach.Row(r)) out.push_back(static_cast<int>(v));
            // The cast to int would turn 0.5 into 0 and hide it, so the original study values are
            // checked too.
            for (double v : data.study.Row(r)) ASSERT_TRUE(v == 0.0 || v == 1.0) << "row " << r + 1;
            EXPECT_EQ(out, t.expected(in)) << "row " << r + 1;
            // With the row counts from kExamples, distinct rows mean full coverage: four different
            // rows of two bits are the whole table for "and", and ten different digit patterns are
            // all the digits.
            for (const Bits& s : seen) EXPECT_NE(s, in) << "row " << r + 1 << " repeats an earlier pattern";
            seen.push_back(in);
        }
    }
}

// Each measurement column is min-max scaled over the 150 rows, and each
// teacher row names exactly one of the three classes, fifty rows each.
TEST(ExampleData, IrisIsScaledToTheUnitRangeWithOneHotClasses) {
    const Pair data = LoadPair("iris");
    ASSERT_EQ(data.study.RowCount(), 150u);
    ASSERT_EQ(data.study.ColumnCount(), 4u);
    for (std::size_t c = 0; c < 4; ++c) {
        // Each bound starts at the opposite end, so a column running from 0.2 to 0.9 gives just
        // those values and fails.
        double low = 1.0, high = 0.0;
        for (std::size_t r = 0; r < 150; ++r) {
            low = std::min(low, data.study(r, c));
            high = std::max(high, data.study(r, c));
        }
        EXPECT_EQ(low, 0.0) << "column " << c + 1;
        EXPECT_EQ(high, 1.0) << "column " << c + 1;
    }
    std::vector<int> perClass(3, 0);
    for (std::size_t r = 0; r < 150; ++r) {
        int ones = 0, which = -1;
        for (std::size_t c = 0; c < 3; ++c)
            if (data.teach(r, c) == 1.0) ++ones, which = static_cast<int>(c);
        // Must stop the test on a row without a 1, where which is still -1 and would be a wild
        // index below.
        ASSERT_EQ(ones, 1) << "row " << r + 1;
        ++perClass[static_cast<std::size_t>(which)];
        EXPECT_EQ(which, static_cast<int>(r % 3)) << "classes take turns, row " << r + 1;
    }
    EXPECT_EQ(perClass, (std::vector<int>{50, 50, 50}));
}

// The two-input sets as examples/README.md describes them: every point lies
// where the learning page's map draws it, the classes take turns, each point
// has the class of the shape it was drawn from, and the mirror images the
// README's reasoning rests on are there.
TEST(ExampleData, PlaneSetsHoldTheirShapes) {
    struct Shape {
        const char* name;
        // The class of a point by where it lies; -1 for any.
        std::function<int(double, double)> classAt;
        // Rows that noise moved across the shape's edge, at most.
        int strays;
        // Rows r and r + mirrorStep mirror each other through the centre, for
        // the first mirrorStep rows of every 2 * mirrorStep; 0 for none.
        int mirrorStep;
        double centreX, centreY;
    };
    auto disc = [](double cx, double cy) {
        return [cx, cy](double x, double y) { return std::hypot(x - cx, y - cy) < 0.25 ? 1 : 0; };
    };
    const std::vector<Shape> shapes{
        {"clusters", [](double x, double y) { return x + y > 1.0 ? 1 : 0; }, 0, 0, 0.0, 0.0},
        {"circle", disc(0.5, 0.5), 0, 2, 0.5, 0.5},
        {"circle-origin", disc(0.0, 0.0), 0, 2, 0.0, 0.0},
        {"xor-noisy", [](double x, double y) { return (x > 0.5) != (y > 0.5) ? 1 : 0; }, 10, 0, 0.0, 0.0},
        // No rule of position: each point of the class 1 arm negates the
        // class 0 point before it, which the mirror check covers.
        {"spiral", [](double, double) { return -1; }, 0, 1, 0.0, 0.0},
    };
    constexpr double kRounding = 1.5e-6;  // six decimals each side
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        const Pair data = LoadPair(s.name);
        ASSERT_EQ(data.study.ColumnCount(), 2u);
        ASSERT_EQ(data.teach.RowCount(), data.study.RowCount());
        int strays = 0;
        for (std::size_t r = 0; r < data.study.RowCount(); ++r) {
            const double x = data.study(r, 0), y = data.study(r, 1);
            const int cls = static_cast<int>(data.teach(r, 0));
            // Inside the square the map shows when it has no data to follow.
            const MapBounds plane;
            EXPECT_GE(x, plane.xLow) << "row " << r + 1;
            EXPECT_LE(x, plane.XHigh()) << "row " << r + 1;
            EXPECT_GE(y, plane.yLow) << "row " << r + 1;
            EXPECT_LE(y, plane.YHigh()) << "row " << r + 1;
            EXPECT_EQ(cls, static_cast<int>(r % 2)) << "classes take turns, row " << r + 1;
            const int expected = s.classAt(x, y);
            if (expected >= 0 && expected != cls) ++strays;
            if (s.mirrorStep > 0 &&
                r % static_cast<std::size_t>(2 * s.mirrorStep) < static_cast<std::size_t>(s.mirrorStep)) {
                const std::size_t m = r + static_cast<std::size_t>(s.mirrorStep);
                ASSERT_LT(m, data.study.RowCount());
                EXPECT_NEAR(data.study(m, 0), 2.0 * s.centreX - x, kRounding)
                    << "row " << m + 1 << " mirrors " << r + 1;
                EXPECT_NEAR(data.study(m, 1), 2.0 * s.centreY - y, kRounding)
                    << "row " << m + 1 << " mirrors " << r + 1;
            }
        }
        EXPECT_LE(strays, s.strays);
    }
    // circle-origin is circle moved by (-0.5, -0.5).
    const Pair circle = LoadPair("circle"), origin = LoadPair("circle-origin");
    ASSERT_EQ(origin.study.RowCount(), circle.study.RowCount());
    for (std::size_t r = 0; r < circle.study.RowCount(); ++r)
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_NEAR(origin.study(r, c), circle.study(r, c) - 0.5, kRounding) << "row " << r + 1;
}

}  // namespace
}  // namespace kalimora
