// quenzar-test: backend
// quenzar-test: timeout 500
// quenzar-test: cost 50
#include "platform/ui/navigator.h"
#include "screens/clientes/detalle_emisor_screen.h"
#include "screens/clientes/emisores_screen.h"
#include "services/clientes/clientes_service.h"
#include "support/clientes_rig.h"
#include "support/orden_form_driver.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"
#include "widgets/clientes/campo_telefono.h"
#include "widgets/clientes/clientes_ui.h"
#include "widgets/shell_pages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace ClientesRig;
using OrdenFormDriver::tocar;

// The senders page and the sender detail against the local backend, as staff use them and as a stale list or a
// crafted request would make them write: search, create, delete in use and free, bulk delete of a selection the
// search partly hides, more than a thousand rows, another company's rows, the phone rules of the detail by
// operating country, and a save that must write back what it did not touch.
class TestEmisoresScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    // Qt Test calls init before each test function and again before each data row, so this
    // preparation is repeated for every row below and is not shared between them.
    void init() { prepararEscritorio(); }

    void search_data() {
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QStringList>("nombres");
        QTest::addColumn<QString>("conteo");
        // The order is part of the expectation: newest created_at first. search() dates the
        // senders from 1 January (Mariana) to 5 January (Rosa), so the unfiltered list runs from
        // Rosa down to Mariana.
        const QStringList todos{"Rosa Ana Díaz", "Luis Gómez", "José Núñez", "Pedro Ruiz", "Mariana López"};
        QTest::newRow("empty shows all") << "" << todos << "5 emisores encontrados";
        QTest::newRow("name, e-mail and company, any case")
            << "ana" << QStringList{"Rosa Ana Díaz", "José Núñez", "Pedro Ruiz", "Mariana López"}
            << "4 emisores encontrados";
        QTest::newRow("upper case typed")
            << "ANA" << QStringList{"Rosa Ana Díaz", "José Núñez", "Pedro Ruiz", "Mariana López"}
            << "4 emisores encontrados";
        // The typed text is not trimmed before matching. Only "Rosa Ana Díaz" has a blank right
        // before "Ana"; trimming would bring back the four rows of the case above.
        QTest::newRow("a leading blank is searched too")
            << " ana" << QStringList{"Rosa Ana Díaz"} << "1 emisor encontrado";
        // The digits may stand anywhere in the stored phone: they open Mariana's "3055550101" and
        // follow the "+1" in José's "+13055550199".
        QTest::newRow("phone digits") << "3055550" << QStringList{"José Núñez", "Mariana López"}
                                      << "2 emisores encontrados";
        // Pedro's name and e-mail both hold "ruiz", but only his company "Ruiz SA" holds the whole
        // text with its blank, so this row passes on the company alone.
        QTest::newRow("company") << "ruiz sa" << QStringList{"Pedro Ruiz"} << "1 emisor encontrado";
        QTest::newRow("accent as typed") << "josé" << QStringList{"José Núñez"} << "1 emisor encontrado";
        // José is stored without an e-mail in this test, so no unaccented "jose" in another field
        // can match by accident.
        QTest::newRow("accents are not folded") << "jose" << QStringList{} << "0 emisores encontrados";
        // Luis has the address "Calle 8", so a search that also looked at direccion would find one
        // row here.
        QTest::newRow("the address is not searched") << "calle" << QStringList{} << "0 emisores encontrados";
        // A match never runs from one searched text into the next.
        QTest::newRow("across two texts") << "lópezmlopez" << QStringList{} << "0 emisores encontrados";
    }
    void search() {
        QFETCH(QString, busqueda);
        QFETCH(QStringList, nombres);
        QFETCH(QString, conteo);
        const Empresa e = empresa();
        const QString t = e.company.id;
        // Name and e-mail are chosen to touch: joined without a separator they would read "Mariana
        // LópezmLopez@..." in any case, which holds "lópezmlopez". That row of the table expects
        // no match, so each text has to be compared by itself.
        emisor(t, "Mariana López",
               {{"email", "mlopez@correo.test"}, {"telefono", "3055550101"}, {"created_at", "2025-01-01T10:00:00Z"}});
        emisor(t, "Pedro Ruiz",
               {{"email", "ANAbel.ruiz@correo.test"}, {"empresa", "Ruiz SA"}, {"created_at", "2025-01-02T10:00:00Z"}});
        emisor(t, "José Núñez",
               {{"telefono", "+13055550199"}, {"empresa", "Banana Export"}, {"created_at", "2025-01-03T10:00:00Z"}});
        emisor(t, "Luis Gómez",
               {{"email", "luis@correo.test"}, {"direccion", "Calle 8"}, {"created_at", "2025-01-04T10:00:00Z"}});
        emisor(t, "Rosa Ana Díaz", {{"created_at", "2025-01-05T10:00:00Z"}});
        auto a = abrir<EmisoresScreen>(e.admin);
        // Checked before typing, so that a short result afterwards comes from the search and not
        // from an incomplete load.
        QCOMPARE(a.page->modelo()->filas().size(), 5);

        teclear(a.page->busqueda(), busqueda);
        QCOMPARE(mostrados(a.page->modelo()), nombres);
        QCOMPARE(a.page->lineaConteo()->text(), conteo);
        // A search without matches has its own text and a button that clears it. After the click
        // the field must be empty and all five rows back, which shows that the search only hides
        // rows and keeps the loaded ones.
        if (nombres.isEmpty()) {
            QVERIFY(Ui::showsText(a.page, QStringLiteral("No se encontraron emisores")));
            QVERIFY(Ui::click(a.page, QStringLiteral("Limpiar búsqueda")));
            QCOMPARE(a.page->busqueda()->text(), QString());
            QCOMPARE(a.page->modelo()->mostradas(), 5);
        } else {
            // Numbering follows the shown rows.
            QCOMPARE(a.page->modelo()->index(0, ClientesTableModel::ColNumero).data().toString(),
                     QStringLiteral("001"));
        }
    }

    // A company without senders gets a different text from a search without matches, and no button
    // to clear a search, because there is none to clear. The wording of the count is then asked
    // for directly with 1 and 12, so the singular and plural need no rows in the database.
    void countLineAndEmptyList() {
        const Empresa e = empresa();
        auto a = abrir<EmisoresScreen>(e.admin);
        QCOMPARE(a.page->lineaConteo()->text(), QStringLiteral("0 emisores encontrados"));
        QVERIFY(Ui::showsText(a.page, QStringLiteral("No hay emisores registrados")));
        QVERIFY(!a.page->botonLimpiarBusqueda()->isVisible());
        QCOMPARE(a.page->textoConteo(1), QStringLiteral("1 emisor encontrado"));
        QCOMPARE(a.page->textoConteo(12), QStringLiteral("12 emisores encontrados"));
    }

    // The cells: missing values, and the registration day as stored (no change of zone).
    void tableCells() {
        const Empresa e = empresa();
        // Only the creation time is given; e-mail and the other fields are left out to bring up
        // the placeholders. The hour is late on purpose: 23:10 UTC on 5 March is already 00:10 on
        // 6 March one hour east, so a conversion to such a zone would show the wrong day.
        emisor(e.company.id, "", {{"created_at", "2025-03-05T23:10:00+00:00"}});
        auto a = abrir<EmisoresScreen>(e.admin);
        // Columns are counted from the first data column, so the expectations below do not depend
        // on how many service columns stand before it.
        const auto celda = [&](int c) {
            return a.page->modelo()->index(0, ClientesTableModel::PrimeraColumnaDeDatos + c).data().toString();
        };
        QCOMPARE(celda(0), QString()); // an empty name is a name
        QCOMPARE(celda(1), QStringLiteral("Sin email"));
        QCOMPARE(celda(2), QStringLiteral("-"));
        QCOMPARE(celda(5), QStringLiteral("2025-03-05"));
    }

    void create_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("telefono"); // as typed
        QTest::addColumn<QString>("pais");
        // An empty value means the sender must be created. A text starting with "Por favor" is
        // expected in an error dialog, and any other text under the phone field; create() branches
        // on exactly that prefix, so a new dialog message with another beginning would be looked
        // for in the wrong place.
        QTest::addColumn<QString>("rechazo");   // the phone's message under the field, or the dialog's text
        // An invalid QVariant stands for NULL in the database. In the rejected rows nothing is
        // stored, and this value and the next are not looked at.
        QTest::addColumn<QVariant>("guardado"); // the stored phone
        QTest::addColumn<QString>("paisGuardado");
        // A country left empty is stored as "USA", while the next row shows that a typed one is
        // kept as it is.
        QTest::newRow("no phone, no country") << "Ana Nueva"
                                              << "ana@nueva.test"
                                              << ""
                                              << ""
                                              << "" << QVariant() << "USA";
        QTest::newRow("ten digits") << "Ana Nueva"
                                    << "ana@nueva.test"
                                    << "3055550100"
                                    << "Canadá"
                                    << "" << QVariant("3055550100") << "Canadá";
        // Brackets, blank and hyphen are dropped on the way: "(305) 555-0100" is stored as
        // "3055550100", without the "+1" the form shows beside the field.
        QTest::newRow("typed with punctuation keeps the digits") << "Ana Nueva"
                                                                 << "ana@nueva.test"
                                                                 << "(305) 555-0100"
                                                                 << ""
                                                                 << "" << QVariant("3055550100") << "USA";
        QTest::newRow("nine digits") << "Ana Nueva"
                                     << "ana@nueva.test"
                                     << "305555010"
                                     << ""
                                     << "El teléfono debe tener exactamente 10 dígitos" << QVariant() << "";
        // This number has ten digits, so the length rule is satisfied and only the rule on the
        // first digit can refuse it. The same holds for the next row with 0.
        QTest::newRow("begins with 1") << "Ana Nueva"
                                       << "ana@nueva.test"
                                       << "1305555010"
                                       << ""
                                       << "El número no puede empezar con 0 o 1" << QVariant() << "";
        QTest::newRow("begins with 0") << "Ana Nueva"
                                       << "ana@nueva.test"
                                       << "0305555010"
                                       << ""
                                       << "El número no puede empezar con 0 o 1" << QVariant() << "";
        // Without a phone the form is acceptable as far as the phone goes, so the refusal comes
        // from the missing required field.
        QTest::newRow("no e-mail") << "Ana Nueva"
                                   << ""
                                   << ""
                                   << ""
                                   << "Por favor completa los campos obligatorios" << QVariant() << "";
        QTest::newRow("no name") << ""
                                 << "ana@nueva.test"
                                 << ""
                                 << ""
                                 << "Por favor completa los campos obligatorios" << QVariant() << "";
        // The required check looks at the text before trimming: three blanks pass where an empty
        // name is refused. The value is trimmed only for storage, so the row ends up with an empty
        // name.
        QTest::newRow("a name of blanks is a name") << "   "
                                                    << "ana@nueva.test"
                                                    << ""
                                                    << ""
                                                    << "" << QVariant() << "USA";
    }
    // Fills in the create form, presses the button and then compares three things: what the page
    // says, what the form keeps, and what the database holds. The database is read directly, so a
    // message without a matching write, or a write behind a refusal, fails the test.
    void create() {
        QFETCH(QString, nombre);
        QFETCH(QString, email);
        QFETCH(QString, telefono);
        QFETCH(QString, pais);
        QFETCH(QString, rechazo);
        QFETCH(QVariant, guardado);
        QFETCH(QString, paisGuardado);
        const Empresa e = empresa();
        auto a = abrir<EmisoresScreen>(e.admin);
        EmisoresScreen *page = a.page;
        tocar(page->botonFormulario());
        QVERIFY(page->formularioVisible());
        QCOMPARE(page->botonFormulario()->text(), QStringLiteral("Cancelar"));
        QCOMPARE(page->telefono()->codigo(), QStringLiteral("+1"));
        teclear(page->nombre(), nombre);
        teclear(page->email(), email);
        teclear(page->telefono()->lineEdit(), telefono);
        teclear(page->pais(), pais);
        // Blanks typed into an optional field must be stored as NULL and not as text; the check on
        // "empresa" near the end relies on this input.
        teclear(page->empresa(), QStringLiteral("  "));
        // The spy has to exist before the button is pressed, otherwise a write that finishes
        // quickly would emit its signal unseen and the wait would run out.
        QSignalSpy fin(page, &PaginaClientes::escrituraTerminada);
        // Taken before the click so that only a message shown after this point counts, not one
        // left over from earlier.
        const qsizetype marca = Ui::snackMark();
        tocar(page->botonCrear());
        // A lambda rather than a stored result, because the rows must be read after the page has
        // finished. Filtering by the company created for this data row keeps senders of other
        // tests out of the count.
        const auto filas = [&] {
            return backend.query("select * from emisores where tenant_id = ?::uuid", {e.company.id});
        };
        if (rechazo.startsWith(QLatin1String("Por favor"))) {
            QCOMPARE(cerrarError(), rechazo);
        } else if (!rechazo.isEmpty()) {
            // The page sends no end-of-write signal to wait for when it refuses the phone. Waiting
            // for the client to be idle gives a request sent by mistake time to reach the database
            // before the rows are counted.
            QCOMPARE(page->telefono()->error(), rechazo);
            QVERIFY(waitUntilClientIdle());
        } else {
            // A successful create has to finish the write, announce it, show the new row in the
            // list, close the form and empty it, so that the next opening does not start with the
            // old name.
            QVERIFY(fin.wait(kEsperaLarga));
            QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Emisor creado exitosamente"));
            QCOMPARE(page->modelo()->mostradas(), 1);
            QVERIFY(!page->formularioVisible());
            QCOMPARE(page->nombre()->text(), QString());
        }
        const auto guardadas = filas();
        // Exactly one row on success guards against a double insert, and zero on refusal against a
        // message shown after the sender was written anyway.
        QCOMPARE(guardadas.size(), rechazo.isEmpty() ? 1 : 0);
        if (!rechazo.isEmpty()) {
            QVERIFY(page->formularioVisible()); // the form and its input stay
            QCOMPARE(page->nombre()->text(), nombre);
            return;
        }
        const QVariantMap f = guardadas.first();
        QCOMPARE(f.value("nombre").toString(), nombre.trimmed());
        // NULL needs its own branch: toString() gives an empty string for NULL and for an empty
        // text alike, so comparing strings could not tell them apart.
        if (guardado.isValid())
            QCOMPARE(f.value("telefono").toString(), guardado.toString());
        else
            QVERIFY(f.value("telefono").isNull());
        QCOMPARE(f.value("pais").toString(), paisGuardado);
        QVERIFY(f.value("empresa").isNull());
        QVERIFY(f.value("direccion").isNull());
        QVERIFY(f.value("zip_code").isNull());
    }

    // The create form in the shell at the desktop's size shows every field and "Crear Emisor" without scrolling;
    // where the window is lower it scrolls, and each time it opens it shows its top with the name focused (a user
    // who had tabbed down to the button typed the next e-mail into "Empresa" of a form left scrolled down).
    void formFitsAndOpensAtItsFirstField_data() {
        QTest::addColumn<int>("alto");
        // True means the whole form must fit without scrolling, false that it must not fit. The
        // lower window therefore tests the scrolling path for certain: if the form came to fit at
        // 600, the row would fail instead of silently repeating the first one.
        QTest::addColumn<bool>("entero");
        QTest::newRow("1280 x 800") << 800 << true;
        QTest::newRow("1280 x 600") << 600 << false;
    }
    void formFitsAndOpensAtItsFirstField() {
        QFETCH(int, alto);
        QFETCH(bool, entero);
        const Empresa e = empresa();
        emisor(e.company.id, "Ana Pérez", {{"email", "ana@correo.test"}});
        // Signing in comes before the shell is built and started, because the list loads for the
        // signed-in user as soon as the application starts.
        QVERIFY(signInClient(e.admin.email, e.admin.password));
        AppHarness app;
        app.window()->resize(WindowFit::kDesktop.width(), alto);
        QWidget *shell = ShellPages::pageForRoute(QStringLiteral("emisores"));
        // The route gives the shell with its surrounding parts; the sender screen is a widget
        // somewhere inside it.
        auto *page = shell->findChild<EmisoresScreen *>();
        QVERIFY(page);
        // Created between finding the page and starting the application, so the first load cannot
        // finish before the spy listens.
        QSignalSpy cargada(page, &PaginaClientes::listaCargada);
        app.start(shell);
        QVERIFY(cargada.wait(kEsperaLarga));
        auto *marco = page->findChild<QScrollArea *>(QStringLiteral("marcoFormulario"));
        QVERIFY(marco);
        // Being visible is not enough, because Qt also calls a widget visible when a scroll area
        // clips it. The rectangle must lie wholly inside the window and wholly inside the viewport
        // of the form's frame; a field below the viewport could still fall within the window and
        // pass the first test alone.
        const auto enVentana = [&](QWidget *w) {
            const QRect r(w->mapTo(app.window(), QPoint(0, 0)), w->size());
            const QRect vista(marco->viewport()->mapTo(app.window(), QPoint(0, 0)), marco->viewport()->size());
            return w->isVisible() && app.window()->rect().contains(r) && vista.contains(r);
        };
        // Opens the form and checks its state. It runs twice: on a fresh form, and again after a
        // user has tabbed to the bottom and created a sender. A failed QVERIFY in here leaves only
        // the lambda, so the caller must ask whether the test has failed before it goes on.
        const auto abrirFormulario = [&] {
            tocar(page->botonFormulario());
            QVERIFY(page->formularioVisible());
            if (entero) {
                // A maximum of 0 means the scroll bar has nowhere to go. The comparison is retried
                // because the layout may still be settling after the form appears.
                QTRY_COMPARE(marco->verticalScrollBar()->maximum(), 0);
                for (QWidget *w :
                     {static_cast<QWidget *>(page->email()), static_cast<QWidget *>(page->telefono()->lineEdit()),
                      static_cast<QWidget *>(page->empresa()), static_cast<QWidget *>(page->pais()),
                      static_cast<QWidget *>(page->botonCrear())})
                    QVERIFY2(enVentana(w), qPrintable(w->objectName()));
                const QStringList faltas = WindowFit::problems(app.window(), app.window()->size());
                QVERIFY2(faltas.isEmpty(), qPrintable(faltas.join('\n')));
            } else {
                QVERIFY(marco->verticalScrollBar()->maximum() > 0);
            }
            // Focus is waited for first and the scroll position read afterwards, since moving the
            // focus can itself scroll the area. Top position and a fully visible name field must
            // hold together.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page->nombre()));
            QCOMPARE(marco->verticalScrollBar()->value(), 0);
            QVERIFY(enVentana(page->nombre()));
        };
        abrirFormulario();
        if (QTest::currentTestFailed())
            return;
        guardarImagen(app.window(), QStringLiteral("emisores_formulario_%1").arg(alto));

        // Typed and tabbed down to the button, as a user goes, then created.
        teclear(page->nombre(), QStringLiteral("Luis Gómez"));
        teclear(page->email(), QStringLiteral("luis@correo.test"));
        // The limit of 40 steps ends the loop if the button cannot be reached with Tab; the
        // comparison after it then fails with a clear message instead of the test hanging.
        for (int i = 0; i < 40 && QApplication::focusWidget() != page->botonCrear(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page->botonCrear()));
        QSignalSpy fin(page, &PaginaClientes::escrituraTerminada);
        const qsizetype marca = Ui::snackMark();
        // Space on the focused button creates the sender without the mouse, so the focus and the
        // scroll position stay where tabbing left them. That is the state the second opening has
        // to recover from.
        QTest::keyClick(page->botonCrear(), Qt::Key_Space);
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Emisor creado exitosamente"));
        QVERIFY(!page->formularioVisible());
        // In the low window tabbing to the button has moved the form down, so this opening shows
        // whether the position is reset. As the last statement it needs no check for failure
        // behind it.
        abrirFormulario();
    }

    // In use: the real number of orders and why it cannot go; free: asked, then deleted; an order that comes to
    // name it between the question and the delete keeps it, and says why.
    void deleteOne_data() {
        // Any number above 0 takes the path of a sender in use, and the text is what the dialog
        // must say about it. For 0 the text is not read.
        QTest::addColumn<int>("ordenes");
        QTest::addColumn<QString>("texto");
        QTest::newRow("twelve orders") << 12 << "Este emisor está siendo usado actualmente en 12 órdenes.";
        // One order needs the singular "1 orden"; the row above covers the plural.
        QTest::newRow("one order") << 1 << "Este emisor está siendo usado actualmente en 1 orden.";
        QTest::newRow("free") << 0 << "";
    }
    void deleteOne() {
        QFETCH(int, ordenes);
        QFETCH(QString, texto);
        const Empresa e = empresa();
        const QString id = emisor(e.company.id, "Carmen Vega", {{"email", "carmen@x.test"}});
        // The orders point to the sender by its id, which is what the count and the refusal are
        // tested on.
        for (int i = 0; i < ordenes; ++i)
            insertarOrden(e.company.id, {{"emisor_id", id}, {"emisor_nombre", "Carmen Vega"}});
        auto a = abrir<EmisoresScreen>(e.admin);
        // The last argument chooses the action within the cell; 1 is the one that starts a
        // deletion. With orders present it leads to a notice, without them to a question.
        QVERIFY(pulsar(a.page, id, ClientesTableModel::ColAcciones, 1));
        if (ordenes > 0) {
            QDialog *d = esperarDialogo(QStringLiteral("Emisor en Uso"));
            QVERIFY(d);
            const QString mensaje = textoDialogo(d);
            QVERIFY2(mensaje.contains(texto), qPrintable(mensaje));
            QVERIFY(mensaje.contains(QStringLiteral("No se puede eliminar este emisor porque está siendo usado en "
                                                    "una o más órdenes.")));
            // The notice must offer no way to delete regardless: "Entendido" closes it and the
            // sender is still there.
            QVERIFY(!Ui::button(d, QStringLiteral("Eliminar de Todas Formas")));
            guardarImagen(d, QStringLiteral("emisor_en_uso"));
            QVERIFY(Ui::click(d, QStringLiteral("Entendido")));
            QVERIFY(waitUntilClientIdle());
            QVERIFY(existe(QStringLiteral("emisores"), id));
            return;
        }
        QDialog *d = esperarDialogo(QStringLiteral("Confirmar Eliminación"));
        QVERIFY(d);
        QVERIFY(textoDialogo(d).contains(QStringLiteral("¿Estás seguro de que quieres eliminar este emisor?")));
        // Declining comes first, while the sender is free, so that its survival is due to the
        // answer alone.
        QVERIFY(Ui::click(d, QStringLiteral("Cancelar")));
        QVERIFY(waitUntilClientIdle());
        QVERIFY(existe(QStringLiteral("emisores"), id));

        // An order names it while the question is open: the backend refuses, and the page says why.
        QVERIFY(pulsar(a.page, id, ClientesTableModel::ColAcciones, 1));
        d = esperarDialogo(QStringLiteral("Confirmar Eliminación"));
        QVERIFY(d);
        // The page has already found the sender free and asked its question, so its own check can
        // no longer catch this order. The refusal has to come with the delete request itself.
        insertarOrden(e.company.id, {{"emisor_id", id}, {"emisor_nombre", "Carmen Vega"}});
        qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(d, QStringLiteral("Eliminar")));
        QCOMPARE(cerrarError(),
                 QStringLiteral("No se puede eliminar este emisor porque está siendo usado en una o más "
                                "órdenes. Por favor, primero elimina o modifica las órdenes asociadas."));
        QVERIFY(existe(QStringLiteral("emisores"), id));
        // An error dialog followed by a message of success would contradict itself, so no message
        // may have appeared since the mark.
        QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));

        // Removing the order frees the sender again, and the same steps now have to succeed. This
        // shows that the earlier refusal left the page able to try again.
        backend.exec("delete from ordenes where emisor_id = ?::uuid", {id});
        QSignalSpy fin(a.page, &PaginaClientes::escrituraTerminada);
        QVERIFY(pulsar(a.page, id, ClientesTableModel::ColAcciones, 1));
        d = esperarDialogo(QStringLiteral("Confirmar Eliminación"));
        marca = Ui::snackMark();
        // The dialog pointer is tested in the same expression, so a missing dialog fails the check
        // instead of being dereferenced.
        QVERIFY(d && Ui::click(d, QStringLiteral("Eliminar")));
        QVERIFY(fin.wait(kEsperaLarga));
        QVERIFY(!existe(QStringLiteral("emisores"), id));
        QCOMPARE(a.page->modelo()->mostradas(), 0);
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Emisor eliminado exitosamente"));
    }

    // Select all, then a search hides most of the selection: the question counts every row that will go, says how
    // many the search hides, and leaves out the one orders name; the delete takes exactly those.
    void bulkDeleteCountsHiddenAndInUse() {
        const Empresa e = empresa();
        const QString t = e.company.id;
        const QString ana = emisor(t, "Ana Torres", {{"created_at", "2025-01-04T10:00:00Z"}});
        const QString beto = emisor(t, "Beto Cruz", {{"created_at", "2025-01-03T10:00:00Z"}});
        const QString caro = emisor(t, "Carolina Paz", {{"created_at", "2025-01-02T10:00:00Z"}});
        const QString usado = emisor(t, "Dario Usado", {{"created_at", "2025-01-01T10:00:00Z"}});
        insertarOrden(t, {{"emisor_id", usado}, {"emisor_nombre", "Dario Usado"}});
        auto a = abrir<EmisoresScreen>(e.admin);
        a.page->casillaTodos()->click();
        // Select all also takes the sender that is in use. It is sorted out only when the question
        // is put, not at the moment of ticking.
        QCOMPARE(a.page->modelo()->seleccion().size(), 4);
        QVERIFY(a.page->seleccionarTodo());
        QCOMPARE(a.page->insignia()->text(), QStringLiteral("4 seleccionado(s)"));
        // Only "Ana Torres" contains "ana"; "Carolina Paz" looks close but has "ina". Three of the
        // four selected rows are now hidden.
        teclear(a.page->busqueda(), QStringLiteral("ana"));
        QCOMPARE(mostrados(a.page->modelo()), QStringList{"Ana Torres"});
        QCOMPARE(a.page->modelo()->seleccion().size(), 4); // the search does not change the selection

        QVERIFY(Ui::click(a.page, QStringLiteral("Eliminar seleccionados")));
        QDialog *d = esperarDialogo(QStringLiteral("Confirmar eliminación"));
        QVERIFY(d);
        const QString pregunta = textoDialogo(d);
        // Four are selected and Dario is named by an order, so three will go. Of those three, Beto
        // and Carolina are hidden, which gives the 2 in the next check. Dario is hidden as well
        // but is left out of that number because he stays; he appears as the 1 that will not be
        // deleted.
        QVERIFY2(pregunta.contains(QStringLiteral("¿Estás seguro de que deseas eliminar 3 emisor(es)?")),
                 qPrintable(pregunta));
        QVERIFY2(pregunta.contains(QStringLiteral("2 de ellos no se muestra(n) con la búsqueda actual.")),
                 qPrintable(pregunta));
        QVERIFY2(pregunta.contains(QStringLiteral("1 seleccionado(s) no se eliminará(n)")), qPrintable(pregunta));
        guardarImagen(d, QStringLiteral("emisores_borrado_lote"));
        QSignalSpy fin(a.page, &PaginaClientes::escrituraTerminada);
        const qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(d, QStringLiteral("Eliminar")));
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("3 emisor(es) eliminado(s) exitosamente"));
        for (const QString &id : {ana, beto, caro})
            QVERIFY(!existe(QStringLiteral("emisores"), id));
        QVERIFY(existe(QStringLiteral("emisores"), usado));
        // The selection is emptied completely, including Dario, who was selected but not deleted.
        // A leftover tick on a hidden row would otherwise enter the next bulk delete.
        QVERIFY(a.page->modelo()->seleccion().isEmpty());
        QVERIFY(!a.page->seleccionarTodo());
    }

    // Between the question and the delete an order comes to name one chosen row: the one request is refused
    // whole, nothing is deleted, the selection stays.
    void bulkDeleteIsAllOrNothing() {
        const Empresa e = empresa();
        const QString t = e.company.id;
        const QString uno = emisor(t, "Uno");
        const QString dos = emisor(t, "Dos");
        auto a = abrir<EmisoresScreen>(e.admin);
        // Ticks go in through the cells here, not through the select-all box, to show that the
        // mark follows the rows: off with one of two ticked, on with both.
        QVERIFY(pulsar(a.page, uno, ClientesTableModel::ColSeleccion));
        QVERIFY(!a.page->seleccionarTodo());
        QVERIFY(pulsar(a.page, dos, ClientesTableModel::ColSeleccion));
        QVERIFY(a.page->seleccionarTodo()); // every shown row ticked one by one
        QVERIFY(Ui::click(a.page, QStringLiteral("Eliminar seleccionados")));
        QDialog *d = esperarDialogo(QStringLiteral("Confirmar eliminación"));
        QVERIFY(d);
        QVERIFY(textoDialogo(d).contains(QStringLiteral("¿Estás seguro de que deseas eliminar 2 emisor(es)?")));
        // The order arrives after the page has counted two senders it may delete. "Uno" is still
        // free, so its survival below shows that the request is not carried out in part.
        insertarOrden(t, {{"emisor_id", dos}, {"emisor_nombre", "Dos"}});
        QVERIFY(Ui::click(d, QStringLiteral("Eliminar")));
        QCOMPARE(cerrarError(), QStringLiteral("No se eliminó ningún emisor: al menos uno de los seleccionados está "
                                               "siendo usado en una o más órdenes."));
        QVERIFY(existe(QStringLiteral("emisores"), uno));
        QVERIFY(existe(QStringLiteral("emisores"), dos));
        // After a refusal the user keeps the choice and can correct it, in contrast to a
        // successful delete, which clears it.
        QCOMPARE(a.page->modelo()->seleccion().size(), 2);

        // Unticking one clears the select-all mark.
        QVERIFY(pulsar(a.page, uno, ClientesTableModel::ColSeleccion));
        QVERIFY(!a.page->seleccionarTodo());
        QCOMPARE(a.page->insignia()->text(), QStringLiteral("1 seleccionado(s)"));
    }

    void listPastAThousandRows() {
        const Empresa e = empresa();
        // One statement writes all rows, far quicker than 1050 single inserts. now() stays the
        // same throughout it, so each sender is one minute older than the one before: "Emisor 1"
        // is the newest and must come first, "Emisor 1050" last.
        QVERIFY(backend.exec("insert into emisores (tenant_id, nombre, created_at) select ?::uuid, 'Emisor ' || g, "
                             "now() - g * interval '1 minute' from generate_series(1, 1050) g",
                             {e.company.id}));
        auto a = abrir<EmisoresScreen>(e.admin);
        // A list cut off at a thousand rows would stop 50 short. Checking the first and last names
        // as well shows that the order holds across the whole length, not only that the total is
        // right.
        QCOMPARE(a.page->modelo()->filas().size(), 1050);
        QCOMPARE(a.page->lineaConteo()->text(), QStringLiteral("1050 emisores encontrados"));
        QCOMPARE(mostrados(a.page->modelo()).first(), QStringLiteral("Emisor 1"));
        QCOMPARE(mostrados(a.page->modelo()).last(), QStringLiteral("Emisor 1050"));
        // Row numbers are padded to three digits, as the "001" in the search test shows, but a
        // longer number must not be cut. Index 1049 is the last row and has to read 1050.
        QCOMPARE(a.page->modelo()->index(1049, ClientesTableModel::ColNumero).data().toString(),
                 QStringLiteral("1050"));
        teclear(a.page->busqueda(), QStringLiteral("emisor 105"));
        QCOMPARE(a.page->lineaConteo()->text(), QStringLiteral("2 emisores encontrados")); // 105 and 1050
    }

    // Another company's senders: not listed, and neither the page nor crafted requests with their ids, with
    // either company's key, or as a courier of the right company change them.
    void otherCompanysRowsAreUntouchable() {
        const Empresa mia = empresa();
        const Empresa otra = empresa();
        // Two foreign senders are needed: the first one is later named by an order, while the
        // second stays free, so that later refusals to delete it cannot be put down to its being
        // in use.
        const QString ajeno = emisor(otra.company.id, "Ajeno", {{"email", "ajeno@x.test"}});
        const QString ajeno2 = emisor(otra.company.id, "Ajeno Dos");
        emisor(mia.company.id, "Propio");
        auto a = abrir<EmisoresScreen>(mia.admin);
        QCOMPARE(mostrados(a.page->modelo()), QStringList{"Propio"});

        const TablaCliente &t = TablaCliente::emisores();
        using E = ResultadoClientes::Estado;
        // Signed in as the administrator of "mia". Here the company given is the user's own and
        // the id is foreign, so the two do not belong together and no row may match.
        QCOMPARE(runTask(ClientesService::eliminar(t, mia.company.id, ajeno)).estado, E::SinFila);
        // Now company and id do belong together, so the request describes a row that exists. That
        // it still reaches none has to rest on who is signed in. The bulk delete and the update
        // below repeat this pairing.
        QCOMPARE(runTask(ClientesService::eliminar(t, otra.company.id, ajeno)).estado, E::SinFila);
        QCOMPARE(runTask(ClientesService::eliminarVarios(t, otra.company.id, {ajeno, ajeno2})).estado, E::SinFila);
        QCOMPARE(runTask(ClientesService::eliminarVarios(t, mia.company.id, {ajeno, ajeno2})).estado, E::SinFila);
        QCOMPARE(runTask(ClientesService::actualizar(t, otra.company.id, ajeno, {{"nombre", "Mío"}})).estado,
                 E::SinFila);
        QCOMPARE(runTask(ClientesService::contarUsos(t, otra.company.id, ajeno)).total, 0);
        insertarOrden(otra.company.id, {{"emisor_id", ajeno}, {"emisor_nombre", "Ajeno"}});
        // The order exists in the other company, yet it must not be reported: whether a foreign
        // sender is in use is itself information about that company.
        QVERIFY(runTask(ClientesService::enUso(t, otra.company.id, {ajeno})).ids.isEmpty());
        // Read from the database and not through the service, so it shows the true state: the name
        // was not changed by the update, and the second sender survived the deletes.
        QCOMPARE(fila(QStringLiteral("emisores"), ajeno).value("nombre").toString(), QStringLiteral("Ajeno"));
        QVERIFY(existe(QStringLiteral("emisores"), ajeno2));

        // The page's own delete of a crafted id ends in a failure, never in "exitosamente".
        a.page->_eliminar(ajeno2);
        QDialog *d = esperarDialogo(QStringLiteral("Confirmar Eliminación"));
        QVERIFY(d && Ui::click(d, QStringLiteral("Eliminar")));
        QCOMPARE(cerrarError(), QStringLiteral("Error al eliminar emisor: ") + ResultadoClientes::kSinFila);
        QVERIFY(existe(QStringLiteral("emisores"), ajeno2));

        // A courier of the owning company reads them but deletes nothing.
        const TestBackend::User courier = backend.createUser(otra.company, "REPARTIDOR");
        QVERIFY(signInClient(courier.email, courier.password));
        QCOMPARE(runTask(ClientesService::eliminarVarios(t, otra.company.id, {ajeno2})).estado, E::SinFila);
        QVERIFY(existe(QStringLiteral("emisores"), ajeno2));
    }

    // The detail's phone by the company's operating country: the code shown, the rule's message under the field,
    // or the number stored behind the code.
    void detailPhoneByOperatingCountry_data() {
        QTest::addColumn<QString>("pais");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("telefono");
        // A message means the save must be refused and the stored phone stay as it was. Without
        // one the save must succeed, and the next column holds the expected phone, with an invalid
        // QVariant for NULL.
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QVariant>("guardado");
        // The detail stores the code together with the digits, "+13055550100", while the create
        // form stores the same number as the bare "3055550100". Both forms therefore occur in the
        // table.
        QTest::newRow("US ten digits") << "Estados Unidos"
                                       << "+1"
                                       << "3055550100"
                                       << "" << QVariant("+13055550100");
        // Ten digits again, so that the length is right and the first digit alone causes the
        // refusal.
        QTest::newRow("US begins with 1") << "Estados Unidos"
                                          << "+1"
                                          << "1305555010"
                                          << "El número no puede empezar con 0 o 1" << QVariant();
        QTest::newRow("US nine digits") << "Estados Unidos"
                                        << "+1"
                                        << "305555010"
                                        << "El teléfono debe tener exactamente 10 dígitos" << QVariant();
        QTest::newRow("US three digits") << "Estados Unidos"
                                         << "+1"
                                         << "305"
                                         << "El teléfono debe tener exactamente 10 dígitos" << QVariant();
        // Under Cuba the first digit decides the rule: a number starting with 5 is treated as a
        // mobile and needs 8 digits, one starting with 7 as a landline and needs 7 or 8.
        QTest::newRow("Cuba mobile") << "Cuba"
                                     << "+53"
                                     << "51234567"
                                     << "" << QVariant("+5351234567");
        QTest::newRow("Cuba mobile of 7") << "Cuba"
                                          << "+53"
                                          << "5123456"
                                          << "Celular: debe tener 8 dígitos" << QVariant();
        QTest::newRow("Cuba landline of 6") << "Cuba"
                                            << "+53"
                                            << "712345"
                                            << "Fijo: debe tener 7-8 dígitos" << QVariant();
        // Seven digits are enough here, although the mobile of the same length above is refused.
        // The pair shows that the rule depends on the kind of number and not on one common length.
        QTest::newRow("Cuba landline of 7") << "Cuba"
                                            << "+53"
                                            << "7123456"
                                            << "" << QVariant("+537123456");
        // Nine digits are typed and the ninth is dropped by the field, leaving "51234567", which
        // is a valid mobile. Surplus digits are cut off, not reported.
        QTest::newRow("Cuba cuts at 8 digits") << "Cuba"
                                               << "+53"
                                               << "512345678"
                                               << "" << QVariant("+5351234567");
        // The number starts with 1 and is accepted, so the rule against a leading 0 or 1 does not
        // carry over from the United States to México.
        QTest::newRow("México") << "México"
                                << "+52"
                                << "1512345678"
                                << "" << QVariant("+521512345678");
        QTest::newRow("Uruguay of 9 cut to 8") << "Uruguay"
                                               << "+598"
                                               << "912345678"
                                               << "" << QVariant("+59891234567");
        // Three digits are stored as they are behind "+34", where the same length is refused for
        // the United States.
        QTest::newRow("España has no rule") << "España"
                                            << "+34"
                                            << "123"
                                            << "" << QVariant("+34123");
        // Clearing the field has to store NULL. The code alone, "+1", must not be left behind as
        // if it were a number.
        QTest::newRow("emptied") << "Estados Unidos"
                                 << "+1"
                                 << ""
                                 << "" << QVariant();
    }
    void detailPhoneByOperatingCountry() {
        QFETCH(QString, pais);
        QFETCH(QString, codigo);
        QFETCH(QString, telefono);
        QFETCH(QString, mensaje);
        QFETCH(QVariant, guardado);
        const Empresa e = empresa({{"pais_operacion", pais}});
        // The sender starts with a phone that differs from every value typed in the table, so an
        // unchanged row can be told apart from a saved one.
        const QString id = emisor(e.company.id, "Elena Ríos", {{"email", "elena@x.test"}, {"telefono", "2015550111"}});
        auto a = abrir<EmisoresScreen>(e.admin);
        DetalleEmisorScreen *detalle = abrirDetalle<DetalleEmisorScreen>(a, id);
        QVERIFY(detalle);
        QCOMPARE(detalle->telefono()->codigo(), codigo);
        // The edit is handed over as a function because the field has to be changed between
        // entering edit mode and saving.
        guardarDetalle(detalle, [&] { teclear(detalle->telefono()->lineEdit(), telefono); });
        const QVariantMap f = fila(QStringLiteral("emisores"), id);
        if (!mensaje.isEmpty()) {
            QCOMPARE(detalle->telefono()->error(), mensaje);
            QCOMPARE(f.value("telefono").toString(), QStringLiteral("2015550111")); // nothing saved
            return;
        }
        QTRY_COMPARE(dichoAlGuardar(), QStringLiteral("Emisor actualizado exitosamente"));
        // The row is read a second time, now that the page has reported success. The earlier read
        // may have happened before the write arrived and serves only the refused cases.
        const QVariantMap guardada = fila(QStringLiteral("emisores"), id);
        if (guardado.isValid())
            QCOMPARE(guardada.value("telefono").toString(), guardado.toString());
        else
            QVERIFY(guardada.value("telefono").isNull());
    }

    // Opening a sender and saving a change of another field writes back exactly what was stored: numbers the
    // page shows in another form, a name with blanks, a missing country.
    void untouchedSaveKeepsStoredValues_data() {
        QTest::addColumn<QString>("pais");
        QTest::addColumn<QString>("telefono");
        QTest::addColumn<QString>("mostrado");
        // Only the "+1" is taken off for display, so the blank that followed it now leads the
        // shown text. The spaced form must come back from the save unchanged.
        QTest::newRow("US with blanks") << "Estados Unidos"
                                        << "+1 305 555 0100"
                                        << " 305 555 0100";
        // Shown as bare digits but stored with brackets and hyphen. A save that rebuilt the number
        // from the field would write "+13055550100" over "(305) 555-0100".
        QTest::newRow("US in brackets") << "Estados Unidos"
                                        << "(305) 555-0100"
                                        << "3055550100";
        // The number does not begin with Cuba's "+53", so only the plus sign goes and the 1 stays
        // in view. Although typed input is cut to 8 digits under Cuba, these stored 11 digits, and
        // the 10 of the next row, are neither shortened nor refused.
        QTest::newRow("a US number under Cuba") << "Cuba"
                                                << "+13055550100"
                                                << "13055550100";
        QTest::newRow("ten bare digits under Cuba") << "Cuba"
                                                    << "3055550100"
                                                    << "3055550100";
    }
    void untouchedSaveKeepsStoredValues() {
        QFETCH(QString, pais);
        QFETCH(QString, telefono);
        QFETCH(QString, mostrado);
        const Empresa e = empresa({{"pais_operacion", pais}});
        // Each field tests a different change a save could make unasked: the blanks around the
        // name could be trimmed, the phone rewritten, and the missing country filled in.
        const QString id = emisor(e.company.id, " Elena Ríos ",
                                  {{"email", "elena@x.test"}, {"telefono", telefono}, {"pais", QVariant()}});
        auto a = abrir<EmisoresScreen>(e.admin);
        DetalleEmisorScreen *detalle = abrirDetalle<DetalleEmisorScreen>(a, id);
        QVERIFY(detalle);
        QCOMPARE(detalle->telefono()->text(), mostrado);
        // "USA" is only what the page displays for a missing country. The check for NULL after the
        // save makes sure that this display value is not written into the row.
        QCOMPARE(detalle->pais()->text(), QStringLiteral("USA"));
        guardarDetalle(detalle, [&] { teclear(detalle->empresa(), QStringLiteral("Ríos Import")); });
        QTRY_COMPARE(dichoAlGuardar(), QStringLiteral("Emisor actualizado exitosamente"));
        const QVariantMap f = fila(QStringLiteral("emisores"), id);
        QCOMPARE(f.value("empresa").toString(), QStringLiteral("Ríos Import"));
        QCOMPARE(f.value("telefono").toString(), telefono);
        QCOMPARE(f.value("nombre").toString(), QStringLiteral(" Elena Ríos "));
        QVERIFY(f.value("pais").isNull());

        // Back on the list, which loads again.
        QSignalSpy cargada(a.page, &PaginaClientes::listaCargada);
        QVERIFY(a.app->navigator()->pop());
        QVERIFY(cargada.wait(kEsperaLarga));
        QCOMPARE(a.page->modelo()->mostrada(0).value("empresa").toString(), QStringLiteral("Ríos Import"));
    }

    // A sender deleted meanwhile: the save reaches no row and says so.
    void saveOfAGoneSenderFails() {
        const Empresa e = empresa({{"pais_operacion", "Estados Unidos"}});
        const QString id = emisor(e.company.id, "Elena", {{"email", "elena@x.test"}});
        auto a = abrir<EmisoresScreen>(e.admin);
        DetalleEmisorScreen *detalle = abrirDetalle<DetalleEmisorScreen>(a, id);
        QVERIFY(detalle);
        // Deleted directly in the database while the detail is open, so the page still holds a
        // sender that no longer exists and has no way to notice before it saves.
        QVERIFY(backend.exec("delete from emisores where id = ?::uuid", {id}));
        // The same button serves both steps: the first press starts editing, the second one saves.
        tocar(detalle->botonEditar());
        teclear(detalle->nombre(), QStringLiteral("Elena María"));
        const qsizetype marca = Ui::snackMark();
        tocar(detalle->botonEditar());
        QCOMPARE(cerrarError(), QStringLiteral("Error al actualizar emisor: ") + ResultadoClientes::kSinFila);
        // An update that matches no row is not an error for the database, so the page has to look
        // at the result itself. No message of success may appear beside the dialog.
        QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));
        QCOMPARE(detalle->nombre()->text(), QStringLiteral("Elena María")); // what was typed stays
    }

    void detailValidatorsAndRequiredFields_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("email");
        // The text expected beside the e-mail field, or empty when no error may show. The dialog
        // column works the same way for the missing required fields; with both empty the save must
        // go through.
        QTest::addColumn<QString>("errorEmail");
        QTest::addColumn<QString>("dialogo");
        QTest::newRow("no e-mail") << "Elena"
                                   << ""
                                   << "El email es obligatorio"
                                   << "";
        QTest::newRow("no dot") << "Elena"
                                << "elena@x"
                                << "Ingresa un email válido"
                                << "";
        QTest::newRow("no at") << "Elena"
                               << "elena.x"
                               << "Ingresa un email válido"
                               << "";
        // The check asks for an "@" and a dot but not for their order, so "a.b@c" is accepted and
        // stored. The two rows above each lack one of the two characters.
        QTest::newRow("dot before at is fine") << "Elena"
                                               << "a.b@c"
                                               << ""
                                               << "";
        // The e-mail is valid here, so the missing name alone brings up the dialog and the e-mail
        // field stays without an error.
        QTest::newRow("no name") << ""
                                 << "elena@x.test"
                                 << ""
                                 << "Por favor completa los campos obligatorios";
    }
    void detailValidatorsAndRequiredFields() {
        QFETCH(QString, nombre);
        QFETCH(QString, email);
        QFETCH(QString, errorEmail);
        QFETCH(QString, dialogo);
        const Empresa e = empresa({{"pais_operacion", "Estados Unidos"}});
        const QString id = emisor(e.company.id, "Original", {{"email", "original@x.test"}});
        auto a = abrir<EmisoresScreen>(e.admin);
        DetalleEmisorScreen *detalle = abrirDetalle<DetalleEmisorScreen>(a, id);
        QVERIFY(detalle);
        tocar(detalle->botonEditar());
        teclear(detalle->nombre(), nombre);
        teclear(detalle->email(), email);
        tocar(detalle->botonEditar());
        // Pressing save leaves edit mode in every row, also in those where the input is refused.
        QVERIFY(!detalle->editando());
        // A hidden label may still hold a text, so it counts as no error unless it is visible.
        QCOMPARE(detalle->errorEmail()->isVisible() ? detalle->errorEmail()->text() : QString(), errorEmail);
        if (!dialogo.isEmpty())
            QCOMPARE(cerrarError(), dialogo);
        if (errorEmail.isEmpty() && dialogo.isEmpty()) {
            // The new e-mail is looked for repeatedly, because the write may still be on its way
            // when the button press returns.
            QTRY_COMPARE(fila(QStringLiteral("emisores"), id).value("email").toString(), email);
            return;
        }
        // Before claiming that nothing was saved, the test lets any outstanding request finish;
        // otherwise a wrongly sent update could arrive just after the read.
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(fila(QStringLiteral("emisores"), id).value("email").toString(), QStringLiteral("original@x.test"));
    }

    // Delivered and pending orders of the sender's name within the company; other states and companies count in
    // neither card.
    void detailStatistics() {
        const Empresa e = empresa({{"pais_operacion", "Estados Unidos"}});
        const Empresa otra = empresa();
        const QString id = emisor(e.company.id, "Elena Ríos", {{"email", "elena@x.test"}});
        // These orders carry the sender's name and no id, so they count only if the statistics go
        // by name. Two are delivered; of the other four states two count as pending and two appear
        // in neither card, which gives the 2 and 2 below.
        for (const QString &estado : {"ENTREGADO", "ENTREGADO", "POR ENVIAR", "EN TRANSITO", "EN REPARTO", "ATRASADO"})
            insertarOrden(e.company.id, {{"emisor_nombre", "Elena Ríos"}, {"estado", estado}});
        // Same name and a delivered state, but in another company. If it were counted, the first
        // card would show 3.
        insertarOrden(otra.company.id, {{"emisor_nombre", "Elena Ríos"}, {"estado", "ENTREGADO"}});
        auto a = abrir<EmisoresScreen>(e.admin);
        DetalleEmisorScreen *detalle = abrirDetalle<DetalleEmisorScreen>(a, id);
        QVERIFY(detalle);
        // The cards are read only once loading has ended, with the long time limit, because the
        // figures come from requests separate from the one for the sender.
        QTRY_VERIFY_WITH_TIMEOUT(!detalle->cargandoEstadisticas(), kEsperaLarga);
        QTRY_COMPARE(detalle->valorEntregadas()->text(), QStringLiteral("2"));
        QTRY_COMPARE(detalle->valorPendientes()->text(), QStringLiteral("2"));
        QCOMPARE(detalle->avatar()->letra(), QStringLiteral("E"));
        // The fields stay disabled until the edit button is pressed.
        QVERIFY(detalle->nombre()->isEnabled() == false);
        guardarImagen(a.app->window(), QStringLiteral("detalle_emisor"));
    }

    void screenshots() {
        const Empresa e = empresa();
        const QString t = e.company.id;
        emisor(t, "María González",
               {{"email", "maria@correo.test"},
                {"telefono", "3055551001"},
                {"direccion", "850 NW 42nd Ave"},
                {"empresa", "MG Envíos"}});
        emisor(t, "José Martínez", {{"email", "jose@correo.test"}, {"telefono", "7865551002"}});
        // One sender without an e-mail, so that the picture also shows a row with a missing value.
        emisor(t, "Ana Pérez", {{"telefono", "2015551003"}});
        auto a = abrir<EmisoresScreen>(e.admin);
        // The list as staff first see it: the company's senders, each row whole in a usual desktop window.
        QStringList nombres = mostrados(a.page->modelo());
        // No creation times are given here, so the order of the three rows is not fixed by the
        // test. Sorting makes the comparison one of content only.
        nombres.sort();
        QCOMPARE(nombres, (QStringList{"Ana Pérez", "José Martínez", "María González"}));
        QCOMPARE(a.page->lineaConteo()->text(), QStringLiteral("3 emisores encontrados"));
        // The helper returns what cannot be seen whole, with the number of rows to look at; an
        // empty list is the pass. It is retried until the layout has settled, and only then is the
        // picture taken.
        QTRY_COMPARE(loQueNoSeVe(a, 3), QStringList());
        guardarImagen(a.app->window(), QStringLiteral("emisores"));
        // The create form takes the list's place: every field, its hints and its buttons show whole.
        tocar(a.page->botonFormulario());
        QTRY_VERIFY(a.page->botonCrear()->isVisible());
        QVERIFY(!a.page->tabla()->isVisible());
        // With the form open the table is hidden, so no rows are asked for and only the form is
        // examined.
        QTRY_COMPARE(loQueNoSeVe(a, 0), QStringList());
        guardarImagen(a.app->window(), QStringLiteral("emisores_formulario"));
    }
};

// The class is defined in this source file and uses Q_OBJECT, so its generated moc code has to be
// included at the end, after the class definition.
QUENZAR_TEST_MAIN(TestEmisoresScreen)
#include "tst_emisores_screen.moc"
