// quenzar-test: timeout 600
// quenzar-test: parts consola:grande consola:chico
// quenzar-test: cost 46
// The platform console walked the way its administrator walks it, between the smallest desktop window (1024 × 700)
// and a large one (1440 × 900), on the run command's demo data: the companies' list with a card closed and opened
// (the list just fits its pane at some height between, where the room it keeps under its last row for "Enviar
// Push" must not turn its scroll bar on and off for ever), every dialog of a card's menu, "Enviar Push" and "Nueva
// Empresa", the users of a company whose names are long, and the support desk with a ticket picked. Every step must
// settle and fit (support/recorrido.h says what that holds to); each row starts at the other end, so every dialog
// is seen at both sizes.
#include "app/censo_comun.h"
#include "app/quenzar_app.h"
#include "models/usuario.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/plataforma/super_admin_dashboard_screen.h"
#include "screens/soporte/soporte_super_admin_screen.h"
#include "services/soporte/tickets_soporte_service.h"
#include "support/app_harness.h"
#include "support/consola_rig.h"
#include "support/demo_backend.h"
#include "support/recorrido.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/toolkit_texts.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"
#include "widgets/soporte/lista_tickets.h"
#include "widgets/soporte/panel_lista_tickets.h"
#include "widgets/soporte/panel_ticket.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>

#include <memory>

namespace {

TestBackend &backend() {
    return TestBackend::instance();
}

DemoBackend *g_demo = nullptr;

const QString kNombreEmpresa =
    QStringLiteral("Distribuidora Internacional de Paquetería & Mensajería del Caribe Occidental S.A.");
// A fourth company beside the demo's three: with it the list just fits its pane at some height between the sizes.
const QString kCuartaEmpresa = QStringLiteral("Mensajería Rápida del Oriente Cubano");
// Staff whose names are 24 characters long, as the users' table shows them beside their e-mails: with the demo's
// own, more rows than the table shows at the smallest window.
const QStringList kNombres24 = {QStringLiteral("Maximiliano Ortega Pérez"), QStringLiteral("Florentina Bravo Quiroga"),
                                QStringLiteral("Bartolomé Cienfuegos Gil"), QStringLiteral("Anastasia Villalba Pardo"),
                                QStringLiteral("Leopoldina Sáez Carbonel"), QStringLiteral("Evangelina Ruiz Montalvo"),
                                QStringLiteral("Segismundo Prado Olivera"), QStringLiteral("Hermenegildo Cano Robles"),
                                QStringLiteral("Clementina Rojas Almeida"), QStringLiteral("Adalberto Quintero Sousa"),
                                QStringLiteral("Wenceslao Bermúdez Arias"), QStringLiteral("Genoveva Castañeda Rubio")};
const QString kTituloCorto = QStringLiteral("Etiquetas en blanco");
const QString kTituloLargo =
    QStringLiteral("La impresora de etiquetas deja de responder después de actualizar el controlador: "
                   "Error_de_comunicacion_con_el_dispositivo_USB_0x80070057_al_imprimir_la_etiqueta");

std::pair<QSize, QSize> tamanosDeLaFila() {
    return Censo::tamanosDeLaFila(WindowFit::kDesktopSmallest, WindowFit::kDesktopLarge);
}

using Censo::elegirTicket;

} // namespace

class TestVentanasConsola : public QObject {
    Q_OBJECT

    QString cuartaId;
    QString administradorDemo;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(g_demo);
        QVERIFY2(g_demo->ok(), qPrintable(g_demo->problema()));
        QVERIFY(backend().exec(QStringLiteral("update tenants set nombre = ? where id = ?::uuid"),
                               {kNombreEmpresa, DemoBackend::kEmpresa}));
        TestBackend::CompanyOptions cuarta;
        cuarta.nombre = kCuartaEmpresa;
        cuartaId = backend().createCompany(cuarta).id;
        QVERIFY(!cuartaId.isEmpty());
        for (int i = 0; i < kNombres24.size(); ++i) {
            TestBackend::UserOptions o;
            o.rol = Rol::Empleado;
            o.tenantId = DemoBackend::kEmpresa;
            o.nombre = kNombres24.at(i);
            o.email = QStringLiteral("empleado.de.mostrador.%1@caribe.demo").arg(i + 1);
            QVERIFY(!backend().createUser(o).usuarioId.isEmpty());
        }
        const auto admins = backend().query(QStringLiteral("select auth_id::text as a from usuarios where email = ?"),
                                            {DemoBackend::kAdministrador});
        QVERIFY(!admins.isEmpty());
        for (const QString &titulo : {kTituloCorto, kTituloLargo})
            QVERIFY(backend().exec(
                QStringLiteral("insert into soporte_tickets (tenant_id, titulo, descripcion, tipo_problema, "
                               "prioridad, estado, created_by) values (?::uuid, ?, ?, 'Otro', 'urgente', "
                               "'pendiente', ?::uuid)"),
                {DemoBackend::kEmpresa, titulo, QStringLiteral("Desde ayer no podemos imprimir ninguna etiqueta."),
                 admins.first().value("a")}));
    }

    void init() { prepararEscritorio(); }

    void consola_data() {
        QTest::addColumn<int>("unused");
        QTest::newRow("grande") << 0;
        QTest::newRow("chico") << 0;
    }
    void consola() {
        const auto [tamano, otro] = tamanosDeLaFila();
        auto window = std::make_unique<QuenzarApp>();
        if (QScreen *screen = WindowFit::screenSized(WindowFit::kDesktopLarge)) {
            window->setScreen(screen);
            window->move(screen->geometry().topLeft());
        }
        window->resize(tamano);
        window->show();
        Recorrido r(window.get(), tamano, otro);
        LoginSupabaseScreen *login = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (login = window->findChild<LoginSupabaseScreen *>()) && login->isVisible(); }, kEsperaLarga));
        login->findChild<QLineEdit *>(QStringLiteral("email"))->setText(DemoBackend::kPlataforma);
        login->findChild<QLineEdit *>(QStringLiteral("password"))->setText(g_demo->password(DemoBackend::kPlataforma));
        QVERIFY(Recorrido::pulsar(login->findChild<QWidget *>(QStringLiteral("loginButton"))));
        SuperAdminDashboardScreen *consola = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (consola = window->findChild<SuperAdminDashboardScreen *>()) && consola->isVisible(); },
            kEsperaLarga));
        QVERIFY(QTest::qWaitFor([&] { return consola->modelo()->filaDe(cuartaId) >= 0; }, kEsperaLarga));
        r.revisar(QStringLiteral("consola"));
        // A card opened, then closed: the list's height changes under the floating button, at every size.
        ConsolaRig::alternarTarjeta(consola, DemoBackend::kEmpresa);
        QVERIFY(QTest::qWaitFor([&] { return consola->modelo()->expandida(DemoBackend::kEmpresa); }, kEsperaLarga));
        r.revisar(QStringLiteral("consola, una tarjeta abierta"));
        ConsolaRig::alternarTarjeta(consola, DemoBackend::kEmpresa);
        QVERIFY(QTest::qWaitFor([&] { return !consola->modelo()->expandida(DemoBackend::kEmpresa); }, kEsperaLarga));
        r.revisar(QStringLiteral("consola, la tarjeta cerrada"));
        for (const char *chip : {"chipActivos", "chipInactivos", "chipTodos"}) {
            QVERIFY(Recorrido::pulsar(consola->findChild<QWidget *>(QLatin1String(chip))));
            r.revisar(QStringLiteral("consola, ") + QLatin1String(chip));
        }

        QVERIFY(Recorrido::pulsar(consola->findChild<QWidget *>(QStringLiteral("botonEnviarPush"))));
        r.revisarDialogo(QStringLiteral("enviar push"));
        QVERIFY(Recorrido::pulsar(consola->findChild<QWidget *>(QStringLiteral("botonNuevaEmpresa"))));
        r.revisarDialogo(QStringLiteral("nueva empresa"));
        // The dialogs of a company's menu, over the demo company with its long name.
        for (const auto &entrada : SuperAdminDashboardScreen::entradasMenu({})) {
            if (entrada.first == QLatin1String("activar") || entrada.first == QLatin1String("desactivar"))
                continue; // writes at once, asks nothing
            QVERIFY2(ConsolaRig::elegirEnMenu(consola, DemoBackend::kEmpresa, entrada.second),
                     qPrintable(entrada.second));
            r.revisarDialogo(QStringLiteral("empresa, ") + entrada.second);
        }
        QVERIFY(Ui::click(consola, QStringLiteral("Usuarios")));
        r.revisar(QStringLiteral("consola, usuarios"));
        // The users of the demo company, opened from its card, and the dialogs of a user's row.
        QVERIFY(Ui::click(consola, QStringLiteral("Empresas")));
        ConsolaRig::abrirUsuarios(consola, DemoBackend::kEmpresa);
        if (QTest::currentTestFailed())
            return;
        r.revisar(QStringLiteral("consola, usuarios de la empresa"));
        QVERIFY(Recorrido::pulsar(
            ConsolaRig::accionDeUsuario(consola, DemoBackend::kAdministrador, QStringLiteral("Editar"))));
        r.revisarDialogo(QStringLiteral("usuario, editar"));
        QVERIFY(Recorrido::pulsar(ConsolaRig::accionDeUsuario(consola, DemoBackend::kAdministrador,
                                                              QStringLiteral("Eliminar de esta tabla"))));
        r.revisarDialogo(QStringLiteral("usuario, eliminar"));
        QVERIFY(Ui::click(consola, QStringLiteral("Soporte")));
        SoporteSuperAdminScreen *mesa = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (mesa = consola->findChild<SoporteSuperAdminScreen *>()); }, kEsperaLarga));
        QVERIFY(elegirTicket(mesa, kTituloCorto));
        r.revisar(QStringLiteral("mesa con un ticket corto"));
        // The buttons stay where they were from one ticket to the next, whatever the title (a click meant for
        // "Rechazar" must not land on "Aceptar").
        const auto dondeEstan = [&] {
            QList<QRect> donde;
            for (const QString &b : {QStringLiteral("Aceptar"), QStringLiteral("Rechazar"), QStringLiteral("Cerrar")})
                if (QAbstractButton *boton = Ui::button(mesa->panelTicket(), b))
                    donde << QRect(boton->mapTo(window.get(), QPoint(0, 0)), boton->size());
            return donde;
        };
        const QList<QRect> conTituloCorto = dondeEstan();
        QCOMPARE(conTituloCorto.size(), 3);
        // What the desk asks before it rejects or closes a ticket (cancelled: the ticket stays as it was).
        for (const QString &accion : {QStringLiteral("Rechazar"), QStringLiteral("Cerrar")}) {
            QVERIFY(Ui::click(mesa->panelTicket(), accion));
            r.revisarDialogo(QStringLiteral("mesa, ") + accion);
        }
        QVERIFY(elegirTicket(mesa, kTituloLargo));
        r.asentar(QStringLiteral("mesa con un ticket"));
        QCOMPARE(dondeEstan(), conTituloCorto);
        r.revisar(QStringLiteral("mesa con un ticket"));
        // Accepting opens the reply field; the notice that says so stands clear of it and takes none of its clicks.
        QVERIFY(Ui::click(mesa->panelTicket(), QStringLiteral("Aceptar")));
        SnackBar *aviso = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                aviso = SnackBar::current(window.get());
                return aviso && aviso->text().startsWith(QStringLiteral("Ticket aceptado"));
            },
            kEsperaLarga));
        QLineEdit *campo = mesa->panelTicket()->campo();
        QVERIFY(QTest::qWaitFor([&] { return campo->isVisible(); }, kEsperaLarga));
        // Read while the notice stands: it goes after its seconds, and the page's check below takes longer than
        // that on a busy machine.
        QVERIFY(SnackBar::current(window.get()) == aviso);
        const QRect enVentana(campo->mapTo(window.get(), QPoint(0, 0)), campo->size());
        QVERIFY2(!aviso->geometry().intersects(enVentana),
                 qPrintable(QStringLiteral("notice at y=%1..%2, field at y=%3")
                                .arg(aviso->geometry().top())
                                .arg(aviso->geometry().bottom())
                                .arg(enVentana.top())));
        r.revisar(QStringLiteral("mesa, ticket aceptado"));
        QVERIFY(Ui::click(consola, QStringLiteral("Empresas")));
        r.revisar(QStringLiteral("consola, de vuelta"));
        QVERIFY(Ui::click(consola, QStringLiteral("Cerrar Sesión")));
        r.revisarDialogo(QStringLiteral("cerrar sesión"));
        QVERIFY2(r.sinFaltas(), "the walk's faults are listed above");
    }
};

int main(int argc, char **argv) {
    return Censo::correr<TestVentanasConsola>(argc, argv, WindowFit::kDesktopLarge, g_demo);
}

#include "tst_ventanas_consola.moc"
