#include "models/precio_envio.h"

#include "models/configuracion_envios.h"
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
    if (!texto.contains(u'.') && !texto.contains(u'e') && !texto.contains(u'n') && !texto.contains(u'i'))
        texto += QStringLiteral(".0");
    return texto;
}

QString ConfiguracionPrecios::columnas() {
    return ConfiguracionEnvios::listaColumnas(
        {QStringLiteral("calculo_automatico_por_libras"), QStringLiteral("precio_por_libra"),
         QStringLiteral("costo_envio"), QStringLiteral("cobrar_fee_remesa"), QStringLiteral("tipo_fee_remesa"),
         QStringLiteral("porcentaje_fee_remesa"), QStringLiteral("fee_fijo_remesa"),
         QStringLiteral("desestimar_cargo_envio_recogida")});
}

ConfiguracionPrecios ConfiguracionPrecios::fromJson(const QJsonObject &r) {
    return desde(ConfiguracionEnvios::desdeFila(r));
}

ConfiguracionPrecios ConfiguracionPrecios::desde(const ConfiguracionEnvios &e) {
    ConfiguracionPrecios c;
    c.calculoAutomaticoPorLibras = e.calculoAutomaticoPorLibras;
    c.precioPorLibra = e.precioPorLibra;
    c.costoEnvio = e.costoEnvio;
    c.desestimarCargoEnvioRecogida = e.desestimarCargoEnvioRecogida;
    c.cobrarFeeRemesa = e.cobrarFeeRemesa;
    c.tipoFeeRemesa = e.tipoFeeRemesa;
    c.porcentajeFeeRemesa = e.porcentajeFeeRemesa;
    c.feeFijoRemesa = e.feeFijoRemesa;
    return c;
}

namespace PrecioEnvio {

CargoOrden::Fee feeRemesa(const ConfiguracionPrecios &config, Money remesa, const QString &monedaRemesa) {
    return CargoOrden::feeRemesa(config.cobrarFeeRemesa, config.tipoFeeRemesa, config.porcentajeFeeRemesa,
                                 config.feeFijoRemesa, remesa, monedaRemesa);
}

std::optional<Money> calcularAutomatico(const ConfiguracionPrecios &config, const EntradaPrecio &entrada) {
    if (!config.calculoAutomaticoPorLibras)
        return std::nullopt;
    const double peso = leerNumeroTexto(entrada.peso).value_or(0.0);
    if (!(peso > 0) || !(config.precioPorLibra > 0))
        return std::nullopt;
    Money total = Peso::deLibras(peso).cargo(config.precioPorLibra);
    // The configured charge is added whatever its sign, unless a branch pickup waives it.
    if (!(entrada.recogerEnSucursal && config.desestimarCargoEnvioRecogida))
        total += Money::fromDouble(config.costoEnvio);
    total += ItemAdicional::totalCargos(entrada.items);
    return total;
}

bool mismaEntrada(const EntradaPrecio &a, const EntradaPrecio &b) {
    const auto peso = [](const EntradaPrecio &e) { return Peso::deLibras(leerNumeroTexto(e.peso).value_or(0.0)); };
    if (peso(a) != peso(b) || a.recogerEnSucursal != b.recogerEnSucursal || a.items.size() != b.items.size())
        return false;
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
