#include "models/precio_envio.h"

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
    if (!ok || !std::isfinite(valor))
        return std::nullopt;
    return valor;
}

QString textoNumero(double valor) {
    QString texto = QString::number(valor, 'g', QLocale::FloatingPointShortest);
    if (!texto.contains(u'.') && !texto.contains(u'e') && !texto.contains(u'n') && !texto.contains(u'i'))
        texto += QStringLiteral(".0");
    return texto;
}

namespace {

bool leerBool(const QJsonValue &v) {
    return v.isBool() && v.toBool();
}

double leerReal(const QJsonValue &v) {
    if (v.isDouble())
        return v.toDouble();
    if (v.isString())
        return leerNumeroTexto(v.toString()).value_or(0.0);
    return 0.0;
}

} // namespace

QString ConfiguracionPrecios::columnas() {
    return QStringLiteral("calculo_automatico_por_libras, precio_por_libra, costo_envio, cobrar_fee_remesa, "
                          "tipo_fee_remesa, porcentaje_fee_remesa, fee_fijo_remesa, desestimar_cargo_envio_recogida");
}

ConfiguracionPrecios ConfiguracionPrecios::fromJson(const QJsonObject &r) {
    ConfiguracionPrecios c;
    c.calculoAutomaticoPorLibras = leerBool(r.value(QLatin1String("calculo_automatico_por_libras")));
    c.precioPorLibra = leerReal(r.value(QLatin1String("precio_por_libra")));
    c.costoEnvio = leerReal(r.value(QLatin1String("costo_envio")));
    c.desestimarCargoEnvioRecogida = leerBool(r.value(QLatin1String("desestimar_cargo_envio_recogida")));
    c.cobrarFeeRemesa = leerBool(r.value(QLatin1String("cobrar_fee_remesa")));
    const QJsonValue tipo = r.value(QLatin1String("tipo_fee_remesa"));
    if (tipo.isString() && !tipo.toString().isEmpty())
        c.tipoFeeRemesa = tipo.toString();
    c.porcentajeFeeRemesa = leerReal(r.value(QLatin1String("porcentaje_fee_remesa")));
    c.feeFijoRemesa = leerReal(r.value(QLatin1String("fee_fijo_remesa")));
    return c;
}

namespace PrecioEnvio {

Money feeRemesa(const ConfiguracionPrecios &config, Money remesa) {
    if (!config.cobrarFeeRemesa || remesa <= Money())
        return Money();
    if (config.tipoFeeRemesa == QLatin1String("porcentaje") && config.porcentajeFeeRemesa > 0)
        return remesa.percent(config.porcentajeFeeRemesa);
    if (config.tipoFeeRemesa == QLatin1String("fijo") && config.feeFijoRemesa > 0)
        return Money::fromDouble(config.feeFijoRemesa);
    return Money();
}

std::optional<Money> calcularAutomatico(const ConfiguracionPrecios &config, const EntradaPrecio &entrada) {
    if (!config.calculoAutomaticoPorLibras)
        return std::nullopt;
    const double peso = leerNumeroTexto(entrada.peso).value_or(0.0);
    if (!(peso > 0) || !(config.precioPorLibra > 0))
        return std::nullopt;
    Money total = Money::product(peso, config.precioPorLibra);
    // The configured charge is added whatever its sign, unless a branch pickup waives it.
    if (!(entrada.recogerEnSucursal && config.desestimarCargoEnvioRecogida))
        total += Money::fromDouble(config.costoEnvio);
    if (entrada.tieneRemesa) {
        const Money remesa = Money::parse(entrada.cantidadRemesa).value_or(Money());
        // The remittance money itself travels with the parcel and is part of the total.
        total += remesa;
        total += feeRemesa(config, remesa);
    }
    total += ItemAdicional::totalCargos(entrada.items);
    return total;
}

} // namespace PrecioEnvio
