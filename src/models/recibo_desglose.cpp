/*
 * Puts an order's charge into the words a receipt prints. The figures come from CargoOrden, and
 * the lines and the total are read from the same charge, so they agree as long as both calls get
 * the same order and prices. Nothing is kept between calls.
 */
#include "models/recibo_desglose.h"

#include "models/moneda_de.h"

namespace ReciboDesglose {

MontosPorMoneda total(const Orden &orden, const ConfiguracionPrecios &p) {
    return CargoOrden::de(orden, p).total;
}

QList<LineaDesglose> lineas(const Orden &orden, const ConfiguracionPrecios &p) {
    const CargoOrden::Cargo cargo = CargoOrden::de(orden, p);
    QList<LineaDesglose> out;
    // An empty list means the total stands alone, not that the order costs nothing.
    if (!cargo.desglosa())
        return out;
    for (const CargoOrden::Linea &l : cargo.lineas)
        out.append({l.etiqueta, MonedaDe::texto(l.monto, l.moneda)});
    return out;
}

QString textoTotal(const Orden &orden, const ConfiguracionPrecios &p) {
    return total(orden, p).texto();
}

CuadroPrecios cuadro(const Orden &orden, const ConfiguracionPrecios &p) {
    // One total feeds both the joined text and the separate lines, so the two forms cannot differ.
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
    return CargoOrden::decimales(valor, n);
}

} // namespace ReciboDesglose
