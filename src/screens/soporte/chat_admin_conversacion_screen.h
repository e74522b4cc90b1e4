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

// One courier conversation as the staff see it, framed in the shell ("chat_soporte"): every message, the staff
// member's own at the right, the courier's and other staff members' at the left under the courier's name; text
// and photo replies; the messages others wrote are marked read on opening and as they arrive.
class ChatAdminConversacionScreen : public QWidget {
    Q_OBJECT
public:
    ChatAdminConversacionScreen(QString conversacionId, QString repartidorNombre, std::optional<QString> repartidorFoto,
                                QWidget *parent = nullptr);

    bool cargando() const { return m_cargando; }
    const QList<MensajeChat> &mensajes() const { return m_mensajes; }
    ListaBurbujas *lista() const { return m_lista; }
    CompositorChat *compositor() const { return m_compositor; }
    bool enviandoFoto() const { return m_enviandoFoto; }

Q_SIGNALS:
    // A load of the messages ended (with or without success).
    void mensajesCargados();
    // A send (text or photo) ended, stored or refused.
    void envioTerminado();

private:
    PageTask<> _cargarMensajes();
    PageTask<> _marcarComoLeidos();
    void _suscribirseAMensajes();
    PageTask<> _enviarMensaje();
    PageTask<> _enviarFotoConMensaje(QString foto, QString texto);
    PageTask<> _seleccionarFoto();
    void _scrollToBottom(std::chrono::milliseconds retraso);
    void mostrar(const MensajeChat &mensaje);
    Burbuja burbujaDe(const MensajeChat &mensaje) const;
    void devolverTexto(const QString &texto);
    void _redibujar();

    QString m_conversacionId;
    QString m_repartidorNombre;
    std::optional<QString> m_repartidorFoto;
    QList<MensajeChat> m_mensajes;
    bool m_cargando = true;
    QPointer<RealtimeChannel> m_canal;
    bool m_enviandoFoto = false;
    QPointer<SnackBar> m_aviso;

    QStackedWidget *m_cuerpo;
    ListaBurbujas *m_lista;
    CompositorChat *m_compositor;
};
