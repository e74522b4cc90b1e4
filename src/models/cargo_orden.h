#pragma once

#include "models/money.h"
#include "models/montos_por_moneda.h"
#include "models/peso.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class Orden;
struct ConfiguracionEnvios;

// The company's prices an order's charge is worked out from where the order does not keep it
// (`configuracion_envios`).
struct PreciosRecibo {
    std::optional<double> precioPorLibra;      // `precio_por_libra`: none until the settings arrive, 0 when null
    std::optional<double> costoEnvio;          // `costo_envio`: likewise
    bool desestimarCargoEnvioRecogida = false; // no `costo_envio` for a branch pickup
    bool cobrarFeeRemesa = false;              // `cobrar_fee_remesa`
    QString tipoFeeRemesa = QStringLiteral("porcentaje"); // `tipo_fee_remesa`: "porcentaje" or "fijo"
    double porcentajeFeeRemesa = 0;                       // `porcentaje_fee_remesa`
    double feeFijoRemesa = 0;                             // `fee_fijo_remesa`

    static QString columnas();
    // The settings of a row; a null (or unreadable) key takes its value for null.
    static PreciosRecibo desdeConfiguracion(const QJsonObject &fila);
    static PreciosRecibo desde(const ConfiguracionEnvios &configuracion);
};

// What an order charges its sender, per currency: the one rule of the pages that write an order and of every page,
// document and report that shows its money (the SQL twin is `public.cargo_orden`, migration 1100).
//
// An order's charge is three parts, each counted in its own currency and never added into another's:
//  - the shipping price: `precio_total_envio` in `moneda_precio_total_envio` when stored above 0 (a stored 0 is no
//    price); else the settings' lines, dollars: weight × price per pound, delivery (waived for a branch pickup
//    where the settings say so) and the extra items;
//  - the remittance it carries: `cantidad_remesa` in `moneda_remesa`, else `moneda`;
//  - the company's fee on the remittance: `fee_remesa` in `moneda_fee_remesa` as kept at save; an order saved
//    before the fee was kept takes today's settings (a percentage in the remittance's currency, a fixed fee in
//    dollars).
// A stored price never holds the remittance or its fee: they always stand beside it.
namespace CargoOrden {

struct Fee {
    Money monto;
    QString moneda;
    bool operator==(const Fee &) const = default;
};

// The fee the settings charge on a remittance: a percentage of it in its currency, or the fixed fee in dollars;
// 0 in the remittance's currency when the fee is off, the remittance is not above 0 or the setting gives none.
Fee feeRemesa(bool cobrar, const QString &tipo, double porcentaje, double fijo, Money remesa,
              const QString &monedaRemesa);
Fee feeRemesa(const PreciosRecibo &precios, Money remesa, const QString &monedaRemesa);

// What an order holds that its charge is made of.
struct Entrada {
    std::optional<Money> precioGuardado; // above 0 only
    QString monedaPrecio = QStringLiteral("USD");
    Peso peso;
    QList<QJsonObject> items;
    bool recogerEnSucursal = false;
    std::optional<Money> remesa; // carried (`tiene_remesa`) with an amount above 0
    QString monedaRemesa = QStringLiteral("CUP");
    std::optional<Fee> fee; // kept at save
    Money montoCobrar;
    QString monedaCobro = QStringLiteral("CUP");

    static Entrada de(const Orden &orden);
};

enum class Parte { Libras, Entrega, Item, Precio, Remesa, Fee };

struct Linea {
    Parte parte;
    QString etiqueta;
    Money monto;
    QString moneda;
    bool operator==(const Linea &) const = default;
};

struct Cargo {
    // The parts in order: the shipping (the settings' lines where the order stores no price or they make its
    // price exactly, else the stored price as one line), the remittance, its fee (left out at 0).
    QList<Linea> lineas;
    // What the sender pays, per currency; without any part, the amount to collect in its currency.
    MontosPorMoneda total;
    // The sum of the lines of some parts, in the currency of the first of them (none: no such line).
    Money suma(std::initializer_list<Parte> partes) const;
    // Whether the lines say more than the total (a single line of the stored price does not).
    bool desglosa() const;
};

Cargo de(const Entrada &entrada, const PreciosRecibo &precios);
Cargo de(const Orden &orden, const PreciosRecibo &precios);

// `valor` with `decimales` decimals, rounded half away from zero on its shortest decimal form (2.5 → "3").
QString decimales(double valor, int decimales);

} // namespace CargoOrden
