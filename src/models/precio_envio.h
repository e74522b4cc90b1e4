#pragma once

#include "models/cargo_orden.h"
#include "models/item_adicional.h"
#include "models/money.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Reads a number typed into a text field: trimmed, '.' as the decimal separator, finite. Anything else (empty,
// "12,5", "abc") is no number.
std::optional<double> leerNumeroTexto(const QString &texto);
// A typed number as a column value: the number, or null when the text is no number.
QJsonValue numeroONulo(const QString &texto);
// A number as a text field shows it: its shortest decimal form that reads back the same, always with a fractional
// part ("12.0", "85.5").
QString textoNumero(double valor);

// What the order form holds that the automatic price reads.
struct EntradaPrecio {
    QString peso;                   // the weight field's text, pounds
    bool recogerEnSucursal = false; // the order is picked up at a branch
    QList<ItemAdicional> items;     // in list order, every item (named or not)
    std::optional<Money> remesa;    // the remittance the save keeps (on, above 0)
    QString monedaRemesa = QStringLiteral("USD");
    std::optional<CargoOrden::Fee> fee; // the fee the save keeps with it

    // What a stored order holds of these (its weight as a number's text, the fee it keeps).
    static EntradaPrecio de(const Orden &orden);
};

// The shipping price rule of the order pages, on exact amounts.
namespace PrecioEnvio {

// The automatic price, in dollars: the settings' lines (CargoOrden::tarifa: weight × price per pound, the fixed
// charge unless a branch pickup waives it, every extra item), plus the remittance and its fee where they are
// dollars; a remittance counted in pesos, and a percentage fee on it, stand beside the price. None (the price
// field keeps what it shows) when automatic pricing is off, the weight is not above 0 or the price per pound is
// not above 0.
std::optional<Money> calcularAutomatico(const ConfiguracionPrecios &config, const EntradaPrecio &entrada);

// Whether two form inputs are alike in everything a price is made of (weight, branch pickup, the extra items'
// kinds, prices and weights, the remittance and its currency), read as numbers: "6" and "6.0" are one weight, an
// item's name is nothing.
bool mismaEntrada(const EntradaPrecio &a, const EntradaPrecio &b);

} // namespace PrecioEnvio
