// The command line lets Qt's own options through because a QApplication takes
// them out of the arguments. This checks that it really does, for every
// option on the program's list, on the X11 platform (run in Xvfb): an option
// on the list that Qt no longer takes would reach the window unread. (An
// option that a later Qt adds is refused until it is put on the list.)
#include <QApplication>
#include <QByteArray>
#include <QLibraryInfo>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// A value each option takes without harm in a test.
QByteArray ValueFor(const char* name) {
    const std::string option = name;
    if (option == "platform") return "xcb";
    if (option == "platformpluginpath")
        return QLibraryInfo::path(QLibraryInfo::PluginsPath).toLocal8Bit() + "/platforms";
    if (option == "display") return qgetenv("DISPLAY");
    if (option == "qwindowgeometry" || option == "geometry") return "320x200+10+10";
    if (option == "style") return "Fusion";
    if (option == "visual") return "33";
    if (option == "qmljsdebugger") return "port:0,block";
    return "kalimora-test";
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 1 || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "usage: run with no arguments inside an X server (xvfb-run)\n");
        return 1;
    }
    std::vector<QByteArray> words{argv[0]};
    for (const kalimora::QtOption& option : kalimora::QtOptions()) {
        // -plugin and -testability load libraries; -session asks the session
        // manager. They are checked by name: Qt takes them before it acts.
        words.push_back(QByteArray("-") + option.name);
        if (option.takesValue) words.push_back(ValueFor(option.name));
    }
    QStringList given;
    for (const QByteArray& word : words) given.append(QString::fromLocal8Bit(word));
    const kalimora::CommandLineRequest request = kalimora::ReadCommandLine(given, kalimora::AnswerLanguage::English);
    if (request.action != kalimora::CommandLineRequest::Action::OpenWindow) {
        std::fprintf(stderr, "the program does not let Qt's options through:\n%s", qPrintable(request.text));
        return 1;
    }

    std::vector<char*> pointers;
    for (QByteArray& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    int count = static_cast<int>(words.size());
    QApplication app(count, pointers.data());
    const QStringList left = QCoreApplication::arguments();
    if (left.size() != 1) {
        std::fprintf(stderr, "Qt left these options in the command line: %s\n",
                     qPrintable(left.mid(1).join(QLatin1Char(' '))));
        return 1;
    }
    std::printf("Qt took all %zu options\n", kalimora::QtOptions().size());
    return 0;
}
