#pragma once

#include "screens/soporte/conversacion_soporte.h"

#include <optional>

// One courier conversation as the staff see it, framed in the shell ("chat_soporte"): every message, the staff
// member's own at the right, the courier's and other staff members' at the left under the courier's name; text
// and photo replies; the messages others wrote are marked read on opening and as they arrive.
class ChatAdminConversacionScreen : public ConversacionSoporte {
    Q_OBJECT
public:
    ChatAdminConversacionScreen(QString conversacionId, QString repartidorNombre, std::optional<QString> repartidorFoto,
                                QWidget *parent = nullptr);

Q_SIGNALS:
    // A load of the messages ended (with or without success).
    void mensajesCargados();

protected:
    Burbuja burbujaDe(const MensajeChat &mensaje) const override;
    std::optional<QString> autor() const override;
    PageTask<> _marcarComoLeidos() override;
    PageTask<> _cargarMensajes() override;

private:
    void _suscribirseAMensajes();

    QString m_repartidorNombre;
    std::optional<QString> m_repartidorFoto;
};
