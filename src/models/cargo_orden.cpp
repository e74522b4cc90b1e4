#include "models/cargo_orden.h"

#include "models/configuracion_envios.h"
#include "models/moneda_de.h"
#include "models/orden.h"
#include "models/orden_valores.h"

#include <QLocale>

#include <algorithm>

#include <cmath>

namespace {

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

// One extra item as the charge counts it: its amount when it adds something, and its line's detail.
struct Item {
    QString nombre;
    QString detalle;
    Money importe;
    bool suma = false;
};

Item leerItem(const QJsonObject &mapa) {
    Item item;
    const QJsonValue nombre = mapa.value(QLatin1String("nombre"));
    item.nombre = nombre.isNull() || nombre.isUndefined() ? QStringLiteral("Item") : nombre.toVariant().toString();
    const QJsonValue tipoValor = mapa.value(QLatin1String("tipo"));
    const QString tipo = tipoValor.isNull() || tipoValor.isUndefined() ? QString() : tipoValor.toVariant().toString();
    if (tipo == QLatin1String("LB")) {
        const double precio = numeroO(mapa.value(QLatin1String("precio_por_libra")), 0);
        const double libras = numeroO(mapa.value(QLatin1String("peso")), 0);
        const Peso peso = Peso::deLibras(libras);
        if (precio > 0 && libras > 0) {
            item.importe = peso.cargo(precio);
            item.suma = item.importe.cents() > 0;
        }
        item.detalle =
            peso.textoCobrado() + QStringLiteral(" LB a $") + CargoOrden::decimales(precio, 2) + QStringLiteral(" USD");
    } else if (tipo == QLatin1String("PRECIO_FIJO")) {
        const double precio = numeroO(mapa.value(QLatin1String("precio_fijo")), 0);
        if (precio > 0) {
            item.importe = Money::fromDouble(precio);
            item.suma = item.importe.cents() > 0;
        }
        item.detalle = QStringLiteral("Precio fijo");
    }
    return item;
}

} // namespace

QString PreciosRecibo::columnas() {
    return ConfiguracionEnvios::listaColumnas({QStringLiteral("precio_por_libra"), QStringLiteral("costo_envio"),
                                               QStringLiteral("desestimar_cargo_envio_recogida"),
                                               QStringLiteral("cobrar_fee_remesa"), QStringLiteral("tipo_fee_remesa"),
                                               QStringLiteral("porcentaje_fee_remesa"),
                                               QStringLiteral("fee_fijo_remesa")});
}

PreciosRecibo PreciosRecibo::desdeConfiguracion(const QJsonObject &fila) {
    return desde(ConfiguracionEnvios::desdeFila(fila));
}

PreciosRecibo PreciosRecibo::desde(const ConfiguracionEnvios &c) {
    PreciosRecibo p;
    p.precioPorLibra = c.precioPorLibra;
    p.costoEnvio = c.costoEnvio;
    p.desestimarCargoEnvioRecogida = c.desestimarCargoEnvioRecogida;
    p.cobrarFeeRemesa = c.cobrarFeeRemesa;
    p.tipoFeeRemesa = c.tipoFeeRemesa;
    p.porcentajeFeeRemesa = c.porcentajeFeeRemesa;
    p.feeFijoRemesa = c.feeFijoRemesa;
    return p;
}

namespace CargoOrden {

Fee feeRemesa(bool cobrar, const QString &tipo, double porcentaje, double fijo, Money remesa,
              const QString &monedaRemesa) {
    if (!cobrar || remesa <= Money())
        return {Money(), monedaRemesa};
    if (tipo == QLatin1String("porcentaje") && porcentaje > 0)
        return {remesa.percent(porcentaje), monedaRemesa};
    // A fixed fee is a price of the settings: dollars, whatever the remittance is counted in.
    if (tipo == QLatin1String("fijo") && fijo > 0)
        return {Money::fromDouble(fijo), Moneda::USD};
    return {Money(), monedaRemesa};
}

Fee feeRemesa(const PreciosRecibo &p, Money remesa, const QString &monedaRemesa) {
    return feeRemesa(p.cobrarFeeRemesa, p.tipoFeeRemesa, p.porcentajeFeeRemesa, p.feeFijoRemesa, remesa, monedaRemesa);
}

Entrada Entrada::de(const Orden &orden) {
    Entrada e;
    if (orden.precioTotalEnvio && orden.precioTotalEnvio->cents() > 0)
        e.precioGuardado = orden.precioTotalEnvio;
    e.monedaPrecio = MonedaDe::cifra(MonedaDe::Cifra::PrecioGuardado, orden);
    e.peso = Peso::deLibras(orden.peso.value_or(0));
    e.items = orden.itemsAdicionales.value_or(QList<QJsonObject>{});
    e.recogerEnSucursal = orden.recogerEnSucursal;
    if (orden.tieneRemesa && orden.cantidadRemesa && orden.cantidadRemesa->cents() > 0)
        e.remesa = orden.cantidadRemesa;
    e.monedaRemesa = MonedaDe::cifra(MonedaDe::Cifra::Remesa, orden);
    if (orden.feeRemesa)
        e.fee = Fee{*orden.feeRemesa, orden.monedaFeeRemesa.value_or(e.monedaRemesa)};
    e.montoCobrar = orden.montoCobrar;
    e.monedaCobro = MonedaDe::cifra(MonedaDe::Cifra::MontoCobrar, orden);
    return e;
}

Money Cargo::suma(std::initializer_list<Parte> partes) const {
    Money s;
    QString moneda;
    for (const Linea &l : lineas) {
        if (std::find(partes.begin(), partes.end(), l.parte) == partes.end())
            continue;
        if (moneda.isEmpty())
            moneda = l.moneda;
        if (l.moneda == moneda)
            s += l.monto;
    }
    return s;
}

bool Cargo::desglosa() const {
    return !lineas.isEmpty() && !(lineas.size() == 1 && lineas.first().parte == Parte::Precio);
}

Cargo de(const Entrada &e, const PreciosRecibo &p) {
    Cargo c;
    const QString dolares = Moneda::USD;
    // The settings' lines of the shipping: dollars.
    QList<Linea> envio;
    Money sumaEnvio;
    const auto tarifa = [&envio, &sumaEnvio, &dolares](Parte parte, const QString &etiqueta, Money monto) {
        envio.append({parte, etiqueta, monto, dolares});
        sumaEnvio += monto;
    };
    const double porLibra = p.precioPorLibra.value_or(0);
    if (e.peso.esPositivo() && porLibra > 0)
        tarifa(Parte::Libras,
               e.peso.textoCobrado() + QStringLiteral(" LB a $") + decimales(porLibra, 2) + QLatin1Char(' ') + dolares,
               e.peso.cargo(porLibra));
    if (p.costoEnvio.value_or(0) > 0 && !(e.recogerEnSucursal && p.desestimarCargoEnvioRecogida))
        tarifa(Parte::Entrega, QStringLiteral("Entrega / Delivery"), Money::fromDouble(*p.costoEnvio));
    for (const QJsonObject &mapa : e.items) {
        const Item item = leerItem(mapa);
        if (item.suma)
            tarifa(Parte::Item, item.nombre + QStringLiteral(" (") + item.detalle + QStringLiteral(")"), item.importe);
    }
    if (!e.precioGuardado)
        c.lineas = envio;
    else if (e.monedaPrecio == dolares && !envio.isEmpty() && sumaEnvio == *e.precioGuardado)
        c.lineas = envio;
    else
        c.lineas.append({Parte::Precio, QStringLiteral("Envío"), *e.precioGuardado, e.monedaPrecio});

    if (e.remesa) {
        c.lineas.append({Parte::Remesa, QStringLiteral("Remesa"), *e.remesa, e.monedaRemesa});
        const Fee hoy = feeRemesa(p, *e.remesa, e.monedaRemesa);
        const Fee fee = e.fee.value_or(hoy);
        // The percentage is named only where it is what the fee was worked out from.
        const bool porcentaje = p.tipoFeeRemesa == QLatin1String("porcentaje") && fee == hoy;
        // A fee of 0 is a line where today's settings charge one (it says what they give), never where one was
        // kept at 0.
        if (!fee.monto.isZero() || (!e.fee && p.cobrarFeeRemesa))
            c.lineas.append({Parte::Fee,
                             porcentaje ? QStringLiteral("Fee remesa (") + decimales(p.porcentajeFeeRemesa, 1) +
                                              QStringLiteral("%)")
                                        : QStringLiteral("Fee remesa"),
                             fee.monto, fee.moneda});
    }
    for (const Linea &l : c.lineas)
        c.total.sumar(l.moneda, l.monto);
    if (c.lineas.isEmpty())
        c.total.sumar(e.monedaCobro, e.montoCobrar);
    return c;
}

Cargo de(const Orden &orden, const PreciosRecibo &precios) {
    return de(Entrada::de(orden), precios);
}

QString decimales(double valor, int n) {
    if (!std::isfinite(valor))
        return QString::number(valor);
    const QString corto = QString::number(std::fabs(valor), 'f', QLocale::FloatingPointShortest);
    const qsizetype punto = corto.indexOf(QLatin1Char('.'));
    QString entera = punto < 0 ? corto : corto.left(punto);
    QString fraccion = punto < 0 ? QString() : corto.mid(punto + 1);
    bool subir = false;
    if (fraccion.size() > n) {
        subir = fraccion.at(n) >= QLatin1Char('5');
        fraccion.truncate(n);
    } else {
        fraccion += QString(n - fraccion.size(), QLatin1Char('0'));
    }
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
    entera = digitos.left(digitos.size() - n);
    fraccion = digitos.right(n);
    QString texto = n > 0 ? entera + QLatin1Char('.') + fraccion : entera;
    const bool cero = digitos.count(QLatin1Char('0')) == digitos.size();
    if (valor < 0 && !cero)
        texto.prepend(QLatin1Char('-'));
    return texto;
}

} // namespace CargoOrden
