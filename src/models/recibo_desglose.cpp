#include "models/recibo_desglose.h"

#include "models/configuracion_envios.h"
#include "models/moneda_de.h"
#include "models/peso.h"

#include <QLocale>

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

// One extra item as the receipt counts it: its amount when it adds something, and its line's detail.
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
        item.detalle = peso.textoCobrado() + QStringLiteral(" LB a $") + ReciboDesglose::decimales(precio, 2) +
                       QStringLiteral(" USD");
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

bool llevaPeso(const Orden &orden, const PreciosRecibo &p) {
    return orden.peso.value_or(0) > 0 && p.precioPorLibra.value_or(0) > 0;
}

// The weight the order is charged for, as its line prints it.
Peso pesoCobrado(const Orden &orden) {
    return Peso::deLibras(orden.peso.value_or(0));
}

bool conRemesa(const Orden &orden) {
    return orden.tieneRemesa && orden.cantidadRemesa && orden.cantidadRemesa->cents() > 0;
}

// The price the order stores, when it stores one: what the customer was charged.
std::optional<Money> precioCobrado(const Orden &orden) {
    if (orden.precioTotalEnvio && orden.precioTotalEnvio->cents() > 0)
        return orden.precioTotalEnvio;
    return std::nullopt;
}

// Today's settings and the order's remittance applied to the order: every line with its amount, their sums per
// currency, and whether any part applied (a fee line of 0 is a line that adds nothing).
struct DesgloseCalculado {
    QList<LineaDesglose> lineas;
    MontosPorMoneda suma;
    bool aplica = false;
};

DesgloseCalculado calcularDesglose(const Orden &orden, const PreciosRecibo &p) {
    using MonedaDe::Cifra;
    DesgloseCalculado c;
    const auto sumar = [&c, &orden](const QString &etiqueta, Money importe, Cifra cifra) {
        const QString moneda = MonedaDe::cifra(cifra, orden);
        c.lineas.append({etiqueta, MonedaDe::texto(importe, moneda)});
        c.suma.sumar(moneda, importe);
        c.aplica = true;
    };
    const QString dolares = MonedaDe::cifra(Cifra::Tarifa, orden);
    if (llevaPeso(orden, p))
        sumar(pesoCobrado(orden).textoCobrado() + QStringLiteral(" LB a $") +
                  ReciboDesglose::decimales(*p.precioPorLibra, 2) + QLatin1Char(' ') + dolares,
              pesoCobrado(orden).cargo(*p.precioPorLibra), Cifra::Tarifa);
    if (p.costoEnvio.value_or(0) > 0)
        sumar(QStringLiteral("Entrega / Delivery"), Money::fromDouble(*p.costoEnvio), Cifra::Tarifa);
    if (orden.itemsAdicionales) {
        for (const QJsonObject &mapa : *orden.itemsAdicionales) {
            const Item item = leerItem(mapa);
            if (item.suma)
                sumar(item.nombre + QStringLiteral(" (") + item.detalle + QStringLiteral(")"), item.importe,
                      Cifra::Tarifa);
        }
    }
    if (conRemesa(orden)) {
        sumar(QStringLiteral("Remesa"), *orden.cantidadRemesa, Cifra::Remesa);
        if (p.cobrarFeeRemesa) {
            // A percentage of the remittance is counted in its currency; a fixed fee is a setting, in dollars.
            const bool porcentaje = p.tipoFeeRemesa == QLatin1String("porcentaje");
            const QString etiqueta = porcentaje ? QStringLiteral("Fee remesa (") +
                                                      ReciboDesglose::decimales(p.porcentajeFeeRemesa, 1) +
                                                      QStringLiteral("%)")
                                                : QStringLiteral("Fee remesa");
            sumar(etiqueta, ReciboDesglose::feeRemesa(p, *orden.cantidadRemesa),
                  p.tipoFeeRemesa == QLatin1String("fijo") ? Cifra::Tarifa : Cifra::Remesa);
        }
    }
    return c;
}

} // namespace

QString PreciosRecibo::columnas() {
    return ConfiguracionEnvios::listaColumnas({QStringLiteral("precio_por_libra"), QStringLiteral("costo_envio"),
                                               QStringLiteral("cobrar_fee_remesa"), QStringLiteral("tipo_fee_remesa"),
                                               QStringLiteral("porcentaje_fee_remesa"),
                                               QStringLiteral("fee_fijo_remesa")});
}

PreciosRecibo PreciosRecibo::desdeConfiguracion(const QJsonObject &fila) {
    const ConfiguracionEnvios c = ConfiguracionEnvios::desdeFila(fila);
    PreciosRecibo p;
    p.precioPorLibra = c.precioPorLibra;
    p.costoEnvio = c.costoEnvio;
    p.cobrarFeeRemesa = c.cobrarFeeRemesa;
    p.tipoFeeRemesa = c.tipoFeeRemesa;
    p.porcentajeFeeRemesa = c.porcentajeFeeRemesa;
    p.feeFijoRemesa = c.feeFijoRemesa;
    return p;
}

namespace ReciboDesglose {

Money feeRemesa(const PreciosRecibo &p, Money monto) {
    if (!p.cobrarFeeRemesa || monto.cents() <= 0)
        return Money();
    if (p.tipoFeeRemesa == QLatin1String("porcentaje") && p.porcentajeFeeRemesa > 0)
        return monto.percent(p.porcentajeFeeRemesa);
    if (p.tipoFeeRemesa == QLatin1String("fijo") && p.feeFijoRemesa > 0)
        return Money::fromDouble(p.feeFijoRemesa);
    return Money();
}

MontosPorMoneda total(const Orden &orden, const PreciosRecibo &p) {
    MontosPorMoneda t;
    if (const std::optional<Money> guardado = precioCobrado(orden)) {
        t.sumar(MonedaDe::cifra(MonedaDe::Cifra::PrecioGuardado, orden), *guardado);
        return t;
    }
    const DesgloseCalculado c = calcularDesglose(orden, p);
    if (c.aplica)
        return c.suma;
    t.sumar(MonedaDe::cifra(MonedaDe::Cifra::MontoCobrar, orden), orden.montoCobrar);
    return t;
}

QList<LineaDesglose> lineas(const Orden &orden, const PreciosRecibo &p) {
    DesgloseCalculado c = calcularDesglose(orden, p);
    const std::optional<Money> guardado = precioCobrado(orden);
    // Beside a stored price the lines stand only when they make exactly that price, in its currency.
    if (guardado) {
        const QString moneda = MonedaDe::cifra(MonedaDe::Cifra::PrecioGuardado, orden);
        const QList<MontosPorMoneda::Total> &sumas = c.suma.totales();
        if (sumas.size() != 1 || sumas.first().moneda != moneda || sumas.first().monto != *guardado)
            c.lineas.clear();
    }
    return c.lineas;
}

QString textoTotal(const Orden &orden, const PreciosRecibo &p) {
    return total(orden, p).texto();
}

CuadroPrecios cuadro(const Orden &orden, const PreciosRecibo &p) {
    const MontosPorMoneda t = total(orden, p);
    QStringList porMoneda;
    for (const MontosPorMoneda::Total &m : t.totales())
        porMoneda << MonedaDe::texto(m.monto, m.moneda);
    return {lineas(orden, p), t.texto(), porMoneda};
}

QString textoRemesaEnviada(const Orden &orden) {
    const QString cantidad =
        orden.cantidadRemesa ? MonedaDe::texto(*orden.cantidadRemesa, MonedaDe::cifra(MonedaDe::Cifra::Remesa, orden))
                             : QStringLiteral("una cantidad no especificada");
    return QStringLiteral("El cliente envió ") + cantidad + QStringLiteral(" a ") + orden.receptor;
}

QString textoMontoCobrar(const Orden &orden) {
    return MonedaDe::texto(orden.montoCobrar, MonedaDe::cifra(MonedaDe::Cifra::MontoCobrar, orden));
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

} // namespace ReciboDesglose
