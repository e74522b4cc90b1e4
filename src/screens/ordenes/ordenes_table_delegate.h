#pragma once

#include "screens/ordenes/ordenes_table_model.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

// Draws the cells of the orders table that are more than text (tick box, number, action strip, state, parcels
// and courier tags) and turns taps on the tick box and on the strip's buttons into signals. Only the rows on
// screen are ever drawn, so 10,000 orders cost no more than 20.
class OrdenesTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int TamanoBoton = 28;
    static constexpr int SeparacionBotones = 4;

    explicit OrdenesTableDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where the strip's button number `position` sits in an actions cell.
    static QRect botonRect(const QRect &celda, int position);
    // The tick box of a selection cell.
    static QRect casillaRect(const QRect &celda);

Q_SIGNALS:
    void seleccionPulsada(const QString &ordenId);
    void accionPulsada(const QString &ordenId, OrdenesTabla::AccionFila accion);

private:
    QPixmap icono(const QString &name, const QColor &color, int size, qreal ratio) const;
    void pintarEtiqueta(QPainter *painter, const QRect &celda, const QColor &fondo, const QColor &texto,
                        const QString &iconoNombre, const QColor &iconoColor, const QString &textoEtiqueta, qreal ratio,
                        const QColor &punto = QColor()) const;

    mutable QHash<QString, QPixmap> m_iconos;
};
