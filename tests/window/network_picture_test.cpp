// The network picture: how a connection's line is drawn from its weight and
// the strongest weight of its matrix, which connections a thin picture
// keeps, and a neuron under the pointer: its links on top, its tool tip.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "window/cell_presentation.h"
#include "window/explanations.h"
#include "window/learning_page.h"
#include "window/network_picture.h"
#include "window/texts.h"
#include "window/weight_data_pages.h"

using namespace kalimora;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double& At(WeightMatrix& matrix, int receiving, int sending) {
    return matrix[std::size_t(receiving)][std::size_t(sending)];
}

// As the picture orders them: a weight that is not a number the weakest.
double Strength(double w) { return std::isnan(w) ? -1.0 : std::fabs(w); }

using LinkKey = std::tuple<WeightLink, int, int>;  // matrix, receiving, sending

// A network's weights and, for each neuron, its links in and its links out.
struct Network {
    int inputs, hidden, outputs;
    WeightMatrix inputHidden, hiddenOutput;
    std::vector<std::vector<LinkKey>> incoming, outgoing;  // by neuron, all layers in a row

    // Distinct strengths in no order, of both signs; the last output's links
    // are not numbers but its first, so that it has fewer numbers than it
    // keeps links.
    Network(int i, int h, int o)
        : inputs(i), hidden(h), outputs(o), incoming(std::size_t(i + h + o)), outgoing(std::size_t(i + h + o)) {
        int j = 0;
        const auto next = [&j] {
            ++j;
            return double((j * 7919) % 100003 + 1) / 100003 * (j % 3 ? 1 : -1);
        };
        for (int r = 0; r < hidden; ++r)
            for (int s = 0; s < inputs; ++s) {
                At(inputHidden, r, s) = next();
                Add({WeightLink::InputHidden, r, s});
            }
        for (int r = 0; r < outputs; ++r)
            for (int s = 0; s < hidden; ++s) {
                At(hiddenOutput, r, s) = r == outputs - 1 && s > 0 ? kNaN : next();
                Add({WeightLink::HiddenOutput, r, s});
            }
    }
    void Add(LinkKey key) {
        const auto [link, receiving, sending] = key;
        const int from = link == WeightLink::InputHidden ? sending : inputs + sending;
        const int to = link == WeightLink::InputHidden ? inputs + receiving : inputs + hidden + receiving;
        outgoing[std::size_t(from)].push_back(key);
        incoming[std::size_t(to)].push_back(key);
    }
    double Weight(const LinkKey& key) {
        const auto [link, receiving, sending] = key;
        return At(link == WeightLink::InputHidden ? inputHidden : hiddenOutput, receiving, sending);
    }
    // The n strongest of links, or all of them if fewer, but none that is
    // not a number: those are alike.
    std::vector<LinkKey> Strongest(std::vector<LinkKey> links, std::size_t n) {
        std::erase_if(links, [&](const LinkKey& key) { return std::isnan(Weight(key)); });
        std::sort(links.begin(), links.end(),
                  [&](const LinkKey& a, const LinkKey& b) { return Strength(Weight(a)) > Strength(Weight(b)); });
        links.resize(std::min(n, links.size()));
        return links;
    }
};

}  // namespace

Q_DECLARE_METATYPE(LinkStroke)

// A picture of a 2-10-1 network, shown offscreen, input 1's links to the
// hidden layer of distinct strengths, one not a number.
struct ShownPicture {
    MainModule module;
    std::unique_ptr<WeightPage> weights;
    std::unique_ptr<NetworkPicture> picture;
    static constexpr double kInputOneLinks[] = {0.125, -0.5, 0.8826614, 1e-9, -0.25, 0.0625, kNaN, -3e-5, 0.001, 2e-10};

    ShownPicture() {
        module.MatrixInputUpper = 1;
        module.MatrixHiddenUpper = 9;
        module.MatrixOutputUpper = 0;
        for (int h = 0; h < 10; ++h) {
            At(module.MatrixInputHiddenWeight, h, 0) = kInputOneLinks[h];
            At(module.MatrixInputHiddenWeight, h, 1) = 0.01 * (h + 1);
            At(module.MatrixHiddenOutputWeight, 0, h) = -0.1 * (h + 1);
        }
        weights = std::make_unique<WeightPage>(module);
        picture = std::make_unique<NetworkPicture>(module, *weights);
        picture->resize(400, 300);
        picture->Refresh();
        picture->show();
    }
    void MoveTo(QPointF pos) {
        QMouseEvent move(QEvent::MouseMove, pos, picture->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(picture.get(), &move);
    }
    QPointF Centre(int layer, int k) const { return picture->NeuronRect(layer, k).center(); }
};

class NetworkPictureTest : public QObject {
    Q_OBJECT

private slots:
    // The strongest of a matrix is drawn widest and opaque however small the
    // weights are; a weaker one narrower and fainter by its share of it, in
    // steps the doubles hold exactly; zero the weakest finite line, still
    // seen; a weight that is not finite thinner still.
    void theStyleOfALinkIsItsShareOfTheStrongestInItsMatrix_data() {
        QTest::addColumn<double>("weight");
        QTest::addColumn<double>("strongest");
        QTest::addColumn<LinkStroke>("stroke");
        const LinkStroke widest{4.0, 1.0}, weakest{0.75, 0.25}, notFinite{0.5, 0.25};
        QTest::newRow("the strongest") << 3.0 << 3.0 << widest;
        QTest::newRow("the strongest of tiny weights") << -1e-6 << 1e-6 << widest;
        QTest::newRow("half, negative") << -0.5 << 1.0 << LinkStroke{2.375, 0.625};
        QTest::newRow("a quarter of tiny weights") << 1e-6 << 4e-6 << LinkStroke{1.5625, 0.4375};
        QTest::newRow("zero") << 0.0 << 2.0 << weakest;
        QTest::newRow("a matrix of zeros") << 0.0 << 0.0 << weakest;
        // The strongest is of the matrix's finite weights; above it is kept.
        QTest::newRow("beyond the strongest") << 7.0 << 2.0 << widest;
        QTest::newRow("no scale") << 1.0 << kNaN << weakest;
        QTest::newRow("the least double of the least") << 5e-324 << 5e-324 << widest;
        QTest::newRow("the largest double") << -1.7976931348623157e308 << 1.7976931348623157e308 << widest;
        QTest::newRow("not a number") << kNaN << 1.0 << notFinite;
        QTest::newRow("infinite") << kInf << 1.0 << notFinite;
        QTest::newRow("minus infinity") << -kInf << 1.0 << notFinite;
    }
    void theStyleOfALinkIsItsShareOfTheStrongestInItsMatrix() {
        QFETCH(double, weight);
        QFETCH(double, strongest);
        QFETCH(LinkStroke, stroke);
        const LinkStroke drawn = LinkStyle(weight, strongest);
        QCOMPARE(drawn.width, stroke.width);
        QCOMPARE(drawn.alpha, stroke.alpha);
    }

    // Each matrix's own strongest, of the neurons in use and finite weights.
    void theStrongestOfAMatrixIsOfItsFiniteWeightsInUse() {
        WeightMatrix matrix;
        matrix[0][0] = -0.25;
        matrix[1][2] = kNaN;
        matrix[2][1] = -kInf;
        matrix[1][1] = 0.125;
        matrix[3][0] = 9.0;  // a row not in use
        matrix[0][3] = 8.0;  // a column not in use
        QCOMPARE(StrongestFinite(matrix, 3, 3), 0.25);
        QCOMPARE(StrongestFinite(matrix, 4, 3), 9.0);
        QCOMPARE(StrongestFinite(matrix, 0, 3), 0.0);
        WeightMatrix notFinite;
        notFinite[0][0] = kNaN;
        QCOMPARE(StrongestFinite(notFinite, 1, 1), 0.0);
    }

    // Every link of a small network. A thin one keeps each neuron's
    // strongest links in and out, so that none is left without its own, and
    // few enough for the lines to be told apart; the weakest first so that
    // the strongest lie on top, a weight that is not a number below all.
    void aThinPictureKeepsEachNeuronsStrongestLinks_data() {
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<int>("outputs");
        QTest::newRow("small") << 2 << 8 << 1;
        QTest::newRow("at the limit of few") << 30 << 30 << 30;
        QTest::newRow("thin with few connections") << 31 << 2 << 1;
        QTest::newRow("thin") << 40 << 10 << 2;
        QTest::newRow("one wide hidden layer") << 2 << 200 << 2;
        QTest::newRow("the largest") << 200 << 200 << 200;
    }
    void aThinPictureKeepsEachNeuronsStrongestLinks() {
        QFETCH(int, inputs);
        QFETCH(int, hidden);
        QFETCH(int, outputs);
        Network net(inputs, hidden, outputs);
        const std::vector<PictureLink> links = LinksToDraw(inputs, hidden, outputs, net.inputHidden, net.hiddenOutput);
        const std::size_t all = std::size_t(inputs * hidden + hidden * outputs);
        const std::size_t neurons = std::size_t(inputs + hidden + outputs);
        const bool thin = ThinPicture(inputs, hidden, outputs);
        const std::size_t perNeuron = NetworkPicture::kLinksPerNeuron;

        std::set<LinkKey> drawn;
        for (const PictureLink& l : links) {
            const LinkKey key{l.link, l.receiving, l.sending};
            QVERIFY(drawn.insert(key).second);
            const bool first = l.link == WeightLink::InputHidden;
            QVERIFY(l.receiving >= 0 && l.receiving < (first ? hidden : outputs));
            QVERIFY(l.sending >= 0 && l.sending < (first ? inputs : hidden));
            const double weight = net.Weight(key);
            QVERIFY(std::memcmp(&l.weight, &weight, sizeof weight) == 0);
        }
        if (!thin) QCOMPARE(links.size(), all);
        if (thin) QVERIFY(links.size() <= neurons * 2 * perNeuron);
        if (thin && all > neurons * 2 * perNeuron) QVERIFY(links.size() < all);
        for (std::size_t n = 0; n < neurons; ++n)
            for (const auto* own : {&net.incoming[n], &net.outgoing[n]}) {
                for (const LinkKey& key : net.Strongest(*own, perNeuron)) QVERIFY(drawn.count(key) == 1);
                const auto shown = std::count_if(own->begin(), own->end(), [&](auto& key) { return drawn.count(key); });
                QVERIFY(std::size_t(shown) >= std::min(perNeuron, own->size()));
            }
        QVERIFY(std::is_sorted(links.begin(), links.end(), [](const PictureLink& a, const PictureLink& b) {
            return Strength(a.weight) < Strength(b.weight);
        }));
        // The last output has a single number: its second link is not one.
        QVERIFY(std::isnan(links.front().weight));
    }

    // Over a neuron and off it, onto another, onto nothing, out of the
    // widget, and a neuron that goes when the network shrinks.
    void theNeuronUnderThePointerIsHoveredUntilThePointerLeavesIt() {
        ShownPicture shown;
        NetworkPicture& picture = *shown.picture;
        QCOMPARE(picture.HoveredNeuron(), NeuronPlace{});
        shown.MoveTo(shown.Centre(0, 0));
        QCOMPARE(picture.HoveredNeuron(), (NeuronPlace{0, 0}));
        shown.MoveTo(shown.Centre(1, 7));
        QCOMPARE(picture.HoveredNeuron(), (NeuronPlace{1, 7}));
        shown.MoveTo(QPointF(2, 2));
        QCOMPARE(picture.HoveredNeuron(), NeuronPlace{});
        shown.MoveTo(shown.Centre(2, 0));
        QCOMPARE(picture.HoveredNeuron(), (NeuronPlace{2, 0}));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&picture, &leave);
        QCOMPARE(picture.HoveredNeuron(), NeuronPlace{});

        shown.MoveTo(shown.Centre(1, 7));
        shown.module.MatrixHiddenUpper = 4;
        picture.Refresh();
        QCOMPARE(picture.HoveredNeuron(), NeuronPlace{});
    }

    // The hovered neuron's links are drawn opaque over the rest, which is
    // dimmed: another neuron's link darker, the strongest in its own colour.
    void aHoveredNeuronsLinksAreDrawnOverTheDimmedRest() {
        ShownPicture shown;
        NetworkPicture& picture = *shown.picture;
        const QPoint other = ((shown.Centre(1, 0) + shown.Centre(2, 0)) / 2).toPoint();
        const QPointF link = (shown.Centre(0, 0) + shown.Centre(1, 2)) / 2;
        const QImage before = picture.grab().toImage();
        shown.MoveTo(shown.Centre(0, 0));
        const QImage hovered = picture.grab().toImage();
        QVERIFY(hovered.pixelColor(other).lightness() < before.pixelColor(other).lightness());
        const CellColor cell = ValueColor(0.8826614);
        QCOMPARE(hovered.pixelColor(link.toPoint()), QColor((cell >> 16) & 0xFF, (cell >> 8) & 0xFF, cell & 0xFF));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&picture, &leave);
        QCOMPARE(picture.grab().toImage(), before);
    }

    // A neuron's tip: its explanation, then its kTipLinks strongest links,
    // the neuron at the other end and the weight in seven significant
    // digits; the weakest and the one that is not a number left out. A
    // hidden neuron's links lead both ways; a connection's tip is as it was.
    void aNeuronsTipListsItsStrongestLinks() {
        ShownPicture shown;
        const NetworkPicture& picture = *shown.picture;
        const QString heading = QString::fromUtf8(texts::kPictureStrongestLinksHeading);
        QCOMPARE(picture.ToolTipAt(shown.Centre(0, 0)),
                 QString::fromStdString(ExplainInput(shown.module, 0)) + "\n" + heading +
                     QString::fromUtf8("\n中間層 3 → 0.8826614\n中間層 2 → -0.5\n中間層 5 → -0.25\n中間層 1 → 0.125"
                                       "\n中間層 6 → 0.0625\n中間層 9 → 0.001\n中間層 8 → -3e-05\n中間層 4 → 1e-09"));
        QCOMPARE(picture.ToolTipAt(shown.Centre(1, 1)),
                 QString::fromStdString(ExplainHidden(shown.module, 1)) + "\n" + heading +
                     QString::fromUtf8("\n入力層 1 → -0.5\n出力層 1 → -0.2\n入力層 2 → 0.02"));
        const QString output = picture.ToolTipAt(shown.Centre(2, 0));
        QVERIFY(output.contains(heading + QString::fromUtf8("\n中間層 10 → -1\n中間層 9 → -0.9\n")));
        QVERIFY(output.endsWith(QString::fromUtf8("\n中間層 3 → -0.3")));
        const QPointF link = (shown.Centre(0, 0) + shown.Centre(1, 2)) / 2;
        QCOMPARE(picture.ToolTipAt(link), picture.TipAt(link));
        QVERIFY(picture.ToolTipAt(QPointF(2, 2)).isEmpty());
    }

    // A click on an input neuron names it; one elsewhere nothing.
    void aClickOnAnInputNeuronNamesIt() {
        ShownPicture shown;
        std::vector<int> clicked;
        shown.picture->onInputClick = [&](int k) { clicked.push_back(k); };
        QTest::mouseClick(shown.picture.get(), Qt::LeftButton, {}, shown.Centre(0, 1).toPoint());
        QTest::mouseClick(shown.picture.get(), Qt::LeftButton, {}, shown.Centre(1, 1).toPoint());
        QTest::mouseClick(shown.picture.get(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(clicked, std::vector<int>{1});
    }

    // Under the picture what its lines mean, and in a thin picture how many
    // links of each neuron it draws and how many in all.
    void theNoteUnderThePictureSaysWhatItDraws() {
        MainModule module;
        WeightPage weights(module);
        LearningPage page(module, weights);
        const QString legend = QString::fromUtf8(texts::kPictureLegend);
        module.MatrixInputUpper = 1;
        module.MatrixHiddenUpper = 7;
        module.MatrixOutputUpper = 0;
        page.ShowLearning();
        QCOMPARE(page.PictureNote->text(), legend);
        QVERIFY(!page.PictureNote->isHidden());
        module.MatrixInputUpper = 39;
        module.MatrixHiddenUpper = 9;
        module.MatrixOutputUpper = 1;
        page.ShowLearning();
        QVERIFY(page.Picture->DrawnLinks() < 40 * 10 + 10 * 2);
        QCOMPARE(page.PictureNote->text(), legend + "\n" +
                                               QString::fromUtf8(texts::kPictureThinLinksNote)
                                                   .arg(NetworkPicture::kFewNeurons)
                                                   .arg(NetworkPicture::kLinksPerNeuron)
                                                   .arg(page.Picture->DrawnLinks()));
        QVERIFY(page.PictureNote->text().contains(QString::fromUtf8(" 2 本ずつ")));
    }
};

QTEST_MAIN(NetworkPictureTest)
#include "network_picture_test.moc"
