#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/main_module.h"

namespace kalimora {

// What the open and discard commands need of the window: the open dialog,
// the settings boxes, the pages, the status line and the error box.
class FileCommandHost {
public:
    virtual ~FileCommandHost() = default;

    // The file-open dialog with the given filter ("description|pattern") and
    // an empty file name; nothing when the user cancels or the dialog fails.
    virtual std::optional<std::filesystem::path> ShowOpenDialog(std::string_view filter) = 0;
    // Greys out (or enables) the settings box of the layer size the set fixes.
    virtual void SetSizeBoxEnabled(DataSet set, bool enabled) = 0;
    virtual Page CurrentPage() const = 0;
    // Selects a page; when the selection changes, the page-change handling
    // runs before this returns.
    virtual void SelectPage(Page page) = 0;
    virtual void RunPageChangeHandling(Page page) = 0;
    // Refreshes the data grid of the set; false when it cannot show the set
    // (rows past the 16-bit row numbers, no memory for the cells).
    // `loadedFile` is the file just loaded into the set, for its caption;
    // null when the set's file is unchanged or nothing is loaded.
    virtual bool ShowData(DataSet set, const std::filesystem::path* loadedFile) = 0;
    // Shows (or stops showing) that the program is busy, around work that
    // can take longer than a moment: reading a file and refilling its grid.
    // Never on while a dialog or an error box waits for the user.
    virtual void SetBusy(bool busy) = 0;
    // Replaces the text of the status line.
    virtual void SetStatusText(std::string_view text) = 0;
    // The modal error box the engine's errors use too, saying text.
    virtual void ShowErrorMessage(std::string_view text) = 0;
};

// Asks for a file, reads it and installs it as the study or teach data; it
// fixes the matching layer size to the file's column count and locks its
// settings box. A cancel changes nothing; a failure leaves the set unloaded
// and says so in the status line and in an error box. Every path ends on the
// data page.
void OpenDataFile(MainModule& module, FileCommandHost& host, DataSet set);

// Unloads both data sets and unlocks both size boxes; nothing more.
void DiscardDataFiles(MainModule& module, FileCommandHost& host);

}  // namespace kalimora
