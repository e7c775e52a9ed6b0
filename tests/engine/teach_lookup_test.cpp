#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/main_module.h"
#include "engine/teach_lookup.h"

namespace kalimora {
namespace {

using Outcome = TeachLookup::Outcome;

// Two inputs, two outputs. The study rows 0 and 2 are equal, so a lookup of
// their inputs must take row 0; each teach row is told apart by its values.
const DataMatrix kStudy{2, 1, {0.0, 1.0, /**/ 1.0, 0.0, /**/ 0.0, 1.0}};
const DataMatrix kTeach{2, 1, {0.25, 0.5, /**/ 0.75, 1.0, /**/ -0.25, -0.5}};
constexpr double kUntouched = 9.0;  // what the teach layer holds before a lookup

struct LookupCase {
    const char* name;
    bool studyLoaded, teachLoaded;
    Index16 teachRowUpper;  // kStudy's is 2
    std::vector<double> input;
    Outcome outcome;
    std::size_t row;            // when found
    std::vector<double> teach;  // the teach layer's first two values afterwards
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

const LookupCase kCases[] = {
    {"Match", true, true, 2, {1.0, 0.0}, Outcome::Found, 1, {0.75, 1.0}},
    {"FirstOfTwoEqualRows", true, true, 2, {0.0, 1.0}, Outcome::Found, 0, {0.25, 0.5}},
    {"NoMatch", true, true, 2, {1.0, 1.0}, Outcome::NoMatchingRow, 0, {kUntouched, kUntouched}},
    // Equal means bit for bit: the double just below 1 is not 1.
    {"NearlyEqualIsNoMatch", true, true, 2, {1.0 - 0x1p-53, 0.0}, Outcome::NoMatchingRow, 0, {kUntouched, kUntouched}},
    {"StudyNotLoaded", false, true, 2, {1.0, 0.0}, Outcome::NoStudyData, 0, {kUntouched, kUntouched}},
    {"TeachNotLoaded", true, false, 2, {1.0, 0.0}, Outcome::NoTeachData, 0, {kUntouched, kUntouched}},
    {"NeitherLoadedNamesTheStudyData", false, false, 2, {1.0, 0.0}, Outcome::NoStudyData, 0, {kUntouched, kUntouched}},
    // The row counts are compared before any row: a matching input does not help.
    {"RowCountsDiffer", true, true, 1, {1.0, 0.0}, Outcome::RowCountsDiffer, 0, {kUntouched, kUntouched}},
};

class TeachLookupTest : public ::testing::TestWithParam<LookupCase> {
protected:
    void SetUp() override {
        const LookupCase& c = GetParam();
        m.MatrixInputUpper = 1;
        m.MatrixOutputUpper = 1;
        m.StudyDataLoaded = c.studyLoaded;
        m.TeachDataLoaded = c.teachLoaded;
        m.MatrixStudyData = kStudy;
        m.StudyColumnUpper = kStudy.ColumnUpper;
        m.MatrixTeachData = kTeach;
        m.MatrixTeachData.RowUpper = c.teachRowUpper;
        m.MatrixTeachData.Values.resize(m.MatrixTeachData.RowCount() * m.MatrixTeachData.ColumnCount());
        m.TeachColumnUpper = kTeach.ColumnUpper;
        m.MatrixInputLayer[0] = c.input[0];
        m.MatrixInputLayer[1] = c.input[1];
        // An input beyond the study columns is not compared.
        m.MatrixInputLayer[2] = 5.0;
        m.MatrixTeachLayer.fill(kUntouched);
    }

    std::unique_ptr<MainModule> module = std::make_unique<MainModule>();
    MainModule& m = *module;
};

TEST_P(TeachLookupTest, FindsTheFirstMatchingRowAndCopiesItsTeacherSignalOnly) {
    const LookupCase& c = GetParam();
    const TeachLookup found = FindTeachRow(m);
    EXPECT_EQ(m.MatrixTeachLayer[0], kUntouched) << "FindTeachRow only looks";
    const TeachLookup copied = LookUpTeachSignal(m);
    for (const TeachLookup& lookup : {found, copied}) {
        EXPECT_EQ(lookup.outcome, c.outcome);
        if (c.outcome == Outcome::Found) {
            EXPECT_EQ(lookup.row, c.row);
        }
    }
    EXPECT_EQ(m.MatrixTeachLayer[0], c.teach[0]);
    EXPECT_EQ(m.MatrixTeachLayer[1], c.teach[1]);
    EXPECT_EQ(m.MatrixTeachLayer[2], kUntouched) << "only the teach file's columns are copied";
}

INSTANTIATE_TEST_SUITE_P(Cases, TeachLookupTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LookupCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace kalimora
