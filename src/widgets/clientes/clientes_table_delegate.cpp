/*
 * Paints the special cells of the customers table by column and turns left-button releases on them
 * into signals. paint and editorEvent both take the button places from botonRect, so a button
 * reacts exactly where it is drawn. The delegate changes neither the model nor the selection: it
 * emits the row's id and leaves the action to whoever listens. Data columns fall through to the
 * standard painting.
 */
#include "widgets/clientes/clientes_table_delegate.h"

#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "widgets/clientes/clientes_table_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {} // namespace

ClientesTableDelegate::ClientesTableDelegate(QObject *parent)
    : QStyledItemDelegate(parent) {}

// Icons are kept between paints, since the same few are drawn for every visible row. The ratio is
// part of the key so that a screen with another pixel density gets its own sharp pixmap.
QPixmap ClientesTableDelegate::icono(const QString &name, const QColor &color, qreal ratio) const {
    const QString clave = name + QLatin1Char('|') + QString::number(ratio);
    auto it = m_iconos.find(clave);
    if (it == m_iconos.end())
        it = m_iconos.insert(clave, Icons::crisp(name, color, 18, ratio));
    return it.value();
}

// Buttons run from the left edge and are centred in height: in a cell at 0,0 that is 40 high, the
// first starts at x 8 and the second at 8 + 36 = 44, both at y 5. The second ends at 74, within
// the 96 the model gives this column.
QRect ClientesTableDelegate::botonRect(const QRect &celda, int posicion) {
    const int x = celda.left() + 8 + posicion * (TamanoBoton + SeparacionBotones);
    const int y = celda.top() + (celda.height() - TamanoBoton) / 2;
    return QRect(x, y, TamanoBoton, TamanoBoton);
}

QRect ClientesTableDelegate::casillaRect(const QRect &celda) {
    const int lado = 18;
    return QRect(celda.left() + (celda.width() - lado) / 2, celda.top() + (celda.height() - lado) / 2, lado, lado);
}

void ClientesTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    switch (index.column()) {
    case ClientesTableModel::ColSeleccion: {
        QStyleOptionButton caja;
        caja.rect = casillaRect(option.rect);
        caja.state = QStyle::State_Enabled |
                     (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        // The box takes the style of the view when the parent is a widget, and the application's
        // style otherwise.
        QWidget *vista = qobject_cast<QWidget *>(parent());
        QStyle *estilo = vista ? vista->style() : QApplication::style();
        estilo->drawPrimitive(QStyle::PE_IndicatorCheckBox, &caja, painter, vista);
        return;
    }
    case ClientesTableModel::ColAcciones: {
        // The painter is shared by the cells of the view, so the pen, brush and render hint set
        // here must be restored before returning.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QList<std::pair<QString, QColor>> botones{{QStringLiteral("eye"), Palette::kAzul},
                                                        {QStringLiteral("delete"), Palette::kRojo700}};
        for (int i = 0; i < botones.size(); ++i) {
            const QRect boton = botonRect(option.rect, i);
            QColor fondo = botones.at(i).second;
            fondo.setAlphaF(0.12);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fondo);
            painter->drawRoundedRect(boton, 6, 6);
            const QPixmap p = icono(botones.at(i).first, botones.at(i).second, ratio);
            // QRect::center rounds down: in a 30-wide button it is 14 from the left. Less 9 for
            // half the icon and plus 1, the icon starts at 6, leaving 6 on both sides of its 18.
            painter->drawPixmap(boton.center() - QPoint(9, 9) + QPoint(1, 1), p);
        }
        painter->restore();
        return;
    }
    case ClientesTableModel::ColNumero: {
        painter->save();
        QFont f = painter->font();
        f.setBold(true);
        painter->setFont(f);
        painter->setPen(Palette::kAzul);
        painter->drawText(option.rect.adjusted(8, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
        painter->restore();
        return;
    }
    default: {
        // The option arrives const, so the elide mode is set on a copy.
        QStyleOptionViewItem opt = option;
        opt.textElideMode = Qt::ElideRight;
        QStyledItemDelegate::paint(painter, opt, index);
    }
    }
}

bool ClientesTableDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) {
    // Acting on the release gives one signal per click; presses, moves and other events keep the
    // standard handling.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The signals carry the id: the row may be gone by the time the page acts (a load).
    const QString id = index.data(ClientesTableModel::IdRole).toString();
    switch (index.column()) {
    // The whole cell toggles the row, not just the drawn box.
    case ClientesTableModel::ColSeleccion:
        Q_EMIT seleccionPulsada(id);
        return true;
    case ClientesTableModel::ColNumero:
        Q_EMIT verPulsado(id);
        return true;
    case ClientesTableModel::ColAcciones:
        // The mouse position and option.rect are both in viewport coordinates, so they compare
        // directly. A release in the gap between the buttons or beside them is left unhandled.
        if (botonRect(option.rect, 0).contains(mouse->position().toPoint())) {
            Q_EMIT verPulsado(id);
            return true;
        }
        if (botonRect(option.rect, 1).contains(mouse->position().toPoint())) {
            Q_EMIT eliminarPulsado(id);
            return true;
        }
        return false;
    default:
        return false;
    }
}
