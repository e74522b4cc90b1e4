/*
 * Checks how amounts of money and weights are read, rounded, combined and printed, with expected
 * results given as whole cents or whole thousandths of a pound. Most tests come in pairs: a slot
 * whose name ends in _data fills a table, and Qt Test then runs the slot of the same name once for
 * each row. The rows share one rounding rule, in which a half goes away from zero, whether the
 * value came from typed text, a real, a product or a percentage. The last test sends amounts
 * through JSON text and back, so stored figures are held to the same cents.
 */
#include "models/money.h"
#include "models/peso.h"
#include "support/test_app.h"

#include <QJsonDocument>
#include <QJsonObject>

class TestMoney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Column names and types have to match the QFETCH calls in the paired slot. The qint64(...)
    // casts matter for the same reason: a bare 2500 is an int, which Qt Test does not accept in a
    // qint64 column. In rows marked false the cents are only a filler, since nothing compares
    // them.
    void parsesTypedAmounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("integer") << "25" << true << qint64(2500);
        QTest::newRow("two decimals") << "12.34" << true << qint64(1234);
        QTest::newRow("one decimal") << "12.5" << true << qint64(1250);
        QTest::newRow("blanks around") << "  7.10 " << true << qint64(710);
        QTest::newRow("leading point") << ".5" << true << qint64(50);
        QTest::newRow("trailing point") << "5." << true << qint64(500);
        QTest::newRow("plus sign") << "+3" << true << qint64(300);
        QTest::newRow("negative") << "-0.75" << true << qint64(-75);
        QTest::newRow("half cent rounds up") << "0.125" << true << qint64(13);
        QTest::newRow("negative half cent rounds away") << "-0.125" << true << qint64(-13);
        QTest::newRow("just under half") << "0.12499999" << true << qint64(12);
        QTest::newRow("exponent") << "1.5e2" << true << qint64(15000);
        QTest::newRow("negative exponent") << "2575e-2" << true << qint64(2575);
        // The text has more digits than a 64-bit integer can hold, and rounding carries through
        // every nine into the whole units: 19.99… becomes 20.00, or 2000 cents.
        QTest::newRow("long fraction") << "19.999999999999999999999999" << true << qint64(2000);
        QTest::newRow("leading zeros") << "0007.05" << true << qint64(705);
        QTest::newRow("zero") << "0" << true << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("blank") << "   " << false << qint64(0);
        QTest::newRow("comma decimal") << "12,5" << false << qint64(0);
        QTest::newRow("letters") << "abc" << false << qint64(0);
        QTest::newRow("two points") << "1.2.3" << false << qint64(0);
        QTest::newRow("sign only") << "-" << false << qint64(0);
        QTest::newRow("point only") << "." << false << qint64(0);
        QTest::newRow("double sign") << "--1" << false << qint64(0);
        QTest::newRow("dangling exponent") << "1e" << false << qint64(0);
        QTest::newRow("nan") << "nan" << false << qint64(0);
        QTest::newRow("infinity") << "inf" << false << qint64(0);
        QTest::newRow("currency sign") << "$5" << false << qint64(0);
        QTest::newRow("inner blank") << "1 000" << false << qint64(0);
        // Well-formed text can still be refused: 1e30 is 1e32 cents, while a qint64 ends near
        // 9.2e18.
        QTest::newRow("beyond range") << "1e30" << false << qint64(0);
    }
    void parsesTypedAmounts() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, cents);
        const auto amount = Money::parse(text);
        QCOMPARE(amount.has_value(), ok);
        // A failed QCOMPARE leaves the slot, so when ok is true the amount is known to hold a
        // value here; for refused text there is nothing to dereference.
        if (ok)
            QCOMPARE(amount->cents(), cents);
    }

    // Reals become cents through their shortest decimal text, so what a JSON row shows is what is counted.
    void readsRealsWithoutBinaryDrift_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("0.285 (x100 would give 28.499...)") << 0.285 << qint64(29);
        QTest::newRow("1.005 (x100 would give 100.499...)") << 1.005 << qint64(101);
        QTest::newRow("8.675") << 8.675 << qint64(868);
        // The sum is 0.30000000000000004 as a double, and the excess is far below half a cent, so
        // 30 is expected.
        QTest::newRow("sum in binary") << 0.1 + 0.2 << qint64(30);
        QTest::newRow("large amount") << 1234567.89 << qint64(123456789);
        QTest::newRow("negative half") << -2.5e-2 << qint64(-3);
        QTest::newRow("integer") << 25.0 << qint64(2500);
        QTest::newRow("tiny") << 1e-9 << qint64(0);
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    }
    void readsRealsWithoutBinaryDrift() {
        QFETCH(double, value);
        QFETCH(qint64, cents);
        QCOMPARE(Money::fromDouble(value).cents(), cents);
    }

    // Weights become thousandths of a pound the same way: a weight ending in half a thousandth rounds away from
    // zero as it reads, also where the binary product of the real and 1000 falls just under the half
    // (4.0005 × 1000 = 4000.4999…), and it is printed and charged as it rounded.
    void readsWeightsWithoutBinaryDrift_data() {
        QTest::addColumn<double>("libras");
        QTest::addColumn<qint64>("milesimas");
        QTest::addColumn<QString>("cobrado"); // textoCobrado()
        // The charge shows which weight was used: 4.0005 lb is counted as 4.001 lb, so at 100 a
        // pound it costs 400.10, or 40010 cents. Charging the unrounded weight would give 40005.
        QTest::addColumn<qint64>("cargo");    // cents at $100 a pound
        QTest::newRow("4.0005 (x1000 would give 4000.4999...)") << 4.0005 << qint64(4001) << "4.001" << qint64(40010);
        QTest::newRow("1.0005") << 1.0005 << qint64(1001) << "1.001" << qint64(10010);
        QTest::newRow("half a thousandth") << 0.0005 << qint64(1) << "0.001" << qint64(10);
        QTest::newRow("negative 4.0005") << -4.0005 << qint64(-4001) << "-4.001" << qint64(-40010);
        QTest::newRow("just under half a thousandth") << 2.00049 << qint64(2000) << "2" << qint64(20000);
        QTest::newRow("sum in binary") << 0.1 + 0.2 << qint64(300) << "0.3" << qint64(3000);
        // 12050 thousandths is 12 and 050: the zero after the point must stay, or it would read
        // 12.5, while the trailing zero is dropped.
        QTest::newRow("leading zero of the thousandths") << 12.05 << qint64(12050) << "12.05" << qint64(120500);
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(0) << "0" << qint64(0);
        // Reading a weight has no failure result to return, so a value too large for the count is
        // expected to become zero, as NaN does.
        QTest::newRow("past 64 bits") << 1e300 << qint64(0) << "0" << qint64(0);
    }
    void readsWeightsWithoutBinaryDrift() {
        QFETCH(double, libras);
        QFETCH(qint64, milesimas);
        QFETCH(QString, cobrado);
        QFETCH(qint64, cargo);
        const Peso peso = Peso::deLibras(libras);
        QCOMPARE(peso.milesimas(), milesimas);
        QCOMPARE(peso.textoCobrado(), cobrado);
        QCOMPARE(peso.cargo(100).cents(), cargo);
    }

    void sumsKeepEveryCent() {
        double realTotal = 0.0;
        Money total;
        for (int i = 0; i < 1000; ++i) {
            realTotal += 0.1;
            // Each 0.1 becomes 10 whole cents before it is added, so a thousand of them make
            // exactly 10000 and no error builds up as it does in realTotal.
            total += Money::fromDouble(0.1);
        }
        QVERIFY(realTotal != 100.0); // what summing reals does
        QCOMPARE(total, Money::fromCents(10000));
        QCOMPARE(total.toString(), QStringLiteral("100.00"));

        const Money a = Money::fromDouble(19.99), b = Money::fromDouble(0.01);
        QCOMPARE((a + b).cents(), 2000);
        QCOMPARE((a - b).cents(), 1998);
        QCOMPARE((-a).cents(), -1999);
        QVERIFY(b < a);
    }

    void productsRoundOnceToTheCent_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("1.1 x 3 (3.3000000000000003 in binary)") << 1.1 << 3.0 << qint64(330);
        QTest::newRow("2.5 per pound x 3.3 lb") << 2.5 << 3.3 << qint64(825);
        QTest::newRow("1.99 x 2.7 = 5.373") << 1.99 << 2.7 << qint64(537);
        QTest::newRow("0.15 x 0.5 = 0.075 rounds up") << 0.15 << 0.5 << qint64(8);
        QTest::newRow("zero weight") << 4.0 << 0.0 << qint64(0);
        // The exact product is -2.51. Rounding the quantity to two decimals first would make it
        // -1.26 and the result -252, so only the product may be rounded.
        QTest::newRow("negative quantity") << 2.0 << -1.255 << qint64(-251);
    }
    void productsRoundOnceToTheCent() {
        QFETCH(double, rate);
        QFETCH(double, quantity);
        QFETCH(qint64, cents);
        QCOMPARE(Money::product(rate, quantity).cents(), cents);
    }

    void scalesAndPercentages() {
        // 3 % of 3333 cents is 99.99 cents, which rounds to 100; the figure beside it is the same
        // amount in whole units.
        QCOMPARE(Money::fromCents(3333).percent(3).cents(), 100);  // 0.9999
        QCOMPARE(Money::fromCents(1000).percent(2.5).cents(), 25); // exactly 0.25
        QCOMPARE(Money::fromCents(1).percent(50).cents(), 1);      // half a cent rounds away from zero
        QCOMPARE(Money::fromCents(-1).percent(50).cents(), -1);
        QCOMPARE(Money::fromCents(1999).multipliedBy(3).cents(), 5997);
        QCOMPARE(Money::fromCents(1000).multipliedBy(0.333).cents(), 333);
    }

    void printsTwoDecimals_data() {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << qint64(2500) << "25.00";
        QTest::newRow("cents") << qint64(5) << "0.05";
        // Dividing -5 by 100 as integers gives 0, which carries no sign, so the minus must not
        // depend on the whole part.
        QTest::newRow("negative cents") << qint64(-5) << "-0.05";
        QTest::newRow("negative") << qint64(-123456) << "-1234.56";
        QTest::newRow("zero") << qint64(0) << "0.00";
        // This value has no positive counterpart in 64 bits, so printing it by negating the qint64
        // would overflow. Its last two digits also need the padding zero, 08.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "-92233720368547758.08";
    }
    void printsTwoDecimals() {
        QFETCH(qint64, cents);
        QFETCH(QString, text);
        QCOMPARE(Money::fromCents(cents).toString(), text);
    }

    // What the cache writes must read back as the same cents, and print as two decimals in the JSON text.
    void jsonRoundTripKeepsTheAmount() {
        for (qint64 cents : {qint64(1), qint64(10), qint64(29), qint64(101), qint64(123456789), qint64(-75)}) {
            const Money m = Money::fromCents(cents);
            const QJsonObject o{{QStringLiteral("v"), m.toDouble()}};
            // Going through the serialized bytes, not just the object, makes the written number's
            // digits part of what is tested.
            const QJsonObject back = QJsonDocument::fromJson(QJsonDocument(o).toJson()).object();
            QCOMPARE(Money::fromDouble(back.value(QStringLiteral("v")).toDouble()), m);
        }
        // The brace in the searched text marks the end of the number: 30 cents must be written as
        // 0.3, and a tail such as 0.30000000000000004 would fail.
        QVERIFY(QJsonDocument(QJsonObject{{QStringLiteral("v"), Money::fromCents(30).toDouble()}})
                    .toJson(QJsonDocument::Compact)
                    .contains("0.3}"));
    }
};

QUENZAR_TEST_MAIN(TestMoney)
#include "tst_money.moc"
