#include "widgets/soporte/lista_tickets.h"

#include "platform/clock.h"
#include "services/soporte/tickets_soporte_service.h"
#include "services/soporte/tiempos_soporte.h"
#include "widgets/soporte/estilo_tickets.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kAltoTicket = 84;
constexpr int kMargenTicket = 6;
constexpr int kInsigniaTicket = 40;

const QColor kAzulClaro(0xEF, 0xF6, 0xFF);
const QColor kBordeGris(0xE5, 0xE7, 0xEB);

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

void TicketsModel::setTickets(QList<QJsonObject> tickets) {
    beginResetModel();
    m_tickets = std::move(tickets);
    endResetModel();
}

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
    const QString empresa = TicketsSoporte::texto(ticket.value(QLatin1String("tenants")).toObject(), "nombre");
    return empresa.isEmpty() ? QStringLiteral("Empresa desconocida") : empresa;
}

// ---- delegate ----

QSize TicketDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    return {option.rect.width(), kAltoTicket + kMargenTicket * 2};
}

void TicketDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *modelo = qobject_cast<const TicketsModel *>(index.model());
    if (!modelo)
        return;
    const QJsonObject &t = modelo->at(index.row());
    const QString id = TicketsSoporte::texto(t, "id");
    const QString estado = TicketsSoporte::texto(t, "estado");
    const bool elegido = !id.isEmpty() && id == modelo->elegido();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF caja = QRectF(option.rect.adjusted(kMargenTicket, kMargenTicket, -kMargenTicket, -kMargenTicket))
                            .adjusted(elegido ? 1 : 0.5, elegido ? 1 : 0.5, elegido ? -1 : -0.5, elegido ? -1 : -0.5);
    p->setBrush(elegido ? kAzulClaro : QColor(Qt::white));
    p->setPen(QPen(elegido ? EstiloTickets::Azul : kBordeGris, elegido ? 2 : 1));
    p->drawRoundedRect(caja, 10, 10);

    const int x0 = int(caja.left()) + 12;
    const int cy = int(caja.center().y());
    p->drawPixmap(x0, cy - kInsigniaTicket / 2,
                  EstiloTickets::insigniaEstado(estado, kInsigniaTicket, p->device()->devicePixelRatioF()));

    const int derecha = int(caja.right()) - 12;
    const int chip = EstiloTickets::pintarChipPrioridad(p, TicketsSoporte::texto(t, "prioridad"), derecha, cy);
    const int xt = x0 + kInsigniaTicket + 12;
    const int anchoTexto = derecha - chip - 10 - xt;

    const QFont base = option.font;
    const QFont titulo = fuenteTicket(base, 1.05, true);
    QFontMetrics fmT(titulo);
    int anchoTitulo = anchoTexto;
    const bool etiquetaPendiente =
        modelo->vista() == TicketsModel::Vista::Escritorio && estado == TicketsSoporte::kPendiente;
    const QFont fEtiqueta = fuenteTicket(base, 0.72, true);
    const QString pendiente = QStringLiteral("PENDIENTE");
    const int anchoEtiqueta = QFontMetrics(fEtiqueta).horizontalAdvance(pendiente) + 10;
    if (etiquetaPendiente)
        anchoTitulo -= anchoEtiqueta + 6;
    const QString textoTitulo =
        fmT.elidedText(TicketsSoporte::texto(t, "titulo"), Qt::ElideRight, std::max(anchoTitulo, 20));
    p->setFont(titulo);
    p->setPen(QColor(0x1F, 0x29, 0x37));
    const int yTitulo = cy - fmT.height();
    p->drawText(QRect(xt, yTitulo, anchoTitulo, fmT.height()), Qt::AlignLeft | Qt::AlignVCenter, textoTitulo);
    if (etiquetaPendiente) {
        const int xe = xt + fmT.horizontalAdvance(textoTitulo) + 6;
        const int he = QFontMetrics(fEtiqueta).height() + 2;
        const QRect re(xe, yTitulo + (fmT.height() - he) / 2, anchoEtiqueta, he);
        QColor fondo = EstiloTickets::Ambar;
        fondo.setAlphaF(0.15);
        p->setPen(Qt::NoPen);
        p->setBrush(fondo);
        p->drawRoundedRect(re, 4, 4);
        p->setFont(fEtiqueta);
        p->setPen(EstiloTickets::Ambar);
        p->drawText(re, Qt::AlignCenter, pendiente);
    }

    const QFont pie = fuenteTicket(base, 0.88);
    const QFontMetrics fmP(pie);
    const QString edad = TiemposSoporte::edad(TicketsSoporte::texto(t, "created_at"), appClock().now());
    const int anchoEdad = fmP.horizontalAdvance(edad);
    const QString sub = fmP.elidedText(modelo->subtitulo(t), Qt::ElideRight, std::max(anchoTexto - anchoEdad - 12, 20));
    p->setFont(pie);
    p->setPen(modelo->vista() == TicketsModel::Vista::Empresa ? EstiloTickets::Azul : EstiloTickets::Gris);
    p->drawText(QRect(xt, cy + 3, anchoTexto, fmP.height()), Qt::AlignLeft | Qt::AlignVCenter, sub);
    p->setPen(QColor(0x9C, 0xA3, 0xAF));
    p->drawText(QRect(xt + fmP.horizontalAdvance(sub) + 12, cy + 3, anchoEdad + 2, fmP.height()),
                Qt::AlignLeft | Qt::AlignVCenter, edad);
    p->restore();
}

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
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
}
