/*
 * Builds the tickets pane and switches its body between waiting, empty and list pages. The pane
 * does no filtering itself: a tap on a chip updates the current filter and emits filtroCambiado,
 * and tickets reach the list through mostrar, already filtered. The page's own buttons move
 * between the header and a line below it, decided anew on every resize and whenever a button is
 * added.
 */
#include "widgets/soporte/panel_lista_tickets.h"

#include "platform/ui/flow_layout.h"
#include "platform/ui/icons.h"
#include "platform/ui/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

PanelListaTickets::PanelListaTickets(const QString &titulo, QList<TicketsSoporte::Filtro> filtros,
                                     TicketsModel::Vista vista, const QStringList &vacio, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("panelListaTickets"));
    // A QWidget subclass doesn't paint a style sheet background without this attribute. The sheet
    // below selects by object name, so it applies to the pane and not to its children.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#panelListaTickets { background: white; border-radius: 12px; }"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(12, 14, 12, 8);
    v->setSpacing(10);

    m_cabecera = new QHBoxLayout;
    m_cabecera->setSpacing(8);
    auto *icono = new QLabel(this);
    icono->setPixmap(Icons::pixmap(QStringLiteral("support_agent"), QColor(0x51, 0x70, 0xFF), 28));
    m_cabecera->addWidget(icono);
    m_titulo = new QLabel(titulo, this);
    m_titulo->setObjectName(QStringLiteral("tituloPanel"));
    m_titulo->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: bold; color: #111827;"));
    // The stretch gives the title all the spare width, which keeps what follows at the right edge.
    m_cabecera->addWidget(m_titulo, 1);
    m_acciones = new QWidget(this);
    m_acciones->setObjectName(QStringLiteral("accionesPanel"));
    auto *acciones = new QHBoxLayout(m_acciones);
    acciones->setContentsMargins(0, 0, 0, 0);
    acciones->setSpacing(8);
    // Hidden until the first agregarAccion; acomodarAcciones does nothing while it is.
    m_acciones->hide();
    m_cabecera->addWidget(m_acciones);
    auto *actualizar = new QToolButton(this);
    actualizar->setObjectName(QStringLiteral("actualizar"));
    actualizar->setToolTip(QStringLiteral("Actualizar"));
    actualizar->setAutoRaise(true);
    actualizar->setIcon(Icons::icon(QStringLiteral("refresh"), QColor(0x37, 0x47, 0x4F), 22));
    connect(actualizar, &QToolButton::clicked, this, &PanelListaTickets::actualizar);
    m_cabecera->addWidget(actualizar);
    v->addLayout(m_cabecera);
    m_filaAcciones = new QHBoxLayout;
    m_filaAcciones->setContentsMargins(0, 0, 0, 0);
    // The actions are inserted before this stretch, so they stand at the left of their own line.
    m_filaAcciones->addStretch(1);
    v->addLayout(m_filaAcciones);

    // The chips wrap onto a second line where the pane is narrow rather than make it wider.
    auto *cajaChips = new QWidget(this);
    auto *chips = new FlowLayout(cajaChips, 6);
    for (TicketsSoporte::Filtro f : filtros) {
        auto *b = new QPushButton(TicketsSoporte::nombreFiltro(f), cajaChips);
        b->setObjectName(QStringLiteral("chip") + TicketsSoporte::nombreFiltro(f));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral(
            "QPushButton { background: #F3F4F6; color: #374151; border: 1px solid #E5E7EB; border-radius: 14px;"
            " padding: 4px 8px; font-size: 12px; font-weight: bold; }"
            " QPushButton:checked { background: #5170FF; color: white; border-color: #5170FF; }"));
        // Uses clicked, not toggled: clicked isn't emitted by setChecked, so tocarChip can set
        // every chip without calling itself again.
        connect(b, &QPushButton::clicked, this, [this, f] { tocarChip(f); });
        chips->addWidget(b);
        m_chips << std::pair{f, b};
    }
    v->addWidget(cajaChips);

    m_avisos = new QVBoxLayout;
    v->addLayout(m_avisos);

    // The order in which pages are added matters, because mostrar selects them by index: 0
    // waiting, 1 empty texts, 2 list.
    m_cuerpo = new QStackedWidget(this);
    auto *espera = new QWidget(m_cuerpo);
    auto *ev = new QVBoxLayout(espera);
    ev->addWidget(new Spinner(espera), 0, Qt::AlignCenter);
    m_cuerpo->addWidget(espera);
    auto *sin = new QWidget(m_cuerpo);
    sin->setObjectName(QStringLiteral("sinTickets"));
    auto *sv = new QVBoxLayout(sin);
    sv->addStretch();
    auto *bandeja = new QLabel(sin);
    bandeja->setPixmap(Icons::pixmap(QStringLiteral("inbox"), QColor(0xD1, 0xD5, 0xDB), 64));
    sv->addWidget(bandeja, 0, Qt::AlignCenter);
    for (qsizetype i = 0; i < vacio.size(); ++i) {
        auto *l = new QLabel(vacio.at(i), sin);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(i == 0 ? QStringLiteral("font-size: 16px; font-weight: bold; color: #6B7280;")
                                : QStringLiteral("color: #9CA3AF;"));
        sv->addWidget(l);
    }
    sv->addStretch();
    m_cuerpo->addWidget(sin);
    m_lista = new ListaTickets(vista, m_cuerpo);
    m_cuerpo->addWidget(m_lista);
    v->addWidget(m_cuerpo, 1);
    tocarChip(TicketsSoporte::Filtro::Todos);
}

// The container must be shown before the arrangement, which returns early while it is hidden.
void PanelListaTickets::agregarAccion(QWidget *boton) {
    m_acciones->layout()->addWidget(boton);
    m_acciones->show();
    acomodarAcciones();
}

void PanelListaTickets::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    acomodarAcciones();
}

// Compares the pane's width with the sum of size hints for a header holding everything. With
// margins of 24, an icon of 28, a title of 150, actions of 120 and a refresh button of 30, that is
// 352 plus three gaps of 8, so 376: at 375 the actions go below, at 376 they stay up.
void PanelListaTickets::acomodarAcciones() {
    // isHidden tells whether the container itself was hidden, not whether it is on screen, so the
    // actions can be arranged before the pane is first shown.
    if (m_acciones->isHidden())
        return;
    // What the header's line takes with the actions on it, wherever they are now: measured from where they stand,
    // it came out one gap short while they were below, and they went up again into a line too narrow for them.
    const QMargins m = layout()->contentsMargins();
    int junto = m.left() + m.right() + m_titulo->sizeHint().width() + m_acciones->sizeHint().width();
    int enLinea = 2; // the title and the actions
    // The title and the actions were counted above and are skipped here; the actions may be in
    // this layout or not, and the total must come out the same.
    for (int i = 0; i < m_cabecera->count(); ++i)
        if (QWidget *w = m_cabecera->itemAt(i)->widget(); w && w != m_titulo && w != m_acciones) {
            junto += w->sizeHint().width();
            ++enLinea;
        }
    junto += (enLinea - 1) * m_cabecera->spacing();
    const bool abajo = width() < junto;
    // Layouts are touched only when the side changes, not on every resize. The flag starts as
    // false, matching the constructor, which puts the actions in the header.
    if (abajo == m_accionesAbajo)
        return;
    m_accionesAbajo = abajo;
    if (abajo) {
        m_cabecera->removeWidget(m_acciones);
        m_filaAcciones->insertWidget(0, m_acciones);
    } else {
        m_filaAcciones->removeWidget(m_acciones);
        // Right after the title, the place the constructor gave them, and so before the refresh
        // button.
        m_cabecera->insertWidget(m_cabecera->indexOf(m_titulo) + 1, m_acciones);
    }
}

// Null when the filter wasn't among those passed to the constructor.
QPushButton *PanelListaTickets::chip(TicketsSoporte::Filtro filtro) const {
    for (const auto &[f, b] : m_chips)
        if (f == filtro)
            return b;
    return nullptr;
}

void PanelListaTickets::tocarChip(TicketsSoporte::Filtro filtro) {
    m_filtro = (filtro == m_filtro && filtro != TicketsSoporte::Filtro::Todos) ? TicketsSoporte::Filtro::Todos : filtro;
    for (const auto &[f, b] : m_chips)
        b->setChecked(f == m_filtro);
    Q_EMIT filtroCambiado();
}

void PanelListaTickets::mostrar(bool cargando, const QList<QJsonObject> &tickets,
                                const std::optional<QJsonObject> &elegido) {
    // Done before the loading check, so the mark is up to date even while waiting. No chosen
    // ticket becomes an empty id, which matches no entry.
    m_lista->modelo()->setElegido(elegido ? TicketsSoporte::texto(*elegido, "id") : QString());
    // The model keeps its previous tickets while the indicator is up, so a reload that brings the
    // same list back needs no reset.
    if (cargando) {
        m_cuerpo->setCurrentIndex(0);
        return;
    }
    // A redraw that changes nothing keeps the list where the user scrolled it.
    if (m_lista->modelo()->tickets() != tickets)
        m_lista->modelo()->setTickets(tickets);
    m_cuerpo->setCurrentIndex(tickets.isEmpty() ? 1 : 2);
}
