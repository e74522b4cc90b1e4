#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>

#include <chrono>

class ImagenesRemotas;
class QPropertyAnimation;

// A round picture beside a message: the photo at `foto` when it loads, else `icono` (an Icons name) or `letra`
// in white on `fondo`.
struct AvatarBurbuja {
    QColor fondo;
    QString icono;
    QString letra;
    QString foto;
};

// One message as the conversation views draw it.
struct Burbuja {
    QString id;
    QString texto;       // empty: no text line
    bool propio = false; // at the right, avatar after it; otherwise at the left, avatar before it
    QString nombre;      // the line above the bubble; empty: none
    QColor colorNombre;
    bool verificado = false; // a verified sign after the name
    AvatarBurbuja avatar;
    QColor fondo;
    QColor borde; // invalid: no border
    QColor colorTexto;
    QString hora;
    QColor colorHora;
    bool horaDentro = false; // the time inside the bubble under the text, rather than under the bubble
    QString fotoUrl;         // a 200 × 200 picture at the top of the bubble; empty: none
    QColor colorFotoFallida; // the sign of a picture that cannot be loaded
};

// The messages of a conversation view, in display order.
class BurbujasModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    // Qt::DisplayRole: the text; Qt::UserRole: the message id.
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<Burbuja> &burbujas() const { return m_burbujas; }
    const Burbuja &at(int row) const { return m_burbujas.at(row); }
    void setBurbujas(QList<Burbuja> burbujas);
    // Adds at the end unless a message with the same id is shown; answers whether it was added.
    bool agregar(const Burbuja &burbuja);
    // Replaces the message with the same id; answers whether one was shown.
    bool reemplazar(const Burbuja &burbuja);
    bool contiene(const QString &id) const;
    // Rows whose picture or avatar is at `url`, painted again.
    void repintar(const QString &url);

private:
    QList<Burbuja> m_burbujas;
};

// Lays out and paints a Burbuja in a row as wide as the list.
class BurbujaDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    BurbujaDelegate(ImagenesRemotas *imagenes, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Lays out (and with a painter, paints) `b` in a row of `width` at `top`; answers the row's height.
    int dibujar(QPainter *painter, const Burbuja &b, int top, int left, int width, const QFont &font) const;
    // The lines `b`'s text is drawn in, in a row of `width`.
    QStringList lineasTexto(const Burbuja &b, int width, const QFont &font) const;

private:
    ImagenesRemotas *m_imagenes;
};

// The scrolling list of a conversation view.
class ListaBurbujas : public QListView {
    Q_OBJECT
public:
    explicit ListaBurbujas(QWidget *parent = nullptr);

    BurbujasModel *modelo() const { return m_modelo; }
    ImagenesRemotas *imagenes() const { return m_imagenes; }
    // Animates the list to its end over `duracion` with an ease-out curve; nothing when it is not on screen.
    void desplazarAlFinal(std::chrono::milliseconds duracion = std::chrono::milliseconds(300));

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    BurbujasModel *m_modelo;
    ImagenesRemotas *m_imagenes;
    QPropertyAnimation *m_animacion = nullptr;
};
