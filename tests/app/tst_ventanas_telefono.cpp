// quenzar-test: timeout 600
// quenzar-test: parts repartidor:grande repartidor:chico recolector suspendidos
// quenzar-test: cost 91
// The phone form walked the way its users walk it, between the smallest phone window it supports (360 × 640) and a
// large one (412 × 860): every page is checked at one size, resized to the other through the sizes between, and
// checked there; its dialogs open at the size the window has then, and each row of the courier's walk starts at
// the other end, so every dialog is seen at both. The courier goes from the sign-in page to his board and every page
// its title bar opens (notices, chat and a conversation, scanner, profile), an order's detail with every check of
// its delivery, his payment history, and the dialogs those open; the collector through his first start's notices
// about his location, his board of pickups, a pickup's detail and his profile. Every step must settle and fit
// (support/recorrido.h says what that holds to). The data is the run command's demo, with names and texts made long
// on purpose, the way users write them.
#include "app/censo_comun.h"
#include "app/quenzar_app.h"
#include "models/orden.h"
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/preferences.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "screens/acceso/account_suspended_screen.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/acceso/repartidor_suspended_screen.h"
#include "screens/panel/page_registry.h"
#include "screens/repartidor/aviso_ubicacion_destacado_screen.h"
#include "screens/repartidor/repartidor_mobile_screen.h"
#include "support/app_harness.h"
#include "support/courier_data.h"
#include "support/courier_ui.h"
#include "support/demo_backend.h"
#include "support/fake_capture.h"
#include "support/fake_connectivity.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/recorrido.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/toolkit_texts.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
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

DemoBackend *g_demo = nullptr;

const QString kNombre = QStringLiteral("Juan Carlos Hernández Villavicencio de la Caridad");
const QString kNombreRecolectora = QStringLiteral("Rosa María de la Caridad Recolectora Santiesteban");

QString idDeUsuario(const QString &email, const char *columna = "id") {
    const auto filas = backend().query(
        QStringLiteral("select %1::text as v from usuarios where email = ?").arg(QLatin1String(columna)), {email});
    return filas.isEmpty() ? QString() : filas.first().value("v").toString();
}

std::pair<QSize, QSize> tamanosDeLaFila() {
    return Censo::tamanosDeLaFila(WindowFit::kPhoneSmallest, WindowFit::kPhone);
}

std::unique_ptr<QuenzarApp> abrirVentana(QSize tamano) {
    return Censo::abrirVentana(WindowFit::kPhone, tamano);
}

bool entrar(Recorrido &r, QuenzarApp *window, const QString &email) {
    return Censo::entrar(r, window, email, g_demo->password(email));
}

} // namespace

class TestVentanasTelefono : public QObject {
    Q_OBJECT

    FakeConnectivity *net = nullptr;
    QString ordenId;
    QString ordenBultos;   // nothing pending but its parcels: asks for them, then for the delivery
    QString ordenSucursal; // for the recipient to pick up at the branch
    QString recogidaPorRecoger;
    QString recogidaEnCamino;
    QString conversacionId;
    QString adminAuthId;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(g_demo);
        QVERIFY2(g_demo->ok(), qPrintable(g_demo->problema()));
        setAppForm(AppForm::Phone);
        net = CourierUi::installConnectivity();
        const QString repartidorId = idDeUsuario(DemoBackend::kRepartidor);
        const QString repartidorAuth = idDeUsuario(DemoBackend::kRepartidor, "auth_id");
        adminAuthId = idDeUsuario(DemoBackend::kAdministrador, "auth_id");
        QVERIFY(!repartidorId.isEmpty() && !repartidorAuth.isEmpty() && !adminAuthId.isEmpty());
        // The demo's courier and collector under long names; the orders the demo gave them keep theirs.
        QVERIFY(backend().exec(QStringLiteral("update usuarios set nombre = ? where id = ?::uuid"),
                               {kNombre, repartidorId}));
        QVERIFY(backend().exec(QStringLiteral("update usuarios set nombre = ? where email = ?"),
                               {kNombreRecolectora, DemoBackend::kRecolector}));
        QVERIFY(backend().exec(QStringLiteral("update ordenes set repartidor_nombre = ? where tenant_id = ?::uuid and "
                                              "repartidor_nombre = 'Carlos Repartidor'"),
                               {kNombre, DemoBackend::kEmpresa}));
        QVERIFY(backend().exec(QStringLiteral("update ordenes set repartidor_nombre = ? where tenant_id = ?::uuid and "
                                              "repartidor_nombre = 'Rosa Recolectora'"),
                               {kNombreRecolectora, DemoBackend::kEmpresa}));
        const CourierData::OrdenCreada orden = CourierData::insertOrden(
            DemoBackend::kEmpresa,
            {{"repartidor_nombre", kNombre},
             {"estado", "EN REPARTO"},
             {"emisor_nombre", QStringLiteral("Roberto Alejandro Fernández de Córdoba & Sotomayor")},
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
        ordenId = orden.id;
        QVERIFY(!ordenId.isEmpty());
        ordenBultos = CourierData::insertOrden(
                          DemoBackend::kEmpresa,
                          {{"repartidor_nombre", kNombre},
                           {"estado", "EN REPARTO"},
                           {"destinatario_nombre", QStringLiteral("Carmen Lucía Valdés Hechavarría de Céspedes")},
                           {"foto_entrega", QStringLiteral("https://fotos.example/bultos.jpg")},
                           {"cantidad_bultos", 4}})
                          .id;
        ordenSucursal =
            CourierData::insertOrden(DemoBackend::kEmpresa,
                                     {{"repartidor_nombre", kNombre},
                                      {"estado", "EN REPARTO"},
                                      {"destinatario_nombre", QStringLiteral("Roberto Alejandro Fernández de Córdoba")},
                                      {"recoger_en_sucursal", true}})
                .id;
        for (const auto &[estado, id] :
             {std::pair{"POR RECOGER", &recogidaPorRecoger}, std::pair{"EN CAMINO", &recogidaEnCamino}})
            *id =
                CourierData::insertOrden(DemoBackend::kEmpresa,
                                         {{"repartidor_nombre", kNombreRecolectora},
                                          {"tipo_orden", "RECOGIDA"},
                                          {"estado", QString::fromLatin1(estado)},
                                          {"emisor_nombre", QStringLiteral("Roberto Alejandro Fernández de Córdoba")}})
                    .id;
        QVERIFY(!ordenBultos.isEmpty() && !ordenSucursal.isEmpty() && !recogidaPorRecoger.isEmpty() &&
                !recogidaEnCamino.isEmpty());
        for (const auto &[tipo, titulo] : {std::pair{"PAGO_ACEPTADO", "Pago aceptado por la administración"},
                                           std::pair{"general", "Aviso importante para todos los repartidores"}})
            CourierData::insertRow(
                QStringLiteral("notificaciones_repartidores"),
                {{"repartidor_id", repartidorId},
                 {"tenant_id", DemoBackend::kEmpresa},
                 {"tipo", QString::fromLatin1(tipo)},
                 {"titulo", QString::fromUtf8(titulo)},
                 {"mensaje", QStringLiteral("Mañana la oficina abre a las diez; recuerden traer los comprobantes de "
                                            "las entregas de la semana y las llaves de los vehículos asignados.")},
                 {"leida", false}});
        const auto conv = backend().query(
            QStringLiteral("select id::text as id from conversaciones_soporte where repartidor_auth_id = ?::uuid"),
            {repartidorAuth});
        QVERIFY(!conv.isEmpty());
        conversacionId = conv.first().value("id").toString();
        QVERIFY(backend().exec(
            QStringLiteral("insert into mensajes_soporte (conversacion_id, remitente_auth_id, mensaje, tenant_id) "
                           "values (?::uuid, ?::uuid, ?, ?::uuid)"),
            {conversacionId, adminAuthId,
             QStringLiteral("Hola Juan Carlos, la orden de Palma Soriano tiene la dirección equivocada; llama a la "
                            "destinataria antes de salir."),
             DemoBackend::kEmpresa}));
        QVERIFY(backend().exec(QStringLiteral("update configuracion_envios set foto_entrega_obligatoria = true "
                                              "where tenant_id = ?::uuid"),
                               {DemoBackend::kEmpresa}));
    }

    void init() {
        FakeCredentialStore::install();
        FakeLocationPermissions::install();
        FakePositionProvider::install();
        net->change({ConnectionKind::Wifi});
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    void repartidor_data() {
        QTest::addColumn<int>("unused");
        QTest::newRow("grande") << 0;
        QTest::newRow("chico") << 0;
    }
    void repartidor() {
        preferences().setBool(AvisoUbicacionDestacadoScreen::kPreferencia, true);
        preferences().setBool(QStringLiteral("aviso_ubicacion_segundo_plano_visto"), true);
        const auto [tamano, otro] = tamanosDeLaFila();
        std::unique_ptr<QuenzarApp> window = abrirVentana(tamano);
        Navigator *nav = window->navigator();
        Recorrido r(window.get(), tamano, otro);
        QVERIFY(entrar(r, window.get(), DemoBackend::kRepartidor));
        RepartidorMobileScreen *tablero = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (tablero = qobject_cast<RepartidorMobileScreen *>(nav->current())); },
                                kEsperaLarga));
        QVERIFY(QTest::qWaitFor([&] { return tablero->arranqueCompleto(); }, kEsperaLarga));
        r.revisar(QStringLiteral("tablero"));
        // The walk's general notice stands in the board's banner once the board's periodic check has read it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QWidget *banner = tablero->findChild<QWidget *>(QStringLiteral("banner"));
                return banner && banner->isVisible();
            },
            kEsperaLarga));
        r.revisar(QStringLiteral("tablero con su aviso"));
        // What its cards' actions ask before they change an order, answered no.
        preguntarEnTablero(r, tablero, ordenId, {{QStringLiteral("No se puede entregar"), {}}});
        preguntarEnTablero(r, tablero, ordenBultos,
                           {{QStringLiteral("Verificar Bultos"), QStringLiteral("Sí, Todos Entregados")},
                            {QStringLiteral("Confirmar Entrega"), {}}});
        preguntarEnTablero(r, tablero, ordenSucursal, {{QStringLiteral("Listo para recoger"), {}}});
        if (QTest::currentTestFailed())
            return;
        recorrerFiltros(r, tablero);

        // The pages the board's title bar opens, each checked and left with its back arrow.
        for (const char *boton : {"botonNotificaciones", "botonChat", "botonEscanear", "botonPerfil"}) {
            QVERIFY2(Recorrido::pulsar(tablero->findChild<QWidget *>(QLatin1String(boton))), boton);
            QVERIFY(QTest::qWaitFor([&] { return nav->current() != tablero; }, kEsperaLarga));
            r.revisar(QLatin1String(boton));
            QWidget *pagina = nav->current();
            if (qstrcmp(boton, "botonNotificaciones") == 0) {
                recorrerPestanas(r, pagina);
            } else if (qstrcmp(boton, "botonChat") == 0) {
                recorrerConversacion(r, window.get(), pagina);
                if (QTest::currentTestFailed())
                    return;
            } else if (qstrcmp(boton, "botonPerfil") == 0) {
                recorrerPerfil(r, pagina);
            }
            nav->popPage(nav->current());
            QVERIFY(QTest::qWaitFor([&] { return nav->current() == tablero; }, kEsperaLarga));
        }

        const auto filas = backend().query(QStringLiteral("select to_jsonb(o)::text as j from ordenes o "
                                                          "where id = ?::uuid"),
                                           {ordenId});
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
                                  {url, ordenId});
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
        // The photo it asks for: the program's camera window, over a camera of the test's, cancelled.
        FakeImagePicker *camara = FakeImagePicker::install();
        camara->cameraWindow = true;
        camara->picture = QImage(1024, 768, QImage::Format_RGB32);
        camara->picture.fill(QColor(0x8D, 0x6E, 0x63));
        QVERIFY(contestar(QStringLiteral("No se puede entregar"), QStringLiteral("Tomar Foto")));
        r.revisarDialogo(QStringLiteral("entrega, cámara"));
        QTRY_COMPARE_WITH_TIMEOUT(camara->captures, 1, kEsperaLarga);
        QVERIFY(guardarEnFila("foto_entrega", QStringLiteral("https://fotos.example/ventanas.jpg")));
        QVERIFY(entregar());
        QVERIFY(contestar(remesa, si));
        QVERIFY(contestar(QStringLiteral("Verificar Bultos"), si));
        QVERIFY(contestar(QStringLiteral("Confirmar Entrega"), {}));
        QVERIFY(listo());
        nav->pop();
        QVERIFY2(r.sinFaltas(), "the walk's faults are listed above");
    }

    // The collector on a first start: the notices about his location, then his board of pickups, a pickup's detail
    // and his profile.
    void recolector() {
        std::unique_ptr<QuenzarApp> window = abrirVentana(WindowFit::kPhone);
        Navigator *nav = window->navigator();
        Recorrido r(window.get(), WindowFit::kPhone, WindowFit::kPhoneSmallest);
        QVERIFY(entrar(r, window.get(), DemoBackend::kRecolector));
        RepartidorMobileScreen *tablero = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (tablero = qobject_cast<RepartidorMobileScreen *>(nav->current())); },
                                kEsperaLarga));
        QVERIFY(QTest::qWaitFor([&] { return tablero->arranqueCompleto(); }, kEsperaLarga));
        // On a first start the board tells why it follows his location, on a page of its own and then in a
        // dialog, before it asks for the permission.
        AvisoUbicacionDestacadoScreen *aviso = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (aviso = qobject_cast<AvisoUbicacionDestacadoScreen *>(nav->current())); },
                                kEsperaLarga));
        r.revisar(QStringLiteral("aviso de ubicación"));
        QVERIFY(Recorrido::pulsar(aviso->findChild<QWidget *>(QStringLiteral("continuar"))));
        QPointer<QDialog> segundoPlano = r.revisarSinCerrar(QStringLiteral("aviso de ubicación en segundo plano"));
        QVERIFY(segundoPlano && segundoPlano->objectName() == QLatin1String("AvisoUbicacionSegundoPlanoDialog"));
        QVERIFY(Ui::click(segundoPlano, QStringLiteral("Aceptar")));
        QVERIFY(QTest::qWaitFor([&] { return !segundoPlano || !segundoPlano->isVisible(); }, kEsperaLarga));
        QVERIFY(QTest::qWaitFor([&] { return nav->current() == tablero; }, kEsperaLarga));
        r.revisar(QStringLiteral("tablero del recolector"));
        preguntarEnTablero(r, tablero, recogidaPorRecoger, {{QStringLiteral("Marcar En Camino"), {}}});
        preguntarEnTablero(r, tablero, recogidaEnCamino, {{QStringLiteral("Marcar Recogido"), {}}});
        if (QTest::currentTestFailed())
            return;
        recorrerFiltros(r, tablero);
        for (const char *boton : {"botonNotificaciones", "botonPerfil"}) {
            QVERIFY2(Recorrido::pulsar(tablero->findChild<QWidget *>(QLatin1String(boton))), boton);
            QVERIFY(QTest::qWaitFor([&] { return nav->current() != tablero; }, kEsperaLarga));
            r.revisar(QLatin1String(boton));
            if (qstrcmp(boton, "botonNotificaciones") == 0)
                recorrerPestanas(r, nav->current());
            else
                recorrerPerfil(r, nav->current());
            nav->popPage(nav->current());
            QVERIFY(QTest::qWaitFor([&] { return nav->current() == tablero; }, kEsperaLarga));
        }
        const auto filas = backend().query(
            QStringLiteral("select to_jsonb(o)::text as j from ordenes o where tenant_id = ?::uuid and tipo_orden = "
                           "'RECOGIDA' and estado = 'POR RECOGER' limit 1"),
            {DemoBackend::kEmpresa});
        QVERIFY(!filas.isEmpty());
        nav->push(PageRegistry::createDetalleOrden(
            Orden::fromJson(QJsonDocument::fromJson(filas.first().value("j").toString().toUtf8()).object())));
        r.revisar(QStringLiteral("detalle de la recogida"));
        if (QWidget *opciones = nav->current()->findChild<QWidget *>(QStringLiteral("opciones"));
            Recorrido::pulsar(opciones))
            r.revisarDialogo(QStringLiteral("recogida, opciones"));
        nav->pop();
        QVERIFY2(r.sinFaltas(), "the walk's faults are listed above");
    }

    // The pages a courier stays on: his own account suspended (with the support chat it offers over it), and his
    // company switched off; each at the smallest phone window and a large one, until he signs out.
    void suspendidos() {
        preferences().setBool(AvisoUbicacionDestacadoScreen::kPreferencia, true);
        preferences().setBool(QStringLiteral("aviso_ubicacion_segundo_plano_visto"), true);
        const TestBackend::User suspendido = CourierData::createCourier(
            Censo::empresaDemo(), QStringLiteral("Ernesto Alejandro Suspendido de la Caridad y Montenegro"),
            {{"cuenta_suspendida", true}});
        const Censo::ContactoDeSoporte contacto;
        const TestBackend::User sinEmpresa = backend().createUser(Censo::empresaApagada(), Rol::Repartidor);
        QVERIFY(!suspendido.usuarioId.isEmpty() && !sinEmpresa.usuarioId.isEmpty());
        std::unique_ptr<QuenzarApp> window = abrirVentana(WindowFit::kPhoneSmallest);
        Navigator *nav = window->navigator();
        Recorrido r(window.get(), WindowFit::kPhoneSmallest, WindowFit::kPhone);

        QVERIFY(Censo::entrar(r, window.get(), suspendido.email, suspendido.password));
        auto *suspension = Censo::paginaMostrada<RepartidorSuspendedScreen>(window.get());
        QVERIFY(suspension);
        r.revisar(QStringLiteral("repartidor suspendido"));
        QVERIFY(Recorrido::pulsar(suspension->findChild<QWidget *>(QStringLiteral("irAlChat"))));
        QVERIFY(QTest::qWaitFor([&] { return nav->current() != suspension; }, kEsperaLarga));
        r.revisar(QStringLiteral("repartidor suspendido, chat de soporte"));
        nav->pop();
        QVERIFY(QTest::qWaitFor([&] { return nav->current() == suspension; }, kEsperaLarga));
        QVERIFY(Recorrido::pulsar(suspension->findChild<QWidget *>(QStringLiteral("cerrarSesion"))));

        QVERIFY(Censo::entrar(r, window.get(), sinEmpresa.email, sinEmpresa.password));
        auto *apagada = Censo::paginaMostrada<AccountSuspendedScreen>(window.get());
        QVERIFY(apagada);
        r.revisar(QStringLiteral("empresa suspendida"));
        QVERIFY(Recorrido::pulsar(apagada->findChild<QWidget *>(QStringLiteral("cerrarSesion"))));
        QVERIFY(Censo::paginaMostrada<LoginSupabaseScreen>(window.get()));
        QVERIFY2(r.sinFaltas(), "the walk's faults are listed above");
    }

private:
    // Taps the action of the board's card of `ordenId` and checks each question it asks in turn, titled as
    // `preguntas` says, answering it with the button named there (none: dismissed, which changes nothing).
    void preguntarEnTablero(Recorrido &r, RepartidorMobileScreen *tablero, const QString &ordenId,
                            const QList<std::pair<QString, QString>> &preguntas) {
        QVERIFY(QTest::qWaitFor([&] { return CourierUi::tapCardAction(tablero, ordenId); }, kEsperaLarga));
        for (const auto &[titulo, boton] : preguntas) {
            QPointer<QDialog> d = r.revisarSinCerrar(QStringLiteral("tablero, ") + titulo);
            QVERIFY2(d && Ui::showsText(d, titulo), qPrintable(titulo));
            if (!boton.isEmpty()) {
                QVERIFY(Ui::click(d, boton));
                continue;
            }
            d->reject();
            QVERIFY(QTest::qWaitFor([&] { return !d || !d->isVisible(); }, kEsperaLarga));
        }
        r.asentar(QStringLiteral("tablero, ") + preguntas.last().first);
    }

    // The board's state chips, each chosen in turn and the first again (choosing one makes the chips anew).
    static void recorrerFiltros(Recorrido &r, RepartidorMobileScreen *tablero) {
        QStringList chips;
        for (QAbstractButton *b :
             tablero->findChildren<QAbstractButton *>(QRegularExpression(QStringLiteral("^chip_"))))
            if (b->isVisible())
                chips << b->objectName();
        for (const QString &chip : chips) {
            QVERIFY2(Recorrido::pulsar(tablero->findChild<QWidget *>(chip)), qPrintable(chip));
            r.revisar(QStringLiteral("tablero, ") + chip);
        }
        if (!chips.isEmpty())
            QVERIFY(Recorrido::pulsar(tablero->findChild<QWidget *>(chips.first())));
    }

    static void recorrerPestanas(Recorrido &r, QWidget *pagina) {
        auto *pestanas = pagina->findChild<QTabWidget *>(QStringLiteral("pestanas"));
        QVERIFY(pestanas);
        for (int i = 1; i < pestanas->count(); ++i) {
            QTest::mouseClick(pestanas->tabBar(), Qt::LeftButton, {}, pestanas->tabBar()->tabRect(i).center());
            r.revisar(QStringLiteral("notificaciones, ") + pestanas->tabText(i));
            // A notice of payments or a general one opens its detail.
            auto *lista = pagina->findChild<QListWidget *>(QStringLiteral("lista_") + pestanas->tabText(i));
            if (lista && lista->isVisible() && lista->count() > 0) {
                lista->scrollToItem(lista->item(0));
                QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                                  lista->visualItemRect(lista->item(0)).center());
                r.revisarDialogo(QStringLiteral("notificaciones, detalle de ") + pestanas->tabText(i));
            }
        }
    }

    static void recorrerPerfil(Recorrido &r, QWidget *pagina) {
        Navigator *nav = Navigator::of(pagina);
        for (const char *accion : {"solicitarPago", "historialPagos"}) {
            QWidget *b = pagina->findChild<QWidget *>(QLatin1String(accion));
            if (!Recorrido::pulsar(b))
                continue;
            if (qstrcmp(accion, "solicitarPago") == 0) {
                r.revisarDialogo(QStringLiteral("solicitar pago"));
            } else if (QTest::qWaitFor([&] { return nav->current() != pagina; }, kEsperaLarga)) {
                r.revisar(QStringLiteral("historial de pagos"));
                nav->pop();
                QVERIFY(QTest::qWaitFor([&] { return nav->current() == pagina; }, kEsperaLarga));
            }
        }
        QVERIFY(Ui::click(pagina, QStringLiteral("Cambiar Contraseña")));
        r.revisarDialogo(QStringLiteral("cambiar contraseña"));
        if (Ui::click(pagina, QStringLiteral("Cerrar Sesión")))
            r.revisarDialogo(QStringLiteral("cerrar sesión"));
    }

    // The chat list, a conversation, and the notice of a new message while it is open.
    void recorrerConversacion(Recorrido &r, QuenzarApp *window, QWidget *pagina) {
        Navigator *nav = window->navigator();
        QFrame *tarjeta = nullptr;
        const auto primera = [&] {
            const auto tarjetas = pagina->findChildren<QFrame *>(QRegularExpression(QStringLiteral("^tarjeta_")));
            tarjeta = tarjetas.isEmpty() ? nullptr : tarjetas.first();
            return tarjeta != nullptr;
        };
        QVERIFY(QTest::qWaitFor(primera, kEsperaLarga));
        QVERIFY(Recorrido::pulsar(tarjeta));
        QVERIFY(QTest::qWaitFor([&] { return nav->current() != pagina; }, kEsperaLarga));
        r.revisar(QStringLiteral("conversación"));
        // The administrator writes while the conversation is open: the notice of it stands clear of the message
        // field, which the courier can still reach.
        QVERIFY(backend().exec(
            QStringLiteral("insert into mensajes_soporte (conversacion_id, remitente_auth_id, mensaje, tenant_id) "
                           "values (?::uuid, ?::uuid, ?, ?::uuid)"),
            {conversacionId, adminAuthId, QStringLiteral("¿Pudiste hablar con ella?"), DemoBackend::kEmpresa}));
        SnackBar *aviso = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                aviso = SnackBar::current(window);
                return aviso && aviso->text().startsWith(QStringLiteral("Nuevo mensaje de "));
            },
            kEsperaLarga));
        // Read while the notice stands: it goes after its seconds, and the page's check below takes longer than
        // that on a busy machine.
        QWidget *campo = nullptr;
        for (QWidget *w : nav->current()->findChildren<QWidget *>())
            if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)) && w->isVisible())
                campo = w;
        QVERIFY(campo);
        QVERIFY(SnackBar::current(window) == aviso);
        const QRect enVentana(campo->mapTo(window, QPoint(0, 0)), campo->size());
        QVERIFY2(!aviso->geometry().intersects(enVentana),
                 qPrintable(QStringLiteral("notice at y=%1..%2, field at y=%3")
                                .arg(aviso->geometry().top())
                                .arg(aviso->geometry().bottom())
                                .arg(enVentana.top())));
        r.revisar(QStringLiteral("conversación con un aviso"));
        nav->pop();
        QVERIFY(QTest::qWaitFor([&] { return nav->current() == pagina; }, kEsperaLarga));
    }
};

int main(int argc, char **argv) {
    return Censo::correr<TestVentanasTelefono>(argc, argv, WindowFit::kPhone, g_demo);
}

#include "tst_ventanas_telefono.moc"
