/*
 * Draws a ticket list as rounded cards and reports which row was tapped. The model holds tickets
 * as JSON objects plus the id of the highlighted one; the delegate reads both on every paint, so
 * the highlight is independent of Qt's own selection. One layout routine decides where the parts
 * of a card go, and both painting and the query for the title as drawn use it, so the two follow
 * the same rules. A tap only emits the row: the highlight moves when someone calls setElegido on
 * the model.
 */
#include "widgets/soporte/lista_tickets.h"

#include "platform/clock.h"
#include "services/soporte/tickets_soporte_service.h"
#include "services/soporte/tiempos_soporte.h"
#include "widgets/soporte/estilo_tickets.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Pixels: the card's height, the free margin around it on every side, and the side of the state
// badge.
constexpr int kAltoTicket = 84;
constexpr int kMargenTicket = 6;
constexpr int kInsigniaTicket = 40;

const QColor kAzulClaro(0xEF, 0xF6, 0xFF);
const QColor kBordeGris(0xE5, 0xE7, 0xEB);

// Returns a scaled copy, so 10 pt at 0.72 becomes 7.2 pt. The base font must be sized in points,
// because pointSizeF gives -1 for one sized in pixels. Bold is set either way, so a bold base font
// turns regular unless `negrita` is passed.
QFont fuenteTicket(QFont f, qreal escala, bool negrita = false) {
    f.setPointSizeF(f.pointSizeF() * escala);
    f.setBold(negrita);
    return f;
}

} // namespace

// ---- model ----

TicketsModel::TicketsModel(Vista vista, QObject *parent)
    : QAbstractListModel(parent)
    , m_vista(vista) {}

int TicketsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_tickets.size());
}

// An invalid index or a row past the end gives an empty QVariant, as do roles other than the two
// handled.
QVariant TicketsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_tickets.size())
        return {};
    const QJsonObject &t = m_tickets.at(index.row());
    if (role == Qt::DisplayRole)
        return TicketsSoporte::texto(t, "titulo");
    if (role == Qt::UserRole)
        return TicketsSoporte::texto(t, "id");
    return {};
}

// A full reset: views drop what they hold about the old rows. The highlighted id is kept, so the
// same ticket stays marked if the new list still has it.
void TicketsModel::setTickets(QList<QJsonObject> tickets) {
    beginResetModel();
    m_tickets = std::move(tickets);
    endResetModel();
}

// Announces every row as changed, since the old and the new highlighted entries both need a
// repaint and their rows aren't tracked. No reset is involved, so the scroll position survives. An
// empty model has no first or last index to announce.
void TicketsModel::setElegido(const QString &id) {
    m_elegido = id;
    if (!m_tickets.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_tickets.size()) - 1));
}

QString TicketsModel::subtitulo(const QJsonObject &ticket) const {
    if (m_vista == Vista::Empresa) {
        const QString tipo = TicketsSoporte::texto(ticket, "tipo_problema");
        return tipo.isEmpty() ? QStringLiteral("Sin categoría") : tipo;
    }
    // toObject gives an empty object when "tenants" is missing or isn't an object, and an empty
    // name then ends in the fallback text.
    const QString empresa = TicketsSoporte::texto(ticket.value(QLatin1String("tenants")).toObject(), "nombre");
    return empresa.isEmpty() ? QStringLiteral("Empresa desconocida") : empresa;
}

// ---- delegate ----

QSize TicketDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    // 84 + 2 * 6 = 96 pixels for every entry, whatever its content; the view's uniform item sizes
    // rely on this.
    return {option.rect.width(), kAltoTicket + kMargenTicket * 2};
}

// Where an entry's parts go. Beside the title stand its "PENDIENTE" tag (the desk's) and, at the right, the
// priority chip, while that leaves the title room to be read; in a narrow pane every entry puts the tag and the chip
// on a line of their own under the line of the company or kind, and the title takes the whole width.
struct TicketDelegate::Disposicion {
    QRectF caja;
    bool elegido = false;
    QPoint insignia;
    QRect titulo;
    QString tituloMostrado;
    QRect pie;
    bool etiquetaPendiente = false;
    // Set only when etiquetaPendiente is true; otherwise it stays a null rectangle.
    QRect etiqueta;
    // The chip is placed by its right edge and its vertical centre, the form in which paint hands
    // it over to be drawn.
    int derechaChip = 0;
    int centroChip = 0;
};

// The index must belong to a TicketsModel: the cast isn't checked here, so callers check it first.
// `pintor` is the font the priority chip is measured with, while the texts use scaled copies of
// option.font.
TicketDelegate::Disposicion TicketDelegate::disponer(const QStyleOptionViewItem &option, const QModelIndex &index,
                                                     const QFont &pintor) const {
    constexpr int kTituloLegible = 150;
    Disposicion d;
    const auto *modelo = qobject_cast<const TicketsModel *>(index.model());
    const QJsonObject &t = modelo->at(index.row());
    const QString id = TicketsSoporte::texto(t, "id");
    // An empty id means that nothing is highlighted, so a ticket with an empty id must not match
    // it.
    d.elegido = !id.isEmpty() && id == modelo->elegido();
    // A stroke is centred on its rectangle's edge, so the box is inset by half the pen's width: 1
    // for the 2-pixel highlighted border, 0.5 for the 1-pixel one. The border then stays inside
    // the margin.
    d.caja = QRectF(option.rect.adjusted(kMargenTicket, kMargenTicket, -kMargenTicket, -kMargenTicket))
                 .adjusted(d.elegido ? 1 : 0.5, d.elegido ? 1 : 0.5, d.elegido ? -1 : -0.5, d.elegido ? -1 : -0.5);
    const int x0 = int(d.caja.left()) + 12;
    const int cy = int(d.caja.center().y());
    const int derecha = int(d.caja.right()) - 12;
    const int xt = x0 + kInsigniaTicket + 12;
    const int todo = derecha - xt;
    d.insignia = QPoint(x0, cy - kInsigniaTicket / 2);

    const QString prioridad = TicketsSoporte::texto(t, "prioridad");
    const QSize tamanoChip = EstiloTickets::tamanoChipPrioridad(prioridad, pintor);
    const int chip = tamanoChip.width();
    const int altoChip = tamanoChip.height();
    const bool escritorio = modelo->vista() == TicketsModel::Vista::Escritorio;
    d.etiquetaPendiente = escritorio && TicketsSoporte::texto(t, "estado") == TicketsSoporte::kPendiente;
    const QFont fEtiqueta = fuenteTicket(option.font, 0.72, true);
    const int anchoEtiqueta = QFontMetrics(fEtiqueta).horizontalAdvance(QStringLiteral("PENDIENTE")) + 10;
    const int altoEtiqueta = QFontMetrics(fEtiqueta).height() + 2;
    const QFontMetrics fmT(fuenteTicket(option.font, 1.05, true));
    const QFontMetrics fmP(fuenteTicket(option.font, 0.88));
    // One look for the whole list: measured with the widest chip and, on the desk, the tag.
    const int masAncho = EstiloTickets::tamanoChipPrioridad(QStringLiteral("urgente"), pintor).width() + 10 +
                         (escritorio ? anchoEtiqueta + 6 : 0);
    const bool estrecha = todo - masAncho < kTituloLegible;

    int anchoTitulo = todo;
    if (estrecha) {
        const int hT = fmT.height();
        const int hP = fmP.height();
        const int hC = std::max(altoChip, altoEtiqueta);
        // Centres the stack of title, second line and tag row on the card. With heights 20, 17 and
        // 18 the stack is 20 + 2 + 17 + 6 + 18 = 63, so around cy = 48 it starts at 48 - 31 = 17.
        const int arriba = cy - (hT + 2 + hP + 6 + hC) / 2;
        d.titulo = QRect(xt, arriba, todo, hT);
        d.pie = QRect(xt, arriba + hT + 2, todo, hP);
        // QRect::bottom() is the last row inside the rectangle, one less than top + height, so 7
        // here makes a gap of 6. In the example the second line runs from 39 to 55, the tag row is
        // centred on 71 and starts at 62.
        const int centroTags = d.pie.bottom() + 7 + hC / 2;
        int x = xt;
        if (d.etiquetaPendiente) {
            d.etiqueta = QRect(x, centroTags - altoEtiqueta / 2, anchoEtiqueta, altoEtiqueta);
            x += anchoEtiqueta + 6;
        }
        // Here the chip follows the tag from the left, or starts at xt without one, so its right
        // edge is derived from its width.
        d.derechaChip = x + chip;
        d.centroChip = centroTags;
    } else {
        // Uses this ticket's own chip and tag, not the widest ones, so a shorter chip leaves more
        // title. The second line gives up room for the chip as well, because the chip is centred
        // across both lines, but not for the tag, which is beside the title only.
        anchoTitulo = todo - chip - 10 - (d.etiquetaPendiente ? anchoEtiqueta + 6 : 0);
        d.titulo = QRect(xt, cy - fmT.height(), anchoTitulo, fmT.height());
        d.pie = QRect(xt, cy + 3, todo - chip - 10, fmP.height());
        d.derechaChip = derecha;
        d.centroChip = cy;
    }
    d.tituloMostrado = fmT.elidedText(TicketsSoporte::texto(t, "titulo"), Qt::ElideRight, std::max(anchoTitulo, 20));
    // Has to come after the elision: the tag sits 6 pixels behind the text as shown, not at the
    // end of the title's rectangle.
    if (d.etiquetaPendiente && !estrecha)
        d.etiqueta = QRect(xt + fmT.horizontalAdvance(d.tituloMostrado) + 6,
                           d.titulo.top() + (fmT.height() - altoEtiqueta) / 2, anchoEtiqueta, altoEtiqueta);
    return d;
}

// Runs the same layout as paint without painting. There is no painter to take the chip's font
// from, so the parent widget's font stands in, or option.font when the parent isn't a widget.
QString TicketDelegate::tituloMostrado(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    if (!qobject_cast<const TicketsModel *>(index.model()))
        return {};
    const auto *vista = qobject_cast<const QWidget *>(parent());
    return disponer(option, index, vista ? vista->font() : option.font).tituloMostrado;
}

void TicketDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *modelo = qobject_cast<const TicketsModel *>(index.model());
    if (!modelo)
        return;
    const QJsonObject &t = modelo->at(index.row());
    const QString estado = TicketsSoporte::texto(t, "estado");
    const Disposicion d = disponer(option, index, p->font());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setBrush(d.elegido ? kAzulClaro : QColor(Qt::white));
    p->setPen(QPen(d.elegido ? EstiloTickets::Azul : kBordeGris, d.elegido ? 2 : 1));
    p->drawRoundedRect(d.caja, 10, 10);

    p->drawPixmap(d.insignia, EstiloTickets::insigniaEstado(estado, kInsigniaTicket, p->device()->devicePixelRatioF()));
    // Drawn before any setFont below, so the painter still has the font the chip was measured with
    // in disponer.
    EstiloTickets::pintarChipPrioridad(p, TicketsSoporte::texto(t, "prioridad"), d.derechaChip, d.centroChip);

    p->setFont(fuenteTicket(option.font, 1.05, true));
    p->setPen(QColor(0x1F, 0x29, 0x37));
    p->drawText(d.titulo, Qt::AlignLeft | Qt::AlignVCenter, d.tituloMostrado);
    if (d.etiquetaPendiente) {
        QColor fondo = EstiloTickets::Ambar;
        fondo.setAlphaF(0.15);
        p->setPen(Qt::NoPen);
        p->setBrush(fondo);
        p->drawRoundedRect(d.etiqueta, 4, 4);
        p->setFont(fuenteTicket(option.font, 0.72, true));
        p->setPen(EstiloTickets::Ambar);
        p->drawText(d.etiqueta, Qt::AlignCenter, QStringLiteral("PENDIENTE"));
    }

    const QFont pie = fuenteTicket(option.font, 0.88);
    const QFontMetrics fmP(pie);
    // Computed at paint time, so the age shown is as recent as the last repaint.
    const QString edad = TiemposSoporte::edad(TicketsSoporte::texto(t, "created_at"), appClock().now());
    const int anchoEdad = fmP.horizontalAdvance(edad);
    // The age is never cut: its width and a gap of 12 are reserved first and the subtitle is
    // elided to the rest, at least 20. With a line of 200 and an age of 50, the subtitle gets 138.
    // The age then follows the subtitle's actual end, not the right edge.
    const QString sub =
        fmP.elidedText(modelo->subtitulo(t), Qt::ElideRight, std::max(d.pie.width() - anchoEdad - 12, 20));
    p->setFont(pie);
    p->setPen(modelo->vista() == TicketsModel::Vista::Empresa ? EstiloTickets::Azul : EstiloTickets::Gris);
    p->drawText(d.pie, Qt::AlignLeft | Qt::AlignVCenter, sub);
    p->setPen(QColor(0x9C, 0xA3, 0xAF));
    p->drawText(QRect(d.pie.left() + fmP.horizontalAdvance(sub) + 12, d.pie.top(), anchoEdad + 2, d.pie.height()),
                Qt::AlignLeft | Qt::AlignVCenter, edad);
    p->restore();
}

// Picks on the release of the left button and consumes the event. Releases of other buttons are
// left unhandled, and all other events go to the base class.
bool TicketDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return false;
    Q_EMIT elegir(index.row());
    return true;
}

// ---- view ----

ListaTickets::ListaTickets(TicketsModel::Vista vista, QWidget *parent)
    : QListView(parent)
    , m_modelo(new TicketsModel(vista, this))
    , m_delegado(new TicketDelegate(this)) {
    setObjectName(QStringLiteral("tickets"));
    setModel(m_modelo);
    setItemDelegate(m_delegado);
    // The highlight comes from the model's elegido, so the view's own selection is switched off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
}
