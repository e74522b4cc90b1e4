#pragma once

#include "screens/soporte/conversacion_soporte.h"

// The courier's conversation with one staff member (phone form): that member's messages and all of the courier's
// own, oldest first, live; text and photo replies, which belong to the whole conversation. The member's messages
// are marked read on opening, after each send and as they arrive.
class ChatSoporteFiltradoScreen : public ConversacionSoporte {
    Q_OBJECT
public:
    ChatSoporteFiltradoScreen(QString conversacionId, QString contraparteAuthId, QString contraparteNombre,
                              QString contraparteRol, QString contraparteFoto, QWidget *parent = nullptr);

    const QString &miNombre() const { return m_miNombre; }

Q_SIGNALS:
    // The start-up ended (messages shown, or given up).
    void inicializado();

protected:
    Burbuja burbujaDe(const MensajeChat &mensaje) const override;
    std::optional<QString> autor() const override;
    PageTask<> _marcarComoLeidos() override;
    PageTask<> _cargarMensajes() override;
    bool mostrable(const MensajeChat &mensaje) const override;

private:
    PageTask<> _inicializarChat();
    void _suscribirseAMensajes();

    QString m_contraparteAuthId;
    QString m_contraparteNombre;
    QString m_contraparteRol;
    QString m_contraparteFoto;
    QString m_authId;
    QString m_miNombre;
};
