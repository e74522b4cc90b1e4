/*
 * Maps a ticket's stored state and priority to colours, icon names, badges and chips, and turns a
 * message row into the Burbuja that the bubble list paints. Values that no branch matches fall
 * through to a default instead of failing. The chip exists in two forms, painted in a row and as a
 * label, and both take colour and text from the same two functions so that they look alike.
 */
#include "widgets/soporte/estilo_tickets.h"

#include "platform/ui/icons.h"
#include "services/soporte/tickets_soporte_service.h"
#include "services/soporte/tiempos_soporte.h"
#include "widgets/soporte/lista_burbujas.h"

#include <QDateTime>
#include <QLabel>
#include <QPainter>

namespace EstiloTickets {

QColor colorEstado(const QString &estado) {
    // Two states share amber, so the icon from iconoEstado is what tells them apart.
    if (estado == TicketsSoporte::kPendiente || estado == TicketsSoporte::kEnProgreso)
        return Ambar;
    if (estado == TicketsSoporte::kAbierto)
        return Azul;
    if (estado == TicketsSoporte::kCerrado)
        return Verde;
    return Gris;
}

QString iconoEstado(const QString &estado) {
    if (estado == TicketsSoporte::kPendiente)
        return QStringLiteral("pending");
    if (estado == TicketsSoporte::kAbierto)
        return QStringLiteral("mark_email_unread");
    if (estado == TicketsSoporte::kEnProgreso)
        return QStringLiteral("hourglass");
    if (estado == TicketsSoporte::kCerrado)
        return QStringLiteral("check_circle");
    return QStringLiteral("help");
}

QPixmap insigniaEstado(const QString &estado, int diametro, qreal dpr) {
    // The pixmap is allocated in device pixels but painted in logical ones: 40 across at a ratio
    // of 2 gives 80 × 80 pixels, still drawn as 0 to 40. The ratio has to be set before the
    // painter opens.
    QPixmap pm(QSize(diametro, diametro) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colorEstado(estado));
    p.drawEllipse(QRectF(0, 0, diametro, diametro));
    // The symbol takes 11/20 of the diameter: 40 gives 22, placed 9 from the left and top.
    const int lado = diametro * 11 / 20;
    const QPixmap icono = Icons::crisp(iconoEstado(estado), Qt::white, lado, dpr);
    p.drawPixmap(QPoint((diametro - lado) / 2, (diametro - lado) / 2), icono);
    return pm;
}

QColor colorPrioridad(const QString &prioridad) {
    if (prioridad == QLatin1String("media"))
        return Azul;
    if (prioridad == QLatin1String("alta"))
        return Ambar;
    if (prioridad == QLatin1String("urgente"))
        return Rojo;
    return Verde;
}

QString textoPrioridad(const QString &prioridad) {
    return prioridad.toUpper();
}

namespace {
QFont fuenteChip(QFont f) {
    f.setPointSizeF(f.pointSizeF() * 0.8);
    f.setBold(true);
    return f;
}
} // namespace

QSize tamanoChipPrioridad(const QString &prioridad, const QFont &base) {
    const QFontMetrics fm(fuenteChip(base));
    // Adds 8 at each side and 3 above and below, the same padding as the label's style sheet.
    return {fm.horizontalAdvance(textoPrioridad(prioridad)) + 16, fm.height() + 6};
}

int pintarChipPrioridad(QPainter *p, const QString &prioridad, int derecha, int centroY) {
    const QFont f = fuenteChip(p->font());
    const QString t = textoPrioridad(prioridad);
    // Measured from the painter's current font, so a caller that reserves room with
    // tamanoChipPrioridad must pass that same font.
    const QSize tamano = tamanoChipPrioridad(prioridad, p->font());
    const int w = tamano.width();
    const int h = tamano.height();
    const QRect r(derecha - w, centroY - h / 2, w, h);
    QColor fondo = colorPrioridad(prioridad);
    // About 26 of 255, the alpha written into the label's background.
    fondo.setAlphaF(0.1);
    p->save();
    p->setPen(Qt::NoPen);
    p->setBrush(fondo);
    p->drawRoundedRect(r, 8, 8);
    p->setFont(f);
    p->setPen(colorPrioridad(prioridad));
    p->drawText(r, Qt::AlignCenter, t);
    p->restore();
    return w;
}

QLabel *chipPrioridad(const QString &prioridad, QWidget *parent) {
    auto *l = new QLabel(textoPrioridad(prioridad), parent);
    l->setObjectName(QStringLiteral("chipPrioridad"));
    const QColor c = colorPrioridad(prioridad);
    // Qt style sheets accept alpha as 0 to 255, hence 26 for a tenth.
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 26); border-radius: 8px;"
                                    " padding: 3px 8px; font-size: 11px; font-weight: bold; }")
                         .arg(c.name())
                         .arg(c.red())
                         .arg(c.green())
                         .arg(c.blue()));
    return l;
}

Burbuja burbuja(const QJsonObject &mensaje, const QDateTime &ahora) {
    Burbuja b;
    b.id = TicketsSoporte::texto(mensaje, "id");
    b.texto = TicketsSoporte::texto(mensaje, "mensaje");
    // The age is turned into text here, so it stays as it was at `ahora` until the bubble is built
    // again.
    b.hora = TiemposSoporte::edad(TicketsSoporte::texto(mensaje, "created_at"), ahora);
    b.horaDentro = true;
    if (TicketsSoporte::texto(mensaje, "sender_type") == TicketsSoporte::kSoporte) {
        b.propio = true;
        b.avatar = {Verde, QStringLiteral("support_agent"), {}, {}};
        b.fondo = AzulMarca;
        b.colorTexto = Qt::white;
        b.colorHora = QColor(255, 255, 255, 178);
    } else {
        // With no icon name the avatar falls back to its letter; the photo address is empty on
        // both sides, so these avatars fetch nothing.
        b.avatar = {AzulMarca, {}, QStringLiteral("E"), {}};
        b.fondo = QColor(0xF3, 0xF4, 0xF6);
        b.colorTexto = QColor(0x1F, 0x29, 0x37);
        b.colorHora = QColor(0x9C, 0xA3, 0xAF);
    }
    return b;
}

} // namespace EstiloTickets
