#include "platform/ui/plain_texts.h"
#include "support/legibility.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A widget of one kind given a text, and where it keeps what it shows.
struct ConTexto {
    QWidget *widget;
    std::function<QString()> texto;
    std::function<void(const QString &)> poner;
};

ConTexto hacer(const QString &tipo, QWidget *pagina) {
    if (tipo == "tab") {
        auto *tabs = new QTabWidget(pagina);
        tabs->addTab(new QWidget(tabs), QStringLiteral("Órdenes"));
        return {tabs, [tabs] { return tabs->tabText(0); }, [tabs](const QString &t) { tabs->setTabText(0, t); }};
    }
    if (tipo == "menu entry") {
        auto *boton = new QToolButton(pagina);
        boton->setText(QStringLiteral("Acciones"));
        auto *menu = new QMenu(boton);
        QAction *accion = menu->addAction(QStringLiteral("Ver detalles"));
        boton->setMenu(menu);
        return {boton, [accion] { return accion->text(); }, [accion](const QString &t) { accion->setText(t); }};
    }
    QAbstractButton *b = nullptr;
    if (tipo == "push button")
        b = new QPushButton(pagina);
    else if (tipo == "check box")
        b = new QCheckBox(pagina);
    else if (tipo == "radio")
        b = new QRadioButton(pagina);
    else
        b = new QToolButton(pagina);
    return {b, [b] { return b->text(); }, [b](const QString &t) { b->setText(t); }};
}

} // namespace

// A label left at Qt's automatic format shows what it was given as characters; one that says it draws markup
// keeps it. Buttons, check boxes, radio buttons, tabs and menu entries show an "&" as a character.
class TestPlainTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labelsShowTheirCharacters_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("rico"); // the label's code asks for rich text
        QTest::addColumn<Qt::TextFormat>("formato");
        QTest::newRow("bold") << "<b>x</b>" << false << Qt::PlainText;
        QTest::newRow("link") << "<a href=\"https://malo.example\">y</a>" << false << Qt::PlainText;
        QTest::newRow("picture") << "<img src=\"/etc/hosts\">" << false << Qt::PlainText;
        QTest::newRow("markup asked for") << "<b>Total</b>" << true << Qt::RichText;
    }
    void labelsShowTheirCharacters() {
        QFETCH(QString, texto);
        QFETCH(bool, rico);
        QFETCH(Qt::TextFormat, formato);
        QWidget pagina;
        auto *layout = new QVBoxLayout(&pagina);
        auto *label = new QLabel(texto, &pagina);
        if (rico)
            label->setTextFormat(Qt::RichText);
        layout->addWidget(label);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina, kEsperaLarga));
        QCOMPARE(label->textFormat(), formato);
        QCOMPARE(label->text(), texto);
        // As drawn: the characters themselves take the label's width, the markup's rendering far less.
        const int caracteres = label->fontMetrics().horizontalAdvance(texto);
        if (!rico)
            QVERIFY2(label->sizeHint().width() >= caracteres, qPrintable(QString::number(label->sizeHint().width())));
        else
            QVERIFY(label->sizeHint().width() < caracteres);
    }

    // A label made after the page was shown, or given its text later, is no different.
    void aLateLabelToo() {
        QWidget pagina;
        auto *layout = new QVBoxLayout(&pagina);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina, kEsperaLarga));
        auto *label = new QLabel(&pagina);
        layout->addWidget(label);
        label->show();
        label->setText(QStringLiteral("<i>x</i>"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // Text from data on each kind of widget, given before it is shown, after (a list filled in later), or given
    // again once shown (a reload), shows every "&" it holds and makes no shortcut of the letter after one.
    void ampersandsShowAsTyped_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("dato");
        QTest::addColumn<int>("veces"); // 0: given before it is shown; 1 or 2: given that often once shown
        for (const char *tipo : {"push button", "check box", "radio", "tool button", "tab", "menu entry"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, before").arg(tipo))) << tipo << "Envíos A&B" << 0;
            QTest::newRow(qPrintable(QStringLiteral("%1, after").arg(tipo))) << tipo << "Envíos A&B" << 1;
            QTest::newRow(qPrintable(QStringLiteral("%1, again").arg(tipo))) << tipo << "Envíos A&B" << 2;
        }
        QTest::newRow("two in a row, and one alone") << "check box"
                                                     << "A&&B & Cía" << 0;
    }
    void ampersandsShowAsTyped() {
        QFETCH(QString, tipo);
        QFETCH(QString, dato);
        QFETCH(int, veces);
        QWidget pagina;
        auto *layout = new QVBoxLayout(&pagina);
        ConTexto w = hacer(tipo, &pagina);
        layout->addWidget(w.widget);
        if (veces == 0)
            w.poner(dato);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina, kEsperaLarga));
        auto *menu = tipo == "menu entry" ? static_cast<QToolButton *>(w.widget)->menu() : nullptr;
        // What the user sees: the widget drawn (the menu opened) after its text was given.
        const auto mostrar = [&] {
            w.widget->update();
            if (menu) {
                menu->popup(pagina.mapToGlobal(QPoint()));
                QTRY_VERIFY(menu->isVisible());
                menu->close();
            }
        };
        for (int i = 0; i < veces; ++i) {
            w.poner(dato);
            mostrar();
            QTRY_COMPARE(Ui::shownText(w.texto()), dato);
        }
        mostrar();
        QTRY_COMPARE(Ui::shownText(w.texto()), dato);
        QVERIFY2(QKeySequence::mnemonic(w.texto()).isEmpty(), qPrintable(w.texto()));
    }

    // A check box named with data takes no shortcut from it: Alt and the letter after the "&" do not tick it.
    void noShortcutFromData() {
        QWidget pagina;
        auto *layout = new QVBoxLayout(&pagina);
        auto *campo = new QLineEdit(&pagina);
        auto *casilla = new QCheckBox(QStringLiteral("Envíos A&B"), &pagina);
        layout->addWidget(campo);
        layout->addWidget(casilla);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina, kEsperaLarga));
        QApplication::setActiveWindow(&pagina);
        campo->setFocus();
        QTest::keyClick(campo, Qt::Key_B, Qt::AltModifier);
        QVERIFY(!casilla->isChecked());
    }

    // Qt's own dialogs keep their shortcut markers.
    void qtsOwnDialogsKeepTheirMarkers() {
        QFileDialog dialogo(nullptr, QStringLiteral("Elegir foto"));
        dialogo.setOption(QFileDialog::DontUseNativeDialog);
        dialogo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogo, kEsperaLarga));
        QStringList conMarca;
        for (QPushButton *b : dialogo.findChildren<QPushButton *>())
            if (b->isVisible() && !QKeySequence::mnemonic(b->text()).isEmpty())
                conMarca << b->text();
        QVERIFY2(!conMarca.isEmpty(), "Qt's file dialog shows no button with a shortcut");
    }

    // The edit menu Qt builds for each kind of field, wherever Qt puts it (a multi-line field's goes on its
    // viewport; a label offers one over a link): right-clicked, its entries show no "&", and the letter Qt marks
    // chooses the entry, as in any program ("C" copies what is selected).
    void qtsEditMenusKeepTheirShortcuts_data() {
        QTest::addColumn<QString>("tipo");
        for (const char *tipo : {"line edit", "read-only line edit", "text edit", "read-only text edit",
                                 "plain text edit", "read-only plain text edit", "text browser", "spin box",
                                 "decimal spin box", "date edit", "editable drop-down", "link"})
            QTest::newRow(tipo) << tipo;
    }
    void qtsEditMenusKeepTheirShortcuts() {
        QFETCH(QString, tipo);
        QWidget pagina;
        auto *layout = new QVBoxLayout(&pagina);
        const QString texto = QStringLiteral("Envíos del Caribe");
        QWidget *campo = nullptr;
        std::function<QString()> seleccionar; // selects the field's text once shown; what "Copiar" copies
        if (tipo.endsWith(QLatin1String("line edit"))) {
            auto *linea = new QLineEdit(texto, &pagina);
            linea->setReadOnly(tipo.startsWith(QLatin1String("read-only")));
            seleccionar = [linea] {
                linea->selectAll();
                return linea->selectedText();
            };
            campo = linea;
        } else if (tipo.endsWith(QLatin1String("plain text edit"))) {
            auto *plano = new QPlainTextEdit(texto, &pagina);
            plano->setReadOnly(tipo.startsWith(QLatin1String("read-only")));
            seleccionar = [plano] {
                plano->selectAll();
                return plano->textCursor().selectedText();
            };
            campo = plano;
        } else if (tipo.endsWith(QLatin1String("text edit")) || tipo == QLatin1String("text browser")) {
            auto *rico = tipo == QLatin1String("text browser") ? new QTextBrowser(&pagina) : new QTextEdit(&pagina);
            rico->setPlainText(texto);
            rico->setReadOnly(tipo != QLatin1String("text edit"));
            seleccionar = [rico] {
                rico->selectAll();
                return rico->textCursor().selectedText();
            };
            campo = rico;
        } else if (tipo == QLatin1String("link")) {
            // A label showing a link, whose middle the right click lands on.
            auto *etiqueta = new QLabel(&pagina);
            etiqueta->setTextFormat(Qt::RichText);
            etiqueta->setText(QStringLiteral("<a href=\"https://caribe.example\">%1</a>").arg(texto));
            etiqueta->setTextInteractionFlags(Qt::TextBrowserInteraction);
            etiqueta->setAlignment(Qt::AlignCenter);
            seleccionar = [etiqueta, texto] {
                etiqueta->setSelection(0, int(texto.size()));
                return etiqueta->selectedText();
            };
            campo = etiqueta;
        } else if (tipo == QLatin1String("editable drop-down")) {
            auto *lista = new QComboBox(&pagina);
            lista->setEditable(true);
            lista->addItem(texto);
            seleccionar = [lista] {
                lista->lineEdit()->selectAll();
                return lista->lineEdit()->selectedText();
            };
            campo = lista;
        } else {
            QAbstractSpinBox *numero = nullptr;
            if (tipo == QLatin1String("spin box"))
                numero = new QSpinBox(&pagina);
            else if (tipo == QLatin1String("decimal spin box"))
                numero = new QDoubleSpinBox(&pagina);
            else
                numero = new QDateEdit(QDate(2025, 12, 5), &pagina);
            seleccionar = [numero] {
                numero->setFocus();
                numero->selectAll();
                return numero->findChild<QLineEdit *>()->selectedText();
            };
            campo = numero;
        }
        layout->addWidget(campo);
        pagina.resize(360, 240);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina, kEsperaLarga));
        QApplication::setActiveWindow(&pagina);
        const QString seleccion = seleccionar();
        QVERIFY(!seleccion.isEmpty());
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));

        QStringList mostradas;
        QStringList marcas;
        QKeySequence atajoCopiar;
        QVERIFY2(Legibility::withContextMenu(
                     campo,
                     [&](QMenu *menu) {
                         for (QAction *a : menu->actions())
                             if (!a->isSeparator())
                                 mostradas << Ui::shownText(a->text().split(QLatin1Char('\t')).first());
                         marcas = Legibility::shownMarkers(menu);
                         for (QAction *a : menu->actions())
                             if (Ui::shownText(a->text().split(QLatin1Char('\t')).first()) == QLatin1String("Copiar"))
                                 atajoCopiar = QKeySequence::mnemonic(a->text());
                         QTest::keyClick(menu, Qt::Key_C);
                     },
                     Legibility::MenuBy::RightClick),
                 "no context menu opened");
        QVERIFY2(mostradas.contains(QStringLiteral("Copiar")), qPrintable(mostradas.join(QStringLiteral(", "))));
        QVERIFY2(marcas.isEmpty(), qPrintable(marcas.join(QLatin1Char('\n'))));
        QCOMPARE(atajoCopiar, QKeySequence(Qt::ALT | Qt::Key_C));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), seleccion);
    }

    // A menu of the program's own shows text from data as typed wherever it is made, beside fields too: on the
    // page, on a button, on a list's viewport, on a label that only shows text or whose text can be selected (Qt
    // makes no menu there: one made there is the program's).
    void dataInTheProgramsMenusShowsAsTyped_data() {
        QTest::addColumn<QString>("donde");
        for (const char *donde : {"page", "tool button", "list's viewport", "label", "selectable label"})
            QTest::newRow(donde) << donde;
    }
    void dataInTheProgramsMenusShowsAsTyped() {
        QFETCH(QString, donde);
        QWidget pagina;
        auto *layout = new QVBoxLayout(&pagina);
        auto *lista = new QListWidget(&pagina);
        lista->addItem(QStringLiteral("Distribuidora"));
        auto *boton = new QToolButton(&pagina);
        auto *etiqueta = new QLabel(QStringLiteral("Empresa"), &pagina);
        auto *seleccionable = new QLabel(QStringLiteral("Envíos del Caribe"), &pagina);
        seleccionable->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        layout->addWidget(new QTextEdit(&pagina));
        layout->addWidget(lista);
        layout->addWidget(boton);
        layout->addWidget(etiqueta);
        layout->addWidget(seleccionable);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina, kEsperaLarga));
        QWidget *dueno = donde == QLatin1String("page")               ? static_cast<QWidget *>(&pagina)
                         : donde == QLatin1String("tool button")      ? static_cast<QWidget *>(boton)
                         : donde == QLatin1String("label")            ? static_cast<QWidget *>(etiqueta)
                         : donde == QLatin1String("selectable label") ? static_cast<QWidget *>(seleccionable)
                                                                      : lista->viewport();
        auto *menu = new QMenu(dueno);
        const QString dato = QStringLiteral("Envíos A&B");
        QAction *entrada = menu->addAction(dato);
        menu->popup(pagina.mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(menu->isVisible());
        menu->close();
        QCOMPARE(Ui::shownText(entrada->text()), dato);
        QVERIFY2(QKeySequence::mnemonic(entrada->text()).isEmpty(), qPrintable(entrada->text()));
    }
};

QUENZAR_TEST_MAIN(TestPlainTexts)
#include "tst_plain_texts.moc"
