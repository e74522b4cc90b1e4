#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The two notices of the operating-country choice. Neither closes on a tap outside it.
namespace DialogosPais {

// The refusal of a country under sanctions; always answers false.
QCoro::Task<bool> sancion(QWidget *parent, QString pais);
// What the company confirms when it ships to Cuba; true only on "Confirmar y Continuar".
QCoro::Task<bool> licenciaCuba(QWidget *parent);

} // namespace DialogosPais
