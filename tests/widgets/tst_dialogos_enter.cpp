// quenzar-test: backend
#include "platform/ui/dialogs.h"
#include "support/app_harness.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/ajustes/dialogo_sucursal.h"
#include "widgets/ordenes/dialogo_crear_destinatario.h"
#include "widgets/ordenes/dialogo_crear_emisor.h"
#include "widgets/pagos/dialogos_pago.h"
#include "widgets/plataforma/dialogos_consola.h"
#include "widgets/plataforma/dialogos_empresa.h"
#include "widgets/repartidor/dialogos_perfil.h"
#include "widgets/soporte/dialogo_crear_ticket.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

#include <functional>

namespace {

// What a dialog ended with, in words the table compares: "" while it is open, "cancelado" when it closed with
// nothing, else the values it submitted.
struct Final {
    // Set after valores, so code that polls this flag can read the answer as soon as it turns
    // true.
    bool terminado = false;
    QString valores;
};

// Runs up to the first wait and returns to the caller, then resumes when the dialog ends. Callers
// drop the returned task, which does not cancel a QCoro coroutine, so the Final behind the pointer
// must outlive the dialog's answer. An empty optional is recorded as "cancelado"; otherwise texto
// reduces the values to the part that the case compares.
template <typename D, typename Texto> QCoro::Task<void> preguntar(D *dialogo, Final *out, Texto texto) {
    const std::optional<typename D::Values> v = co_await Dialogs::ask(dialogo);
    out->valores = v ? texto(*v) : QStringLiteral("cancelado");
    out->terminado = true;
}

// The deletion dialog is awaited for a result code instead of values, so it needs its own wrapper.
// Any code but Accepted counts as "cancelado", which keeps the outcome comparable with the other
// dialogs.
QCoro::Task<void> abrir(DialogoEliminarEmpresa *dialogo, Final *out) {
    const int code = co_await Dialogs::open(dialogo);
    out->valores = code == QDialog::Accepted ? QStringLiteral("eliminar") : QStringLiteral("cancelado");
    out->terminado = true;
}

// One dialog with one text field to type into. Both tests use the opener; the field, the typed
// text and the expected result serve only the Return test.
struct Caso {
    const char *nombre;
    // Opens the dialog over `pagina` and records how it ends.
    std::function<QDialog *(QWidget *pagina, Final *out)> abrir;
    // Matched exactly by campo(), so an accessible name must include its marks, as in "Nombre *".
    QString campo; // object name of the text field, or its accessible name
    QString texto;
    QString enviado; // what it submits on Return; empty: it stays open with what was typed
};

// Shared by several cases. The deletion case depends on its slug: it types "envios-car", a mere
// beginning of "envios-caribe", so the confirmation must not pass.
QJsonObject empresa() {
    return {{"id", "7d0c7a8e-0000-4000-8000-000000000001"}, {"nombre", "Envíos Caribe"}, {"slug", "envios-caribe"}};
}

// Built once on first use and then kept, so the row indexes stored by the data functions and the
// references taken by the tests stay valid. A new dialog added here is covered by both tests
// without further changes.
const QList<Caso> &casos() {
    static const QList<Caso> lista = {
        {"branch: no province yet, its button waits",
         [](QWidget *p, Final *out) {
             auto *d = new DialogoSucursal(DialogoSucursal::Modo::Agregar, {QStringLiteral("Florida")}, p);
             preguntar(d, out, [](const SucursalesService::DatosSucursal &v) { return v.nombre; });
             return d;
         },
         "nombreSucursal", "Sucursal Norte", ""},
        {"payment amount",
         [](QWidget *p, Final *out) {
             SolicitudPago s;
             s.monto = Money::fromCents(15000);
             s.moneda = QStringLiteral("CUP");
             auto *d = new DialogoEditarCantidad(p, s);
             // Emptied so that the typed text is the whole content. Typing "200.5" must then
             // submit 200.50, not the request's 150.00 or a mixture of the two.
             d->campo()->clear();
             preguntar(d, out, [](const std::pair<Money, QString> &v) { return v.first.toString() + u' ' + v.second; });
             return d;
         },
         "nuevaCantidad", "200.5", "200.50 CUP"},
        {"quick sender: its own insert refuses without a company",
         [](QWidget *p, Final *out) {
             auto *d = new DialogoCrearEmisor(std::nullopt, p);
             preguntar(d, out, [](const QJsonObject &v) { return v.value("nombre").toString(); });
             return d;
         },
         "emisorNombre", "Carlos", ""},
        {"quick recipient: its button waits for the phone",
         [](QWidget *p, Final *out) {
             auto *d = new DialogoCrearDestinatario(
                 VarianteDialogoDestinatario::crear({QStringLiteral("Granma")}, QStringLiteral("Cuba")), std::nullopt,
                 p);
             preguntar(d, out, [](const QJsonObject &v) { return v.value("nombre").toString(); });
             return d;
         },
         "destinatarioNombre", "Marta", ""},
        {"company creation",
         [](QWidget *p, Final *out) {
             auto *d = new DialogoEmpresa(DialogoEmpresa::Modo::Crear, {}, p);
             // The test types only the name "Envios Norte", so the slug "envios-norte" after the
             // slash has to come from the dialog itself.
             preguntar(d, out, [](const CamposEmpresa &v) { return v.nombre + u'/' + v.slug; });
             return d;
         },
         "Nombre *", "Envios Norte", "Envios Norte/envios-norte"},
        {"company editing",
         [](QWidget *p, Final *out) {
             auto *d = new DialogoEmpresa(DialogoEmpresa::Modo::Editar, empresa(), p);
             // The company being edited already has a name; without clearing, the typed text could
             // be added to it and the comparison would fail.
             d->nombre()->clear();
             preguntar(d, out, [](const CamposEmpresa &v) { return v.nombre; });
             return d;
         },
         "Nombre", "Caribe Express", "Caribe Express"},
        {"company deletion: the slug is not typed whole",
         [](QWidget *p, Final *out) {
             auto *d = new DialogoEliminarEmpresa(empresa(), p);
             abrir(d, out);
             return d;
         },
         "confirmacionSlug", "envios-car", ""},
        {"user",
         [](QWidget *p, Final *out) {
             auto *d = new DialogoUsuario({{"email", "ana@caribe.cu"}, {"nombre", ""}, {"rol", "EMPLEADO"}}, p);
             // The role is included to show that a value the user did not touch is submitted along
             // with the typed name.
             preguntar(d, out, [](const DatosUsuario &v) { return v.nombre + u'/' + v.rol; });
             return d;
         },
         "Nombre", "Ana", "Ana/EMPLEADO"},
        {"administrator password",
         [](QWidget *p, Final *out) {
             auto *d = new DialogoPassword(empresa(), p);
             // Nothing is typed into the confirmation, which is why the expected value ends in a
             // bare slash.
             preguntar(d, out, [](const DatosPassword &v) { return v.nueva + u'/' + v.confirmacion; });
             return d;
         },
         "Nueva Contraseña", "clave-123", "clave-123/"},
        {"broadcast",
         [](QWidget *p, Final *out) {
             auto *d = new DialogoPush({empresa()}, p);
             preguntar(d, out, [](const DatosPush &v) { return v.titulo; });
             return d;
         },
         "Título *", "Mantenimiento", "Mantenimiento"},
        {"telephone line",
         [](QWidget *p, Final *out) {
             auto *d = new DialogoVoip(empresa(), p);
             preguntar(d, out, [](const DatosVoip &v) { return v.numero; });
             return d;
         },
         "Número Telefónico *", "+1 305 555 0100", "+1 305 555 0100"},
        {"telephone line: the number is required",
         [](QWidget *p, Final *out) {
             // Same dialog as the previous case, but the text goes into an optional telephone
             // while the main number stays blank, so Return must leave the dialog open.
             auto *d = new DialogoVoip(empresa(), p);
             preguntar(d, out, [](const DatosVoip &v) { return v.numero; });
             return d;
         },
         "Teléfono 1", "+53 5555 1234", ""},
        {"support ticket",
         [](QWidget *p, Final *out) {
             auto *d = new DialogoCrearTicket(p);
             preguntar(d, out, [](const DatosTicket &v) { return v.titulo; });
             return d;
         },
         "titulo", "No imprime", "No imprime"},
        {"courier's password: the other fields are missing",
         [](QWidget *p, Final *out) {
             auto *d = new DialogoCambiarContrasena(p);
             preguntar(d, out, [](const CambioContrasena &v) { return v.nueva; });
             return d;
         },
         "actual", "vieja-1", ""},
        {"courier's payment request: no kilometres yet",
         [](QWidget *p, Final *out) {
             auto *d = new DialogoSolicitarPago(0, {}, p);
             preguntar(d, out, [](const PedidoPago &v) { return QString::number(v.monto); });
             return d;
         },
         "monto", "30", ""},
    };
    return lista;
}

// The question has no text field, so it is not among casos() and is opened only for index -1. It
// uses the same word "cancelado" so that one comparison serves every row.
QCoro::Task<void> confirmar(QWidget *pagina, Final *out) {
    const bool si = co_await Dialogs::confirm(pagina, QStringLiteral("Cerrar Sesión"),
                                              QStringLiteral("¿Estás seguro de que deseas cerrar sesión?"),
                                              QStringLiteral("Cerrar Sesión"), QStringLiteral("Cancelar"));
    out->valores = si ? QStringLiteral("aceptado") : QStringLiteral("cancelado");
    out->terminado = true;
}

// Returns the first match by either name, or null when there is none; the caller then fails with
// the name it looked for.
QLineEdit *campo(QDialog *d, const QString &nombre) {
    for (QLineEdit *e : d->findChildren<QLineEdit *>()) {
        if (e->objectName() == nombre || e->accessibleName() == nombre)
            return e;
    }
    return nullptr;
}

} // namespace

// Return in a text field of every dialog with one: it runs the dialog's primary action when that is enabled (and
// submits what was typed) and otherwise does nothing; it never cancels, so nothing typed is thrown away. Every
// dialog opens with its focus off "Cancelar" and its close button, and Return or Space on a focused "Cancelar"
// presses it.
class TestDialogosEnter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before every data row, so the preparation is repeated for each dialog
    // and not done once for the class.
    void init() { prepararEscritorio(); }

    void returnNeverDiscards_data() {
        QTest::addColumn<int>("caso");
        for (int i = 0; i < casos().size(); ++i)
            QTest::newRow(casos().at(i).nombre) << i;
    }
    // A case with an expected value must close and submit exactly that. A case without one must
    // still be open, with its text intact, after any request caused by Return has finished.
    void returnNeverDiscards() {
        QFETCH(int, caso);
        const Caso &c = casos().at(caso);
        QWidget pagina;
        pagina.resize(1280, 800);
        pagina.show();
        // Declared before the guard because locals are destroyed in reverse order: the guard
        // deletes the dialog and waits while out and pagina still exist.
        Final out;
        QPointer<QDialog> d = c.abrir(&pagina, &out);
        // A dialog left open is closed, and its wait let end, before the answer it writes into goes.
        const auto alFinal = qScopeGuard([&] {
            // The QPointer turns null if the dialog has already been destroyed, and deleting null
            // does nothing, so this works on both outcomes and on an early return from a failed
            // check.
            delete d;
            ESPERAR_O_FALLAR([&out] { return out.terminado; }, kEsperaLarga);
        });
        QTRY_VERIFY(d->isVisible());
        QLineEdit *e = campo(d, c.campo);
        QVERIFY2(e, qPrintable(c.campo));
        // The focus is set explicitly because the dialog may open on another field, and it is the
        // Return pressed in this one that matters.
        e->setFocus();
        QTest::keyClicks(e, c.texto);
        QTest::keyClick(e, Qt::Key_Return);
        if (!c.enviado.isEmpty()) {
            QTRY_VERIFY(out.terminado);
            QCOMPARE(out.valores, c.enviado);
            return;
        }
        // A dialog whose action writes (the quick-create ones) has had its answer by then.
        QVERIFY(waitUntilClientIdle());
        // On failure the message shows how the dialog ended, which tells a wrongful "cancelado"
        // from an unexpected submission.
        QVERIFY2(!out.terminado, qPrintable(out.valores));
        // Must come before the next line: the field belongs to the dialog, so reading it is valid
        // only while the dialog exists.
        QVERIFY(d && d->isVisible());
        QCOMPARE(e->text(), c.texto);
    }

    // Crosses both keys with the sign-out question and every entry of casos(): 2 keys times 16
    // dialogs gives 32 rows, each with the key in its name.
    void focusedButtonsTakeTheirKeys_data() {
        QTest::addColumn<int>("caso"); // -1: the kit's own question
        QTest::addColumn<int>("tecla");
        // Both keys are tried because Qt handles them differently: Space clicks a focused button
        // by itself, while Return on a push button without autoDefault can go on to the dialog,
        // which clicks its default button instead.
        for (const int tecla : {int(Qt::Key_Return), int(Qt::Key_Space)}) {
            const QString k = tecla == Qt::Key_Return ? QStringLiteral("Return") : QStringLiteral("Space");
            QTest::newRow(qPrintable(QStringLiteral("sign-out question, %1").arg(k))) << -1 << tecla;
            for (int i = 0; i < casos().size(); ++i)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(casos().at(i).nombre), k)))
                    << i << tecla;
        }
    }
    // Checks two things in one opening: where the focus lands first, and then that the key on
    // "Cancelar" cancels. The first must be read before the test moves the focus.
    void focusedButtonsTakeTheirKeys() {
        QFETCH(int, caso);
        QFETCH(int, tecla);
        QWidget pagina;
        pagina.resize(1280, 800);
        pagina.show();
        Final out;
        QPointer<QDialog> d;
        if (caso < 0) {
            confirmar(&pagina, &out);
            // The confirmation creates its dialog internally, so it has to be found by title. The
            // assignment is intended: each poll looks again and keeps the dialog once it appears.
            QTRY_VERIFY((d = Ui::dialog(QStringLiteral("Cerrar Sesión"))));
        } else {
            d = casos().at(caso).abrir(&pagina, &out);
        }
        const auto alFinal = qScopeGuard([&] {
            delete d;
            ESPERAR_O_FALLAR([&out] { return out.terminado; }, kEsperaLarga);
        });
        QTRY_VERIFY(d->isVisible());
        d->activateWindow();
        // QApplication::focusWidget() and hasFocus() refer to the active window, so the checks
        // below mean nothing until this dialog is active.
        QTRY_VERIFY(QApplication::activeWindow() == d);
        // It opened with its focus on a field or its primary button, not on one that discards.
        QWidget *foco = QApplication::focusWidget();
        // Any push button or tool button other than the primary one counts as discarding. Fields
        // and other widgets pass, and so does a null focus, because both casts then give null.
        const bool descarta =
            (qobject_cast<QPushButton *>(foco) || qobject_cast<QToolButton *>(foco)) && foco != Dialogs::primaryOf(d);
        // The cast is reached only when descarta is true, which already proves that the widget is
        // one of the two button classes.
        const QString quien =
            descarta ? QStringLiteral("%1 «%2»").arg(foco->objectName(), static_cast<QAbstractButton *>(foco)->text())
                     : QString();
        QVERIFY2(!descarta, qPrintable(quien));
        // The user moves to "Cancelar" and presses the key: the dialog closes with nothing.
        QAbstractButton *cancelar = Ui::button(d, QStringLiteral("Cancelar"));
        QVERIFY(cancelar);
        cancelar->setFocus();
        // Waits until the focus has really moved, so the key is tested on a focused button and not
        // merely sent to it.
        QTRY_VERIFY(cancelar->hasFocus());
        QTest::keyClick(cancelar, Qt::Key(tecla));
        QTRY_VERIFY(out.terminado);
        // Holds for every dialog, whether it is awaited for values, a result code or a yes or no,
        // since all three wrappers record a refusal with this word.
        QCOMPARE(out.valores, QStringLiteral("cancelado"));
    }
};

QUENZAR_TEST_MAIN(TestDialogosEnter)
#include "tst_dialogos_enter.moc"
