#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QListView>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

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
    bool caja = false;                  // drawn on the card's grey box (consecutive lines share one box)
    bool insignia = false;              // the right text in a badge of its colour
    bool regla = false;                 // a thin rule instead of text
    QString icono;                      // a symbol before the left text
    QString iconoDerecha;               // a symbol before the right text
    std::optional<qreal> escalaDerecha; // of the right text (`escala` when none)
    std::optional<bool> negritaDerecha; // of the right text (`negrita` when none)
    std::optional<bool> cursivaDerecha; // of the right text (`cursiva` when none)
};

// A round picture at the card's left, beside its lines: the photo once there is one, else the letter on `fondo`.
struct AvatarTarjeta {
    int tamano = 0; // none when 0
    QString letra;
    QColor fondo;
    QPixmap foto;
};

// A button of a card; a card's buttons stand in one row under its lines, at the right. A press on one is the
// view's `botonPulsado`.
struct BotonTarjeta {
    QString accion; // what the press names
    QString texto;
    QString icono;
    QColor color;
    bool lleno = false; // filled in `color` with white text; otherwise outlined in `color`
};

struct Tarjeta {
    QColor fondo = Qt::white;
    QColor borde;
    qreal grosorBorde = 1.5;
    AvatarTarjeta avatar;
    QList<LineaTarjeta> lineas;
    QList<BotonTarjeta> botones;
    // Every text of the card, one line each (what a reader of the list sees); the buttons' texts make its last line.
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
    // Every card is described and drawn again (what it shows changed: a photo arrived).
    void repintar();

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
    // Where the card `tarjeta` drawn in `rect` has its button `accion`; empty when it has none.
    static QRect rectBoton(const Tarjeta &tarjeta, const QRect &rect, const QFont &font, const QString &accion);

Q_SIGNALS:
    void botonPulsado(int fila, const QString &accion);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

// A list view of cards over `modelo`, laid out in batches so that a list of thousands shows at once.
class VistaTarjetas : public QListView {
    Q_OBJECT
public:
    explicit VistaTarjetas(ModeloTarjetas *modelo, QWidget *parent = nullptr);
    ModeloTarjetas *modelo() const { return m_modelo; }
    // As tall as its cards, never scrolling itself: a list inside a page that scrolls as a whole.
    void setAltoSegunTarjetas(bool segun);
    // Where the card of `fila` has its button `accion`, in the viewport; empty when it has none.
    QRect rectBoton(int fila, const QString &accion) const;

Q_SIGNALS:
    // A press on the button `accion` of the card of `fila`.
    void botonPulsado(int fila, const QString &accion);

protected:
    bool viewportEvent(QEvent *event) override;
    void updateGeometries() override;

private:
    ModeloTarjetas *m_modelo;
    int m_anchoVista = -1;
    bool m_altoSegunTarjetas = false;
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
