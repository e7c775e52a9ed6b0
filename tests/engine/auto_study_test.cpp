/*
 * Drives AutoStudyStart, the training run over the loaded study and teach rows, and checks what it
 * leaves in the module and what it tells the window. The window of the fixture records its calls
 * as strings in window.events, so the order of statuses, yields and closing events can be compared
 * as plain lists. The onYield and onError hooks run inside AutoStudyStart, which is how a test
 * changes data, restarts, stops or abandons in the middle of a run. Data has to be loaded before
 * the start, and a run makes AutoStudyLoopUpper + 1 passes over the rows unless something ends it
 * early.
 */
#include <gtest/gtest.h>

#include "engine/activation.h"
#include "engine/training/auto_study.h"
#include "engine/main_module.h"
#include "engine/weights.h"
#include "network_fixture.h"

namespace kalimora {
namespace {

using testing::MakeData;

// The constructor seeds m.Random before the two resets, so that whatever they draw from it repeats
// from one execution to the next. The learning test depends on such repeatable starting weights.
class AutoStudyTest : public testing::NetworkTest {
public:
    AutoStudyTest() {
        m.Random.Seed(1);
        ResetInputHiddenWeight(m);
        ResetHiddenOutputWeight(m);
    }
    void LoadStudy(DataMatrix d) { InstallDataSet(m, DataSet::Study, std::move(d)); }
    void LoadTeach(DataMatrix d) { InstallDataSet(m, DataSet::Teach, std::move(d)); }
    // Teach row r is the wanted output for study row r, so both matrices need the same number of
    // rows, here four.
    void LoadXor() {
        LoadStudy(MakeData({{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
        LoadTeach(MakeData({{0}, {1}, {1}, {0}}));
    }
    // The closing events shared by a run that used up its passes and one that was stopped; an
    // abandoned run shows none of them.
    static std::vector<std::string> FinishedRunTail() { return {"page 0", "layers", "status: AutoStudyEnd"}; }
    // The count must not exceed the number of recorded events, or the range would begin before the
    // vector does.
    std::vector<std::string> Tail(std::size_t count) const {
        return {window.events.end() - static_cast<std::ptrdiff_t>(count), window.events.end()};
    }
};

TEST_F(AutoStudyTest, PreconditionsAreCheckedInOrderAndChangeNothing) {
    struct Case {
        bool study, teach, equalRows;
        const char* message;
    };
    // With neither matrix loaded the message is about the study data, which shows that it is
    // checked first. The row counts, 3 against 4 in the last case, matter once both are loaded.
    for (const Case& c : {Case{false, false, true, "NoStudyData"}, Case{false, true, true, "NoStudyData"},
                          Case{true, false, true, "NoTeachData"}, Case{true, true, false, "RowCountMismatch"}}) {
        auto fresh = std::make_unique<MainModule>();
        testing::RecordingWindowPort recorder;
        fresh->Window = &recorder;
        if (c.study) {
            fresh->MatrixStudyData = MakeData({{1, 0}, {0, 1}, {1, 1}});
            fresh->StudyDataLoaded = true;
        }
        if (c.teach) {
            fresh->MatrixTeachData = c.equalRows ? MakeData({{1}, {0}, {1}}) : MakeData({{1}, {0}, {1}, {0}});
            fresh->TeachDataLoaded = true;
        }
        const WeightMatrix before = fresh->MatrixInputHiddenWeight;

        AutoStudyStart(*fresh);

        // Comparing the whole list also proves that a refused start shows no AutoStudyStart status
        // and never yields.
        EXPECT_EQ(recorder.events, std::vector<std::string>{std::string("error: ") + c.message});
        EXPECT_EQ(fresh->MatrixInputHiddenWeight, before);
        EXPECT_FALSE(fresh->AutoStudy.Running);
    }
}

TEST_F(AutoStudyTest, OnePassTrainsEveryRowOnceInFileOrder) {
    LoadXor();
    m.AutoStudyLoopUpper = 0;
    // Copied after loading and before the run, so both modules train from identical weights; the
    // comparisons below are exact, without a tolerance.
    auto expected = std::make_unique<MainModule>(m);
    for (std::size_t r = 0; r < 4; ++r) {
        expected->MatrixInputLayer[0] = expected->MatrixStudyData(r, 0);
        expected->MatrixInputLayer[1] = expected->MatrixStudyData(r, 1);
        expected->MatrixTeachLayer[0] = expected->MatrixTeachData(r, 0);
        CalculateInputHidden(*expected);
        CalculateHiddenOutput(*expected);
        // The order matters: the input-hidden update propagates the error back through the
        // hidden-output weights, so it must see them already updated by this call.
        UpdateOutputHiddenWeight(*expected);
        UpdateHiddenInputWeight(*expected);
    }

    AutoStudyStart(m);

    // An upper of 0 means one pass, announced as 1 because the counter includes the pass about to
    // run. The yield follows once the rows are done.
    std::vector<std::string> events{"status: AutoStudyStart", "status: AutoStudyCounter 1", "yield"};
    for (auto& e : FinishedRunTail()) events.push_back(e);
    EXPECT_EQ(window.events, events);
    EXPECT_EQ(m.MatrixInputHiddenWeight, expected->MatrixInputHiddenWeight);
    EXPECT_EQ(m.MatrixHiddenOutputWeight, expected->MatrixHiddenOutputWeight);
    EXPECT_EQ(m.MatrixInputLayer, expected->MatrixInputLayer);  // the last row
    EXPECT_EQ(m.MatrixOutputLayer, expected->MatrixOutputLayer);
    EXPECT_EQ(m.MatrixTeachLayer, expected->MatrixTeachLayer);
    EXPECT_FALSE(m.AutoStudy.Running);
}

TEST_F(AutoStudyTest, CounterCountsThePassesStillToRunAndYieldsOncePerPass) {
    LoadXor();
    AutoStudyStart(m);
    std::vector<std::string> counters;
    for (const auto& s : window.Statuses())
        if (s.starts_with("AutoStudyCounter ")) counters.push_back(s.substr(std::string("AutoStudyCounter ").size()));
    // An assertion rather than an expectation, since front(), [1] and back() below need the
    // elements to exist. The loop upper is left as the fixture has it, and pass p, counted from 0,
    // shows 100 - p.
    ASSERT_EQ(counters.size(), 100u);
    EXPECT_EQ(counters.front(), "100");
    EXPECT_EQ(counters[1], "99");
    EXPECT_EQ(counters.back(), "1");
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "yield"), 100);
    EXPECT_EQ(Tail(3), FinishedRunTail());
}

TEST_F(AutoStudyTest, EightHiddenNeuronsLearnXorInFiveRunsOfAThousandPassesAtCoefficientTwo) {
    LoadXor();
    SetSizes(2, 8, 1);
    m.AutoStudyLoopUpper = 999;
    m.WeightCoefficient = 2.0;
    // A start keeps the weights it finds, so the runs build on each other: 5 runs of 1000 passes
    // over 4 rows make 20000 training steps.
    for (int run = 0; run < 5; ++run) AutoStudyStart(m);
    for (std::size_t r = 0; r < 4; ++r) {
        m.MatrixInputLayer[0] = m.MatrixStudyData(r, 0);
        m.MatrixInputLayer[1] = m.MatrixStudyData(r, 1);
        CalculateInputHidden(m);
        CalculateHiddenOutput(m);
        // The result layer holds the thresholded outputs, so it can be compared exactly with the 0
        // or 1 of the teach data.
        EXPECT_EQ(m.MatrixResultLayer[0], m.MatrixTeachData(r, 0)) << "row " << r;
    }
}

TEST_F(AutoStudyTest, StartingAgainDuringARunDoesNothing) {
    LoadXor();
    m.AutoStudyLoopUpper = 2;
    int yields = 0;
    window.onYield = [&] {
        // Only the first yield tries to start again. Had that inner call trained, its own 3 passes
        // would add yields to the 3 of the outer run, and a second start status would appear.
        if (++yields == 1) AutoStudyStart(m);
    };
    AutoStudyStart(m);
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "yield"), 3);
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), std::string("status: AutoStudyStart")), 1);
}

TEST_F(AutoStudyTest, ChangesUnderTheRunStopItAfterThatYield) {
    struct Case {
        const char* name;
        std::function<void(AutoStudyTest&)> change;
    };
    const std::vector<Case> cases{
        {"study replaced by fewer rows",
         [](AutoStudyTest& t) {
             t.LoadStudy(MakeData({{1, 1}}));
         }},
        {"teach replaced",
         [](AutoStudyTest& t) {
             // Still four rows of one column, so the run has to notice the replacement itself and
             // not a difference in shape.
             t.LoadTeach(MakeData({{1}, {0}, {0}, {1}}));
         }},
        {"discarded",
         [](AutoStudyTest& t) {
             t.m.StudyDataLoaded = false;
             t.m.TeachDataLoaded = false;
             ++t.m.DataGeneration;
         }},
        {"input size changed", [](AutoStudyTest& t) { t.m.MatrixInputUpper = 0; }},
        {"output size changed", [](AutoStudyTest& t) { t.m.MatrixOutputUpper = 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so events left from the previous case would spoil the count
        // of yields.
        window.events.clear();
        LoadXor();
        window.onYield = [&] { c.change(*this); };
        AutoStudyStart(m);
        // One yield out of the many passes otherwise due: the change made during it is noticed
        // before another pass completes.
        EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "yield"), 1);
        EXPECT_EQ(Tail(3), FinishedRunTail());
        EXPECT_FALSE(m.AutoStudy.Running);
    }
}

// Unlike new data or layer sizes, a new coefficient does not end the run, so the second of the two
// passes still reaches its yield.
TEST_F(AutoStudyTest, OtherSettingsChangedDuringARunTakeEffectAtTheNextRoutine) {
    LoadXor();
    m.AutoStudyLoopUpper = 1;
    WeightMatrix afterFirstPass;
    window.onYield = [&] {
        afterFirstPass = m.MatrixInputHiddenWeight;
        m.WeightCoefficient = 0.0;  // the second pass learns nothing
    };
    AutoStudyStart(m);
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "yield"), 2);
    EXPECT_EQ(m.MatrixInputHiddenWeight, afterFirstPass);
    EXPECT_EQ(Tail(3), FinishedRunTail());
}

TEST_F(AutoStudyTest, StopFromAnErrorBoxEndsTheRunAsAFinishedRunDoes) {
    LoadXor();
    m.WeightCoefficient = 1e308;  // every update overflows
    int boxes = 0;
    window.onError = [&](Message) {
        if (++boxes == 3) RequestAutoStudyStop(m);
    };
    AutoStudyStart(m);
    // No fourth box may follow the request, so the run ends without going through the remaining
    // rows. That is also why it never reaches the yield at the end of the first pass.
    EXPECT_EQ(boxes, 3);
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "yield"), 0);
    EXPECT_EQ(Tail(3), FinishedRunTail());
}

TEST_F(AutoStudyTest, AbandonedRunReturnsAtOnceTouchingNoWindow) {
    LoadXor();
    window.onYield = [&] { AbandonAutoStudy(m); };
    AutoStudyStart(m);
    // Abandoning differs from stopping here: not even the closing events follow, as the window may
    // no longer be used after the request.
    EXPECT_EQ(window.events.back(), "yield");
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "yield"), 1);
    EXPECT_FALSE(m.AutoStudy.Running);
}

// A request made while nothing runs must not linger. An abandon carried over into the later run
// would leave out its closing events.
TEST_F(AutoStudyTest, StopAndAbandonOutsideARunAreIgnored) {
    RequestAutoStudyStop(m);
    AbandonAutoStudy(m);
    LoadXor();
    m.AutoStudyLoopUpper = 0;
    AutoStudyStart(m);
    EXPECT_EQ(Tail(3), FinishedRunTail());
}

}  // namespace
}  // namespace kalimora
