// quenzar-test: backend
// quenzar-test: timeout 400
// quenzar-test: cost 81
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/supabase_client.h"
#include "screens/pagos/historial_transacciones_remesas_screen.h"
#include "services/pagos/reportes_service.h"
#include "services/pagos/textos_copia.h"
#include "support/app_harness.h"
#include "support/courier_data.h"
#include "support/fake_platform.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/pagos/dialogo_rango_fechas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

using namespace CourierData;

namespace {

// Builds a backend timestamp counted from today, so the date chips meet the same orders whichever
// day the test runs. Run on 10 March 2025, dia(-3, "09:00:00") gives "2025-03-07T09:00:00". A
// positive number lies in the future.
QString dia(int desdeHoy, const QString &hora) {
    return QDate::currentDate().addDays(desdeHoy).toString(Qt::ISODate) + QLatin1Char('T') + hora;
}

QString etiqueta(QWidget *page, const char *nombre) {
    auto *label = page->findChild<QLabel *>(QLatin1String(nombre));
    return label ? label->text() : QStringLiteral("<none>");
}

// Every card of a list as its reader sees it.
QStringList tarjetas(ModeloTarjetas *modelo) {
    // Rows keep the model's order, so tests may index them: the orders come first and, when there
    // are any, the totals card is last. data() without a role reads the display text.
    QStringList out;
    for (int i = 0; i < modelo->rowCount(); ++i)
        out << modelo->index(i).data().toString();
    return out;
}

// Finds the open range picker among the application's top-level windows, since it is not looked up
// through the page. A hidden one does not count, so the same function can wait for the picker to
// appear and, by answering null, for it to go away.
QDialog *dialogoRango() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("DialogoRangoFechas") && w->isVisible())
            return qobject_cast<QDialog *>(w);
    }
    return nullptr;
}

} // namespace

// The report page against the local backend, driven through its chips, range picker, tabs and print action: the
// figures per currency, filters worked out from memory, a company past one page of orders, and only the
// company's own orders.
class TestHistorialTransaccionesRemesasScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // Keeps the page together with the harness whose window shows it. The page is a plain pointer,
    // so a test holds the whole Pagina for as long as it uses the page. The unique_ptr makes it
    // movable but not copyable.
    struct Pagina {
        std::unique_ptr<AppHarness> app;
        HistorialTransaccionesRemesasScreen *page = nullptr;
    };
    // Signs the user in, shows the report page in a window of the given size and returns once both
    // of its loads have been announced. A failed sign-in is just a warning here, because QVERIFY
    // cannot be used in a function that returns a value; the tests check cargado() themselves
    // afterwards.
    Pagina abrir(const TestBackend::User &user, QSize ventana = {1366, 900}) {
        Pagina p;
        if (!signInClient(user.email, user.password))
            qWarning("sign-in failed");
        p.app = std::make_unique<AppHarness>();
        p.app->window()->resize(ventana);
        p.page = new HistorialTransaccionesRemesasScreen;
        // Both spies are connected before the page starts. A spy records just what is emitted
        // after its creation, so one made after start() could miss the signal and wait for
        // nothing.
        QSignalSpy cargado(p.page, &HistorialTransaccionesRemesasScreen::historialCargado);
        QSignalSpy precios(p.page, &HistorialTransaccionesRemesasScreen::preciosCargados);
        p.app->start(p.page);
        p.app->window()->show();
        // Orders and prices are announced separately, and an order without a stored price is
        // worked out from the company's prices. Reading a figure after the first signal alone
        // could catch a total that is not final.
        ESPERAR_O_FALLAR([&] { return !cargado.isEmpty(); }, kEsperaLarga);
        ESPERAR_O_FALLAR([&] { return !precios.isEmpty(); }, kEsperaLarga);
        // Runs the pending events once, so work queued by the last signal is done before the test
        // reads labels.
        QTest::qWait(0);
        return p;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function, and again for each row of a data-driven one.
    void init() { prepararEscritorio(); }

    // A company without a settings row: the breakdown takes the settings record's defaults, as the order forms do
    // (no shipping cost, no price per pound); and a hundred parcels of 0.7 lb weigh 70 lb, one suitcase.
    void settingsDefaultsAndExactPounds() {
        // The company is made without its settings row on purpose; the other tests use
        // createCompany() as it stands.
        const auto company = backend.createCompany({.withSettings = false});
        const auto admin = backend.createUser(company, Rol::Administrador);
        // One statement inserts the hundred orders. 0.7 has no exact binary form, so a plain sum
        // of doubles can end slightly off 70, and a sum slightly above could tip the suitcase
        // count to the next one. No price is given, which leaves the amount to the fallback
        // checked below.
        QVERIFY(backend.exec("insert into ordenes (tenant_id, fecha_creacion, moneda, peso) select ?::uuid, "
                             "localtimestamp, 'CUP', 0.7 from generate_series(1, 100)",
                             {company.id}));
        Pagina p = abrir(admin);
        QTRY_VERIFY_WITH_TIMEOUT(p.page->cargado(), kEsperaLarga);
        // Without a stored price or any settings' line, an order charges what its receipt prints: its amount to
        // collect, in its currency.
        QCOMPARE(etiqueta(p.page, "totalTransacciones"), QStringLiteral("$0.00 CUP"));
        const QStringList transacciones = tarjetas(p.page->modeloTransacciones());
        // A hundred orders and the totals card after them.
        QCOMPARE(transacciones.size(), 101);
        QVERIFY2(transacciones.first().startsWith(QStringLiteral("Orden #")) &&
                     transacciones.first().contains(QStringLiteral("Total: $0.00 CUP")),
                 qPrintable(transacciones.first()));
        QVERIFY2(transacciones.last().contains(QStringLiteral("Total Libras: 70.00 lb\nTotal Maletas: 1 maleta\n")),
                 qPrintable(transacciones.last()));
    }

    // An order's weight beside what it was charged for it, as charged: 2.125 lb × 2 = $4.25 (it showed
    // "2.13 lb"), 12.5 lb × 2 = $25.00; the totals card keeps its two decimals.
    void weightBesideItsCharge() {
        // The two weights are chosen for their decimals: 2.125 needs three to agree with its
        // charge, 12.5 needs one and must not be padded to "12.50".
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        // Sets the prices whether or not the company already has a settings row: the insert covers
        // a missing one, the conflict branch overwrites an existing one. Shipping is 0, so the
        // charge is the weight alone.
        QVERIFY(
            backend.exec(QStringLiteral("insert into configuracion_envios (tenant_id, costo_envio, precio_por_libra) "
                                        "values (?::uuid, 0, 2) on conflict (tenant_id) do update "
                                        "set costo_envio = 0, precio_por_libra = 2"),
                         {company.id}));
        // The hours fix the order of the cards. The list runs from newest to oldest, so the 10:00
        // order is card 0 and the 09:00 order card 1, which the indexes in the loop below rely on.
        insertOrden(company.id, {{"fecha_creacion", dia(0, "10:00:00")}, {"moneda", "USD"}, {"peso", 2.125}});
        insertOrden(company.id, {{"fecha_creacion", dia(0, "09:00:00")}, {"moneda", "USD"}, {"peso", 12.5}});
        Pagina p = abrir(admin);
        QTRY_VERIFY_WITH_TIMEOUT(p.page->cargado(), kEsperaLarga);
        const QStringList transacciones = tarjetas(p.page->modeloTransacciones());
        QCOMPARE(transacciones.size(), 3);
        for (const auto &[tarjeta, peso, cargo] :
             {std::tuple{0, "2.125 lb", "$4.25 USD"}, std::tuple{1, "12.5 lb", "$25.00 USD"}}) {
            // Each card states the weight twice, beside its charge and again at its end. Both
            // places must use the same text, so the first check looks for the pair of lines and
            // the second for the ending.
            const QString texto = transacciones.at(tarjeta);
            QVERIFY2(texto.contains(QStringLiteral("Libras: %1\nLibras/Items: %2").arg(peso, cargo)),
                     qPrintable(texto));
            QVERIFY2(texto.endsWith(QStringLiteral("Libras: ") + peso), qPrintable(texto));
        }
        // 2.125 + 12.5 = 14.625 lb, which the totals card rounds to 14.63.
        QVERIFY2(transacciones.last().contains(QStringLiteral("Total Libras: 14.63 lb")),
                 qPrintable(transacciones.last()));
    }

    // An employee's report: totals per currency with the company's prices, the envelope, both lists, and every
    // chip, the range picker and the state chips worked out from the one read.
    void filtersWorkOnTheOrdersReadOnce() {
        // The second company exists to own an order that must not show up in any figure of the
        // first.
        const auto company = backend.createCompany();
        const auto otra = backend.createCompany();
        const auto empleado = backend.createUser({.rol = Rol::Empleado, .tenantId = company.id});
        // Shipping 3 and 2 per pound are the prices that order B, stored without a price, is
        // charged with.
        QVERIFY(
            backend.exec(QStringLiteral("insert into configuracion_envios (tenant_id, costo_envio, precio_por_libra) "
                                        "values (?::uuid, 3, 2) on conflict (tenant_id) do update "
                                        "set costo_envio = 3, precio_por_libra = 2"),
                         {company.id}));
        // A is pending and created today. Its stored 150 CUP already includes the remittance of
        // 100, so it adds 150 to the transactions, not 250. It has no package count and is later
        // shown with one package.
        const auto a = insertOrden(company.id, {{"fecha_creacion", dia(0, "10:00:00")},
                                                {"estado", "POR ENVIAR"},
                                                {"moneda", "CUP"},
                                                {"precio_total_envio", 150},
                                                {"tiene_remesa", true},
                                                {"cantidad_remesa", 100},
                                                {"emisor_nombre", "Ana Emisora"},
                                                {"destinatario_nombre", "Beto Destino"},
                                                {"provincia_destino", "La Habana"},
                                                {"peso", 3}});
        // B separates two dates: it was created three days ago but delivered today. It is
        // therefore outside "today" as a transaction and inside it as a remittance. Without a
        // stored price it costs 4 × 2 + 3 = 11 USD, and 31 USD with its remittance of 20.
        const auto b = insertOrden(company.id, {{"fecha_creacion", dia(-3, "09:00:00")},
                                                {"estado", "ENTREGADO"},
                                                {"fecha_entrega", dia(0, "08:00:00")},
                                                {"moneda", "USD"},
                                                {"moneda_precio_total_envio", "USD"},
                                                {"peso", 4},
                                                {"cantidad_bultos", 2},
                                                {"tiene_remesa", true},
                                                {"cantidad_remesa", 20}});
        const auto c = insertOrden(company.id, {{"fecha_creacion", dia(-40, "12:00:00")},
                                                {"estado", "ENTREGADO"},
                                                {"moneda", "CUP"},
                                                {"precio_total_envio", 10}});
        // D is a cancelled pickup without a currency. It still counts as a transaction, and its 5
        // is added to the CUP total.
        const auto d = insertOrden(company.id, {{"fecha_creacion", dia(0, "11:00:00")},
                                                {"tipo_orden", "RECOGIDA"},
                                                {"estado", "CANCELADA"},
                                                {"precio_total_envio", 5}});
        // The amounts of 999 would stand out in a total if another company's order slipped into
        // the report.
        insertOrden(otra.id, {{"fecha_creacion", dia(0, "09:00:00")},
                              {"precio_total_envio", 999},
                              {"tiene_remesa", true},
                              {"cantidad_remesa", 999}});

        Pagina p = abrir(empleado);
        HistorialTransaccionesRemesasScreen *page = p.page;
        QTRY_VERIFY_WITH_TIMEOUT(page->cargado(), kEsperaLarga);
        // lecturas() is the page's own count of reads. It is checked again after the date chips
        // and after the state chips, and must still be 1 each time: the filters work on orders
        // already in memory.
        QCOMPARE(page->lecturas(), 1);
        QVERIFY(Ui::showsText(page, QStringLiteral("Historial de Transacciones y Remesas")));
        // A's price holds its remittance, in its currency; B has no stored price: 4 lb × 2 + 3 with the company's
        // prices, and its remittance beside them; the other company's 999 is nowhere.
        QCOMPARE(etiqueta(page, "totalTransacciones"), QStringLiteral("$165.00 CUP\n$31.00 USD"));
        QCOMPARE(etiqueta(page, "cantidadTransacciones"), QStringLiteral("4"));
        QCOMPARE(etiqueta(page, "totalRemesas"), QStringLiteral("$100.00 CUP\n$20.00 USD"));
        // Pending and delivered split the remittances by the order's state: A is waiting to be
        // sent, B is delivered. Each currency keeps its own line and no conversion is made.
        QCOMPARE(etiqueta(page, "remesasPendientes"), QStringLiteral("$100.00 CUP"));
        QCOMPARE(etiqueta(page, "remesasEntregadas"), QStringLiteral("$20.00 USD"));
        QCOMPARE(etiqueta(page, "cantidadRemesas"), QStringLiteral("2"));
        // The envelope holds the money of remittances still to be handed over. B is delivered, so
        // A's 100 CUP from one order is what remains.
        QCOMPARE(etiqueta(page, "sobreMonto"), QStringLiteral("$100.00 CUP"));
        QCOMPARE(etiqueta(page, "sobreOrdenes"), QStringLiteral("1 orden"));
        QCOMPARE(etiqueta(page, "filtroActivo"), QStringLiteral("Filtro activo: Todo"));

        const QStringList transacciones = tarjetas(page->modeloTransacciones());
        QCOMPARE(transacciones.size(), 5); // four orders and the totals card
        // Newest creation first: D at 11:00 today, A at 10:00 today, B three days ago, C forty
        // days ago. B's delivery today does not move it up this list.
        QVERIFY(transacciones.at(0).startsWith(QStringLiteral("Orden #") + d.numero));
        QVERIFY(transacciones.at(1).startsWith(QStringLiteral("Orden #") + a.numero));
        // The parts of the card add up to its head: 8 for 4 lb at 2, 3 for shipping and 20 of
        // remittance make 31. Sender and recipient were not stored, so both read "N/A".
        QCOMPARE(transacciones.at(2), QStringLiteral("Orden #%1 Total: $31.00 USD\n"
                                                     "Libras: 4 lb\n"
                                                     "Libras/Items: $8.00 USD\n"
                                                     "Envío: $3.00 USD\n"
                                                     "Remesa: $20.00 USD\n"
                                                     "Emisor: Destinatario:\n"
                                                     "N/A N/A\n"
                                                     "Bultos: 2 Libras: 4 lb")
                                          .arg(b.numero));
        QVERIFY(transacciones.at(3).startsWith(QStringLiteral("Orden #") + c.numero));
        // CUP is 150 + 10 + 5 = 165 and the pounds are 3 + 4 = 7. The packages are 2 for B and one
        // for each of the other three, 5 in all. The card joins currencies with a plus sign, where
        // the labels put them on separate lines.
        QCOMPARE(transacciones.at(4), QStringLiteral("TOTALES\n"
                                                     "Precio Total: $165.00 CUP + $31.00 USD\n"
                                                     "Total Libras: 7.00 lb\n"
                                                     "Total Maletas: 1 maleta\n"
                                                     "Total Bultos: 5 bultos\n"
                                                     "Total Remesas: $100.00 CUP + $20.00 USD"));
        const QStringList remesas = tarjetas(page->modeloRemesas());
        // The remittances of A and B and the totals card; C and D carry none and are left out.
        QCOMPARE(remesas.size(), 3);
        QCOMPARE(remesas.at(0),
                 QStringLiteral("Orden #%1 $100.00 CUP\nBeto Destino POR ENVIAR\nLa Habana 1 bulto").arg(a.numero));
        // With no state chosen, the closing card gives an amount and a count per currency and then
        // the overall count.
        QCOMPARE(remesas.at(2), QStringLiteral("TOTAL DE REMESAS\n$100.00 CUP\n1 remesa\n$20.00 USD\n1 remesa\n"
                                               "Total general: 2 remesas"));
        Pictures::keep(p.app->window(), QStringLiteral("historial_transacciones"));

        // Chips: today, then the week; nothing is read again.
        QTest::mouseClick(page->chipFecha(QStringLiteral("HOY")), Qt::LeftButton);
        // A and D were created today, 150 + 5 = 155 CUP. B's 31 USD is gone because transactions
        // go by creation date.
        QCOMPARE(etiqueta(page, "cantidadTransacciones"), QStringLiteral("2"));
        QCOMPARE(etiqueta(page, "totalTransacciones"), QStringLiteral("$155.00 CUP"));
        QCOMPARE(etiqueta(page, "cantidadRemesas"), QStringLiteral("2")); // B is placed by its delivery today
        QCOMPARE(etiqueta(page, "filtroActivo"), QStringLiteral("Filtro activo: Hoy"));
        QTest::mouseClick(page->chipFecha(QStringLiteral("SEMANAL")), Qt::LeftButton);
        // A, B and D. B is three days old and must be inside whatever weekday the test runs on, so
        // the week is counted back from today and does not start on a fixed day.
        QCOMPARE(etiqueta(page, "cantidadTransacciones"), QStringLiteral("3"));
        QCOMPARE(page->lecturas(), 1);

        // The range chip: the last 31 days until a range is picked.
        QTest::mouseClick(page->chipFecha(QStringLiteral("RANGO_FECHAS")), Qt::LeftButton);
        // The range button is shown while the range chip is chosen; the later return to TOTAL
        // checks that it hides again.
        QVERIFY(page->botonRango()->isVisible());
        QCOMPARE(page->botonRango()->text(), QStringLiteral("Seleccionar Rango"));
        QCOMPARE(etiqueta(page, "filtroActivo"), QStringLiteral("Filtro activo: Rango de fechas"));
        // A, B and D fall in the 31 days; C, at 40 days, does not.
        QCOMPARE(etiqueta(page, "cantidadTransacciones"), QStringLiteral("3"));

        // A picked range: the 40-day-old order alone, no remittance.
        const QDate antes = QDate::currentDate().addDays(-40);
        QTest::mouseClick(page->botonRango(), Qt::LeftButton);
        // The click returns while the picker is open, so the test can go on and work it. The wait
        // covers the moment until it is visible.
        QTRY_VERIFY(dialogoRango());
        auto *rango = qobject_cast<DialogoRangoFechas *>(dialogoRango());
        QVERIFY(rango);
        // The picker offers neither days after today nor days before the year 2000.
        QCOMPARE(rango->calendarioDesde()->maximumDate(), QDate::currentDate());
        QCOMPARE(rango->calendarioDesde()->minimumDate(), QDate(2000, 1, 1));
        // Both ends are set to the same day. C was created at 12:00 on it and must be found, so
        // the range includes its last day whole and does not stop at that day's midnight.
        rango->calendarioDesde()->setSelectedDate(antes);
        rango->calendarioHasta()->setSelectedDate(antes);
        QVERIFY(Ui::click(rango, QStringLiteral("Aceptar")));
        const QString texto = antes.toString(QStringLiteral("dd/MM/yyyy"));
        // The button takes the new range after the picker is accepted, hence the wait. Once it
        // shows the range, the labels are compared directly.
        QTRY_COMPARE(page->botonRango()->text(), texto + QStringLiteral(" - ") + texto);
        QCOMPARE(etiqueta(page, "filtroActivo"),
                 QStringLiteral("Filtro activo: ") + texto + QStringLiteral(" - ") + texto);
        QCOMPARE(etiqueta(page, "cantidadTransacciones"), QStringLiteral("1"));
        QCOMPARE(etiqueta(page, "totalTransacciones"), QStringLiteral("$10.00 CUP"));
        // Without remittances the list is empty; the totals card is not added on its own.
        QCOMPARE(page->modeloRemesas()->rowCount(), 0);
        QVERIFY(Ui::showsText(page, QStringLiteral("No hay remesas en este período")) ||
                page->modeloRemesas()->rowCount() == 0);

        // Dismissing the picker keeps the range.
        QTest::mouseClick(page->botonRango(), Qt::LeftButton);
        QTRY_VERIFY(dialogoRango());
        QVERIFY(Ui::click(dialogoRango(), QStringLiteral("Cancelar")));
        // The picker must be gone before the range is read, so that the values compared are those
        // left after cancelling.
        QTRY_VERIFY(!dialogoRango());
        QCOMPARE(page->filtros().desde, std::optional<QDate>(antes));
        QCOMPARE(etiqueta(page, "cantidadTransacciones"), QStringLiteral("1"));

        // Another chip clears the range: choosing the range chip again starts from "Seleccionar Rango".
        QTest::mouseClick(page->chipFecha(QStringLiteral("TOTAL")), Qt::LeftButton);
        // Choosing a chip without a range both hides the button and drops the dates, as the next
        // two steps show: coming back, the button has its first text again.
        QVERIFY(!page->botonRango()->isVisible());
        QTest::mouseClick(page->chipFecha(QStringLiteral("RANGO_FECHAS")), Qt::LeftButton);
        QCOMPARE(page->botonRango()->text(), QStringLiteral("Seleccionar Rango"));
        QTest::mouseClick(page->chipFecha(QStringLiteral("TOTAL")), Qt::LeftButton);

        // State chips move the remittance figures and the envelope only.
        page->pestanas()->setCurrentIndex(1);
        // TOTAL was chosen just before, so the state chip works on the four orders. ENTREGADO
        // leaves B alone: 20 USD, nothing pending and an empty envelope. An empty amount is
        // written as "$0.00 CUP".
        QTest::mouseClick(page->chipEstado(QStringLiteral("ENTREGADO")), Qt::LeftButton);
        QCOMPARE(etiqueta(page, "cantidadRemesas"), QStringLiteral("1"));
        QCOMPARE(etiqueta(page, "totalRemesas"), QStringLiteral("$20.00 USD"));
        QCOMPARE(etiqueta(page, "remesasPendientes"), QStringLiteral("$0.00 CUP"));
        QCOMPARE(etiqueta(page, "sobreMonto"), QStringLiteral("$0.00 CUP"));
        QCOMPARE(etiqueta(page, "sobreOrdenes"), QStringLiteral("0 órdenes"));
        // The transaction figures still show the four orders and both currencies, because the
        // state chip does not filter them.
        QCOMPARE(etiqueta(page, "cantidadTransacciones"), QStringLiteral("4"));
        QCOMPARE(etiqueta(page, "totalTransacciones"), QStringLiteral("$165.00 CUP\n$31.00 USD"));
        // With a state chosen, the closing card has another form: one "Total:" line and one count,
        // without the per-currency blocks and the overall count.
        QCOMPARE(tarjetas(page->modeloRemesas()).last(),
                 QStringLiteral("TOTAL DE REMESAS\nTotal: $20.00 USD\n1 remesa"));
        QTest::mouseClick(page->chipEstado(QStringLiteral("POR ENVIAR")), Qt::LeftButton);
        // Pending orders are what the envelope holds, so under this chip the total, the pending
        // amount and the envelope must agree. Comparing the labels with each other checks that
        // rule and not just a number.
        QCOMPARE(etiqueta(page, "totalRemesas"), etiqueta(page, "sobreMonto"));
        QCOMPARE(etiqueta(page, "remesasPendientes"), etiqueta(page, "sobreMonto"));
        QCOMPARE(page->lecturas(), 1);
        Pictures::keep(p.app->window(), QStringLiteral("historial_remesas"));

        // The print action copies the open tab's list.
        QApplication::clipboard()->clear();
        // The clipboard was emptied first, so a text left over from before cannot pass for the
        // copy.
        QTest::mouseClick(page->botonImprimir(), Qt::LeftButton);
        // The expected text comes from the same report and result that the page shows. The filter
        // named in it is the date chip's, TOTAL, although the state chip POR ENVIAR is still
        // chosen.
        QCOMPARE(QApplication::clipboard()->text(),
                 TextosCopia::remesas(page->reporte(), page->resultado(), QStringLiteral("TOTAL")));
        QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("HISTORIAL DE REMESAS\nFiltro: TOTAL\n")));
        QTRY_COMPARE(Ui::newestSnackText(page), QStringLiteral("Remesas copiadas al portapapeles"));
        page->pestanas()->setCurrentIndex(0);
        QTest::mouseClick(page->botonImprimir(), Qt::LeftButton);
        // The state chip is still on POR ENVIAR, and the copy of the transactions counts four
        // orders all the same, as the labels do.
        QVERIFY(QApplication::clipboard()->text().startsWith(
            QStringLiteral("HISTORIAL DE TRANSACCIONES\nFiltro: TOTAL\nTotal: $165.00 CUP + $31.00 USD\n"
                           "Cantidad de órdenes: 4\n")));
        QTRY_COMPARE(Ui::newestSnackText(page), QStringLiteral("Transacciones copiadas al portapapeles"));
    }

    // A company past one page of the backend: every order counts.
    // The orders' pages are asked for one ahead: whatever the page size, even one that divides the orders
    // exactly, every order comes once.
    void pagesNeitherSkipNorRepeat_data() {
        // The five orders are split differently in each row. A size of 1 fills each page, 2 gives
        // pages of 2, 2 and 1, 5 ends exactly at a page's edge, and 6 never fills one.
        QTest::addColumn<int>("tamano");
        QTest::newRow("one a page") << 1;
        QTest::newRow("two a page, the last one short") << 2;
        QTest::newRow("exactly one page") << 5;
        QTest::newRow("one page with room") << 6;
    }
    // Calls the service directly with the page size under test; no page is opened, so a failure
    // here lies in the reading and not in the report's figures.
    void pagesNeitherSkipNorRepeat() {
        QFETCH(int, tamano);
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        QString error;
        QVERIFY2(backend.exec(QStringLiteral("insert into ordenes (tenant_id, numero_orden) select ?::uuid, 'N' || g "
                                             "from generate_series(1, 5) g"),
                              {company.id}, &error),
                 qPrintable(error));
        QVERIFY(signInClient(admin.email, admin.password));
        // Runs the event loop until the coroutine has finished, so the rows are complete when it
        // returns.
        const QVector<FilaReporte> filas = QCoro::waitFor(ReportesService::ordenes(company.id, tamano));
        QStringList numeros;
        for (const FilaReporte &f : filas)
            numeros << f.numeroOrden.value_or(QString());
        // Sorting takes the backend's order out of the check. What remains is completeness: a
        // skipped order shortens the list and a repeated one lengthens it, and either breaks the
        // comparison.
        numeros.sort();
        QCOMPARE(numeros, (QStringList{"N1", "N2", "N3", "N4", "N5"}));
    }

    // Takes the report through many more orders than the small cases and compares its sums, so a
    // page lost or read twice would change the figures.
    void everyOrderPastOnePage() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        QString error;
        // Each order is one second older than the one before, so no two share a creation time.
        // Every tenth one, from 10 to 1230, carries a remittance of 2, which makes 123 of them;
        // the others store null.
        QVERIFY2(backend.exec(QStringLiteral("insert into ordenes (tenant_id, fecha_creacion, estado, moneda, "
                                             "precio_total_envio, tiene_remesa, cantidad_remesa) "
                                             "select ?::uuid, localtimestamp - make_interval(secs => g), "
                                             "'POR ENVIAR', 'CUP', 1.25, g % 10 = 0, "
                                             "case when g % 10 = 0 then 2 end from generate_series(1, 1234) g"),
                              {company.id}, &error),
                 qPrintable(error));
        Pagina p = abrir(admin);
        // Twice the usual wait, since the orders arrive in several reads.
        QTRY_VERIFY_WITH_TIMEOUT(p.page->cargado(), 2 * kEsperaLarga);
        // This list holds orders alone, so it is 1234; the card model would have one row more for
        // the totals.
        QCOMPARE(p.page->resultado().transacciones.size(), 1234);
        // 1234 prices of 1.25, 123 of them holding a remittance of 2 in their currency.
        QCOMPARE(etiqueta(p.page, "totalTransacciones"), QStringLiteral("$1542.50 CUP"));
        // 123 remittances of 2 make 246 CUP, all pending and so all in the envelope.
        QCOMPARE(etiqueta(p.page, "cantidadRemesas"), QStringLiteral("123"));
        QCOMPARE(etiqueta(p.page, "sobreMonto"), QStringLiteral("$246.00 CUP"));
    }

    // The room for the calendars depends on the window, so the check runs at two sizes.
    void theRangePickerShowsEveryWeek_data() {
        QTest::addColumn<QSize>("ventana");
        QTest::newRow("smallest desktop window") << QSize(1024, 700);
        QTest::newRow("default window") << QSize(1280, 800);
    }

    // Both calendars of the range picker show a month that spans six weeks whole, its last row included.
    void theRangePickerShowsEveryWeek() {
        QFETCH(QSize, ventana);
        // The company has no orders; the picker opens without them.
        const auto company = backend.createCompany();
        Pagina p = abrir(backend.createUser(company, Rol::Administrador), ventana);
        QTest::mouseClick(p.page->chipFecha(QStringLiteral("RANGO_FECHAS")), Qt::LeftButton);
        QTest::mouseClick(p.page->botonRango(), Qt::LeftButton);
        QTRY_VERIFY(dialogoRango());
        auto *rango = qobject_cast<DialogoRangoFechas *>(dialogoRango());
        QVERIFY(rango);
        // March 2025 starts on a Saturday and has 31 days: six rows of weeks that start on Sunday.
        rango->calendarioDesde()->setSelectedDate(QDate(2025, 3, 15));
        // Both days are in March, so the two calendars show the same six-row month. The rows are
        // the 1st alone, then 2 to 8, 9 to 15, 16 to 22, 23 to 29, and 30 to 31.
        rango->calendarioHasta()->setSelectedDate(QDate(2025, 3, 31));
        // Row positions are measured below, and they mean nothing until the layout has stopped
        // moving.
        QVERIFY(layoutSettles(rango));
        Pictures::keep(rango, QStringLiteral("rango_fechas_%1x%2").arg(ventana.width()).arg(ventana.height()));
        for (QCalendarWidget *calendario : {rango->calendarioDesde(), rango->calendarioHasta()}) {
            // This is the name Qt gives the table inside QCalendarWidget. The calendar has no
            // public access to it, so the check after it fails plainly should the name not be
            // found.
            auto *vista = calendario->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
            QVERIFY(vista);
            // The weekdays' row, then the weeks.
            const int ultima = vista->model()->rowCount() - 1;
            // The lower edge of the last row, in viewport coordinates. With seven rows of 30 px
            // the last one starts at 180 and ends at 210, so a viewport of 209 px would cut it.
            const int fin = vista->rowViewportPosition(ultima) + vista->rowHeight(ultima);
            QVERIFY2(fin <= vista->viewport()->height(),
                     qPrintable(QStringLiteral("%1: its last week ends at %2 px, it shows %3 px")
                                    .arg(calendario->objectName())
                                    .arg(fin)
                                    .arg(vista->viewport()->height())));
        }
        // Closes the picker before the next row of data. dialogoRango() searches the whole
        // application, and one left open could be found in place of the new one.
        QVERIFY(Ui::click(rango, QStringLiteral("Cancelar")));
        QTRY_VERIFY(!dialogoRango());
    }

    // Choosing the range chip also shows the range button, which takes room from the layout, so
    // both states are measured.
    void theDateChipsShowWhole_data() {
        QTest::addColumn<QString>("filtro");
        QTest::newRow("every date") << QStringLiteral("TOTAL");
        QTest::newRow("a range, its button shown") << QStringLiteral("RANGO_FECHAS");
    }

    // The date chips show whole at every width a 1024 × 700 window and wider ones give the page, where they stand on
    // one line and where they wrap onto a second; the page's box only scrolls up and down.
    void theDateChipsShowWhole() {
        // Cuts are gathered over all sizes and reported together at the end, because one failing
        // width says little about where the wrapping goes wrong.
        QFETCH(QString, filtro);
        const auto company = backend.createCompany();
        Pagina p = abrir(backend.createUser(company, Rol::Administrador), {720, 660});
        QTest::mouseClick(p.page->chipFecha(filtro), Qt::LeftButton);
        QStringList cortes;
        // The page's width in the shell's window from 1024 px to 1280 px, and a height as short as at 700 px.
        for (int ancho = 680; ancho <= 1000; ancho += 8) {
            // 41 widths, from 680 to 1000 in steps of 8, at two heights each: 82 layouts in all.
            // The short height brings in the case where the page has to scroll.
            for (int alto : {620, 900}) {
                p.app->window()->resize(ancho, alto);
                QVERIFY(layoutSettles(p.app->window()));
                // Chips are recognised by the start of their object name; other buttons and hidden
                // chips are passed over.
                for (QAbstractButton *chip : p.page->findChildren<QAbstractButton *>()) {
                    if (!chip->objectName().startsWith(QLatin1String("chipFecha_")) || !chip->isVisible())
                        continue;
                    // Whole inside each box it stands in, up to the page; a box that scrolls up and down holds
                    // it sideways only.
                    QRect r = chip->rect();
                    // Climbs from the chip to the page. Each step adds the widget's position,
                    // which turns the rectangle into its parent's coordinates, and then compares
                    // it with that parent. The page itself is the last box compared.
                    for (QWidget *w = chip; w != p.page; w = w->parentWidget()) {
                        r.translate(w->pos());
                        const QWidget *caja = w->parentWidget();
                        const bool desplaza = caja->objectName() == QLatin1String("qt_scrollarea_viewport");
                        // QRect::right() is the last pixel inside, hence the strict comparison. A
                        // chip at x 640 and 90 px wide ends at 729, so it is cut in a viewport 720
                        // px wide and fits in one of 730.
                        const bool entero =
                            desplaza ? r.left() >= 0 && r.right() < caja->width() : caja->rect().contains(r);
                        if (!entero) {
                            cortes << QStringLiteral("%1×%2: «%3» at %4,%5 %6×%7 is cut by %8 %9×%10")
                                          .arg(ancho)
                                          .arg(alto)
                                          .arg(chip->text())
                                          .arg(r.x())
                                          .arg(r.y())
                                          .arg(r.width())
                                          .arg(r.height())
                                          .arg(QString::fromLatin1(caja->metaObject()->className()))
                                          .arg(caja->width())
                                          .arg(caja->height());
                            // The innermost box that cuts the chip is reported and the climb
                            // stops, so one chip gives at most one line per size.
                            break;
                        }
                        // Above a scrolling box the chip's height no longer matters, since it may
                        // be scrolled out of sight. It is reduced to one pixel at the top, which
                        // keeps the sideways check going for the outer boxes.
                        if (desplaza)
                            r = QRect(r.x(), 0, r.width(), 1);
                    }
                }
            }
        }
        // Shows the first eight cuts at most, to keep the message short when many sizes fail.
        QVERIFY2(cortes.isEmpty(), qPrintable(cortes.mid(0, 8).join(QLatin1Char('\n'))));
    }

    // Without a company row the page keeps waiting and says why; nothing is read.
    void noCompanyKeepsWaiting() {
        // The account can sign in but has no row that ties it to a company, so the error shown
        // comes from the missing company and not from the sign-in.
        const auto user = backend.createUser({.rol = Rol::Administrador, .withUsuarioRow = false});
        QVERIFY(signInClient(user.email, user.password));
        AppHarness app;
        auto *page = new HistorialTransaccionesRemesasScreen;
        app.start(page);
        QTRY_COMPARE_WITH_TIMEOUT(Ui::newestSnackText(page),
                                  QStringLiteral("Error al cargar información de la empresa"), kEsperaLarga);
        // The message alone is not enough: the page must have no company set and must not have
        // asked for orders.
        QVERIFY(!page->tenantId());
        QCOMPARE(page->lecturas(), 0);
        // The print action works before any load: the head with zero totals.
        QTest::mouseClick(page->botonImprimir(), Qt::LeftButton);
        QVERIFY(
            QApplication::clipboard()->text().contains(QStringLiteral("Total: $0.00 CUP\nCantidad de órdenes: 0\n")));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output is included below,
// after the class it refers to.
QUENZAR_TEST_MAIN(TestHistorialTransaccionesRemesasScreen)
#include "tst_historial_transacciones_remesas_screen.moc"
