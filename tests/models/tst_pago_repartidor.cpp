/*
 * Feeds stored JSON values and typed text to the courier pay models and compares the texts, cents
 * and defaults that come back. All checks but the payroll one are table driven: a `_data` slot
 * fills the rows, and Qt Test runs the slot of the same name once per row. Columns are fetched by
 * name and type, so both slots of a pair must agree on them. The time zone is set before any of
 * them runs, because the expected dates are local times.
 */
#include "models/montos_por_moneda.h"
#include "models/pago_repartidor.h"
#include "support/test_app.h"

#include <QJsonArray>
#include <QTest>

#include <ctime>

// The courier pay records as their pages read them: stored values and their stand-ins, the payment date, typed
// amounts, and totals that keep currencies apart.
class TestPagoRepartidor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // In POSIX notation a positive offset lies west of Greenwich, so 5 means UTC-5. The rule
        // is complete in itself and needs no zone database.
        qputenv("TZ", "QZT5"); // a fixed zone, five hours behind UTC, without summer time
        // Makes the C library take up the changed variable; it has to happen before the first date
        // is converted.
        tzset();
    }

    void paymentDate_data() {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("texto");
        // Without an offset the stored time is shown unchanged. Day and month lose their leading
        // zeros, while hours and minutes keep two digits.
        QTest::newRow("no leading zeros, two-digit time") << "2025-03-05T09:07:00"
                                                          << "5/3/2025 09:07";
        // Seconds and fraction are cut off, not rounded; rounding up would move this payment to 1
        // January.
        QTest::newRow("fraction") << "2025-12-31T23:59:59.999"
                                  << "31/12/2025 23:59";
        // Instants the backend fills are shown in local time (UTC-5 here).
        QTest::newRow("UTC instant, local day before") << "2025-03-05T02:30:00Z"
                                                       << "4/3/2025 21:30";
        // 12:30 at +02:00 is 10:30 UTC, which is 05:30 in the test zone.
        QTest::newRow("offset applied") << "2025-03-05T12:30:00+02:00"
                                        << "5/3/2025 05:30";
        // Six fraction digits and a blank in place of the T must still parse as an instant: 14:00
        // UTC becomes 09:00.
        QTest::newRow("blank between date and time") << "2025-03-05 14:00:00.123456+00:00"
                                                     << "5/3/2025 09:00";
        QTest::newRow("not a date: as stored") << "ayer"
                                               << "ayer";
    }
    void paymentDate() {
        QFETCH(QString, guardado);
        QFETCH(QString, texto);
        QCOMPARE(FormatoPago::fecha(guardado), texto);
    }

    void editedAmount_data() {
        QTest::addColumn<QString>("escrito");
        // The values below are wrapped in qint64 because Qt Test demands the exact column type; a
        // plain int would abort the run.
        QTest::addColumn<qint64>("centavos"); // -1: refused
        QTest::newRow("two decimals") << "150.50" << qint64(15050);
        QTest::newRow("one decimal with blanks") << "  150.5 " << qint64(15050);
        QTest::newRow("whole") << "200" << qint64(20000);
        // Digits may be missing on one side of the point: "7." is 700 cents and ".25" is 25.
        QTest::newRow("point last") << "7." << qint64(700);
        QTest::newRow("fraction only") << ".25" << qint64(25);
        // A comma is refused instead of guessed at, since dropping it would turn 150,50 into
        // 15050.
        QTest::newRow("comma") << "150,50" << qint64(-1);
        // Typed amounts are never rounded. A third decimal is refused, whereas a stored 0.285
        // further down is rounded to 0.29.
        QTest::newRow("three decimals") << "1.005" << qint64(-1);
        // Zero is a readable number but not an acceptable payment, however it is written.
        QTest::newRow("zero") << "0" << qint64(-1);
        QTest::newRow("zero with decimals") << "0.00" << qint64(-1);
        QTest::newRow("negative") << "-5" << qint64(-1);
        // A general number parser would take this as 1000, so exponents need their own case.
        QTest::newRow("exponent") << "1e3" << qint64(-1);
        QTest::newRow("text") << "abc" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
    }
    void editedAmount() {
        QFETCH(QString, escrito);
        QFETCH(qint64, centavos);
        const std::optional<Money> m = FormatoPago::montoEditado(escrito);
        // Compares acceptance first, so the cents are read only when there is an amount.
        QCOMPARE(m.has_value(), centavos >= 0);
        if (m)
            QCOMPARE(m->cents(), centavos);
    }

    void currencyTotals_data() {
        QTest::addColumn<QStringList>("montos"); // "amount currency", currency may be empty
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("positivo");
        // With nothing added the text still shows a zero in CUP, not an empty string.
        QTest::newRow("none") << QStringList{} << "$0.00 CUP" << false;
        QTest::newRow("one currency, exact cents") << QStringList{"0.10 CUP", "0.20 CUP"} << "$0.30 CUP" << true;
        // The later 0.5 joins the 100 already held in CUP, giving 100.50, and CUP keeps its first
        // place although USD came in between.
        QTest::newRow("never added across currencies")
            << QStringList{"100 CUP", "10 USD", "0.5 CUP"} << "$100.50 CUP + $10.00 USD" << true;
        QTest::newRow("order of first appearance") << QStringList{"1 USD", "2 CUP"} << "$1.00 USD + $2.00 CUP" << true;
        QTest::newRow("missing currency is CUP") << QStringList{"3 ", "4 CUP"} << "$7.00 CUP" << true;
        // A currency whose sum is zero is still listed; only the positive flag tells that there is
        // nothing to pay.
        QTest::newRow("all zero") << QStringList{"0 CUP", "0 USD"} << "$0.00 CUP + $0.00 USD" << false;
    }
    void currencyTotals() {
        QFETCH(QStringList, montos);
        QFETCH(QString, texto);
        QFETCH(bool, positivo);
        MontosPorMoneda t;
        // Text before the first blank is the amount and the rest is the currency, so "3 " passes
        // an empty currency. The parsed amount is dereferenced directly, so table amounts must be
        // ones `Money::parse` accepts.
        for (const QString &m : montos)
            t.sumar(m.section(QLatin1Char(' '), 1), *Money::parse(m.section(QLatin1Char(' '), 0, 0)));
        QCOMPARE(t.texto(), texto);
        QCOMPARE(t.algunoPositivo(), positivo);
        // Counts the additions, not the currencies: "100 CUP", "10 USD" and "0.5 CUP" give 3.
        QCOMPARE(t.cantidad(), int(montos.size()));
    }

    // Stored values and what stands in for them when they are missing.
    void requestFromRow_data() {
        QTest::addColumn<QJsonObject>("fila");
        QTest::addColumn<QString>("monto");
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<int>("ordenes");
        QTest::newRow("empty row") << QJsonObject{} << "0.00"
                                   << "CUP"
                                   << "PENDIENTE"
                                   << "Sin nombre" << 0;
        // An explicit null must behave like an absent key and end in the same defaults as the
        // empty row.
        QTest::newRow("nulls") << QJsonObject{{"monto", QJsonValue::Null},
                                              {"moneda", QJsonValue::Null},
                                              {"estado", QJsonValue::Null},
                                              {"repartidor_nombre", QJsonValue::Null}}
                               << "0.00"
                               << "CUP"
                               << "PENDIENTE"
                               << "Sin nombre" << 0;
        // The order count of 3.7 loses its fraction and becomes 3; rounding would give 4.
        QTest::newRow("stored") << QJsonObject{{"monto", 150.5},
                                               {"moneda", "USD"},
                                               {"estado", "ACEPTADO"},
                                               {"repartidor_nombre", "Ana"},
                                               {"total_ordenes_entregadas", 3.7}}
                                << "150.50"
                                << "USD"
                                << "ACEPTADO"
                                << "Ana" << 3;
        // An amount may also arrive as text and follows the same half-cent rule, 0.285 to 0.29.
        QTest::newRow("amount as numeric text") << QJsonObject{{"monto", "0.285"}} << "0.29"
                                                << "CUP"
                                                << "PENDIENTE"
                                                << "Sin nombre" << 0;
    }
    void requestFromRow() {
        QFETCH(QJsonObject, fila);
        QFETCH(QString, monto);
        QFETCH(QString, moneda);
        QFETCH(QString, estado);
        QFETCH(QString, nombre);
        QFETCH(int, ordenes);
        const SolicitudPago s = SolicitudPago::fromJson(fila);
        QCOMPARE(s.monto.toString(), monto);
        QCOMPARE(s.moneda, moneda);
        QCOMPARE(s.estado, estado);
        QCOMPARE(s.nombreParaMostrar(), nombre);
        QCOMPARE(s.totalOrdenes, ordenes);
    }

    // One courier entry has a name and an amount but no distance, the other only a distance, so
    // each shows what the other leaves unset.
    void payrollFromRow() {
        const NominaPago n = NominaPago::fromJson(
            {{"id", "1cea8aa3-82bd-4bb3-99b7-8d78d1623f34"},
             {"total_pagado", 150},
             {"detalle_repartidores",
              QJsonArray{QJsonObject{{"nombre", " Ana"}, {"apellido", "Pérez Gil "}, {"monto_pagado", 100.1}},
                         QJsonObject{{"kilometros", 3}}}}});
        // The title uses just the first eight characters of the id.
        QCOMPARE(n.titulo(), QStringLiteral("Nómina #1cea8aa3"));
        QCOMPARE(n.totalPagado.toString(), QStringLiteral("150.00"));
        QCOMPARE(n.moneda, QStringLiteral("CUP"));
        QCOMPARE(n.enviadoPorNombre, QStringLiteral("Admin"));
        // A missing distance stays unset instead of becoming 0, so "not recorded" differs from "no
        // kilometres".
        QVERIFY(!n.totalKilometros);
        QCOMPARE(n.detalle.size(), 2);
        // Outer blanks of both parts are trimmed, while the one inside the surname stays.
        QCOMPARE(n.detalle[0].nombreCompleto(), QStringLiteral("Ana Pérez Gil"));
        QVERIFY(!n.detalle[0].kilometros);
        // A nameless entry gives an empty name here, unlike a request, which shows "Sin nombre".
        QCOMPARE(n.detalle[1].nombreCompleto(), QString());
        QCOMPARE(n.detalle[1].kilometros, std::optional<double>(3));
        QCOMPARE(n.detalle[1].moneda, QStringLiteral("CUP"));
    }
};

QUENZAR_TEST_MAIN(TestPagoRepartidor)
#include "tst_pago_repartidor.moc"
