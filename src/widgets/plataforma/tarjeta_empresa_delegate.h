#pragma once

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>

// Draws a company of the console's list as an expandable card (logo or initial, name, slug, status chip, menu
// button; opened: its eight statistics and the users button) and turns taps into signals.
class TarjetaEmpresaDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCabecera = 72;
    static constexpr int kAnchoMini = 150;
    static constexpr int kAltoMini = 90; // two lines of value: the money of two currencies

    struct MiniStat {
        QString etiqueta;
        QString valor;
        QString icono;
        QColor color; // invalid: the default dark slate
    };
    // The eight statistics of a company's card, in their order, with the texts shown; the money is that of the
    // month `mes` ("2025-06"), one line per currency.
    static QList<MiniStat> miniStats(const QJsonObject &stats, const QString &mes);
    // The letter of the avatar: the first character of the name in upper case, "E" without one.
    static QString inicial(const QJsonObject &empresa);

    // Where the parts of a card sit within its item rectangle.
    static QRect tarjetaRect(const QRect &item);
    static QRect menuRect(const QRect &item);
    static QRect botonUsuariosRect(const QRect &item, bool conStats);
    static int altoExpandida(int ancho, bool conStats);

    explicit TarjetaEmpresaDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The cards' width, which the heights of opened cards follow.
    void setAncho(int ancho) { m_ancho = ancho; }

Q_SIGNALS:
    void alternarPulsado(const QString &id);
    void menuPulsado(const QString &id, const QPoint &global);
    void usuariosPulsado(const QString &id);
    // A card shows a logo address not loaded yet.
    void logoNecesario(const QString &url) const;

private:
    QPixmap icono(const QString &nombre, const QColor &color, int size, qreal ratio) const;

    int m_ancho = 800;
    mutable QSet<QString> m_logosPedidos;
    mutable QHash<QString, QPixmap> m_iconos;
};
