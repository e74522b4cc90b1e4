#pragma once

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

// What the order form holds that the automatic price reads.
struct EntradaPrecio {
    QString peso;                   // the weight field's text, pounds
    bool recogerEnSucursal = false; // the order is picked up at a branch
    bool tieneRemesa = false;
    QString cantidadRemesa;                       // the remittance amount field's text
    QString monedaRemesa = QStringLiteral("USD"); // the remittance's currency (`moneda`)
    QList<ItemAdicional> items;                   // in list order, every item (named or not)
};

// The shipping price rule of the order pages, on exact amounts.
namespace PrecioEnvio {

// The automatic total, in dollars: weight × price per pound, plus the fixed charge (unless a branch pickup waives
// it), plus the remittance and its fee while the remittance is on, plus every extra item's charge. A remittance
// counted in another currency, and a fee that is a percentage of it, stay out: they are not dollars (a fixed fee
// is). None (the price field keeps what it shows) when automatic pricing is off, the weight is not above 0 or the
// price per pound is not above 0.
std::optional<Money> calcularAutomatico(const ConfiguracionPrecios &config, const EntradaPrecio &entrada);

// Whether two form inputs are alike in everything a price is made of (weight, branch pickup, remittance and its
// currency, the extra items' kinds, prices and weights), read as numbers: "6" and "6.0" are one weight, an item's
// name is nothing.
bool mismaEntrada(const EntradaPrecio &a, const EntradaPrecio &b);

// The remittance fee for an amount: 0 when the fee is off or the amount is not above 0; the percentage of the
// amount for "porcentaje" with a percentage above 0; the fixed fee for "fijo" with a fee above 0; else 0.
Money feeRemesa(const ConfiguracionPrecios &config, Money remesa);

} // namespace PrecioEnvio
