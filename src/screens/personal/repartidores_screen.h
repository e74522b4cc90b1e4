#pragma once

#include "platform/ui/page_task.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class ClockTimer;
class FormularioRepartidor;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class RealtimeChannel;
struct PostgresChangePayload;

// The administrator's couriers and collectors: the company's `usuarios` rows of role "REPARTIDOR", as cards with
// their kind, vehicle, provinces, master and suspension switches and, for collectors, an online dot; the create
// form; delete; the courier detail; and the payment requests page with the live count of pending requests.
class RepartidoresScreen : public QWidget {
    Q_OBJECT
public:
    explicit RepartidoresScreen(QWidget *parent = nullptr);
    ~RepartidoresScreen() override;

    static inline const QString kColumnas =
        QStringLiteral("id, auth_id, email, nombre, rol, tipo_repartidor, telefono, direccion, provincias_asignadas, "
                       "tipo_vehiculo, foto_perfil, created_at, tenant_id, cuenta_suspendida, repartidor_master");

    // The badge text of a pending count: empty (hidden) for 0, the number up to 99, "99+" beyond.
    static QString textoInsignia(int pendientes);
    // After a change of a payment request: reload the pending count at once (0), after `n` ms, or not (-1).
    static int demoraRecargaPendientes(const PostgresChangePayload &payload);

    const std::optional<QString> &tenantId() const { return m_tenantId; }
    bool ocupado() const { return m_busy; }
    const QList<QJsonObject> &repartidores() const { return m_rows; }
    const QSet<QString> &recolectoresEnLinea() const { return m_enLinea; }
    int solicitudesPendientes() const { return m_pendientes; }
    FormularioRepartidor *formulario() const { return m_formulario; }
    QPushButton *botonFormulario() const { return m_botonFormulario; }
    QPushButton *botonPagos() const { return m_botonPagos; }
    QLabel *insignia() const { return m_insignia; }
    // The card of a row, by `usuarios.id`.
    QWidget *tarjeta(const QString &id) const;

Q_SIGNALS:
    // The list was loaded (or its load failed).
    void listaCargada();
    // A create, delete or switch write ended, whatever its outcome.
    void escrituraTerminada();
    void enLineaCargados();
    void pendientesCargados();

private:
    PageTask<> _loadCurrentTenantId();
    PageTask<> _loadRepartidores();
    PageTask<> _createRepartidor();
    PageTask<> _deleteRepartidor(QJsonObject fila);
    PageTask<> _mostrarModalSuspender(QJsonObject fila);
    PageTask<> _mostrarModalMaster(QJsonObject fila);
    PageTask<> _escribirBandera(QString id, QString columna, bool valor);
    PageTask<> _cargarRecolectoresActivos();
    PageTask<> _cargarSolicitudesPagoPendientes();
    PageTask<> _abrirDetalle(QJsonObject fila, bool recargar);
    PageTask<> _abrirPagos();
    void _showErrorDialog(const QString &texto);
    void _suscribirseANotificacionesPagos();
    void _iniciarTimerRecolectoresActivos();
    void _showSuccessDialog(const QString &texto, const QColor &color,
                            std::chrono::milliseconds duracion = std::chrono::seconds(3));
    void setBusy(bool busy);
    void mostrarLista();
    QWidget *crearTarjeta(const QJsonObject &fila);
    void actualizarInsignia();
    void cerrarCanal();

    std::optional<QString> m_tenantId;
    bool m_busy = false;
    QList<QJsonObject> m_rows;
    QSet<QString> m_enLinea;
    int m_pendientes = 0;
    quint64 m_cargaEnLinea = 0; // the newest online load; an older one that ends later is dropped

    QPushButton *m_botonFormulario;
    QPushButton *m_botonPagos;
    QLabel *m_insignia;
    FormularioRepartidor *m_formulario;
    class ListaTarjetas *m_lista;
    QPointer<RealtimeChannel> m_canalPagos;
    ClockTimer *m_timerEnLinea = nullptr;
};
