#pragma once

#include "models/orden.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class ClockTimer;

// The rules of the orders table that depend only on an order: the derived overdue test, the state shown, the
// state tag's look, the kind, and the row's action strip.
namespace OrdenesTabla {

// Not closed (delivered, collected or cancelled), with an estimated moment that `ahora` has passed. A stored
// "ATRASADO" alone does not count.
bool estaAtrasada(const Orden &orden, const QDateTime &ahora);
// "ATRASADO" when estaAtrasada(), otherwise the stored state.
QString estadoReal(const Orden &orden, const QDateTime &ahora);

struct EtiquetaEstado {
    QColor color;
    QString icono; // symbol name (assets/icons)
    QString texto; // what the tag reads
};
EtiquetaEstado etiquetaEstado(const QString &estado);
// The tag of an order's row at `ahora`: estadoReal()'s, except that a late order its courier or collector has
// already moved on keeps that state's look and reads it with its lateness ("EN REPARTO · ATRASADO"): an
// "ATRASADO" alone hid that he had it.
EtiquetaEstado etiquetaDe(const Orden &orden, const QDateTime &ahora);

// "2025-03-07": the date's own year, month and day, with no change of zone.
QString formatDate(const QDateTime &fecha);

// The row buttons, left to right.
enum class AccionFila {
    Ver,      // eye, blue: "Ver detalles"
    Editar,   // pencil, orange: "Editar orden"
    Eliminar, // bin, red: "Eliminar orden"
    Recibo,   // note, orange: "Imprimir recibo"
    Etiqueta, // printer, green: "Imprimir etiqueta del paquete"
    Mapa,     // location pin, blue: "Ver ubicación del repartidor en tiempo real"
    Recargar, // circular arrow, green: "Recargar orden (crear nueva orden con mismo emisor y destinatario)"
};
// The strip of an order: a delivered order (stored state, trimmed, any case) gets view, receipt and repeat; any
// other gets view, edit, delete and receipt, then the label unless it is a pickup, then the map while it is out
// for delivery.
QList<AccionFila> accionesDe(const Orden &orden);
QString tooltip(AccionFila accion);
QString icono(AccionFila accion);
QColor color(AccionFila accion);

// The filters of the table, applied in this order: kind, state chip, search text.
struct Filtro {
    std::optional<QString> tipoOrden;           // none, "ENVIO" or "RECOGIDA"
    QString estado = QStringLiteral("ACTIVAS"); // the state chip's text
    QString busqueda;                           // as typed
};
// Whether `orden` passes the kind and the state chip (the search is the model's, on its prepared texts).
bool pasaTipoYEstado(const Orden &orden, const Filtro &filtro, const QDateTime &ahora);
// The lower-case texts the search looks in (id, sender, recipient, description, address, state), one string.
QString textoBusqueda(const Orden &orden);

} // namespace OrdenesTabla

// The company's orders as last loaded, the ones the filters let through (the rows), and the selection. One row
// per shown order; the view never holds a widget per row.
class OrdenesTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Columna {
        ColSeleccion,
        ColNumero,
        ColAcciones,
        ColEstado,
        ColBultos,
        ColRepartidor,
        ColEmisor,
        ColDestinatario,
        ColDireccion,
        ColFechaEnvio,
        ColFechaEntrega,
        ColObservaciones,
        ColCreadaPor,
        NumColumnas,
    };
    static constexpr int OrdenIdRole = Qt::UserRole + 1;

    explicit OrdenesTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces the orders (in load order) and applies the filters again.
    void setOrdenes(QList<Orden> ordenes);
    const QList<Orden> &ordenes() const { return m_ordenes; }
    const Orden *ordenPorId(const QString &id) const;
    // Changes one loaded order's state (the overdue marking); the rows follow at the next aplicarFiltro().
    void setEstado(const QString &id, const QString &estado);

    // Works out the shown rows anew, at `ahora`, and arms the clock for the next moment an order falls overdue.
    void aplicarFiltro(const OrdenesTabla::Filtro &filtro, const QDateTime &ahora);
    // The next moment a shown or hidden order falls overdue after the last aplicarFiltro(), if any.
    std::optional<QDateTime> proximoVencimiento() const;
    const OrdenesTabla::Filtro &filtro() const { return m_filtro; }
    int filtradas() const { return int(m_visibles.size()); }
    const Orden &filtrada(int row) const { return m_ordenes.at(m_visibles.at(row)); }
    QList<Orden> ordenesFiltradas() const;

    // The selection: order ids in the order they were selected. Ids of orders that left the list stay.
    const QStringList &seleccion() const { return m_seleccion; }
    bool estaSeleccionada(const QString &id) const { return m_seleccionSet.contains(id); }
    void setSeleccion(const QStringList &ids);
    void alternarSeleccion(const QString &id);

    // Names of the couriers online now, for the dots of the courier tags.
    void setRepartidoresActivos(const QSet<QString> &nombres);
    bool esRepartidorActivo(const QString &nombre) const;

    QDateTime ahora() const { return m_ahora; }

Q_SIGNALS:
    // The selection changed (setSeleccion, alternarSeleccion).
    void seleccionModificada();
    // An order just fell overdue on the process clock: its tag and the "ATRASADAS" chip change, so the owner
    // applies the filters again.
    void ordenVencida();

private:
    void seleccionCambiada();
    void armarVencimiento(const QDateTime &ahora);

    QList<Orden> m_ordenes;
    QVector<QString> m_textos; // textoBusqueda() per order
    QHash<QString, int> m_porId;
    QVector<int> m_visibles;
    OrdenesTabla::Filtro m_filtro;
    QDateTime m_ahora;
    QStringList m_seleccion;
    QSet<QString> m_seleccionSet;
    QSet<QString> m_activos;
    ClockTimer *m_vencimiento;
};
