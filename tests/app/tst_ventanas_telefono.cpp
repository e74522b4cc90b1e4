// quenzar-test: backend
// quenzar-test: timeout 600
// The phone form on a 412 × 860 screen, walked the way a courier walks it: his board and every page its title bar
// opens (notices, chat and a conversation, scanner, profile), an order's detail with every check of its delivery,
// his payment history, and the dialogs those open. After every step the window keeps its size and shows every button
// inside it, every text field's context menu is legible and every icon button's icon stays visible under the mouse;
// every dialog stays on the screen with its buttons inside, checked the same way. Names and texts are long on purpose,
// the way users write them.
#include "app/quenzar_app.h"
#include "models/orden.h"
#include "platform/app_form.h"
#include "platform/preferences.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "screens/panel/page_registry.h"
#include "screens/repartidor/repartidor_mobile_screen.h"
#include "support/app_harness.h"
#include "support/courier_data.h"
#include "support/courier_ui.h"
#include "support/fake_connectivity.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/recorrido.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

namespace {

TestBackend &backend() {
    return TestBackend::instance();
}

const QString kNombre = QStringLiteral("Juan Carlos Hernández Villavicencio de la Caridad");

} // namespace

class TestVentanasTelefono : public QObject {
    Q_OBJECT

    FakeConnectivity *net = nullptr;

private Q_SLOTS:
    void initTestCase() {
        setAppForm(AppForm::Phone);
        net = CourierUi::installConnectivity();
    }

    void init() {
        FakeCredentialStore::install();
        FakeLocationPermissions::install();
        FakePositionProvider::install();
        net->change({ConnectionKind::Wifi});
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    void repartidorRecorreSusPaginas() {
        TestBackend::CompanyOptions o;
        o.nombre = QStringLiteral("Distribuidora Internacional de Paquetería y Mensajería del Caribe Occidental S.A.");
        const TestBackend::Company empresa = backend().createCompany(o);
        const TestBackend::User repartidor = CourierData::createCourier(empresa, kNombre);
        TestBackend::UserOptions a;
        a.rol = QStringLiteral("ADMINISTRADOR");
        a.tenantId = empresa.id;
        a.nombre = QStringLiteral("Administrador");
        const TestBackend::User admin = backend().createUser(a);
        const CourierData::OrdenCreada orden = CourierData::insertOrden(
            empresa.id,
            {{"repartidor_nombre", kNombre},
             {"estado", "EN REPARTO"},
             {"emisor_nombre", QStringLiteral("Roberto Alejandro Fernández de Córdoba y Sotomayor")},
             {"destinatario_nombre", QStringLiteral("Carmen Lucía Valdés Hechavarría de Céspedes")},
             {"direccion_destino", QStringLiteral("Calle Martí número 1234 entre Avenida de los Libertadores y "
                                                  "Carretera Central, reparto Vista Hermosa")},
             {"requiere_pago", true},
             {"monto_cobrar", 12.5},
             {"moneda", "CUP"},
             {"tiene_remesa", true},
             {"cantidad_remesa", 150},
             {"requiere_firma", true},
             {"cantidad_bultos", 3}});
        QVERIFY(!orden.id.isEmpty());
        for (const auto &[tipo, titulo] : {std::pair{"nueva_orden", "Nueva Orden Asignada"},
                                           std::pair{"PAGO_ACEPTADO", "Pago aceptado por la administración"},
                                           std::pair{"general", "Aviso importante para todos los repartidores"}})
            CourierData::insertRow(
                QStringLiteral("notificaciones_repartidores"),
                {{"repartidor_id", repartidor.usuarioId},
                 {"tenant_id", empresa.id},
                 {"tipo", QString::fromLatin1(tipo)},
                 {"titulo", QString::fromUtf8(titulo)},
                 {"mensaje", QStringLiteral("Mañana la oficina abre a las diez; recuerden traer los comprobantes de "
                                            "las entregas de la semana y las llaves de los vehículos asignados.")},
                 {"leida", false}});
        const auto conv = backend().query(
            QStringLiteral("insert into conversaciones_soporte (tenant_id, repartidor_auth_id, estado) values "
                           "(?::uuid, ?::uuid, 'ABIERTA') returning id::text as id"),
            {empresa.id, repartidor.authId});
        QVERIFY(!conv.isEmpty());
        QVERIFY(backend().exec(
            QStringLiteral("insert into mensajes_soporte (conversacion_id, remitente_auth_id, mensaje) values "
                           "(?::uuid, ?::uuid, ?)"),
            {conv.first().value("id"), admin.authId,
             QStringLiteral("Hola Juan Carlos, la orden de Palma Soriano tiene la dirección equivocada; llama a la "
                            "destinataria antes de salir.")}));

        QVERIFY(backend().exec(QStringLiteral("update configuracion_envios set foto_entrega_obligatoria = true "
                                              "where tenant_id = ?::uuid"),
                               {empresa.id}));

        preferences().setBool(QStringLiteral("aviso_ubicacion_destacado_visto"), true);
        preferences().setBool(QStringLiteral("aviso_ubicacion_segundo_plano_visto"), true);
        QVERIFY(signInClient(repartidor.email, repartidor.password));
        auto window = std::make_unique<QuenzarApp>();
        if (QScreen *screen = WindowFit::screenSized(WindowFit::kPhone)) {
            window->setScreen(screen);
            window->move(screen->geometry().topLeft());
        }
        window->show();
        Navigator *nav = window->navigator();
        Recorrido r(window.get(), WindowFit::kPhone);
        RepartidorMobileScreen *tablero = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (tablero = qobject_cast<RepartidorMobileScreen *>(nav->current())); },
                                kEsperaLarga));
        QVERIFY(QTest::qWaitFor([&] { return tablero->arranqueCompleto(); }, kEsperaLarga));
        r.revisar(QStringLiteral("tablero"));

        // The pages the board's title bar opens, each checked and left with its back arrow.
        for (const char *boton : {"botonNotificaciones", "botonChat", "botonEscanear", "botonPerfil"}) {
            QVERIFY2(Recorrido::pulsar(tablero->findChild<QWidget *>(QLatin1String(boton))), boton);
            QVERIFY(QTest::qWaitFor([&] { return nav->current() != tablero; }, kEsperaLarga));
            r.revisar(QLatin1String(boton));
            QWidget *pagina = nav->current();
            if (qstrcmp(boton, "botonNotificaciones") == 0) {
                auto *pestanas = pagina->findChild<QTabWidget *>(QStringLiteral("pestanas"));
                QVERIFY(pestanas);
                for (int i = 1; i < pestanas->count(); ++i) {
                    QTest::mouseClick(pestanas->tabBar(), Qt::LeftButton, {}, pestanas->tabBar()->tabRect(i).center());
                    r.revisar(QStringLiteral("notificaciones, ") + pestanas->tabText(i));
                }
            } else if (qstrcmp(boton, "botonChat") == 0) {
                // The conversation, and the notice of a new message while it is open.
                QFrame *tarjeta = nullptr;
                const auto primera = [&] {
                    const auto tarjetas =
                        pagina->findChildren<QFrame *>(QRegularExpression(QStringLiteral("^tarjeta_")));
                    tarjeta = tarjetas.isEmpty() ? nullptr : tarjetas.first();
                    return tarjeta != nullptr;
                };
                if (QTest::qWaitFor(primera, kEsperaLarga)) {
                    QVERIFY(Recorrido::pulsar(tarjeta));
                    QVERIFY(QTest::qWaitFor([&] { return nav->current() != pagina; }, kEsperaLarga));
                    r.revisar(QStringLiteral("conversación"));
                    // The administrator writes while the conversation is open: the notice of it stands clear of
                    // the message field, which the courier can still reach.
                    QVERIFY(backend().exec(
                        QStringLiteral("insert into mensajes_soporte (conversacion_id, remitente_auth_id, mensaje) "
                                       "values (?::uuid, ?::uuid, ?)"),
                        {conv.first().value("id"), admin.authId, QStringLiteral("¿Pudiste hablar con ella?")}));
                    SnackBar *aviso = nullptr;
                    QVERIFY(QTest::qWaitFor(
                        [&] {
                            aviso = SnackBar::current(window.get());
                            return aviso && aviso->text() == QStringLiteral("Nuevo mensaje de Administrador");
                        },
                        kEsperaLarga));
                    r.revisar(QStringLiteral("conversación con un aviso"));
                    QWidget *campo = nullptr;
                    for (QWidget *w : nav->current()->findChildren<QWidget *>())
                        if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)) && w->isVisible())
                            campo = w;
                    QVERIFY(campo);
                    const QRect enVentana(campo->mapTo(window.get(), QPoint(0, 0)), campo->size());
                    QVERIFY2(!aviso->geometry().intersects(enVentana),
                             qPrintable(QStringLiteral("notice at y=%1..%2, field at y=%3")
                                            .arg(aviso->geometry().top())
                                            .arg(aviso->geometry().bottom())
                                            .arg(enVentana.top())));
                    nav->pop();
                }
            } else if (qstrcmp(boton, "botonPerfil") == 0) {
                for (const char *accion : {"solicitarPago", "historialPagos"}) {
                    QWidget *b = pagina->findChild<QWidget *>(QLatin1String(accion));
                    if (!Recorrido::pulsar(b))
                        continue;
                    if (qstrcmp(accion, "solicitarPago") == 0) {
                        r.revisarDialogo(QStringLiteral("solicitar pago"));
                    } else {
                        QVERIFY(QTest::qWaitFor([&] { return nav->current() != pagina; }, kEsperaLarga));
                        r.revisar(QStringLiteral("historial de pagos"));
                        nav->pop();
                    }
                }
                QVERIFY(Ui::click(pagina, QStringLiteral("Cambiar Contraseña")));
                r.revisarDialogo(QStringLiteral("cambiar contraseña"));
                if (Ui::click(pagina, QStringLiteral("Cerrar Sesión")))
                    r.revisarDialogo(QStringLiteral("cerrar sesión"));
            }
            nav->popPage(nav->current());
            QVERIFY(QTest::qWaitFor([&] { return nav->current() == tablero; }, kEsperaLarga));
        }

        const auto filas = backend().query(QStringLiteral("select to_jsonb(o)::text as j from ordenes o "
                                                          "where id = ?::uuid"),
                                           {orden.id});
        QVERIFY(!filas.isEmpty());
        nav->push(PageRegistry::createDetalleOrden(
            Orden::fromJson(QJsonDocument::fromJson(filas.first().value("j").toString().toUtf8()).object())));
        r.revisar(QStringLiteral("detalle de la orden"));
        QWidget *detalle = nav->current();
        QVERIFY(Recorrido::pulsar(detalle->findChild<QWidget *>(QStringLiteral("opciones"))));
        r.revisarDialogo(QStringLiteral("detalle, opciones"));

        // Delivering it: every check on the way is a dialog the courier answers. Rejected, each ends the try;
        // what the next try needs (the signature, the photo) is stored in the row as its upload stores it.
        const auto listo = [&] {
            return QTest::qWaitFor(
                [&] {
                    QAbstractButton *b = Ui::button(detalle, QStringLiteral("Marcar Entregado"));
                    return b && b->isEnabled();
                },
                kEsperaLarga);
        };
        const auto entregar = [&] { return listo() && Ui::click(detalle, QStringLiteral("Marcar Entregado")); };
        // Checks the dialog now open, which must be `titulo`, and answers it with `boton` (empty: dismisses it).
        const auto contestar = [&](const QString &titulo, const QString &boton) {
            QDialog *d = r.revisarSinCerrar(QStringLiteral("entrega, ") + titulo);
            if (!d || !Ui::showsText(d, titulo)) {
                qWarning("expected «%s», open: «%s»", qPrintable(titulo), qPrintable(d ? d->windowTitle() : "-"));
                return false;
            }
            if (!boton.isEmpty())
                return Ui::click(d, boton);
            QPointer<QDialog> cerrado(d);
            d->reject();
            return QTest::qWaitFor([&] { return !cerrado || !cerrado->isVisible(); }, kEsperaLarga);
        };
        const auto guardarEnFila = [&](const char *columna, const QString &url) {
            return backend().exec(QStringLiteral("update ordenes set %1 = ? where id = ?::uuid").arg(columna),
                                  {url, orden.id});
        };
        const QString remesa = QStringLiteral("Confirmar Entrega de Remesa");
        const QString si = QStringLiteral("Sí, Confirmar");
        QVERIFY(entregar());
        QVERIFY(contestar(remesa, si));
        QVERIFY(contestar(QStringLiteral("Confirmar Cobro"), si));
        QVERIFY(contestar(QStringLiteral("Firma del Cliente"), {}));
        QVERIFY(guardarEnFila("firma_url", QStringLiteral("https://firmas.example/ventanas.png")));
        QVERIFY(entregar());
        QVERIFY(contestar(remesa, si));
        QVERIFY(contestar(QStringLiteral("No se puede entregar"), {}));
        QVERIFY(guardarEnFila("foto_entrega", QStringLiteral("https://fotos.example/ventanas.jpg")));
        QVERIFY(entregar());
        QVERIFY(contestar(remesa, si));
        QVERIFY(contestar(QStringLiteral("Verificar Bultos"), si));
        QVERIFY(contestar(QStringLiteral("Confirmar Entrega"), {}));
        QVERIFY(listo());
        nav->pop();
        QVERIFY2(r.faltas().isEmpty(), qPrintable(QStringLiteral("\n") + r.informe()));
    }
};

int main(int argc, char **argv) {
    WindowFit::useFormScreens();
    QApplication app(argc, argv);
    prepareTestApplication();
    TestVentanasTelefono test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ventanas_telefono.moc"
