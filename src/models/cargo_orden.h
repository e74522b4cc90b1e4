#pragma once

#include "models/configuracion_precios.h"
#include "models/money.h"
#include "models/montos_por_moneda.h"
#include "models/peso.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class Orden;

// What an order charges its sender, per currency: the one rule of the pages that write an order and of every page,
// document and report that shows its money (the SQL twin is `public.cargo_orden`, migration 1100).
//
// `precio_total_envio` is the total the sender is charged in its currency (`moneda_precio_total_envio`), as the
// automatic price writes it and as stored orders and the backend's other clients hold it: a remittance, or a fee on
// it, counted in that currency is inside it. What is counted in the other currency (a peso remittance beside a
// dollar price, and a percentage fee on it) stands beside the price, in its own columns; pesos are never added into
// dollars. Which is which follows from the order's own columns:
//  - the remittance: `cantidad_remesa` in `moneda_remesa`, else `moneda`;
//  - its fee: `fee_remesa` in `moneda_fee_remesa`, as kept at save. An order that keeps no fee was charged no fee
//    beyond what its stored price holds.
// An order without a stored price (none, or not above 0) is charged the settings' lines (dollars), the remittance
// and the fee it keeps; without any of them, its amount to collect.
namespace CargoOrden {

struct Fee {
    Money monto;
    QString moneda;
    bool operator==(const Fee &) const = default;
};

// The fee the settings charge on a remittance: a percentage of it in its currency, or the fixed fee in dollars;
// 0 in the remittance's currency when the fee is off, the remittance is not above 0 or the setting gives none.
Fee feeRemesa(const ConfiguracionPrecios &precios, Money remesa, const QString &monedaRemesa);
// A fee as an order keeps it: an amount with its currency (an amount alone says nothing of what it is in).
std::optional<Fee> feeGuardado(const std::optional<Money> &monto, const std::optional<QString> &moneda);

enum class Parte { Libras, Entrega, Item, Precio, Remesa, Fee };

struct Linea {
    Parte parte;
    QString etiqueta;
    Money monto;
    QString moneda;
    bool operator==(const Linea &) const = default;
};

// The settings' lines of a shipping, dollars, in order: the weight by the pound (a weight and a price per pound
// above 0), the delivery charge whatever its sign (unless a branch pickup waives it), each extra item whatever its
// sign ("LB": price per pound × weight, "PRECIO_FIJO": its price, any other kind nothing). A line of 0 is left out.
// The automatic price is their sum (PrecioEnvio::calcularAutomatico); a reader prints them.
QList<Linea> tarifa(const ConfiguracionPrecios &precios, Peso peso, const QList<QJsonObject> &items,
                    bool recogerEnSucursal);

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

struct Cargo {
    // The parts in order: the shipping (the settings' lines where the order stores no price, or where they make
    // what its price holds besides the remittance and fee inside it; else that as one line), the remittance, its
    // fee. A stored price smaller than what it holds is one line, the remittance and fee inside it left out.
    QList<Linea> lineas;
    // What the sender pays, per currency; without any part, the amount to collect in its currency.
    MontosPorMoneda total;
    // Whether the lines say more than the total (a single line of the stored price does not).
    bool desglosa() const;
};

Cargo de(const Entrada &entrada, const ConfiguracionPrecios &precios);
Cargo de(const Orden &orden, const ConfiguracionPrecios &precios);

// `valor` with `decimales` decimals, rounded half away from zero on its shortest decimal form (2.5 → "3").
QString decimales(double valor, int decimales);

} // namespace CargoOrden
