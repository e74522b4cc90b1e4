#pragma once

// Driving the platform console as its administrator does: opening it signed in, choosing a card's menu entry,
// finding its dialogs and reading its message bar.

#include "models/usuario.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"
#include "screens/plataforma/super_admin_dashboard_screen.h"
#include "support/app_harness.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/plataforma/empresas_model.h"
#include "widgets/plataforma/tarjeta_empresa_delegate.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace ConsolaRig {

// Replaces a field's text as a user types it; a text beyond ASCII, which the test keyboard cannot type, is set
// whole (the field's change signals run the same).
inline void escribir(QLineEdit *campo, const QString &texto) {
    bool ascii = true;
    for (const QChar c : texto)
        ascii = ascii && c.unicode() < 128;
    if (!ascii) {
        campo->setText(texto);
        return;
    }
    campo->setFocus();
    campo->selectAll();
    QTest::keyClick(campo, Qt::Key_Backspace);
    QTest::keyClicks(campo, texto);
}

// Lets the event loop run until `condicion` holds (at most `ms`); whether it came to hold.
template <typename F> [[nodiscard]] bool esperar(F condicion, int ms = kEsperaLarga) {
    QElapsedTimer reloj;
    reloj.start();
    while (!condicion()) {
        if (reloj.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The platform administrator the console tests sign in as: one per test binary, made on first use.
inline const TestBackend::User &administradorPlataforma() {
    static const TestBackend::User usuario = [] {
        TestBackend::UserOptions o;
        o.rol = Rol::SuperAdmin;
        return TestBackend::instance().createUser(o);
    }();
    return usuario;
}

// Signs the process client in as the platform administrator.
inline void entrarComoPlataforma() {
    const TestBackend::User &u = administradorPlataforma();
    QVERIFY(signInClient(u.email, u.password));
}

struct Consola {
    std::unique_ptr<AppHarness> app;
    SuperAdminDashboardScreen *page = nullptr;
};

// The console of a signed-in user (the process client must be signed in), its first companies load done.
inline Consola abrir(QSize tamano = {1366, 900}) {
    Consola c;
    c.app = std::make_unique<AppHarness>();
    c.app->window()->resize(tamano);
    c.page = new SuperAdminDashboardScreen;
    QSignalSpy cargadas(c.page, &SuperAdminDashboardScreen::empresasCargadas);
    c.app->start(c.page);
    c.app->window()->show();
    ESPERAR_O_FALLAR([&] { return !cargadas.isEmpty(); }, kEsperaLarga);
    QTest::qWait(0);
    return c;
}

// The newest message of the console now (shown, or waiting in line behind earlier ones). Read straight after the
// action; after a wait for something else, read what was said since a mark (Ui::newestSnackSince).
inline QString mensaje(QWidget *page) {
    const QList<SnackBar *> barras = SnackBar::inLine(page);
    return barras.isEmpty() ? QString() : barras.last()->text();
}

// The message a dialog of the console shows inside itself (its own check, or its step's refusal); empty when no
// open dialog shows one.
inline QString mensajeEnDialogo(QWidget *page) {
    for (QDialog *d : page->findChildren<QDialog *>()) {
        if (!d->isVisible())
            continue;
        const auto *label = d->findChild<QLabel *>(QStringLiteral("dialogCheck"));
        if (label && !label->isHidden() && !label->text().isEmpty())
            return label->text();
    }
    return {};
}

// Runs `accion` and waits for the console's write (or its check) to end; answers the message then shown: the
// one inside the open dialog (a refusal, which leaves it open), else the last the console's bar said since
// `accion` began (its bar may be gone by the time the end was seen).
template <typename F>
QString esperarOperacion(SuperAdminDashboardScreen *page, F accion, int timeoutMs = kEsperaLarga) {
    QSignalSpy fin(page, &SuperAdminDashboardScreen::operacionTerminada);
    // A message left from an earlier try is not this one's (and the same message said again while still shown would
    // only get its time back, not show anew).
    for (QDialog *d : page->findChildren<QDialog *>())
        Dialogs::showCheck(d, {});
    for (SnackBar *bar : SnackBar::inLine(page))
        bar->dismiss();
    const qsizetype marca = Ui::snackMark();
    accion();
    ESPERAR_O_FALLAR([&] { return !fin.isEmpty() || !mensajeEnDialogo(page).isEmpty(); }, timeoutMs);
    QTest::qWait(0);
    const QString enDialogo = mensajeEnDialogo(page);
    return enDialogo.isEmpty() ? Ui::newestSnackSince(marca, page) : enDialogo;
}

// Waits for the next companies load to end after `accion`.
template <typename F> void esperarRecarga(SuperAdminDashboardScreen *page, F accion) {
    QSignalSpy cargadas(page, &SuperAdminDashboardScreen::empresasCargadas);
    accion();
    ESPERAR_O_FALLAR([&] { return !cargadas.isEmpty(); }, kEsperaLarga);
    QTest::qWait(0);
}

// Taps the menu button of the company's card and answers the menu that opens (null when the card is not listed).
inline QMenu *abrirMenu(SuperAdminDashboardScreen *page, const QString &id) {
    const int fila = page->modelo()->filaDe(id);
    if (fila < 0)
        return nullptr;
    QListView *lista = page->lista();
    const QModelIndex index = page->modelo()->index(fila);
    lista->scrollTo(index);
    QTest::qWait(0);
    const QRect rect = lista->visualRect(index);
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, TarjetaEmpresaDelegate::menuRect(rect).center());
    QMenu *menu = nullptr;
    return esperar(
               [&] { return (menu = page->findChild<QMenu *>(QStringLiteral("menuEmpresa"))) && menu->isVisible(); })
               ? menu
               : nullptr;
}

inline QStringList textosMenu(QMenu *menu) {
    QStringList out;
    for (QAction *a : menu->actions())
        out << a->text();
    return out;
}

// Chooses the entry `texto` of the company's card menu; false when it is not offered.
inline bool elegirEnMenu(SuperAdminDashboardScreen *page, const QString &id, const QString &texto) {
    QMenu *menu = abrirMenu(page, id);
    if (!menu)
        return false;
    for (QAction *a : menu->actions()) {
        if (a->text() == texto) {
            menu->close();
            a->trigger();
            return true;
        }
    }
    menu->close();
    return false;
}

// Taps a card (opens or closes it).
inline void alternarTarjeta(SuperAdminDashboardScreen *page, const QString &id) {
    QListView *lista = page->lista();
    const QModelIndex index = page->modelo()->index(page->modelo()->filaDe(id));
    lista->scrollTo(index);
    QTest::qWait(0);
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualRect(index).topLeft() + QPoint(200, 30));
}

// Opens the users of a company through its card's button, once they have loaded.
inline void abrirUsuarios(SuperAdminDashboardScreen *page, const QString &id) {
    alternarTarjeta(page, id);
    QTRY_VERIFY(page->modelo()->expandida(id));
    QListView *lista = page->lista();
    const QModelIndex index = page->modelo()->index(page->modelo()->filaDe(id));
    lista->scrollTo(index);
    QVERIFY(waitForLayout());
    const QRect rect = lista->visualRect(index);
    QSignalSpy cargados(page, &SuperAdminDashboardScreen::usuariosCargados);
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                      TarjetaEmpresaDelegate::botonUsuariosRect(rect, page->modelo()->tieneStats(id)).center());
    QVERIFY(cargados.wait(kEsperaLarga));
    QCOMPARE(page->area(), SuperAdminDashboardScreen::AdminMenu::usuarios);
    QCOMPARE(page->empresaSeleccionada().value_or(QString()), id);
}

// The action button `tooltip` of the users table's row whose e-mail is `email`.
inline QToolButton *accionDeUsuario(SuperAdminDashboardScreen *page, const QString &email, const QString &tooltip) {
    QTableWidget *t = page->tablaUsuarios();
    for (int i = 0; i < t->rowCount(); ++i) {
        if (t->item(i, 1)->text() != email)
            continue;
        for (QToolButton *b : t->cellWidget(i, 3)->findChildren<QToolButton *>())
            if (b->toolTip() == tooltip)
                return b;
    }
    return nullptr;
}

// The console's dialog of type T, once shown.
template <typename T> T *dialogo(QWidget *page) {
    T *d = nullptr;
    return esperar([&] { return (d = page->findChild<T *>()) && d->isVisible(); }) ? d : nullptr;
}

inline void captura(QWidget *widget, const QString &nombre) {
    Pictures::keep(widget, nombre);
}

} // namespace ConsolaRig
