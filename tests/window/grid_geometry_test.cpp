// No value is ever cut short: in every grid of the window (layer, weight and
// data pages), each value cell shows its whole text in the grid's own font,
// whatever the value's magnitude; a text wider than the grid's room makes the
// grid scroll sideways instead.
#include <QApplication>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/main_module.h"
#include "scripted_dialogs.h"
#include "window_test.h"
#include "support/whole_cells.h"
#include "window/cell_presentation.h"
#include "window/fonts.h"
#include "window/main_window.h"

using namespace kalimora;

namespace {

enum class Kind { Layers, Weights, Data };

// One data row of four values, all x.
DataMatrix OneRowOf(double x) {
    DataMatrix data;
    data.RowUpper = 0;
    data.ColumnUpper = 3;
    data.Values.assign(4, x);
    return data;
}

}  // namespace

class GridGeometryTest : public testing::WindowTest {
    Q_OBJECT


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
        window->DataFilesPage()->ShowStudyData();
        window->DataFilesPage()->ShowTeachData();
        window->WeightMatricesPage()->ShowWeightMatrices();
        window->LayerValuesPage()->ShowLayerValues();
    }

    QList<FlexGrid*> Grids(Kind kind) const {
        switch (kind) {
        case Kind::Layers: {
            const LayerPage* p = window->LayerValuesPage();
            return {p->MatrixInputLayerFlexGrid, p->MatrixHiddenLayerFlexGrid, p->MatrixOutputLayerFlexGrid,
                    p->MatrixResultLayerFlexGrid, p->MatrixTeachLayerFlexGrid};
        }
        case Kind::Weights:
            return {window->WeightMatricesPage()->MatrixInputHiddenWeightFlexGrid,
                    window->WeightMatricesPage()->MatrixHiddenOutputWeightFlexGrid};
        case Kind::Data:
            return {window->DataFilesPage()->MatrixStudyDataFlexGrid, window->DataFilesPage()->MatrixTeachDataFlexGrid};
        }
        return {};
    }

    // Every layer grid shows its values and its header whole, with no
    // sideways scroll; the frames have grown to their grids, side by side,
    // and the page scrolls sideways where they pass its width.
    void CheckLayerPageShowsEveryValueWhole() {
        QApplication::processEvents();
        QRect previous;
        const QWidget* canvas = nullptr;
        for (FlexGrid* grid : Grids(Kind::Layers)) {
            const QString hidden = testing::ValuesHiddenIn(grid);
            QVERIFY2(hidden.isEmpty(), qPrintable(hidden));
            const QWidget* frame = grid->parentWidget();
            canvas = frame->parentWidget();
            QVERIFY2(frame->x() >= 0 && frame->geometry().right() < canvas->width(), qPrintable(frame->objectName()));
            if (!previous.isNull())
                QVERIFY2(frame->geometry().left() > previous.right(), qPrintable(frame->objectName()));
            previous = frame->geometry();
        }
        auto* scroll = window->LayerValuesPage()->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QCOMPARE(scroll->horizontalScrollBar()->maximum() > 0, canvas->width() > scroll->viewport()->width());
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        // The grids stay above the sideways scroll bar, which may cover the frames' edges.
        for (FlexGrid* grid : Grids(Kind::Layers)) {
            const QRect inView(grid->mapTo(scroll->viewport(), QPoint(0, 0)), grid->size());
            QVERIFY2(inView.bottom() < scroll->viewport()->height(), qPrintable(grid->objectName()));
        }
    }

    static Page PageOf(Kind kind) {
        return kind == Kind::Layers ? Page::Layers : kind == Kind::Weights ? Page::Weights : Page::Data;
    }

private slots:
    void initTestCase() { InstallFonts(); }

    void init() {
        OpenWindow(5);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { CloseWindow(); }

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
        } values[] = {
            {"-0.5", -0.5}, {"-11.8553", -11.8553}, {"123456.7", 123456.7}, {"-1e15", -1e15}, {"1e300", 1e300}};
        for (const auto& k : kinds) {
            for (const auto& v : values)
                QTest::newRow((std::string(k.name) + " " + v.name).c_str()) << k.kind << v.value;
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
            const QString cut = testing::FirstCutValue(grid);
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
            for (int col = 1; col <= grid->model()->columnCount(); ++col)
                tooWide =
                    tooWide || testing::TextWidth(grid, grid->TextAt(1, col)) + testing::TextMargin(grid) > viewWidth;
            // A sideways scroll only where the columns pass the grid's width,
            // and in a layer grid only for a text that passes it.
            QCOMPARE(grid->horizontalScrollBar()->maximum() > 0, sceneWidth > viewWidth);
            if (kind == Kind::Layers) QCOMPARE(grid->horizontalScrollBar()->isVisible(), tooWide);
        }
        if (kind == Kind::Layers) {
            CheckLayerPageShowsEveryValueWhole();
            // Values of a few digits fit the frames as planned: the page stays put.
            if (std::fabs(value) < 100) {
                auto* scroll = window->LayerValuesPage()->findChild<QScrollArea*>();
                QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
            }
        }
    }

    // A pass over a study row of mixed magnitudes, with -1e15 among the
    // teacher signals: the layer page shows each value of the row whole.
    void theLayerPageShowsMixedMagnitudesWholeAfterAPass() {
        DataMatrix study;
        study.RowUpper = 1;
        study.ColumnUpper = 4;
        study.Values = {0, 1, 0, 1, 0, -0.5, -11.8553, 123456.7, -1e15, 0.3333333};
        DataMatrix teach;
        teach.RowUpper = 1;
        teach.ColumnUpper = 1;
        teach.Values = {0, 1, -1e15, 0.5};
        InstallDataSet(*module, DataSet::Study, study);
        InstallDataSet(*module, DataSet::Teach, teach);
        module->AutoStudyLoopUpper = 0;
        window->MenuAutoStudyStart()->trigger();
        QCOMPARE(window->CurrentPage(), Page::Layers);
        QCOMPARE(window->LayerValuesPage()->MatrixInputLayerFlexGrid->TextAt(3, 1),
                 QString::fromStdString(FormatValue(123456.7)));
        QVERIFY(!window->LayerValuesPage()->MatrixTeachLayerFlexGrid->TextAt(1, 1).isEmpty());
        CheckLayerPageShowsEveryValueWhole();
    }
};

QTEST_MAIN(GridGeometryTest)
#include "grid_geometry_test.moc"
