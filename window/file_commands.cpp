#include "window/file_commands.h"

#include "datafiles/reader.h"
#include "engine/main_module.h"
#include "window/texts.h"

namespace kalimora {

namespace {

// The parts of the module and the texts that one open command serves.
struct DataSetSlots {
    DataMatrix& matrix;
    Index16& columnUpper;
    bool& loaded;
    Index16& layerUpper;
    const char* filter;
    const char* loadedText;
    const char* failedText;
};

DataSetSlots SlotsOf(MainModule& m, DataSet set) {
    if (set == DataSet::Study) {
        return {m.MatrixStudyData,   m.StudyColumnUpper,      m.StudyDataLoaded,          m.MatrixInputUpper,
                texts::kStudyFilter, texts::kStudyLoadedText, texts::kStudyLoadFailedText};
    }
    return {m.MatrixTeachData,   m.TeachColumnUpper,      m.TeachDataLoaded,          m.MatrixOutputUpper,
            texts::kTeachFilter, texts::kTeachLoadedText, texts::kTeachLoadFailedText};
}

// The busy indication for as long as the scope lasts, also when it is left
// by an exception.
class BusyScope {
public:
    explicit BusyScope(FileCommandHost& host) : host_(host) { host_.SetBusy(true); }
    ~BusyScope() { host_.SetBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    FileCommandHost& host_;
};

// False when the data page cannot show the set. `loadedFile` is the file
// just loaded into it, if any.
bool RunClosingSteps(FileCommandHost& host, DataSet set, const std::filesystem::path* loadedFile = nullptr) {
    if (host.CurrentPage() != Page::Data) host.SelectPage(Page::Data);
    host.RunPageChangeHandling(Page::Data);
    const BusyScope busy(host);
    return host.ShowData(set, loadedFile);
}

void RunFailureSteps(MainModule& m, FileCommandHost& host, DataSet set) {
    DataSetSlots slots = SlotsOf(m, set);
    slots.loaded = false;
    slots.matrix = DataMatrix{};  // the old data is gone; free its memory
    ++m.DataGeneration;
    host.SetSizeBoxEnabled(set, true);
    host.SetStatusText(slots.failedText);
    host.ShowErrorMessage(slots.failedText);
    // Nothing is loaded now, so the refresh only hides the grid.
    RunClosingSteps(host, set);
}

}  // namespace

void OpenDataFile(MainModule& m, FileCommandHost& host, DataSet set) {
    DataSetSlots slots = SlotsOf(m, set);
    const auto path = host.ShowOpenDialog(slots.filter);
    if (!path) {
        RunClosingSteps(host, set);  // the set shown before is shown again
        return;
    }

    LoadResult result = [&] {
        const BusyScope busy(host);
        return LoadDataFile(*path);
    }();
    if (!result.ok()) return RunFailureSteps(m, host, set);

    InstallDataSet(m, set, std::move(result.matrix));
    host.SetSizeBoxEnabled(set, false);
    host.SetStatusText(slots.loadedText);
    if (!RunClosingSteps(host, set, &*path)) RunFailureSteps(m, host, set);
}

void DiscardDataFiles(MainModule& m, FileCommandHost& host) {
    m.StudyDataLoaded = false;
    host.SetSizeBoxEnabled(DataSet::Study, true);
    m.TeachDataLoaded = false;
    host.SetSizeBoxEnabled(DataSet::Teach, true);
    ++m.DataGeneration;
}

}  // namespace kalimora
