#pragma once

#include "widgets/repartidor/tarjeta_orden.h"

#include <QStyledItemDelegate>

// Paints the courier board's order cards (rows of OrdenesRepartidorModel) and turns taps into signals: a tap
// on the action button, or anywhere else on the card.
class OrdenCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The action button of a card drawn in `rect`; empty when the card has none.
    QRect botonAccion(const TarjetaOrden &tarjeta, const QRect &rect, const QFont &font) const;

    // Lays out (and with a painter, draws) a card inside `rect`; answers the height it needs.
    static int dibujar(QPainter *painter, const TarjetaOrden &tarjeta, const QRect &rect, const QFont &font,
                       QRect *boton = nullptr);

Q_SIGNALS:
    void accionPulsada(const QString &ordenId);
    void tarjetaPulsada(const QString &ordenId);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
