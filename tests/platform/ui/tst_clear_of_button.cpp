// The views a button floats over (a list, a table) leave room under their last row as deep as the button reaches
// into them. Whatever the window's height, also where the rows fit but for that room, the view's layout comes to
// rest after a resize, and scrolled to the end its last row lies clear of the button, clicked where it shows.
#include "platform/ui/list_clear_of_button.h"
#include "platform/ui/table_clear_of_button.h"
#include "support/settle.h"
#include "support/test_app.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int kFilas = 6;
constexpr int kAltoFila = 40;
constexpr int kAnchoVentana = 420;
constexpr QSize kBoton(120, 40);
constexpr int kMargenBoton = 16;

// Rows of one height, as wide as the list shows them.
class FilaFija : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        return {option.rect.width(), kAltoFila};
    }
};

// A page with a view filling it and a button floating over its lower right corner: well inside the rows, or
// (`enFranja`) only over the strip the view's scroll bar takes when it shows.
class Pagina : public QWidget {
public:
    Pagina(const QString &clase, bool enFranja)
        : m_enFranja(enFranja) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QStringList textos;
        for (int i = 0; i < kFilas; ++i)
            textos << QStringLiteral("Fila %1").arg(i + 1);
        if (clase == QLatin1String("lista")) {
            auto *lista = new ListClearOfButton(this);
            lista->setItemDelegate(new FilaFija(lista));
            lista->setModel(new QStringListModel(textos, lista));
            lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            vista = lista;
        } else {
            auto *tabla = new TableClearOfButton(kFilas, 2, this);
            tabla->setHorizontalHeaderLabels({QStringLiteral("Nombre"), QStringLiteral("Acciones")});
            tabla->verticalHeader()->hide();
            tabla->verticalHeader()->setMinimumSectionSize(kAltoFila);
            tabla->verticalHeader()->setDefaultSectionSize(kAltoFila);
            tabla->horizontalHeader()->setStretchLastSection(true);
            for (int i = 0; i < kFilas; ++i)
                tabla->setItem(i, 0, new QTableWidgetItem(textos[i]));
            vista = tabla;
        }
        vista->setFrameShape(QFrame::NoFrame);
        layout->addWidget(vista);
        boton = new QPushButton(QStringLiteral("Enviar"), this);
        const int franja = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vista);
        boton->resize(m_enFranja ? QSize(franja - 2, kBoton.height()) : kBoton);
        if (auto *lista = qobject_cast<ListClearOfButton *>(vista))
            lista->keepClear(boton);
        else
            static_cast<TableClearOfButton *>(vista)->keepClear(boton);
        resize(kAnchoVentana, 400);
    }

    // The height the rows take, without the room.
    int altoFilas() const {
        const int cabecera = qobject_cast<QTableView *>(vista) ? vista->viewport()->mapTo(this, QPoint()).y() : 0;
        return cabecera + kFilas * kAltoFila;
    }

    QAbstractItemView *vista = nullptr;
    QPushButton *boton = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        const int derecha = m_enFranja ? width() - 1 : width() - kMargenBoton;
        boton->move(derecha - boton->width(), height() - kMargenBoton - boton->height());
        boton->raise();
    }

private:
    bool m_enFranja;
};

QRect enPagina(const QWidget *w, const QRect &r, const QWidget *pagina) {
    return QRect(w->mapTo(pagina, r.topLeft()), r.size());
}

} // namespace

class TestClearOfButton : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reposaYDejaLaUltimaFilaLibre_data() {
        QTest::addColumn<QString>("clase");
        QTest::addColumn<bool>("enFranja");
        QTest::newRow("list, button over the rows") << "lista" << false;
        QTest::newRow("list, button over the scroll bar's strip") << "lista" << true;
        QTest::newRow("table, button over the rows") << "tabla" << false;
        QTest::newRow("table, button over the scroll bar's strip") << "tabla" << true;
    }

    // Window heights from where the rows need the scroll bar whatever the room to where they fit with it, one
    // after the other as a user drags the window's edge.
    void reposaYDejaLaUltimaFilaLibre() {
        QFETCH(QString, clase);
        QFETCH(bool, enFranja);
        Pagina pagina(clase, enFranja);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina));
        const int filas = pagina.altoFilas();
        const int espacio = kMargenBoton + kBoton.height() + 12; // the button's depth and the gap above it
        for (int alto = filas - 6; alto <= filas + espacio + 6; alto += 4) {
            const QString caso = QStringLiteral("window %1 px high (rows take %2)").arg(alto).arg(filas);
            pagina.resize(kAnchoVentana, alto);
            QString traza;
            QVERIFY2(layoutSettles(&pagina, &traza), qPrintable(caso + QStringLiteral(" never rests, ") + traza));

            QScrollBar *barra = pagina.vista->verticalScrollBar();
            barra->setValue(barra->maximum());
            // Laid out again (rows that change, a hover), it stays at the end, the room included.
            pagina.vista->doItemsLayout();
            QCOMPARE(barra->value(), barra->maximum());
            const QModelIndex ultima =
                pagina.vista->model()->index(kFilas - 1, 1 % pagina.vista->model()->columnCount());
            const QRect fila = enPagina(pagina.vista->viewport(), pagina.vista->visualRect(ultima), &pagina);
            const QRect boton = enPagina(pagina.boton, pagina.boton->rect(), &pagina);
            if (fila.right() >= boton.left() && fila.left() <= boton.right()) {
                QVERIFY2(fila.bottom() < boton.top(),
                         qPrintable(caso + QStringLiteral(": the last row ends at y=%1, the button starts at y=%2")
                                               .arg(fila.bottom())
                                               .arg(boton.top())));
                // Where the row passes over the button's columns, a click reaches the row.
                const QPoint punto((std::max(fila.left(), boton.left()) + std::min(fila.right(), boton.right())) / 2,
                                   fila.center().y());
                QVERIFY2(pagina.childAt(punto) == pagina.vista->viewport(), qPrintable(caso));
            }
            // The bar reaches only as far as the rows and the room need.
            QVERIFY2(barra->maximum() <= std::max(0, filas + espacio - alto + 1), qPrintable(caso));
            barra->setValue(0);
        }
    }
};

QUENZAR_TEST_MAIN(TestClearOfButton)
#include "tst_clear_of_button.moc"
