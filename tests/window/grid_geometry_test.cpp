// No value is ever cut short: in every grid of the window (layer, weight and
// data pages), each value cell shows its whole text in the grid's own font,
// whatever the value's magnitude; a text wider than the grid's room makes the
// grid scroll sideways instead.
#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/training.h"
#include "scripted_dialogs.h"
#include "window/cell_presentation.h"
#include "window/fonts.h"
#include "window/main_window.h"

using namespace kalimora;

namespace {

enum class Kind { Layers, Weights, Data };

// The room the delegate leaves beside a text (its margin on either side).
int TextMargin(const FlexGrid* grid) {
    return 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
}

int TextWidth(const FlexGrid* grid, const QString& text) {
    return static_cast<int>(std::ceil(QFontMetricsF(grid->font()).horizontalAdvance(text)));
}

// One data row of four values, all x.
DataMatrix OneRowOf(double x) {
    DataMatrix data;
    data.RowUpper = 0;
    data.ColumnUpper = 3;
    data.Values.assign(4, x);
    return data;
}

}  // namespace

class GridGeometryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainModule> module;
    std::unique_ptr<testing::ScriptedDialogs> dialogs;
    std::unique_ptr<MainWindow> window;

    // Every layer, weight and data value x, and both data files loaded, so
    // that the teach layer shows its values too (the inputs match the row).
    void ShowEverywhere(double x) {
        InstallDataSet(*module, DataSet::Study, OneRowOf(x));
        InstallDataSet(*module, DataSet::Teach, OneRowOf(x));
        for (LayerVector* layer : {&module->MatrixInputLayer, &module->MatrixHiddenLayer, &module->MatrixOutputLayer,
                                   &module->MatrixResultLayer})
            layer->fill(x);
        for (WeightMatrix* weights : {&module->MatrixInputHiddenWeight, &module->MatrixHiddenOutputWeight})
            std::fill(weights->data(), weights->data() + kCapacity * kCapacity, x);
        window->DataFilesPage->ShowStudyData();
        window->DataFilesPage->ShowTeachData();
        window->WeightMatricesPage->ShowWeightMatrices();
        window->LayerValuesPage->ShowLayerValues();
    }

    QList<FlexGrid*> Grids(Kind kind) const {
        switch (kind) {
        case Kind::Layers: {
            const LayerPage* p = window->LayerValuesPage;
            return {p->MatrixInputLayerFlexGrid, p->MatrixHiddenLayerFlexGrid, p->MatrixOutputLayerFlexGrid,
                    p->MatrixResultLayerFlexGrid, p->MatrixTeachLayerFlexGrid};
        }
        case Kind::Weights:
            return {window->WeightMatricesPage->MatrixInputHiddenWeightFlexGrid,
                    window->WeightMatricesPage->MatrixHiddenOutputWeightFlexGrid};
        case Kind::Data:
            return {window->DataFilesPage->MatrixStudyDataFlexGrid, window->DataFilesPage->MatrixTeachDataFlexGrid};
        }
        return {};
    }

    static Page PageOf(Kind kind) {
        return kind == Kind::Layers ? Page::Layers : kind == Kind::Weights ? Page::Weights : Page::Data;
    }

    // Empty when the cell's whole text can be seen: in view whole after
    // scrolling to it, or, for a cell wider than the view, at its left and
    // its right end in turn by scrolling sideways. Else what is wrong.
    static QString CutIn(FlexGrid* grid, int row, int col) {
        const QModelIndex index = grid->model()->index(row - 1, col - 1);
        const QString text = grid->TextAt(row, col);
        const QString where = QStringLiteral("%1 row %2 col %3 (%4): ").arg(grid->objectName()).arg(row).arg(col).arg(text);
        const int needed = TextWidth(grid, text) + TextMargin(grid);
        QScrollBar* sideways = grid->horizontalScrollBar();
        grid->scrollTo(index);
        QApplication::processEvents();
        const QRect view = grid->viewport()->rect();
        QRect cell = grid->visualRect(index);
        if (cell.width() < needed) return where + QStringLiteral("the cell is %1 of %2 pixels wide").arg(cell.width()).arg(needed);
        if (cell.width() <= view.width()) {
            const QRect shown = cell.intersected(view);
            if (shown.width() < needed) {
                return where + QStringLiteral("%1 of %2 pixels in view").arg(shown.width()).arg(needed);
            }
            const QFontMetrics metrics(grid->font());
            if (metrics.elidedText(text, Qt::ElideRight, shown.width() - TextMargin(grid)) != text)
                return where + "elided";
            return {};
        }
        // Wider than the view: a scroll bar to reach both ends.
        if (!sideways->isVisible()) return where + "wider than the view, yet no horizontal scroll bar";
        const int left = sideways->value() + cell.left();
        const int right = left + cell.width() - view.width();
        if (left < sideways->minimum() || right > sideways->maximum())
            return where + QStringLiteral("the scroll bar reaches %1 to %2, the cell needs %3 to %4")
                               .arg(sideways->minimum())
                               .arg(sideways->maximum())
                               .arg(left)
                               .arg(right);
        sideways->setValue(left);
        cell = grid->visualRect(index);
        if (cell.left() != 0) return where + QStringLiteral("its left end stays at %1").arg(cell.left());
        sideways->setValue(right);
        cell = grid->visualRect(index);
        if (cell.right() != view.right()) return where + QStringLiteral("its right end stays at %1").arg(cell.right());
        return {};
    }

private slots:
    void initTestCase() { InstallFonts(); }

    void init() {
        module = std::make_unique<MainModule>();
        module->Random.Seed(5);
        dialogs = std::make_unique<testing::ScriptedDialogs>();
        window = std::make_unique<MainWindow>(*module, *dialogs);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() {
        window.reset();
        module.reset();
    }

    void everyValueShowsWhole_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<double>("value");
        const struct {
            const char* name;
            Kind kind;
        } kinds[] = {{"layers", Kind::Layers}, {"weights", Kind::Weights}, {"data", Kind::Data}};
        // 1e300 has 301 integer digits: wider than any grid, seen by scrolling.
        const struct {
            const char* name;
            double value;
        } values[] = {{"-0.5", -0.5}, {"-11.8553", -11.8553}, {"123456.7", 123456.7}, {"-1e15", -1e15}, {"1e300", 1e300}};
        for (const auto& k : kinds) {
            for (const auto& v : values) QTest::newRow((std::string(k.name) + " " + v.name).c_str()) << k.kind << v.value;
        }
    }
    void everyValueShowsWhole() {
        QFETCH(Kind, kind);
        QFETCH(double, value);
        ShowEverywhere(value);
        window->SelectPage(PageOf(kind));
        QApplication::processEvents();
        for (FlexGrid* grid : Grids(kind)) {
            QVERIFY2(grid->model()->rowCount() > 0, qPrintable(grid->objectName() + " shows no values"));
            const int sceneWidth = grid->horizontalHeader()->length();
            const int viewWidth = grid->viewport()->width();
            bool tooWide = false;
            for (int row = 1; row < grid->Rows(); ++row) {
                for (int col = 1; col <= grid->model()->columnCount(); ++col) {
                    const QString cut = CutIn(grid, row, col);
                    QVERIFY2(cut.isEmpty(), qPrintable(cut));
                }
            }
            for (int col = 1; col <= grid->model()->columnCount(); ++col)
                tooWide = tooWide || TextWidth(grid, grid->TextAt(1, col)) + TextMargin(grid) > viewWidth;
            // A sideways scroll only where the columns pass the grid's width,
            // and in a layer grid only for a text that passes it.
            QCOMPARE(grid->horizontalScrollBar()->maximum() > 0, sceneWidth > viewWidth);
            if (kind == Kind::Layers) QCOMPARE(grid->horizontalScrollBar()->isVisible(), tooWide);
        }
    }
};

QTEST_MAIN(GridGeometryTest)
#include "grid_geometry_test.moc"
