// The real program asked for help, its version or with a wrong command line,
// with no window system at all: no DISPLAY, no WAYLAND_DISPLAY and no
// QT_QPA_PLATFORM. It answers on the right stream with the right exit code,
// in Japanese when the locale environment asks for Japanese, and never
// reaches the point of needing a display.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#ifndef KALIMORA_PROGRAM
#error "KALIMORA_PROGRAM must name the program to run"
#endif

namespace {

// The environment of a terminal with no window system and no locale set;
// the locale variables of the case are added. LOCPATH (where the tests'
// generated locales are) is kept.
QProcessEnvironment BareEnvironment(const QStringList& settings) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name == QStringLiteral("LANG") || name == QStringLiteral("LANGUAGE") ||
            name.startsWith(QStringLiteral("LC_")) || name == QStringLiteral("DISPLAY") ||
            name == QStringLiteral("WAYLAND_DISPLAY") || name.startsWith(QStringLiteral("QT_"))) {
            environment.remove(name);
        }
    }
    for (const QString& setting : settings) {
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    }
    return environment;
}

struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

Run RunProgram(const QStringList& arguments, const QStringList& settings) {
    QProcess process;
    process.setProcessEnvironment(BareEnvironment(settings));
    process.start(QStringLiteral(KALIMORA_PROGRAM), arguments);
    Run run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool HasJapanese(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x3040 && c.unicode() <= 0x30ff) return true;  // kana
    }
    return false;
}

}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void answersWithoutAWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("locale");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("onStandardError");
        QTest::addColumn<bool>("japanese");
        QTest::addColumn<QString>("mentions");

        const QStringList none;
        const QStringList japanese{"LC_ALL=ja_JP.UTF-8"};
        QTest::newRow("help") << QStringList{"--help"} << none << 0 << false << false << "-v, --version";
        QTest::newRow("-h, C locale") << QStringList{"-h"} << QStringList{"LANG=C"} << 0 << false << false
                                      << "Usage: kalimora";
        QTest::newRow("version") << QStringList{"--version"} << QStringList{"LANG=en_US.UTF-8"} << 0 << false << false
                                 << "Kalimora 1.0.0";
        QTest::newRow("-v") << QStringList{"-v"} << none << 0 << false << false << "GPL-3.0-or-later";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << none << 2 << true << false << "--bogus";
        QTest::newRow("file name") << QStringList{"xor-study.csv"} << none << 2 << true << false << "xor-study.csv";
        QTest::newRow("error before help") << QStringList{"--help", "-z"} << none << 2 << true << false << "-z";

        // Japanese, from each variable that asks for it.
        QTest::newRow("help, LC_ALL ja") << QStringList{"--help"} << japanese << 0 << false << true << "使い方";
        QTest::newRow("version, LANG ja")
            << QStringList{"--version"} << QStringList{"LANG=ja_JP.UTF-8"} << 0 << false << true << "ライセンス";
        QTest::newRow("unknown, LC_MESSAGES ja")
            << QStringList{"--bogus"} << QStringList{"LANG=en_US.UTF-8", "LC_MESSAGES=ja_JP.UTF-8"} << 2 << true << true
            << "--bogus";
        QTest::newRow("help, LANGUAGE ja") << QStringList{"-h"} << QStringList{"LANG=en_US.UTF-8", "LANGUAGE=ja:en"}
                                           << 0 << false << true << "オプション";
        // The variable that wins decides: LC_ALL over LANG, LANGUAGE over both.
        QTest::newRow("LC_ALL C over LANG ja")
            << QStringList{"--help"} << QStringList{"LANG=ja_JP.UTF-8", "LC_ALL=C"} << 0 << false << false << "Usage";
        QTest::newRow("LANGUAGE en over LANG ja")
            << QStringList{"--version"} << QStringList{"LANG=ja_JP.UTF-8", "LANGUAGE=en"} << 0 << false << false
            << "free software";

        // Qt's options are accepted before and after, even one that asks for
        // the X11 platform that is not there: no platform is loaded.
        QTest::newRow("Qt options and help") << QStringList{"-platform", "xcb", "-style", "Fusion", "--help"}
                                             << japanese << 0 << false << true << "使い方";
        QTest::newRow("version and a Qt option")
            << QStringList{"--version", "-reverse"} << none << 0 << false << false << "Kalimora";
    }

    void answersWithoutAWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, locale);
        QFETCH(int, exitCode);
        QFETCH(bool, onStandardError);
        QFETCH(bool, japanese);
        QFETCH(QString, mentions);

        const Run run = RunProgram(arguments, locale);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, exitCode);
        const QString& answer = onStandardError ? run.err : run.out;
        const QString& other = onStandardError ? run.out : run.err;
        QVERIFY2(answer.contains(mentions), qPrintable(answer));
        QVERIFY2(other.isEmpty(), qPrintable(other));
        QVERIFY(answer.endsWith(u'\n'));
        QCOMPARE(HasJapanese(answer), japanese);
        // Sent as UTF-8: it reads back without replacement characters.
        QVERIFY(!answer.contains(QChar::ReplacementCharacter));
    }

    // Without options of its own, or with only Qt's, the program goes on to
    // its window: here, with no display, Qt stops it for want of one.
    void opensTheWindowOtherwise_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no options") << QStringList{};
        QTest::newRow("Qt options only") << QStringList{"-reverse", "-style", "Fusion", "-qwindowtitle", "--help"};
    }

    void opensTheWindowOtherwise() {
        QFETCH(QStringList, arguments);
        const Run run = RunProgram(arguments, {QStringLiteral("LANG=C")});
        QVERIFY2(run.err.contains(QStringLiteral("could not connect to display")), qPrintable(run.err));
        QVERIFY(run.status == QProcess::CrashExit || (run.exitCode != 0 && run.exitCode != 2));
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "program_test.moc"
