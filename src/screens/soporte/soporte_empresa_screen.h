#pragma once

#include "widgets/soporte/dialogo_crear_ticket.h"

#include "platform/ui/page_task.h"
#include "services/soporte/mensajes_ticket.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class PanelListaTickets;
class PanelTicket;
class QStackedWidget;
class RealtimeChannel;

// The company's support tickets (shell section "soporte_empresa"): its tickets with filter chips, "Nuevo Ticket"
// and "Actualizar" at the left; the picked ticket's conversation at the right, with a message field once the
// desk has accepted the ticket. The list follows the company's tickets live and the conversation its messages.
// After a reload of the list the conversation goes by the reloaded row of its ticket, so an acceptance or a
// closing by the desk shows at once.
class SoporteEmpresaScreen : public QWidget {
    Q_OBJECT
public:
    explicit SoporteEmpresaScreen(QWidget *parent = nullptr);

    const std::optional<QString> &tenantId() const { return m_tenantId; }
    bool cargando() const { return m_cargando; }
    const QList<QJsonObject> &tickets() const { return m_tickets; }
    const std::optional<QJsonObject> &ticketElegido() const { return m_elegido; }
    const QList<QJsonObject> &mensajes() const { return m_mensajes.filas(); }
    PanelListaTickets *panelLista() const { return m_panelLista; }
    PanelTicket *panelTicket() const { return m_panel; }
    // Loads of the list that ended, with or without success.
    int cargasTerminadas() const { return m_cargasTerminadas; }
    QList<QJsonObject> _ticketsFiltrados() const;

Q_SIGNALS:
    void ticketsCargados();
    void mensajesCargados();

private:
    PageTask<> _obtenerTenantId();
    PageTask<> _cargarTickets();
    void _suscribirseATickets();
    void elegir(const QJsonObject &ticket);
    // Whether `ticketId` is the ticket the pane shows: every wait ends by asking, since another may be picked.
    bool muestra(const QString &ticketId) const;
    PageTask<> _cargarMensajes(QString ticketId);
    void _suscribirseAMensajes(const QString &ticketId);
    // After the channel (re)joined: adds what was stored before the join and came in no event.
    PageTask<> _recuperarMensajes(QString ticketId);
    // A desk message shown: the desk may have changed the ticket too.
    void alMensaje(const QJsonObject &fila);
    PageTask<> _enviarMensaje();
    PageTask<> _mostrarDialogoCrearTicket();
    PageTask<std::optional<QString>> _crearTicket(DatosTicket datos);
    PageTask<> _mostrarModalTicketPendiente();
    void _mostrarMensaje(const QString &texto);
    void _redibujar();
    void _buildChatPanel();

    std::optional<QString> m_tenantId;
    QString m_authId;
    QList<QJsonObject> m_tickets;
    bool m_cargando = true;
    int m_cargaActual = 0;
    int m_cargasTerminadas = 0;
    std::optional<QJsonObject> m_elegido;
    MensajesTicket m_mensajes;
    bool m_enviando = false;
    QPointer<RealtimeChannel> m_canalTickets;
    QPointer<RealtimeChannel> m_canalMensajes;

    QStackedWidget *m_cuerpo;
    PanelListaTickets *m_panelLista;
    PanelTicket *m_panel;
};
