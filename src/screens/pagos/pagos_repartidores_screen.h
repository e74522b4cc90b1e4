#pragma once

#include "models/montos_por_moneda.h"
#include "models/pago_repartidor.h"
#include "platform/ui/page_task.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class RealtimeChannel;
class VistaTarjetas;
struct PostgresChangePayload;

// The administrator's courier payment requests: what was accepted and not yet sent (per currency), the pending
// requests with their decisions, the accepted ones still to be sent, the payroll run, and the newest payroll
// records; kept current through a live channel. Every decision is the backend's (PagosRepartidoresService).
class PagosRepartidoresScreen : public QWidget {
    Q_OBJECT
public:
    explicit PagosRepartidoresScreen(QWidget *parent = nullptr);
    ~PagosRepartidoresScreen() override;

    // The summary's count line: n + " pago(s) aceptado(s) pendiente(s)".
    static QString textoResumen(int aceptadas);
    // Whether a change of a request reloads the page: every update, and inserts of a pending request.
    static bool recargaTras(const PostgresChangePayload &payload);

    const std::optional<QString> &tenantId() const { return m_tenantId; }
    bool cargando() const { return m_cargando; }
    bool pagando() const { return m_pagando; }
    const QList<SolicitudPago> &pendientes() const { return m_pendientes; }
    const QList<SolicitudPago> &aceptadas() const { return m_aceptadas; }
    const MontosPorMoneda &totalPendiente() const { return m_totalPendiente; }
    QPushButton *botonPagar() const { return m_pagar; }
    QPushButton *botonVerTodo() const { return m_verTodo; }
    // The row of a pending request's card, by id; none while it is not shown.
    std::optional<int> filaPendiente(const QString &solicitudId) const;
    // The drawn lists of pending and of accepted requests (a card's texts are its model's display role).
    VistaTarjetas *vistaPendientes() const { return m_vistaPendientes; }
    VistaTarjetas *vistaAceptadas() const { return m_vistaAceptadas; }

Q_SIGNALS:
    // A load of both lists ended (or failed).
    void solicitudesCargadas();
    // The newest payroll records were read (or their read failed).
    void nominasCargadas();
    // An acceptance or a cancellation ended, whatever its outcome (after its reload).
    void decisionTerminada();
    // A payroll run ended, whatever its outcome.
    void nominaTerminada();

private:
    PageTask<> _loadCurrentTenantId();
    PageTask<> _cargarSolicitudes();
    PageTask<> _cargarUltimasNominas();
    PageTask<> _aceptarPago(SolicitudPago solicitud, std::optional<Money> montoEditado,
                            std::optional<QString> monedaEditada);
    PageTask<> _editarCantidadPago(SolicitudPago solicitud);
    PageTask<> _cancelarPago(SolicitudPago solicitud);
    PageTask<> _marcarTodosComoPagados();
    PageTask<> _obtenerFotosPerfilRepartidores(QStringList repartidorIds);
    PageTask<> _cargarFoto(QString repartidorId, QString url);
    PageTask<> _abrirNominas();
    PageTask<> _abrirNomina(QJsonObject nomina);
    void _suscribirseANotificacionesPagos();
    void cerrarCanal();
    void setCargando(bool cargando);
    void mostrarListas();
    void pedirFotos();
    void alPulsar(int fila, const QString &accion);
    void actualizarResumen();

    std::optional<QString> m_tenantId;
    bool m_cargando = true;
    bool m_pagando = false;
    quint64 m_carga = 0; // the newest load; an older one that ends later is dropped
    quint64 m_cargaNominas = 0;
    QList<SolicitudPago> m_pendientes;
    QList<SolicitudPago> m_aceptadas;
    MontosPorMoneda m_totalPendiente; // also the history total: every load sets both alike
    QHash<QString, QPixmap> m_fotos;  // photo of each courier, once loaded
    QSet<QString> m_fotosPedidas;
    QPointer<RealtimeChannel> m_canal;

    QStackedWidget *m_caja;
    QLabel *m_totalResumen;
    QLabel *m_lineaResumen;
    QPushButton *m_pagar;
    QWidget *m_sinPendientes;
    VistaTarjetas *m_vistaPendientes;
    QLabel *m_totalHistorial;
    QWidget *m_sinAceptadas;
    VistaTarjetas *m_vistaAceptadas;
    QPushButton *m_verTodo;
    QStackedWidget *m_nominas;
    QVBoxLayout *m_listaNominas;
};
