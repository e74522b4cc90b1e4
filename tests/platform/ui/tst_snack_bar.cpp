#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "support/fake_clock.h"
#include "support/raw_text.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

class TestSnackBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void kindsHaveTheirColours_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("color");
        QTest::newRow("success green") << int(SnackKind::Success) << QColor(0x43, 0xA0, 0x47);
        QTest::newRow("error red") << int(SnackKind::Error) << QColor(0xE5, 0x39, 0x35);
        QTest::newRow("warning orange") << int(SnackKind::Warning) << QColor(0xFB, 0x8C, 0x00);
        QTest::newRow("plain dark") << int(SnackKind::Plain) << QColor(0x32, 0x32, 0x32);
    }

    void kindsHaveTheirColours() {
        QFETCH(int, kind);
        QFETCH(QColor, color);
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEsperaLarga));
        SnackBar *bar = SnackBar::show(&window, "Guardado", SnackKind(kind), 2s);
        QVERIFY(bar);
        QCOMPARE(bar->kind(), SnackKind(kind));
        // The bar is really painted in its colour: sample the middle of its left edge.
        const QImage image = window.grab().toImage();
        const QPoint probe(bar->geometry().left() + 4, bar->geometry().center().y());
        const QColor painted = image.pixelColor(probe);
        QVERIFY2(qAbs(painted.red() - color.red()) < 12 && qAbs(painted.green() - color.green()) < 12 &&
                     qAbs(painted.blue() - color.blue()) < 12,
                 qPrintable(painted.name()));
    }

    // The suite's watch over what users read: a bar (or any label) that paints the backend's own text is seen, with
    // the test function that showed it; a Spanish sentence passes.
    void theSuiteSeesABarWithTheBackendsText() {
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEsperaLarga));
        esperarTextosCrudos(true);
        SnackBar::show(&window, "Error al guardar: No tienes permiso para hacer esta operación.", SnackKind::Error, 2s);
        SnackBar::show(&window,
                       "Error al guardar: PostgrestException(message: permission denied for table ordenes, code: "
                       "42501, details: null, hint: null)",
                       SnackKind::Error, 2s);
        SnackBar::current(&window)->dismiss();
        QTRY_COMPARE(textosCrudosVistos().size(), 1);
        esperarTextosCrudos(false);
        QVERIFY(textosCrudosVistos().first().startsWith("theSuiteSeesABarWithTheBackendsText: Error al guardar: "
                                                        "PostgrestException("));
        olvidarTextosCrudos();
    }

    // The watch reads every place a text is shown, not labels alone, in any letter case, and knows the texts of
    // Qt's and the system's own failures.
    void theSuiteSeesRawTextsWhereverShown_data() {
        QTest::addColumn<QString>("donde");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("crudo");
        QTest::newRow("a label, a file's text") << "label"
                                                << "❌ Error al procesar la foto: Permission denied" << true;
        QTest::newRow("a tool tip") << "tooltip"
                                    << "No se pudo leer: No such file or directory" << true;
        QTest::newRow("a text field") << "campo"
                                      << "Unsupported image format" << true;
        QTest::newRow("a multi-line field") << "area"
                                            << "error: PERMISSION DENIED for table tenants" << true;
        QTest::newRow("a button") << "boton"
                                  << "Could not open the camera" << true;
        QTest::newRow("a Spanish sentence") << "label"
                                            << "No se pudo leer la imagen elegida; elige otra imagen" << false;
    }
    void theSuiteSeesRawTextsWhereverShown() {
        QFETCH(QString, donde);
        QFETCH(QString, texto);
        QFETCH(bool, crudo);
        QWidget window;
        window.resize(400, 300);
        auto *layout = new QVBoxLayout(&window);
        QWidget *w = nullptr;
        if (donde == QLatin1String("label")) {
            w = new QLabel(texto);
        } else if (donde == QLatin1String("tooltip")) {
            w = new QLabel(QStringLiteral("Logo"));
            w->setToolTip(texto);
        } else if (donde == QLatin1String("campo")) {
            w = new QLineEdit(texto);
        } else if (donde == QLatin1String("area")) {
            w = new QPlainTextEdit(texto);
        } else {
            w = new QPushButton(texto);
        }
        layout->addWidget(w);
        esperarTextosCrudos(true);
        olvidarTextosCrudos();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        w->repaint();
        const bool visto = QTest::qWaitFor([] { return !textosCrudosVistos().isEmpty(); }, crudo ? kEsperaLarga : 0);
        esperarTextosCrudos(false);
        const QStringList vistos = textosCrudosVistos();
        olvidarTextosCrudos();
        QCOMPARE(visto, crudo);
        if (crudo)
            QVERIFY2(vistos.first().endsWith(texto), qPrintable(vistos.first()));
    }

    void staysForItsDurationOnTheClock() {
        FakeClock fake;
        QWidget window;
        window.resize(600, 400);
        window.show();
        SnackBar::show(&window, "Error al guardar: x", SnackKind::Error, 3s);
        fake.advance(2999ms);
        QVERIFY(SnackBar::current(&window));
        QCOMPARE(SnackBar::current(&window)->text(), QStringLiteral("Error al guardar: x"));
        fake.advance(1ms);
        QVERIFY(!SnackBar::current(&window));
    }

    // Messages wait in line: each is shown for its own time, the next one after it, in the order they came.
    void messagesWaitTheirTurn() {
        FakeClock fake;
        QWidget window;
        window.resize(600, 400);
        window.show();
        SnackBar::show(&window, "⚠️ 2 orden(es) entregada(s) fueron excluidas de la acción", SnackKind::Warning,
                       3s);
        fake.advance(1s);
        SnackBar::show(&window, "segundo", SnackKind::Success, 2s);
        SnackBar::show(&window, "tercero", SnackKind::Error, 2s);
        QCOMPARE(SnackBar::current(&window)->kind(), SnackKind::Warning);
        QCOMPARE(SnackBar::inLine(&window).size(), 3);
        QVERIFY(SnackBar::inLine(&window).at(1)->isHidden());
        fake.advance(1999ms);
        QCOMPARE(SnackBar::current(&window)->kind(), SnackKind::Warning);
        fake.advance(1ms);
        QCOMPARE(SnackBar::current(&window)->text(), QStringLiteral("segundo"));
        QVERIFY(SnackBar::current(&window)->isVisible());
        // Its own two seconds, counted from when it was shown.
        fake.advance(1999ms);
        QCOMPARE(SnackBar::current(&window)->text(), QStringLiteral("segundo"));
        fake.advance(1ms);
        QCOMPARE(SnackBar::current(&window)->text(), QStringLiteral("tercero"));
        fake.advance(2s);
        QVERIFY(!SnackBar::current(&window));
        QVERIFY(SnackBar::inLine(&window).isEmpty());
        QTRY_COMPARE(window.findChildren<SnackBar *>().size(), 0);
    }

    // The same message again does not wait behind itself: the shown one gets its time again.
    void aRepeatedMessageIsNotQueuedTwice() {
        FakeClock fake;
        QWidget window;
        window.resize(600, 400);
        window.show();
        SnackBar::show(&window, "Error al guardar: x", SnackKind::Error, 2s);
        fake.advance(1500ms);
        SnackBar::show(&window, "Error al guardar: x", SnackKind::Error, 2s);
        QCOMPARE(SnackBar::inLine(&window).size(), 1);
        fake.advance(1500ms);
        QCOMPARE(SnackBar::current(&window)->text(), QStringLiteral("Error al guardar: x"));
        fake.advance(500ms);
        QVERIFY(!SnackBar::current(&window));
    }

    // Dismissing the shown bar brings the next one at once.
    void dismissShowsTheNext() {
        FakeClock fake;
        QWidget window;
        window.resize(600, 400);
        window.show();
        SnackBar *primero = SnackBar::show(&window, "primero", SnackKind::Plain, 5s);
        SnackBar::show(&window, "segundo", SnackKind::Plain, 5s);
        primero->dismiss();
        QCOMPARE(SnackBar::current(&window)->text(), QStringLiteral("segundo"));
        QVERIFY(SnackBar::current(&window)->isVisible());
    }

    // A message goes with its trail of pages: a new trail (a menu's section, the sign-out: every page replaced)
    // ends it, the message still waiting its turn too; a step along the trail (a pop, a replacement by the page it
    // leads to: "Orden creada" on the way back to the orders; a page opened over it, as the board opens its location
    // notice by itself) hands it to the page shown, where it stands in that page's area.
    void goesWithItsPage_data() {
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<bool>("sigue"); // still shown, on the page now on top
        QTest::newRow("a page opened over it") << "push" << true;
        QTest::newRow("its page popped") << "pop" << true;
        QTest::newRow("its page replaced") << "replace" << true;
        QTest::newRow("a new trail") << "trail" << false;
        QTest::newRow("a section of the page's own menu") << "section" << false;
    }
    void goesWithItsPage() {
        QFETCH(QString, cambio);
        QFETCH(bool, sigue);
        FakeClock fake;
        NavigatorHost host;
        host.resize(1100, 750);
        Navigator *nav = host.navigator();
        // The page below has a menu beside its area, as the shell has.
        auto *abajo = new QWidget;
        auto *fila = new QHBoxLayout(abajo);
        fila->setContentsMargins(0, 0, 0, 0);
        auto *menu = new QWidget(abajo);
        menu->setFixedWidth(280);
        auto *area = new QWidget(abajo);
        SnackBar::setPageArea(area);
        fila->addWidget(menu);
        fila->addWidget(area, 1);
        nav->pushReplacement(abajo, Transition::None);
        auto *arriba = new QWidget;
        if (cambio == QLatin1String("pop"))
            nav->push(arriba, Transition::None);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host, kEsperaLarga));
        QWidget *suPagina = nav->current();
        SnackBar *bar = SnackBar::show(suPagina, "Emisor eliminado exitosamente", SnackKind::Success, 5s);
        QPointer<SnackBar> enEspera = SnackBar::show(suPagina, "Otro mensaje", SnackKind::Plain, 5s);
        QPointer<SnackBar> mostrado = bar;
        QVERIFY(enEspera && enEspera->isWaiting());
        if (cambio == QLatin1String("push"))
            nav->push(arriba, Transition::None);
        else if (cambio == QLatin1String("pop"))
            QVERIFY(nav->pop());
        else if (cambio == QLatin1String("replace"))
            nav->pushReplacement(abajo = new QWidget, Transition::None);
        else if (cambio == QLatin1String("section"))
            SnackBar::endTrail(area);
        else
            nav->pushAndRemoveAll(abajo = new QWidget, Transition::None);
        if (!sigue) {
            QTRY_VERIFY(!mostrado || !mostrado->isVisible());
            QTRY_VERIFY(!enEspera);
            QVERIFY(!SnackBar::current(&host));
            return;
        }
        QVERIFY(mostrado && mostrado->isVisible());
        QCOMPARE(SnackBar::current(&host), mostrado.data());
        // In the area of the page shown: beside the menu after a pop, across a plain page otherwise.
        QWidget *zona = cambio == QLatin1String("pop") ? area : nav->current();
        const QRect dondeZona(zona->mapTo(&host, QPoint(0, 0)), zona->size());
        QTRY_VERIFY2(dondeZona.contains(mostrado->geometry()), qPrintable(QStringLiteral("%1,%2 %3×%4")
                                                                              .arg(mostrado->x())
                                                                              .arg(mostrado->y())
                                                                              .arg(mostrado->width())
                                                                              .arg(mostrado->height())));
        QVERIFY(enEspera);
    }

    // Beside a menu, at every width: the bar lies in its page's area, centred there, never over the menu (below
    // about 1250 px it lay over the shell's menu, centred on the window).
    void standsInItsPagesArea_data() {
        QTest::addColumn<int>("ancho");
        for (int ancho : {1024, 1100, 1280, 1440})
            QTest::newRow(qPrintable(QString::number(ancho))) << ancho;
    }
    void standsInItsPagesArea() {
        QFETCH(int, ancho);
        NavigatorHost host;
        host.resize(ancho, 750);
        auto *pagina = new QWidget;
        auto *fila = new QHBoxLayout(pagina);
        fila->setContentsMargins(0, 0, 0, 0);
        auto *menu = new QWidget(pagina);
        menu->setFixedWidth(280);
        auto *area = new QWidget(pagina);
        SnackBar::setPageArea(area);
        auto *boton = new QPushButton("Eliminar", area);
        fila->addWidget(menu);
        fila->addWidget(area, 1);
        host.navigator()->pushReplacement(pagina, Transition::None);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host, kEsperaLarga));
        // Shown for a widget inside the page, and for the page's own shell, alike.
        for (QWidget *ancla : {static_cast<QWidget *>(boton), pagina}) {
            SnackBar *bar = SnackBar::show(ancla, "Emisor eliminado exitosamente", SnackKind::Success, 3s);
            const QRect zona(area->mapTo(&host, QPoint(0, 0)), area->size());
            QVERIFY2(zona.contains(bar->geometry()), qPrintable(QString::number(bar->x())));
            QVERIFY(!bar->geometry().intersects(QRect(menu->mapTo(&host, QPoint(0, 0)), menu->size())));
            QVERIFY(std::abs(bar->geometry().center().x() - zona.center().x()) <= 1);
            bar->dismiss();
        }
    }

    void sitsAtTheBottomOfTheMainWindowNeverInADialog() {
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEsperaLarga));
        auto *dialog = new MessageDialog(&window, "Confirmar", "¿Seguro?");
        QPushButton *ok = dialog->addButton("Aceptar", QDialog::Accepted, true);
        dialog->show();
        SnackBar *bar = SnackBar::show(ok, "desde el diálogo", SnackKind::Warning, 2s);
        QCOMPARE(bar->parentWidget(), &window);
        QVERIFY(dialog->findChildren<SnackBar *>().isEmpty());
        QVERIFY(bar->geometry().bottom() < window.height());
        QVERIFY(bar->geometry().top() > window.height() / 2);
        // It follows the window when the window changes size.
        window.resize(800, 700);
        QTRY_VERIFY(bar->geometry().top() > 350);
        delete dialog;
    }

    // A notice never covers a field the user types into: a message field at the bottom (a conversation, a
    // ticket's reply) keeps the bar above it, also a field that appears or moves while the bar is up; a field
    // that is read only, hidden or scrolled out of its box does not move it.
    void neverCoversAField_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<bool>("esquiva");
        QTest::newRow("line edit") << "line" << true;
        QTest::newRow("text edit") << "text" << true;
        QTest::newRow("read-only text") << "readonly" << false;
        QTest::newRow("hidden field") << "hidden" << false;
    }

    void neverCoversAField() {
        QFETCH(QString, campo);
        QFETCH(bool, esquiva);
        QWidget window;
        window.resize(412, 860);
        QWidget *field = nullptr;
        if (campo == "line") {
            field = new QLineEdit(&window);
        } else {
            auto *text = new QPlainTextEdit(&window);
            text->setReadOnly(campo == "readonly");
            field = text;
        }
        field->setGeometry(16, 860 - 56, 380, 40);
        field->setVisible(campo != "hidden");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEsperaLarga));
        const QRect atBottom =
            SnackBar::show(&window, "Nuevo mensaje de Administrador", SnackKind::Info, 3s)->geometry();
        SnackBar *bar = SnackBar::current(&window);
        if (esquiva) {
            QVERIFY2(!bar->geometry().intersects(field->geometry()), qPrintable(QString::number(bar->y())));
            QVERIFY(bar->geometry().bottom() < field->geometry().top());
            QVERIFY(bar->geometry().top() > window.height() / 2); // just above the field, not far away
        } else {
            QCOMPARE(bar->geometry().bottom(), window.height() - 16 - 1);
        }
        // A field that comes up under the shown bar (a reply field replacing a banner) moves it out of the way.
        auto *later = new QLineEdit(&window);
        later->setGeometry(16, atBottom.top() - 4, 380, 40);
        later->show();
        QTRY_VERIFY(!bar->geometry().intersects(later->geometry()));
        QVERIFY(!esquiva || !bar->geometry().intersects(field->geometry()));
    }

    // A field scrolled out of its box covers nothing: the bar stays at the bottom.
    void aFieldScrolledAwayDoesNotMoveIt() {
        QWidget window;
        window.resize(600, 400);
        auto *area = new QScrollArea(&window);
        area->setGeometry(0, 0, 600, 200);
        auto *content = new QWidget;
        content->resize(580, 1000);
        auto *field = new QLineEdit(content);
        field->setGeometry(10, 900, 300, 40);
        area->setWidget(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEsperaLarga));
        SnackBar *bar = SnackBar::show(&window, "Guardado", SnackKind::Success, 3s);
        QCOMPARE(bar->geometry().bottom(), window.height() - 16 - 1);
    }
};

QUENZAR_TEST_MAIN(TestSnackBar)
#include "tst_snack_bar.moc"
