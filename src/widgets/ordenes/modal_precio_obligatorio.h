#pragma once

#include "platform/ui/page_task.h"

#include <QString>

class QWidget;

// The price-required dialog of both order pages: "Campo Obligatorio", why the total price is needed, and
// "Entendido". A tap outside closes it too. Completes when it has closed.
PageTask<> mostrarModalPrecioObligatorio(QWidget *contexto);

// Its text.
QString textoPrecioObligatorio();
