#include "platform/completion.h"
#include "platform/ui/dialogs.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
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

QCoro::Task<void> informAndRecord(QWidget *parent, bool dismissible, Outcome *out) {
    co_await Dialogs::information(parent, "Error de Login", "Email o contraseña incorrectos", "OK", dismissible);
    out->done = true;
}

// A form as the pages build them: "Cancelar" made first (Qt's own default for Return), then the primary
// "Guardar", which checks the name and submits; a multi-line note.
class Formulario : public QDialog, public Dialogs::Collects<QString> {
public:
    explicit Formulario(QWidget *parent, bool marcarPrimario = true)
        : QDialog(parent) {
        setObjectName(QStringLiteral("formulario"));
        auto *layout = new QVBoxLayout(this);
        campo = new QLineEdit(this);
        notas = new QPlainTextEdit(this);
        layout->addWidget(campo);
        layout->addWidget(notas);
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
    QLineEdit *campo;
    QPlainTextEdit *notas;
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
        QTest::qWaitFor([&out] { return out.done; }, kEsperaLarga);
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
        QVERIFY(QTest::qWaitForWindowExposed(&window));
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

    // Return presses the primary button when it is enabled and otherwise nothing; it never reaches "Cancelar",
    // Qt's own default here (the first auto-default button made), whichever widget has the focus.
    void returnNeverDiscards_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<std::optional<QString>>("respuesta"); // none: the dialog is still open
        QTest::addColumn<QString>("notas");
        QTest::newRow("field, primary enabled") << "campo" << std::optional<QString>("Ana|") << "";
        QTest::newRow("field, primary disabled") << "desactivado" << std::optional<QString>() << "";
        QTest::newRow("field, the dialog's check refuses") << "vacio" << std::optional<QString>() << "";
        QTest::newRow("focus on Cancelar") << "cancelar" << std::optional<QString>("Ana|") << "";
        QTest::newRow("no primary marked") << "sinMarca" << std::optional<QString>() << "";
        QTest::newRow("its only button, not marked") << "solo" << std::optional<QString>("Ana|") << "";
        QTest::newRow("multi-line field keeps its line") << "notas" << std::optional<QString>() << "a\nb";
    }
    void returnNeverDiscards() {
        QFETCH(QString, caso);
        QFETCH(std::optional<QString>, respuesta);
        QFETCH(QString, notas);
        QWidget window;
        window.show();
        QPointer<Formulario> f = new Formulario(&window, caso != "sinMarca" && caso != "solo");
        if (caso == "solo")
            f->cancelar->hide(); // a dialog of one button, Escape its way out
        Respuesta out;
        const auto alFinal = cerrarAntesDe(f, out);
        preguntar(f, &out);
        QTRY_VERIFY(f->isVisible());
        if (caso != "vacio")
            QTest::keyClicks(f->campo, QStringLiteral("Ana"));
        if (caso == "desactivado")
            f->guardar->setEnabled(false);
        QWidget *foco = f->campo;
        if (caso == "cancelar")
            foco = f->cancelar;
        if (caso == "notas") {
            foco = f->notas;
            QTest::keyClicks(f->notas, QStringLiteral("a"));
        }
        foco->setFocus();
        QTest::keyClick(foco, Qt::Key_Return);
        if (caso == "notas")
            QTest::keyClicks(f->notas, QStringLiteral("b"));
        if (respuesta) {
            QTRY_VERIFY(out.done);
            QCOMPARE(out.valores, respuesta);
            return;
        }
        QTest::qWait(50);
        QVERIFY(!out.done);
        QVERIFY(f->isVisible());
        QCOMPARE(f->campo->text(), caso == "vacio" ? QString() : QStringLiteral("Ana"));
        QCOMPARE(f->notas->toPlainText(), notas);
        QCOMPARE(Ui::dialogCheck(f), caso == "vacio" ? QStringLiteral("El nombre es obligatorio") : QString());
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
        QTest::qWait(20);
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
