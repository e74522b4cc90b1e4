#pragma once

#include "platform/ui/page_task.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class RealtimeChannel;
class ProfileAvatar;

// The courier's own profile: photo and balance, the week's statistics, payment requests and their history,
// phone and photo (the display name is read-only: orders name their courier by it), password and sign-out.
// Without a connection it shows the cached copies.
class RepartidorPerfilScreen : public QWidget {
    Q_OBJECT
public:
    explicit RepartidorPerfilScreen(QWidget *parent = nullptr);
    ~RepartidorPerfilScreen() override;

    bool cargando() const { return m_cargando; }
    int cargasTerminadas() const { return m_cargasTerminadas; }
    std::optional<QString> repartidorId() const { return m_repartidorId; }
    bool esRecolector() const { return m_esRecolector; }
    double saldo() const { return m_saldo; }
    QString moneda() const { return m_moneda; }
    int ordenesEntregadas() const { return m_estadisticas.value(QStringLiteral("ordenes_entregadas")).toInt(); }
    QJsonObject estadisticas() const { return m_estadisticas; }
    const QList<QJsonObject> &historialPagos() const { return m_historialPagos; }
    bool isOnline() const { return m_isOnline; }

private:
    void _inicializarEstadoConexion();
    PageTask<> _cargarDatosPerfil();
    PageTask<bool> _cargarDesdeFila(QJsonObject row);
    void _cargarDesdeCache();
    PageTask<> _cargarEstadisticasSemanales();
    PageTask<> _cargarSaldo();
    // `enVivo`: a change of a request; the card keeps what it shows until the new list is read.
    PageTask<> _cargarHistorialPagos(bool enVivo = false);
    void _suscribirseACambiosPagos();
    PageTask<> _seleccionarFoto();
    PageTask<> _guardarCambios();
    PageTask<> _mostrarDialogoCambiarContrasena();
    PageTask<std::optional<QString>> _cambiarContrasena(struct CambioContrasena cambio);
    PageTask<> _mostrarConfirmacionLogout();
    PageTask<> _mostrarModalSolicitarPago();
    PageTask<> _solicitarPago(QString moneda, double monto, double kilometros);
    void _mostrarMensaje(const QString &texto, bool exito);
    void _setEditando(bool editando);
    void _redibujar();
    void _abrirHistorialCompleto();

    bool m_cargando = true;
    bool m_editando = false;
    std::optional<QString> m_fotoPerfil;
    std::optional<QString> m_repartidorId;
    std::optional<QString> m_tenantId;
    QString m_nombre;
    QJsonObject m_estadisticas;
    QList<QJsonObject> m_historialPagos;
    bool m_cargandoHistorial = false;
    quint64 m_cargaHistorial = 0; // the newest read; an older one that ends later is dropped
    double m_saldo = 0.0;
    QString m_moneda = QStringLiteral("CUP");
    QPointer<RealtimeChannel> m_canalSolicitudesPago;
    bool m_isOnline = true;
    bool m_esRecolector = false;
    int m_cargasTerminadas = 0;

    QStackedWidget *m_cuerpo;
    QWidget *m_editar;
    QWidget *m_fotoSlot;
    QLabel *m_saldoLabel;
    QPushButton *m_camara;
    QWidget *m_seccionPagos;
    QLabel *m_estadisticasLabel;
    QVBoxLayout *m_historialLayout;
    QLineEdit *m_nombreEdit;
    QLineEdit *m_telefonoEdit;
    QLineEdit *m_emailEdit;
    QWidget *m_botonesEdicion;
    QWidget *m_botonesCuenta;
    QWidget *m_barraSinConexion;
};
