#pragma once

#include "platform/ui/page_task.h"
#include "services/chat_soporte_service.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class CompositorChat;
class ListaBurbujas;
class QStackedWidget;
class RealtimeChannel;
class SnackBar;
struct Burbuja;

// The courier's conversation with one staff member (phone form): that member's messages and all of the courier's
// own, oldest first, live; text and photo replies, which belong to the whole conversation. The member's messages
// are marked read on opening, after each send and as they arrive.
class ChatSoporteFiltradoScreen : public QWidget {
    Q_OBJECT
public:
    ChatSoporteFiltradoScreen(QString conversacionId, QString contraparteAuthId, QString contraparteNombre,
                              QString contraparteRol, QString contraparteFoto, QWidget *parent = nullptr);

    bool cargando() const { return m_cargando; }
    const QList<MensajeChat> &mensajes() const { return m_mensajes; }
    const QString &miNombre() const { return m_miNombre; }
    ListaBurbujas *lista() const { return m_lista; }
    CompositorChat *compositor() const { return m_compositor; }
    bool enviandoFoto() const { return m_enviandoFoto; }

Q_SIGNALS:
    // The start-up ended (messages shown, or given up).
    void inicializado();
    // A send (text or photo) ended, stored or refused.
    void envioTerminado();

private:
    PageTask<> _inicializarChat();
    PageTask<> _cargarMensajes();
    PageTask<> _marcarComoLeidos();
    void _suscribirseAMensajes();
    PageTask<> _enviarMensaje();
    PageTask<> _enviarFoto(QString foto, QString texto);
    PageTask<> _seleccionarFoto();
    void _scrollToBottom(std::chrono::milliseconds retraso);
    bool mostrable(const MensajeChat &mensaje) const;
    void mostrar(const MensajeChat &mensaje);
    Burbuja burbujaDe(const MensajeChat &mensaje) const;
    void devolverTexto(const QString &texto);
    void _redibujar();

    QString m_conversacionId;
    QString m_contraparteAuthId;
    QString m_contraparteNombre;
    QString m_contraparteRol;
    QString m_contraparteFoto;
    QString m_authId;
    QList<MensajeChat> m_mensajes;
    bool m_cargando = true;
    QString m_miNombre;
    QPointer<RealtimeChannel> m_canal;
    bool m_enviandoFoto = false;
    QPointer<SnackBar> m_aviso;

    QStackedWidget *m_cuerpo;
    QStackedWidget *m_vista;
    ListaBurbujas *m_lista;
    CompositorChat *m_compositor;
};
