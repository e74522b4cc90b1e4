#pragma once

#include "models/pago_repartidor.h"
#include "platform/ui/cards.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

struct Tarjeta;

// A payroll record of the payments page; a tap anywhere opens it.
class TarjetaNominaReciente : public RoundedCard {
    Q_OBJECT
public:
    TarjetaNominaReciente(const NominaPago &nomina, QWidget *parent = nullptr);

Q_SIGNALS:
    void pulsada();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

namespace TarjetasPago {
// n + " repartidor" / " repartidores".
QString repartidores(int n);

// What the buttons of a pending request's card name when pressed.
inline const QString kAceptar = QStringLiteral("botonAceptar");
inline const QString kEditar = QStringLiteral("botonEditar");
inline const QString kCancelar = QStringLiteral("botonCancelar");

// A pending request: the courier's picture (`foto`, or his initial on a green disc while it is null), name and
// orders, amount and date, with "Cancelar", "Editar Cantidad" and "Aceptar Pago".
Tarjeta solicitud(const SolicitudPago &solicitud, const QPixmap &foto);
// An accepted request whose money was not sent: picture, courier, when and by whom, amount. No actions.
Tarjeta historial(const SolicitudPago &solicitud, const QPixmap &foto);
} // namespace TarjetasPago
