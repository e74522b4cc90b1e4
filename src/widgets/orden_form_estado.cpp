#include "widgets/orden_form_estado.h"

OrdenFormEstado::OrdenFormEstado(QObject *parent)
    : QObject(parent) {}

EntradaPrecio OrdenFormEstado::entradaPrecio() const {
    EntradaPrecio e;
    e.peso = peso;
    e.recogerEnSucursal = recogerEnSucursal;
    e.items = items;
    return e;
}

std::optional<QString> OrdenFormEstado::monedaCobroAGuardar() const {
    if (!requierePago)
        return monedaPrecio;
    if (!montoCobrar.trimmed().isEmpty())
        return monedaCobro;
    // The amount to collect is the price, so it is counted in the price's currency.
    if (monedaCobro == monedaPrecio || !monedaCobroElegida)
        return monedaPrecio;
    return std::nullopt;
}

std::optional<Money> OrdenFormEstado::remesaAGuardar() const {
    if (!tieneRemesa)
        return std::nullopt;
    const std::optional<Money> r = Money::parse(cantidadRemesa);
    if (!r || *r <= Money())
        return std::nullopt;
    return r;
}

std::optional<CargoOrden::Fee> OrdenFormEstado::feeAGuardar() const {
    const std::optional<Money> remesa = remesaAGuardar();
    if (!remesa)
        return std::nullopt;
    if (feeGuardado && feeGuardado->remesa == *remesa && feeGuardado->monedaRemesa == monedaRemesa)
        return feeGuardado->fee;
    return PrecioEnvio::feeRemesa(precios, *remesa, monedaRemesa);
}

MontosPorMoneda OrdenFormEstado::totalAPagar() const {
    MontosPorMoneda t;
    if (const std::optional<Money> precio = Money::parse(precioTotal); precio && *precio > Money())
        t.sumar(monedaPrecio, *precio);
    if (const std::optional<Money> remesa = remesaAGuardar()) {
        t.sumar(monedaRemesa, *remesa);
        if (const std::optional<CargoOrden::Fee> fee = feeAGuardar(); fee && !fee->monto.isZero())
            t.sumar(fee->moneda, fee->monto);
    }
    return t;
}
