// quenzar-test: backend
// quenzar-test: timeout 300
// quenzar-test: cost 115
// The delivery workflow of the courier's order detail, driven through the page against the local backend.
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/preferences.h"
#include "platform/signature_pad.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/ordenes_table_model.h"
#include "screens/ordenes/ordenes_table_screen.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "services/repartidor/orden_cache_service.h"
#include "services/sync_service.h"
#include "support/app_harness.h"
#include "support/courier_fixture.h"
#include "support/courier_ui.h"
#include "support/fake_capture.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/net_fault.h"
#include "support/page_probe.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QDir>
#include <QTemporaryDir>

using namespace std::chrono_literals;

using CourierUi::saveShot;
using CourierUi::snack;
using Probe::answer;
using Probe::queued;
using Probe::waitDialog;

// Runs a courier's order page through starting a delivery, handing the order over and marking it
// ready for pickup, by pressing its buttons and answering its dialogs. init() gives every case a
// fresh backend client, fixture, image picker and connected device. A case then inserts an order
// row, opens the page on it, acts, and compares what the page reports with the backend row and,
// where it matters, the cached order and the queue of offline operations. The device and the
// camera picture are made once and shared. Connections are cut and network faults injected after
// the page has opened, so its loading is not disturbed.
class TestDetalleOrdenEntrega : public QObject {
    Q_OBJECT

    CourierDevice *device = nullptr;
    // Filled again by create() before each case, so the company, courier and settings a case sees
    // are those init() asked for, plus what the case itself changes.
    CourierFixture fx;
    FakeImagePicker *picker = nullptr;
    QImage photo;

    using Opened = CourierUi::DetalleAbierto;
    static Opened open(AppHarness &app, const Orden &orden) { return CourierUi::openDetail(app, orden); }

    // Waits for the button to be enabled before pressing, because the page disables its actions
    // while it is processing and a press too early would be lost.
    static bool press(DetalleOrdenScreen *page, const QString &text) { return Probe::pressWhenEnabled(page, text); }

private Q_SLOTS:
    // Runs once, so what is set here holds across the cases: one that changes the app form has to
    // put it back itself.
    void initTestCase() {
        setAppForm(AppForm::Phone);
        device = new CourierDevice;
        // What the camera hands over, made once: every case's picker shares it.
        photo = QImage(1600, 1200, QImage::Format_RGB32);
        // A plain fill is enough, since the photo checks look at the stored picture's format and
        // size and not at its content.
        photo.fill(QColor(0x60, 0x90, 0x40));
    }

    // Runs before each data row too, not just before each test function. A failed QVERIFY here
    // makes Qt Test skip the case, so a case body can rely on the backend client and the fixture
    // being ready.
    void init() {
        FakeCredentialStore::install();
        FakeUrlOpener::install();
        picker = FakeImagePicker::install();
        picker->picture = photo;
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        device->attach();
        device->setOnline(true);
        // The delivery photo is optional by default, so deliveries are not stopped by the photo
        // check. Cases about the photo turn the setting on in the database before they open the
        // page.
        QVERIFY(fx.create({{"foto_entrega_obligatoria", false}}));
        // This address is what the mail check of the online start expects as recipient.
        fx.insertSender("Ana Emisora", "ana@emisora.example");
    }

    // A failed check returns from the case at once, possibly while the device is offline. Qt Test
    // calls cleanup() even then, so the next case does not inherit the cut connection.
    void cleanup() { device->setOnline(true); }

    // ---- Start delivery -----------------------------------------------------------------------------------

    void startDeliveryOnline() {
        const QString id = fx.insertOrder({{"estado", "EN TRANSITO"}});
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        QVERIFY(press(o.page, "Iniciar Reparto"));
        QDialog *d = waitDialog("Iniciar Reparto");
        QVERIFY(d);
        QVERIFY(Ui::showsText(d, "¿Estás seguro de que quieres iniciar el reparto de esta orden?\n\nEsto activará el "
                                 "rastreo GPS de tu ubicación."));
        saveShot(d, "dialogo_iniciar_reparto");
        // The mark is taken before the click, so that the later wait considers just the snacks
        // shown from here on and cannot match an older one.
        const qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(d, "Confirmar"));
        // The result gets its value when the page closes, so waiting for it also waits for the
        // start to finish; the row and the cache can then be read without polling.
        QTRY_VERIFY_WITH_TIMEOUT(o.result->has_value(), kEsperaLarga);
        QCOMPARE(o.result->value().toBool(), true);
        QCOMPARE(fx.row(id).value("estado").toString(), QString("EN REPARTO"));
        QCOMPARE(OrdenCacheService::getCachedOrderById(id)->estado, QString("EN REPARTO"));
        QTRY_COMPARE(Ui::newestSnackSince(marca), QString("✅ Reparto iniciado - Rastreo GPS activado"));
        // The backend records the calls to its mail function for each company. Exactly one is
        // expected, which would also catch a notice sent twice.
        const auto mails = fx.backend.functionCalls("send-order-email", fx.company.id);
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails[0].value("payload").toObject().value("email").toString(), QString("ana@emisora.example"));
        // An online start goes straight to the backend; an entry left here would write the state a
        // second time at the next sync.
        QVERIFY(queued(id).isEmpty());
    }

    void startDeliveryOfflineIsQueuedAndReplayed() {
        const QString id = fx.insertOrder({{"estado", "ATRASADO"}});
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        // The connection is cut after opening, so the page has its data and it is the start itself
        // that meets the missing network.
        device->setOnline(false);
        const qsizetype dicho = Ui::snackMark();
        QVERIFY(press(o.page, "Iniciar Reparto"));
        QVERIFY(answer({{"Iniciar Reparto", "Confirmar"}}));
        QTRY_VERIFY(o.result->has_value());
        QCOMPARE(o.result->value().toBool(), true);
        QTRY_COMPARE(Ui::newestSnackSince(dicho), QString("✅ Reparto iniciado (se sincronizará cuando haya conexión)"));
        const auto ops = queued(id);
        // Exactly one operation carrying just the new state: extra columns would overwrite
        // whatever the office changed in the meantime when the operation is replayed.
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops[0].value("type").toString(), QString("update_orden_estado"));
        QCOMPARE(ops[0].value("data").toObject(), (QJsonObject{{"estado", "EN REPARTO"}}));
        // The cache runs ahead of the backend while offline: it already says EN REPARTO although
        // the row still says ATRASADO, and no mail has gone out.
        QCOMPARE(OrdenCacheService::getCachedOrderById(id)->estado, QString("EN REPARTO"));
        QCOMPARE(fx.row(id).value("estado").toString(), QString("ATRASADO"));
        QVERIFY(fx.backend.functionCalls("send-order-email", fx.company.id).isEmpty());

        device->setOnline(true);
        // Reconnecting is enough to start the replay. The queue is polled after the row because
        // the entry may still be there for a moment once the write has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(fx.row(id).value("estado").toString(), QString("EN REPARTO"), kEsperaLarga);
        QTRY_VERIFY(queued(id).isEmpty());
    }

    // Both rows use an order the signed-in courier may not change, once because of the courier's
    // name and once because of the company. "otra" is a switch for the test and not a column.
    void refusedStartIsShownAndNeitherQueuedNorKept_data() {
        QTest::addColumn<QVariantMap>("columns");
        QTest::newRow("another courier's order")
            << QVariantMap{{"estado", "EN TRANSITO"}, {"repartidor_nombre", "Otro Repartidor"}};
        QTest::newRow("order of another company") << QVariantMap{{"estado", "EN TRANSITO"}, {"otra", true}};
    }
    void refusedStartIsShownAndNeitherQueuedNorKept() {
        QFETCH(QVariantMap, columns);
        QString id;
        // take() reads the switch and removes it in one step, so insertOrder() is not handed a
        // column the table does not have. Where the key is absent it yields an invalid QVariant,
        // which reads as false.
        if (columns.take("otra").toBool()) {
            // A second fixture places the order in another company but keeps the same courier, so
            // the company is what differs from an order he could start.
            CourierFixture other;
            other.company = fx.backend.createCompany();
            other.courier = fx.courier;
            id = other.insertOrder(columns);
        } else {
            id = fx.insertOrder(columns);
        }
        const Orden opened = fx.orden(id);
        // Stored explicitly, so the check at the end compares with a known EN TRANSITO entry and
        // shows that the refused start left no EN REPARTO behind.
        OrdenCacheService::updateCachedOrder(opened);
        AppHarness app;
        Opened o = open(app, opened);
        QVERIFY(press(o.page, "Iniciar Reparto"));
        QVERIFY(answer({{"Iniciar Reparto", "Confirmar"}}));
        QTRY_VERIFY(snack(app.window()).startsWith("Error al iniciar reparto: "));
        QCOMPARE(Ui::newestSnack(app.window())->kind(), SnackKind::Error);
        QVERIFY(!o.result->has_value()); // the page stays open
        QCOMPARE(app.current(), o.page);
        // A refusal is an answer from the backend and not a lost connection. Queuing it would
        // repeat a write that is going to be refused again.
        QVERIFY(queued(id).isEmpty());
        QCOMPARE(fx.row(id).value("estado").toString(), QString("EN TRANSITO"));
        QCOMPARE(OrdenCacheService::getCachedOrderById(id)->estado, QString("EN TRANSITO"));
        // The button has to come back, or the courier could not try again without leaving the
        // page.
        QVERIFY(Ui::button(o.page, "Iniciar Reparto")->isEnabled());
    }

    void queueThatCannotBeStored_data() {
        QTest::addColumn<bool>("sameOwner");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closes");
        // The queue keeps the operation for this run: it really is in the queue, so the page says "localmente".
        QTest::newRow("kept for this run")
            << true << "✅ Reparto iniciado localmente (se sincronizará cuando haya conexión)" << true;
    }
    void queueThatCannotBeStored() {
        QFETCH(bool, sameOwner);
        QFETCH(QString, message);
        QFETCH(bool, closes);
        const QString id = fx.insertOrder({{"estado", "EN TRANSITO"}});
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        device->setOnline(false);
        // The device's preferences cannot be written any more (values set now live in memory only).
        QTemporaryDir dir;
        // An ordinary file takes the place where the new preferences path needs a directory.
        // Nothing can be created below "bloqueo", so writing preferencias.ini fails whatever
        // rights the test runs with.
        QFile blocker(dir.filePath("bloqueo"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString before = preferences().filePath();
        const QString owner = preferences().getString("offline_data_owner");
        resetPreferences(dir.filePath("bloqueo/preferencias.ini"));
        // Runs on every way out, including the early return of a failed check. It is declared
        // after the temporary directory and so destroyed before it: the preferences have left that
        // path by the time the directory is deleted.
        const auto restore = qScopeGuard([&] { resetPreferences(before); });
        // The replaced preferences do not hold the owner of the offline data, so it is carried
        // over from the real ones; otherwise the queue would no longer belong to this courier.
        preferences().setString("offline_data_owner", sameOwner ? owner : QStringLiteral("otro-repartidor"));
        const qsizetype dicho = Ui::snackMark();
        QVERIFY(press(o.page, "Iniciar Reparto"));
        QVERIFY(answer({{"Iniciar Reparto", "Confirmar"}}));
        // Compares the beginning of the text, and on a time-out prints the snacks shown since the
        // mark, which tells a wrong wording from a missing notice.
        QTRY_VERIFY2(!Ui::newestSnackSince(dicho).isEmpty() && Ui::newestSnackSince(dicho).startsWith(message),
                     qPrintable(Ui::snacksSince(dicho).join(" | ")));
        QTRY_COMPARE(o.result->has_value(), closes);
        // The operation has to be in the queue even though it could not be written to disk, since
        // the notice promises a later sync.
        QCOMPARE(queued(id).size(), closes ? 1 : 0);
        if (!closes) {
            QCOMPARE(Ui::snackSaid(dicho, Ui::newestSnackSince(dicho)).kind, SnackKind::Error);
            QCOMPARE(app.current(), o.page);
        }
    }

    // ---- Delivery checks ----------------------------------------------------------------------------------

    void deliveryChecks_data() {
        // Columns that differ from the fixture's default order, which is already EN REPARTO; an
        // empty map therefore gives an order that can be delivered right away.
        QTest::addColumn<QVariantMap>("columns");
        QTest::addColumn<bool>("photoRequired");
        // Besides button captions, two words stand for gestures: "fuera" is a tap outside the
        // dialog and "firmar" signs on the pad before accepting.
        QTest::addColumn<QStringList>("dialogs"); // "title|button" in order
        QTest::addColumn<QString>("estado");      // the order's state afterwards
        QTest::addColumn<QString>("message");     // what the page says last ("" when closing)

        QTest::newRow("nothing to check")
            << QVariantMap{} << false << QStringList{"Confirmar Entrega|Confirmar"} << "ENTREGADO"
            << "";
        QTest::newRow("final confirmation cancelled")
            << QVariantMap{} << false << QStringList{"Confirmar Entrega|Cancelar"} << "EN REPARTO"
            << "";
        QTest::newRow("remittance confirmed")
            << QVariantMap{{"tiene_remesa", true}, {"cantidad_remesa", 40}} << false
            << QStringList{"Confirmar Entrega de Remesa|Sí, Confirmar", "Confirmar Entrega|Confirmar"} << "ENTREGADO"
            << "";
        // Cancelling the first question ends the flow, so no final confirmation is listed after
        // it; the other cancelled checks work the same way.
        QTest::newRow("remittance cancelled") << QVariantMap{{"tiene_remesa", true}} << false
                                              << QStringList{"Confirmar Entrega de Remesa|Cancelar"} << "EN REPARTO"
                                              << "";
        QTest::newRow("payment collected")
            << QVariantMap{{"requiere_pago", true}, {"monto_cobrar", 12.5}, {"moneda", "USD"}} << false
            << QStringList{"Confirmar Cobro|Sí, Confirmar", "Confirmar Entrega|Confirmar"} << "ENTREGADO"
            << "";
        // An order that is already paid skips the "Confirmar Cobro" question and goes straight to
        // the final confirmation.
        QTest::newRow("payment already made") << QVariantMap{{"requiere_pago", true}, {"pagado", true}} << false
                                              << QStringList{"Confirmar Entrega|Confirmar"} << "ENTREGADO"
                                              << "";
        QTest::newRow("payment not confirmed") << QVariantMap{{"requiere_pago", true}, {"monto_cobrar", 5}} << false
                                               << QStringList{"Confirmar Cobro|Cancelar"} << "EN REPARTO"
                                               << "";
        QTest::newRow("two parcels") << QVariantMap{{"cantidad_bultos", 2}} << false
                                     << QStringList{"Verificar Bultos|Sí, Confirmar", "Confirmar Entrega|Confirmar"}
                                     << "ENTREGADO"
                                     << "";
        QTest::newRow("parcels not confirmed")
            << QVariantMap{{"cantidad_bultos", 3}} << false << QStringList{"Verificar Bultos|Cancelar"} << "EN REPARTO"
            << "";
        QTest::newRow("photo missing") << QVariantMap{} << true << QStringList{"No se puede entregar|Cerrar"}
                                       << "EN REPARTO"
                                       << "";
        QTest::newRow("photo missing, a tap outside")
            << QVariantMap{} << true << QStringList{"No se puede entregar|fuera"} << "EN REPARTO"
            << "";
        // A stored photo satisfies the requirement, so the list of missing items does not appear
        // although the setting is on.
        QTest::newRow("photo already stored") << QVariantMap{{"foto_entrega", "https://fotos.example/ya.jpg"}} << true
                                              << QStringList{"Confirmar Entrega|Confirmar"} << "ENTREGADO"
                                              << "";
        // Unlike the other cancelled questions, a missing signature is also explained in a snack,
        // whether it was refused or the dialog was dismissed.
        QTest::newRow("signature refused") << QVariantMap{{"requiere_firma", true}} << false
                                           << QStringList{"Firma del Cliente|Cancelar"} << "EN REPARTO"
                                           << "❌ No se puede entregar sin la firma del cliente";
        QTest::newRow("signature dismissed by a tap outside")
            << QVariantMap{{"requiere_firma", true}} << false << QStringList{"Firma del Cliente|fuera"} << "EN REPARTO"
            << "❌ No se puede entregar sin la firma del cliente";
        QTest::newRow("signature taken") << QVariantMap{{"requiere_firma", true}} << false
                                         << QStringList{"Firma del Cliente|firmar", "Confirmar Entrega|Confirmar"}
                                         << "ENTREGADO"
                                         << "";
        QTest::newRow("signature already stored")
            << QVariantMap{{"requiere_firma", true}, {"firma_url", "https://firmas.example/ya.png"}} << false
            << QStringList{"Confirmar Entrega|Confirmar"} << "ENTREGADO"
            << "";
        // Fixes the order of the questions: remittance, payment, signature, parcels, final
        // confirmation. The photo adds no dialog because it is already stored.
        QTest::newRow("everything, in order")
            << QVariantMap{{"tiene_remesa", true},   {"cantidad_remesa", 100},
                           {"requiere_pago", true},  {"monto_cobrar", 20},
                           {"requiere_firma", true}, {"foto_entrega", "https://fotos.example/ya.jpg"},
                           {"cantidad_bultos", 4}}
            << true
            << QStringList{"Confirmar Entrega de Remesa|Sí, Confirmar", "Confirmar Cobro|Sí, Confirmar",
                           "Firma del Cliente|firmar", "Verificar Bultos|Sí, Confirmar", "Confirmar Entrega|Confirmar"}
            << "ENTREGADO"
            << "";
    }
    void deliveryChecks() {
        QFETCH(QVariantMap, columns);
        QFETCH(bool, photoRequired);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, estado);
        QFETCH(QString, message);
        // Changed before the page is opened; the check after opening confirms that the page works
        // with this value, so a wrong setting is not mistaken for a wrong dialog flow.
        fx.backend.exec("update configuracion_envios set foto_entrega_obligatoria = ? where tenant_id = ?::uuid",
                        {photoRequired, fx.company.id});
        const QString id = fx.insertOrder(columns);
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        QCOMPARE(o.page->fotoEntregaObligatoria(), photoRequired);
        const qsizetype snacksAntes = Ui::snacksShown().size();
        QVERIFY(press(o.page, "Marcar Entregado"));
        QList<std::pair<QString, QString>> steps;
        // Splits at the first bar: "Confirmar Cobro|Sí, Confirmar" becomes the title "Confirmar
        // Cobro" and the button "Sí, Confirmar".
        for (const QString &step : dialogs)
            steps.append({step.section('|', 0, 0), step.section('|', 1)});
        QVERIFY(answer(steps));

        // Read as soon as the dialogs are answered, possibly before a delivery is written. It
        // serves the undelivered branch, while the delivered one waits for the result and reads
        // the row again.
        const QJsonObject row = fx.row(id);
        if (estado == "ENTREGADO") {
            QTRY_VERIFY_WITH_TIMEOUT(o.result->has_value(), kEsperaLarga);
            QCOMPARE(o.result->value().toBool(), true);
            QCOMPARE(fx.row(id).value("estado").toString(), QString("ENTREGADO"));
            QCOMPARE(fx.row(id).value("entregado_por").toString(), fx.courier.nombre);
            QVERIFY(!fx.row(id).value("fecha_entrega").isNull());
            // Searches everything said since the press instead of the newest snack, so another
            // notice arriving after this one does not fail the case.
            QTRY_VERIFY2(Ui::snacksShown().mid(snacksAntes).contains(QStringLiteral("✅ Orden entregada exitosamente")),
                         qPrintable(Ui::snacksShown().mid(snacksAntes).join(QLatin1String(" | "))));
        } else {
            if (!message.isEmpty())
                QTRY_COMPARE(Ui::newestSnackSince(snacksAntes), message);
            // Enabled again means the flow has ended. The button is looked up first because it may
            // be absent for a moment, and a null pointer must not be followed.
            QTRY_VERIFY(Ui::button(o.page, "Marcar Entregado") && Ui::button(o.page, "Marcar Entregado")->isEnabled());
            QCOMPARE(row.value("estado").toString(), estado);
            QVERIFY(!o.result->has_value());
            QVERIFY(queued(id).isEmpty());
        }
        // Rows with an open payment are checked whatever became of the delivery. With "Confirmar
        // Cobro|Cancelar" the row must stay unpaid and without a payment date; with "Sí,
        // Confirmar" both must be set.
        if (columns.value("requiere_pago").toBool() && !columns.value("pagado").toBool()) {
            // Confirmed payments are written at once, and stay when the delivery goes no further.
            const bool confirmed = dialogs.contains("Confirmar Cobro|Sí, Confirmar");
            QCOMPARE(fx.row(id).value("pagado").toBool(), confirmed);
            QCOMPARE(fx.row(id).value("fecha_pago").isNull(), !confirmed);
        }
    }

    void pendingItemsDialogShowsTheMissingPhotoAndCurrentParcels() {
        fx.backend.exec("update configuracion_envios set foto_entrega_obligatoria = true where tenant_id = ?::uuid",
                        {fx.company.id});
        const QString id = fx.insertOrder({{"cantidad_bultos", 2}});
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        // The page was opened with 2 parcels, yet the dialog must say 3: the press reads the order
        // again, and the list of missing items is built from that fresh data.
        fx.update(id, {{"cantidad_bultos", 3}}); // changed after the page opened
        QVERIFY(press(o.page, "Marcar Entregado"));
        QDialog *d = waitDialog("No se puede entregar");
        QVERIFY(d);
        QVERIFY(Ui::showsText(d, "📷 Falta tomar la foto de entrega"));
        QVERIFY(Ui::showsText(d, "Esta orden tiene 3 bultos"));
        QVERIFY(Ui::showsText(d, "⚠️ Debes completar lo siguiente:"));
        QVERIFY(Ui::button(d, "Tomar Foto"));
        QVERIFY(Ui::button(d, "Cerrar"));
        saveShot(d, "dialogo_pendientes");
        QVERIFY(Ui::click(d, "Cerrar"));
        QCOMPARE(fx.row(id).value("estado").toString(), QString("EN REPARTO"));
    }

    // Counterpart of the missing items dialog: the question about parcels uses the order the page
    // was opened with, so it says 2 although the row already says 5.
    void parcelDialogCountsTheOrderAsOpened() {
        const QString id = fx.insertOrder({{"cantidad_bultos", 2}});
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        fx.update(id, {{"cantidad_bultos", 5}});
        QVERIFY(press(o.page, "Marcar Entregado"));
        QDialog *d = waitDialog("Verificar Bultos");
        QVERIFY(d);
        QVERIFY(Ui::showsText(d, "2 bultos"));
        saveShot(d, "dialogo_bultos");
        QVERIFY(Ui::click(d, "Cancelar"));
    }

    void paymentWriteFailureEndsTheDelivery() {
        const QString id = fx.insertOrder({{"requiere_pago", true}, {"monto_cobrar", 8}});
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        QVERIFY(press(o.page, "Marcar Entregado"));
        QDialog *d = waitDialog("Confirmar Cobro");
        QVERIFY(d);
        // The amount is shown with two decimals, 8 as "$8.00", and the order's currency is CUP
        // because the case sets no other.
        QVERIFY(Ui::showsText(d, "$8.00 CUP"));
        saveShot(d, "dialogo_cobro");
        {
            // The fault begins once the payment question is open. The re-read before it has
            // therefore succeeded, and it is the write of the payment that is refused.
            NetFault lost(NetFault::Mode::Refuse);
            QVERIFY(Ui::click(d, "Sí, Confirmar"));
            QTRY_VERIFY_WITH_TIMEOUT(snack(app.window()).startsWith("Error al registrar el cobro: "), kEsperaLarga);
        }
        // The delivery must stop here. Going on to the final confirmation would let an order be
        // delivered whose collected payment is recorded nowhere.
        QVERIFY(!Ui::dialog("Confirmar Entrega"));
        QVERIFY(!fx.row(id).value("pagado").toBool());
        // A payment that fails is reported and not kept for later, so the courier has to confirm
        // it again.
        QVERIFY(queued(id).isEmpty());
        QTRY_VERIFY(Ui::button(o.page, "Marcar Entregado")->isEnabled());
    }

    void rereadThatTakesLongerThanEightSecondsAsks() {
        const QString id = fx.insertOrder();
        // Time moves just when the case advances it, so an eight second limit is tested without
        // waiting for it and does not depend on the machine's speed.
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        NetFault stall(NetFault::Mode::Hang);
        QVERIFY(press(o.page, "Marcar Entregado"));
        QVERIFY(o.page->procesando());
        // The clock may be advanced only after the request is being held; before that, the case
        // would not show that an unanswered re-read is what times out.
        QTRY_VERIFY(stall.held() >= 1); // the re-read is on its way and gets no answer
        // Brackets the limit: nothing may appear at 7.9 seconds, and 200 ms more makes 8.1, just
        // past it.
        clock.advance(7900ms);
        QVERIFY(!Ui::dialog("Error al Cargar"));
        clock.advance(200ms);
        QDialog *d = waitDialog("Error al Cargar");
        QVERIFY(d);
        QVERIFY(Ui::showsText(d, "No se pudieron cargar los datos actualizados de la orden."));
        QVERIFY(Ui::showsText(d, "Error: Exception: Tiempo de espera agotado"));
        QVERIFY(Ui::showsText(d, "¿Deseas continuar de todos modos?"));
        // The page is no longer busy while it asks, although the stalled request is still without
        // an answer.
        QVERIFY(!o.page->procesando());
        saveShot(d, "dialogo_error_al_cargar");
        QVERIFY(Ui::click(d, "Cancelar"));
        QTRY_VERIFY(Ui::button(o.page, "Marcar Entregado")->isEnabled());
        QCOMPARE(fx.row(id).value("estado").toString(), QString("EN REPARTO"));
        QVERIFY(!o.result->has_value());
    }

    void rereadTimeOutThenContinueDeliversWithTheDataAtHand() {
        const QString id = fx.insertOrder();
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        {
            NetFault stall(NetFault::Mode::Hang);
            QVERIFY(press(o.page, "Marcar Entregado"));
            QTRY_VERIFY(stall.held() >= 1);
            clock.advance(8s);
            QDialog *d = waitDialog("Error al Cargar");
            QVERIFY(d);
            QVERIFY(Ui::click(d, "Continuar"));
            // The confirmation comes up while the network is still stalled, so continuing works
            // from the order at hand and does not wait for another read. The stall ends with this
            // block, which lets the write through.
            QVERIFY(waitDialog("Confirmar Entrega"));
        }
        QVERIFY(answer({{"Confirmar Entrega", "Confirmar"}}));
        // The write waits half a second on the process clock before the notice.
        QTRY_COMPARE(fx.row(id).value("estado").toString(), QString("ENTREGADO"));
        // The fake clock does not move by itself, so each poll pushes it 100 ms; after about five
        // polls the half second has passed and the page can close.
        QVERIFY(QTest::qWaitFor(
            [&] {
                clock.advance(100ms);
                return o.result->has_value();
            },
            kEsperaLarga));
    }

    // ---- Delivery end to end ------------------------------------------------------------------------------

    void onlineDeliveryWithPhotoReachesTheOrdersTable() {
        fx.backend.exec("update configuracion_envios set foto_entrega_obligatoria = true where tenant_id = ?::uuid",
                        {fx.company.id});
        const QString id = fx.insertOrder();
        {
            AppHarness app;
            Opened o = open(app, fx.orden(id));
            QVERIFY(press(o.page, "Marcar Entregado"));
            QVERIFY(answer({{"No se puede entregar", "Tomar Foto"}}));
            // The upload has to finish before the second press; until then the order has no photo
            // and the missing items dialog would come up again.
            QTRY_COMPARE_WITH_TIMEOUT(snack(app.window()), QString("✅ Foto subida exitosamente"), kEsperaLarga);
            QVERIFY(o.page->fotoEntrega() && o.page->fotoEntrega()->startsWith("http"));
            QVERIFY(press(o.page, "Marcar Entregado"));
            QVERIFY(answer({{"Confirmar Entrega", "Confirmar"}}));
            QTRY_VERIFY_WITH_TIMEOUT(o.result->has_value(), kEsperaLarga);
        }
        const QJsonObject row = fx.row(id);
        QCOMPARE(row.value("estado").toString(), QString("ENTREGADO"));
        const QString photo = row.value("foto_entrega").toString();
        // The object's path holds the company and the order id, which ties the stored file to this
        // order.
        QVERIFY(photo.contains("/fotos-perfil/" + fx.company.id + "/entrega_" + id + "_"));
        const QImage stored = QImage::fromData(Probe::fetch(photo), "JPEG");
        // The camera's 1600 x 1200 picture is scaled by 0.64 on both sides, giving 1024 x 768 with
        // its proportions kept.
        QCOMPARE(stored.size(), QSize(1024, 768));
        // Polled, because the mail call can reach the backend after the page has closed.
        QTRY_COMPARE(fx.backend.functionCalls("send-order-email", fx.company.id).size(), 1);
        const QJsonObject mail = fx.backend.functionCalls("send-order-email", fx.company.id)[0];
        QCOMPARE(mail.value("payload").toObject().value("orden").toObject().value("estado").toString(),
                 QString("ENTREGADO"));

        // The company's orders table shows it delivered, with its photo.
        const auto admin = fx.backend.createUser(fx.company, Rol::Administrador);
        QVERIFY(signInClient(admin.email, admin.password));
        setAppForm(AppForm::Desktop);
        AppHarness desk;
        auto *table = new OrdenesTableScreen;
        desk.start(table);
        // ordenPorId() gives null until the table has loaded the order, so this wait also guards
        // the lookups that follow.
        QTRY_VERIFY_WITH_TIMEOUT(table->modelo()->ordenPorId(id) != nullptr, kEsperaLarga);
        QCOMPARE(table->modelo()->ordenPorId(id)->estado, QString("ENTREGADO"));
        QCOMPARE(table->modelo()->ordenPorId(id)->fotoEntrega, std::optional<QString>(photo));
        // The form was set to phone once for the whole run, so it is put back for the cases that
        // follow.
        setAppForm(AppForm::Phone);
    }

    void offlineDeliveryWaitsBehindItsPhotoAndIsReplayed() {
        fx.backend.exec("update configuracion_envios set foto_entrega_obligatoria = true where tenant_id = ?::uuid",
                        {fx.company.id});
        const QString id = fx.insertOrder();
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        // Confirms that the photo setting was read while online, since it is needed right after
        // the connection is cut.
        QVERIFY(o.page->fotoEntregaObligatoria());
        device->setOnline(false);
        QVERIFY(press(o.page, "Marcar Entregado"));
        QVERIFY(answer({{"No se puede entregar", "Tomar Foto"}}));
        QTRY_COMPARE(snack(app.window()), QString("✅ Foto guardada (modo offline)"));
        QVERIFY(o.page->fotoEntrega()->startsWith("local://"));
        const QString file = o.page->fotoEntrega()->mid(QStringLiteral("local://").size());
        QVERIFY(QFile::exists(file));
        const qsizetype dicho = Ui::snackMark();
        QVERIFY(press(o.page, "Marcar Entregado"));
        QVERIFY(answer({{"Confirmar Entrega", "Confirmar"}}));
        QTRY_VERIFY(o.result->has_value());
        QTRY_COMPARE(Ui::newestSnackSince(dicho), QString("✅ Orden entregada (se sincronizará cuando haya conexión)"));
        const auto ops = queued(id);
        QCOMPARE(ops.size(), 2);
        // The order matters: the photo goes first, because the delivery record leaves it out and
        // the row gets its address from the upload.
        QCOMPARE(ops[0].value("type").toString(), QString("upload_photo"));
        QCOMPARE(ops[1].value("type").toString(), QString("mark_delivered"));
        const QJsonObject record = ops[1].value("data").toObject();
        QCOMPARE(record.value("estado").toString(), QString("ENTREGADO"));
        QVERIFY(!record.contains("foto_entrega"));  // a local proof is never written
        QVERIFY(!record.contains("entregado_por")); // the name cannot be read offline
        QCOMPARE(fx.row(id).value("estado").toString(), QString("EN REPARTO"));

        device->setOnline(true);
        // An empty queue means both operations are through, so the row can be read once and hold
        // the state and the uploaded photo together.
        QTRY_VERIFY_WITH_TIMEOUT(queued(id).isEmpty(), kEsperaLarga);
        const QJsonObject row = fx.row(id);
        QCOMPARE(row.value("estado").toString(), QString("ENTREGADO"));
        QVERIFY(row.value("foto_entrega").toString().contains("/" + fx.company.id + "/entrega_" + id + "_"));
        QVERIFY(!QFile::exists(file)); // removed once uploaded
    }

    // A delivery queued offline is replayed only while the order is still in a state it is delivered from, as
    // the online write requires: the office's own delivery, recorded meanwhile, was once overwritten by it.
    void offlineDeliveryLeavesADeliveryMadeMeanwhile() {
        const QString id = fx.insertOrder();
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        device->setOnline(false);
        QVERIFY(press(o.page, "Marcar Entregado"));
        QVERIFY(answer({{"Confirmar Entrega", "Confirmar"}}));
        QTRY_VERIFY(o.result->has_value());
        const auto ops = queued(id);
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops[0].value("type").toString(), QString("mark_delivered"));
        // The expected states travel with the operation, so the replay can test them against the
        // row as it is then and not as it was when the courier pressed.
        QCOMPARE(ops[0].value("estados_esperados").toArray(), (QJsonArray{"EN REPARTO", "LISTO PARA RECOGER"}));
        // The office delivers while the operation is still waiting, which takes the row out of
        // both expected states before the replay.
        fx.update(id,
                  {{"estado", "ENTREGADO"}, {"fecha_entrega", "2026-01-05T09:30:00"}, {"entregado_por", "Oficina"}});

        device->setOnline(true);
        // One retry counted means the replay has run and changed nothing. Without this wait the
        // row checks could pass simply because nothing had been sent yet.
        QTRY_VERIFY_WITH_TIMEOUT(!queued(id).isEmpty() && queued(id)[0].value("retries").toInt() >= 1, kEsperaLarga);
        const QJsonObject row = fx.row(id);
        QCOMPARE(row.value("estado").toString(), QString("ENTREGADO"));
        QCOMPARE(row.value("entregado_por").toString(), QString("Oficina"));
        // Compares the beginning only, so a time zone or fraction added by the backend does not
        // matter.
        QVERIFY2(row.value("fecha_entrega").toString().startsWith("2026-01-05T09:30:00"),
                 qPrintable(row.value("fecha_entrega").toString()));
        // Its third failure sets it aside; the row stays the office's.
        for (int attempt = 2; attempt <= SyncService::MaxAttempts; ++attempt) {
            // Each drop and return of the connection starts another replay. Round 2 waits for a
            // second counted failure; in the last round the operation leaves the queue, which the
            // empty check accepts before the first entry is read.
            device->setOnline(false);
            device->setOnline(true);
            QTRY_VERIFY_WITH_TIMEOUT(queued(id).isEmpty() || queued(id)[0].value("retries").toInt() >= attempt,
                                     kEsperaLarga);
        }
        QVERIFY(queued(id).isEmpty());
        QCOMPARE(fx.row(id).value("entregado_por").toString(), QString("Oficina"));
    }

    void deliveryWithALocalPhotoThatLeftTheQueueIsRefused() {
        fx.backend.exec("update configuracion_envios set foto_entrega_obligatoria = true where tenant_id = ?::uuid",
                        {fx.company.id});
        const QString id = fx.insertOrder();
        Orden opened = fx.orden(id);
        // Changed in the opened copy and not in the row. The local address satisfies the photo
        // check, so the refusal comes after the final confirmation, when no pending upload is
        // found for it.
        opened.fotoEntrega = QStringLiteral("local:///tmp/perdida.jpg"); // no upload waits for it
        AppHarness app;
        Opened o = open(app, opened);
        QVERIFY(press(o.page, "Marcar Entregado"));
        QVERIFY(answer({{"Confirmar Entrega", "Confirmar"}}));
        QTRY_VERIFY(snack(app.window()).startsWith("❌ No se puede entregar: la foto de entrega"));
        QVERIFY(!o.result->has_value());
        QCOMPARE(fx.row(id).value("estado").toString(), QString("EN REPARTO"));
        // Queuing this delivery would mark the order as delivered while its required photo could
        // never arrive.
        QVERIFY(queued(id).isEmpty());
    }

    void refusedDeliveryIsShownAndUndoneInTheCache() {
        // Another company's order: the backend changes no row.
        CourierFixture other;
        other.company = fx.backend.createCompany();
        other.courier = fx.courier;
        const QString id = other.insertOrder();
        const Orden opened = fx.orden(id);
        // Gives the cache a known EN REPARTO entry, so the check at the end shows that a refused
        // delivery is not left there as ENTREGADO.
        OrdenCacheService::updateCachedOrder(opened);
        AppHarness app;
        Opened o = open(app, opened);
        QVERIFY(press(o.page, "Marcar Entregado"));
        QVERIFY(answer({{"Confirmar Entrega", "Confirmar"}}));
        QTRY_VERIFY(snack(app.window()).startsWith("Error al marcar como entregada: "));
        QVERIFY(!o.result->has_value());
        QVERIFY(queued(id).isEmpty());
        QCOMPARE(OrdenCacheService::getCachedOrderById(id)->estado, QString("EN REPARTO"));
        QCOMPARE(fx.row(id).value("estado").toString(), QString("EN REPARTO"));
    }

    // ---- Ready for pickup at the branch -------------------------------------------------------------------

    void readyForPickup_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("estado");
        QTest::newRow("accepted") << "Aceptar"
                                  << "LISTO PARA RECOGER";
        QTest::newRow("denied") << "Denegar"
                                << "EN REPARTO";
        // A tap outside counts as a denial: the state must not change without an explicit
        // "Aceptar".
        QTest::newRow("a tap outside") << "fuera"
                                       << "EN REPARTO";
    }
    void readyForPickup() {
        QFETCH(QString, button);
        QFETCH(QString, estado);
        const QString id = fx.insertOrder({{"recoger_en_sucursal", true}});
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        QVERIFY(press(o.page, "Listo para recoger"));
        QDialog *d = waitDialog("Listo para recoger");
        QVERIFY(d);
        QVERIFY(Ui::showsText(d,
                              "La orden está lista para que el destinatario Luis Destinatario pase a recogerla en la "
                              "sucursal. ¿Seguro?"));
        // The dialog found above is still open, so its text can be checked first and the same
        // dialog answered here.
        QVERIFY(Probe::answer({{"Listo para recoger", button}}));
        if (estado == "LISTO PARA RECOGER") {
            QTRY_COMPARE(snack(app.window()), QString("✅ Orden marcada como \"Listo para recoger\""));
            // A pickup order is not finished at this point: the page stays open and offers the
            // delivery, which is also allowed from LISTO PARA RECOGER.
            QVERIFY(Ui::button(o.page, "Marcar Entregado"));
            QCOMPARE(OrdenCacheService::getCachedOrderById(id)->estado, estado);
        }
        QCOMPARE(fx.row(id).value("estado").toString(), estado);
        QVERIFY(!o.result->has_value()); // the page stays open
    }

    void readyForPickupRefusedKeepsOutForDelivery() {
        // The order carries another courier's name, so the page offers the action but the backend
        // refuses the write.
        const QString id = fx.insertOrder({{"recoger_en_sucursal", true}, {"repartidor_nombre", "Otra Persona"}});
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        QVERIFY(press(o.page, "Listo para recoger"));
        QVERIFY(answer({{"Listo para recoger", "Aceptar"}}));
        QTRY_VERIFY(snack(app.window()).startsWith("Error al marcar como \"Listo para recoger\": "));
        // Checks the page's own copy as well as the row; if it kept the new state, the page would
        // offer actions for a state the backend never accepted.
        QCOMPARE(o.page->ordenActual().estado, QString("EN REPARTO"));
        QCOMPARE(fx.row(id).value("estado").toString(), QString("EN REPARTO"));
        QVERIFY(queued(id).isEmpty());
    }

    void screenshotOfTheConfirmations() {
        const QString id = fx.insertOrder({{"tiene_remesa", true}, {"cantidad_remesa", 150}});
        AppHarness app;
        Opened o = open(app, fx.orden(id));
        QVERIFY(press(o.page, "Marcar Entregado"));
        QDialog *d = waitDialog("Confirmar Entrega de Remesa");
        QVERIFY(d);
        // 150 is shown as "$150.00 CUP", the same two decimals and default currency as in the
        // payment question.
        QVERIFY(Ui::showsText(d, "$150.00 CUP"));
        saveShot(d, "dialogo_remesa");
        QVERIFY(Ui::click(d, "Sí, Confirmar"));
        d = waitDialog("Confirmar Entrega");
        QVERIFY(d);
        QVERIFY(Ui::showsText(d, "¿Estás seguro de que quieres marcar esta orden como entregada?"));
        saveShot(d, "dialogo_confirmar_entrega");
        // Cancelled at the last step, as the case is about the texts and pictures of the two
        // dialogs and not about a delivery.
        QVERIFY(Ui::click(d, "Cancelar"));
    }
};

// The class with Q_OBJECT sits in a source file and not in a header, so the moc output has to be
// included after it; without that the build fails at link time.
QUENZAR_TEST_MAIN(TestDetalleOrdenEntrega)
#include "tst_detalle_orden_entrega.moc"
