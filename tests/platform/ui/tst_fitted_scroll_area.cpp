// A short list in a dialog shows its rows whole: the box is as tall as its rows need at its width (wrapped rows
// included) up to its cap, grows when rows arrive after the dialog was shown, and only beyond the cap scrolls.
#include "platform/ui/fitted_scroll_area.h"
#include "support/settle.h"
#include "support/test_app.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A dialog like the payment one: a title, the list box, a button; the list starts with a "loading" line.
struct Dialogo {
    QDialog dialog;
    FittedScrollArea *area;
    QVBoxLayout *filas;
    QWidget *contenido;

    Dialogo() {
        dialog.setMinimumWidth(420);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("Órdenes incluidas en esta solicitud:"), &dialog));
        area = new FittedScrollArea(&dialog);
        area->setMaximumHeight(200);
        contenido = new QWidget;
        filas = new QVBoxLayout(contenido);
        filas->addWidget(new QLabel(QStringLiteral("Cargando…"), contenido));
        area->setWidget(contenido);
        layout->addWidget(area);
        layout->addWidget(new QPushButton(QStringLiteral("Aceptar Pago"), &dialog));
        dialog.show();
    }

    void llenar(int n) {
        while (QLayoutItem *item = filas->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (int i = 0; i < n; ++i) {
            auto *fila = new QLabel(QStringLiteral("Orden #%1\nRoberto Alejandro Fernández → Carmen Lucía Valdés "
                                                   "Hechavarría de Céspedes, Santiago de Cuba")
                                        .arg(1000 + i),
                                    contenido);
            fila->setWordWrap(true);
            filas->addWidget(fila);
            fila->show();
        }
    }
};

} // namespace

class TestFittedScrollArea : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filasEnterasHastaElTope_data() {
        QTest::addColumn<int>("filas");
        QTest::addColumn<bool>("desplaza");
        QTest::newRow("one row of two lines") << 1 << false;
        QTest::newRow("two rows") << 2 << false;
        QTest::newRow("more than the cap") << 12 << true;
    }

    void filasEnterasHastaElTope() {
        QFETCH(int, filas);
        QFETCH(bool, desplaza);
        Dialogo d;
        QVERIFY(QTest::qWaitForWindowExposed(&d.dialog, kEsperaLarga));
        const int antes = d.area->height();
        d.llenar(filas);
        // The rows came after the dialog was shown: the box (and the dialog) grow to them.
        QTRY_VERIFY(d.area->height() > antes);
        QVERIFY(waitForLayout());
        const int necesita = d.contenido->heightForWidth(d.area->viewport()->width());
        if (desplaza) {
            QCOMPARE(d.area->height(), 200);
            QVERIFY(d.area->verticalScrollBar()->maximum() > 0);
        } else {
            QCOMPARE(d.area->viewport()->height(), necesita);
            QCOMPARE(d.area->verticalScrollBar()->maximum(), 0);
        }
        // Never sideways.
        QCOMPARE(d.area->horizontalScrollBar()->maximum(), 0);
        QVERIFY(d.dialog.rect().contains(d.dialog.findChild<QPushButton *>()->geometry()));
    }
};

QUENZAR_TEST_MAIN(TestFittedScrollArea)
#include "tst_fitted_scroll_area.moc"
