#pragma once

#include "platform/supabase/realtime_types.h"
#include "platform/ui/page_task.h"
#include "services/soporte/conversaciones_soporte_service.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QFrame;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class RealtimeChannel;
class Spinner;

// The courier's support inbox (phone form): his open conversation with the company, one entry per staff member
// who wrote in it, newest first, with the name ("Administrador" for every administrator), role colours, last
// message, date and unread count. A staff member whose message arrives while the page is open gets a mark and a
// "Nuevo mensaje de …" notice; a tap opens the conversation filtered to him. The page never creates a
// conversation.
class ChatRepartidorListaScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChatRepartidorListaScreen(QWidget *parent = nullptr);

    bool cargando() const { return m_cargando; }
    const QList<RemitenteChat> &entradas() const { return m_entradas; }
    const std::optional<QString> &conversacionId() const { return m_conversacionId; }
    const QSet<QString> &marcas() const { return m_marcas; }
    // The card of a staff member's entry, when shown.
    QFrame *tarjeta(const QString &authId) const;
    // Pull-to-refresh (also what a pull on the list does).
    PageTask<> recargar();

    // "99+" from 100 on.
    static QString contador(int noLeidos);

Q_SIGNALS:
    // A load of the entries ended (with or without success).
    void entradasCargadas();
    // A live message was folded into the entries.
    void mensajeIncorporado();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PageTask<> _cargarDatos();
    PageTask<> _cargarConversaciones();
    void _suscribirseAMensajes();
    void alCambiar(const PostgresChangePayload &payload);
    PageTask<> alLlegarMensaje(PostgresChangePayload payload);
    PageTask<> _actualizarConversacionConNuevoMensaje(QString autor, QJsonObject fila);
    void plegarMarca(const QJsonObject &fila);
    void _mostrarNotificacionNuevoMensaje(const QString &autor);
    PageTask<> abrir(RemitenteChat entrada);
    void ordenar();
    void _redibujar();

    QList<RemitenteChat> m_entradas;
    bool m_cargando = true;
    std::optional<QString> m_conversacionId;
    std::optional<QString> m_tenantId;
    QString m_authId;
    QPointer<RealtimeChannel> m_canal;
    QSet<QString> m_marcas;
    int m_cargaActual = 0;
    int m_cargasEnCurso = 0;
    QList<QJsonObject> m_marcasDuranteCarga; // read marks that came while a load was on the wire

    QStackedWidget *m_cuerpo;
    QScrollArea *m_scroll;
    QVBoxLayout *m_tarjetas;
    Spinner *m_recargando;
    int m_arrastreDesde = -1;
};
