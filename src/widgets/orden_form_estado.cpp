#include "widgets/orden_form_estado.h"

OrdenFormEstado::OrdenFormEstado(QObject *parent)
    : QObject(parent) {}

EntradaPrecio OrdenFormEstado::entradaPrecio() const {
    EntradaPrecio e;
    e.peso = peso;
    e.recogerEnSucursal = recogerEnSucursal;
    e.tieneRemesa = tieneRemesa;
    e.cantidadRemesa = cantidadRemesa;
    e.items = items;
    e.monedaRemesa = monedaCobro;
    return e;
}

std::optional<QString> OrdenFormEstado::monedaCobroAGuardar() const {
    if (!requierePago || !montoCobrar.trimmed().isEmpty() || monedaCobro == monedaPrecio)
        return monedaCobro;
    // The amount to collect is the price, so it is counted in the price's currency.
    if (!tieneRemesa)
        return monedaPrecio;
    return std::nullopt;
}
