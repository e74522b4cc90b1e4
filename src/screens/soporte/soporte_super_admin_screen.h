#pragma once

#include "platform/ui/page_task.h"
#include "services/soporte/mensajes_ticket.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class PanelListaTickets;
class PanelTicket;
class QComboBox;
class QLabel;
class QPushButton;
class RealtimeChannel;

// The platform's support desk, the content of the console's "Soporte" area: every company's tickets, newest
// first, with filter chips and a banner for those waiting for acceptance; the picked ticket's conversation with
// its state actions (accept, reject, close, the state list), the unread company messages and the reply field.
// The conversation is followed live; the list reloads on "Actualizar" and after the desk's own actions, and the
// conversation then goes by the reloaded row of its ticket.
class SoporteSuperAdminScreen : public QWidget {
    Q_OBJECT
public:
    explicit SoporteSuperAdminScreen(QWidget *parent = nullptr);

    bool cargando() const { return m_cargando; }
    const QList<QJsonObject> &tickets() const { return m_tickets; }
    const std::optional<QJsonObject> &ticketElegido() const { return m_elegido; }
    const QList<QJsonObject> &mensajes() const { return m_mensajes.filas(); }
    int noLeidos() const { return m_noLeidos; }
    PanelListaTickets *panelLista() const { return m_panelLista; }
    PanelTicket *panelTicket() const { return m_panel; }
    QComboBox *listaEstados() const { return m_estados; }
    int cargasTerminadas() const { return m_cargasTerminadas; }
    QList<QJsonObject> _ticketsFiltrados() const;

Q_SIGNALS:
    void ticketsCargados();
    void mensajesCargados();
    // A state action or a reply ended (done or refused).
    void accionTerminada();

private:
    PageTask<> _cargarTickets();
    void elegir(const QJsonObject &ticket);
    // Whether `ticketId` is the ticket the pane shows: every wait ends by asking, since another may be picked.
    bool muestra(const QString &ticketId) const;
    void contarNoLeidos();
    PageTask<> _cargarMensajes(QString ticketId);
    PageTask<> _marcarMensajesComoLeidos(QString ticketId);
    // After the channel (re)joined: adds what was stored before the join and came in no event.
    PageTask<> _recuperarMensajes(QString ticketId);
    void _suscribirseMensajes(const QString &ticketId);
    PageTask<> _enviarMensaje();
    PageTask<> _aceptarTicket();
    PageTask<> _rechazarTicket();
    PageTask<> _cerrarTicket();
    PageTask<> _cambiarEstado(QString estado);
    // Takes the stored row of the picked ticket after a state action.
    void tomarFila(const QJsonObject &fila);
    void _mostrarMensaje(const QString &texto);
    void _redibujar();
    void _buildChatPanel();

    QList<QJsonObject> m_tickets;
    bool m_cargando = true;
    int m_cargaActual = 0;
    int m_cargasTerminadas = 0;
    std::optional<QJsonObject> m_elegido;
    MensajesTicket m_mensajes;
    int m_noLeidos = 0;
    bool m_enviando = false;
    QPointer<RealtimeChannel> m_canalMensajes;

    PanelListaTickets *m_panelLista;
    QWidget *m_bannerPendientes;
    QLabel *m_lineaPendientes;
    PanelTicket *m_panel;
    QPushButton *m_aceptar;
    QPushButton *m_rechazar;
    QPushButton *m_cerrar;
    QComboBox *m_estados;
    QWidget *m_avisoNoLeidos;
    QLabel *m_lineaNoLeidos;
};
