#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QListView>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

class QStackedWidget;
class QVBoxLayout;

// Lists of cards. Those that can grow large (a report's orders, payroll records, a courier's requests) are one
// model/view list whose cards are drawn, not built as widgets, and described only when they are shown.

// One line of a card: a text on the left and one on the right.
struct LineaTarjeta {
    QString izquierda;
    QString derecha;
    QColor color;        // of both texts (the page's text colour when invalid)
    QColor colorDerecha; // of the right text (`color` when invalid)
    qreal escala = 1.0;
    bool negrita = false;
    bool cursiva = false;
    bool caja = false;     // drawn on the card's grey box (consecutive lines share one box)
    bool insignia = false; // the right text in a badge of its colour
    bool regla = false;    // a thin rule instead of text
    QString icono;         // a symbol before the left text
    QString iconoDerecha;  // a symbol before the right text
};

struct Tarjeta {
    QColor fondo = Qt::white;
    QColor borde;
    QList<LineaTarjeta> lineas;
    // Every text of the card, one line each (what a reader of the list sees).
    QString texto() const;
};
Q_DECLARE_METATYPE(Tarjeta)

class ModeloTarjetas : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int TarjetaRole = Qt::UserRole + 1;

    using Fuente = std::function<Tarjeta(int fila)>;
    explicit ModeloTarjetas(QObject *parent = nullptr);
    // `cantidad` cards, each described by `fuente` when a view asks for it.
    void mostrar(int cantidad, Fuente fuente);

    int rowCount(const QModelIndex &parent = {}) const override;
    // DisplayRole: Tarjeta::texto(); TarjetaRole: the Tarjeta.
    QVariant data(const QModelIndex &index, int role) const override;
    Tarjeta tarjeta(int fila) const { return m_fuente(fila); }

private:
    int m_cantidad = 0;
    Fuente m_fuente;
};

class DelegadoTarjeta : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A list view of cards over `modelo`, laid out in batches so that a list of thousands shows at once.
class VistaTarjetas : public QListView {
    Q_OBJECT
public:
    explicit VistaTarjetas(ModeloTarjetas *modelo, QWidget *parent = nullptr);
    ModeloTarjetas *modelo() const { return m_modelo; }

protected:
    bool viewportEvent(QEvent *event) override;

private:
    ModeloTarjetas *m_modelo;
    int m_anchoVista = -1;
};

// A list of cards in a box: a progress indicator while loading, a notice (a grey symbol over a grey text) when
// there is no card, else the cards, scrolling inside the box. Long lists draw their cards (`mostrar`); short ones
// whose cards hold buttons and pictures build them as widgets (`mostrarWidgets`).
class ListaTarjetas : public QWidget {
    Q_OBJECT
public:
    struct Aviso {
        QString texto;
        QString nombre; // the notice's object name
        QString icono;  // none: the text alone
        int tamanoIcono = 64;
    };
    explicit ListaTarjetas(const Aviso &aviso, QWidget *parent = nullptr);

    // The cards' column is at most `ancho` wide, centred in the box.
    void setAnchoMaximo(int ancho);
    void mostrarCargando();
    // `cantidad` drawn cards, each described by `fuente` when it is shown.
    void mostrar(int cantidad, ModeloTarjetas::Fuente fuente);
    // The cards that `crear` makes inside contenedor(), in order; the earlier ones go.
    void mostrarWidgets(int cuantas, const std::function<QWidget *(QWidget *contenedor, int i)> &crear);

    ModeloTarjetas *modelo() const { return m_modelo; }
    VistaTarjetas *vista() const { return m_vista; }
    QWidget *contenedor() const { return m_tarjetas; }

private:
    QStackedWidget *m_pila;
    ModeloTarjetas *m_modelo;
    VistaTarjetas *m_vista;
    QWidget *m_tarjetas;
    QVBoxLayout *m_columna;
};
