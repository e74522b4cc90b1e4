#pragma once

#include "models/pago_repartidor.h"
#include "platform/ui/cards.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

// A courier's picture on the payments page: the initial of his name on a green disc until his photo is known,
// then the photo (the disc stays when he has none or it cannot be loaded).
class AvatarRepartidor : public QWidget {
    Q_OBJECT
public:
    AvatarRepartidor(QString repartidorId, QString nombre, int size, QWidget *parent = nullptr);
    const QString &repartidorId() const { return m_repartidorId; }
    void setFoto(const std::optional<QString> &url);

private:
    QString m_repartidorId;
    QString m_nombre;
    int m_size;
    QWidget *m_actual = nullptr;
};

// A pending request: courier, orders, amount and date, with "Cancelar", "Editar Cantidad" and "Aceptar Pago".
class TarjetaSolicitud : public RoundedCard {
    Q_OBJECT
public:
    TarjetaSolicitud(const SolicitudPago &solicitud, QWidget *parent = nullptr);
    const QString &solicitudId() const { return m_id; }
    AvatarRepartidor *avatar() const { return m_avatar; }
    QPushButton *botonAceptar() const { return m_aceptar; }
    QPushButton *botonEditar() const { return m_editar; }
    QPushButton *botonCancelar() const { return m_cancelar; }

Q_SIGNALS:
    void aceptarPulsado();
    void editarPulsado();
    void cancelarPulsado();

private:
    QString m_id;
    AvatarRepartidor *m_avatar;
    QPushButton *m_aceptar;
    QPushButton *m_editar;
    QPushButton *m_cancelar;
};

// An accepted request whose money was not sent: courier, when and by whom, amount. No actions.
class TarjetaHistorial : public RoundedCard {
    Q_OBJECT
public:
    TarjetaHistorial(const SolicitudPago &solicitud, QWidget *parent = nullptr);
    AvatarRepartidor *avatar() const { return m_avatar; }

private:
    AvatarRepartidor *m_avatar;
};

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
} // namespace TarjetasPago
