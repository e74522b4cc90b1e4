/*
 * Paints the special cells of the orders table and maps mouse events back onto what was painted.
 * No cell holds a real widget: paint() draws the action buttons at the rectangles from
 * botonRect(), while editorEvent() and helpEvent() rebuild the same action list and rectangles to
 * find the button under the pointer. The three must therefore agree on list order and geometry.
 * Orders are looked up in the model by filtered row, and a tap changes no data here but leaves as
 * a signal. The only state kept between calls is the icon cache.
 */
#include "screens/ordenes/ordenes_table_delegate.h"

#include "models/orden_valores.h"
#include "platform/ui/icons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

namespace {

// Gives null when the index is invalid or belongs to another kind of model, such as a proxy;
// callers test for that before they read an order.
const OrdenesTableModel *modeloDe(const QModelIndex &index) {
    return qobject_cast<const OrdenesTableModel *>(index.model());
}

} // namespace

OrdenesTableDelegate::OrdenesTableDelegate(QObject *parent)
    : QStyledItemDelegate(parent) {}

// Renders an icon once per name, colour, size and pixel ratio, then serves it from m_iconos, which
// is mutable because painting is const. A blue person tag icon on a 2x screen gets the key
// "person|#ff1976d2|14|2". Leaving any part out of the key would hand back a pixmap in the wrong
// colour or sharpness.
QPixmap OrdenesTableDelegate::icono(const QString &name, const QColor &color, int size, qreal ratio) const {
    const QString clave = name + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') +
                          QString::number(size) + QLatin1Char('|') + QString::number(ratio);
    auto it = m_iconos.find(clave);
    if (it == m_iconos.end())
        it = m_iconos.insert(clave, Icons::crisp(name, color, size, ratio));
    return it.value();
}

// Buttons start 6 px into the cell and repeat every 32 px (28 wide plus a gap of 4), so positions
// 0, 1 and 2 begin at 6, 38 and 70. In a cell 52 px high the button starts 12 px down.
QRect OrdenesTableDelegate::botonRect(const QRect &celda, int position) {
    const int x = celda.left() + 6 + position * (TamanoBoton + SeparacionBotones);
    const int y = celda.top() + (celda.height() - TamanoBoton) / 2;
    return QRect(x, y, TamanoBoton, TamanoBoton);
}

QRect OrdenesTableDelegate::casillaRect(const QRect &celda) {
    const int lado = 18;
    return QRect(celda.left() + (celda.width() - lado) / 2, celda.top() + (celda.height() - lado) / 2, lado, lado);
}

// Draws a rounded tag from left to right: optional dot, optional icon, text. An invalid punto or
// an empty iconoNombre drops that part together with its gap.
void OrdenesTableDelegate::pintarEtiqueta(QPainter *painter, const QRect &celda, const QColor &fondo,
                                          const QColor &texto, const QString &iconoNombre, const QColor &iconoColor,
                                          const QString &textoEtiqueta, qreal ratio, const QColor &punto) const {
    const QFontMetrics fm(painter->font());
    const int alto = 26;
    const int izquierda = celda.left() + 6;
    const int maxAncho = celda.width() - 12;
    // Width used before the text: 8 px of padding, 14 for a dot and 18 for an icon. In a 120 px
    // cell the tag may take 108; with dot and icon, contenido is 40 and 60 px are left for text. A
    // 50 px text then gives a tag of 40 + 50 + 8 = 98 px.
    int contenido = 8;
    if (punto.isValid())
        contenido += 8 + 6;
    if (!iconoNombre.isEmpty())
        contenido += 14 + 4;
    // A very narrow column would make this negative, so it stops at 0.
    const int espacioTexto = qMax(0, maxAncho - contenido - 8);
    const QString elidido = fm.elidedText(textoEtiqueta, Qt::ElideRight, espacioTexto);
    const int ancho = qMin(maxAncho, contenido + fm.horizontalAdvance(elidido) + 8);
    const QRect caja(izquierda, celda.top() + (celda.height() - alto) / 2, ancho, alto);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fondo);
    painter->drawRoundedRect(caja, 6, 6);
    // x must advance by the same amounts that were added to contenido above, or the text no longer
    // fits the space it was elided for.
    int x = caja.left() + 8;
    if (punto.isValid()) {
        painter->setBrush(punto);
        painter->drawEllipse(QRect(x, caja.center().y() - 4, 8, 8));
        x += 8 + 6;
    }
    if (!iconoNombre.isEmpty()) {
        painter->drawPixmap(QPoint(x, caja.center().y() - 7), icono(iconoNombre, iconoColor, 14, ratio));
        x += 14 + 4;
    }
    painter->setPen(texto);
    painter->drawText(QRect(x, caja.top(), caja.right() - x - 4, caja.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      elidido);
    painter->restore();
}

void OrdenesTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    const OrdenesTableModel *modelo = modeloDe(index);
    const int columna = index.column();
    // Plain text columns come after ColRepartidor, so the column order in the model decides which
    // cells are drawn by hand.
    if (!modelo || (columna > OrdenesTableModel::ColRepartidor)) {
        QStyleOptionViewItem opt = option;
        opt.textElideMode = Qt::ElideRight;
        QStyledItemDelegate::paint(painter, opt, index);
        return;
    }
    const Orden &orden = modelo->filtrada(index.row());
    // Icons are rendered for the pixel ratio of the device being painted on; without a device the
    // ratio is 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRect celda = option.rect;
    // Filled before the cell's content so that tags and buttons lie on top of the tint.
    if (orden.esUrgente)
        painter->fillRect(celda, QColor(0xFF, 0xEB, 0xEE));

    switch (columna) {
    case OrdenesTableModel::ColSeleccion: {
        QStyleOptionButton caja;
        caja.rect = casillaRect(celda);
        caja.state = modelo->estaSeleccionada(orden.id) ? QStyle::State_On : QStyle::State_Off;
        // The view is expected as the delegate's parent; with a parent that is no widget, the
        // application's palette and style are used.
        QWidget *vista = qobject_cast<QWidget *>(parent());
        caja.palette = vista ? vista->palette() : QApplication::palette();
        if (orden.estado != EstadoOrden::Entregado) {
            caja.state |= QStyle::State_Enabled;
        } else {
            // A delivered order cannot be ticked: its box is greyed, not white like the ones that can.
            caja.palette.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
            caja.palette.setColor(QPalette::Window, QColor(0xD6, 0xD6, 0xD6));
        }
        QStyle *estilo = vista ? vista->style() : QApplication::style();
        estilo->drawPrimitive(QStyle::PE_IndicatorCheckBox, &caja, painter, vista);
        break;
    }
    case OrdenesTableModel::ColNumero: {
        const QColor color = orden.esUrgente ? QColor(0xDC, 0x26, 0x26) : QColor(0x19, 0x76, 0xD2);
        QColor fondo = color;
        // The background is the text colour at 12% opacity, so a tag follows its colour without a
        // second constant.
        fondo.setAlphaF(0.12);
        pintarEtiqueta(painter, celda, fondo, color, orden.esUrgente ? QStringLiteral("warning") : QString(), color,
                       QStringLiteral("#") + orden.numeroOrden, ratio);
        break;
    }
    case OrdenesTableModel::ColAcciones: {
        const QList<OrdenesTabla::AccionFila> acciones = OrdenesTabla::accionesDe(orden);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < acciones.size(); ++i) {
            const QRect boton = botonRect(celda, i);
            QColor fondo = OrdenesTabla::color(acciones.at(i));
            fondo.setAlphaF(0.12);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fondo);
            painter->drawRoundedRect(boton, 6, 6);
            // QRect::center() rounds down for an even size, hence the extra pixel. A button
            // spanning 6 to 33 has its centre at 19; 19 - 8 + 1 = 12 leaves 6 px on both sides of
            // the 16 px icon.
            painter->drawPixmap(
                boton.center() - QPoint(8, 8) + QPoint(1, 1),
                icono(OrdenesTabla::icono(acciones.at(i)), OrdenesTabla::color(acciones.at(i)), 16, ratio));
        }
        painter->restore();
        break;
    }
    case OrdenesTableModel::ColEstado: {
        // The tag depends on the model's ahora() as well as on the order.
        const OrdenesTabla::EtiquetaEstado etiqueta = OrdenesTabla::etiquetaDe(orden, modelo->ahora());
        pintarEtiqueta(painter, celda, etiqueta.color, Qt::white, etiqueta.icono, Qt::white, etiqueta.texto, ratio);
        break;
    }
    case OrdenesTableModel::ColBultos:
        pintarEtiqueta(painter, celda, QColor(0xF1, 0xF8, 0xE9), QColor(0x33, 0x69, 0x1E), QStringLiteral("package"),
                       QColor(0x55, 0x8B, 0x2F), QString::number(orden.cantidadBultos), ratio);
        break;
    case OrdenesTableModel::ColRepartidor: {
        // A missing courier and an empty name are treated alike, and neither gets an activity dot.
        const QString nombre = orden.repartidor.value_or(QString());
        if (nombre.isEmpty()) {
            pintarEtiqueta(painter, celda, Qt::transparent, QColor(0x75, 0x75, 0x75), QStringLiteral("person_off"),
                           QColor(0x9E, 0x9E, 0x9E), QStringLiteral("Sin asignar"), ratio);
        } else {
            const QColor punto =
                modelo->esRepartidorActivo(nombre) ? QColor(0x4C, 0xAF, 0x50) : QColor(0xF4, 0x43, 0x36);
            pintarEtiqueta(painter, celda, QColor(0xE3, 0xF2, 0xFD), QColor(0x0D, 0x47, 0xA1), QStringLiteral("person"),
                           QColor(0x19, 0x76, 0xD2), nombre, ratio, punto);
        }
        break;
    }
    default:
        break;
    }
}

// Acts on the release of the left button only. Returning true marks the event as handled; a
// release outside the tick box column and the buttons returns false.
bool OrdenesTableDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) {
    Q_UNUSED(model)
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const OrdenesTableModel *modelo = modeloDe(index);
    if (!modelo)
        return false;
    const Orden &orden = modelo->filtrada(index.row());
    if (index.column() == OrdenesTableModel::ColSeleccion) {
        // The page decides (a delivered order answers with its message).
        Q_EMIT seleccionPulsada(orden.id);
        return true;
    }
    if (index.column() == OrdenesTableModel::ColAcciones) {
        const QList<OrdenesTabla::AccionFila> acciones = OrdenesTabla::accionesDe(orden);
        for (int i = 0; i < acciones.size(); ++i) {
            // option.rect is the same cell rectangle paint() used, in the viewport coordinates of
            // the mouse position. A release in the 4 px gap between two buttons matches neither.
            if (botonRect(option.rect, i).contains(mouse->position().toPoint())) {
                // The strip may vanish with the row (a reload), so the signal carries values only.
                const QString id = orden.id;
                Q_EMIT accionPulsada(id, acciones.at(i));
                return true;
            }
        }
    }
    return false;
}

bool OrdenesTableDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) {
    const OrdenesTableModel *modelo = modeloDe(index);
    if (modelo && event->type() == QEvent::ToolTip && index.column() == OrdenesTableModel::ColAcciones) {
        const QList<OrdenesTabla::AccionFila> acciones = OrdenesTabla::accionesDe(modelo->filtrada(index.row()));
        for (int i = 0; i < acciones.size(); ++i) {
            if (botonRect(option.rect, i).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), OrdenesTabla::tooltip(acciones.at(i)), view);
                return true;
            }
        }
        // Between buttons an earlier tooltip is taken down, and returning true keeps the base
        // class from showing one of its own.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
