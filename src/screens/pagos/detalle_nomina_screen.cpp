/*
 * Shows one payroll, parsed once from JSON in the constructor, as a read-only column of cards:
 * header, general data, a table with a row per courier, and the total paid. Everything is built up
 * front from m_nomina and does not refresh later. The toolbar button turns that same m_nomina into
 * text and puts it on the clipboard. Two local helpers supply the titled cards and their label and
 * value rows.
 */
#include "screens/pagos/detalle_nomina_screen.h"

#include "platform/clock.h"
#include "platform/ui/cards.h"
#include "platform/ui/centered_column.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "services/pagos/textos_copia.h"
#include "widgets/pagos/pagos_ui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Returns the card for the caller to place and hands its inner layout back through `cuerpo`, which
// must not be null because it is written unconditionally. An empty title gives a card with no
// heading.
RoundedCard *bloque(const QString &titulo, QWidget *parent, QVBoxLayout **cuerpo) {
    auto *c = new RoundedCard(Qt::white, 12, parent);
    c->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *l = new QVBoxLayout(c);
    l->setContentsMargins(18, 14, 18, 14);
    if (!titulo.isEmpty())
        l->addWidget(PagosUi::texto(titulo, c, 1.15, true));
    *cuerpo = l;
    return c;
}

// The stretch between the labels pushes the value to the right edge. `parent` is only their first
// parent: addLayout() moves them under the widget that owns `layout`.
void fila(QVBoxLayout *layout, QWidget *parent, const QString &etiqueta, const QString &valor) {
    auto *f = new QHBoxLayout;
    f->addWidget(PagosUi::texto(etiqueta, parent, 1.0, false, Palette::kGris));
    f->addStretch();
    f->addWidget(PagosUi::texto(valor, parent, 1.0, true));
    layout->addLayout(f);
}

} // namespace

DetalleNominaScreen::DetalleNominaScreen(const QJsonObject &nomina, QWidget *parent)
    : QWidget(parent)
    , m_nomina(NominaPago::fromJson(nomina)) {
    setObjectName(QStringLiteral("DetalleNominaScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 0);
    QHBoxLayout *barra = PagosUi::barraTitulo(this, this, QStringLiteral("Detalle de Nómina"));
    m_imprimir = PagosUi::accion(QStringLiteral("print"), QStringLiteral("Imprimir Nómina"), this);
    m_imprimir->setObjectName(QStringLiteral("botonImprimir"));
    barra->addWidget(m_imprimir);
    layout->addLayout(barra);

    auto *scroll = new QScrollArea(this);
    // Lets the column follow the viewport's width; without it the content would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *columna = new QWidget;
    auto *col = new QVBoxLayout(columna);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    scroll->setWidget(new CenteredColumn(columna, 1000, QMargins(8, 8, 8, 24)));
    // The stretch factor gives the scroll area all spare height, so the title bar stays in place
    // while the cards scroll.
    layout->addWidget(scroll, 1);

    // Header box.
    auto *cabecera = new RoundedCard(QColor(0xFF, 0xF3, 0xE0), 12, columna);
    cabecera->setBorder(Palette::kNaranja600);
    auto *c = new QVBoxLayout(cabecera);
    c->setContentsMargins(18, 14, 18, 14);
    auto *titulo =
        PagosUi::texto(QStringLiteral("NÓMINA DE PAGO A REPARTIDORES"), cabecera, 1.3, true, QColor(0xE6, 0x51, 0x00));
    titulo->setAlignment(Qt::AlignCenter);
    c->addWidget(titulo);
    // The sending date is optional, and without it the header holds just the title.
    if (m_nomina.fechaEnvio) {
        auto *fecha =
            PagosUi::texto(QStringLiteral("Fecha de Envío: ") + FormatoPago::fecha(*m_nomina.fechaEnvio), cabecera);
        fecha->setAlignment(Qt::AlignCenter);
        c->addWidget(fecha);
    }
    auto *centro = new QVBoxLayout;
    addCenteredCard(centro, cabecera, 600);
    col->addLayout(centro);

    QVBoxLayout *info = nullptr;
    col->addWidget(bloque(QStringLiteral("Información General"), columna, &info));
    // Shows at most the first eight characters: "a1b2c3d4-e5f6" becomes "a1b2c3d4", and a shorter
    // id appears whole.
    fila(info, columna, QStringLiteral("Nómina #"), m_nomina.id.left(8));
    // The totals come from the payroll's own fields and are not counted from the detail rows.
    fila(info, columna, QStringLiteral("Total Repartidores"), QString::number(m_nomina.totalRepartidores));
    fila(info, columna, QStringLiteral("Total Órdenes"), QString::number(m_nomina.totalOrdenes));
    // Left out when the distance is absent or zero, whereas the table below keeps a cell for both.
    if (m_nomina.totalKilometros && *m_nomina.totalKilometros > 0)
        fila(info, columna, QStringLiteral("Total Kilómetros"), FormatoPago::kilometros(*m_nomina.totalKilometros));
    fila(info, columna, QStringLiteral("Enviado por"), m_nomina.enviadoPorNombre);

    QVBoxLayout *detalle = nullptr;
    col->addWidget(bloque(QStringLiteral("Detalle de Repartidores"), columna, &detalle));
    // The row count has to be set before the fill loop, since setItem() does not add rows. The
    // four columns must match the header labels and the indexes 0 to 3 used below.
    m_tabla = new QTableWidget(int(m_nomina.detalle.size()), 4, columna);
    m_tabla->setObjectName(QStringLiteral("tablaRepartidores"));
    m_tabla->setHorizontalHeaderLabels({QStringLiteral("Repartidor"), QStringLiteral("Órdenes"),
                                        QStringLiteral("Kilómetros"), QStringLiteral("Monto")});
    m_tabla->verticalHeader()->setVisible(false);
    m_tabla->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabla->setSelectionMode(QAbstractItemView::NoSelection);
    m_tabla->setFocusPolicy(Qt::NoFocus);
    m_tabla->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: #E0E0E0; border: 1px solid #E0E0E0; }"
                                          " QHeaderView::section { background: #FB8C00; color: white;"
                                          " font-weight: bold; padding: 6px; border: 1px solid #EF6C00; }"));
    for (int i = 0; i < m_nomina.detalle.size(); ++i) {
        const EntradaNomina &e = m_nomina.detalle.at(i);
        const QString nombre = e.nombreCompleto();
        m_tabla->setItem(i, 0, new QTableWidgetItem(nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre));
        m_tabla->setItem(i, 1, new QTableWidgetItem(QString::number(e.totalOrdenes)));
        // A missing distance reads "N/A km", while a stored zero is still formatted as a distance.
        m_tabla->setItem(
            i, 2,
            new QTableWidgetItem(e.kilometros ? FormatoPago::kilometros(*e.kilometros) : QStringLiteral("N/A km")));
        // Each row uses its own entry's currency, and the total further down uses the payroll's.
        auto *monto = new QTableWidgetItem(FormatoPago::dinero(e.montoPagado, e.moneda));
        QFont f = monto->font();
        f.setWeight(QFont::DemiBold);
        monto->setFont(f);
        m_tabla->setItem(i, 3, monto);
    }
    m_tabla->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must run after the cells are filled and before the heights are summed, because the sum reads
    // the resulting row heights.
    m_tabla->resizeRowsToContents();
    // Adds up the height the whole table needs, so that the page scrolls and the table does not.
    // With a 32 px header and three rows of 30 px, that is 32 + 4 + 90 = 126; with no entries only
    // the header part remains.
    int alto = m_tabla->horizontalHeader()->sizeHint().height() + 4;
    for (int i = 0; i < m_tabla->rowCount(); ++i)
        alto += m_tabla->rowHeight(i);
    m_tabla->setFixedHeight(alto);
    detalle->addWidget(m_tabla);

    auto *total = new RoundedCard(QColor(0xE8, 0xF5, 0xE9), 12, columna);
    total->setBorder(Palette::kVerde600);
    auto *t = new QHBoxLayout(total);
    t->setContentsMargins(18, 14, 18, 14);
    t->addWidget(PagosUi::texto(QStringLiteral("TOTAL PAGADO:"), total, 1.2, true));
    t->addStretch();
    // Prints the stored total as it is; it is not recalculated from the rows.
    auto *monto = PagosUi::texto(FormatoPago::dinero(m_nomina.totalPagado, m_nomina.moneda), total, 1.4, true,
                                 Palette::kVerde600);
    monto->setObjectName(QStringLiteral("totalPagado"));
    t->addWidget(monto);
    col->addWidget(total);
    // Takes up leftover height, keeping the cards together at the top when the content is shorter
    // than the window.
    col->addStretch();

    connect(m_imprimir, &QToolButton::clicked, this, [this] { _imprimirNomina(); });
}

// Replaces the clipboard's contents with the payroll as text, passing the local time of the click,
// and then confirms with a four-second message.
void DetalleNominaScreen::_imprimirNomina() {
    QGuiApplication::clipboard()->setText(TextosCopia::nomina(m_nomina, appClock().now().toLocalTime()));
    SnackBar::show(this, QStringLiteral("Nómina copiada al portapapeles"), SnackKind::Success, 4s);
}
