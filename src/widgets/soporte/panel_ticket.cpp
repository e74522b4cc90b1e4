/*
 * Builds the conversation pane in its constructor and afterwards refills and switches what is
 * there as the owning page calls in. Three stacks hold the alternatives: invitation or chat,
 * message list or empty notice, input field or red banner; the current index of each is the pane's
 * state, with no flags beside it. Showing a ticket fills the header and description and turns to
 * the chat but leaves messages and banner alone, so the page sets those through their own calls.
 * An event filter on the header and its button box moves the buttons to a second line when the
 * first gets too narrow.
 */
#include "widgets/soporte/panel_ticket.h"

#include "platform/clock.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/icons.h"
#include "services/soporte/tickets_soporte_service.h"
#include "widgets/soporte/estilo_tickets.h"
#include "widgets/soporte/lista_burbujas.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Used both as the flow layout's spacing and in the width BarraAccionesTicket asks for. The two
// have to agree, or the box would ask for a width that does not match one line of buttons.
constexpr int kEspacioAcciones = 8;

// The box of a ticket's actions: one line by preference, and no wider at need than its widest button, the others
// then wrapping under it.
class BarraAccionesTicket : public QWidget {
public:
    using QWidget::QWidget;

    // Adds up the visible buttons as if they stood on one line; acomodarAcciones() compares that
    // width with the header's. Buttons 90, 110 and 70 wide give 270 + 2 * 8 = 286, with the
    // tallest one's height. It dereferences layout(), so the box needs its layout before anyone
    // asks for its size.
    QSize sizeHint() const override {
        int ancho = 0;
        int alto = 0;
        int botones = 0;
        for (int i = 0; i < layout()->count(); ++i) {
            const QLayoutItem *item = layout()->itemAt(i);
            // A hidden button makes its layout item empty, so it adds neither width nor a gap.
            if (item->isEmpty())
                continue;
            ancho += item->sizeHint().width();
            alto = std::max(alto, item->sizeHint().height());
            ++botones;
        }
        // Gaps lie between buttons, hence one fewer than there are. The max() keeps a box without
        // visible buttons at width 0; otherwise it would ask for -8.
        return {ancho + std::max(0, botones - 1) * kEspacioAcciones, alto};
    }
};

// A page with an icon over a text. The equal stretches above and below share the spare height,
// which keeps the pair together in the middle however tall the pane is.
QWidget *avisoCentrado(const QString &icono, const QString &texto, const QString &nombre, QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setObjectName(nombre);
    auto *v = new QVBoxLayout(w);
    auto *i = new QLabel(w);
    i->setPixmap(Icons::pixmap(icono, QColor(0xD1, 0xD5, 0xDB), 64));
    auto *t = new QLabel(texto, w);
    t->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 15px;"));
    t->setWordWrap(true);
    t->setAlignment(Qt::AlignCenter);
    v->addStretch();
    v->addWidget(i, 0, Qt::AlignCenter);
    v->addWidget(t);
    v->addStretch();
    return w;
}

} // namespace

// The order in which pages enter each stack fixes the indices the other methods use: m_paginas has
// the invitation at 0 and the chat at 1, m_vistaMensajes the list at 0 and the empty notice at 1,
// m_pie the field at 0 and the banner at 1.
PanelTicket::PanelTicket(const QString &pista, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("panelTicket"));
    // A QWidget subclass paints a style sheet background only with this attribute. The id selector
    // below keeps the rule from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#panelTicket { background: white; border-radius: 12px; }"));
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    m_paginas = new QStackedWidget(this);
    raiz->addWidget(m_paginas);
    m_paginas->addWidget(avisoCentrado(QStringLiteral("chat"),
                                       QStringLiteral("Selecciona un ticket para ver la conversación"),
                                       QStringLiteral("sinTicket"), m_paginas));

    auto *chat = new QWidget(m_paginas);
    auto *cv = new QVBoxLayout(chat);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(0);
    auto *cabecera = new QWidget(chat);
    cabecera->setObjectName(QStringLiteral("cabeceraTicket"));
    cabecera->setAttribute(Qt::WA_StyledBackground);
    cabecera->setStyleSheet(QStringLiteral("#cabeceraTicket { border-bottom: 1px solid #E5E7EB; }"));
    m_cabeceraWidget = cabecera;
    auto *filas = new QVBoxLayout(cabecera);
    filas->setContentsMargins(16, 14, 16, 14);
    filas->setSpacing(8);
    m_cabecera = new QHBoxLayout;
    m_cabecera->setSpacing(10);
    filas->addLayout(m_cabecera);
    // The header's second line holds just a stretch until acomodarAcciones() brings the button box
    // here; the stretch then pushes the box to the far end.
    m_filaAcciones = new QHBoxLayout;
    m_filaAcciones->addStretch(1);
    filas->addLayout(m_filaAcciones);
    m_insignia = new QLabel(cabecera);
    m_insignia->setObjectName(QStringLiteral("insigniaEstado"));
    m_cabecera->addWidget(m_insignia);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    // One line whatever the title: a wrapping title would change the header's height from one ticket to the next
    // and move the buttons under the pointer.
    m_titulo = new ElidedLabel(cabecera);
    m_titulo->setObjectName(QStringLiteral("tituloTicket"));
    m_titulo->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #111827;"));
    m_subtitulo = new ElidedLabel(cabecera);
    m_subtitulo->setObjectName(QStringLiteral("subtituloTicket"));
    m_subtitulo->setStyleSheet(QStringLiteral("color: #6B7280;"));
    textos->addWidget(m_titulo);
    textos->addWidget(m_subtitulo);
    // Badge and texts hold places 0 and 1 of this row, which is why mostrarTicket() can insert the
    // chip at 2, ahead of the buttons. The stretch factor gives the texts the spare width.
    m_cabecera->addLayout(textos, 1);
    m_barraAcciones = new BarraAccionesTicket(cabecera);
    m_barraAcciones->setObjectName(QStringLiteral("accionesTicket"));
    m_acciones = new FlowLayout(m_barraAcciones, kEspacioAcciones);
    // The buttons start on the first line, in step with m_accionesAbajo being false at first.
    m_cabecera->addWidget(m_barraAcciones, 0, Qt::AlignVCenter);
    // The filters go on after the badge, both rows and the button box exist, because
    // acomodarAcciones() reads them.
    cabecera->installEventFilter(this);
    m_barraAcciones->installEventFilter(this);
    cv->addWidget(cabecera);

    // What the company wrote when it opened the ticket: the problem the conversation is about.
    m_cajaDescripcion = new QWidget(chat);
    m_cajaDescripcion->setObjectName(QStringLiteral("descripcionTicket"));
    m_cajaDescripcion->setAttribute(Qt::WA_StyledBackground);
    m_cajaDescripcion->setStyleSheet(
        QStringLiteral("#descripcionTicket { background: #F9FAFB; border-bottom: 1px solid "
                       "#E5E7EB; }"));
    auto *dv = new QVBoxLayout(m_cajaDescripcion);
    dv->setContentsMargins(16, 10, 16, 10);
    dv->setSpacing(4);
    auto *tituloDescripcion = new QLabel(QStringLiteral("Descripción del problema"), m_cajaDescripcion);
    tituloDescripcion->setStyleSheet(QStringLiteral("color: #374151; font-weight: bold; font-size: 12px;"));
    dv->addWidget(tituloDescripcion);
    m_descripcion = new QLabel(m_cajaDescripcion);
    m_descripcion->setObjectName(QStringLiteral("textoDescripcion"));
    m_descripcion->setWordWrap(true);
    // The text appears exactly as typed; the label's automatic format would render anything that
    // looks like markup.
    m_descripcion->setTextFormat(Qt::PlainText);
    m_descripcion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_descripcion->setStyleSheet(QStringLiteral("color: #111827;"));
    dv->addWidget(m_descripcion);
    // Hidden until a ticket with a description arrives, which also makes descripcion() answer with
    // an empty string before then.
    m_cajaDescripcion->hide();
    cv->addWidget(m_cajaDescripcion);

    m_avisos = new QVBoxLayout;
    m_avisos->setContentsMargins(16, 8, 16, 0);
    cv->addLayout(m_avisos);

    m_vistaMensajes = new QStackedWidget(chat);
    m_lista = new ListaBurbujas(m_vistaMensajes);
    m_vistaMensajes->addWidget(m_lista);
    m_vistaMensajes->addWidget(avisoCentrado(QStringLiteral("chat"), QStringLiteral("No hay mensajes en este ticket"),
                                             QStringLiteral("sinMensajes"), m_vistaMensajes));
    m_vistaMensajes->setCurrentIndex(1);
    cv->addWidget(m_vistaMensajes, 1);

    m_pie = new QStackedWidget(chat);
    // The footer may not grow past its size hint, so the spare height goes to the messages.
    m_pie->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *entrada = new QWidget(m_pie);
    entrada->setObjectName(QStringLiteral("entradaMensaje"));
    auto *eh = new QHBoxLayout(entrada);
    eh->setContentsMargins(16, 10, 16, 14);
    m_campo = new QLineEdit(entrada);
    m_campo->setObjectName(QStringLiteral("campoMensaje"));
    m_campo->setPlaceholderText(pista);
    m_campo->setMinimumHeight(40);
    m_campo->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #D1D5DB; border-radius: 20px; padding: 0 14px;"
                                          " background: #F9FAFB; }"));
    eh->addWidget(m_campo, 1);
    m_enviar = new QPushButton(QStringLiteral("Enviar"), entrada);
    m_enviar->setObjectName(QStringLiteral("botonEnviar"));
    m_enviar->setIcon(Icons::icon(QStringLiteral("send"), Qt::white, 18));
    m_enviar->setCursor(Qt::PointingHandCursor);
    m_enviar->setMinimumHeight(40);
    m_enviar->setStyleSheet(QStringLiteral("QPushButton { background: #5170FF; color: white; border: none;"
                                           " border-radius: 20px; padding: 0 18px; font-weight: bold; }"));
    eh->addWidget(m_enviar);
    m_pie->addWidget(entrada);
    auto *banner = new QWidget(m_pie);
    banner->setObjectName(QStringLiteral("bannerTicket"));
    banner->setAttribute(Qt::WA_StyledBackground);
    banner->setStyleSheet(QStringLiteral("#bannerTicket { background: #FEF2F2; border-top: 1px solid #FECACA; }"
                                         " QLabel { color: #B91C1C; }"));
    auto *bh = new QHBoxLayout(banner);
    bh->setContentsMargins(16, 14, 16, 14);
    auto *candado = new QLabel(banner);
    candado->setPixmap(Icons::pixmap(QStringLiteral("lock"), QColor(0xB9, 0x1C, 0x1C), 20));
    bh->addWidget(candado);
    m_textoBanner = new QLabel(banner);
    m_textoBanner->setObjectName(QStringLiteral("textoBanner"));
    m_textoBanner->setWordWrap(true);
    bh->addWidget(m_textoBanner, 1);
    m_pie->addWidget(banner);
    cv->addWidget(m_pie);
    m_paginas->addWidget(chat);

    // Button and Enter are chained straight to the signal, which carries no text. The pane neither
    // reads nor clears the field; a handler gets at it through campo().
    connect(m_enviar, &QPushButton::clicked, this, &PanelTicket::enviar);
    connect(m_campo, &QLineEdit::returnPressed, this, &PanelTicket::enviar);
}

// A resize of the header changes the room available; a layout request on the box means its buttons
// were added, hidden or changed size. Either may alter where the buttons fit. The event is passed
// on, so the widget still handles it normally.
bool PanelTicket::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == m_cabeceraWidget && event->type() == QEvent::Resize) ||
        (watched == m_barraAcciones && event->type() == QEvent::LayoutRequest))
        acomodarAcciones();
    return QWidget::eventFilter(watched, event);
}

// Works out the width everything needs on one line and moves the button box when the answer
// changes. With margins 16 + 16, a badge of 44, the title's 220, a chip of 70, buttons of 286 and
// three gaps of 10, the line needs 682: a header 682 wide keeps the buttons up, one of 681 sends
// them down.
void PanelTicket::acomodarAcciones() {
    constexpr int kTitulo = 220; // room a title keeps beside the buttons before they move down
    const QMargins m = m_cabeceraWidget->layout()->contentsMargins();
    const int junto = m.left() + m.right() + m_insignia->sizeHint().width() + kTitulo +
                      (m_chip ? m_chip->sizeHint().width() : 0) + m_barraAcciones->sizeHint().width() +
                      3 * m_cabecera->spacing();
    const bool abajo = m_cabeceraWidget->width() < junto;
    // Moving the box causes further layout requests, which come back here through the event
    // filter. The sum does not depend on which line the box is on, so the next call finds the same
    // answer and stops.
    if (abajo == m_accionesAbajo)
        return;
    m_accionesAbajo = abajo;
    if (abajo) {
        m_cabecera->removeWidget(m_barraAcciones);
        m_filaAcciones->addWidget(m_barraAcciones);
    } else {
        m_filaAcciones->removeWidget(m_barraAcciones);
        // Appending puts the box last in the row, after the chip if there is one.
        m_cabecera->addWidget(m_barraAcciones, 0, Qt::AlignVCenter);
    }
}

// Turns the outer stack and nothing else: the last ticket's header, messages and banner stay
// filled in behind the invitation.
void PanelTicket::mostrarVacio() {
    m_paginas->setCurrentIndex(0);
}

bool PanelTicket::conTicket() const {
    return m_paginas->currentIndex() == 1;
}

void PanelTicket::mostrarTicket(const QJsonObject &ticket, const QString &subtitulo) {
    const QString estado = TicketsSoporte::texto(ticket, "estado");
    m_insignia->setPixmap(EstiloTickets::insigniaEstado(estado, 44, devicePixelRatioF()));
    m_insignia->setToolTip(estado);
    m_titulo->setText(TicketsSoporte::texto(ticket, "titulo"));
    m_subtitulo->setText(subtitulo);
    // A description of nothing but white space counts as none and hides its box.
    const QString descripcion = TicketsSoporte::texto(ticket, "descripcion").trimmed();
    m_descripcion->setText(descripcion);
    m_cajaDescripcion->setVisible(!descripcion.isEmpty());
    // Deleting the old chip also takes it out of the row, so place 2 is free for the new one.
    // Before the first ticket the pointer is null and the delete does nothing.
    delete m_chip;
    m_chip = EstiloTickets::chipPrioridad(TicketsSoporte::texto(ticket, "prioridad"), this);
    m_cabecera->insertWidget(2, m_chip, 0, Qt::AlignVCenter);
    m_chip->show(); // the layout would show it only on the next turn of the event loop
    // Comes after the chip is in place, since a longer priority text takes room from the buttons.
    acomodarAcciones();
    m_paginas->setCurrentIndex(1);
}

void PanelTicket::setMensajes(const QList<QJsonObject> &mensajes) {
    // One reading of the clock serves the whole list, so no two bubbles are built against
    // different moments.
    const QDateTime ahora = appClock().now();
    QList<Burbuja> burbujas;
    for (const QJsonObject &m : mensajes)
        burbujas << EstiloTickets::burbuja(m, ahora);
    m_lista->modelo()->setBurbujas(burbujas);
    m_vistaMensajes->setCurrentIndex(burbujas.isEmpty() ? 1 : 0);
}

void PanelTicket::agregarMensaje(const QJsonObject &mensaje) {
    m_lista->modelo()->agregar(EstiloTickets::burbuja(mensaje, appClock().now()));
    // The model may refuse a message it already has, so the page is chosen from its row count and
    // not from the fact that something was passed in.
    m_vistaMensajes->setCurrentIndex(m_lista->modelo()->rowCount() == 0 ? 1 : 0);
}

// Just the footer page changes: text already typed in the field is still there when the banner
// goes away.
void PanelTicket::setBanner(const QString &t) {
    m_textoBanner->setText(t);
    m_pie->setCurrentIndex(t.isEmpty() ? 0 : 1);
}

QString PanelTicket::descripcion() const {
    // isHidden() tells whether the box itself was hidden. isVisible() would also be false while
    // the pane or its window is not on screen, and the description would then seem missing.
    return m_cajaDescripcion->isHidden() ? QString() : m_descripcion->text();
}

QString PanelTicket::banner() const {
    return m_pie->currentIndex() == 1 ? m_textoBanner->text() : QString();
}
