// What a screen reader learns from the window through Qt's accessibility
// interface: the names of the grids, boxes, buttons and the status line, and
// the text of grid cells. Events (the announcement of a new status text, a
// refilled grid) need a live accessibility bridge, which the offscreen
// platform lacks; tests/gui/atspi_test.sh checks them on the desktop bus.
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>

#include "engine/teach_lookup.h"
#include "scripted_dialogs.h"
#include "window_test.h"
#include "window/cell_presentation.h"
#include "window/explanations.h"
#include "window/fonts.h"
#include "window/main_window.h"
#include "window/texts.h"

using namespace kalimora;

namespace {

// The interface belongs to Qt's accessibility cache, so callers must not delete it. Qt gives null
// for a null object or one without an interface, and the helpers and tests here mostly dereference
// the result directly.
QAccessibleInterface* Accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }
QString Name(QObject* object) { return Accessible(object)->text(QAccessible::Name); }

// The names of a cell's header cells. Qt makes these afresh for every call
// and keeps no hold of them, so the caller hands them to the accessibility
// cache to be deleted.
QStringList HeaderNames(const QList<QAccessibleInterface*>& headers) {
    QStringList names;
    // The name is read before the interface is deleted. Once this returns, the pointers in the
    // caller's list are dangling, so a list can be passed in only once, and the callers hand over
    // a temporary.
    for (QAccessibleInterface* header : headers) {
        names << header->text(QAccessible::Name);
        // deleteAccessibleInterface takes an id, not a pointer. uniqueId supplies it, entering the
        // interface in the cache first if it isn't there yet.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(header));
    }
    return names;
}

}  // namespace

// QTest runs the private slots as tests, while the helpers above them are plain private members
// and are not run. init and cleanup surround each test function, and each row of a data-driven
// one, so a test begins with a newly opened window.
class AccessibilityTest : public testing::WindowTest {
    Q_OBJECT


    template <typename T>
    T* Child(const QString& name) {
        // The search goes through all descendants and needs both the object name and the type T to
        // match. A miss ends the whole run in qFatal, which is why callers use the result without
        // a null check.
        T* child = window->findChild<T*>(name);
        if (child == nullptr) qFatal("no child %s", qPrintable(name));
        return child;
    }
    // The status line's text as a screen reader finds it: the name of the
    // one text object inside the status bar.
    QString StatusAsRead() {
        QAccessibleInterface* line = Accessible(window->StatusBar());
        // Looks at direct children and takes the first with the StaticText role. If there is none,
        // the placeholder below is returned, so a comparison fails with a readable text instead of
        // a crash.
        for (int i = 0; i < line->childCount(); ++i) {
            if (line->child(i)->role() == QAccessible::StaticText) return line->child(i)->text(QAccessible::Name);
        }
        return QStringLiteral("(no text object)");
    }
    // Loads a study and a teach file (s.csv, t.csv) through the menu.
    void Load(const QByteArray& study, const QByteArray& teach) {
        // The study file goes first, then the teach file, each through its own menu action. The
        // file names matter beyond this helper: the explanations of data cells are compared with
        // texts built from "s.csv" and "t.csv".
        for (const auto& [name, text, action] : {std::tuple{"s.csv", study, window->MenuOpenStudyData()},
                                                 std::tuple{"t.csv", teach, window->MenuOpenTeachData()}}) {
            const QString path = files.filePath(QString::fromLatin1(name));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
            // Closing writes out what QFile still buffers, so that the window reads the complete
            // file when the action is triggered.
            file.close();
            // The answer is queued before the trigger because the menu action asks for the path
            // while trigger() is still running.
            dialogs->openAnswers.push_back(path);
            action->trigger();
        }
        // A file that was refused would leave the grids without the expected cells, so this check
        // reports the cause before later comparisons fail on its effects.
        QVERIFY(dialogs->errorBoxes.isEmpty());
    }
    // One directory serves all tests in the class and is removed with the test object. A later
    // Load reuses the names, and opening with WriteOnly truncates, so nothing of an earlier file
    // remains.
    QTemporaryDir files;

private slots:
    // Runs once before the first init, so the fonts are installed before any window of these tests
    // is opened.
    void initTestCase() { InstallFonts(); }

    void init() {
        OpenWindow(7);
        // Tests that ask whether a widget is visible, or how wide its columns are, need a window
        // that has really been shown.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { CloseWindow(); }

    // The column names must match the names given to QFETCH in the test of the same name. QString
    // columns suit the string literals below, as QTest stores a const char* in a row as a QString.
    void gridsAreNamedAfterTheirFrames_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("name");
        QTest::newRow("input") << "MatrixInputLayerFlexGrid" << texts::kInputLayerCaption;
        QTest::newRow("hidden") << "MatrixHiddenLayerFlexGrid" << texts::kHiddenLayerCaption;
        QTest::newRow("output") << "MatrixOutputLayerFlexGrid" << texts::kOutputLayerCaption;
        QTest::newRow("result") << "MatrixResultLayerFlexGrid" << texts::kResultLayerCaption;
        QTest::newRow("teach") << "MatrixTeachLayerFlexGrid" << texts::kTeachLayerCaption;
        QTest::newRow("input-hidden weights") << "MatrixInputHiddenWeightFlexGrid" << texts::kInputHiddenWeightCaption;
        QTest::newRow("hidden-output weights")
            << "MatrixHiddenOutputWeightFlexGrid" << texts::kHiddenOutputWeightCaption;
        QTest::newRow("study data") << "MatrixStudyDataFlexGrid" << texts::kStudyDataCaption;
        QTest::newRow("teach data") << "MatrixTeachDataFlexGrid" << texts::kTeachDataCaption;
    }
    void gridsAreNamedAfterTheirFrames() {
        QFETCH(QString, grid);
        QFETCH(QString, name);
        auto* g = Child<FlexGrid>(grid);
        QCOMPARE(Name(g), name);
        // The first comparison ties the name to the caption constant, this one to the title on
        // screen. The cast yields null unless the group box is the grid's direct parent, so the
        // grid cannot move into a nested container without changing this line.
        QCOMPARE(Name(g), qobject_cast<QGroupBox*>(g->parentWidget())->title());
        QCOMPARE(Accessible(g)->role(), QAccessible::Table);
        QVERIFY(Accessible(g)->tableInterface() != nullptr);
    }

    void boxesAreNamedByTheirCaptions_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("name");
        QTest::newRow("input count") << "MatrixInputSizeTextBox" << texts::kInputCountCaption;
        QTest::newRow("hidden count") << "MatrixHiddenSizeTextBox" << texts::kHiddenCountCaption;
        QTest::newRow("output count") << "MatrixOutputSizeTextBox" << texts::kOutputCountCaption;
        QTest::newRow("threshold") << "ThresholdTextBox" << texts::kThresholdCaption;
        QTest::newRow("passes") << "AutoStudyLoopTextBox" << texts::kPassCountCaption;
        QTest::newRow("coefficient") << "WeightCoefficientTextBox" << texts::kCoefficientCaption;
    }
    void boxesAreNamedByTheirCaptions() {
        QFETCH(QString, box);
        QFETCH(QString, name);
        auto* b = Child<QLineEdit>(box);
        QAccessibleInterface* a = Accessible(b);
        QCOMPARE(a->role(), QAccessible::EditableText);
        QCOMPARE(a->text(QAccessible::Name), name);
        // The caption is tied to its box, so that a reader can go between them.
        const auto labels = window->SettingsValuesPage()->findChildren<QLabel*>();
        // A label's buddy is the widget it captions, and Qt derives the Label relation checked
        // below from it. A caption merely placed beside the box would not be found.
        const auto caption = std::find_if(labels.begin(), labels.end(), [b](QLabel* l) { return l->buddy() == b; });
        QVERIFY(caption != labels.end());
        QCOMPARE((*caption)->text(), name);
        const auto labels_of_box = a->relations(QAccessible::Label);
        // Exactly one label may claim the box. Each entry pairs an interface with its relation, so
        // first->object() is the label widget itself and must be the caption found above.
        QCOMPARE(labels_of_box.size(), 1);
        QCOMPARE(labels_of_box.front().first->object(), *caption);
        QVERIFY(!a->text(QAccessible::Description).isEmpty());  // the explanation next to the box
        // The value is the box's text, not its name.
        window->SelectPage(Page::Settings);
        QCOMPARE(a->text(QAccessible::Value), b->text());
    }

    void buttonsAreNamed_data() {
        QTest::addColumn<int>("index");  // toolbar button, or 0 for the save button
        QTest::addColumn<QString>("name");
        QTest::newRow("open study") << 1 << texts::kOpenStudyDataTip;
        QTest::newRow("open teach") << 2 << texts::kOpenTeachDataTip;
        QTest::newRow("reset weights") << 4 << texts::kResetWeightsTip;
        QTest::newRow("forward") << 6 << texts::kForwardTip;
        QTest::newRow("backward") << 7 << texts::kBackwardTip;
        QTest::newRow("auto study") << 9 << texts::kAutoStudyTip;
        QTest::newRow("save settings") << 0 << texts::kSaveSettingsButton;
    }
    void buttonsAreNamed() {
        QFETCH(int, index);
        QFETCH(QString, name);
        // Index 0 selects the button on the settings page. Any other index goes from the toolbar's
        // action to the widget the toolbar made for it: index 4 gives the button of Button(4),
        // whose name must be the reset weights tip.
        QWidget* button = index == 0 ? static_cast<QWidget*>(window->SettingsValuesPage()->SettingCompleteCommandButton)
                                     : window->ToolbarButtons()->widgetForAction(window->ToolbarButtons()->Button(index));
        QVERIFY(button != nullptr);
        QAccessibleInterface* a = Accessible(button);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), name);
        // A screen reader presses a button through this interface, so a right name alone is not
        // enough: the press action has to be offered too.
        QVERIFY(a->actionInterface() != nullptr);
        QVERIFY(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    // Nothing a user works with is left without a name, or with the
    // programmer's name for it.
    void everyGridBoxAndButtonHasAJapaneseName() {
        QList<QWidget*> controls;
        for (auto* w : window->findChildren<FlexGrid*>()) controls << w;
        for (auto* w : window->findChildren<QLineEdit*>()) controls << w;
        for (auto* w : window->findChildren<QPushButton*>()) controls << w;
        for (auto* w : window->ToolbarButtons()->findChildren<QToolButton*>()) {
            // A toolbar also owns tool buttons that stand for no action, such as the extension
            // button for overflowing items. They and hidden buttons are left out, since a user
            // does not work with them.
            if (w->defaultAction() != nullptr && w->isVisible()) controls << w;
        }
        controls << window->StatusBar() << window->ToolbarButtons();
        // In the order collected: 9 grids, 7 line edits, 2 push buttons, 6 tool buttons, then the
        // status bar and the toolbar, 26 in all. The fixed total keeps an empty search from
        // passing, and a control added to the window must be counted here.
        QCOMPARE(controls.size(), 9 + 7 + 2 + 6 + 2);
        for (QWidget* w : controls) {
            const QString name = Name(w);
            QVERIFY2(!name.isEmpty(), qPrintable(w->objectName() + " has no name"));
            // Kana and the common kanji lie above U+3000, while Latin letters lie far below it. An
            // object name such as "ThresholdTextBox" therefore fails, and a mixed name passes with
            // one Japanese character.
            QVERIFY2(std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x3000; }),
                     qPrintable(w->objectName() + " is named " + name));
        }
        for (int page = 0; page < 5; ++page) QCOMPARE(Name(window->SSTab()->widget(page)), window->SSTab()->tabText(page));
    }

    void statusLineIsNamedAndReadsItsText() {
        QAccessibleInterface* line = Accessible(window->StatusBar());
        QCOMPARE(line->role(), QAccessible::StatusBar);
        QCOMPARE(line->text(QAccessible::Name), QString::fromUtf8(texts::kStatusLineName));
        // The bar's own name is a fixed label, while the changing text is the name of a child
        // object. StatusAsRead looks the child up again on each call, so the second comparison
        // sees the text just set.
        QCOMPARE(StatusAsRead(), window->StatusText());
        window->SetStatusText(texts::kReadyText);
        QCOMPARE(StatusAsRead(), QString::fromUtf8(texts::kReadyText));
    }

    void cellsExposeTheirText() {
        module->MatrixInputLayer[0] = 1.0;
        module->MatrixInputLayer[2] = -0.25;
        // The inputs were written straight into the module. The forward calculation is what brings
        // them into the grids, as the last check of this test relies on.
        window->MenuForwardCalculation()->trigger();
        // A layer grid has a third column that is never shown: a reader is
        // told of the one value column it sees.
        const struct {
            FlexGrid* grid;
            // Both counts include the header row and column: 5 by 2 is four inputs with one value
            // column, and 9 by 5 is eight hidden neurons by four inputs.
            int rows, cols;
        } grids[] = {{window->LayerValuesPage()->MatrixInputLayerFlexGrid, 5, 2},
                     {window->LayerValuesPage()->MatrixHiddenLayerFlexGrid, 9, 2},
                     {window->WeightMatricesPage()->MatrixInputHiddenWeightFlexGrid, 9, 5}};
        for (const auto& g : grids) {
            QAccessibleTableInterface* table = Accessible(g.grid)->tableInterface();
            QCOMPARE(table->rowCount(), g.rows - 1);  // the header row and column are headers, not cells
            QCOMPARE(table->columnCount(), g.cols - 1);
            for (int r = 1; r < g.rows; ++r) {
                for (int c = 1; c < g.cols; ++c) {
                    // Grid coordinates start with the headers at 0 and table coordinates with the
                    // first value cell, hence the shift by one: grid cell (1, 1) is table cell (0,
                    // 0).
                    QAccessibleInterface* cell = table->cellAt(r - 1, c - 1);
                    QVERIFY(cell != nullptr);
                    QCOMPARE(cell->text(QAccessible::Name), g.grid->TextAt(r, c));
                }
            }
            QAccessibleTableCellInterface* first = table->cellAt(0, 0)->tableCellInterface();
            QCOMPARE(HeaderNames(first->rowHeaderCells()), QStringList{"1"});
            QCOMPARE(HeaderNames(first->columnHeaderCells()), QStringList{g.grid->TextAt(0, 1)});
        }
        // Input index 2 is grid row 3 and table row 2, and its value -0.25 is shown with seven
        // decimals.
        QCOMPARE(Accessible(window->LayerValuesPage()->MatrixInputLayerFlexGrid)
                     ->tableInterface()
                     ->cellAt(2, 0)
                     ->text(QAccessible::Name),
                 QStringLiteral("-0.2500000"));
    }

    // A reader is told of the columns a user sees: a layer grid's third
    // column, never shown, is not one of them.
    void tablesReportTheColumnsInView() {
        // Without loaded files the data grids are empty tables, and the checks for a visible
        // column and a first cell below would fail for them.
        Load("1,0.5,0,1\n0,0,1,1\n", "1,0,0.25,0\n0,1,0,0\n");
        int layers = 0;
        const auto grids = window->findChildren<FlexGrid*>();
        QCOMPARE(grids.size(), 9);
        for (FlexGrid* grid : grids) {
            const bool layer = window->LayerValuesPage()->isAncestorOf(grid);
            // The page holding the grid is brought to the front and pending events are processed,
            // so that column widths are measured after layout.
            window->SelectPage(layer                                          ? Page::Layers
                               : window->WeightMatricesPage()->isAncestorOf(grid) ? Page::Weights
                                                                                 : Page::Data);
            QApplication::processEvents();
            int seen = 0;
            // Counts what a user can see: a column must be neither hidden nor of zero width. The
            // table interface has to report this number, not the model's column count.
            for (int c = 0; c < grid->horizontalHeader()->count(); ++c)
                seen += !grid->isColumnHidden(c) && grid->columnWidth(c) > 0 ? 1 : 0;
            QAccessibleTableInterface* table = Accessible(grid)->tableInterface();
            QVERIFY2(seen > 0, qPrintable(grid->objectName()));
            QCOMPARE(table->columnCount(), seen);
            QCOMPARE(table->rowCount(), grid->Rows() - 1);
            if (layer) {
                QCOMPARE(table->columnCount(), 1);
                ++layers;
            }
            // The last column's cells are there to read, and none past them.
            QVERIFY(table->cellAt(0, seen - 1) != nullptr);
            QCOMPARE(table->cellAt(0, seen - 1)->text(QAccessible::Name), grid->TextAt(1, seen));
        }
        QCOMPARE(layers, 5);
    }

    // Each cell's explanation, the text of its tool tip, is its description.
    void cellsAreDescribedByTheirExplanations() {
        Load("1,0.5,0,1\n", "1,0,0.25,0\n");
        // Set after loading and before the calculation. The expected explanations below are
        // computed from the module after the calculation, so they describe the same state as the
        // cells.
        module->MatrixInputLayer[1] = -0.25;
        window->MenuForwardCalculation()->trigger();
        const struct {
            FlexGrid* grid;
            // Grid coordinates, headers included, whereas the Explain functions count from 0: row
            // 2 goes with input index 1, and row 8 with hidden index 7.
            int row, col;
            std::string explanation;
        } cells[] = {
            {window->LayerValuesPage()->MatrixInputLayerFlexGrid, 2, 1, ExplainInput(*module, 1)},
            {window->LayerValuesPage()->MatrixHiddenLayerFlexGrid, 8, 1, ExplainHidden(*module, 7)},
            {window->LayerValuesPage()->MatrixTeachLayerFlexGrid, 1, 1, ExplainTeach(*module, FindTeachRow(*module), 0)},
            {window->WeightMatricesPage()->MatrixHiddenOutputWeightFlexGrid, 4, 8,
             window->WeightMatricesPage()->MatrixHiddenOutputWeightFlexGrid->model()
                 ->data(window->WeightMatricesPage()->MatrixHiddenOutputWeightFlexGrid->model()->index(3, 7),
                        Qt::ToolTipRole)
                 .toString()
                 .toStdString()},
            {window->DataFilesPage()->MatrixStudyDataFlexGrid, 1, 4, ExplainDataCell(true, "s.csv", 0, 3)},
            {window->DataFilesPage()->MatrixTeachDataFlexGrid, 1, 2, ExplainDataCell(false, "t.csv", 0, 1)},
        };
        // This entry's expected text comes from the model itself, so the loop below could not
        // notice wrong wording. Its start is checked here independently: the matrix is indexed by
        // output, then hidden neuron, so [3][7] is the weight from hidden neuron 8 to output
        // neuron 4.
        QVERIFY(QString::fromStdString(cells[3].explanation)
                    .startsWith(QStringLiteral("中間層のニューロン 8 から出力層のニューロン 4 への重み\n値 ") +
                                QString::fromStdString(FormatValue(module->MatrixHiddenOutputWeight[3][7]))));
        for (const auto& c : cells) {
            const QString expected = QString::fromStdString(c.explanation);
            QVERIFY(!expected.isEmpty());
            QAccessibleInterface* cell = Accessible(c.grid)->tableInterface()->cellAt(c.row - 1, c.col - 1);
            QCOMPARE(cell->text(QAccessible::Description), expected);
            QCOMPARE(cell->text(QAccessible::Description),
                     c.grid->model()->data(c.grid->model()->index(c.row - 1, c.col - 1), Qt::ToolTipRole).toString());
            // The header cells explain the colours.
            const QList<QAccessibleInterface*> headers = cell->tableCellInterface()->columnHeaderCells();
            QCOMPARE(headers.size(), 1);
            QCOMPARE(headers.front()->text(QAccessible::Description), QString::fromStdString(ColourLegend()));
            // As in HeaderNames, the header interface was made for this call. It is released only
            // after its description has been read.
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(headers.front()));
        }
        // Every cell of a grid has one.
        QAccessibleTableInterface* hidden =
            Accessible(window->LayerValuesPage()->MatrixHiddenLayerFlexGrid)->tableInterface();
        for (int r = 0; r < hidden->rowCount(); ++r)
            QVERIFY(hidden->cellAt(r, 0)->text(QAccessible::Description).startsWith(QStringLiteral("中間層")));
    }

    void dataGridsExposeTheLoadedFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1,0.5\n-1,0\n");
        file.close();
        // The interface is fetched before the file is loaded and kept. The same pointer must go
        // from 0 rows to 2, which shows that it follows the grid's refill and does not hold a copy
        // of the old table.
        QAccessibleTableInterface* table = Accessible(window->DataFilesPage()->MatrixStudyDataFlexGrid)->tableInterface();
        QCOMPARE(table->rowCount(), 0);  // nothing loaded: an empty table
        dialogs->openAnswers.push_back(path);
        window->MenuOpenStudyData()->trigger();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->columnCount(), 2);
        // Table coordinates are row, then column: (0, 1) is the 0.5 ending the first line of the
        // file, and (1, 0) the -1 starting the second.
        QCOMPARE(table->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("0.5000000"));
        QCOMPARE(table->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("-1.0000000"));
        // Column headers are numbered from 1, so the cell in table column 1 has the header "2".
        QCOMPARE(HeaderNames(table->cellAt(1, 1)->tableCellInterface()->columnHeaderCells()), QStringList{"2"});
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
