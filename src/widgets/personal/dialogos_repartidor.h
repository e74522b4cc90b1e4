#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The confirmations of the couriers page's switches. Each answers true only when the confirm button was pressed;
// "Cancelar" or closing the dialog any other way answers false.
namespace DialogosRepartidor {

// "Activar Cuenta" for a suspended account, "Suspender Cuenta" for an active one.
QCoro::Task<bool> confirmarSuspension(QWidget *parent, QString nombre, bool suspendida);
// "Desactivar Repartidor Master" for a master courier, "Activar Repartidor Master" for another.
QCoro::Task<bool> confirmarMaster(QWidget *parent, QString nombre, bool esMaster);

} // namespace DialogosRepartidor
