#include "platform/ui/dialogs.h"
#include "support/test_app.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// A dialog's own message (Dialogs::showCheck) makes its window taller; once the message goes while the dialog stays
// open, the window takes back the height it had, so no empty band is left where the message stood.
class TestDialogCheck : public QObject {
    Q_OBJECT

    // A card with a title, a body and a button row, as the program's dialogs are.
    static QDialog *tarjeta(QWidget *parent, int anchoFijo) {
        auto *d = new QDialog(parent);
        Dialogs::applyCardLook(d);
        if (anchoFijo > 0)
            d->setFixedWidth(anchoFijo);
        auto *layout = new QVBoxLayout(d);
        layout->addWidget(new QLabel(QStringLiteral("Cambiar Logo"), d));
        layout->addWidget(new QLabel(QStringLiteral("Un cuerpo de dos líneas\ncon su texto"), d));
        auto *botones = new QHBoxLayout;
        botones->addWidget(new QPushButton(QStringLiteral("Guardar"), d));
        layout->addLayout(botones);
        return d;
    }

private Q_SLOTS:
    void shrinksBackWhenTheMessageGoes_data() {
        QTest::addColumn<int>("anchoFijo");
        QTest::newRow("fixed width (the console's dialogs)") << 360;
        QTest::newRow("free width") << 0;
    }
    void shrinksBackWhenTheMessageGoes() {
        QFETCH(int, anchoFijo);
        QWidget window;
        window.resize(1000, 800);
        window.show();
        QDialog *d = tarjeta(&window, anchoFijo);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d, kEsperaLarga));
        QTRY_VERIFY(d->height() >= d->minimumSizeHint().height());
        const int antes = d->height();
        Dialogs::showCheck(d, QStringLiteral("Error subiendo imagen: No hay conexión con el servidor. Revisa tu "
                                             "conexión a internet e inténtalo de nuevo."));
        QTRY_VERIFY2(d->height() > antes, qPrintable(QString::number(d->height())));
        // A second message while the first is up keeps the height to go back to.
        Dialogs::showCheck(d, QStringLiteral("Error subiendo imagen: El archivo supera el tamaño máximo permitido de "
                                             "50 MB. Elige uno más pequeño."));
        Dialogs::showCheck(d, {});
        QTRY_COMPARE(d->height(), antes);
    }

    // A dialog that opened with its message gives back the height the message took once it goes: the height of the
    // same dialog opened without one.
    void aDialogOpenedWithItsMessageShrinksToItsOwnHeight() {
        QWidget window;
        window.resize(1000, 800);
        window.show();
        QDialog *sin = tarjeta(&window, 360);
        sin->show();
        QVERIFY(QTest::qWaitForWindowExposed(sin, kEsperaLarga));
        QTRY_VERIFY(sin->height() >= sin->minimumSizeHint().height());
        QDialog *d = tarjeta(&window, 360);
        Dialogs::showCheck(d, QStringLiteral("Por favor completa todos los campos obligatorios antes de guardar la "
                                             "empresa y su administrador"));
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d, kEsperaLarga));
        QTRY_VERIFY(d->height() >= d->minimumSizeHint().height());
        QVERIFY2(d->height() > sin->height(), qPrintable(QString::number(d->height())));
        Dialogs::showCheck(d, {});
        QCOMPARE(d->height(), sin->height());
    }

    // A dialog made taller than it needs keeps its height: the message fitted in it and gives nothing back.
    void aTallerDialogKeepsItsHeight() {
        QWidget window;
        window.resize(1000, 800);
        window.show();
        QDialog *d = tarjeta(&window, 360);
        d->resize(360, 420);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d, kEsperaLarga));
        QTRY_COMPARE(d->height(), 420);
        Dialogs::showCheck(d, QStringLiteral("Error subiendo imagen: El archivo supera el tamaño máximo permitido de "
                                             "50 MB. Elige uno más pequeño."));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(d->height(), 420);
        Dialogs::showCheck(d, {});
        QCOMPARE(d->height(), 420);
    }
};

QUENZAR_TEST_MAIN(TestDialogCheck)
#include "tst_dialog_check.moc"
