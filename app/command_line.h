#pragma once

#include <QString>
#include <QStringList>

#include <span>

namespace kalimora {

// The program's own options are --help and --version; everything else it is
// given is Qt's (the window system, the style, the layout direction) or an
// error. The command line is read before any application object exists, so
// that --help, --version and a refused option are answered without a window
// system: they work over ssh and in a terminal with no X server.

// The language of the answers: Japanese when the user's messages are asked
// for in Japanese, English otherwise.
enum class AnswerLanguage { English, Japanese };

// Decides it from Qt's list of the user's interface languages (taken from
// LANGUAGE, else LC_ALL, LC_MESSAGES or LANG): the first one counts.
AnswerLanguage AnswerLanguageFor(const QStringList& uiLanguages);

// The same for the environment this process runs in.
AnswerLanguage SystemAnswerLanguage();

// What the command line asks for.
struct CommandLineRequest {
    enum class Action { OpenWindow, ShowHelp, ShowVersion, Refuse };
    Action action = Action::OpenWindow;
    // What to print, ending in a new line: the help or version text for
    // standard output, or the error for standard error. Empty for the window.
    QString text;
    // The exit code when no window opens: 0, or 2 for a refused command line.
    int exitCode = 0;
};

inline constexpr int kCommandLineErrorExitCode = 2;

// Reads the arguments (the first is the program's name). Qt's own options,
// with their values, are accepted and left to the QApplication that is made
// after; an error is reported before --help or --version.
CommandLineRequest ReadCommandLine(const QStringList& arguments, AnswerLanguage language);

// One of Qt's own options that a QApplication takes out of the command line
// (Qt 6 on Linux): its name, without the dash, and whether a value follows.
struct QtOption {
    const char* name;
    bool takesValue;
};

// Every option that Qt's application objects and its X11 platform consume.
std::span<const QtOption> QtOptions();

}  // namespace kalimora
