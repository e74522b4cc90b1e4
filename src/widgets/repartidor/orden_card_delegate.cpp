/*
 * Lays out and draws a whole card with one routine, dibujar(), which walks down the card with a
 * running `y` and does the same arithmetic with or without a painter. sizeHint() runs it without
 * one to get the height, paint() with one to draw, and botonAccion() to learn the button's
 * rectangle, which editorEvent() tests a tap against. The helpers follow the same rule: with a
 * null painter they only measure. The results agree only for the same width and font, and a new
 * block must advance `y` on both passes.
 */
#include "widgets/repartidor/orden_card_delegate.h"

#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "widgets/repartidor/ordenes_repartidor_model.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Halved above and below, so neighbouring cards stand 4 + 4 = 8 apart, while each side keeps the
// full 8.
constexpr int kMargenExterno = 8; // around the card, inside the row
constexpr int kRellenoOrden = 14;
constexpr int kEspacioOrden = 8;

QFont conGrosor(QFont f, QFont::Weight w, qreal escala = 1.0) {
    f.setWeight(w);
    if (escala != 1.0)
        f.setPointSizeF(f.pointSizeF() * escala);
    return f;
}

// A rounded tag with an optional icon; answers its width.
int tag(QPainter *p, int x, int y, const QString &icono, const QString &texto, const QColor &fondo, const QColor &color,
        const QFont &font, int alto, const QColor &borde = {}) {
    const QFontMetrics fm(font);
    // The icon is 8 smaller than the tag and is followed by a gap of 4; the 16 below is padding, 8
    // at each end. A tag 26 high with an icon is 18 + 4 + 16 = 38 wider than its text, one without
    // is 16 wider.
    const int iconW = icono.isEmpty() ? 0 : alto - 8 + 4;
    const int w = fm.horizontalAdvance(texto) + iconW + 16;
    if (p) {
        p->save();
        p->setPen(borde.isValid() ? QPen(borde, 1) : Qt::NoPen);
        p->setBrush(fondo);
        p->drawRoundedRect(QRectF(x, y, w, alto), alto / 2.0, alto / 2.0);
        if (!icono.isEmpty())
            p->drawPixmap(x + 8, y + 4, Icons::pixmap(icono, color, alto - 8));
        p->setFont(font);
        p->setPen(color);
        p->drawText(QRect(x + 8 + iconW, y, w - 16 - iconW, alto), Qt::AlignVCenter | Qt::AlignLeft, texto);
        p->restore();
    }
    return w;
}

// Text wrapped in `width`; answers its height.
int pintarTexto(QPainter *p, const QRect &area, const QString &t, const QFont &font, const QColor &color,
                int flags = Qt::AlignLeft | Qt::AlignTop) {
    const QFontMetrics fm(font);
    // The height of 100000 leaves only the width to make the text wrap, so callers can pass an
    // area of height 0. Drawing uses the same flags and the height found here, so the drawn lines
    // are the measured ones.
    const QRect r = fm.boundingRect(QRect(area.x(), area.y(), area.width(), 100000), flags | Qt::TextWordWrap, t);
    if (p) {
        p->save();
        p->setFont(font);
        p->setPen(color);
        p->drawText(QRect(area.x(), area.y(), area.width(), r.height()), flags | Qt::TextWordWrap, t);
        p->restore();
    }
    return r.height();
}

// A box with a tinted fill and edge around wrapped content; answers its height.
int pintarCaja(QPainter *p, const QRect &area, const QColor &fondo, const QColor &borde, qreal grosor, int alto) {
    if (p) {
        p->save();
        p->setPen(QPen(borde, grosor));
        p->setBrush(fondo);
        // The half-pixel inset puts the centre of a 1 px edge on the middle of a pixel and keeps
        // it inside the box.
        p->drawRoundedRect(QRectF(area.x() + 0.5, area.y() + 0.5, area.width() - 1, alto - 1), 8, 8);
        p->restore();
    }
    return alto;
}

} // namespace

int OrdenCardDelegate::dibujar(QPainter *p, const TarjetaOrden &t, const QRect &rect, const QFont &base, QRect *boton) {
    // Only the position and width of `rect` count; its height is not used, which is why sizeHint()
    // can pass 0. A row 412 wide gives a card of 396 and a content width `w` of 368.
    const QRect card = rect.adjusted(kMargenExterno, kMargenExterno / 2, -kMargenExterno, -kMargenExterno / 2);
    const int x0 = card.x() + kRellenoOrden;
    const int w = card.width() - 2 * kRellenoOrden;
    const QFont small = conGrosor(base, QFont::Normal, 0.92);
    const QFont bold = conGrosor(base, QFont::Bold);
    const QFont chipFont = conGrosor(base, QFont::Bold, 0.8);
    const QFont medium = conGrosor(base, QFont::DemiBold, 0.92);
    int y = card.y() + kRellenoOrden;

    // The card is drawn after it is measured, so its background goes first on a second pass.
    if (p) {
        // This inner call has no painter, so it skips this block and the recursion stops at one
        // level. Its answer includes the outer margin, 4 above and 4 below, which is taken off for
        // the background. Using it instead of the row's height leaves the extra room under the
        // last card blank.
        const int alto = dibujar(nullptr, t, rect, base);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QRectF r(card.x() + 0.5, card.y() + 0.5, card.width() - 1, alto - kMargenExterno - 1);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0, 0, 0, 28));
        // The shadow is the card's own shape, 2 px lower in translucent black; it goes first so
        // that the card covers all but its lower edge.
        p->drawRoundedRect(r.translated(0, 2), 12, 12);
        p->setPen(QPen(t.urgente ? Palette::kRojoError : QColor(0x21, 0x21, 0x21), t.urgente ? 2 : 1));
        p->setBrush(t.urgente ? QColor(0xFF, 0xEB, 0xEE) : QColor(0xFA, 0xFA, 0xFA));
        p->drawRoundedRect(r, 12, 12);
        p->restore();
        // The restore() above also undid the hint, so it is set again for the rest of the card. It
        // stays set on return; paint() puts the painter back.
        p->setRenderHint(QPainter::Antialiasing);
    }

    // 1. Header: number and urgency on the left; the marks and the state chip on the right, or on a line of their
    // own under them where the card is too narrow for both (on a 412 px phone the signature mark lay over the "E"
    // of "URGENTE").
    const int tagH = 26;
    const QString urgente = QStringLiteral("URGENTE");
    const QString aviso = QStringLiteral("warning");
    // Measured first, with the same fonts and texts as the drawing below, to learn whether
    // everything fits on one line. Each mark counts 24: an icon of 20 and a gap of 4.
    const int izquierda = tag(nullptr, 0, 0, {}, t.numero, {}, {}, bold, tagH) +
                          (t.urgente ? 6 + tag(nullptr, 0, 0, aviso, urgente, {}, {}, chipFont, tagH) : 0);
    const int chipW = tag(nullptr, 0, 0, t.chipIcono, t.chipTexto, {}, {}, chipFont, tagH);
    const int marcas = 24 * (int(t.marcaPago) + int(t.marcaRemesa) + int(t.marcaFirma));
    int x = x0;
    x += tag(p, x, y, {}, t.numero, Palette::kAzul, Qt::white, bold, tagH) + 6;
    if (t.urgente)
        tag(p, x, y, aviso, urgente, Palette::kRojoError, Qt::white, chipFont, tagH);
    // With w = 368, 180 on the left, two marks (48) and a chip of 140, the line needs 180 + 8 + 48
    // + 140 = 376, so the chip and the marks move down by 32.
    if (izquierda + 8 + marcas + chipW > w)
        y += tagH + 6;
    int right = x0 + w - chipW;
    tag(p, right, y, t.chipIcono, t.chipTexto, t.chipColor, Qt::white, chipFont, tagH);
    // Marks are placed from the chip leftwards, so the first call below ends up nearest to it and
    // a mark that is off leaves no hole.
    auto marca = [&](bool on, const QString &icono, const QColor &color) {
        if (!on)
            return;
        right -= 24;
        if (p)
            p->drawPixmap(right, y + 3, Icons::pixmap(icono, color, 20));
    };
    marca(t.marcaPago, QStringLiteral("credit_card"), QColor(0xFF, 0x98, 0x00));
    marca(t.marcaRemesa, QStringLiteral("money"), QColor(0x21, 0x96, 0xF3));
    marca(t.marcaFirma, QStringLiteral("draw"), QColor(0x9C, 0x27, 0xB0));
    y += tagH + kEspacioOrden;

    // 2. Ownership line (master couriers).
    if (t.propiedad) {
        const QColor c = t.propiedadMia ? Palette::kVerde800 : Palette::kNaranja800;
        if (p)
            p->drawPixmap(
                x0, y,
                Icons::pixmap(t.propiedadMia ? QStringLiteral("person") : QStringLiteral("person_outline"), c, 18));
        // The row is at least as high as its icon, so that a single low line of text does not pull
        // the next row up over it.
        y += std::max(18, pintarTexto(p, QRect(x0 + 24, y, w - 24, 0), *t.propiedad, medium, c)) + kEspacioOrden;
    }

    // 3./4. Pickup tag and info rows.
    if (t.esRecogida) {
        tag(p, x0, y, QStringLiteral("truck"), QStringLiteral("ORDEN DE RECOGIDA"), QColor(0xFF, 0x98, 0x00), Qt::white,
            chipFont, 24);
        y += 24 + kEspacioOrden;
    }
    auto fila = [&](const QString &icono, const QString &etiqueta, const QString &valor) {
        if (p)
            p->drawPixmap(x0, y + 1, Icons::pixmap(icono, QColor(0x75, 0x75, 0x75), 16));
        const QString linea = etiqueta + QLatin1Char(' ') + valor;
        y += std::max(18, pintarTexto(p, QRect(x0 + 22, y, w - 22, 0), linea, small, Palette::kGris)) + 4;
    };
    for (const TarjetaOrden::Fila &f : t.filas)
        fila(f.icono, f.etiqueta, f.valor);
    if (t.conSucursal) {
        const int inner = w - 20;
        const QString l2 = QStringLiteral("Sucursal: ") + t.sucursalNombre;
        const QString l3 = QStringLiteral("Dirección: ") + t.sucursalDireccion;
        // The box is drawn before its content, so its height is summed beforehand. The sum repeats
        // the steps of `yy` below: 10 of padding, 24 for the title, the two texts with 2 between
        // them, 28 for the tag (4 above, 22 high, 2 under) and 10 of padding. Change both
        // together.
        const int h = 10 + 20 + 4 + pintarTexto(nullptr, QRect(0, 0, inner, 0), l2, small, Palette::kGris) + 2 +
                      pintarTexto(nullptr, QRect(0, 0, inner, 0), l3, small, Palette::kGris) +
                      (t.sucursalPrincipal ? 28 : 0) + 10;
        pintarCaja(p, QRect(x0, y, w, h), QColor(0xE8, 0xF5, 0xE9), QColor(0x81, 0xC7, 0x84), 1, h);
        int yy = y + 10;
        if (p)
            p->drawPixmap(x0 + 10, yy, Icons::pixmap(QStringLiteral("store"), Palette::kVerde800, 18));
        pintarTexto(p, QRect(x0 + 34, yy, inner - 24, 0), QStringLiteral("Recogida en Sucursal"), bold,
                    Palette::kVerde800);
        yy += 24;
        yy += pintarTexto(p, QRect(x0 + 10, yy, inner, 0), l2, small, Palette::kGris) + 2;
        yy += pintarTexto(p, QRect(x0 + 10, yy, inner, 0), l3, small, Palette::kGris);
        if (t.sucursalPrincipal)
            tag(p, x0 + 10, yy + 4, QStringLiteral("star"), QStringLiteral("Sucursal Principal"), Palette::kVerde800,
                Qt::white, chipFont, 22);
        y += h + kEspacioOrden;
    }

    // 5. Parcels, 6. amount to collect.
    fila(QStringLiteral("package"), QStringLiteral("Bultos:"), t.bultos);
    if (t.cobrar) {
        const int h = 36;
        pintarCaja(p, QRect(x0, y, w, h), QColor(0xE8, 0xF5, 0xE9), QColor(0x4C, 0xAF, 0x50), 1, h);
        if (p)
            p->drawPixmap(x0 + 10, y + 9, Icons::pixmap(QStringLiteral("money"), Palette::kVerde800, 18));
        pintarTexto(p, QRect(x0 + 34, y + 9, w - 44, 0), *t.cobrar, bold, Palette::kVerde800);
        y += h + kEspacioOrden;
    } else {
        // The parcels row already left 4 under itself; these 4 more make up the usual gap of 8.
        y += 4;
    }

    // 7. Date box.
    {
        // An overdue date and a delivery to a branch are both red; the thicker edge and the store
        // icon tell the branch apart.
        const bool rojo = t.estiloFecha != TarjetaOrden::EstiloFecha::Normal;
        const QColor color = rojo ? Palette::kRojoError : Palette::kAzul;
        const int th = pintarTexto(nullptr, QRect(0, 0, w - 44, 0), t.fechaTexto, medium, color);
        const int h = th + 18;
        pintarCaja(p, QRect(x0, y, w, h), rojo ? QColor(0xFF, 0xEB, 0xEE) : QColor(0xE3, 0xF2, 0xFD), color,
                   t.estiloFecha == TarjetaOrden::EstiloFecha::Sucursal ? 2 : 0.8, h);
        if (p)
            p->drawPixmap(x0 + 10, y + 9,
                          Icons::pixmap(t.estiloFecha == TarjetaOrden::EstiloFecha::Sucursal
                                            ? QStringLiteral("store")
                                            : QStringLiteral("schedule"),
                                        color, 18));
        pintarTexto(p, QRect(x0 + 34, y + 9, w - 44, 0), t.fechaTexto, medium, color);
        y += h + kEspacioOrden;
    }

    // 8. Action control.
    if (t.accion == AccionTarjeta::AvisoPorEnviar) {
        const int th = pintarTexto(nullptr, QRect(0, 0, w - 20, 0), t.avisoPorEnviar, small, QColor(0x75, 0x75, 0x75),
                                   Qt::AlignHCenter | Qt::AlignTop);
        // The text starts 30 down (8 of padding, the icon's 18 and a gap of 4), and 10 remain
        // under it.
        const int h = th + 40;
        pintarCaja(p, QRect(x0, y, w, h), QColor(0xF5, 0xF5, 0xF5), QColor(0xBD, 0xBD, 0xBD), 1, h);
        if (p)
            p->drawPixmap(x0 + w / 2 - 9, y + 8, Icons::pixmap(QStringLiteral("lock"), QColor(0x9E, 0x9E, 0x9E), 18));
        pintarTexto(p, QRect(x0 + 10, y + 30, w - 20, 0), t.avisoPorEnviar, small, QColor(0x75, 0x75, 0x75),
                    Qt::AlignHCenter | Qt::AlignTop);
        y += h + kEspacioOrden;
    } else if (t.accion != AccionTarjeta::Ninguna) {
        const QRect b(x0, y, w, 44);
        // Filled in on the measuring pass too, since botonAccion() has no painter. It is written
        // only in this branch, so for a card without a button the caller's rectangle stays empty
        // and no tap can hit it.
        if (boton)
            *boton = b;
        if (p) {
            p->save();
            p->setPen(Qt::NoPen);
            p->setBrush(TarjetaOrdenes::colorAccion(t.accion));
            p->drawRoundedRect(QRectF(b), 8, 8);
            const QString label = TarjetaOrdenes::textoAccion(t.accion);
            const QFontMetrics fm(bold);
            // The icon (20) and its gap (6) are centred together with the label. In a button 368
            // wide, a label of 94 makes 120, which starts 124 from the left edge.
            const int tw = fm.horizontalAdvance(label) + 26;
            const int bx = b.x() + (b.width() - tw) / 2;
            p->drawPixmap(bx, b.y() + 12, Icons::pixmap(TarjetaOrdenes::iconoAccion(t.accion), Qt::white, 20));
            p->setFont(bold);
            p->setPen(Qt::white);
            p->drawText(QRect(bx + 26, b.y(), tw, b.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
            p->restore();
        }
        y += b.height() + kEspacioOrden;
    }

    // 9. Lock notice.
    if (t.bloqueo) {
        const int th = pintarTexto(nullptr, QRect(0, 0, w - 44, 0), *t.bloqueo, small, Palette::kNaranja800);
        const int h = th + 18;
        pintarCaja(p, QRect(x0, y, w, h), QColor(0xFF, 0xF3, 0xE0), QColor(0xFF, 0xB7, 0x4D), 1, h);
        if (p)
            p->drawPixmap(x0 + 10, y + 9, Icons::pixmap(QStringLiteral("lock"), Palette::kNaranja800, 18));
        pintarTexto(p, QRect(x0 + 34, y + 9, w - 44, 0), *t.bloqueo, small, Palette::kNaranja800);
        y += h + kEspacioOrden;
    }

    // The last block drawn has left a gap of kEspacioOrden under it, whichever it was; that gap is
    // swapped for the card's padding and the lower half of the margin. Subtracting rect.y() turns
    // the position into a height, the same wherever the row lies. A new block at the end must
    // leave that gap as well.
    return y - kEspacioOrden + kRellenoOrden + kMargenExterno / 2 - rect.y();
}

void OrdenCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const OrdenesRepartidorModel *>(index.model());
    if (!model)
        return;
    painter->save();
    dibujar(painter, model->tarjeta(index.row()), option.rect, option.font);
    painter->restore();
}

QSize OrdenCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const OrdenesRepartidorModel *>(index.model());
    if (!model)
        return {};
    // A row that has no width yet is measured at 380. Since the texts wrap, the height only holds
    // for a row painted at the width measured here.
    const int width = option.rect.width() > 0 ? option.rect.width() : 380;
    const int alto = dibujar(nullptr, model->tarjeta(index.row()), QRect(0, 0, width, 0), option.font);
    // Room under the last card, so it can be scrolled clear of the screen's edge.
    return QSize(width, index.row() == model->rowCount() - 1 ? alto + 100 : alto);
}

QRect OrdenCardDelegate::botonAccion(const TarjetaOrden &tarjeta, const QRect &rect, const QFont &font) const {
    QRect boton;
    dibujar(nullptr, tarjeta, rect, font, &boton);
    return boton;
}

bool OrdenCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *m = qobject_cast<OrdenesRepartidorModel *>(model);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (!m || mouse->button() != Qt::LeftButton)
        return false;
    const TarjetaOrden &t = m->tarjeta(index.row());
    const QRect boton = botonAccion(t, option.rect, option.font);
    // The id is copied before emitting because `t` refers into the model's list: a slot that
    // refills the model would leave the reference dangling.
    const QString id = t.id;
    if (boton.contains(mouse->position().toPoint()))
        Q_EMIT accionPulsada(id);
    else
        Q_EMIT tarjetaPulsada(id);
    return true;
}
