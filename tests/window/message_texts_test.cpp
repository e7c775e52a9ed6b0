// The words of every engine message, written out here rather than taken
// from texts.h, so that a slip in the table shows: in the error box and in
// the status line, where the pass counter's number follows its text.
#include <QTest>

#include <memory>
#include <set>

#include "engine/main_module.h"
#include "scripted_dialogs.h"
#include "window/fonts.h"
#include "window/main_window.h"
#include "window/texts.h"
#include "window_test.h"

using namespace kalimora;

namespace {

// One row of the expected table: a message code and the UTF-8 text it must give.
struct Words {
    Message message;
    const char* text;
};

// The three NotWhole texts differ from their NotPositive ones only by a second 。 at the end, and
// the counter's text ends in a space so that the number can follow directly. Tidying either here
// makes its row fail.
const Words kEveryMessage[] = {
    {Message::InputHiddenOverflow, "入力層から中間層を計算するときにエラーが起きました。"},
    {Message::HiddenOutputOverflow, "中間層から出力層を計算するときにエラーが起きました。"},
    {Message::OutputHiddenUpdateOverflow, "出力層と中間層の重み行列を更新するときにエラーが起きました。"},
    {Message::HiddenInputUpdateOverflow, "中間層と入力層の重み行列を更新するときにエラーが起きました。"},
    {Message::NoStudyData, "学習データが読み込まれていません。"},
    {Message::NoTeachData, "教師信号データが読み込まれていません。"},
    {Message::RowCountMismatch, "学習データと教師信号データの登録個数が異なります。"},
    {Message::AutoStudyStart, "自動学習を開始します。"},
    {Message::AutoStudyCounter, "自動学習を行っています。しばらくお待ちください...  学習ループカウンター: "},
    {Message::AutoStudyEnd, "自動学習を終了しました。"},
    {Message::InputCountNotPositive, "入力層のニューロン数は正の整数を指定してください。"},
    {Message::InputCountTooMany, "入力層のニューロン数が多すぎます。"},
    {Message::InputCountNotWhole, "入力層のニューロン数は正の整数を指定してください。。"},
    {Message::HiddenCountNotPositive, "中間層のニューロン数は正の整数を指定してください。"},
    {Message::HiddenCountTooMany, "中間層のニューロン数が多すぎます。"},
    {Message::HiddenCountNotWhole, "中間層のニューロン数は正の整数を指定してください。。"},
    {Message::OutputCountNotPositive, "出力層のニューロン数は正の整数を指定してください。"},
    {Message::OutputCountTooMany, "出力層のニューロン数が多すぎます。"},
    {Message::OutputCountNotWhole, "出力層のニューロン数は正の整数を指定してください。。"},
    {Message::ThresholdOutOfRange, "閾値は0以上1以下を指定してください。"},
    {Message::PassCountNotPositive, "自動学習回数は正の整数を指定してください。"},
    {Message::PassCountTooMany, "自動学習回数が多すぎます。"},
    {Message::CoefficientNotPositive, "重み更新計算の係数は正の値を指定してください。"},
    {Message::CoefficientTooLarge, "重み更新計算の係数が大きすぎます。"},
};

}  // namespace

// The tests share one window, opened before the first and closed after the last, so whatever a
// test reads from it or from dialogs may still hold an earlier row's traces.
class MessageTextsTest : public testing::WindowTest {
    Q_OBJECT

private slots:
    void initTestCase() {
        InstallFonts();
        OpenWindow(0, false);
    }
    void cleanupTestCase() { CloseWindow(); }

    // Distinct codes, as many as kMessageCount and the highest one less, leave no gap as long as
    // none is negative: the 24 rows here must reach code 23. A message added without a row fails
    // the count.
    void everyMessageHasOneRow() {
        std::set<int> codes;
        for (const Words& w : kEveryMessage) {
            const int code = static_cast<int>(w.message);
            QVERIFY2(codes.insert(code).second, qPrintable(QStringLiteral("message %1 twice").arg(code)));
        }
        QCOMPARE(static_cast<int>(codes.size()), kMessageCount);
        QCOMPARE(*codes.rbegin(), kMessageCount - 1);
    }

    void theWindowSaysEachMessagesWords_data() {
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("text");
        // Each row is named by its code, so a failure tells which message it was. The code travels
        // as a plain int, which needs no metatype, and is cast back in the test.
        for (const Words& w : kEveryMessage)
            QTest::newRow(qPrintable(QString::number(static_cast<int>(w.message))))
                << static_cast<int>(w.message) << QString::fromUtf8(w.text);
    }
    void theWindowSaysEachMessagesWords() {
        QFETCH(int, message);
        QFETCH(QString, text);
        const auto code = static_cast<Message>(message);
        QCOMPARE(QString::fromUtf8(texts::MessageText(code)), text);

        // Both lists gather entries from row to row; emptied here, they must hold exactly the one
        // entry that ShowError adds.
        dialogs->errorBoxes.clear();
        dialogs->stopOffered.clear();
        window->ShowError(code);
        QCOMPARE(dialogs->errorBoxes, QStringList{text});
        QCOMPARE(dialogs->stopOffered, QList<bool>{false});

        // Only the pass counter shows its number, in digits no locale groups.
        window->SetStatus(code, 1000);
        // Every message is given the same 1000, so one that takes no number must drop it.
        QCOMPARE(window->StatusText(), TakesNumber(code) ? text + QStringLiteral("1000") : text);
    }

    // From three digits down to one, each text must replace the last one whole: a digit left over
    // from 100 would show after 10.
    void theCounterCountsDown() {
        for (int pass : {100, 10, 1}) {
            window->SetStatus(Message::AutoStudyCounter, pass);
            QCOMPARE(window->StatusText(),
                     QStringLiteral("自動学習を行っています。しばらくお待ちください...  学習ループカウンター: %1")
                         .arg(pass));
        }
    }
};

QTEST_MAIN(MessageTextsTest)
#include "message_texts_test.moc"
