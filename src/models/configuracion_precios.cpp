/*
 * Narrows a full row of shipping settings to the values that pricing works with. A JSON row is
 * decoded by ConfiguracionEnvios first, so fromJson and desde share one reading of each column.
 */
#include "models/configuracion_precios.h"

#include "models/configuracion_envios.h"

// Keep this list in step with desde: a column copied there but not selected here would read as
// missing and silently price with its default.
QString ConfiguracionPrecios::columnas() {
    return ConfiguracionEnvios::listaColumnas(
        {QStringLiteral("calculo_automatico_por_libras"), QStringLiteral("precio_por_libra"),
         QStringLiteral("costo_envio"), QStringLiteral("desestimar_cargo_envio_recogida"),
         QStringLiteral("cobrar_fee_remesa"), QStringLiteral("tipo_fee_remesa"),
         QStringLiteral("porcentaje_fee_remesa"), QStringLiteral("fee_fijo_remesa")});
}

ConfiguracionPrecios ConfiguracionPrecios::fromJson(const QJsonObject &registro) {
    return desde(ConfiguracionEnvios::desdeFila(registro));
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
