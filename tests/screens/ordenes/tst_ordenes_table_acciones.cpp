// quenzar-test: backend
// quenzar-test: timeout 300
// quenzar-test: cost 90
#include "models/orden_valores.h"
#include "platform/app_form.h"
#include "platform/settings.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_exception.h"
#include "platform/ui/calendar_view.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/ordenes_table_dialogos.h"
#include "services/ordenes/avisos_estado_service.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/ordenes_table_rig.h"
#include "support/pagos_rig.h"
#include "support/proxy_backend.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/ordenes/calendario_fecha_entrega.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>

#include <optional>

using namespace rig;
using namespace std::chrono_literals;

namespace {

// The server-function calls about one order: `payload.orden.id` names it.
QList<QJsonObject> llamadasDe(const QString &funcion, const QString &tenantId, const QString &ordenId) {
    QList<QJsonObject> lista;
    for (const QJsonObject &c : TestBackend::instance().functionRequests(funcion, tenantId))
        if (c.value("payload").toObject().value("orden").toObject().value("id").toString() == ordenId)
            lista << c.value("payload").toObject();
    return lista;
}

// What the stand-ins of the outside services took for the company on `servicio` ("mail", "whatsapp"): the
// address or phone of each message, sorted.
QStringList entregadosA(const QString &servicio, const QString &tenantId) {
    QStringList destinos;
    for (const QVariantMap &fila : TestBackend::instance().query(
             QStringLiteral("select coalesce(email, payload->>'telefono') as destino from local_backend.outbox "
                            "where channel like ? and tenant_id = ?"),
             {servicio + QStringLiteral(":%"), tenantId}))
        destinos << fila.value("destino").toString();
    destinos.sort();
    return destinos;
}

QString snack(QWidget *page) {
    SnackBar *bar = Ui::newestSnack(page);
    return bar ? bar->text() : QString();
}

} // namespace

class TestOrdenesTableAcciones : public QObject {
    Q_OBJECT

    TestBackend &be = TestBackend::instance();

    TestBackend::User admin(const TestBackend::Company &company) { return be.createUser(company, Rol::Administrador); }

    // Selects `ids` (with every order shown) and runs `accion` with the value the picker gives.
    static void seleccionar(Mesa &mesa, const QStringList &ids) {
        mesa.tocar("chipEstado_TODAS");
        for (const QString &id : ids)
            QVERIFY(mesa.marcar(id));
    }

    // Chooses a state in the state picker the action opens.
    static bool elegirEstado(Mesa &mesa, const QString &estado) {
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionEstado);
        if (!QTest::qWaitFor(
                [] {
                    return Ui::dialog(QStringLiteral("Seleccionar Estado")) ||
                           Ui::dialog(QStringLiteral("Seleccionar Estado (Recogida)"));
                },
                kEsperaLarga))
            return false;
        QDialog *d = Ui::dialog(QStringLiteral("Seleccionar Estado"));
        if (!d)
            d = Ui::dialog(QStringLiteral("Seleccionar Estado (Recogida)"));
        keepPicture(d, QStringLiteral("lote-selector-estado"));
        auto *opcion = d->findChild<QAbstractButton *>(QStringLiteral("opcionEstado_") + estado);
        if (!opcion)
            return false;
        QTest::mouseClick(opcion, Qt::LeftButton, {}, opcion->rect().center());
        return QTest::qWaitFor([&] { return mesa.page->estadoSeleccionado() == estado; }, kEsperaLarga);
    }

    // The last message said since the last run began (s_marca): by the time the table has reloaded, its bar may
    // have gone.
    static inline qsizetype s_marca = 0;
    static QString dicho() { return Ui::newestSnackSince(s_marca); }

    // Runs the chosen action and waits for its closing message.
    static bool ejecutarYEsperar(Mesa &mesa, const QString &inicio) {
        auto *boton = mesa.page->findChild<QToolButton *>("ejecutarAccion");
        if (!boton->isEnabled())
            return false;
        // An earlier message must not pass for this run's.
        for (SnackBar *bar : SnackBar::inLine(mesa.page))
            bar->dismiss();
        s_marca = Ui::snackMark();
        QTest::mouseClick(boton, Qt::LeftButton, {}, boton->rect().center());
        return QTest::qWaitFor([&] { return dicho().startsWith(inicio) && !mesa.page->cargando(); }, kEsperaLarga);
    }

    // A shipment of `company` whose sender has an e-mail and a phone and whose recipient has a phone.
    QString envioConContactos(const TestBackend::Company &company, const QString &estado, bool sucursal = false) {
        return insertOrden(company.id, {{"estado", estado},
                                        {"emisor_nombre", "Rosa Díaz"},
                                        {"destinatario_nombre", "Pedro"},
                                        {"telefono_destinatario", "+5355550000"},
                                        {"recoger_en_sucursal", sucursal}});
    }

private Q_SLOTS:
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // A selection of shipments and pickups takes "Eliminar" only.
    void mixedKindsGuard() {
        const auto company = be.createCompany();
        const QString envio = insertOrden(company.id);
        const QString recogida = insertOrden(company.id, {{"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {envio, recogida});
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionEliminar);
        QCOMPARE(mesa.page->accionSeleccionada(), std::optional<QString>(OrdenesTableScreen::AccionEliminar));
        for (const QString &accion : {OrdenesTableScreen::AccionEstado, OrdenesTableScreen::AccionFecha,
                                      OrdenesTableScreen::AccionRepartidor}) {
            mesa.page->_seleccionarAccion(accion);
            QTRY_VERIFY(Ui::dialog(QStringLiteral("Tipos de Orden Mezclados")));
            QDialog *d = Ui::dialog(QStringLiteral("Tipos de Orden Mezclados"));
            keepPicture(d, QStringLiteral("lote-tipos-mezclados"));
            QVERIFY(Ui::showsTextContaining(d, QStringLiteral("Has seleccionado órdenes de diferentes tipos (envío y "
                                                              "recogida). No puedes editar en masa órdenes de tipos "
                                                              "diferentes.")));
            QVERIFY(Ui::click(d, QStringLiteral("Entendido")));
            QTRY_VERIFY(!Ui::dialog(QStringLiteral("Tipos de Orden Mezclados")));
            QCOMPARE(mesa.page->accionSeleccionada(), std::optional<QString>(OrdenesTableScreen::AccionEliminar));
        }
    }

    // The states offered follow the kind of the selection and the branch-pickup mark.
    void statePickerOptions_data() {
        QTest::addColumn<bool>("recogidas");
        QTest::addColumn<bool>("sucursal");
        QTest::addColumn<QStringList>("estados");
        QTest::newRow("pickups") << true << false << QStringList({"POR RECOGER", "EN CAMINO", "RECOGIDO"});
        QTest::newRow("shipments") << false << false
                                   << QStringList({"POR ENVIAR", "EN TRANSITO", "EN REPARTO", "ENTREGADO", "CANCELADA",
                                                   "ATRASADO"});
        QTest::newRow("shipments all at a branch")
            << false << true
            << QStringList({"POR ENVIAR", "EN TRANSITO", "EN REPARTO", "LISTO PARA RECOGER", "ENTREGADO", "CANCELADA",
                            "ATRASADO"});
    }

    void statePickerOptions() {
        QFETCH(bool, recogidas);
        QFETCH(bool, sucursal);
        QFETCH(QStringList, estados);
        QStringList vistos;
        for (const OpcionEstado &o : SelectorEstadoDialog::opciones(recogidas, sucursal))
            vistos << o.estado;
        QCOMPARE(vistos, estados);
    }

    // Through the page: one order not at a branch hides "LISTO PARA RECOGER"; pickups get the pickup title.
    void statePickerOnThePage() {
        const auto company = be.createCompany();
        const QString a = insertOrden(company.id, {{"recoger_en_sucursal", true}});
        const QString b = insertOrden(company.id, {{"recoger_en_sucursal", false}});
        const QString r = insertOrden(company.id, {{"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {a});
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionEstado);
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Seleccionar Estado")));
        QVERIFY(Ui::dialog(QStringLiteral("Seleccionar Estado"))
                    ->findChild<QWidget *>(QStringLiteral("opcionEstado_LISTO PARA RECOGER")));
        Ui::dialog(QStringLiteral("Seleccionar Estado"))->reject();
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Seleccionar Estado")));
        QVERIFY(!mesa.page->estadoSeleccionado());
        QVERIFY(mesa.marcar(b));
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionEstado);
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Seleccionar Estado")));
        QVERIFY(!Ui::dialog(QStringLiteral("Seleccionar Estado"))
                     ->findChild<QWidget *>(QStringLiteral("opcionEstado_LISTO PARA RECOGER")));
        Ui::dialog(QStringLiteral("Seleccionar Estado"))->reject();
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Seleccionar Estado")));
        mesa.tocar("chipEstado_TODAS");
        QVERIFY(mesa.marcar(r));
        QVERIFY(elegirEstado(mesa, EstadoOrden::EnCamino));
        QCOMPARE(mesa.page->findChild<QLabel *>("textoAccion")->text(), QStringLiteral("Estado: EN CAMINO"));
    }

    // Who hears of a bulk state change, per new state: e-mail to the sender, WhatsApp to sender and recipient.
    void stateNotices_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("recogida");
        QTest::addColumn<int>("emails");
        QTest::addColumn<QStringList>("whatsapp"); // tipo_destinatario of each call: "emisor" / "destinatario"
        const QStringList ambos{"destinatario", "emisor"};
        QTest::newRow("POR ENVIAR") << "POR ENVIAR" << false << 1 << ambos;
        QTest::newRow("EN TRANSITO") << "EN TRANSITO" << false << 1 << ambos;
        QTest::newRow("EN REPARTO") << "EN REPARTO" << false << 1 << ambos;
        QTest::newRow("ENTREGADO") << "ENTREGADO" << false << 1 << QStringList({"emisor"});
        QTest::newRow("ATRASADO") << "ATRASADO" << false << 1 << ambos;
        QTest::newRow("CANCELADA") << "CANCELADA" << false << 1 << QStringList({"emisor"});
        QTest::newRow("LISTO PARA RECOGER") << "LISTO PARA RECOGER" << false << 0 << QStringList();
        QTest::newRow("EN CAMINO (pickup)") << "EN CAMINO" << true << 0 << QStringList();
        QTest::newRow("RECOGIDO (pickup)") << "RECOGIDO" << true << 0 << QStringList();
    }

    void stateNotices() {
        QFETCH(QString, estado);
        QFETCH(bool, recogida);
        QFETCH(int, emails);
        QFETCH(QStringList, whatsapp);
        const auto company = be.createCompany();
        insertEmisor(company.id, QStringLiteral("Rosa Díaz"), QStringLiteral("rosa@example.com"),
                     QStringLiteral("+5355551234"));
        QString orden;
        if (recogida)
            orden = insertOrden(company.id, {{"estado", "POR RECOGER"},
                                             {"tipo_orden", "RECOGIDA"},
                                             {"emisor_nombre", "Rosa Díaz"},
                                             {"telefono_destinatario", "+5355550000"}});
        else
            orden = envioConContactos(company, estado == EstadoOrden::PorEnviar ? "EN TRANSITO" : "POR ENVIAR",
                                      estado == EstadoOrden::ListoParaRecoger);
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {orden});
        QVERIFY(elegirEstado(mesa, estado));
        auto *boton = mesa.page->findChild<QToolButton *>("ejecutarAccion");
        QTest::mouseClick(boton, Qt::LeftButton, {}, boton->rect().center());
        if (estado == EstadoOrden::Entregado) {
            QTRY_VERIFY(Ui::dialog(QStringLiteral("Advertencia")));
            keepPicture(Ui::dialog(QStringLiteral("Advertencia")), QStringLiteral("lote-confirmar-entregado"));
            QVERIFY(Ui::showsTextContaining(Ui::dialog(QStringLiteral("Advertencia")),
                                            QStringLiteral("• Foto de entrega obligatoria")));
            QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Advertencia")), QStringLiteral("Continuar")));
        }
        QTRY_COMPARE_WITH_TIMEOUT(snack(mesa.page), QStringLiteral("Estado actualizado en 1 órdenes"), kEsperaLarga);
        QCOMPARE(columna(orden, "estado"), estado);
        // The notices go out beside each other after the message, each answered in its own time (a later one's
        // arrival says nothing of an earlier one's): every one was asked for once the client is idle.
        QVERIFY(waitUntilClientIdle());
        // Their delivery is the function's and ends within its own time for the outside service, which a busy
        // backend can use up; what the services took is waited for with the suite's bound.
        QStringList telefonos;
        for (const QString &w : whatsapp)
            telefonos << (w == QLatin1String("emisor") ? QStringLiteral("+5355551234") : QStringLiteral("+5355550000"));
        telefonos.sort();
        QTRY_COMPARE_WITH_TIMEOUT(entregadosA("whatsapp", company.id), telefonos, kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(entregadosA("mail", company.id),
                                  emails ? QStringList{QStringLiteral("rosa@example.com")} : QStringList(),
                                  kEsperaLarga);

        const auto correos = llamadasDe("send-order-email", company.id, orden);
        QCOMPARE(correos.size(), emails);
        if (emails) {
            QCOMPARE(correos.first().value("email").toString(), QStringLiteral("rosa@example.com"));
            QCOMPARE(correos.first().value("orden").toObject().value("estado").toString(), estado);
            QCOMPARE(correos.first().contains("tipo"), estado == EstadoOrden::PorEnviar);
        }
        QStringList destinos;
        for (const QJsonObject &w : llamadasDe("send-order-whatsapp", company.id, orden))
            destinos << (w.value("tipo_destinatario").toBool() ? "destinatario" : "emisor");
        destinos.sort();
        QCOMPARE(destinos, whatsapp);
    }

    // The switches: senders' e-mail off stops only the e-mail; recipients' WhatsApp off stops only theirs.
    void stateNoticeSwitches() {
        TestBackend::CompanyOptions options;
        options.settingsColumns = {{"notificaciones_emisores", false}};
        options.tenantColumns = {{"whatsapp_destinatarios", false}};
        const auto company = be.createCompany(options);
        insertEmisor(company.id, QStringLiteral("Rosa Díaz"), QStringLiteral("rosa@example.com"),
                     QStringLiteral("+5355551234"));
        const QString orden = envioConContactos(company, "POR ENVIAR");
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {orden});
        QVERIFY(elegirEstado(mesa, EstadoOrden::EnReparto));
        QVERIFY(ejecutarYEsperar(mesa, QStringLiteral("Estado actualizado en 1 órdenes")));
        QTRY_COMPARE_WITH_TIMEOUT(llamadasDe("send-order-whatsapp", company.id, orden).size(), 1, kEsperaLarga);
        QVERIFY(!llamadasDe("send-order-whatsapp", company.id, orden).first().value("tipo_destinatario").toBool());
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(llamadasDe("send-order-email", company.id, orden).size(), 0);
    }

    // An order already in the chosen state is counted and nobody is told again; delivered orders stay out.
    void noNoticeWithoutARealChange() {
        const auto company = be.createCompany();
        insertEmisor(company.id, QStringLiteral("Rosa Díaz"), QStringLiteral("rosa@example.com"),
                     QStringLiteral("+5355551234"));
        const QString yaEsta = envioConContactos(company, "EN TRANSITO");
        const QString entregada = envioConContactos(company, "ENTREGADO");
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {yaEsta});
        QVERIFY(!mesa.marcar(entregada) || !mesa.modelo()->estaSeleccionada(entregada));
        QVERIFY(elegirEstado(mesa, EstadoOrden::EnTransito));
        QVERIFY(ejecutarYEsperar(mesa, QStringLiteral("Estado actualizado en 1 órdenes")));
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(llamadasDe("send-order-email", company.id, yaEsta).size(), 0);
        QCOMPARE(llamadasDe("send-order-whatsapp", company.id, yaEsta).size(), 0);
        QCOMPARE(columna(entregada, "estado"), QStringLiteral("ENTREGADO"));
        QVERIFY(mesa.modelo()->seleccion().isEmpty());
        QVERIFY(!mesa.page->accionSeleccionada());
    }

    // "ENTREGADO" asks first; "Cancelar" writes nothing and keeps the selection.
    void deliveredNeedsConfirmation() {
        const auto company = be.createCompany();
        const QString orden = insertOrden(company.id);
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {orden});
        QVERIFY(elegirEstado(mesa, EstadoOrden::Entregado));
        auto *boton = mesa.page->findChild<QToolButton *>("ejecutarAccion");
        QTest::mouseClick(boton, Qt::LeftButton, {}, boton->rect().center());
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Advertencia")));
        QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Advertencia")), QStringLiteral("Cancelar")));
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Advertencia")));
        QVERIFY(mesa.recargar());
        QCOMPARE(columna(orden, "estado"), QStringLiteral("POR ENVIAR"));
        QCOMPARE(mesa.modelo()->seleccion(), QStringList({orden}));
        QCOMPARE(mesa.page->estadoSeleccionado(), std::optional<QString>(EstadoOrden::Entregado));
    }

    // "POR ENVIAR" with a courier tells him; "Sin asignar" and the couriers' switch off do not.
    void courierNoticeOnBackToWaiting() {
        const auto company = be.createCompany();
        const auto beto = be.createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Beto"});
        const QString conBeto = insertOrden(company.id, {{"estado", "EN TRANSITO"}, {"repartidor_nombre", "Beto"}});
        const QString sinAsignar =
            insertOrden(company.id, {{"estado", "EN TRANSITO"}, {"repartidor_nombre", "Sin asignar"}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {conBeto, sinAsignar});
        QVERIFY(elegirEstado(mesa, EstadoOrden::PorEnviar));
        QVERIFY(ejecutarYEsperar(mesa, QStringLiteral("Estado actualizado en 2 órdenes")));
        const auto avisos = be.query(
            QStringLiteral("select orden_id::text, titulo, mensaje from notificaciones_repartidores where tenant_id = "
                           "?::uuid and repartidor_id::text = ?"),
            {company.id, beto.usuarioId});
        QCOMPARE(avisos.size(), 1);
        QCOMPARE(avisos.first().value("orden_id").toString(), conBeto);
        QCOMPARE(avisos.first().value("titulo").toString(), QStringLiteral("Nueva Orden Asignada"));
        QCOMPARE(avisos.first().value("mensaje").toString(),
                 QStringLiteral("Nueva orden asignada: Orden #") + numeroDe(conBeto));
    }

    // The chosen courier or collector goes into every order, each with its own kind of notice; a namesake in
    // another company gets nothing; choosing the courier an order already has writes no second notice.
    void courierAndCollectorChange() {
        const auto company = be.createCompany();
        const auto otra = be.createCompany();
        const auto lola = be.createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Lola"});
        const auto homonimo = be.createUser({.rol = Rol::Repartidor, .tenantId = otra.id, .nombre = "Lola"});
        const auto rec = be.createUser({.rol = Rol::Repartidor,
                                        .tenantId = company.id,
                                        .nombre = "Raúl",
                                        .extra = {{"tipo_repartidor", "RECOLECTOR"}}});
        const QString e1 = insertOrden(company.id);
        const QString e2 = insertOrden(company.id, {{"repartidor_nombre", "Lola"}});
        const QString r1 = insertOrden(company.id, {{"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));

        seleccionar(mesa, {e1, e2});
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionRepartidor);
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Seleccionar Repartidor")));
        QDialog *d = Ui::dialog(QStringLiteral("Seleccionar Repartidor"));
        keepPicture(d, QStringLiteral("lote-selector-repartidor"));
        QVERIFY(Ui::showsText(d, QStringLiteral("Lola")));
        QVERIFY(!Ui::showsText(d, QStringLiteral("Raúl"))); // collectors are not offered
        auto *tarjeta = d->findChild<QAbstractButton *>("persona_0");
        QTest::mouseClick(tarjeta, Qt::LeftButton, {}, tarjeta->rect().center());
        QTRY_COMPARE(mesa.page->personaSeleccionada(), std::optional<QString>(QStringLiteral("Lola")));
        QTRY_COMPARE(mesa.page->findChild<QLabel *>("textoAccion")->text(), QStringLiteral("Repartidor: Lola"));
        QVERIFY(ejecutarYEsperar(mesa, QStringLiteral("Repartidor asignado en 2 orden(es)")));
        QCOMPARE(columna(e1, "repartidor_nombre"), QStringLiteral("Lola"));
        QCOMPARE(columna(e2, "repartidor_nombre"), QStringLiteral("Lola"));
        const auto avisos =
            be.query(QStringLiteral("select orden_id::text, repartidor_id::text from "
                                    "notificaciones_repartidores where tenant_id in (?::uuid, ?::uuid)"),
                     {company.id, otra.id});
        QCOMPARE(avisos.size(), 1);
        QCOMPARE(avisos.first().value("orden_id").toString(), e1);
        QCOMPARE(avisos.first().value("repartidor_id").toString(), lola.usuarioId);
        Q_UNUSED(homonimo)

        // A pickup gets the collector dialog and the collector's notice.
        mesa.tocar("chipEstado_TODAS");
        QVERIFY(mesa.marcar(r1));
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionRecolector);
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Seleccionar Recolector")));
        d = Ui::dialog(QStringLiteral("Seleccionar Recolector"));
        QVERIFY(Ui::showsText(d, QStringLiteral("Raúl")));
        tarjeta = d->findChild<QAbstractButton *>("persona_0");
        QTest::mouseClick(tarjeta, Qt::LeftButton, {}, tarjeta->rect().center());
        QTRY_COMPARE(mesa.page->personaSeleccionada(), std::optional<QString>(QStringLiteral("Raúl")));
        QVERIFY(ejecutarYEsperar(mesa, QStringLiteral("Recolector asignado en 1 orden(es)")));
        const auto recolector = be.query(QStringLiteral("select orden_id::text, titulo, mensaje, numero_orden from "
                                                        "notificaciones_recolectores where recolector_id::text = ?"),
                                         {rec.usuarioId});
        QCOMPARE(recolector.size(), 1);
        QCOMPARE(recolector.first().value("orden_id").toString(), r1);
        QCOMPARE(recolector.first().value("titulo").toString(), QStringLiteral("Nueva Orden de Recogida Asignada"));
        QCOMPARE(recolector.first().value("mensaje").toString(),
                 QStringLiteral("Nueva orden de recogida asignada: Orden #") + numeroDe(r1));
    }

    // An empty courier list says so; "Cancelar" leaves the choice as it was.
    void emptyPersonDialog() {
        const auto company = be.createCompany();
        const QString r1 = insertOrden(company.id, {{"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {r1});
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionRecolector);
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Seleccionar Recolector")));
        QVERIFY(Ui::showsText(Ui::dialog(QStringLiteral("Seleccionar Recolector")),
                              QStringLiteral("No hay recolectores disponibles")));
        QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Seleccionar Recolector")), QStringLiteral("Cancelar")));
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Seleccionar Recolector")));
        QVERIFY(!mesa.page->personaSeleccionada());
        auto *boton = mesa.page->findChild<QToolButton *>("ejecutarAccion");
        QTest::mouseClick(boton, Qt::LeftButton, {}, boton->rect().center());
        QCOMPARE(snack(mesa.page), QStringLiteral("Por favor selecciona un recolector"));
    }

    // The run's guards: delivered orders are left out with their message.
    void runGuards() {
        const auto company = be.createCompany();
        const QString a = insertOrden(company.id);
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {a});
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionEstado);
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Seleccionar Estado")));
        Ui::dialog(QStringLiteral("Seleccionar Estado"))->reject();
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Seleccionar Estado")));
        mesa.page->_ejecutarAccion();
        QCOMPARE(snack(mesa.page), QStringLiteral("Por favor selecciona un estado"));
        // The order is delivered elsewhere; once the table knows, the run refuses it. Only a joined channel
        // hears of it.
        QVERIFY(mesa.enVivo());
        QVERIFY(be.exec(QStringLiteral("update ordenes set estado = 'ENTREGADO' where id = ?::uuid"), {a}));
        QTRY_COMPARE_WITH_TIMEOUT(mesa.modelo()->ordenPorId(a)->estado, QStringLiteral("ENTREGADO"), kEsperaLarga);
        mesa.page->_ejecutarAccion();
        QCOMPARE(snack(mesa.page), QStringLiteral("No hay órdenes seleccionadas que se puedan modificar"));
        QCOMPARE(mesa.modelo()->seleccion(), QStringList({a}));
    }

    // The bulk delete names how many orders go, reports those that could not go by number, and reloads once.
    void bulkDeleteReportsFailures() {
        QVERIFY(be.exec(QStringLiteral("create schema if not exists prueba")));
        QVERIFY(be.exec(QStringLiteral("create table if not exists prueba.ref_ordenes (orden_id uuid references "
                                       "public.ordenes (id))")));
        const auto company = be.createCompany();
        const QString a = insertOrden(company.id, {{"fecha_creacion", "2025-01-01T10:00:00"}});
        const QString b = insertOrden(company.id, {{"fecha_creacion", "2025-01-02T10:00:00"}});
        const QString c = insertOrden(company.id, {{"fecha_creacion", "2025-01-03T10:00:00"}});
        QVERIFY(be.exec(QStringLiteral("insert into prueba.ref_ordenes values (?::uuid)"), {b}));
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {a, b, c});
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionEliminar);
        QCOMPARE(mesa.page->findChild<QLabel *>("textoAccion")->text(), QStringLiteral("Eliminar órdenes"));
        const int cargasAntes = mesa.page->cargasEjecutadas();
        QSignalSpy progreso(mesa.page, &OrdenesTableScreen::progresoLote);
        auto *boton = mesa.page->findChild<QToolButton *>("ejecutarAccion");
        QTest::mouseClick(boton, Qt::LeftButton, {}, boton->rect().center());
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Eliminar órdenes")));
        keepPicture(Ui::dialog(QStringLiteral("Eliminar órdenes")), QStringLiteral("lote-eliminar"));
        QVERIFY(Ui::showsText(Ui::dialog(QStringLiteral("Eliminar órdenes")),
                              QStringLiteral("¿Seguro que deseas eliminar 3 orden(es)?")));
        QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Eliminar órdenes")), QStringLiteral("Eliminar")));
        QTRY_COMPARE_WITH_TIMEOUT(
            snack(mesa.page), QStringLiteral("⚠️ 2 eliminada(s), 1 con error(es): ") + numeroDe(b), kEsperaLarga);
        QCOMPARE(columna(a, "id"), QStringLiteral("<sin fila>"));
        QCOMPARE(columna(c, "id"), QStringLiteral("<sin fila>"));
        QCOMPARE(columna(b, "id"), b);
        QVERIFY(mesa.modelo()->seleccion().isEmpty());
        // The run showed its progress, n of 3, and closed it.
        QStringList pasos;
        for (const QList<QVariant> &paso : progreso)
            pasos << QStringLiteral("%1/%2").arg(paso.at(0).toInt()).arg(paso.at(1).toInt());
        QCOMPARE(pasos, QStringList({"0/3", "1/3", "2/3", "3/3"}));
        QTRY_VERIFY(!mesa.page->dialogoProgreso() || !mesa.page->dialogoProgreso()->isVisible());
        // One reload at the end (deletions cause no events: they are not listened to).
        QTRY_VERIFY(!mesa.page->cargando());
        QCOMPARE(mesa.page->cargasEjecutadas() - cargasAntes, 1);
        QVERIFY(be.exec(QStringLiteral("delete from prueba.ref_ordenes where orden_id = ?::uuid"), {b}));
    }

    // Every deletion refused: the all-failed message, and the selection is still cleared.
    void bulkDeleteAllFail() {
        QVERIFY(be.exec(QStringLiteral("create schema if not exists prueba")));
        QVERIFY(be.exec(QStringLiteral("create table if not exists prueba.ref_ordenes (orden_id uuid references "
                                       "public.ordenes (id))")));
        const auto company = be.createCompany();
        const QString a = insertOrden(company.id);
        QVERIFY(be.exec(QStringLiteral("insert into prueba.ref_ordenes values (?::uuid)"), {a}));
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {a});
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionEliminar);
        mesa.page->_ejecutarAccion();
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Eliminar órdenes")));
        QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Eliminar órdenes")), QStringLiteral("Eliminar")));
        QTRY_COMPARE_WITH_TIMEOUT(
            snack(mesa.page), QStringLiteral("❌ Error al eliminar todas las órdenes. Verifica permisos y relaciones."),
            kEsperaLarga);
        QVERIFY(mesa.modelo()->seleccion().isEmpty());
        QVERIFY(be.exec(QStringLiteral("delete from prueba.ref_ordenes where orden_id = ?::uuid"), {a}));
    }

    // "Cancelar" in the delete confirmation deletes nothing.
    void bulkDeleteCancelled() {
        const auto company = be.createCompany();
        const QString a = insertOrden(company.id);
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {a});
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionEliminar);
        mesa.page->_ejecutarAccion();
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Eliminar órdenes")));
        QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Eliminar órdenes")), QStringLiteral("Cancelar")));
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Eliminar órdenes")));
        QCOMPARE(columna(a, "id"), a);
        QCOMPARE(mesa.modelo()->seleccion(), QStringList({a}));
    }

    // An order another user changed since the table loaded is reported, not counted. The channel is held
    // back, so the table keeps what it loaded.
    void staleOrdersAreReported() {
        const auto company = be.createCompany();
        be.createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Lola"});
        const QString a = insertOrden(company.id, {{"fecha_creacion", "2025-01-01T10:00:00"}});
        const QString b = insertOrden(company.id, {{"fecha_creacion", "2025-01-02T10:00:00"}});
        be.setChannelJoin(QStringLiteral("ordenes_changes_") + company.id, QStringLiteral("withhold"));
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QVERIFY(be.exec(QStringLiteral("update ordenes set repartidor_nombre = 'Otro' where id = ?::uuid"), {b}));
        seleccionar(mesa, {a, b});
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionRepartidor);
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Seleccionar Repartidor")));
        auto *tarjeta = Ui::dialog(QStringLiteral("Seleccionar Repartidor"))->findChild<QAbstractButton *>("persona_0");
        QTest::mouseClick(tarjeta, Qt::LeftButton, {}, tarjeta->rect().center());
        QTRY_VERIFY(mesa.page->personaSeleccionada());
        QVERIFY(ejecutarYEsperar(mesa, QStringLiteral("Repartidor asignado en 1 orden(es)")));
        QCOMPARE(dicho(),
                 QStringLiteral("Repartidor asignado en 1 orden(es)\n⚠️ 1 orden(es) no se modificaron porque otro "
                                "usuario las cambió o eliminó: #") +
                     numeroDe(b) + QStringLiteral(" (la orden se asignó a Otro)"));
        QCOMPARE(columna(a, "repartidor_nombre"), QStringLiteral("Lola"));
        QCOMPARE(columna(b, "repartidor_nombre"), QStringLiteral("Otro"));
        be.setChannelJoin(QStringLiteral("ordenes_changes_") + company.id, QString());
    }

    // Each bulk run writes an order only while it holds what the table showed (the state, and the courier or the
    // date the run writes): a delivery, a pickup, a start or another administrator's date made since the table
    // read the order stands, and the run's message says what changed. The channel is held back, so the table keeps
    // what it read. The runs used to take the state from a read of their own just before the write, and the date
    // run wrote over a collected pickup and over another user's date.
    void bulkRunsLeaveWhatChangedMeanwhile_data() {
        QTest::addColumn<QString>("accion");
        QTest::addColumn<bool>("recogida");
        QTest::addColumn<QString>("estado");  // the order as the table reads it
        QTest::addColumn<QString>("cambio");  // what the other side sets meanwhile (SQL)
        QTest::addColumn<QString>("escrita"); // the column the run would write
        QTest::addColumn<QString>("que");     // what the message says changed
        const QString entrega = "estado = 'ENTREGADO', fecha_entrega = '2026-01-05 09:30:00'";
        const QString recogido = "estado = 'RECOGIDO', fecha_entrega = '2026-01-05 09:30:00'";
        QTest::newRow("state, over the courier's delivery")
            << OrdenesTableScreen::AccionEstado << false << "EN REPARTO" << entrega << "estado"
            << "el repartidor marcó la orden como entregada";
        QTest::newRow("state, over the courier's start") << OrdenesTableScreen::AccionEstado << false << "EN TRANSITO"
                                                         << "estado = 'EN REPARTO'"
                                                         << "estado"
                                                         << "la orden salió a reparto";
        QTest::newRow("courier, over the courier's delivery")
            << OrdenesTableScreen::AccionRepartidor << false << "EN REPARTO" << entrega << "repartidor_nombre"
            << "el repartidor marcó la orden como entregada";
        QTest::newRow("collector, over the collector's pickup")
            << OrdenesTableScreen::AccionRecolector << true << "EN CAMINO" << recogido << "repartidor_nombre"
            << "el recolector marcó la orden como recogida";
        QTest::newRow("date, over the collector's pickup")
            << OrdenesTableScreen::AccionFecha << true << "EN CAMINO" << recogido << "fecha_entrega"
            << "el recolector marcó la orden como recogida";
        QTest::newRow("date, over another administrator's date")
            << OrdenesTableScreen::AccionFecha << false << "POR ENVIAR"
            << "fecha_entrega = '2026-01-09 10:00:00'"
            << "fecha_entrega"
            << "otro usuario cambió la fecha de entrega";
    }
    void bulkRunsLeaveWhatChangedMeanwhile() {
        QFETCH(QString, accion);
        QFETCH(bool, recogida);
        QFETCH(QString, estado);
        QFETCH(QString, cambio);
        QFETCH(QString, escrita);
        QFETCH(QString, que);
        const auto company = be.createCompany();
        be.createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Lola"});
        be.createUser({.rol = Rol::Repartidor,
                       .tenantId = company.id,
                       .nombre = "Rosa",
                       .extra = {{"tipo_repartidor", "RECOLECTOR"}}});
        QVariantMap columnas{{"estado", estado},
                             {"repartidor_nombre", recogida ? "Rosa" : "Lola"},
                             {"fecha_entrega", "2026-01-02T10:00:00"}};
        if (recogida)
            columnas.insert("tipo_orden", "RECOGIDA");
        const QString id = insertOrden(company.id, columnas);
        const QString canal = QStringLiteral("ordenes_changes_") + company.id;
        be.setChannelJoin(canal, QStringLiteral("withhold"));
        const auto liberar = qScopeGuard([&] { be.setChannelJoin(canal, QString()); });
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QVERIFY(be.exec(QStringLiteral("update ordenes set %1 where id = ?::uuid").arg(cambio), {id}));
        const QString trasCambio = columna(id, escrita);
        const QString estadoTrasCambio = columna(id, "estado");
        seleccionar(mesa, {id});

        QString inicio;
        if (accion == OrdenesTableScreen::AccionEstado) {
            QVERIFY(elegirEstado(mesa, recogida ? EstadoOrden::PorRecoger : EstadoOrden::Cancelada));
            inicio = QStringLiteral("Estado actualizado en 0 órdenes");
        } else if (accion == OrdenesTableScreen::AccionFecha) {
            mesa.page->_seleccionarAccion(accion);
            const QString titulo = recogida ? QStringLiteral("Seleccionar Fecha de Recogida")
                                            : QStringLiteral("Seleccionar Fecha de Entrega");
            QTRY_VERIFY(Ui::dialog(titulo));
            auto *calendario = qobject_cast<CalendarioFechaEntrega *>(Ui::dialog(titulo));
            QVERIFY(calendario);
            const QDate dia = QDate::currentDate().addDays(3);
            while (calendario->calendario()->cellRect(dia).isEmpty())
                calendario->calendario()->nextPage();
            QTest::mouseClick(calendario->calendario(), Qt::LeftButton, {},
                              calendario->calendario()->cellRect(dia).center());
            QVERIFY(Ui::click(calendario, QStringLiteral("Seleccionar")));
            QTRY_VERIFY(mesa.page->fechaSeleccionada());
            inicio = QStringLiteral("Fecha de entrega actualizada en 0 órdenes");
        } else {
            mesa.page->_seleccionarAccion(accion);
            const QString titulo =
                recogida ? QStringLiteral("Seleccionar Recolector") : QStringLiteral("Seleccionar Repartidor");
            QTRY_VERIFY(Ui::dialog(titulo));
            auto *tarjeta = Ui::dialog(titulo)->findChild<QAbstractButton *>("persona_0");
            QTest::mouseClick(tarjeta, Qt::LeftButton, {}, tarjeta->rect().center());
            QTRY_VERIFY(mesa.page->personaSeleccionada());
            inicio = recogida ? QStringLiteral("Recolector asignado en 0 orden(es)")
                              : QStringLiteral("Repartidor asignado en 0 orden(es)");
        }
        QVERIFY(ejecutarYEsperar(mesa, inicio));
        QCOMPARE(dicho(), inicio +
                              QStringLiteral("\n⚠️ 1 orden(es) no se modificaron porque otro usuario las "
                                             "cambió o eliminó: #") +
                              numeroDe(id) + QStringLiteral(" (") + que + QStringLiteral(")"));
        QCOMPARE(columna(id, escrita), trasCambio);
        QCOMPARE(columna(id, "estado"), estadoTrasCambio);
    }

    // A delete, from the row or in bulk, removes an order only while it holds the state the table read: a delivery
    // (with its proof), a pickup or a cancellation made since stands, nothing of that order goes, the user reads what
    // changed and the table shows it as it now stands; a bulk run goes on with the other orders. The change is made
    // before the delete with the channel held back (the table keeps what it read), or held uncommitted until the
    // delete waits for the row at the backend and committed then. Both deletes used to remove the order by its id
    // alone: the delivered order and its proof were lost.
    void deletesLeaveWhatChangedMeanwhile_data() {
        QTest::addColumn<bool>("lote");
        QTest::addColumn<bool>("recogida");
        QTest::addColumn<QString>("estado"); // the order as the table reads it
        QTest::addColumn<QString>("cambio"); // what the other side sets meanwhile (SQL); empty: nothing
        QTest::addColumn<bool>("alBorrar");  // the change commits while the delete waits for the row
        QTest::addColumn<QString>("queda");  // the state the order is left in
        QTest::addColumn<QString>("que");    // what the message says changed
        const QString entrega = "estado = 'ENTREGADO', fecha_entrega = '2026-01-05 09:30:00', entregado_por = 'Lola'";
        const QString recogido = "estado = 'RECOGIDO', fecha_entrega = '2026-01-05 09:30:00'";
        for (const bool lote : {false, true}) {
            const char *modo = lote ? "bulk" : "row";
            QTest::addRow("%s, the courier delivered it", modo)
                << lote << false << "EN REPARTO" << entrega << false << "ENTREGADO"
                << "el repartidor marcó la orden como entregada";
            QTest::addRow("%s, the collector collected it", modo)
                << lote << true << "EN CAMINO" << recogido << false << "RECOGIDO"
                << "el recolector marcó la orden como recogida";
            QTest::addRow("%s, another user cancelled it", modo) << lote << false << "POR ENVIAR"
                                                                 << "estado = 'CANCELADA'" << false << "CANCELADA"
                                                                 << "la orden se canceló";
            QTest::addRow("%s, delivered while the delete waits for the row", modo)
                << lote << false << "EN REPARTO" << entrega << true << "ENTREGADO"
                << "el repartidor marcó la orden como entregada";
            QTest::addRow("%s, nothing changed", modo)
                << lote << false << "EN TRANSITO" << QString() << false << QString() << QString();
        }
    }
    void deletesLeaveWhatChangedMeanwhile() {
        QFETCH(bool, lote);
        QFETCH(bool, recogida);
        QFETCH(QString, estado);
        QFETCH(QString, cambio);
        QFETCH(bool, alBorrar);
        QFETCH(QString, queda);
        QFETCH(QString, que);
        const auto company = be.createCompany();
        QVariantMap columnas{{"estado", estado},
                             {"repartidor_nombre", recogida ? "Rosa" : "Lola"},
                             {"fecha_creacion", "2025-01-02T10:00:00"}};
        if (recogida)
            columnas.insert("tipo_orden", "RECOGIDA");
        const QString id = insertOrden(company.id, columnas);
        // Selected with it in a bulk run, unchanged: the run deletes it and goes on.
        const QString otra =
            lote ? insertOrden(company.id, {{"estado", "POR ENVIAR"}, {"fecha_creacion", "2025-01-01T10:00:00"}})
                 : QString();
        const QString canal = QStringLiteral("ordenes_changes_") + company.id;
        be.setChannelJoin(canal, QStringLiteral("withhold"));
        const auto liberar = qScopeGuard([&] { be.setChannelJoin(canal, QString()); });
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        const QString numero = numeroDe(id);
        std::optional<PagosRig::Bloqueo> bloqueo;
        if (!cambio.isEmpty()) {
            const QString sql = QStringLiteral("update ordenes set %1 where id = '%2'").arg(cambio, id);
            if (alBorrar) {
                bloqueo.emplace(sql);
                QVERIFY(bloqueo->ok());
            } else {
                QVERIFY(be.exec(sql));
            }
        }
        for (SnackBar *bar : SnackBar::inLine(mesa.page))
            bar->dismiss();
        s_marca = Ui::snackMark();
        if (lote) {
            seleccionar(mesa, {otra, id});
            mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionEliminar);
            auto *boton = mesa.page->findChild<QToolButton *>("ejecutarAccion");
            QTest::mouseClick(boton, Qt::LeftButton, {}, boton->rect().center());
            QTRY_VERIFY(Ui::dialog(QStringLiteral("Eliminar órdenes")));
            QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Eliminar órdenes")), QStringLiteral("Eliminar")));
        } else {
            mesa.tocar("chipEstado_TODAS");
            QVERIFY(mesa.pulsarAccion(id, OrdenesTabla::AccionFila::Eliminar));
            QTRY_VERIFY(Ui::dialog(QStringLiteral("Confirmar Eliminación")));
            QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Confirmar Eliminación")), QStringLiteral("Eliminar")));
        }
        if (bloqueo) {
            QTRY_VERIFY_WITH_TIMEOUT(bloqueo->esperando() >= 1, kEsperaLarga);
            QVERIFY(bloqueo->confirmar());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!dicho().isEmpty() && !mesa.page->cargando(), kEsperaLarga);

        if (lote)
            QCOMPARE(columna(otra, "id"), QStringLiteral("<sin fila>"));
        if (que.isEmpty()) {
            QCOMPARE(columna(id, "id"), QStringLiteral("<sin fila>"));
            QVERIFY(!mesa.modelo()->ordenPorId(id));
            QCOMPARE(dicho(), lote ? QStringLiteral("✅ 2 orden(es) eliminada(s) exitosamente")
                                   : QStringLiteral("Orden #") + numero + QStringLiteral(" eliminada exitosamente"));
            return;
        }
        // The other side's change stands, and the table shows it.
        QCOMPARE(columna(id, "estado"), queda);
        if (queda == EstadoOrden::Entregado)
            QCOMPARE(columna(id, "entregado_por"), QStringLiteral("Lola"));
        QVERIFY(mesa.modelo()->ordenPorId(id));
        QCOMPARE(mesa.modelo()->ordenPorId(id)->estado, queda);
        if (lote) {
            QCOMPARE(dicho(), QStringLiteral("✅ 1 orden(es) eliminada(s) exitosamente\n⚠️ 1 orden(es) no se "
                                             "eliminaron porque otro usuario las cambió: #") +
                                  numero + QStringLiteral(" (") + que + QStringLiteral(")"));
        } else {
            QCOMPARE(dicho(), QStringLiteral("No se eliminó la orden #") + numero + QStringLiteral(": ") + que +
                                  QStringLiteral("; se muestra como está ahora."));
            QCOMPARE(Ui::snackSaid(s_marca, dicho()).background, QColor(0xDC, 0x26, 0x26));
        }
        keepPicture(mesa.app.window(), QStringLiteral("eliminar-lo-que-cambio-") + QTest::currentDataTag());
    }

    // A bulk change of many orders reloads the table once at the end, whatever events its writes cause.
    void oneReloadPerBatch() {
        const auto company = be.createCompany();
        QStringList ids;
        for (int i = 0; i < 12; ++i)
            ids << insertOrden(company.id);
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QVERIFY(mesa.enVivo());
        seleccionar(mesa, ids);
        QVERIFY(elegirEstado(mesa, EstadoOrden::EnTransito));
        const int cargasAntes = mesa.page->cargasEjecutadas();
        const int eventosAntes = mesa.page->eventosRecibidos();
        QVERIFY(ejecutarYEsperar(mesa, QStringLiteral("Estado actualizado en 12 órdenes")));
        QTRY_VERIFY_WITH_TIMEOUT(mesa.page->eventosRecibidos() - eventosAntes >= 12 && !mesa.page->cargando(),
                                 kEsperaLarga);
        QCOMPARE(mesa.page->cargasEjecutadas() - cargasAntes, 1);
        for (const QString &id : ids)
            QCOMPARE(columna(id, "estado"), QStringLiteral("EN TRANSITO"));
        // Someone else's later change of one of those orders still reaches the table.
        const int eventosTras = mesa.page->eventosRecibidos();
        be.query("update ordenes set estado = 'EN REPARTO' where id = ?::uuid", {ids.first()});
        QTRY_VERIFY_WITH_TIMEOUT(mesa.page->eventosRecibidos() > eventosTras, kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(mesa.page->modelo()->ordenPorId(ids.first())->estado, QStringLiteral("EN REPARTO"),
                                  kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(mesa.page->cargasEjecutadas() - cargasAntes, 2, kEsperaLarga);
    }

    // The bulk state change writes only while an order holds the state the run read: another user's change
    // between that read and the write is refused by the guard and reported, not overwritten. An order stored with
    // blanks around its state is still the same state, and changes.
    void bulkStateChangeGuard_data() {
        QTest::addColumn<bool>("cambioAjeno");
        QTest::addColumn<bool>("conBlancos");
        QTest::newRow("changed by another user meanwhile") << true << false;
        QTest::newRow("stored with blanks") << false << true;
    }
    void bulkStateChangeGuard() {
        QFETCH(bool, cambioAjeno);
        QFETCH(bool, conBlancos);
        const auto company = be.createCompany();
        const QString a = insertOrden(company.id, {{"fecha_creacion", "2025-01-01T10:00:00"}});
        const QString b = insertOrden(company.id, {{"fecha_creacion", "2025-01-02T10:00:00"}});
        if (conBlancos)
            QVERIFY(storePastRowRules("ordenes", b, "estado", QStringLiteral(" POR ENVIAR ")));
        ProxyBackend proxy(be.url());
        bool cambiada = false;
        proxy.interceptar = [&](const RecordedRequest &r) -> std::optional<CannedResponse> {
            // Another user moves b on just before the run's write of it reaches the backend.
            if (cambioAjeno && !cambiada && r.method == "POST" &&
                r.path() == "/rest/v1/rpc/actualizar_orden_sin_pisar" && r.body.contains(b.toUtf8())) {
                cambiada = true;
                be.exec(QStringLiteral("update ordenes set estado = 'EN REPARTO' where id = ?::uuid"), {b});
            }
            return std::nullopt;
        };
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {a, b});
        QVERIFY(elegirEstado(mesa, EstadoOrden::EnTransito));
        if (cambioAjeno) {
            QVERIFY(ejecutarYEsperar(mesa, QStringLiteral("Estado actualizado en 1 órdenes")));
            QCOMPARE(dicho(), QStringLiteral(
                                  "Estado actualizado en 1 órdenes\n⚠️ 1 orden(es) no se modificaron porque otro "
                                  "usuario las cambió o eliminó: #") +
                                  numeroDe(b) + QStringLiteral(" (la orden salió a reparto)"));
            QVERIFY(cambiada);
            QCOMPARE(columna(b, "estado"), QStringLiteral("EN REPARTO"));
        } else {
            QVERIFY(ejecutarYEsperar(mesa, QStringLiteral("Estado actualizado en 2 órdenes")));
            QCOMPARE(dicho(), QStringLiteral("Estado actualizado en 2 órdenes"));
            QCOMPARE(columna(b, "estado"), QStringLiteral("EN TRANSITO"));
        }
        QCOMPARE(columna(a, "estado"), QStringLiteral("EN TRANSITO"));
    }

    // A courier or date run that fails half-way still reloads once: the orders it wrote show their new values, and
    // so do other users' changes made meanwhile (the run holds back the table's own reloads while it runs).
    void failedRunStillReloads_data() {
        QTest::addColumn<bool>("fecha");
        QTest::newRow("courier") << false;
        QTest::newRow("delivery date") << true;
    }
    void failedRunStillReloads() {
        QFETCH(bool, fecha);
        const auto company = be.createCompany();
        be.createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Lola"});
        const QString a = insertOrden(company.id, {{"fecha_creacion", "2025-01-01T10:00:00"}});
        const QString b = insertOrden(company.id, {{"fecha_creacion", "2025-01-02T10:00:00"}});
        const QString c =
            insertOrden(company.id, {{"descripcion", "antes"}, {"fecha_creacion", "2025-01-03T10:00:00"}});
        ProxyBackend proxy(be.url());
        proxy.interceptar = [&](const RecordedRequest &r) -> std::optional<CannedResponse> {
            if (r.method == "POST" && r.path() == "/rest/v1/rpc/actualizar_orden_sin_pisar" &&
                r.body.contains(b.toUtf8())) {
                be.exec(QStringLiteral("update ordenes set descripcion = 'cambiada por otro' where id = ?::uuid"), {c});
                return CannedResponse{503, R"({"message":"no disponible"})", {{"Content-Type", "application/json"}}};
            }
            return std::nullopt;
        };
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        seleccionar(mesa, {a, b});
        const QDate dia = QDate::currentDate().addDays(3);
        if (fecha) {
            mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionFecha);
            QTRY_VERIFY(Ui::dialog(QStringLiteral("Seleccionar Fecha de Entrega")));
            auto *calendario =
                qobject_cast<CalendarioFechaEntrega *>(Ui::dialog(QStringLiteral("Seleccionar Fecha de Entrega")));
            QVERIFY(calendario);
            while (calendario->calendario()->cellRect(dia).isEmpty())
                calendario->calendario()->nextPage();
            QTest::mouseClick(calendario->calendario(), Qt::LeftButton, {},
                              calendario->calendario()->cellRect(dia).center());
            QVERIFY(Ui::click(calendario, QStringLiteral("Seleccionar")));
            QTRY_VERIFY(mesa.page->fechaSeleccionada());
        } else {
            mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionRepartidor);
            QTRY_VERIFY(Ui::dialog(QStringLiteral("Seleccionar Repartidor")));
            auto *tarjeta =
                Ui::dialog(QStringLiteral("Seleccionar Repartidor"))->findChild<QAbstractButton *>("persona_0");
            QTest::mouseClick(tarjeta, Qt::LeftButton, {}, tarjeta->rect().center());
            QTRY_VERIFY(mesa.page->personaSeleccionada());
        }
        const int cargasAntes = mesa.page->cargasEjecutadas();
        QVERIFY(ejecutarYEsperar(mesa, fecha ? QStringLiteral("Error al actualizar fecha de entrega")
                                             : QStringLiteral("Error al asignar repartidor")));
        // It says why the run stopped, at which order: the sentence of the refusal, as every failed save does.
        QCOMPARE(dicho(), (fecha ? QStringLiteral("Error al actualizar fecha de entrega: #")
                                 : QStringLiteral("Error al asignar repartidor: #")) +
                              numeroDe(b) + QStringLiteral(": ") + SupabaseException::kFalloServidor);
        QTRY_VERIFY(!mesa.page->cargando());
        QCOMPARE(mesa.page->cargasEjecutadas() - cargasAntes, 1);
        if (fecha)
            QCOMPARE(mesa.modelo()->ordenPorId(a)->fechaEntrega->date(), dia);
        else
            QCOMPARE(mesa.modelo()->ordenPorId(a)->repartidor, std::optional<QString>(QStringLiteral("Lola")));
        QCOMPARE(mesa.modelo()->ordenPorId(c)->descripcion, QStringLiteral("cambiada por otro"));
    }

    // A delete that reaches no row (the order already gone) is a failure, named by its number.
    void bulkDeleteOfAnOrderAlreadyGone() {
        const auto company = be.createCompany();
        const QString a = insertOrden(company.id, {{"fecha_creacion", "2025-01-01T10:00:00"}});
        const QString b = insertOrden(company.id, {{"fecha_creacion", "2025-01-02T10:00:00"}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        const QString numeroB = numeroDe(b);
        seleccionar(mesa, {a, b});
        // Deletions send no change events: the table still lists it.
        QVERIFY(be.exec(QStringLiteral("delete from ordenes where id = ?::uuid"), {b}));
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionEliminar);
        mesa.page->_ejecutarAccion();
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Eliminar órdenes")));
        QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Eliminar órdenes")), QStringLiteral("Eliminar")));
        QTRY_COMPARE_WITH_TIMEOUT(snack(mesa.page),
                                  QStringLiteral("⚠️ 1 eliminada(s), 1 con error(es): ") + numeroB, kEsperaLarga);
        QCOMPARE(columna(a, "id"), QStringLiteral("<sin fila>"));
    }

    // Once a run has ended, its echoes no longer hide anything: another user's change of one of its orders right
    // after it reaches the table.
    void changesRightAfterARunReachTheTable() {
        const auto company = be.createCompany();
        const QString a = insertOrden(company.id);
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QVERIFY(mesa.enVivo());
        seleccionar(mesa, {a});
        QVERIFY(elegirEstado(mesa, EstadoOrden::EnTransito));
        QVERIFY(ejecutarYEsperar(mesa, QStringLiteral("Estado actualizado en 1 órdenes")));
        QVERIFY(be.exec(QStringLiteral("update ordenes set descripcion = 'de otro usuario' where id = ?::uuid"), {a}));
        QTRY_COMPARE(mesa.modelo()->ordenPorId(a)->descripcion, QStringLiteral("de otro usuario"));
    }

    // A run whose own change events never come (the channel was down while it wrote) leaves echoes that no event
    // takes away; once they expire, another user's change of that order reaches the table again.
    void echoesOfLostEventsExpire() {
        const auto company = be.createCompany();
        const QString a = insertOrden(company.id);
        FakeClock clock(QDateTime::currentDateTime());
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QVERIFY(mesa.enVivo());
        // The connection drops and the channel's joins are held back: the run's write commits unseen.
        const QString canal = QStringLiteral("ordenes_changes_") + company.id;
        be.setChannelJoin(canal, QStringLiteral("withhold"));
        const auto restaurar = qScopeGuard([&] { be.setChannelJoin(canal, QString()); });
        supabase().realtime().dropConnectionForTesting();
        QTRY_VERIFY_WITH_TIMEOUT(!mesa.page->canalRealtime() ||
                                     mesa.page->canalRealtime()->state() != RealtimeChannel::State::Joined,
                                 kEsperaLarga);
        seleccionar(mesa, {a});
        QVERIFY(elegirEstado(mesa, EstadoOrden::EnTransito));
        QVERIFY(ejecutarYEsperar(mesa, QStringLiteral("Estado actualizado en 1 órdenes")));
        QCOMPARE(columna(a, "estado"), QStringLiteral("EN TRANSITO"));
        // The channel comes back; the run's event is gone for good.
        be.setChannelJoin(canal, QString());
        supabase().realtime().dropConnectionForTesting();
        QVERIFY(mesa.enVivo());
        clock.advance(15s);
        QVERIFY(mesa.enVivo());
        QVERIFY(be.exec(QStringLiteral("update ordenes set descripcion = 'de otro usuario' where id = ?::uuid"), {a}));
        QTRY_COMPARE_WITH_TIMEOUT(mesa.modelo()->ordenPorId(a)->descripcion, QStringLiteral("de otro usuario"),
                                  kEsperaLarga);
    }

    // The notice table of the service itself.
    void noticeTable() {
        const auto a = AvisosEstadoService::avisosDe(QStringLiteral("ENTREGADO"));
        QVERIFY(a.emailEmisor && a.whatsappEmisor && !a.whatsappDestinatario);
        const auto b = AvisosEstadoService::avisosDe(QStringLiteral("POR RECOGER"));
        QVERIFY(!b.emailEmisor && !b.whatsappEmisor && !b.whatsappDestinatario);
    }
};

QUENZAR_TEST_MAIN(TestOrdenesTableAcciones)
#include "tst_ordenes_table_acciones.moc"
