#pragma once

// Driving the customers pages (senders, recipients, their details) against the local backend, as a user does.

#include "platform/ui/snack_bar.h"
#include "support/app_harness.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"
#include "widgets/clientes/clientes_table_delegate.h"
#include "widgets/clientes/clientes_table_model.h"
#include "widgets/clientes/detalle_cliente.h"
#include "widgets/clientes/pagina_clientes.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace ClientesRig {

// A picture of `widget` into the folder QUENZAR_SCREENSHOT_DIR names, when it names one.
inline void guardarImagen(QWidget *widget, const QString &nombre) {
    Pictures::keep(widget, nombre);
}

// Replaces a field's text by typing it key by key, accents included (QTest::keyClicks types ASCII only).
inline void teclear(QLineEdit *campo, const QString &texto) {
    campo->setFocus();
    campo->selectAll();
    QTest::keyClick(campo, Qt::Key_Backspace);
    for (const QChar c : texto) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(campo, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(campo, &release);
    }
}

struct Empresa {
    TestBackend::Company company;
    TestBackend::User admin;
};

inline Empresa empresa(const QVariantMap &tenantColumns = {}, const QString &rol = QStringLiteral("ADMINISTRADOR")) {
    TestBackend &backend = TestBackend::instance();
    Empresa e;
    TestBackend::CompanyOptions options;
    options.tenantColumns = tenantColumns;
    e.company = backend.createCompany(options);
    e.admin = backend.createUser(e.company, rol);
    return e;
}

// A row of `tabla` written directly (every value converted to its column's type); its id.
inline QString insertar(const QString &tabla, const QString &tenantId, QVariantMap columnas) {
    columnas.insert(QStringLiteral("tenant_id"), tenantId);
    const QString nombres = columnas.keys().join(QStringLiteral(", "));
    QString error;
    const auto r = TestBackend::instance().query(
        QStringLiteral("insert into %1 (%2) select %2 from jsonb_populate_record(null::%1, ?::jsonb) "
                       "returning id::text as id")
            .arg(tabla, nombres),
        {QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(columnas)).toJson(QJsonDocument::Compact))},
        &error);
    if (r.isEmpty())
        qWarning("insertar %s: %s", qPrintable(tabla), qPrintable(error));
    return r.isEmpty() ? QString() : r.first().value(QStringLiteral("id")).toString();
}

// A sender or a recipient named `nombre`, written directly; its id.
inline QString emisor(const QString &tenant, const QString &nombre, QVariantMap columnas = {}) {
    columnas.insert(QStringLiteral("nombre"), nombre);
    return insertar(QStringLiteral("emisores"), tenant, columnas);
}
inline QString destinatario(const QString &tenant, const QString &nombre, QVariantMap columnas = {}) {
    columnas.insert(QStringLiteral("nombre"), nombre);
    return insertar(QStringLiteral("destinatarios"), tenant, columnas);
}

// An order of the company naming a sender and/or recipient.
inline QString insertarOrden(const QString &tenantId, QVariantMap columnas) {
    columnas.insert(QStringLiteral("numero_orden"), QStringLiteral("T-") + TestBackend::randomToken(6));
    if (!columnas.contains(QStringLiteral("estado")))
        columnas.insert(QStringLiteral("estado"), QStringLiteral("POR ENVIAR"));
    return insertar(QStringLiteral("ordenes"), tenantId, columnas);
}

// The stored row, every column as text (null as an invalid QVariant).
inline QVariantMap fila(const QString &tabla, const QString &id) {
    const auto r =
        TestBackend::instance().query(QStringLiteral("select * from %1 where id = ?::uuid").arg(tabla), {id});
    return r.isEmpty() ? QVariantMap() : r.first();
}

inline bool existe(const QString &tabla, const QString &id) {
    return !fila(tabla, id).isEmpty();
}

// The window the pages are opened in: a usual desktop.
inline constexpr QSize kVentana{1366, 900};

// A page in a window of its own, signed in as `usuario`, with its first load done.
template <typename Page> struct Abierta {
    std::unique_ptr<AppHarness> app;
    Page *page = nullptr;
};

template <typename Page> Abierta<Page> abrir(const TestBackend::User &usuario) {
    Abierta<Page> a;
    if (!signInClient(usuario.email, usuario.password))
        qWarning("sign-in failed");
    a.app = std::make_unique<AppHarness>();
    a.app->window()->resize(kVentana);
    a.page = new Page;
    QSignalSpy cargada(a.page, &PaginaClientes::listaCargada);
    a.app->start(a.page);
    a.app->window()->show();
    ESPERAR_O_FALLAR([&] { return !cargada.isEmpty(); }, kEsperaLarga);
    QTest::qWait(0);
    return a;
}

// The names of the shown rows, in order.
inline QStringList mostrados(const ClientesTableModel *modelo) {
    QStringList nombres;
    for (int i = 0; i < modelo->mostradas(); ++i)
        nombres << modelo->mostrada(i).value(QStringLiteral("nombre")).toString();
    return nombres;
}

// The row shown for `id`, or -1.
inline int filaDe(const ClientesTableModel *modelo, const QString &id) {
    for (int i = 0; i < modelo->mostradas(); ++i) {
        if (ClientesTableModel::idDe(modelo->mostrada(i)) == id)
            return i;
    }
    return -1;
}

// Taps a cell of the table the way a user does: the tick box, the running number, or the eye (0) or bin (1).
inline bool pulsar(PaginaClientes *page, const QString &id, int columna, int boton = -1) {
    QTableView *tabla = page->tabla();
    const int f = filaDe(page->modelo(), id);
    if (f < 0 || !tabla->isVisible())
        return false;
    const QModelIndex index = page->modelo()->index(f, columna);
    tabla->scrollTo(index);
    const QRect celda = tabla->visualRect(index);
    const QPoint punto = boton >= 0 ? ClientesTableDelegate::botonRect(celda, boton).center() : celda.center();
    QTest::mouseClick(tabla->viewport(), Qt::LeftButton, {}, punto);
    return true;
}

// Opens the detail of the row `id` from the list's eye button, once its fields are filled; null when it did not
// open.
template <typename Detalle, typename Page> Detalle *abrirDetalle(Abierta<Page> &a, const QString &id) {
    if (!pulsar(a.page, id, ClientesTableModel::ColAcciones, 0))
        return nullptr;
    auto *detalle = qobject_cast<Detalle *>(a.app->current());
    if (!detalle)
        return nullptr;
    QSignalSpy datos(detalle, &DetalleCliente::datosCargados);
    return datos.wait(kEsperaLarga) ? detalle : nullptr;
}

// The mark taken as guardarDetalle pressed the disk.
inline qsizetype &marcaGuardado() {
    static qsizetype marca = 0;
    return marca;
}
// What the detail said last since guardarDetalle pressed the disk: its bar may be gone once the save's end was seen.
inline QString dichoAlGuardar() {
    return Ui::newestSnackSince(marcaGuardado());
}

// Presses the detail's pencil, lets `editar` change fields, then presses the disk and waits for the save.
inline void guardarDetalle(DetalleCliente *detalle, const std::function<void()> &editar) {
    QTest::mouseClick(detalle->botonEditar(), Qt::LeftButton);
    QVERIFY(detalle->editando());
    editar();
    QSignalSpy fin(detalle, &DetalleCliente::guardadoTerminado);
    marcaGuardado() = Ui::snackMark();
    QTest::mouseClick(detalle->botonEditar(), Qt::LeftButton);
    QVERIFY(!detalle->editando());
    QVERIFY(waitForSignal(fin));
}

// The visible dialog titled `titulo`, once it shows.
[[nodiscard]] inline QDialog *esperarDialogo(const QString &titulo, int ms = kEsperaLarga) {
    QDialog *d = nullptr;
    QElapsedTimer t;
    t.start();
    while (!(d = Ui::dialog(titulo)) && t.elapsed() < ms)
        QTest::qWait(20);
    return d;
}

// The message of a dialog: its labels other than the title, joined by lines.
inline QString textoDialogo(const QDialog *d) {
    QStringList textos;
    for (QLabel *l : d->findChildren<QLabel *>()) {
        if (l->isVisibleTo(d) && !l->text().isEmpty() && l->text() != d->windowTitle())
            textos << l->text();
    }
    return textos.join(QLatin1Char('\n'));
}

// The error dialog shown now (after waiting for it), closed with "OK"; empty when none came.
inline QString cerrarError(int ms = kEsperaLarga) {
    QDialog *d = esperarDialogo(QStringLiteral("Error"), ms);
    if (!d)
        return {};
    const QString texto = textoDialogo(d);
    Ui::click(d, QStringLiteral("OK"));
    QTest::qWait(0);
    return texto;
}

// What the page says last in its message bar now (messages wait their turn behind the one shown). Read straight
// after the action; after a wait for something else, read what was said since a mark (Ui::newestSnackSince).
inline QString textoSnack(QWidget *page) {
    return Ui::newestSnackText(page);
}

// What the page's window does not show whole, as a picture of it would: the window not at its size, a button
// or field cut or outside it, a page that needs more room than the window, a text cut (a one-line one without
// "…", a wrapped one shorter than its lines), and each of the table's first `filas` rows that does not lie
// whole inside the table's visible part.
template <typename Page> QStringList loQueNoSeVe(const Abierta<Page> &a, int filas) {
    QWidget *ventana = a.app->window();
    QStringList out = WindowFit::problems(ventana, kVentana) + WindowFit::cutTexts(ventana);
    for (const QLabel *l : ventana->findChildren<QLabel *>()) {
        if (l->isVisible() && l->wordWrap() && l->height() < l->heightForWidth(l->width()))
            out << QStringLiteral("wrapped text «%1» is %2 px high, its lines %3")
                       .arg(l->text())
                       .arg(l->height())
                       .arg(l->heightForWidth(l->width()));
    }
    QTableView *tabla = a.page->tabla();
    if (filas > 0 && !tabla->isVisible())
        out << QStringLiteral("the table is hidden");
    else if (tabla->isVisible() && tabla->horizontalScrollBar()->maximum() > 0)
        out << QStringLiteral("the table scrolls sideways");
    const int ultima = a.page->modelo()->columnCount() - 1;
    for (int i = 0; i < filas && tabla->isVisible(); ++i) {
        const QRect fila = tabla->visualRect(a.page->modelo()->index(i, 0))
                               .united(tabla->visualRect(a.page->modelo()->index(i, ultima)));
        if (!tabla->viewport()->rect().contains(fila))
            out << QStringLiteral("row %1 is not shown whole").arg(i + 1);
    }
    return out;
}

} // namespace ClientesRig
