#pragma once

#include "models/pago_repartidor.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/page_task.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The frame of the payments dialogs: a symbol and a title, the content, and a row of buttons (each closing the
// dialog with its result). Escape or closing the window counts as no.
class DialogoPago : public QDialog {
    Q_OBJECT
public:
    DialogoPago(QWidget *parent, const QString &objectName, const QString &icono, const QColor &color,
                const QString &titulo);
    QVBoxLayout *cuerpo() const { return m_cuerpo; }
    // A button; a filled one of `fondo` when valid. `resultado` closes the dialog with it (-1: it does not close).
    QPushButton *addBoton(const QString &texto, int resultado, const QColor &fondo = {});

private:
    QVBoxLayout *m_cuerpo;
    class QHBoxLayout *m_botones;
    QPushButton *m_primario = nullptr;
};

// The acceptance dialog: the amount and currency to be written, the orders and kilometres of the request, and the
// listed orders as the backend has them (read when the dialog opens).
class DialogoAceptarPago : public DialogoPago {
    Q_OBJECT
public:
    DialogoAceptarPago(QWidget *parent, const SolicitudPago &solicitud, Money monto, const QString &moneda,
                       const QString &tenantId);
    bool ordenesCargadas() const { return m_ordenesCargadas; }

Q_SIGNALS:
    void ordenesListas();

private:
    PageTask<> cargarOrdenes(QStringList ids, QString tenantId);

    QVBoxLayout *m_lista = nullptr;
    bool m_ordenesCargadas = false;
};

// "Editar Cantidad": a new amount (at most two decimals, above 0) and currency; "Guardar y Aceptar" submits them
// only with a valid amount (otherwise it says so inside the dialog).
class DialogoEditarCantidad : public DialogoPago, public Dialogs::Collects<std::pair<Money, QString>> {
    Q_OBJECT
public:
    DialogoEditarCantidad(QWidget *parent, const SolicitudPago &solicitud);
    QLineEdit *campo() const { return m_campo; }

private:
    std::pair<Money, QString> collected() const override;
    void guardar();

    QLineEdit *m_campo;
    QButtonGroup *m_monedas;
};

namespace DialogosPago {
// True when the administrator confirms that the courier was paid `monto` `moneda` in cash.
QCoro::Task<bool> confirmarAceptacion(QWidget *parent, SolicitudPago solicitud, Money monto, QString moneda,
                                      QString tenantId);
// The edited amount and currency, or none when the dialog was left.
QCoro::Task<std::optional<std::pair<Money, QString>>> editarCantidad(QWidget *parent, SolicitudPago solicitud);
// True when the administrator confirms the cancellation.
QCoro::Task<bool> confirmarCancelacion(QWidget *parent, SolicitudPago solicitud);
// True when the administrator confirms that the money (`total`, as the page shows it) was sent to everyone.
QCoro::Task<bool> confirmarNomina(QWidget *parent, QString total);
} // namespace DialogosPago
