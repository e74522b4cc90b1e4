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
    return e;
}
