// The network picture: how a connection's line is drawn from its weight and
// the strongest weight of its matrix.
#include <QTest>

#include <cmath>
#include <limits>

#include "window/network_picture.h"

using namespace kalimora;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

Q_DECLARE_METATYPE(LinkStroke)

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
};

QTEST_MAIN(NetworkPictureTest)
#include "network_picture_test.moc"
