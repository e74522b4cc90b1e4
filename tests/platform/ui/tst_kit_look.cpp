// What the kit draws stays legible wherever a page puts it: a text field's context menu under any style sheet
// set above it, an icon button's icon under the mouse and while pressed, on any bar, and a drop-down's entries in
// every state.
#include "platform/ui/cards.h"
#include "platform/ui/icons.h"
#include "platform/ui/menu_look.h"
#include "platform/ui/theme.h"
#include "support/legibility.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

// Each test builds its own page on the stack, has it painted and judges the pixels through the
// Legibility and Pictures helpers. No state passes from one test to another, and the page deletes
// the child widgets when the test ends. A slot ending in _data feeds its rows to the slot of the
// same name, which runs once per row.
class TestKitLook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every kind of text field, under a page whose sheet reaches the menus its fields make: each enabled entry
    // stands out from the menu's background as the screen shows it.
    void contextMenusAreLegible_data() {
        QTest::addColumn<QString>("hoja"); // the sheet of the page that holds the fields
        QTest::newRow("no sheet") << "";
        QTest::newRow("a transparent page, as the orders page's row") << "background: transparent;";
        QTest::newRow("a dark bar's colours") << "QWidget { background: #37474F; color: white; }";
        QTest::newRow("white text for a dark card") << "color: white;";
        QTest::newRow("black text on black") << "* { background: black; color: black; }";
        QTest::newRow("a menu rule of the page's own") << "QMenu { background: #212121; color: #212121; }";
    }
    // One page holds six fields, and the context menu of each is opened in turn. Problems are
    // gathered over all the fields and checked at the end, so that one failing run names every bad
    // entry instead of stopping at the first field.
    void contextMenusAreLegible() {
        QFETCH(QString, hoja);
        QWidget pagina;
        // A widget's sheet also applies to its descendants, which is how it reaches the menus the
        // fields create as their children.
        pagina.setStyleSheet(hoja);
        auto *layout = new QVBoxLayout(&pagina);
        auto *linea = new QLineEdit(QStringLiteral("Envíos del Caribe"), &pagina);
        linea->setObjectName(QStringLiteral("busqueda"));
        linea->selectAll(); // "Cortar", "Copiar" and "Borrar" enabled
        auto *soloLectura = new QLineEdit(QStringLiteral("solo lectura"), &pagina);
        // Nothing is selected in this field, so its menu differs from the first one's: it cannot
        // cut or copy, but "select all" stays enabled.
        soloLectura->setReadOnly(true);
        auto *texto = new QTextEdit(QStringLiteral("Una nota"), &pagina);
        // As in the first line edit, the selection enables cut and copy; disabled entries would
        // not be counted below.
        texto->selectAll();
        auto *plano = new QPlainTextEdit(QStringLiteral("Otra nota"), &pagina);
        plano->selectAll();
        auto *numero = new QSpinBox(&pagina);
        numero->setValue(3);
        auto *fecha = new QDateEdit(QDate(2025, 12, 5), &pagina);
        for (QWidget *w : std::initializer_list<QWidget *>{linea, soloLectura, texto, plano, numero, fecha})
            layout->addWidget(w);
        pagina.resize(400, 500);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina, kEsperaLarga));
        const QList<QWidget *> campos = Legibility::textFields(&pagina);
        // One result for each field added above. The spin box and the date edit each own an inner
        // line edit, so a search that took both the box and its editor would give 8.
        QCOMPARE(campos.size(), 6);
        QStringList faltas;
        for (QWidget *campo : campos) {
            // Counts the entries that can be chosen, leaving out separators. Without this count a
            // menu that came up empty would report no problems and pass.
            int entradas = 0;
            // The menu is measured and counted inside the callback, and nothing keeps its pointer
            // afterwards. A false return fails the row with the class of the field concerned.
            QVERIFY2(Legibility::withContextMenu(campo,
                                                 [&](QMenu *menu) {
                                                     faltas << Legibility::menuProblems(menu);
                                                     for (QAction *a : menu->actions())
                                                         entradas += a->isEnabled() && !a->isSeparator();
                                                 }),
                     campo->metaObject()->className());
            QVERIFY2(entradas > 0, campo->metaObject()->className());
        }
        QVERIFY2(faltas.isEmpty(), qPrintable(faltas.join(QLatin1Char('\n'))));
    }

    // A menu the program styles keeps its own rules on top of the kit's look.
    void aMenusOwnRulesStillApply() {
        QWidget pagina;
        pagina.setStyleSheet(QStringLiteral("background: transparent;"));
        pagina.resize(300, 200);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina, kEsperaLarga));
        auto *menu = new QMenu(&pagina);
        menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 24px 0 12px; }"));
        QAction *editar = menu->addAction(QStringLiteral("Editar Empresa"));
        menu->popup(pagina.mapToGlobal(QPoint(10, 10)));
        // popup() returns before the window is on screen, and the menu may have no native window
        // yet, so the handle is tested before it is used.
        QTRY_VERIFY(menu->windowHandle() && menu->windowHandle()->isExposed());
        // Paints at once instead of waiting for the event loop, so the measurements that follow
        // see the finished menu.
        menu->repaint();
        // The rule asks for 48 px with no vertical padding, so a row lower than 48 means that the
        // menu's own sheet was lost.
        QVERIFY(menu->actionGeometry(editar).height() >= 48);
        // Read while the menu is open but verified after close(), because a failing QVERIFY2
        // leaves the function on the spot.
        const QStringList faltas = Legibility::menuProblems(menu);
        menu->close();
        QVERIFY2(faltas.isEmpty(), qPrintable(faltas.join(QLatin1Char('\n'))));
    }

    // A menu shown once and given another sheet of its own afterwards (a page that restyles its menu, or clears
    // its sheet) keeps the look: under a page whose sheet draws black on black its entries still stand out.
    void aMenuKeepsItsLookWhenItsSheetChanges_data() {
        QTest::addColumn<QString>("nueva"); // the menu's own sheet, set after it was shown
        QTest::newRow("a sheet of its own") << "QMenu::item { padding: 8px 40px 8px 16px; }";
        // An empty sheet takes away the menu's own rules, so nothing set by the test is left to
        // stand between the page's black and the entries.
        QTest::newRow("its sheet cleared") << "";
        QTest::newRow("the look alone") << MenuLook::styleSheet();
    }
    // The same menu object is shown twice, with the new sheet set in between. Creating a second
    // menu would miss the case, as it would never have been shown with the earlier sheet.
    void aMenuKeepsItsLookWhenItsSheetChanges() {
        QFETCH(QString, nueva);
        QWidget pagina;
        // Text and background are equal here, so an entry that falls back to the page's colours
        // has no contrast at all and cannot pass by luck.
        pagina.setStyleSheet(QStringLiteral("* { background: black; color: black; }"));
        pagina.resize(300, 200);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina, kEsperaLarga));
        auto *menu = new QMenu(&pagina);
        menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 32px; }"));
        menu->addAction(QStringLiteral("Editar Empresa"));
        menu->addAction(QStringLiteral("Ver Usuarios"));
        // Shows the menu, measures it and closes it again, so that the next call starts from a
        // hidden menu. A menu that does not show is reported as one more problem, because QVERIFY
        // leaves with a bare return and cannot be used in a lambda that returns a list.
        const auto faltasAlMostrar = [&] {
            menu->popup(pagina.mapToGlobal(QPoint(10, 10)));
            if (!QTest::qWaitFor([&] { return menu->windowHandle() && menu->windowHandle()->isExposed(); },
                                 kEsperaLarga))
                return QStringList{QStringLiteral("the menu did not show")};
            menu->repaint();
            const QStringList faltas = Legibility::menuProblems(menu);
            menu->close();
            return faltas;
        };
        // The first showing has to be legible too; otherwise a failure after the change could not
        // be blamed on the new sheet.
        QStringList faltas = faltasAlMostrar();
        QVERIFY2(faltas.isEmpty(), qPrintable(faltas.join(QLatin1Char('\n'))));
        menu->setStyleSheet(nueva);
        faltas = faltasAlMostrar();
        QVERIFY2(faltas.isEmpty(), qPrintable(faltas.join(QLatin1Char('\n'))));
    }

    // A light icon on a coloured bar and a dark one on the page, under the mouse and while pressed: the icon keeps
    // most of its contrast with what lies around it, or enough to read (Fusion's pale panel swallowed a white one).
    void iconsStayVisibleUnderTheMouse_data() {
        QTest::addColumn<QString>("hojaBarra"); // the bar's sheet; empty: its palette colours it
        QTest::addColumn<QColor>("fondo");
        QTest::addColumn<QString>("icono");
        QTest::addColumn<QColor>("color");
        QTest::newRow("back arrow on a bar coloured by its sheet (the phone's chat list)")
            << "#barra { background: #37474F; } QLabel { color: white; }" << QColor(0x37, 0x47, 0x4F) << "arrow_back"
            << QColor(Qt::white);
        QTest::newRow("save action on a bar coloured by its palette (a courier's detail, editing)")
            << "" << QColor(0x19, 0x76, 0xD2) << "save" << QColor(Qt::white);
        QTest::newRow("grey back arrow on the grey page")
            << "" << QColor(0xF5, 0xF5, 0xF5) << "arrow_back" << QColor(0x42, 0x42, 0x42);
    }
    // Measures the icon at rest, under the mouse and pressed, and compares the last two with the
    // first. The bar gets its colour from a sheet or from its palette, depending on the row.
    void iconsStayVisibleUnderTheMouse() {
        QFETCH(QString, hojaBarra);
        QFETCH(QColor, fondo);
        QFETCH(QString, icono);
        QFETCH(QColor, color);
        QWidget pagina;
        auto *columna = new QVBoxLayout(&pagina);
        auto *barra = new QWidget(&pagina);
        // The selector #barra in the first row's sheet matches this name; under another name the
        // bar would stay uncoloured.
        barra->setObjectName(QStringLiteral("barra"));
        if (hojaBarra.isEmpty()) {
            // A child widget does not paint its palette's window colour unless it is told to fill
            // its background.
            barra->setAutoFillBackground(true);
            QPalette p = barra->palette();
            p.setColor(QPalette::Window, fondo);
            barra->setPalette(p);
        } else {
            // Makes the style paint the background that the sheet gives to this plain widget.
            barra->setAttribute(Qt::WA_StyledBackground);
            barra->setStyleSheet(hojaBarra);
        }
        auto *fila = new QHBoxLayout(barra);
        auto *boton = new QToolButton(barra);
        // An auto-raised button draws its panel just under the mouse or while pressed, which is
        // the change this test measures.
        boton->setAutoRaise(true);
        boton->setIcon(Icons::icon(icono, color, 22));
        boton->setIconSize(QSize(22, 22));
        fila->addWidget(boton);
        fila->addStretch();
        columna->addWidget(barra);
        columna->addStretch();
        pagina.resize(360, 200);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina, kEsperaLarga));
        // Tests the finder as well: an auto-raised tool button with an icon and no text has to be
        // in its list.
        QVERIFY(Legibility::iconButtons(&pagina).contains(boton));

        const Legibility::IconContrast medido = Legibility::iconContrast(boton);
        // The resting contrast is the yardstick for the two later checks, so it must be good in
        // itself; an icon already faint at rest would make them meaningless.
        QVERIFY2(medido.plain > 4, qPrintable(QString::number(medido.plain)));
        QVERIFY2(Legibility::stillShows(medido.plain, medido.hovered),
                 qPrintable(QStringLiteral("%1 without the mouse, %2 under it").arg(medido.plain).arg(medido.hovered)));

        // Pressed and held.
        QRect zona(QPoint(), boton->iconSize());
        // The icon's 22 by 22 square is centred in the button first and moved to page coordinates
        // next; mapTo() needs the corner in button coordinates, so the order matters.
        zona.moveCenter(boton->rect().center());
        zona.moveTopLeft(boton->mapTo(&pagina, zona.topLeft()));
        // The pointer goes over the button before the press, as with a real mouse, so the pressed
        // look includes the hover.
        QTest::mouseMove(boton, boton->rect().center());
        QTest::mousePress(boton, Qt::LeftButton, {}, boton->rect().center());
        // Makes sure that the press arrived; otherwise the picture below would show the button
        // merely hovered.
        QVERIFY(boton->isDown());
        // Grabbed from the page and not from the button, so the bar's colour behind the
        // transparent parts is in the picture. This has to come between the press and the release.
        const double apretado = Legibility::spread(pagina.grab(zona).toImage(), QRect(QPoint(), zona.size()));
        QTest::mouseRelease(boton, Qt::LeftButton, {}, boton->rect().center());
        QVERIFY2(Legibility::stillShows(medido.plain, apretado),
                 qPrintable(QStringLiteral("%1 without the mouse, %2 pressed").arg(medido.plain).arg(apretado)));
    }

    // Three looks by two ways of reaching an entry give six rows.
    void dropDownEntriesShowTheirText_data() {
        QTest::addColumn<QString>("hoja");
        QTest::addColumn<QString>("estado");
        // In the third look the page's rule stands in front of the kit's within a single sheet,
        // because the test sets the whole text on the drop-down itself.
        for (const auto &[nombre, hoja] :
             {std::pair{"the kit's drop-down", Theme::dropDown()},
              std::pair{"one framed in red", Theme::dropDown(QColor(0xE5, 0x39, 0x35), 2)},
              std::pair{"one under a page's sheet",
                        QStringLiteral("QWidget { color: #212121; }") + Theme::dropDown()}}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, under the pointer").arg(QString::fromUtf8(nombre))))
                << hoja << "puntero";
            QTest::newRow(qPrintable(QStringLiteral("%1, reached by a typed letter").arg(QString::fromUtf8(nombre))))
                << hoja << "letra";
        }
    }

    // Every entry of an open drop-down shows its text as the screen shows the list: the plain ones, and the one under
    // the pointer or reached by a typed letter (the one about to be picked), which the kit's look drew as an empty box.
    void dropDownEntriesShowTheirText() {
        QFETCH(QString, hoja);
        QFETCH(QString, estado);
        QWidget pagina;
        auto *columna = new QVBoxLayout(&pagina);
        auto *combo = new QComboBox(&pagina);
        combo->setStyleSheet(hoja);
        const QStringList provincias{QStringLiteral("Pinar del Río"), QStringLiteral("Artemisa"),
                                     QStringLiteral("La Habana"),     QStringLiteral("Mayabeque"),
                                     QStringLiteral("Matanzas"),      QStringLiteral("Cienfuegos")};
        combo->addItems(provincias);
        columna->addWidget(combo);
        columna->addStretch();
        pagina.resize(360, 420);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina));
        combo->showPopup();
        QAbstractItemView *lista = combo->view();
        // The open list lives in a popup window of its own, so the mouse moves, the coordinates
        // and the screen picture below refer to that window and not to the page.
        QWidget *ventana = lista->window();
        QVERIFY(QTest::qWaitForWindowExposed(ventana));
        int fila = -1;
        if (estado == QLatin1String("puntero")) {
            fila = 3;
            // visualRect() is in viewport coordinates, while the mouse events go to the popup
            // window, hence the mapping.
            const QPoint sobre =
                lista->viewport()->mapTo(ventana, lista->visualRect(lista->model()->index(fila, 0)).center());
            // Two moves one pixel apart: the second changes the position even if the pointer
            // already rested there, so the list gets a real move.
            QTest::mouseMove(ventana->windowHandle(), sobre + QPoint(1, 0));
            QTest::mouseMove(ventana->windowHandle(), sobre);
        } else {
            // The search starts from the first entry, "Pinar del Río", and goes down: row 3 is the
            // first that begins with M, ahead of "Matanzas" in row 4.
            QTest::keyClick(lista, Qt::Key_M); // "Mayabeque"
            fila = 3;
        }
        QTRY_COMPARE(lista->currentIndex().row(), fila);
        QVERIFY(waitForLayout()); // the entry's new look painted
        // Taken from the screen instead of with grab(), so it holds what the user would see. The
        // conversion drops the alpha channel.
        const QImage enPantalla =
            ventana->screen()->grabWindow(ventana->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        // Kept before the checks, so that a failing row leaves its picture behind.
        Pictures::keep(enPantalla, QStringLiteral("desplegable_") + QString::fromLatin1(QTest::currentDataTag()));
        for (int i = 0; i < provincias.size(); ++i) {
            // The entry's place in the popup's picture: its corner is mapped from the viewport to
            // the window, and its size stays as it is.
            const QRect entrada(
                lista->viewport()->mapTo(ventana, lista->visualRect(lista->model()->index(i, 0)).topLeft()),
                lista->visualRect(lista->model()->index(i, 0)).size());
            const double contraste = Legibility::spread(enPantalla, entrada);
            QVERIFY2(contraste > 3,
                     qPrintable(QStringLiteral("«%1»%2 shows no text (contrast %3)")
                                    .arg(provincias[i],
                                         i == fila ? QStringLiteral(", the one about to be picked,") : QString())
                                    .arg(contraste)));
        }
        combo->hidePopup();
    }

    // A card's own shadow looks as Qt's drop shadow over the same card: at its first paint, after the card is
    // resized, recoloured or given another border (its picture is made again) and after something on it repaints.
    void aCardsShadowLooksAsQtsDropShadow_data() {
        QTest::addColumn<QColor>("fondo");
        QTest::addColumn<int>("radio");
        QTest::addColumn<int>("borde");
        QTest::addColumn<qreal>("difuminado");
        QTest::addColumn<QPointF>("desplazamiento");
        QTest::addColumn<QColor>("color");
        QTest::newRow("order detail card")
            << QColor(Qt::white) << 12 << 0 << 12.0 << QPointF(0, 2) << QColor(0, 0, 0, 40);
        QTest::newRow("bordered, coloured")
            << QColor(0xEE, 0xF5, 0xFD) << 8 << 2 << 16.0 << QPointF(0, 3) << QColor(0, 0, 0, 70);
        QTest::newRow("wide blur, sideways")
            << QColor(Qt::white) << 20 << 0 << 24.0 << QPointF(3, -2) << QColor(20, 40, 90, 90);
    }
    // Two equal pages differ in one thing: one card draws its own shadow and the other carries
    // Qt's effect. Every change is made to both before they are compared again, so any difference
    // comes from the shadow or from how it is refreshed.
    void aCardsShadowLooksAsQtsDropShadow() {
        QFETCH(QColor, fondo);
        QFETCH(int, radio);
        QFETCH(int, borde);
        QFETCH(qreal, difuminado);
        QFETCH(QPointF, desplazamiento);
        QFETCH(QColor, color);
        // The page is held by value and owns the card and the label, so the two pointers stay
        // valid as long as the struct does.
        struct Lado {
            QWidget pagina;
            RoundedCard *card = nullptr;
            QLabel *texto = nullptr;
        };
        Lado propio;
        Lado qt;
        for (Lado *lado : {&propio, &qt}) {
            lado->pagina.resize(360, 240);
            // Gives the shadow an opaque, known grey to blend over.
            lado->pagina.setAutoFillBackground(true);
            QPalette p = lado->pagina.palette();
            p.setColor(QPalette::Window, QColor(0xF2, 0xF2, 0xF2));
            lado->pagina.setPalette(p);
            lado->card = new RoundedCard(fondo, radio, &lado->pagina);
            if (borde > 0)
                lado->card->setBorder(QColor(0x19, 0x76, 0xD2), borde);
            // Leaves room for the whole shadow. The widest row reaches 24 + 3 = 27 px to the
            // right; the card leaves 360 - 260 = 100 px there, and 50 after the resize.
            lado->card->setGeometry(40, 40, 220, 120);
            auto *layout = new QVBoxLayout(lado->card);
            layout->setContentsMargins(16, 14, 16, 14);
            lado->texto = new QLabel(QStringLiteral("Entrega en Plaza"), lado->card);
            layout->addWidget(lado->texto);
            layout->addWidget(new QPushButton(QStringLiteral("Marcar Entregado"), lado->card));
        }
        propio.card->setShadow(difuminado, desplazamiento, color);
        auto *efecto = new QGraphicsDropShadowEffect(qt.card);
        efecto->setBlurRadius(difuminado);
        efecto->setOffset(desplazamiento);
        efecto->setColor(color);
        // The card takes ownership of the effect.
        qt.card->setGraphicsEffect(efecto);
        // Off screen nothing is scaled: the pixels match but for a rounding of the blend.
        const auto comparar = [&](const char *momento) {
            // grab() paints the page into a picture without showing it.
            const QImage a = propio.pagina.grab().toImage();
            const QImage b = qt.pagina.grab().toImage();
            QPoint donde;
            const int diferencia = Pictures::greatestDifference(a, b, &donde);
            if (diferencia > 1) {
                Pictures::keep(a, QStringLiteral("sombra_propia"));
                Pictures::keep(b, QStringLiteral("sombra_qt"));
            }
            // A negative result fails as well, so it cannot pass for a match just by being below
            // 1.
            if (diferencia >= 0 && diferencia <= 1)
                return true;
            qWarning("%s: a channel differs by %d at %d,%d", momento, diferencia, donde.x(), donde.y());
            return false;
        };
        QVERIFY(comparar("first paint"));
        // The changes add up from here on, and the comparison between them makes each card paint
        // before the next change. A shadow picture left over from the earlier state would
        // therefore show.
        for (Lado *lado : {&propio, &qt})
            lado->card->setGeometry(30, 50, 280, 150);
        QVERIFY(comparar("resized"));
        for (Lado *lado : {&propio, &qt})
            lado->card->setBackground(QColor(0xFF, 0xF8, 0xE1));
        QVERIFY(comparar("recoloured"));
        // In the rows that began without a border the card gains one; in the bordered row the
        // width goes from 2 to 3.
        for (Lado *lado : {&propio, &qt})
            lado->card->setBorder(QColor(0x2E, 0x7D, 0x32), 3);
        QVERIFY(comparar("bordered anew"));
        // The card itself is not touched here: just its label changes, and the shadow must survive
        // that repaint.
        for (Lado *lado : {&propio, &qt})
            lado->texto->setText(QStringLiteral("Entregada"));
        QVERIFY(comparar("text changed"));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file.
QUENZAR_TEST_MAIN(TestKitLook)
#include "tst_kit_look.moc"
