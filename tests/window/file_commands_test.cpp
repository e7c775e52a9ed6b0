/*
 * Runs the commands that open and discard data files against a real MainModule and a recording
 * host, and checks both the module's state and the order of the requests made to the window. The
 * host takes the dialog's answer from a preset field and appends its calls to one list, so
 * comparing whole lists pins order as well as content. Input files are really written to a
 * temporary folder, which the fixture creates and removes around each test. Tests that need data
 * loaded first run a command for it and then clear the list.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

#include <unistd.h>

#include "window/file_commands.h"
#include "window/texts.h"

namespace kalimora {
namespace {

// Records what the commands asked of the window, in order: "status: <text>",
// "error: <text>", "page 2" and the host's other calls.
class FakeHost : public FileCommandHost {
public:
    // Busy changes are not listed here but in busyChanges. The list mentions the busy state only
    // when a call came at the wrong time, which then breaks the comparison with the expected
    // events.
    std::vector<std::string> events;
    std::function<void()> onError;  // runs inside ShowErrorMessage
    // Empty stands for a cancelled dialog.
    std::optional<std::filesystem::path> answer;
    // Starts off the data page, so that a command has to select it; a test that sets Page::Data
    // expects no selection.
    Page page = Page::Layers;
    bool failShowingLoadedData = false;
    // Not owned. The fixture sets it before any command runs, because ShowData reads the loaded
    // flags through it.
    const MainModule* module = nullptr;
    bool busy = false;
    std::vector<bool> busyChanges;

    std::optional<std::filesystem::path> ShowOpenDialog(std::string_view filter) override {
        if (busy) events.push_back("dialog while busy");
        events.push_back("dialog " + std::string(filter));
        return answer;
    }
    void SetSizeBoxEnabled(DataSet set, bool enabled) override {
        events.push_back(std::string(set == DataSet::Study ? "input" : "output") + " box " + (enabled ? "on" : "off"));
    }
    Page CurrentPage() const override { return page; }
    // Records the request without changing page, so CurrentPage goes on giving the preset answer.
    void SelectPage(Page p) override { events.push_back("page " + std::to_string(static_cast<int>(p))); }
    void RunPageChangeHandling(Page p) override {
        events.push_back("handle page " + std::to_string(static_cast<int>(p)));
    }
    void SetBusy(bool on) override {
        busyChanges.push_back(on);
        busy = on;
    }
    // The file's name follows when one was just loaded.
    bool ShowData(DataSet set, const std::filesystem::path* loadedFile) override {
        if (!busy) events.push_back("refill while not busy");
        std::string event = set == DataSet::Study ? "show study" : "show teach";
        if (loadedFile != nullptr) event += ' ' + loadedFile->filename().string();
        events.push_back(event);
        // The failure applies only while the set counts as loaded. The command's second refill,
        // after it has unloaded the set, therefore succeeds and the failure path can end.
        const bool loaded = set == DataSet::Study ? module->StudyDataLoaded : module->TeachDataLoaded;
        return !(failShowingLoadedData && loaded);
    }
    void SetStatusText(std::string_view text) override { events.push_back("status: " + std::string(text)); }
    void ShowErrorMessage(std::string_view text) override {
        events.push_back("error: " + std::string(text));
        // Runs at the moment the box would be open, so a test can look at the host's state just
        // then.
        if (onError) onError();
    }
};

class FileCommandsTest : public ::testing::Test {
public:
    std::unique_ptr<MainModule> module = std::make_unique<MainModule>();
    FakeHost host;
    // The process id keeps test processes running side by side out of each other's files.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kalimora-commands-" + std::to_string(::getpid()));

    FileCommandsTest() {
        host.module = module.get();
        std::filesystem::create_directories(folder);
    }
    ~FileCommandsTest() override { std::filesystem::remove_all(folder); }

    std::filesystem::path Write(const std::string& name, const std::string& text) {
        const auto path = folder / name;
        // Binary mode writes the line ends exactly as given. The stream is a temporary, closed at
        // the end of the statement, so the file is complete when its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(FileCommandsTest, CancelChangesNothingAndEndsOnTheDataPage) {
    host.answer = Write("s.csv", "1,0\n");
    OpenDataFile(*module, host, DataSet::Study);
    const auto generation = module->DataGeneration;
    host.events.clear();

    host.answer.reset();
    OpenDataFile(*module, host, DataSet::Study);

    EXPECT_TRUE(module->StudyDataLoaded);
    EXPECT_EQ(module->DataGeneration, generation);
    // No box or status event appears, yet the data page is still selected, handled and refilled.
    // The refill carries no file name because nothing was loaded.
    EXPECT_EQ(host.events, (std::vector<std::string>{"dialog 学習データファイル(*.csv)|*.csv", "page 2",
                                                     "handle page 2", "show study"}));
}

TEST_F(FileCommandsTest, SuccessInstallsTheDataAndFixesTheLayerSize) {
    host.page = Page::Data;  // already on the data page: no selection, the handling runs anyway
    host.answer = Write("t.csv", "1,0,1\n0,1,0\n");
    OpenDataFile(*module, host, DataSet::Teach);

    EXPECT_TRUE(module->TeachDataLoaded);
    // Upper bounds are the last index, not the count: three values per line give 2, and two lines
    // give a RowUpper of 1.
    EXPECT_EQ(module->TeachColumnUpper, 2);
    EXPECT_EQ(module->MatrixOutputUpper, 2);
    EXPECT_EQ(module->MatrixTeachData.RowUpper, 1);
    // Second line, second value of the file: 0,1,0 has its 1 there.
    EXPECT_EQ(module->MatrixTeachData(1, 1), 1.0);
    EXPECT_EQ(module->MatrixInputUpper, 3);  // the other size stays
    EXPECT_EQ(host.events, (std::vector<std::string>{"dialog 教師信号データファイル(*.csv)|*.csv", "output box off",
                                                     std::string("status: ") + texts::kTeachLoadedText, "handle page 2",
                                                     "show teach t.csv"}));
}

TEST_F(FileCommandsTest, UnreadableFileUnloadsTheSetAndReportsIt) {
    host.answer = Write("good.csv", "1\n");
    OpenDataFile(*module, host, DataSet::Study);
    host.events.clear();
    host.page = Page::Data;

    // A path in the folder that was never written, so opening it fails after a good load that has
    // to be undone.
    host.answer = folder / "missing.csv";
    OpenDataFile(*module, host, DataSet::Study);

    EXPECT_FALSE(module->StudyDataLoaded);
    // The status text is set before the error box, so it already stands behind the box while that
    // waits.
    EXPECT_EQ(host.events, (std::vector<std::string>{"dialog 学習データファイル(*.csv)|*.csv", "input box on",
                                                     std::string("status: ") + texts::kStudyLoadFailedText,
                                                     std::string("error: ") + texts::kStudyLoadFailedText,
                                                     "handle page 2", "show study"}));
}

TEST_F(FileCommandsTest, AFailureWhileShowingTheDataTakesTheFailurePath) {
    host.page = Page::Data;
    host.failShowingLoadedData = true;
    host.answer = Write("s.csv", "1,0\n");
    OpenDataFile(*module, host, DataSet::Study);

    EXPECT_FALSE(module->StudyDataLoaded);
    // The loaded file goes with the first refill only, not with the failure's.
    const std::vector<std::string> tail{"show study s.csv",
                                        "input box on",
                                        std::string("status: ") + texts::kStudyLoadFailedText,
                                        std::string("error: ") + texts::kStudyLoadFailedText,
                                        "handle page 2",
                                        "show study"};
    // Guards the iterator arithmetic below, which would step in front of the list if it were
    // shorter than the tail.
    ASSERT_GE(host.events.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(host.events.end() - static_cast<std::ptrdiff_t>(tail.size()), host.events.end()),
              tail);
}

// The busy cursor covers the file's reading and the grid's refill, and never
// a dialog or an error box that waits for the user.
TEST_F(FileCommandsTest, BusyOnlyWhileReadingAndRefilling) {
    struct Case {
        const char* name;
        std::optional<std::string> fileText;  // nothing: cancel; empty: no such file
        std::vector<bool> busyChanges;
    };
    // A cancelled dialog leaves just the refill's on and off. A chosen file adds a pair for
    // reading in front of it, whether the reading succeeds or not.
    const Case cases[] = {
        {"cancel", std::nullopt, {true, false}},
        {"good file", "1,0\n", {true, false, true, false}},
        {"missing file", "", {true, false, true, false}},
        {"bad file", "1,x\n", {true, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.busyChanges.clear();
        bool errorWhileBusy = false;
        // Keeps a breach once seen, even if a later box opens while not busy.
        host.onError = [&] { errorWhileBusy = errorWhileBusy || host.busy; };
        // Two kinds of empty are told apart: no text at all cancels the dialog, while an empty
        // text names a file that does not exist.
        if (!c.fileText) {
            host.answer.reset();
        } else {
            host.answer = c.fileText->empty() ? folder / "missing.csv" : Write("s.csv", *c.fileText);
        }
        OpenDataFile(*module, host, DataSet::Study);
        EXPECT_EQ(host.busyChanges, c.busyChanges);
        EXPECT_FALSE(errorWhileBusy);
    }
}

TEST_F(FileCommandsTest, DiscardUnloadsBothAndUnlocksBothBoxes) {
    host.answer = Write("s.csv", "1,0\n");
    OpenDataFile(*module, host, DataSet::Study);
    host.answer = Write("t.csv", "1\n");
    OpenDataFile(*module, host, DataSet::Teach);
    const auto generation = module->DataGeneration;
    host.events.clear();

    DiscardDataFiles(*module, host);

    EXPECT_FALSE(module->StudyDataLoaded);
    EXPECT_FALSE(module->TeachDataLoaded);
    EXPECT_GT(module->DataGeneration, generation);
    EXPECT_EQ(module->MatrixInputUpper, 1);  // the sizes the files gave stay
    // Discarding opens no dialog, selects no page and asks for no refill; it just unlocks the
    // boxes, input first.
    EXPECT_EQ(host.events, (std::vector<std::string>{"input box on", "output box on"}));
}

}  // namespace
}  // namespace kalimora
