#pragma once

#include "platform/ui/dialogs.h"
#include "services/repartidor/pagos_repartidor_service.h"

#include <QList>
#include <QString>

class QLabel;
class QLineEdit;

// The courier's own password: the current one (proof) and the new one.
struct CambioContrasena {
    QString actual;
    QString nueva;
};

// "Cambiar Contraseña" of the courier's profile: current, new and repeated password, each with an eye that shows
// it and its own message under it. "Cambiar Contraseña" submits only when the three pass their checks.
class DialogoCambiarContrasena : public MessageDialog, public Dialogs::Collects<CambioContrasena> {
    Q_OBJECT
public:
    explicit DialogoCambiarContrasena(QWidget *parent);

private:
    CambioContrasena collected() const override;
    void comprobar();

    QLineEdit *m_actual;
    QLineEdit *m_nueva;
    QLineEdit *m_confirmar;
    QLabel *m_errorActual;
    QLabel *m_errorNueva;
    QLabel *m_errorConfirmar;
};

// What the courier asks to be paid: the amount and kilometres (both above 0) and the currency.
struct PedidoPago {
    QString moneda;
    double monto = 0;
    double kilometros = 0;
};

// "Solicitar Pago": the delivered orders the request covers, the amount, the kilometres and the currency (CUP or
// USD). "Solicitar Pago" submits only a positive amount and kilometres (otherwise it says so inside the dialog).
class DialogoSolicitarPago : public MessageDialog, public Dialogs::Collects<PedidoPago> {
    Q_OBJECT
public:
    // `cuenta`: the delivered orders the request covers (0: it is for kilometres only).
    DialogoSolicitarPago(int cuenta, const QList<OrdenElegible> &elegibles, QWidget *parent);

private:
    PedidoPago collected() const override;

    QLineEdit *m_monto;
    QLineEdit *m_km;
    QString m_moneda = QStringLiteral("CUP");
};
