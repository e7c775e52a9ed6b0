/*
 * Turns the argument list into a request to open the window, to print a help or version text, or
 * to refuse. ReadCommandLine registers the program's options and the table of Qt's options with a
 * parser, then tests the outcome in a fixed order: parse errors, stray arguments, help, version.
 * The language passed in picks one of two constant text tables, and each answer with a text takes
 * it from there. Nothing is printed here and the process is not ended: the caller writes the text
 * and uses the exit code.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QLocale>

#include <array>

#ifndef KALIMORA_VERSION
#error "KALIMORA_VERSION must be defined by the build"
#endif

namespace kalimora {
namespace {

// The texts of the command line, in the two languages. %1 is filled in where
// it appears.
struct AnswerTexts {
    const char* help;
    const char* version;
    const char* unknownOption;
    const char* unknownOptions;
    const char* unexpectedArgument;
    // %1 takes the parser's own error text, for an option that is known but given wrongly.
    const char* badValue;
    const char* tryHelp;
};

// The version text is joined from adjacent literals, so KALIMORA_VERSION has to expand to a quoted
// string. Designated initializers must keep the order in which AnswerTexts declares its fields.
constexpr AnswerTexts kEnglish = {
    .help =
        "Usage: kalimora [options]\n"
        "Watch a small three-layer neural network learn by back-propagation.\n"
        "Without options the window opens (it is in Japanese); the study and teach data\n"
        "files are opened from its File menu.\n"
        "\n"
        "Options:\n"
        "  -h, --help     Show this help and exit.\n"
        "  -v, --version  Show the version and the licence and exit.\n"
        "\n"
        "Qt's standard options (-platform, -style, -reverse, -qwindowgeometry and the\n"
        "others) work as in every Qt program. The example data sets are in\n"
        "/usr/share/doc/kalimora/examples. More in the manual page: man kalimora\n",
    .version = "Kalimora " KALIMORA_VERSION
               "\n"
               "Copyright (C) 2026 The Kalimora developers\n"
               "Licence: GNU General Public License version 3 or later (GPL-3.0-or-later)\n"
               "<https://www.gnu.org/licenses/gpl-3.0.html>.\n"
               "This is free software: you are free to change and redistribute it.\n"
               "There is NO WARRANTY, to the extent permitted by law.\n",
    .unknownOption = "kalimora: unknown option: %1\n",
    .unknownOptions = "kalimora: unknown options: %1\n",
    .unexpectedArgument =
        "kalimora: unexpected argument: %1\n"
        "(kalimora takes no file names: the data files are opened from the window.)\n",
    .badValue = "kalimora: %1\n",
    .tryHelp = "Try 'kalimora --help' for the options.\n",
};

constexpr AnswerTexts kJapanese = {
    .help =
        "使い方: kalimora [オプション]\n"
        "3 層のニューラルネットワークが誤差逆伝播法で学習していく様子を観察するプログラムです。\n"
        "オプションを付けずに起動するとウィンドウが開きます。学習データと教師信号データの\n"
        "ファイルは、ウィンドウの「ファイル」メニューから開きます。\n"
        "\n"
        "オプション:\n"
        "  -h, --help     この説明を表示して終了します。\n"
        "  -v, --version  バージョンとライセンスを表示して終了します。\n"
        "\n"
        "Qt の標準オプション (-platform、-style、-reverse、-qwindowgeometry など) は\n"
        "ほかの Qt のプログラムと同じように使えます。例題のデータは\n"
        "/usr/share/doc/kalimora/examples にあります。詳しくはマニュアル (man kalimora) を見てください。\n",
    .version = "Kalimora " KALIMORA_VERSION
               "\n"
               "Copyright (C) 2026 The Kalimora developers\n"
               "ライセンス: GNU 一般公衆利用許諾書 バージョン 3 以降 (GPL-3.0-or-later)\n"
               "<https://www.gnu.org/licenses/gpl-3.0.html>\n"
               "これはフリーソフトウェアです。自由に改変・再配布することができます。\n"
               "法律で認められる範囲において、一切の保証はありません。\n",
    .unknownOption = "kalimora: 知らないオプションです: %1\n",
    .unknownOptions = "kalimora: 知らないオプションがあります: %1\n",
    .unexpectedArgument =
        "kalimora: 余分な引数があります: %1\n"
        "(ファイル名は指定できません。データファイルはウィンドウから開いてください。)\n",
    .badValue = "kalimora: オプションの書き方が正しくありません: %1\n",
    .tryHelp = "使えるオプションは kalimora --help で確かめられます。\n",
};

// The result refers to a constant with static lifetime, so callers may keep the reference.
const AnswerTexts& TextsFor(AnswerLanguage language) {
    return language == AnswerLanguage::Japanese ? kJapanese : kEnglish;
}

QString Text(const char* text) { return QString::fromUtf8(text); }

// Qt 6's own options: QGuiApplication's and QApplication's, and those that
// the X11 platform takes (-display, -name, -visual, -nograb, -dograb, and
// -geometry, -title and -icon, which Qt reads on X11 only). The test
// qt_options_consumed checks that a QApplication really takes each of them.
constexpr std::array kQtOptions = {
    QtOption{"platform", true},
    QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},
    QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true},
    QtOption{"qwindowicon", true},
    QtOption{"qwindowtitle", true},
    QtOption{"session", true},
    QtOption{"style", true},
    QtOption{"stylesheet", true},
    QtOption{"qmljsdebugger", true},
    QtOption{"display", true},
    QtOption{"geometry", true},
    QtOption{"title", true},
    QtOption{"icon", true},
    QtOption{"name", true},
    QtOption{"visual", true},
    QtOption{"reverse", false},
    QtOption{"widgetcount", false},
    QtOption{"testability", false},
    QtOption{"nograb", false},
    QtOption{"dograb", false},
};

// An unknown option as the user wrote it ("-x", "--bogus"), value left out.
QString AsWritten(const QString& name, const QStringList& arguments) {
    // Index 0 is the program's name, so the search starts at 1.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // After a bare "--" the parser takes everything as positional, so no option can be found
        // beyond it.
        if (argument == QStringLiteral("--")) break;
        if (!argument.startsWith(u'-')) continue;
        const QString written = argument.section(u'=', 0, 0);
        // The parser reports names without dashes, so they are stripped before comparing:
        // "--bogus=3" is cut to "--bogus", compared as "bogus", and returned as "--bogus".
        QString bare = written;
        while (bare.startsWith(u'-')) bare.remove(0, 1);
        if (bare == name) return written;
    }
    // When no argument matches, the dashes are rebuilt from the length of the name: "x" gives "-x"
    // and "bogus" gives "--bogus".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The hint is appended directly, so the text passed in must already end in a new line.
CommandLineRequest Refusal(const QString& text, const AnswerTexts& texts) {
    return {CommandLineRequest::Action::Refuse, text + Text(texts.tryHelp), kCommandLineErrorExitCode};
}

}  // namespace

AnswerLanguage AnswerLanguageFor(const QStringList& uiLanguages) {
    if (uiLanguages.isEmpty()) return AnswerLanguage::English;
    // "ja", "ja-JP", "ja_JP.UTF-8", "ja-Jpan-JP": the language comes first.
    const QString first = uiLanguages.first();
    // The cuts are made in turn: "ja_JP.UTF-8" becomes "ja_JP.UTF", then "ja", and the last cut
    // changes nothing. "C.UTF-8" becomes "C.UTF", stays so, then ends as "C", which gives English.
    const QString language = first.section(u'-', 0, 0).section(u'_', 0, 0).section(u'.', 0, 0);
    return language.compare(QStringLiteral("ja"), Qt::CaseInsensitive) == 0 ? AnswerLanguage::Japanese
                                                                            : AnswerLanguage::English;
}

AnswerLanguage SystemAnswerLanguage() { return AnswerLanguageFor(QLocale::system().uiLanguages()); }

// The span views a constant array with static lifetime, so it stays valid for the whole run.
std::span<const QtOption> QtOptions() { return kQtOptions; }

CommandLineRequest ReadCommandLine(const QStringList& arguments, AnswerLanguage language) {
    const AnswerTexts& texts = TextsFor(language);
    QCommandLineParser parser;
    // "-platform", "-style": Qt's options have one dash and a long name.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const QtOption& qtOption : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qtOption.name));
        // A value name makes the parser take the next argument as the value. Without it, "-style
        // fusion" would leave "fusion" as a positional argument and the command line would be
        // refused.
        if (qtOption.takesValue) option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // Returns early for the program's name alone, and also for an empty list, which parse() does
    // not expect.
    if (arguments.size() <= 1) return {};

    // parse() only reports its result, whereas process() would print messages and exit by itself.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // No unknown name means that a known option was misused, such as "--help=x" or a final
        // "-style" with no value. If both kinds of error occur, the unknown options are the ones
        // reported.
        if (unknown.isEmpty()) return Refusal(Text(texts.badValue).arg(parser.errorText()), texts);
        QStringList written;
        for (const QString& name : unknown) written.append(AsWritten(name, arguments));
        const char* text = written.size() == 1 ? texts.unknownOption : texts.unknownOptions;
        return Refusal(Text(text).arg(written.join(QStringLiteral(", "))), texts);
    }
    // Arguments after "--" count as positional too, so "kalimora -- --help" is refused.
    if (!parser.positionalArguments().isEmpty()) {
        return Refusal(Text(texts.unexpectedArgument).arg(parser.positionalArguments().join(u' ')), texts);
    }
    // Help is tested first, so it wins when --version is given as well.
    if (parser.isSet(help)) return {CommandLineRequest::Action::ShowHelp, Text(texts.help), 0};
    if (parser.isSet(version)) return {CommandLineRequest::Action::ShowVersion, Text(texts.version), 0};
    // Only Qt's options were given: the default request opens the window.
    return {};
}

}  // namespace kalimora
