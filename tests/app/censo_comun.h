#pragma once

// What the window walks of both forms share: the sizes a row goes between, the program's window on a screen of
// the form, the sign-in through its page, a ticket picked from a desk's list.

#include "app/quenzar_app.h"
#include "platform/settings.h"
#include "screens/acceso/login_supabase_screen.h"
#include "services/soporte/tickets_soporte_service.h"
#include "support/demo_backend.h"
#include "support/recorrido.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/toolkit_texts.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"
#include "widgets/soporte/lista_tickets.h"
#include "widgets/soporte/panel_lista_tickets.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <memory>
#include <utility>

namespace Censo {

// A row named "chico…" starts at the small size and goes to the large one; any other row the other way round.
inline std::pair<QSize, QSize> tamanosDeLaFila(QSize pequeno, QSize grande) {
    const bool chico = QLatin1String(QTest::currentDataTag()).startsWith(QLatin1String("chico"));
    return chico ? std::pair{pequeno, grande} : std::pair{grande, pequeno};
}

// The program's window on the form's screen (`pantalla`), started the way start-up starts it (no stored session:
// the sign-in page).
inline std::unique_ptr<QuenzarApp> abrirVentana(QSize pantalla, QSize tamano) {
    auto window = std::make_unique<QuenzarApp>();
    if (QScreen *screen = WindowFit::screenSized(pantalla)) {
        window->setScreen(screen);
        window->move(screen->geometry().topLeft());
    }
    window->resize(tamano);
    window->show();
    return window;
}

// The demo company, as the test's helpers name a company.
inline TestBackend::Company empresaDemo() {
    return {DemoBackend::kEmpresa, QString(), QStringLiteral("envios-caribe-demo"), QStringLiteral("caribe.demo")};
}

// A company the platform switched off, with a long name, for the page its users stay on.
inline TestBackend::Company empresaApagada() {
    TestBackend::CompanyOptions apagada;
    apagada.nombre = QStringLiteral("Mensajería y Paquetería Interprovincial del Oriente Cubano S.R.L.");
    apagada.activo = false;
    return TestBackend::instance().createCompany(apagada);
}

// The support contact the company-suspended page shows, long as a deployment may set it, for as long as the walk
// holds the result.
struct ContactoDeSoporte {
    ContactoDeSoporte() {
        DeploymentSettings s = antes;
        s.supportEmail = QStringLiteral("atencion.al.cliente.y.soporte.tecnico@mensajeria-interprovincial.example");
        setSettings(s);
    }
    ~ContactoDeSoporte() { setSettings(antes); }
    ContactoDeSoporte(const ContactoDeSoporte &) = delete;
    ContactoDeSoporte &operator=(const ContactoDeSoporte &) = delete;
    const DeploymentSettings antes = settings();
};

// The page of type `Page` shown in `window` (nullptr when none shows within the suite's bound).
template <typename Page> Page *paginaMostrada(QWidget *window) {
    Page *page = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            page = window->findChild<Page *>();
            return page && page->isVisible();
        },
        kEsperaLarga);
    return shown ? page : nullptr;
}

// Signs in through the sign-in page, checked first like every page.
inline bool entrar(Recorrido &r, QuenzarApp *window, const QString &email, const QString &clave) {
    LoginSupabaseScreen *login = nullptr;
    if (!QTest::qWaitFor([&] { return (login = window->findChild<LoginSupabaseScreen *>()) && login->isVisible(); },
                         kEsperaLarga))
        return false;
    r.revisar(QStringLiteral("inicio de sesión"));
    auto *correo = login->findChild<QLineEdit *>(QStringLiteral("email"));
    auto *campoClave = login->findChild<QLineEdit *>(QStringLiteral("password"));
    if (!correo || !campoClave)
        return false;
    correo->setText(email);
    campoClave->setText(clave);
    return Recorrido::pulsar(login->findChild<QWidget *>(QStringLiteral("loginButton")));
}

// Picks the ticket titled `titulo` on a ticket page once its list has loaded.
template <typename Page> bool elegirTicket(Page *page, const QString &titulo) {
    if (!QTest::qWaitFor([page] { return !page->cargando(); }, kEsperaLarga))
        return false;
    ListaTickets *lista = page->panelLista()->lista();
    for (int i = 0; i < lista->modelo()->rowCount(); ++i) {
        if (TicketsSoporte::texto(lista->modelo()->at(i), "titulo") != titulo)
            continue;
        lista->scrollTo(lista->model()->index(i, 0));
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          lista->visualRect(lista->model()->index(i, 0)).center());
        return true;
    }
    return false;
}

// A walk's program: the form's screens, the run command's demo data (`demo` points at it while the tests run)
// and Qt's own texts listened to.
template <typename Test> int correr(int argc, char **argv, QSize pantalla, DemoBackend *&demo) {
    WindowFit::useFormScreens(pantalla);
    QApplication app(argc, argv);
    DemoBackend datos;
    demo = &datos;
    prepareTestApplication();
    ToolkitTexts::listen();
    Test test;
    const int result = testApplicationResult(QTest::qExec(&test, argc, argv));
    demo = nullptr;
    return result;
}

} // namespace Censo
