#pragma once

#include "models/cargo_orden.h"
#include "models/item_adicional.h"
#include "models/money.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

struct ConfiguracionEnvios;

// Reads a number typed into a text field: trimmed, '.' as the decimal separator, finite. Anything else (empty,
// "12,5", "abc") is no number.
std::optional<double> leerNumeroTexto(const QString &texto);
// A typed number as a column value: the number, or null when the text is no number.
QJsonValue numeroONulo(const QString &texto);
// A number as a text field shows it: its shortest decimal form that reads back the same, always with a fractional
// part ("12.0", "85.5").
QString textoNumero(double valor);

// The price settings of a company's shipping settings record (`configuracion_envios`). A missing or null key
// takes its default, and the defaults mean manual pricing.
struct ConfiguracionPrecios {
    bool calculoAutomaticoPorLibras = false;
    double precioPorLibra = 0;                 // USD per pound of the order's weight
    double costoEnvio = 0;                     // USD per order
    bool desestimarCargoEnvioRecogida = false; // no costo_envio for a branch pickup
    bool cobrarFeeRemesa = false;
    QString tipoFeeRemesa = QStringLiteral("porcentaje"); // "porcentaje" or "fijo"
    double porcentajeFeeRemesa = 0;                       // 5 means 5 %
    double feeFijoRemesa = 0;                             // USD per remittance

    // The columns the order pages read, in one select list.
    static QString columnas();
    // Numbers may be stored as integers, decimals or numeric text.
    static ConfiguracionPrecios fromJson(const QJsonObject &registro);
    static ConfiguracionPrecios desde(const ConfiguracionEnvios &configuracion);

    bool operator==(const ConfiguracionPrecios &) const = default;
};

// What the order form holds that the automatic price reads. The remittance is no part of it: it and its fee
// stand beside the price (CargoOrden).
struct EntradaPrecio {
    QString peso;                   // the weight field's text, pounds
    bool recogerEnSucursal = false; // the order is picked up at a branch
    QList<ItemAdicional> items;     // in list order, every item (named or not)
};

// The shipping price rule of the order pages, on exact amounts.
namespace PrecioEnvio {

// The automatic shipping price, in dollars: weight × price per pound, plus the fixed charge (unless a branch pickup
// waives it), plus every extra item's charge. The remittance and its fee are never added: they are counted in
// their own currencies beside the price. None (the price field keeps what it shows) when automatic pricing is
// off, the weight is not above 0 or the price per pound is not above 0.
std::optional<Money> calcularAutomatico(const ConfiguracionPrecios &config, const EntradaPrecio &entrada);

// Whether two form inputs are alike in everything a price is made of (weight, branch pickup, the extra items'
// kinds, prices and weights), read as numbers: "6" and "6.0" are one weight, an item's name is nothing.
bool mismaEntrada(const EntradaPrecio &a, const EntradaPrecio &b);

// The remittance fee the settings charge (CargoOrden::feeRemesa): a percentage of the remittance in its currency,
// or the fixed fee in dollars.
CargoOrden::Fee feeRemesa(const ConfiguracionPrecios &config, Money remesa, const QString &monedaRemesa);

} // namespace PrecioEnvio
