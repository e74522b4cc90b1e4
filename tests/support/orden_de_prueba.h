#pragma once

#include "models/money.h"
#include "models/orden.h"

// An order as the print dialogs are given it, with every field they print.
inline Orden ordenDePrueba() {
    Orden o;
    o.id = QStringLiteral("7d1e2f3a-4b5c-4d6e-8f7a-9b0c1d2e3f4a");
    o.numeroOrden = QStringLiteral("2077");
    o.emisor = QStringLiteral("Pedro Sánchez");
    o.receptor = QStringLiteral("Ana López");
    o.direccionDestino = QStringLiteral("Ave. 31 #1204, Marianao");
    o.peso = 2.6;
    o.moneda = QStringLiteral("USD");
    o.montoCobrar = Money::fromCents(1500);
    return o;
}
