// The command line: what each set of arguments asks for, which errors come
// first, how an error names what was written, and which language answers.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"

using kalimora::AnswerLanguage;
using kalimora::CommandLineRequest;
using kalimora::ReadCommandLine;
using Action = CommandLineRequest::Action;

namespace {

QStringList Arguments(const std::vector<std::string>& options) {
    QStringList arguments{QStringLiteral("kalimora")};
    for (const std::string& option : options) arguments.append(QString::fromStdString(option));
    return arguments;
}

const char* Name(Action action) {
    switch (action) {
    case Action::OpenWindow: return "window";
    case Action::ShowHelp: return "help";
    case Action::ShowVersion: return "version";
    case Action::Refuse: return "refuse";
    }
    return "?";
}

struct Case {
    std::vector<std::string> options;
    Action action;
    // A text the answer must hold (the error names what was written).
    std::string mentions;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    out << "[";
    for (const std::string& option : c.options) out << " " << option;
    return out << " ] -> " << Name(c.action);
}

class ReadCommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReadCommandLineTest, AsksForWhatTheArgumentsSay) {
    const Case& c = GetParam();
    for (AnswerLanguage language : {AnswerLanguage::English, AnswerLanguage::Japanese}) {
        const CommandLineRequest request = ReadCommandLine(Arguments(c.options), language);
        EXPECT_EQ(Name(request.action), std::string(Name(c.action)));
        EXPECT_EQ(request.exitCode, c.action == Action::Refuse ? 2 : 0);
        EXPECT_EQ(request.text.isEmpty(), c.action == Action::OpenWindow);
        EXPECT_TRUE(request.text.isEmpty() || request.text.endsWith(u'\n'));
        if (!c.mentions.empty()) {
            EXPECT_TRUE(request.text.contains(QString::fromStdString(c.mentions))) << request.text.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCommandLineTest,
    ::testing::Values(
        // The program's own options, short and long.
        Case{{}, Action::OpenWindow, ""}, Case{{"-h"}, Action::ShowHelp, "--version"},
        Case{{"--help"}, Action::ShowHelp, "--help"}, Case{{"-v"}, Action::ShowVersion, "Kalimora 1.0.0"},
        Case{{"--version"}, Action::ShowVersion, "GPL-3.0-or-later"},
        Case{{"--version", "--help"}, Action::ShowHelp, ""},
        // Qt's options with their values, in each way Qt takes them, are
        // left for the QApplication.
        Case{{"-platform", "offscreen"}, Action::OpenWindow, ""},
        Case{{"--platform", "xcb", "-style", "Fusion", "-reverse"}, Action::OpenWindow, ""},
        Case{{"-style=Fusion", "-stylesheet", "a.qss", "-widgetcount"}, Action::OpenWindow, ""},
        Case{{"-qwindowgeometry", "800x600+0+0", "-display", ":1", "-name", "k", "-nograb"}, Action::OpenWindow, ""},
        Case{{"-qmljsdebugger=port:1234"}, Action::OpenWindow, ""},
        // A Qt option's value is not read as an option of its own.
        Case{{"-qwindowtitle", "--help"}, Action::OpenWindow, ""},
        Case{{"-platform", "offscreen", "--help"}, Action::ShowHelp, ""},
        Case{{"-reverse", "-v"}, Action::ShowVersion, ""},
        // Unknown options, named as written, before help or version.
        Case{{"--bogus"}, Action::Refuse, "--bogus"}, Case{{"-x"}, Action::Refuse, "-x"},
        Case{{"-bogus=1"}, Action::Refuse, "-bogus"}, Case{{"--help", "--bogus"}, Action::Refuse, "--bogus"},
        Case{{"--version", "-a", "--bee"}, Action::Refuse, "-a, --bee"},
        // One dash and a word is one option, as Qt reads it: no bundling.
        Case{{"-hv"}, Action::Refuse, "-hv"},
        // Values where none belongs, none where one must follow.
        Case{{"--help=yes"}, Action::Refuse, "--help"}, Case{{"-style"}, Action::Refuse, "-style"},
        // No file names: the data files are opened from the window.
        Case{{"xor-study.csv"}, Action::Refuse, "xor-study.csv"}, Case{{"--help", "a", "b"}, Action::Refuse, "a b"},
        Case{{"--", "-v"}, Action::Refuse, "-v"}, Case{{"--"}, Action::OpenWindow, ""}));

TEST(ReadCommandLineTest, AnswersInTheLanguageAskedFor) {
    struct Expected {
        std::vector<std::string> options;
        const char* english;
        const char* japanese;
    };
    for (const Expected& e : {Expected{{"--help"}, "Usage: kalimora [options]", "使い方: kalimora [オプション]"},
                              Expected{{"--version"}, "This is free software", "これはフリーソフトウェアです"},
                              Expected{{"--bogus"}, "unknown option: --bogus", "知らないオプションです: --bogus"},
                              Expected{{"a.csv"}, "unexpected argument: a.csv", "余分な引数があります: a.csv"}}) {
        const QString english = ReadCommandLine(Arguments(e.options), AnswerLanguage::English).text;
        const QString japanese = ReadCommandLine(Arguments(e.options), AnswerLanguage::Japanese).text;
        EXPECT_TRUE(english.contains(QString::fromUtf8(e.english))) << english.toStdString();
        EXPECT_TRUE(japanese.contains(QString::fromUtf8(e.japanese))) << japanese.toStdString();
        // Each text is wholly in its language: no Japanese in the English one.
        for (QChar c : english) EXPECT_LT(c.unicode(), 0x80) << english.toStdString();
    }
}

TEST(ReadCommandLineTest, HelpListsOnlyTheProgramsOwnOptions) {
    for (AnswerLanguage language : {AnswerLanguage::English, AnswerLanguage::Japanese}) {
        const QString help = ReadCommandLine(Arguments({"--help"}), language).text;
        EXPECT_TRUE(help.contains(QStringLiteral("  -h, --help ")));
        EXPECT_TRUE(help.contains(QStringLiteral("  -v, --version ")));
        // Qt's options are named as a group, not listed as the program's.
        EXPECT_FALSE(help.contains(QStringLiteral("--platform")));
        EXPECT_FALSE(help.contains(QStringLiteral("-nograb")));
    }
}

TEST(AnswerLanguageTest, FollowsTheFirstInterfaceLanguage) {
    struct LanguageCase {
        QStringList uiLanguages;
        AnswerLanguage expected;
    };
    for (const LanguageCase& c : {
             LanguageCase{{"ja-JP", "ja-Jpan-JP", "ja"}, AnswerLanguage::Japanese},
             LanguageCase{{"ja"}, AnswerLanguage::Japanese},
             LanguageCase{{"ja_JP.UTF-8"}, AnswerLanguage::Japanese},
             LanguageCase{{"JA-jp"}, AnswerLanguage::Japanese},
             LanguageCase{{"en-US", "ja-JP"}, AnswerLanguage::English},
             LanguageCase{{"C"}, AnswerLanguage::English},
             LanguageCase{{"jam-JM"}, AnswerLanguage::English},
             LanguageCase{{"de-DE"}, AnswerLanguage::English},
             LanguageCase{{}, AnswerLanguage::English},
         }) {
        EXPECT_EQ(kalimora::AnswerLanguageFor(c.uiLanguages), c.expected) << c.uiLanguages.join(u',').toStdString();
    }
}

}  // namespace
