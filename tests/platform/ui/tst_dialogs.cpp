#include "platform/completion.h"
#include "platform/ui/dialogs.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
struct Outcome {
    bool done = false;
    bool value = false;
};

QCoro::Task<void> askAndRecord(QWidget *parent, Outcome *out) {
    out->value = co_await Dialogs::confirm(parent, "Cerrar Sesión", "¿Estás seguro?", "Cerrar Sesión", "Cancelar");
    out->done = true;
}

QCoro::Task<void> openAndRecord(QDialog *dialog, Outcome *out) {
    co_await Dialogs::open(dialog);
    out->done = true;
}

QCoro::Task<void> openAndRecordCode(QDialog *dialog, Outcome *out) {
    out->value = co_await Dialogs::open(dialog) == QDialog::Accepted;
    out->done = true;
}

QCoro::Task<void> informAndRecord(QWidget *parent, bool dismissible, Outcome *out) {
    co_await Dialogs::information(parent, "Error de Login", "Email o contraseña incorrectos", "OK", dismissible);
    out->done = true;
}

// A form as the pages build them: a close button made first (first in the tab order), a name, a multi-line note and
// a check box, "Cancelar" made before the primary "Guardar" (Qt's own default for Return), which checks the name
// and submits.
class Formulario : public QDialog, public Dialogs::Collects<QString> {
public:
    explicit Formulario(QWidget *parent, bool marcarPrimario = true)
        : QDialog(parent) {
        setObjectName(QStringLiteral("formulario"));
        auto *layout = new QVBoxLayout(this);
        cerrar = new QToolButton(this);
        cerrar->setText(QStringLiteral("×"));
        connect(cerrar, &QToolButton::clicked, this, &QDialog::reject);
        layout->addWidget(cerrar);
        campo = new QLineEdit(this);
        notas = new QPlainTextEdit(this);
        recordar = new QCheckBox(QStringLiteral("Recordar"), this);
        layout->addWidget(campo);
        layout->addWidget(notas);
        layout->addWidget(recordar);
        auto *fila = new QHBoxLayout;
        cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
        guardar = new QPushButton(QStringLiteral("Guardar"), this);
        fila->addWidget(cancelar);
        fila->addWidget(guardar);
        layout->addLayout(fila);
        connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
        connect(guardar, &QPushButton::clicked, this, [this] {
            if (campo->text().trimmed().isEmpty())
                Dialogs::showCheck(this, QStringLiteral("El nombre es obligatorio"));
            else
                submit();
        });
        if (marcarPrimario)
            Dialogs::setPrimary(guardar);
    }
    QToolButton *cerrar;
    QLineEdit *campo;
    QPlainTextEdit *notas;
    QCheckBox *recordar;
    QPushButton *cancelar;
    QPushButton *guardar;

private:
    QString collected() const override { return campo->text() + u'|' + notas->toPlainText(); }
};

struct Respuesta {
    bool done = false;
    std::optional<QString> valores;
};

// Closes a dialog a test leaves open and lets its wait end, before the answer it writes into goes.
auto cerrarAntesDe(QPointer<Formulario> &f, Respuesta &out) {
    return qScopeGuard([&f, &out] {
        delete f;
        ESPERAR_O_FALLAR([&out] { return out.done; }, kEsperaLarga);
    });
}

QCoro::Task<void> preguntar(Formulario *f, Respuesta *out, Dialogs::TapOutside fuera = Dialogs::TapOutside::Ignored) {
    out->valores = co_await Dialogs::ask(f, fuera);
    out->done = true;
}

// The page's step of the tests: each call is counted and waits until the test answers it.
struct Paso {
    int llamadas = 0;
    QStringList recibidos;
    std::optional<Completion<std::optional<QString>>> pendiente;
};

QCoro::Task<std::optional<QString>> pasoDe(Paso *paso, QString valores) {
    ++paso->llamadas;
    paso->recibidos << valores;
    paso->pendiente.emplace();
    const std::optional<QString> respuesta = co_await *paso->pendiente;
    co_return respuesta;
}

QCoro::Task<void> preguntarConPaso(Formulario *f, Paso *paso, Respuesta *out) {
    out->valores = co_await Dialogs::ask(
        f, [paso](QString valores) { return pasoDe(paso, valores); }, Dialogs::TapOutside::Closes);
    out->done = true;
}

// A picker as pages build one: a tap on a row picks it and closes the dialog by accept(), not through submit().
class Selector : public QDialog, public Dialogs::Collects<QString> {
public:
    explicit Selector(QWidget *parent)
        : QDialog(parent) {
        auto *layout = new QVBoxLayout(this);
        lista = new QListWidget(this);
        lista->addItems({QStringLiteral("Pinar del Río"), QStringLiteral("Matanzas"), QStringLiteral("Holguín")});
        layout->addWidget(lista);
        connect(lista, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
            lista->setCurrentItem(item);
            accept();
        });
    }
    QListWidget *lista;

private:
    QString collected() const override { return lista->currentItem() ? lista->currentItem()->text() : QString(); }
};

QCoro::Task<void> elegirEn(Selector *s, Respuesta *out) {
    out->valores = co_await Dialogs::ask(s);
    out->done = true;
}

// The unsafe shape (await a dialog, then read it) cannot be written for a dialog that collects values: it can
// only be asked, and what it collected is read by the kit alone.
template <typename D>
concept Abrible = requires(D *d) {
    Dialogs::open(d);
};
template <typename D>
concept Legible = requires(const D &d) {
    d.collected();
};
static_assert(!Abrible<Formulario> && !Legible<Formulario>);
static_assert(Abrible<QDialog> && Abrible<MessageDialog>);
} // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A dialog is a white card with a border and rounded corners, so it stands apart from the grey page even
    // where the window system draws no frame around it.
    // A dialog renamed after it took the look (the shell's "Cerrar Sesión" question) keeps it.
    void dialogsHaveTheCardLook_data() {
        QTest::addColumn<bool>("renamed");
        QTest::newRow("as made") << false;
        QTest::newRow("renamed afterwards") << true;
    }

    void dialogsHaveTheCardLook() {
        QFETCH(bool, renamed);
        QWidget window;
        window.show();
        auto *dialog = new MessageDialog(&window, QStringLiteral("Error de Login"), QStringLiteral("Algo falló"));
        if (renamed)
            dialog->setObjectName(QStringLiteral("cerrarSesionDialog"));
        dialog->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
        dialog->resize(360, 160);
        dialog->show();
        const QImage image = dialog->grab().toImage();
        const QColor white(Qt::white);
        const QColor page = window.palette().color(QPalette::Window); // the grey page
        QCOMPARE(image.pixelColor(180, 130), white);                  // inside, below the text
        const QColor edge = image.pixelColor(0, 80);                  // the middle of the left edge
        QVERIFY2(edge != white && edge != page, qPrintable(edge.name()));
        // The corner is rounded: its outermost pixel is not the border drawn along the edge.
        QVERIFY(image.pixelColor(0, 0) != edge);
        delete dialog;
    }

    // While a dialog asks, the page below is dimmed, and only while it asks; a tap on the dimmed page does not
    // answer a question that a tap outside may not close.
    void aDialogDimsItsWindowWhileOpen() {
        QWidget window;
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEsperaLarga));
        const QColor page = window.grab().toImage().pixelColor(10, 10);
        Outcome out;
        askAndRecord(&window, &out);
        QDialog *dialog = Ui::dialog(QStringLiteral("Cerrar Sesión"));
        QVERIFY(dialog);
        auto *dim = window.findChild<QWidget *>(QStringLiteral("dialogDim"));
        QVERIFY(dim && dim->isVisible());
        QCOMPARE(dim->geometry(), window.rect());
        const QColor dimmed = window.grab().toImage().pixelColor(10, 10);
        QVERIFY2(dimmed.lightness() < page.lightness() - 60, qPrintable(dimmed.name()));
        QVERIFY(!Ui::tapOutside(&window));
        QVERIFY(!out.done);
        QVERIFY(Ui::click(dialog, QStringLiteral("Cancelar")));
        QTRY_VERIFY(out.done);
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("dialogDim")));
        QCOMPARE(window.grab().toImage().pixelColor(10, 10), page);
    }

    // A dialog that draws no card of its own is still white on the grey page, not grey on grey.
    void anyDialogIsWhiteOnThePage() {
        QWidget window;
        window.show();
        QDialog dialog(&window);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("Crear Emisor"), &dialog));
        dialog.resize(300, 200);
        dialog.show();
        QCOMPARE(window.grab().toImage().pixelColor(10, 10), QColor(0xF5, 0xF5, 0xF5));
        QCOMPARE(dialog.grab().toImage().pixelColor(150, 190), QColor(Qt::white));
    }

    // A dialog that grows once its data is in (the label and receipt dialogs) stays whole on the screen, its
    // buttons within reach, however tall it asks to be.
    void aDialogThatGrowsStaysOnTheScreen_data() {
        QTest::addColumn<double>("heightOfScreen");
        QTest::newRow("grows past the bottom") << 0.9;
        QTest::newRow("taller than the screen") << 2.0;
    }

    void aDialogThatGrowsStaysOnTheScreen() {
        QFETCH(double, heightOfScreen);
        QWidget window;
        window.resize(600, 400);
        window.show();
        QPointer<QDialog> dialog = new QDialog(&window);
        dialog->resize(300, 100);
        Outcome out;
        openAndRecord(dialog, &out);
        const auto closeOnFailure = qScopeGuard([&] { delete dialog; }); // before `out` goes
        QTRY_VERIFY(dialog->isVisible());
        const QRect available = dialog->screen()->availableGeometry();
        dialog->move(dialog->x(), available.top() + available.height() / 2); // where a small dialog may well be
        dialog->resize(300, int(available.height() * heightOfScreen));
        QTRY_VERIFY2(available.contains(dialog->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 on %5,%6 %7x%8")
                                    .arg(dialog->frameGeometry().x())
                                    .arg(dialog->frameGeometry().y())
                                    .arg(dialog->frameGeometry().width())
                                    .arg(dialog->frameGeometry().height())
                                    .arg(available.x())
                                    .arg(available.y())
                                    .arg(available.width())
                                    .arg(available.height())));
        dialog->accept();
        QTRY_VERIFY(out.done);
    }

    void confirmAnswersWhichButton_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("expected");
        QTest::newRow("accept") << "Cerrar Sesión" << true;
        QTest::newRow("reject") << "Cancelar" << false;
    }

    void confirmAnswersWhichButton() {
        QFETCH(QString, press);
        QFETCH(bool, expected);
        QWidget window;
        window.show();
        Outcome out;
        askAndRecord(&window, &out);
        QDialog *d = Ui::dialog("Cerrar Sesión");
        QVERIFY(d);
        QVERIFY(Ui::showsText(d, "¿Estás seguro?"));
        QVERIFY(Ui::click(d, press));
        QTRY_VERIFY(out.done);
        QCOMPARE(out.value, expected);
        QTRY_VERIFY(!Ui::dialog("Cerrar Sesión"));
    }

    void informationClosesWithItsButtonEvenWhenNotDismissible() {
        QWidget window;
        window.show();
        Outcome out;
        informAndRecord(&window, false, &out);
        QDialog *d = Ui::dialog("Error de Login");
        QVERIFY(d);
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(Ui::dialog("Error de Login")); // Escape does not close it
        QVERIFY(Ui::click(d, "OK"));
        QTRY_VERIFY(out.done);
    }

    void awaitingCodeResumesWhenTheParentGoesAway() {
        auto *window = new QWidget;
        window->show();
        Outcome out;
        askAndRecord(window, &out);
        QVERIFY(Ui::dialog("Cerrar Sesión"));
        delete window;
        QTRY_VERIFY(out.done);
        QVERIFY(!out.value);
    }

    // What a dialog collected reaches the page as the value of the wait, taken while it was whole; the dialog
    // itself is gone by then.
    void askAnswersWhatWasSubmitted() {
        QWidget window;
        window.show();
        QPointer<Formulario> f = new Formulario(&window);
        Respuesta out;
        preguntar(f, &out);
        QTRY_VERIFY(f->isVisible());
        QTest::keyClicks(f->campo, QStringLiteral("Ana"));
        f->notas->setPlainText(QStringLiteral("piso 2"));
        QTest::mouseClick(f->guardar, Qt::LeftButton);
        QTRY_VERIFY(out.done);
        QCOMPARE(out.valores, std::optional<QString>(QStringLiteral("Ana|piso 2")));
        QTRY_VERIFY(f.isNull());
    }

    // A dialog closed by accept() rather than by submit() (a picker whose row closes it) still answers what it
    // held as it closed.
    void askAnswersWhatAnAcceptedDialogHeld() {
        QWidget window;
        window.resize(400, 300);
        window.show();
        QPointer<Selector> s = new Selector(&window);
        Respuesta out;
        elegirEn(s, &out);
        QTRY_VERIFY(s->isVisible());
        QListWidgetItem *matanzas = s->lista->item(1);
        QTest::mouseClick(s->lista->viewport(), Qt::LeftButton, {}, s->lista->visualItemRect(matanzas).center());
        QTRY_VERIFY(out.done);
        QCOMPARE(out.valores, std::optional<QString>(QStringLiteral("Matanzas")));
        QTRY_VERIFY(s.isNull());
    }

    // Every other way out answers nothing, and the wait ends.
    void askAnswersNothingWhenLeft_data() {
        QTest::addColumn<QString>("como");
        QTest::newRow("Cancelar") << "cancelar";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("tap outside") << "fuera";
        QTest::newRow("its page goes") << "pagina";
        QTest::newRow("its own check refuses, then Cancelar") << "comprobacion";
    }
    void askAnswersNothingWhenLeft() {
        QFETCH(QString, como);
        auto *window = new QWidget;
        const auto alFinal = qScopeGuard([&] { delete window; });
        window->resize(400, 300);
        window->show();
        QPointer<Formulario> f = new Formulario(window);
        Respuesta out;
        preguntar(f, &out, como == "fuera" ? Dialogs::TapOutside::Closes : Dialogs::TapOutside::Ignored);
        QTRY_VERIFY(f->isVisible());
        QTest::keyClicks(f->campo, QStringLiteral("Ana"));
        if (como == "cancelar") {
            QTest::mouseClick(f->cancelar, Qt::LeftButton);
        } else if (como == "escape") {
            QTest::keyClick(f->campo, Qt::Key_Escape);
        } else if (como == "fuera") {
            QVERIFY(Ui::tapOutside(window));
        } else if (como == "pagina") {
            delete window;
            window = nullptr;
        } else {
            f->campo->clear();
            QTest::mouseClick(f->guardar, Qt::LeftButton);
            QCOMPARE(Ui::dialogCheck(f), QStringLiteral("El nombre es obligatorio"));
            QVERIFY(f->isVisible());
            QTest::mouseClick(f->cancelar, Qt::LeftButton);
        }
        QTRY_VERIFY(out.done);
        QCOMPARE(out.valores, std::nullopt);
        QTRY_VERIFY(f.isNull());
    }

    // A submission goes through the page's step before the dialog closes: a refusal is shown inside the dialog,
    // which keeps what was typed; while the step runs the dialog takes no second submission and cannot be left.
    void aStepsRefusalStaysInTheDialog() {
        QWidget window;
        window.resize(600, 500);
        window.show();
        QPointer<Formulario> f = new Formulario(&window);
        Paso paso;
        Respuesta out;
        preguntarConPaso(f, &paso, &out);
        QTRY_VERIFY(f->isVisible());
        QTest::keyClicks(f->campo, QStringLiteral("Ana"));
        QTest::mouseClick(f->guardar, Qt::LeftButton);
        QTRY_COMPARE(paso.llamadas, 1);
        QVERIFY(!f->isEnabled());
        QTest::mouseClick(f->guardar, Qt::LeftButton); // a double press
        QTest::keyClick(f, Qt::Key_Escape);
        f->close();
        QVERIFY(Ui::tapOutside(&window));
        QTest::qWait(20);
        QCOMPARE(paso.llamadas, 1);
        QVERIFY(f->isVisible());
        paso.pendiente->complete(QStringLiteral("El nombre ya existe"));
        QTRY_COMPARE(Ui::dialogCheck(f), QStringLiteral("El nombre ya existe"));
        QVERIFY(f->isEnabled());
        QVERIFY(!out.done);
        QCOMPARE(f->campo->text(), QStringLiteral("Ana"));
        // Mended and sent again: the message goes, the step gets the new values, its yes closes the dialog.
        QTest::keyClicks(f->campo, QStringLiteral(" Maria"));
        QTest::mouseClick(f->guardar, Qt::LeftButton);
        QTRY_COMPARE(paso.llamadas, 2);
        QCOMPARE(Ui::dialogCheck(f), QString());
        paso.pendiente->complete(std::nullopt);
        QTRY_VERIFY(out.done);
        QCOMPARE(paso.recibidos, (QStringList{"Ana|", "Ana Maria|"}));
        QCOMPARE(out.valores, std::optional<QString>(QStringLiteral("Ana Maria|")));
        QTRY_VERIFY(f.isNull());
    }

    // Return and Enter press the focused button (Space too); elsewhere Return presses the primary button when it
    // is enabled and otherwise nothing: it never falls to "Cancelar", Qt's own default here (the first
    // auto-default button made).
    void returnPressesTheFocusedButtonElseThePrimary_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("foco");  // what has the focus: campo, notas, recordar, cancelar, cerrar, guardar
        QTest::addColumn<int>("tecla");     // Qt::Key_Return, Qt::Key_Enter (keypad) or Qt::Key_Space
        QTest::addColumn<QString>("final"); // "abierto", "cancelado" or the values submitted
        QTest::addColumn<QString>("notas");
        const int ret = Qt::Key_Return, enter = Qt::Key_Enter, space = Qt::Key_Space;
        QTest::newRow("field, primary enabled") << ""
                                                << "campo" << ret << "Ana|"
                                                << "";
        QTest::newRow("field, keypad Enter") << ""
                                             << "campo" << enter << "Ana|"
                                             << "";
        QTest::newRow("field, primary disabled") << "desactivado"
                                                 << "campo" << ret << "abierto"
                                                 << "";
        QTest::newRow("field, the dialog's check refuses") << "vacio"
                                                           << "campo" << ret << "abierto"
                                                           << "";
        QTest::newRow("check box: the primary") << ""
                                                << "recordar" << ret << "Ana|"
                                                << "";
        QTest::newRow("focus on Cancelar: it cancels") << ""
                                                       << "cancelar" << ret << "cancelado"
                                                       << "";
        QTest::newRow("focus on Cancelar, keypad Enter") << ""
                                                         << "cancelar" << enter << "cancelado"
                                                         << "";
        QTest::newRow("focus on Cancelar, Space") << ""
                                                  << "cancelar" << space << "cancelado"
                                                  << "";
        QTest::newRow("focus on Cancelar, the primary disabled") << "desactivado"
                                                                 << "cancelar" << ret << "cancelado"
                                                                 << "";
        QTest::newRow("focus on the close button") << ""
                                                   << "cerrar" << ret << "cancelado"
                                                   << "";
        QTest::newRow("focus on the primary") << ""
                                              << "guardar" << ret << "Ana|"
                                              << "";
        QTest::newRow("focus on the primary, Space") << ""
                                                     << "guardar" << space << "Ana|"
                                                     << "";
        QTest::newRow("no primary marked") << "sinMarca"
                                           << "campo" << ret << "abierto"
                                           << "";
        QTest::newRow("its only button, not marked") << "solo"
                                                     << "campo" << ret << "Ana|"
                                                     << "";
        QTest::newRow("multi-line field keeps its line") << ""
                                                         << "notas" << ret << "abierto"
                                                         << "a\nb";
    }
    void returnPressesTheFocusedButtonElseThePrimary() {
        QFETCH(QString, caso);
        QFETCH(QString, foco);
        QFETCH(int, tecla);
        QFETCH(QString, final);
        QFETCH(QString, notas);
        QWidget window;
        window.show();
        QPointer<Formulario> f = new Formulario(&window, caso != "sinMarca" && caso != "solo");
        if (caso == "solo") {
            // A dialog of one button, Escape its way out.
            f->cancelar->hide();
            f->cerrar->hide();
        }
        Respuesta out;
        const auto alFinal = cerrarAntesDe(f, out);
        preguntar(f, &out);
        QTRY_VERIFY(f->isVisible());
        if (caso != "vacio")
            QTest::keyClicks(f->campo, QStringLiteral("Ana"));
        if (caso == "desactivado")
            f->guardar->setEnabled(false);
        const QHash<QString, QWidget *> widgets{{"campo", f->campo},       {"notas", f->notas},
                                                {"recordar", f->recordar}, {"cancelar", f->cancelar},
                                                {"cerrar", f->cerrar},     {"guardar", f->guardar}};
        QWidget *enfocado = widgets.value(foco);
        enfocado->setFocus();
        QTRY_VERIFY(enfocado->hasFocus());
        if (foco == "notas")
            QTest::keyClicks(f->notas, QStringLiteral("a"));
        QTest::keyClick(enfocado, Qt::Key(tecla), tecla == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        if (foco == "notas")
            QTest::keyClicks(f->notas, QStringLiteral("b"));
        if (final != "abierto") {
            QTRY_VERIFY(out.done);
            QCOMPARE(out.valores.value_or(QStringLiteral("cancelado")), final);
            return;
        }
        QTest::qWait(50);
        QVERIFY(!out.done);
        QVERIFY(f->isVisible());
        QCOMPARE(f->campo->text(), caso == "vacio" ? QString() : QStringLiteral("Ana"));
        QCOMPARE(f->notas->toPlainText(), notas);
        QCOMPARE(Ui::dialogCheck(f), caso == "vacio" ? QStringLiteral("El nombre es obligatorio") : QString());
    }

    // A dialog opens with its focus on a field, or on its primary button where it has no field, never on a button
    // that would discard what the user came to do (Return and Space press the focused button).
    void opensWithItsFocusOffDiscardingButtons_data() {
        QTest::addColumn<QString>("caso");
        QTest::newRow("a form whose close button comes first: its field") << "formulario";
        QTest::newRow("a form whose code gave Cancelar the focus: its field") << "codigo";
        QTest::newRow("a question made with Cancelar first: its primary") << "pregunta";
        QTest::newRow("a question whose primary waits: no button") << "esperando";
    }
    void opensWithItsFocusOffDiscardingButtons() {
        QFETCH(QString, caso);
        QWidget window;
        window.show();
        QApplication::setActiveWindow(&window);
        QPointer<QDialog> d;
        Outcome abierto;
        Respuesta respuesta;
        QPointer<Formulario> f;
        const auto alFinal = qScopeGuard([&] {
            delete d;
            ESPERAR_O_FALLAR([&] { return abierto.done || respuesta.done; }, kEsperaLarga);
        });
        QWidget *esperado = nullptr;
        if (caso == "formulario" || caso == "codigo") {
            f = new Formulario(&window);
            d = f;
            if (caso == "codigo")
                f->cancelar->setFocus();
            esperado = f->campo;
            preguntar(f, &respuesta);
        } else {
            auto *m = new MessageDialog(&window, QStringLiteral("Cerrar Sesión"), QStringLiteral("¿Seguro?"));
            m->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
            QPushButton *primario = m->addButton(QStringLiteral("Cerrar Sesión"), QDialog::Accepted, true);
            if (caso == "esperando")
                primario->setEnabled(false);
            else
                esperado = primario;
            d = m;
            openAndRecordCode(m, &abierto);
        }
        QTRY_VERIFY(d->isVisible());
        d->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == d);
        QWidget *enfocado = QApplication::focusWidget();
        const QString nombre =
            enfocado ? QString::fromLatin1(enfocado->metaObject()->className()) + u' ' + enfocado->objectName()
                     : QStringLiteral("nothing");
        if (esperado)
            QVERIFY2(enfocado == esperado, qPrintable(nombre));
        else
            QVERIFY2(!qobject_cast<QAbstractButton *>(enfocado), qPrintable(nombre));
        // Return right away never discards.
        QTest::keyClick(enfocado ? enfocado : d.data(), Qt::Key_Return);
        QTest::qWait(20);
        QVERIFY(!(respuesta.done && !respuesta.valores));
        QVERIFY(!(abierto.done && !abierto.value));
    }

    // A dialog's message is placed above its buttons, inside it, and hidden again by an empty one.
    void aCheckMessageSitsAboveTheButtons() {
        QWidget window;
        window.show();
        QPointer<Formulario> f = new Formulario(&window);
        Respuesta out;
        const auto alFinal = cerrarAntesDe(f, out);
        preguntar(f, &out);
        QTRY_VERIFY(f->isVisible());
        Dialogs::showCheck(f, QStringLiteral("<b>x</b> falta"));
        QVERIFY(waitForLayout());
        auto *label = f->findChild<QLabel *>(QStringLiteral("dialogCheck"));
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(f->rect().contains(label->geometry()));
        QVERIFY(label->geometry().bottom() <= f->guardar->geometry().top());
        QVERIFY(label->geometry().top() >= f->notas->geometry().bottom());
        Dialogs::showCheck(f, {});
        QVERIFY(label->isHidden());
    }

    void progressDialogIgnoresEscapeAndClosingUntilFinished() {
        QWidget window;
        window.show();
        QPointer<ProgressDialog> d = ProgressDialog::showOver(&window, "Iniciando...");
        QTest::keyClick(d, Qt::Key_Escape);
        d->close();
        QVERIFY(d && d->isVisible());
        d->finish();
        QTRY_VERIFY(d.isNull());
    }
};

QUENZAR_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
