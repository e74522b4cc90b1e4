/*
 * Turns what the order form holds into an automatic dollar price and tells whether two form states
 * would be priced alike. The weight stays text in the input and is read as a number only when it
 * is used, by the same steps in the pricing and in the comparison, so both see one weight rounded
 * to thousandths.
 */
#include "models/precio_envio.h"

#include "models/orden.h"
#include "models/orden_valores.h"
#include "models/peso.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

std::optional<double> leerNumeroTexto(const QString &texto) {
    static const QRegularExpression numero(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    const QString limpio = texto.trimmed();
    if (!numero.match(limpio).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double valor = limpio.toDouble(&ok);
    // "1e999" fits the pattern but is too large for a double, so it is refused here.
    if (!ok || !std::isfinite(valor))
        return std::nullopt;
    return valor;
}

QJsonValue numeroONulo(const QString &texto) {
    const std::optional<double> n = leerNumeroTexto(texto);
    return n ? QJsonValue(*n) : QJsonValue();
}

QString textoNumero(double valor) {
    QString texto = QString::number(valor, 'g', QLocale::FloatingPointShortest);
    // Only plain whole numbers get ".0" ("12" becomes "12.0"); an exponent, "nan" or "inf" is left
    // as it is, since a suffix would spoil it.
    if (!texto.contains(u'.') && !texto.contains(u'e') && !texto.contains(u'n') && !texto.contains(u'i'))
        texto += QStringLiteral(".0");
    return texto;
}

EntradaPrecio EntradaPrecio::de(const Orden &orden) {
    EntradaPrecio e;
    e.peso = orden.peso ? textoNumero(*orden.peso) : QString();
    e.recogerEnSucursal = orden.recogerEnSucursal;
    for (const QJsonObject &item : orden.itemsAdicionales.value_or(QList<QJsonObject>{}))
        e.items.append(ItemAdicional::fromJson(item));
    // Remittance, currency and fee come from the reading the charge itself uses, so the form
    // starts from the same figures.
    const CargoOrden::Entrada cargo = CargoOrden::Entrada::de(orden);
    e.remesa = cargo.remesa;
    e.monedaRemesa = cargo.monedaRemesa;
    e.fee = cargo.fee;
    return e;
}

namespace PrecioEnvio {

std::optional<Money> calcularAutomatico(const ConfiguracionPrecios &config, const EntradaPrecio &entrada) {
    if (!config.calculoAutomaticoPorLibras)
        return std::nullopt;
    // An unreadable weight counts as 0 and so ends in no price; so does 0.0004, which rounds to 0
    // thousandths.
    const Peso peso = Peso::deLibras(leerNumeroTexto(entrada.peso).value_or(0.0));
    if (!peso.esPositivo() || !(config.precioPorLibra > 0))
        return std::nullopt;
    QList<QJsonObject> items;
    for (const ItemAdicional &item : entrada.items)
        items.append(item.toJson());
    Money total;
    for (const CargoOrden::Linea &linea : CargoOrden::tarifa(config, peso, items, entrada.recogerEnSucursal))
        total += linea.monto;
    // The remittance money itself travels with the parcel and is part of the total, where it is dollars.
    if (entrada.remesa && entrada.monedaRemesa == Moneda::USD)
        total += *entrada.remesa;
    // The fee's currency is tested apart from the remittance's, so a dollar fee on a remittance in
    // another currency still counts. Without a remittance the fee is ignored.
    if (entrada.remesa && entrada.fee && entrada.fee->moneda == Moneda::USD)
        total += entrada.fee->monto;
    return total;
}

bool mismaEntrada(const EntradaPrecio &a, const EntradaPrecio &b) {
    const auto peso = [](const EntradaPrecio &e) { return Peso::deLibras(leerNumeroTexto(e.peso).value_or(0.0)); };
    // Currencies matter only where there is a remittance; testing a's is enough because the
    // amounts were already found equal. The size check also keeps the indexed loop below within
    // both lists.
    if (peso(a) != peso(b) || a.recogerEnSucursal != b.recogerEnSucursal || a.remesa != b.remesa ||
        (a.remesa && a.monedaRemesa != b.monedaRemesa) || a.items.size() != b.items.size())
        return false;
    // Items are compared by position, so the same items in another order count as a different
    // input.
    for (qsizetype i = 0; i < a.items.size(); ++i) {
        const ItemAdicional &x = a.items.at(i);
        const ItemAdicional &y = b.items.at(i);
        if (x.tipo != y.tipo || x.precioPorLibra != y.precioPorLibra || x.peso != y.peso ||
            x.precioFijo != y.precioFijo)
            return false;
    }
    return true;
}

} // namespace PrecioEnvio
