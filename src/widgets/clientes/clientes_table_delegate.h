#pragma once

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

// Draws the cells of a customers table that are more than text (tick box, the eye and bin buttons, the running
// number that opens the row) and turns taps on them into signals carrying the row's id. Only the rows on screen
// are drawn.
class ClientesTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int TamanoBoton = 30;
    static constexpr int SeparacionBotones = 6;

    explicit ClientesTableDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The eye (0) and the bin (1) of an actions cell.
    static QRect botonRect(const QRect &celda, int posicion);
    static QRect casillaRect(const QRect &celda);

Q_SIGNALS:
    void seleccionPulsada(const QString &id);
    void verPulsado(const QString &id);
    void eliminarPulsado(const QString &id);

private:
    QPixmap icono(const QString &name, const QColor &color, qreal ratio) const;

    mutable QHash<QString, QPixmap> m_iconos;
};
