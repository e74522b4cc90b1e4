// A list of notices on a phone-wide window: each row wraps at the list's width and is tall enough for all its
// lines (none cut), nothing scrolls sideways, rows grow when the list narrows, and a tap leaves no highlighted row.
#include "platform/ui/wrapped_rows.h"
#include "support/settle.h"
#include "support/test_app.h"

#include <QListWidget>
#include <QScrollBar>
#include <QTextLayout>

namespace {

// Must agree with the 10px padding in the style sheet of the test: it is handed to
// WrappedRows::apply and taken off both sides of a row when the room for text is worked out.
constexpr int kPadding = 10;
constexpr int kIcon = 36;

// How tall `text` is when wrapped at `width` in `font`.
int alturaEnvuelta(const QString &text, const QFont &font, int width) {
    // The text is split at line feeds and each paragraph laid out alone, because QTextLayout
    // handles one paragraph at a time.
    int alto = 0;
    const QFontMetrics fm(font);
    for (const QString &parrafo : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(parrafo, font);
        QTextOption o;
        o.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(o);
        layout.beginLayout();
        int lineas = 0;
        // The width has to be set before the next createLine(), since it decides how much text the
        // line takes; an invalid line means the paragraph is used up.
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(width);
            ++lineas;
        }
        layout.endLayout();
        // An empty paragraph still counts as one line.
        alto += std::max(1, lineas) * fm.lineSpacing();
    }
    return alto;
}

} // namespace

class TestWrappedRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filasEnterasSinDesplazarDeLado() {
        QListWidget lista;
        lista.setSpacing(4);
        lista.setIconSize(QSize(kIcon, kIcon));
        lista.setStyleSheet(QStringLiteral("QListWidget::item { border-radius: 10px; padding: 10px; }"));
        WrappedRows::apply(&lista, kPadding);
        QPixmap icono(kIcon, kIcon);
        icono.fill(Qt::darkYellow);
        const QStringList textos = {
            QStringLiteral("Aviso importante para todos los repartidores de la zona oriental\nMañana la oficina abre a "
                           "las diez; recuerden traer los comprobantes de las entregas de la semana.\nhace 5 minutos"),
            QStringLiteral("Pago aceptado\n$42.50 USD\nhace 1 hora · Aceptado"),
        };
        for (const QString &t : textos)
            new QListWidgetItem(QIcon(icono), t, &lista);
        lista.resize(412, 600);
        lista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lista, kEsperaLarga));

        const auto revisar = [&] {
            // Row rectangles are only worth reading once the layout has settled after show() or a
            // resize.
            QVERIFY(waitForLayout());
            QCOMPARE(lista.horizontalScrollBar()->maximum(), 0);
            for (int i = 0; i < lista.count(); ++i) {
                const QRect fila = lista.visualItemRect(lista.item(i));
                QVERIFY2(fila.right() <= lista.viewport()->width(), qPrintable(QString::number(fila.width())));
                // A row 400 wide leaves 400 - 20 - 36 - 12 = 332 for the text.
                const int ancho = fila.width() - 2 * kPadding - kIcon - 12;
                const int necesita = alturaEnvuelta(lista.item(i)->text(), lista.font(), ancho);
                // Two pixels of tolerance: text needing 80 asks for a row of at least 98.
                QVERIFY2(fila.height() - 2 * kPadding >= necesita - 2,
                         qPrintable(QStringLiteral("row %1: %2 < %3").arg(i).arg(fila.height()).arg(necesita)));
            }
        };
        revisar();
        // Taken at width 412, as the measure the narrower list must exceed.
        const int antes = lista.visualItemRect(lista.item(0)).height();
        lista.resize(300, 600);
        QTRY_VERIFY(lista.visualItemRect(lista.item(0)).height() > antes);
        revisar();

        // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not
        // to the list.
        QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, lista.visualItemRect(lista.item(0)).center());
        QVERIFY(lista.selectedItems().isEmpty());
        QVERIFY(!lista.hasFocus());
    }
};

QUENZAR_TEST_MAIN(TestWrappedRows)
#include "tst_wrapped_rows.moc"
