#pragma once

#include <functional>

#include "engine/message.h"

namespace kalimora {

// The window's pages, in the order of their tabs.
enum class Page { Layers, Weights, Data, Settings, Version, Learning };
inline constexpr int kPageCount = 6;

// The few things the engine needs from the window. The window implements it;
// tests replace it with a recorder so that the engine runs without Qt.
class WindowPort {
public:
    virtual ~WindowPort() = default;

    // A modal error box with the stop icon, one OK button and the title
    // "Kalimora", saying message.
    virtual void ShowError(Message message) = 0;
    // Replaces the text of the status line with message; number goes after
    // the text of a message that takes one (TakesNumber) and is not shown
    // with the others. (The default is this declaration's: the engine calls
    // through the port, and the overrides take both.)
    virtual void SetStatus(Message message, int number = 0) = 0;
    // Lets the window process every pending event, then returns.
    virtual void YieldToEvents() = 0;
    // Selects a page; when the selection changes, the page-change handling
    // runs before this returns.
    virtual void SelectPage(Page page) = 0;
    // Refreshes the layer page.
    virtual void ShowLayerValues() = 0;
    // Runs work, which may take a while, on another thread while the window
    // goes on painting and answering assistive tools; user input and the
    // commands it gives wait for the next YieldToEvents. work reads the
    // module and writes none of it, so the window may read the module
    // meanwhile. Returns when work has finished. Without a window the work
    // simply runs here.
    virtual void RunBesideWindow(const std::function<void()>& work) { work(); }
    // An automatic training run has started (true) or ended (false): the
    // window offers the command to stop it only meanwhile.
    virtual void ShowRunGoing(bool /*going*/) {}
};

// A port that shows nothing: the engine's default until a window is attached.
class SilentWindowPort final : public WindowPort {
public:
    void ShowError(Message) override {}
    void SetStatus(Message, int) override {}
    void YieldToEvents() override {}
    void SelectPage(Page) override {}
    void ShowLayerValues() override {}
};

}  // namespace kalimora
