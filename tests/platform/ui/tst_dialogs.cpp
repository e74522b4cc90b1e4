#include "platform/ui/dialogs.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"

#include <QLabel>
#include <QPointer>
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
