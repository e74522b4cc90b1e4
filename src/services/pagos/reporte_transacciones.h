#pragma once

#include "models/cargo_orden.h"
#include "models/configuracion_envios.h"
#include "models/moneda_de.h"
#include "models/money.h"
#include "models/montos_por_moneda.h"
#include "models/peso.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVector>

#include <limits>
#include <optional>

// The transactions and remittances report: every order of a company as money (what was charged for it), its
// remittances, and the cash for the envelope of the next shipment. The orders are read once; the date and state
// filters, the order of the lists and every total are computed from memory, so changing a filter reads nothing.

// One order as the report reads it (the columns of ReporteTransacciones::columnas()).
struct FilaReporte {
    QString id;
    std::optional<QString> numeroOrden;
    std::optional<QString> estado;
    std::optional<QString> emisor;
    std::optional<QString> destinatario;
    std::optional<QString> provincia;
    QString moneda;       // `moneda`, "CUP" when missing
    QString monedaPrecio; // `moneda_precio_total_envio`, else `moneda`, else "USD"
    Money precioGuardado; // `precio_total_envio`, 0 when null
    Peso peso;            // 0 when null
    int bultos = 0;       // `cantidad_bultos` cut to its whole part, 0 when null
    bool tieneRemesa = false;
    std::optional<Money> cantidadRemesa;
    QString monedaRemesa; // `moneda_remesa` as stored (empty: none)
    // What the order's charge is made of (CargoOrden).
    CargoOrden::Entrada cargo;
    // The stored date-times as read.
    QString fechaCreacionTexto;
    QString fechaEntregaTexto;
    // Worked out once at read: the local day that places the row in a window and the key that orders its list
    // (none: dropped by every window; a missing key sorts as 1 January 1970).
    std::optional<QDate> diaCreacion;
    std::optional<QDate> diaRemesa;
    qint64 claveCreacion = 0;
    qint64 claveRemesa = 0;

    static FilaReporte fromJson(const QJsonObject &row);
    // Appends the rows of a read to `a`.
    static void agregar(const QJsonArray &filas, QVector<FilaReporte> &a);
    // A remittance of the report: the order carries one and its amount is known.
    bool esRemesa() const { return tieneRemesa && cantidadRemesa.has_value(); }
    MonedaDe::Columnas columnas() const { return {moneda, monedaPrecio, monedaRemesa}; }
    QString estadoTexto() const { return estado.value_or(QString()); }
};

// What one transaction charged its sender (CargoOrden), broken down, each part in the currency it was counted in:
// the shipping (today's settings' weight, items and delivery, dollars, where the order stores no price or they make
// what its price holds besides the remittance and fee inside it; else that), the remittance and its fee.
struct DesglosePrecio {
    Money precioLibrasItems; // weight × price per pound + extra items
    Money precioEnvio;       // the delivery charge
    Money precio; // what the stored price holds besides the remittance and fee, where the settings' parts do not
                  // make it (0: they do, or none)
    QString monedaPrecio;
    Money remesa; // the remittance money it carries (0 without one)
    QString monedaRemesa;
    Money fee; // the fee charged on the remittance (0 without one)
    QString monedaFee;
    MontosPorMoneda total; // what the sender pays, per currency
    // Whether the weight-and-items and delivery parts (dollars) stand for the shipping: only then are they shown.
    bool partesHacenTotal = false;
};

// The date filters of the report, by key.
namespace FiltroFecha {
inline const QString Total = QStringLiteral("TOTAL");
inline const QString Hoy = QStringLiteral("HOY");
inline const QString Semanal = QStringLiteral("SEMANAL");
inline const QString Mensual = QStringLiteral("MENSUAL");
inline const QString Rango = QStringLiteral("RANGO_FECHAS");
} // namespace FiltroFecha

// The state filters of the remittances, by key.
namespace FiltroEstado {
inline const QString Todas = QStringLiteral("TODAS");
inline const QString PorEnviar = QStringLiteral("POR ENVIAR");
inline const QString Entregado = QStringLiteral("ENTREGADO");
} // namespace FiltroEstado

struct FiltrosReporte {
    QString fecha = FiltroFecha::Total;
    QString estado = FiltroEstado::Todas;
    std::optional<QDate> desde; // the picked range; kept only under RANGO_FECHAS
    std::optional<QDate> hasta;
};

// The local calendar days a date filter keeps, both ends included.
struct VentanaFechas {
    QDate primero;
    QDate ultimo;
    bool contiene(const QDate &dia) const { return primero <= dia && dia <= ultimo; }
};

// The report for one set of filters: the two lists (indices into the rows, newest first) and their figures.
struct ResultadoReporte {
    QVector<int> transacciones;
    QVector<int> remesas;
    MontosPorMoneda totalTransacciones; // what the transactions charged (DesglosePrecio::total), per currency
    MontosPorMoneda totalRemesas;       // per currency
    MontosPorMoneda remesasPendientes;  // every remittance not delivered, whatever its state
    MontosPorMoneda remesasEntregadas;
    // The transactions tab's totals card.
    Peso libras;
    int maletas = 0; // 70 pounds to a suitcase, rounded up
    int bultos = 0;
    MontosPorMoneda remesasDeTransacciones; // the breakdowns' remittance money, per currency
    // The envelope: the listed remittances of orders still "POR ENVIAR".
    MontosPorMoneda sobre;
    int ordenesSobre = 0;
};

class ReporteTransacciones {
public:
    // The columns of the one read of the company's orders.
    static QString columnas();

    void setFilas(QVector<FilaReporte> filas);
    const QVector<FilaReporte> &filas() const { return m_filas; }
    const FilaReporte &fila(int i) const { return m_filas.at(i); }
    // The company's shipping settings, of which the breakdown uses the shipping cost and the price per pound (a
    // company without a settings row has the record's defaults).
    void setConfiguracion(ConfiguracionEnvios configuracion);
    const ConfiguracionEnvios &configuracion() const { return m_configuracion; }

    // Computes the lists and figures of `filtros` on the day `hoy` (the local calendar day).
    ResultadoReporte calcular(const FiltrosReporte &filtros, const QDate &hoy) const;
    DesglosePrecio desglose(const FilaReporte &fila) const { return desglose(fila, m_configuracion); }

    // The days a filter keeps; none for "TOTAL" (and any unknown key): no row is dropped for its date.
    static std::optional<VentanaFechas> ventana(const FiltrosReporte &filtros, const QDate &hoy);
    static DesglosePrecio desglose(const FilaReporte &fila, const ConfiguracionEnvios &configuracion);
    // A stored date-time as day/month/year with two-digit day and month; "N/A" for none; a text that is no
    // date-time as stored. A moment with a zone is shown on its local day.
    static QString formatearFecha(const QString &texto);
    // The description of a date filter, as the page's "Filtro activo" line shows it.
    static QString descripcion(const FiltrosReporte &filtros);

private:
    // What the filters and totals read of a row, packed side by side in the order of its list: a recompute walks
    // these front to back and keeps a subsequence, already in order.
    struct CifrasTransaccion {
        int fila;
        int dia;          // Julian day of creation; kSinDia when the row has none
        int monedaRemesa; // index into m_monedas
        int bultos;
        Peso peso;
        QVarLengthArray<std::pair<int, Money>, 3> total; // DesglosePrecio::total, by currency index
        Money remesa;                                    // DesglosePrecio::remesa
    };
    struct CifrasRemesa {
        int fila;
        int dia;
        int moneda;
        int estado; // index into m_estados
        Money cantidad;
    };
    static constexpr int kSinDia = std::numeric_limits<int>::min();
    void prepararTotales();

    QVector<FilaReporte> m_filas;
    ConfiguracionEnvios m_configuracion;
    QVector<CifrasTransaccion> m_transacciones; // every row, newest first by creation
    QVector<CifrasRemesa> m_remesas;            // every remittance, newest first by its date
    QStringList m_monedas;
    QStringList m_estados;
};
