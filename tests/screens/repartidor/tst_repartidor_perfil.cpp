// quenzar-test: backend
// quenzar-test: timeout 300
// quenzar-test: cost 40
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/connectivity.h"
#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_exception.h"
#include "screens/repartidor/historial_pagos_completo_screen.h"
#include "screens/repartidor/repartidor_perfil_screen.h"
#include "services/repartidor/pagos_repartidor_service.h"
#include "services/repartidor/repartidor_perfil_cache_service.h"
#include "services/sync_service.h"
#include "support/app_harness.h"
#include "support/backend_client.h"
#include "support/courier_data.h"
#include "support/courier_ui.h"
#include "support/fake_capture.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/net_fault.h"
#include "support/pagos_rig.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <tuple>

using namespace CourierData;

namespace {

// Counts the courier's stored rows over all weeks, straight from the table. That tells whether
// opening the profile wrote a row or reused one, which the page itself does not show. count(*)
// gives one row even when nothing matches, so first() is valid for a courier without statistics.
int filasEstadisticas(const QString &usuarioId) {
    return TestBackend::instance()
        .query("select count(*) as n from estadisticas_repartidor where repartidor_id = ?", {usuarioId})
        .first()
        .value("n")
        .toInt();
}
} // namespace

// Runs the courier's profile page against the test backend: weekly statistics, balance and payment
// requests, personal data, photo, password and the cached view without a connection. A test
// prepares rows, signs in, opens the page with abrir() and waits for its first load to end before
// reading it. What the page writes is then checked with direct queries, so a success message alone
// is not enough to pass.
class TestRepartidorPerfil : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Shared by all the tests after initTestCase(); init() sets it back to Wifi so that a test
    // which ended offline does not affect the next one.
    FakeConnectivity *net = nullptr;

    // Returns as soon as the page is placed over the app's current screen. Its data is still on
    // the way then, so callers wait on cargasTerminadas() or cargando() before they compare
    // anything.
    RepartidorPerfilScreen *abrir(AppHarness &app) {
        auto *page = new RepartidorPerfilScreen;
        CourierUi::openOver(app, page);
        return page;
    }

private Q_SLOTS:
    // Done once, before any page exists, so that each page is built in its phone form and with the
    // replaced connectivity.
    void initTestCase() {
        setAppForm(AppForm::Phone);
        net = CourierUi::installConnectivity();
    }

    // Runs before each test and each data row, giving it a new credential store and a fresh
    // backend client; a session from an earlier row is not carried over. If the client cannot be
    // prepared, Qt Test does not run the test.
    void init() {
        FakeCredentialStore::install();
        net->change({ConnectionKind::Wifi});
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // A week starts on Monday at 00:00 and its end is the next Monday at 00:00, which already
    // belongs to the following week. Sunday the 9th at 23:59 thus falls in the week from the 3rd
    // to the 10th, and one minute later the week starting on the 10th begins.
    void semana() {
        const SemanaRepartidor s = SemanaRepartidor::de(QDateTime(QDate(2025, 3, 9), QTime(23, 59))); // a Sunday
        QCOMPARE(s.inicio, QDateTime(QDate(2025, 3, 3), QTime(0, 0)));
        QCOMPARE(s.fin, QDateTime(QDate(2025, 3, 10), QTime(0, 0)));
        QCOMPARE(SemanaRepartidor::de(QDateTime(QDate(2025, 3, 10), QTime(0, 0))).inicio,
                 QDateTime(QDate(2025, 3, 10), QTime(0, 0)));
    }

    // Only a finite number above zero is valid, with spaces around it allowed. "inf" and "nan" are
    // here because number parsers commonly accept them as doubles, and "1e999" because it lies
    // beyond a double's range of about 1.8e308.
    void numeros_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valido");
        QTest::newRow("30.00") << "30.00" << true;
        QTest::newRow(" 150.5 ") << " 150.5 " << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("-3") << "-3" << false;
        QTest::newRow("inf") << "inf" << false;
        QTest::newRow("nan") << "nan" << false;
        QTest::newRow("1e999") << "1e999" << false;
        QTest::newRow("abc") << "abc" << false;
        QTest::newRow("empty") << "" << false;
    }
    // Only the presence of a value is compared; the amount that was read is not.
    void numeros() {
        QFETCH(QString, texto);
        QFETCH(bool, valido);
        QCOMPARE(PagosRepartidorService::numeroPositivo(texto).has_value(), valido);
    }

    // The week's row is computed once, stored once, and read back after that.
    void estadisticasUnaVezPorSemana() {
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        // The page's clock stands at noon of the real current day. The deliveries below are dated
        // 9:00 of that day, so they lie in the current week and before "now", whatever the hour at
        // which the test runs.
        FakeClock clock(QDateTime(QDate::currentDate(), QTime(12, 0)));
        const QString hoy = QDateTime(QDate::currentDate(), QTime(9, 0)).toString(Qt::ISODate);
        // The one order that counts as delivered. It supplies a remittance of 40 and a collected
        // payment of 12.5, the source of the amounts checked below.
        insertOrden(company.id, {{"repartidor_nombre", "Ana"},
                                 {"estado", "ENTREGADO"},
                                 {"fecha_entrega", hoy},
                                 {"tiene_remesa", true},
                                 {"cantidad_remesa", 40},
                                 {"requiere_pago", true},
                                 {"pagado", true},
                                 {"monto_cobrar", 12.5}});
        // Delivered in the same week but marked pagada, so it is left out: the delivered count
        // below is 1 and not 2. Note that pagado on the order above is another field and does not
        // exclude it.
        insertOrden(company.id,
                    {{"repartidor_nombre", "Ana"}, {"estado", "ENTREGADO"}, {"fecha_entrega", hoy}, {"pagada", true}});
        // Not delivered yet, so it makes up the one pending order.
        insertOrden(company.id, {{"repartidor_nombre", "Ana"}, {"estado", "EN TRANSITO"}});
        // A colleague's delivery in the same company and week; it must not enter Ana's figures.
        insertOrden(company.id, {{"repartidor_nombre", "Pepe"}, {"estado", "ENTREGADO"}, {"fecha_entrega", hoy}});
        QVERIFY(signInClient(ana.email, ana.password));
        // The first turn finds no row, works the week out and stores it; the second opens a new
        // page in a new window and must show the same figures from that row. A total of 1 after
        // each turn shows that the second wrote nothing more.
        for (int vez = 0; vez < 2; ++vez) {
            AppHarness app;
            auto *page = abrir(app);
            QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
            QCOMPARE(page->ordenesEntregadas(), 1);
            QCOMPARE(page->estadisticas().value("ordenes_pendientes").toInt(), 1);
            QCOMPARE(page->estadisticas().value("cantidad_remesas_entregadas").toInt(), 1);
            QCOMPARE(page->estadisticas().value("total_dinero_remesas").toDouble(), 40.0);
            QCOMPARE(page->estadisticas().value("total_ordenes_cobradas").toInt(), 1);
            QCOMPARE(filasEstadisticas(ana.usuarioId), 1);
            if (vez == 0)
                CourierUi::saveShot(app.window(), "perfil_repartidor");
        }
        // Read from the table because these two amounts are not compared on the page above. There
        // is still a single row here, so first() is unambiguous.
        const auto row = backend.query("select salario_ganado, total_dinero_cobrado from estadisticas_repartidor "
                                       "where repartidor_id = ?",
                                       {ana.usuarioId});
        QCOMPARE(row.first().value("salario_ganado").toDouble(), 5.0);
        QCOMPARE(row.first().value("total_dinero_cobrado").toDouble(), 12.5);
        // The statistics cache is written once the stored row is read.
        QCOMPARE(RepartidorPerfilCacheService::getCachedEstadisticas()
                     .value_or(QJsonObject())
                     .value("ordenes_entregadas")
                     .toInt(),
                 1);
        // A new week computes a new row.
        clock.advance(std::chrono::hours(24 * 7));
        AppHarness app;
        auto *page = abrir(app);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
        // The clock now stands seven days later, so the page looks for a week that has no row and
        // stores a second one. The first stays in place.
        QCOMPARE(filasEstadisticas(ana.usuarioId), 2);
        // The delivery is dated in the previous week, so the new week starts from zero.
        QCOMPARE(page->ordenesEntregadas(), 0);
    }

    // The week's remittances are shown per currency, never added into one figure ("$55.00"); a row stored before
    // it kept them per currency is worked out again from the orders, and left as it was. A week of both currencies
    // stores its amounts per currency and no one-number total of them (pesos are never added into dollars).
    void remesasPorMoneda_data() {
        QTest::addColumn<bool>("filaAntigua");
        // No row exists beforehand, so opening the page has to compute and store the week.
        QTest::newRow("computed this week") << false;
        // The week's row is already there when the page opens, with a single total and nothing per
        // currency.
        QTest::newRow("row stored without currencies") << true;
    }
    void remesasPorMoneda() {
        QFETCH(bool, filaAntigua);
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        FakeClock clock(QDateTime(QDate::currentDate(), QTime(12, 0)));
        const QString hoy = QDateTime(QDate::currentDate(), QTime(9, 0)).toString(Qt::ISODate);
        // Two deliveries that differ only in amounts and currency. The remittances of 40 CUP and
        // 15 USD would add up to 55, the very figure that must not appear; the collected amounts
        // are 12.5 CUP and 7 USD.
        for (const auto &[cantidad, cobro, moneda] : {std::tuple{40, 12.5, "CUP"}, std::tuple{15, 7.0, "USD"}})
            insertOrden(company.id, {{"repartidor_nombre", "Ana"},
                                     {"estado", "ENTREGADO"},
                                     {"fecha_entrega", hoy},
                                     {"tiene_remesa", true},
                                     {"cantidad_remesa", cantidad},
                                     {"requiere_pago", true},
                                     {"pagado", true},
                                     {"monto_cobrar", cobro},
                                     {"moneda", moneda}});
        if (filaAntigua) {
            // Taken from the same fake clock as the page's week, so the row's start and end match
            // the week being shown. With another week the page would find no row and store one of
            // its own, and the count below would be 2.
            const SemanaRepartidor semana = SemanaRepartidor::de(clock.now());
            // The per-currency columns are not set and stay null, which is how a row from before
            // the split is recognised. Its total of 55 is the mixed sum.
            insertRow("estadisticas_repartidor", {{"tenant_id", company.id},
                                                  {"repartidor_id", ana.usuarioId},
                                                  {"inicio_semana", semana.inicio.toString(Qt::ISODate)},
                                                  {"fin_semana", semana.fin.toString(Qt::ISODate)},
                                                  {"ordenes_entregadas", 2},
                                                  {"cantidad_remesas_entregadas", 2},
                                                  {"total_dinero_remesas", 55}});
        }
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *page = abrir(app);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
        auto *filas = page->findChild<QLabel *>(QStringLiteral("filasEstadisticas"));
        QVERIFY(filas);
        // The label holds rich text, so the line break between the currencies appears as <br>. The
        // wait is for the text because the old row's amounts have to be worked out again from the
        // orders.
        QTRY_VERIFY2_WITH_TIMEOUT(filas->text().contains(QStringLiteral("$40.00 CUP<br>$15.00 USD")),
                                  qPrintable(filas->text()), kEsperaLarga);
        QVERIFY2(!filas->text().contains(QStringLiteral("$55.00")), qPrintable(filas->text()));
        if (!filaAntigua)
            CourierUi::saveShot(app.window(), "perfil_remesas_por_moneda");
        // Holds in both cases: the computed week adds its only row, and the old row gets no second
        // one beside it.
        QCOMPARE(filasEstadisticas(ana.usuarioId), 1);
        // The cast to text delivers the per-currency values as JSON strings, which are parsed
        // below. Comparing parsed objects keeps the result independent of spacing and of the order
        // of the keys.
        const auto row = backend.query(
            "select total_dinero_remesas_por_moneda::text as m, total_dinero_cobrado_por_moneda::text as c, "
            "total_dinero_remesas as r, total_dinero_cobrado as t from estadisticas_repartidor where repartidor_id = ?",
            {ana.usuarioId});
        // The old row must be unchanged: the currencies are still null and the total is still 55,
        // although the page shows the amounts split. The recalculation is for display and is not
        // written back.
        if (filaAntigua) {
            QVERIFY(row.first().value("m").isNull());
            QCOMPARE(row.first().value("r").toDouble(), 55.0);
        } else {
            QCOMPARE(QJsonDocument::fromJson(row.first().value("m").toString().toUtf8()).object(),
                     QJsonObject({{"CUP", 40}, {"USD", 15}}));
            QCOMPARE(QJsonDocument::fromJson(row.first().value("c").toString().toUtf8()).object(),
                     QJsonObject({{"CUP", 12.5}, {"USD", 7}}));
            // Null and not 0: with two currencies there is no single total, and a zero would read
            // as a week without money.
            QVERIFY2(row.first().value("r").isNull(), qPrintable(row.first().value("r").toString()));
            QVERIFY2(row.first().value("t").isNull(), qPrintable(row.first().value("t").toString()));
        }
    }

    void saldoEHistorialYSolicitud() {
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        // Delivered on a fixed past day, outside the current week, and still offered for payment
        // below: the request gathers delivered orders that are not yet paid, not just this week's.
        const auto entregada = insertOrden(company.id, {{"repartidor_nombre", "Ana"},
                                                        {"estado", "ENTREGADO"},
                                                        {"fecha_entrega", "2025-03-05T10:00:00"},
                                                        {"emisor_nombre", "Luis"},
                                                        {"destinatario_nombre", "Rosa"}});
        // The only request so far. Being accepted, it sets the balance to 80 and the currency to
        // USD, and it is the single entry of the history.
        insertRow("solicitudes_pago_repartidores", {{"tenant_id", company.id},
                                                    {"repartidor_id", ana.usuarioId},
                                                    {"monto", 80},
                                                    {"moneda", "USD"},
                                                    {"estado", "ACEPTADO"},
                                                    {"fecha_aceptacion", "2025-03-06T09:05:00"},
                                                    {"aceptado_por_nombre", "Jefa"}});
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *page = abrir(app);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
        QCOMPARE(page->saldo(), 80.0);
        QCOMPARE(page->moneda(), QStringLiteral("USD"));
        QTRY_VERIFY(Ui::showsText(page, "Saldo 80.00 USD"));
        QCOMPARE(page->historialPagos().size(), 1);

        // The request dialog: non-finite or empty amounts are refused on the spot.
        QVERIFY(Ui::click(page, "Solicitar Pago"));
        // The page's button, the dialog's title and the dialog's own button share this text. The
        // first click is therefore searched in the page and the later ones inside the dialog.
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog("Solicitar Pago"), kEsperaLarga);
        QDialog *d = Ui::dialog("Solicitar Pago");
        QVERIFY(Ui::showsText(d, "Total de órdenes entregadas: 1"));
        // One field is wrong at a time: first the amount with valid kilometres, then the
        // kilometres with a valid amount. Each message can then only come from the field it names.
        // The dialog stays open after a refusal, so the same pointer serves for the next attempt.
        d->findChild<QLineEdit *>("monto")->setText("inf");
        d->findChild<QLineEdit *>("kilometros")->setText("12");
        QVERIFY(Ui::click(d, "Solicitar Pago"));
        QTRY_COMPARE(Ui::dialogCheck(d), QStringLiteral("Por favor ingresa un monto válido"));
        d->findChild<QLineEdit *>("monto")->setText("30.00");
        d->findChild<QLineEdit *>("kilometros")->setText("nan");
        QVERIFY(Ui::click(d, "Solicitar Pago"));
        QTRY_COMPARE(Ui::dialogCheck(d), QStringLiteral("Por favor ingresa los kilómetros recorridos"));
        d->findChild<QLineEdit *>("kilometros")->setText("150.5");
        // Chosen explicitly, since the stored request is checked for USD below.
        QTest::mouseClick(d->findChild<QPushButton *>("moneda_USD"), Qt::LeftButton);
        // The new balance comes by the page's channel: it must be listening before the request is written.
        QVERIFY(waitChannelJoined(QStringLiteral("solicitudes_pago_repartidor_"), kEsperaLarga, true));
        QVERIFY(Ui::click(d, "Solicitar Pago"));
        // The message is waited for before the table is read, because the request is written
        // asynchronously after the click. The count of 1 is the delivered order inserted above.
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()),
                                  QStringLiteral("Solicitud de pago enviada correctamente por 1 órdenes"),
                                  kEsperaLarga);
        // The filter on PENDIENTE leaves out the accepted request of 80, so the only match is the
        // one just sent.
        const auto rows =
            backend.query("select estado, moneda, monto, ordenes_incluidas::text as o from "
                          "solicitudes_pago_repartidores where repartidor_id = ? and estado = 'PENDIENTE'",
                          {ana.usuarioId});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("moneda").toString(), QStringLiteral("USD"));
        // The request records which orders it pays for, so the id of the delivered order has to be
        // in it.
        QVERIFY(rows.first().value("o").toString().contains(entregada.id));
        // A pending request makes the balance 0; the channel brings it.
        QTRY_COMPARE_WITH_TIMEOUT(page->saldo(), 0.0, kEsperaLarga);
        // The accepted request and the new one: the history grows from 1 to 2 without the page
        // being opened again.
        QTRY_COMPARE_WITH_TIMEOUT(page->historialPagos().size(), 2, kEsperaLarga);
    }

    // An administrator decides the courier's pending request while his profile is shown: the history card follows
    // the same live change as the balance, without reopening the page.
    void historialSigueLaDecision_data() {
        QTest::addColumn<QString>("funcion");
        QTest::addColumn<QString>("etiqueta");
        QTest::addColumn<double>("saldo");
        // A pending request counts as a balance of 0, so accepting one of 45 raises the balance to
        // 45. Cancelling it leaves the balance at 0, and in that row it is the label that shows
        // the change.
        QTest::newRow("accepted") << "aceptar_solicitud_pago"
                                  << "Aceptado" << 45.0;
        QTest::newRow("cancelled") << "cancelar_solicitud_pago"
                                   << "Cancelada" << 0.0;
    }
    void historialSigueLaDecision() {
        QFETCH(QString, funcion);
        QFETCH(QString, etiqueta);
        QFETCH(double, saldo);
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        // The administrator belongs to the courier's own company, the one that the request is
        // filed under.
        const auto admin = backend.createUser({.rol = Rol::Administrador, .tenantId = company.id, .nombre = "Jefa"});
        // The returned id is what the administrator's call uses to name the request.
        const QString id = insertRow("solicitudes_pago_repartidores", {{"tenant_id", company.id},
                                                                       {"repartidor_id", ana.usuarioId},
                                                                       {"monto", 45},
                                                                       {"moneda", "CUP"},
                                                                       {"estado", "PENDIENTE"}});
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *page = abrir(app);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
        QTRY_VERIFY(page->findChild<QLabel *>("estadoSolicitud"));
        // The starting state is checked first, so that the label found later is known to have
        // changed while the page was open.
        QCOMPARE(page->findChild<QLabel *>("estadoSolicitud")->text(), QStringLiteral("Pendiente"));
        // True once the page's own channel, named after the courier's id, is delivering changes. A
        // decision made before that could pass unnoticed, and the test would then wait in vain.
        // The list is read again on each try because the page joins the channel asynchronously.
        const auto unido = [&] {
            for (RealtimeChannel *c : supabase().channels())
                if (c->name() == "solicitudes_pago_repartidor_" + ana.usuarioId && c->delivering())
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(unido(), kEsperaLarga);

        // A second client with its own session. Signing the administrator in through supabase()
        // would replace the courier's session under the open page.
        std::unique_ptr<SupabaseClient> jefa = clienteAparte(admin);
        QVERIFY(jefa);
        runTask(jefa->rpc(funcion, {{"p_solicitud_id", id}, {"p_fecha", "2025-03-06T09:05:00"}}));
        // Looks the label up on each try instead of keeping a pointer, since the card may build
        // new labels when its data changes. The null check covers a moment without any label.
        const auto muestra = [&] {
            const auto *label = page->findChild<QLabel *>("estadoSolicitud");
            return label && label->text() == etiqueta;
        };
        QTRY_VERIFY_WITH_TIMEOUT(muestra(), kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(page->saldo(), saldo, kEsperaLarga);
        // The decision changes the existing request, so the history still has one entry and not
        // two.
        QCOMPARE(page->historialPagos().size(), 1);
    }

    // Each request of the history card reads its state in words, in the state's colour.
    void estadosDelHistorial_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("etiqueta");
        QTest::addColumn<QString>("color");
        QTest::newRow("pending") << "PENDIENTE"
                                 << "Pendiente"
                                 << "#ff9800";
        // The empty text is stored as null by the insert below, so this row covers a request
        // without a state, which reads as pending.
        QTest::newRow("no state") << ""
                                  << "Pendiente"
                                  << "#ff9800";
        QTest::newRow("accepted") << "ACEPTADO"
                                  << "Aceptado"
                                  << "#4caf50";
        QTest::newRow("refused") << "RECHAZADO"
                                 << "Rechazado"
                                 << "#dc2626";
        QTest::newRow("cancelled") << "CANCELADA"
                                   << "Cancelada"
                                   << "#dc2626";
        // A state outside the known ones is shown just as it is stored, in grey. The tags in it
        // check that the label prints them as characters.
        QTest::newRow("anything else") << "<b>EN REVISION</b>"
                                       << "<b>EN REVISION</b>"
                                       << "#666666";
    }
    void estadosDelHistorial() {
        QFETCH(QString, estado);
        QFETCH(QString, etiqueta);
        QFETCH(QString, color);
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        // Written in SQL because nullif turns the empty state into null. Each row also gets an
        // acceptance date and a name, whatever its state, so whether "Por: Jefa" appears depends
        // on the state alone.
        QVERIFY(backend.exec("insert into solicitudes_pago_repartidores (tenant_id, repartidor_id, monto, moneda, "
                             "estado, fecha_aceptacion, aceptado_por_nombre) values (?::uuid, ?, 45, 'CUP', "
                             "nullif(?, ''), '2025-03-06T09:05:00', 'Jefa')",
                             {company.id, ana.usuarioId, estado}));
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *page = abrir(app);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
        QTRY_COMPARE(page->historialPagos().size(), 1);
        QTRY_VERIFY(page->findChild<QLabel *>("estadoSolicitud"));
        auto *label = page->findChild<QLabel *>("estadoSolicitud");
        QCOMPARE(label->text(), etiqueta);
        // A QLabel left on its default format detects markup by itself and would show the last
        // row's text in bold, without its tags.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY2(label->styleSheet().contains("color: " + color), qPrintable(label->styleSheet()));
        QTRY_VERIFY(Ui::showsText(page, "$45.00 CUP"));
        // Who accepted it shows for an accepted request only.
        QCOMPARE(Ui::showsText(page, "Por: Jefa"), estado == "ACEPTADO");
        // The data tag names the picture, with its spaces replaced: "no state" gives
        // perfil_historial_no_state.
        CourierUi::saveShot(page, "perfil_historial_" + QString(QTest::currentDataTag()).replace(' ', '_'));
    }

    // The history card shows his two newest requests and how many there are; a tap on the card or on one of its
    // requests opens his whole history (his requests, not a colleague's), and the way back leads to the profile.
    void delPerfilAlHistorialCompleto() {
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        const auto beto = createCourier(company, "Beto");
        // One more request than the card displays, so the total of 3 and the 2 visible entries can
        // be told apart.
        for (const char *monto : {"10", "20", "30"})
            PagosRig::solicitud(company, ana, {{"monto", monto}});
        // From the same company, with an amount that none of Ana's requests has; if the full
        // history were not limited to the courier, 99.00 would turn up in the list below.
        PagosRig::solicitud(company, beto, {{"monto", "99"}});
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *page = abrir(app);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(page->historialPagos().size(), 3, kEsperaLarga);
        QTRY_VERIFY(Ui::showsText(page, "Toca cualquier tarjeta para ver más (3 total)"));
        // The page has loaded all three requests, but the card draws a widget for two of them.
        QTRY_COMPARE(page->findChildren<QWidget *>("solicitud").size(), 2);
        QWidget *tarjeta = page->findChild<QWidget *>("historialPagos");
        QVERIFY(tarjeta);
        // The two places to tap are collected once, before the first round. The card is tapped
        // only after coming back from the history, so it has to survive that trip as the same
        // widget.
        for (QWidget *donde : {page->findChildren<QWidget *>("solicitud").first(), tarjeta}) {
            QVERIFY(donde->isVisible());
            // The point is relative to the tapped widget, centred and 4 pixels above its lower
            // edge: for a widget of 300 by 60 it is 150, 56.
            QTest::mouseClick(donde, Qt::LeftButton, {}, QPoint(donde->width() / 2, donde->height() - 4));
            QTRY_COMPARE(app.currentName(), QStringLiteral("HistorialPagosCompletoScreen"));
            auto *historial = qobject_cast<HistorialPagosCompletoScreen *>(app.current());
            QVERIFY(historial);
            QTRY_VERIFY_WITH_TIMEOUT(!historial->cargando(), kEsperaLarga);
            QStringList montos;
            for (const SolicitudPago &s : historial->pagos())
                montos << s.monto.toString();
            // Sorted so that the check does not depend on the order in which the history lists the
            // requests. All the amounts have the same length, so sorting them as text equals
            // sorting them by value.
            montos.sort();
            QCOMPARE(montos, QStringList({"10.00", "20.00", "30.00"}));
            QVERIFY(app.navigator()->pop());
            // Going back must reveal the same page object, not a newly built profile; the next
            // turn of the loop relies on it.
            QTRY_COMPARE(app.current(), page);
        }
    }

    void nombreSoloLecturaYTelefono() {
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *page = abrir(app);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
        QTest::mouseClick(page->findChild<QToolButton *>("editar"), Qt::LeftButton);
        // Checked after the edit button was pressed: the name stays locked even while the phone
        // number can be changed.
        QVERIFY(page->findChild<QLineEdit *>("nombre")->isReadOnly());
        auto *tel = page->findChild<QLineEdit *>("telefono");
        QVERIFY(!tel->isReadOnly());
        // The spaces at both ends must not be stored; the row read below holds "+53 5555 1234".
        tel->setText(" +53 5555 1234 ");
        QVERIFY(Ui::click(page, "Guardar"));
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()), QStringLiteral("Perfil actualizado correctamente"),
                                  kEsperaLarga);
        // Both columns are read to show that saving changed the phone number and left the name as
        // it was.
        const auto rows = backend.query("select nombre, telefono from usuarios where id = ?::uuid", {ana.usuarioId});
        QCOMPARE(rows.first().value("telefono").toString(), QStringLiteral("+53 5555 1234"));
        QCOMPARE(rows.first().value("nombre").toString(), QStringLiteral("Ana"));
    }

    // The new photo is stored in the courier's company folder (the backend refuses any other place) and its
    // public address becomes the profile's photo.
    void fotoNuevaEnLaCarpetaDeSuEmpresa() {
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        QVERIFY(signInClient(ana.email, ana.password));
        // Stands in for the phone's camera or gallery and is put in place before the page opens,
        // so the button below gets this picture without any system dialog.
        FakeImagePicker *picker = FakeImagePicker::install();
        picker->picture = QImage(8, 8, QImage::Format_RGB32);
        // A newly made QImage has undefined pixels, so it is filled before use.
        picker->picture.fill(Qt::red);
        AppHarness app;
        auto *page = abrir(app);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
        QTest::mouseClick(page->findChild<QPushButton *>("cambiarFoto"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()), QStringLiteral("Foto actualizada correctamente"),
                                  kEsperaLarga);
        // One press asks for one picture.
        QCOMPARE(picker->captures, 1);
        // The expected name is the company's id as the folder, then the courier's id, an
        // underscore, a variable part and ".jpg". In LIKE a bare underscore matches any character;
        // the backslash, doubled for C++, makes it a literal one.
        const auto objects = backend.query("select name from storage.objects where bucket_id = 'fotos-perfil' and "
                                           "name like ?",
                                           {company.id + "/" + ana.usuarioId + "\\_%.jpg"});
        QCOMPARE(objects.size(), 1);
        const QString name = objects.first().value("name").toString();
        const QString url = backend.query("select foto_perfil from usuarios where id = ?::uuid", {ana.usuarioId})
                                .first()
                                .value("foto_perfil")
                                .toString();
        // Built from the name found in storage, so the profile must point to the very file that
        // was uploaded and not merely to some address.
        QCOMPARE(url, backend.url() + "/storage/v1/object/public/fotos-perfil/" + name);
    }

    // contrasena() replaces the words ACTUAL and MISMA with the password of the courier it
    // creates, which does not exist yet when this table is built. In the other rows the typed
    // texts are used as they stand.
    void contrasena_data() {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("nueva");
        QTest::addColumn<QString>("confirmar");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("wrong current") << "mala"
                                       << "nueva-123"
                                       << "nueva-123"
                                       << "La contraseña actual es incorrecta";
        // This row breaks several rules at once: the current password is empty, and the two new
        // ones are short and also differ. The message expected here fixes the order of the checks,
        // with the length ahead of the comparison.
        QTest::newRow("too short") << ""
                                   << "abc"
                                   << "abd"
                                   << "La contraseña debe tener al menos 6 caracteres";
        // Exactly 6 characters, so the length check passes and only the last letter makes the two
        // differ.
        QTest::newRow("mismatch") << "x"
                                  << "abcdef"
                                  << "abcdeg"
                                  << "Las contraseñas no coinciden";
        QTest::newRow("changed") << "ACTUAL"
                                 << "nueva-clave-1"
                                 << "nueva-clave-1"
                                 << "Contraseña actualizada exitosamente";
        // Any other failure tells the service's sentence of what to do, never the transport's own words.
        QTest::newRow("no connection") << "ACTUAL"
                                       << "nueva-clave-1"
                                       << "nueva-clave-1"
                                       << "Error al cambiar contraseña: " + SupabaseException::kSinConexion;
        QTest::newRow("the same password again")
            << "ACTUAL"
            << "MISMA"
            << "MISMA"
            << "Error al cambiar contraseña: La nueva contraseña debe ser distinta de la actual.";
        QTest::newRow("account blocked since the sign-in")
            << "ACTUAL"
            << "nueva-clave-1"
            << "nueva-clave-1"
            << "Error al cambiar contraseña: Esta cuenta está bloqueada. Contacta al administrador.";
    }
    void contrasena() {
        QFETCH(QString, actual);
        QFETCH(QString, nueva);
        QFETCH(QString, confirmar);
        QFETCH(QString, mensaje);
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        if (actual == "ACTUAL")
            actual = ana.password;
        // Both fields get the courier's current password, so the length and the match are in order
        // and the refusal has to come from the comparison with the old one.
        if (nueva == "MISMA")
            nueva = confirmar = ana.password;
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *page = abrir(app);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
        QVERIFY(Ui::click(page, "Cambiar Contraseña"));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog("Cambiar Contraseña"), kEsperaLarga);
        QDialog *d = Ui::dialog("Cambiar Contraseña");
        for (const char *campo : {"actual", "nueva", "confirmar"}) {
            // Each field hides its text until its eye is pressed, and hides it again on the next press.
            auto *edit = d->findChild<QLineEdit *>(campo);
            // The action is found by the field's name plus "Ojo", for example "nuevaOjo".
            auto *ojo = d->findChild<QAction *>(QString(campo) + "Ojo");
            QVERIFY(edit && ojo);
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            ojo->trigger();
            QCOMPARE(edit->echoMode(), QLineEdit::Normal);
            ojo->trigger();
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
        }
        d->findChild<QLineEdit *>("actual")->setText(actual);
        d->findChild<QLineEdit *>("nueva")->setText(nueva);
        d->findChild<QLineEdit *>("confirmar")->setText(confirmar);
        // The network is cut only now, after the page and the dialog have loaded normally, so the
        // failure hits the password change alone. The optional lives until the function ends,
        // which keeps the fault in force while the message is awaited.
        std::optional<NetFault> sinRed;
        if (mensaje.endsWith(SupabaseException::kSinConexion))
            sinRed.emplace(NetFault::Mode::Refuse);
        // Blocked after the sign-in, which would otherwise be refused and leave no open profile to
        // test.
        if (mensaje.contains("bloqueada"))
            QVERIFY(backend.exec("update auth.users set banned_until = now() + interval '1 hour' where id = ?::uuid",
                                 {ana.authId}));
        QTest::mouseClick(d->findChild<QPushButton *>("dialogButton_Cambiar Contraseña"), Qt::LeftButton);
        // These two messages come from checks on the typed text itself, so they are there right
        // after the click and need no wait. "La contraseña actual es incorrecta" also starts with
        // "La contraseña" but goes on differently, and is awaited below like the other backend
        // answers.
        if (mensaje.startsWith("La contraseña debe") || mensaje.startsWith("Las contraseñas")) {
            QVERIFY(Ui::showsText(d, mensaje));
            return;
        }
        if (mensaje == "Contraseña actualizada exitosamente") {
            QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()), mensaje, kEsperaLarga);
            // Signing in with the new password proves that the account has really changed, beyond
            // what the message says.
            QVERIFY(!backend.signIn(ana.email, nueva).isEmpty());
        } else {
            // A refusal is read inside the dialog, which stays open with what was typed.
            QTRY_COMPARE_WITH_TIMEOUT(Ui::dialogCheck(d), mensaje, kEsperaLarga);
            QVERIFY(d->isVisible());
            // The typed password is still in its field, so the courier can correct one entry and
            // try again.
            QCOMPARE(d->findChild<QLineEdit *>("nueva")->text(), nueva);
        }
    }

    // The profile's row: by sign-in, then by e-mail, then the cached profile.
    void cargaDelPerfil_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("nombre");
        // The row is linked to the sign-in and is found directly.
        QTest::newRow("by auth id") << "auth"
                                    << "Ana";
        QTest::newRow("by e-mail") << "email"
                                   << "Ana";
        // The account can sign in but has no profile row, so both searches come back empty and the
        // cached name is shown.
        QTest::newRow("no row: the cache") << "none"
                                           << "Ana Caché";
    }
    void cargaDelPerfil() {
        QFETCH(QString, caso);
        QFETCH(QString, nombre);
        // Cached before the page opens, with an id and a name that differ from the backend's.
        // "Ana" on the page then means that the row was read, and "Ana Caché" that the cache was
        // used.
        RepartidorPerfilCacheService::cachePerfilData({{"id", "u-1"}, {"nombre", "Ana Caché"}, {"email", "a@x.test"}});
        const auto company = backend.createCompany();
        TestBackend::UserOptions options;
        options.rol = Rol::Repartidor;
        options.tenantId = company.id;
        options.nombre = "Ana";
        options.withUsuarioRow = caso != "none";
        const auto ana = backend.createUser(options);
        // Without auth_id the search by sign-in finds nothing, and only the e-mail still leads to
        // the row.
        if (caso == "email")
            QVERIFY(backend.exec("update usuarios set auth_id = null where id = ?::uuid", {ana.usuarioId}));
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *page = abrir(app);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
        // Waits for the field itself, which is filled from whichever source had the profile.
        QTRY_COMPARE(page->findChild<QLineEdit *>("nombre")->text(), nombre);
        if (caso != "none") {
            QTRY_COMPARE(page->findChild<QLineEdit *>("email")->text(), ana.email);
            // What was read replaces the cached profile.
            QCOMPARE(RepartidorPerfilCacheService::getCachedPerfilData()->value("id").toString(), ana.usuarioId);
        }
    }

    // Nobody signs in and no company is created, so what the page shows can only come from the two
    // cache entries written here.
    void sinConexionMuestraLaCache() {
        RepartidorPerfilCacheService::cachePerfilData({{"id", "u-1"},
                                                       {"tenant_id", "t-1"},
                                                       {"nombre", "Ana Caché"},
                                                       {"telefono", "+5351"},
                                                       {"email", "a@x.test"}});
        // The balance is cached apart from the profile, as an amount and its currency; 12.5 must
        // come out as "12.50 CUP".
        RepartidorPerfilCacheService::cacheSaldo(12.5, "CUP");
        net->change({ConnectionKind::None});
        // The page must open only once the service knows that there is no connection; otherwise it
        // could start a normal load.
        QTRY_VERIFY(!SyncService::instance().isOnline());
        AppHarness app;
        auto *page = abrir(app);
        // Waits for the page to stop loading instead of counting finished loads as the other tests
        // do.
        QTRY_VERIFY_WITH_TIMEOUT(!page->cargando(), kEsperaLarga);
        QTRY_COMPARE(page->findChild<QLineEdit *>("nombre")->text(), QStringLiteral("Ana Caché"));
        QTRY_VERIFY(Ui::showsText(page, "Sin conexión a internet - Mostrando datos en caché"));
        QTRY_VERIFY(Ui::showsText(page, "Saldo 12.50 CUP"));
        // The connectivity object is shared, so it is put back before the test leaves.
        net->change({ConnectionKind::Wifi});
    }
};

QUENZAR_TEST_MAIN(TestRepartidorPerfil)
#include "tst_repartidor_perfil.moc"
