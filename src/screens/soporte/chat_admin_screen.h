#pragma once

#include "platform/supabase/realtime_types.h"
#include "platform/ui/page_task.h"
#include "services/soporte/conversaciones_soporte_service.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class ListaConversaciones;
class QLabel;
class QStackedWidget;
class QToolButton;
class RealtimeChannel;
enum class AppLifecycleState;

// The staff's courier chat (shell section "chat_soporte", employees included): the company's conversations with
// its couriers and collectors, unread ones first, each with the courier's picture or initial, its unread badge,
// state, e-mail, last message and time. A tap opens the conversation; its menu closes or reopens it, and an
// administrator deletes it; the round "+" button starts (or opens) a courier's conversation. The list follows the
// chat live: each message and each change of a conversation is folded in without reading the list again.
class ChatAdminScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChatAdminScreen(QWidget *parent = nullptr);

    bool cargando() const { return m_cargando; }
    const QList<ConversacionChat> &conversaciones() const { return m_conversaciones; }
    const std::optional<QString> &tenantId() const { return m_tenantId; }
    ListaConversaciones *lista() const { return m_lista; }
    // Loads of the list that ended (with or without success).
    int cargasTerminadas() const { return m_cargasTerminadas; }
    // The entries of an entry's menu for the signed-in user ("Eliminar conversación" for administrators only).
    QStringList acciones(const ConversacionChat &conversacion) const;

Q_SIGNALS:
    void cargaTerminada();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PageTask<> _obtenerTenantId();
    PageTask<> _cargarConversaciones();
    void _suscribirseAConversaciones();
    void alCambiar(const PostgresChangePayload &payload);
    // Folds one event into the list; false when the list must be read again (a conversation it does not hold).
    bool plegar(const PostgresChangePayload &payload);
    void didChangeAppLifecycleState(AppLifecycleState state);
    void mostrarMenu(int row, const QPoint &pos);
    PageTask<> _cambiarEstado(QString id, QString estado);
    PageTask<> _mostrarConfirmacionEliminar(QString id, QString nombre);
    PageTask<> _eliminarConversacion(QString id);
    PageTask<> _mostrarModalNuevaConversacion();
    PageTask<> _crearOAbrirConversacion(PersonaChat repartidor);
    PageTask<> _abrirVista(QString id, QString nombre, QString foto);
    void ordenarYMostrar();
    void _redibujar();
    void colocarBotonNuevo();

    QList<ConversacionChat> m_conversaciones;
    bool m_cargando = true;
    QPointer<RealtimeChannel> m_canal;
    std::optional<QString> m_tenantId;
    QString m_authId;
    QString m_rol;
    int m_cargaActual = 0;
    int m_cargasEnCurso = 0;
    // Events that came while a load was on the wire: folded again into what it read.
    QList<PostgresChangePayload> m_eventosDuranteCarga;
    bool m_mostrarPendiente = false;
    int m_cargasTerminadas = 0;

    QWidget *m_contenido;
    QStackedWidget *m_cuerpo;
    QLabel *m_activas;
    ListaConversaciones *m_lista;
    QToolButton *m_nueva;
};
