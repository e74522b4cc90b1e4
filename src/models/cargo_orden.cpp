/*
 * Turns an order's amounts and the current price settings into printable lines and a total per
 * currency. Entrada::de first reduces the order to the values that count, and tarifa prices the
 * shipping from the settings. Then de chooses whether those lines or the stored price describe the
 * shipping, appends the remittance and its fee, and adds up the lines it made. Labels that show a
 * price or a rate get their digits from decimales.
 */
#include "models/cargo_orden.h"

#include "models/moneda_de.h"
#include "models/orden.h"
#include "models/orden_valores.h"

#include <QLocale>

#include <cmath>

namespace {

// Takes a JSON number or numeric text: " 2.5 " gives 2.5, while "2,5", an empty text, null or a
// boolean give siFalta.
double numeroO(const QJsonValue &valor, double siFalta) {
    if (valor.isDouble())
        return valor.toDouble();
    if (valor.isString()) {
        bool ok = false;
        const double n = valor.toString().trimmed().toDouble(&ok);
        if (ok)
            return n;
    }
    return siFalta;
}

// One extra item as the charge counts it: its amount (any sign) and its line's detail.
struct Item {
    QString nombre;
    QString detalle;
    Money importe;
};

// A kind other than the two below keeps the default amount and an empty detail, and tarifa then
// drops it as a line of 0.
Item leerItem(const QJsonObject &mapa) {
    Item item;
    const QJsonValue nombre = mapa.value(QLatin1String("nombre"));
    // The fallback name is for a missing or null value only; an empty text stays empty, and a
    // number becomes its text.
    item.nombre = nombre.isNull() || nombre.isUndefined() ? QStringLiteral("Item") : nombre.toVariant().toString();
    const QJsonValue tipoValor = mapa.value(QLatin1String("tipo"));
    const QString tipo = tipoValor.isNull() || tipoValor.isUndefined() ? QString() : tipoValor.toVariant().toString();
    if (tipo == QLatin1String("LB")) {
        const double precio = numeroO(mapa.value(QLatin1String("precio_por_libra")), 0);
        const Peso peso = Peso::deLibras(numeroO(mapa.value(QLatin1String("peso")), 0));
        // Charged and worded through Peso just as tarifa does with the order's own weight, so both
        // follow one weight rule.
        item.importe = peso.cargo(precio);
        item.detalle =
            peso.textoCobrado() + QStringLiteral(" LB a $") + CargoOrden::decimales(precio, 2) + QStringLiteral(" USD");
    } else if (tipo == QLatin1String("PRECIO_FIJO")) {
        item.importe = Money::fromDouble(numeroO(mapa.value(QLatin1String("precio_fijo")), 0));
        item.detalle = QStringLiteral("Precio fijo");
    }
    return item;
}

} // namespace

namespace CargoOrden {

Fee feeRemesa(const ConfiguracionPrecios &p, Money remesa, const QString &monedaRemesa) {
    if (!p.cobrarFeeRemesa || remesa <= Money())
        return {Money(), monedaRemesa};
    if (p.tipoFeeRemesa == QLatin1String("porcentaje") && p.porcentajeFeeRemesa > 0)
        return {remesa.percent(p.porcentajeFeeRemesa), monedaRemesa};
    // A fixed fee is a price of the settings: dollars, whatever the remittance is counted in.
    if (p.tipoFeeRemesa == QLatin1String("fijo") && p.feeFijoRemesa > 0)
        return {Money::fromDouble(p.feeFijoRemesa), Moneda::USD};
    // Also reached with an unknown fee type or a rate not above 0: the result is a fee of zero,
    // not an absent one.
    return {Money(), monedaRemesa};
}

std::optional<Fee> feeGuardado(const std::optional<Money> &monto, const std::optional<QString> &moneda) {
    // An amount of 0 passes, so de can tell a fee kept as 0 from an order that keeps none.
    if (!monto || !moneda || moneda->isEmpty())
        return std::nullopt;
    return Fee{*monto, *moneda};
}

QList<Linea> tarifa(const ConfiguracionPrecios &p, Peso peso, const QList<QJsonObject> &items, bool recogerEnSucursal) {
    const QString dolares = Moneda::USD;
    QList<Linea> lineas;
    // Each line goes through here, so neither the sum nor the emptiness test in de has to allow
    // for lines of 0.
    const auto linea = [&lineas, &dolares](Parte parte, const QString &etiqueta, Money monto) {
        if (!monto.isZero())
            lineas.append({parte, etiqueta, monto, dolares});
    };
    if (peso.esPositivo() && p.precioPorLibra > 0)
        linea(Parte::Libras,
              peso.textoCobrado() + QStringLiteral(" LB a $") + decimales(p.precioPorLibra, 2) + QLatin1Char(' ') +
                  dolares,
              peso.cargo(p.precioPorLibra));
    // Both conditions are needed for the waiver: a pickup with the setting off still pays
    // delivery.
    if (!(recogerEnSucursal && p.desestimarCargoEnvioRecogida))
        linea(Parte::Entrega, QStringLiteral("Entrega / Delivery"), Money::fromDouble(p.costoEnvio));
    for (const QJsonObject &mapa : items) {
        const Item item = leerItem(mapa);
        linea(Parte::Item, item.nombre + QStringLiteral(" (") + item.detalle + QStringLiteral(")"), item.importe);
    }
    return lineas;
}

Entrada Entrada::de(const Orden &orden) {
    Entrada e;
    // A stored price of 0 becomes an absent one, which sends de to the settings' lines.
    if (orden.precioTotalEnvio && orden.precioTotalEnvio->cents() > 0)
        e.precioGuardado = orden.precioTotalEnvio;
    e.monedaPrecio = MonedaDe::cifra(MonedaDe::Cifra::PrecioGuardado, orden);
    e.peso = Peso::deLibras(orden.peso.value_or(0));
    e.items = orden.itemsAdicionales.value_or(QList<QJsonObject>{});
    e.recogerEnSucursal = orden.recogerEnSucursal;
    // An amount left on an order whose tieneRemesa is off is ignored.
    if (orden.tieneRemesa && orden.cantidadRemesa && orden.cantidadRemesa->cents() > 0)
        e.remesa = orden.cantidadRemesa;
    e.monedaRemesa = MonedaDe::cifra(MonedaDe::Cifra::Remesa, orden);
    // Read even when there is no remittance; de discards it in that case.
    e.fee = feeGuardado(orden.feeRemesa, orden.monedaFeeRemesa);
    e.montoCobrar = orden.montoCobrar;
    e.monedaCobro = MonedaDe::cifra(MonedaDe::Cifra::MontoCobrar, orden);
    return e;
}

// A single line of pounds counts as a breakdown; so does a stored price with a remittance line
// beside it.
bool Cargo::desglosa() const {
    return !lineas.isEmpty() && !(lineas.size() == 1 && lineas.first().parte == Parte::Precio);
}

// Example: a stored 130 USD with a remittance of 100 USD and a fee of 5 USD leaves 25 for
// shipping. If the settings' lines add up to 25 they are listed, otherwise one line of 25 is. A
// stored 90 would leave -15, so the price stays whole as one line of 90.
Cargo de(const Entrada &e, const ConfiguracionPrecios &p) {
    Cargo c;
    const QList<Linea> envio = tarifa(p, e.peso, e.items, e.recogerEnSucursal);
    const std::optional<Fee> fee = e.remesa ? e.fee : std::nullopt;
    // What the sender pays beside the remittance and its fee: the stored price less what of them is counted in its
    // currency (that is inside it), or the settings' lines.
    bool partesDentro = true;
    if (!e.precioGuardado) {
        c.lineas = envio;
    } else {
        // Only parts in the price's own currency are taken out; a peso remittance beside a dollar
        // price leaves it untouched.
        Money soloEnvio = *e.precioGuardado;
        if (e.remesa && e.monedaRemesa == e.monedaPrecio)
            soloEnvio -= *e.remesa;
        if (fee && fee->moneda == e.monedaPrecio)
            soloEnvio -= fee->monto;
        Money sumaEnvio;
        for (const Linea &l : envio)
            sumaEnvio += l.monto;
        if (soloEnvio < Money()) {
            // It holds less than what should be inside it (a price typed by hand): the price is the whole of it.
            c.lineas.append({Parte::Precio, QStringLiteral("Envío"), *e.precioGuardado, e.monedaPrecio});
            // From here esLinea hides the parts in the price's currency, which would otherwise be
            // charged twice; parts in another currency keep their lines.
            partesDentro = false;
        } else if (e.monedaPrecio == Moneda::USD && !envio.isEmpty() && sumaEnvio == soloEnvio) {
            // Needs an exact match: after a change of settings the sums differ, and one line is
            // used so that the lines still add up to the stored price.
            c.lineas = envio;
        } else if (!soloEnvio.isZero()) {
            // A price that holds just the remittance and its fee (105 = 100 + 5) gets no shipping
            // line.
            c.lineas.append({Parte::Precio, QStringLiteral("Envío"), soloEnvio, e.monedaPrecio});
        }
    }
    // A part inside a price that is one line is no line of its own.
    const auto esLinea = [&e, partesDentro](const QString &moneda) { return partesDentro || moneda != e.monedaPrecio; };
    if (e.remesa && esLinea(e.monedaRemesa)) {
        c.lineas.append({Parte::Remesa, QStringLiteral("Remesa"), *e.remesa, e.monedaRemesa});
        // A kept fee of 0 is a line where today's settings charge a fee (it says what they gave it).
        if (fee && esLinea(fee->moneda) && (!fee->monto.isZero() || p.cobrarFeeRemesa)) {
            // The percentage is named only where it is what the fee was worked out from.
            const bool porcentaje =
                p.tipoFeeRemesa == QLatin1String("porcentaje") && *fee == feeRemesa(p, *e.remesa, e.monedaRemesa);
            // The amount is the kept fee; the settings affect only the label. A kept 10 on 200 at
            // 5 % names the percentage, but once the setting is 6 % the fee works out at 12 and
            // the plain label is used.
            c.lineas.append({Parte::Fee,
                             porcentaje ? QStringLiteral("Fee remesa (") + decimales(p.porcentajeFeeRemesa, 1) +
                                              QStringLiteral("%)")
                                        : QStringLiteral("Fee remesa"),
                             fee->monto, fee->moneda});
        }
    } else if (fee && esLinea(fee->moneda) && !fee->monto.isZero()) {
        // Reached when the one-line price has absorbed the remittance but the fee is in another
        // currency: price 50 USD, remittance 100 USD, fee 300 CUP gives lines of 50 USD and 300
        // CUP.
        c.lineas.append({Parte::Fee, QStringLiteral("Fee remesa"), fee->monto, fee->moneda});
    }
    // Summing the lines themselves keeps the total in step with what is printed. A fee line of 0
    // is skipped so that it adds no currency of its own.
    for (const Linea &l : c.lineas)
        if (!l.monto.isZero())
            c.total.sumar(l.moneda, l.monto);
    if (c.total.vacio())
        c.total.sumar(e.monedaCobro, e.montoCobrar);
    return c;
}

Cargo de(const Orden &orden, const ConfiguracionPrecios &precios) {
    return de(Entrada::de(orden), precios);
}

// Rounds the written digits instead of the binary value: 1.005 with 2 decimals gives "1.01",
// though the double lies slightly below 1.005. `n` must not be negative.
QString decimales(double valor, int n) {
    // Infinity and NaN have no digits to round.
    if (!std::isfinite(valor))
        return QString::number(valor);
    const QString corto = QString::number(std::fabs(valor), 'f', QLocale::FloatingPointShortest);
    const qsizetype punto = corto.indexOf(QLatin1Char('.'));
    QString entera = punto < 0 ? corto : corto.left(punto);
    QString fraccion = punto < 0 ? QString() : corto.mid(punto + 1);
    bool subir = false;
    if (fraccion.size() > n) {
        // The first dropped digit decides alone. The sign was removed above, so halves move away
        // from zero on both sides.
        subir = fraccion.at(n) >= QLatin1Char('5');
        fraccion.truncate(n);
    } else {
        fraccion += QString(n - fraccion.size(), QLatin1Char('0'));
    }
    // Without the point, a carry can run from the decimals into the whole part: 9.996 becomes
    // "999", then "000", then "1000", and reads "10.00".
    QString digitos = entera + fraccion;
    if (subir) {
        qsizetype i = digitos.size() - 1;
        while (i >= 0) {
            if (digitos.at(i) == QLatin1Char('9')) {
                digitos[i] = QLatin1Char('0');
                --i;
            } else {
                digitos[i] = QChar(digitos.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digitos.prepend(QLatin1Char('1'));
    }
    // Split by counting from the right, since the carry may have added a digit on the left.
    entera = digitos.left(digitos.size() - n);
    fraccion = digitos.right(n);
    QString texto = n > 0 ? entera + QLatin1Char('.') + fraccion : entera;
    // A negative value that rounds to nothing loses its sign: -0.004 with 2 decimals is "0.00".
    const bool cero = digitos.count(QLatin1Char('0')) == digitos.size();
    if (valor < 0 && !cero)
        texto.prepend(QLatin1Char('-'));
    return texto;
}

} // namespace CargoOrden
