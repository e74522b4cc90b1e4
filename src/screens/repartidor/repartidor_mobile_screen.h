#pragma once

#include "models/orden.h"
#include "models/tablero_ordenes.h"
#include "platform/completion.h"
#include "platform/position_provider.h"
#include "platform/ui/page_task.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class ClockTimer;
class LocalNotifier;
class OrdenCardDelegate;
class OrdenesRepartidorModel;
class ProfileAvatar;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class RealtimeChannel;
enum class AppLifecycleState;

// The courier's order board, the phone form's start page for couriers and collectors: who he is, his orders
// (filtered, searched and sorted by the company's priority rule), their state actions, the connection state
// with the queued-operation count, live notices and position tracking while it is open.
class RepartidorMobileScreen : public QWidget {
    Q_OBJECT
public:
    explicit RepartidorMobileScreen(QWidget *parent = nullptr);
    ~RepartidorMobileScreen() override;

    // What the board holds, for the pages and tests that look at it.
    const QList<Orden> &ordenes() const { return m_ordenes; }
    QList<Orden> ordenesFiltradas() const;
    bool cargando() const { return m_cargando; }
    bool arranqueCompleto() const { return m_arranqueCompleto; }
    int cargasTerminadas() const { return m_cargasTerminadas; }
    std::optional<QString> nombreRepartidor() const { return m_nombreRepartidor; }
    std::optional<QString> fotoPerfil() const { return m_fotoPerfil; }
    std::optional<QString> tenantId() const { return m_tenantId; }
    std::optional<QString> repartidorId() const { return m_repartidorId; }
    std::optional<QString> tipoRepartidor() const { return m_tipoRepartidor; }
    bool esRepartidorMaster() const { return m_esRepartidorMaster; }
    bool esRecolector() const { return m_esRecolector; }
    bool fotoEntregaObligatoria() const { return m_fotoEntregaObligatoria; }
    PrioridadTablero prioridad() const { return m_prioridad; }
    std::optional<PositionFix> ubicacionActual() const { return m_ubicacionActual; }
    const QHash<QString, QJsonObject> &sucursalesInfo() const { return m_sucursalesInfo; }
    bool isOnline() const { return m_isOnline; }
    int operacionesPendientes() const { return m_operacionesPendientes; }
    int notificacionesNoLeidas() const { return m_notificacionesNoLeidas; }
    int mensajesNoLeidos() const { return m_mensajesNoLeidos; }
    bool rastreoActivo() const;
    int ubicacionesGuardadas() const { return m_ubicacionesGuardadas; }
    // Fixes asked of the position source, start flows of tracking that ended, and 5 s notice checks that ended:
    // what shows that a timer or a flow had its chance.
    int ubicacionesPedidas() const { return m_ubicacionesPedidas; }
    int iniciosDeRastreoTerminados() const { return m_iniciosDeRastreoTerminados; }
    int verificacionesDeAvisos() const { return m_verificacionesDeAvisos; }
    std::optional<QJsonObject> notificacionBanner() const { return m_notificacionBanner; }

    // The card list and where a card and its action button are, in the list's viewport.
    QListView *lista() const { return m_lista; }
    OrdenesRepartidorModel *modelo() const { return m_modelo; }
    QRect rectTarjeta(const QString &ordenId) const;
    QRect rectBotonAccion(const QString &ordenId) const;

    // What still stops a delivery from the board, in the order the courier is told.
    static QStringList pendientesDeEntrega(const Orden &orden, bool fotoObligatoria);

    // Texts of the live notices: a payment decision's message, and the relative date of a notice.
    static QString mensajePago(const QString &tipo, const QString &simbolo, double monto, const QString &motivo);
    static QString formatearFechaString(const std::optional<QString> &fecha, const QDateTime &now);
    int alertasMostradas() const { return m_alertasMostradas; }

    // Loads the orders (see the .cpp); with both arguments the order with that id keeps that state.
    PageTask<> _cargarOrdenes(std::optional<QString> preservarEstado = {},
                              std::optional<QString> preservarOrdenId = {});

private:
    // Start-up and identity.
    PageTask<> _arrancar();
    PageTask<> _obtenerNombreRepartidor();
    PageTask<> _obtenerTenantId();
    PageTask<> _obtenerRepartidorId();
    void _inicializarEstadoConexion();
    void didChangeAppLifecycleState(AppLifecycleState state);
    void _mostrarMensaje(const QString &text);

    // Settings and position.
    PageTask<> _cargarConfiguracionFoto();
    PageTask<> _cargarConfiguracionPrioridad();
    PageTask<> _obtenerUbicacionActual();

    // The screen.
    void _buildUi();
    QWidget *_buildTitulo();
    void _redibujar();
    void _filtrarOrdenes();
    void _actualizarChips();
    void _actualizarTitulo();
    PageTask<> _refrescarTodo();
    PageTask<> _refrescarLista();
    PageTask<> _abrirNotificaciones();
    PageTask<> _abrirChat();
    void _abrirScanner();
    void _abrirPerfil();
    PageTask<> _mostrarDetallesOrden(Orden orden);
    void _tarjetaPulsada(const QString &ordenId);
    void _accionPulsada(const QString &ordenId);
    std::optional<Orden> _ordenPorId(const QString &id) const;

    // State actions.
    PageTask<> _marcarComoEnReparto(Orden orden);
    PageTask<> _marcarComoListoParaRecoger(Orden orden);
    PageTask<> _marcarComoEntregado(Orden orden);
    PageTask<> _marcarComoEnCamino(Orden orden);
    PageTask<> _marcarComoRecogido(Orden orden);
    PageTask<> _enviarEmailEmisor(Orden orden, QString estado);
    void _mostrarDialogoErroresEntrega(Orden orden, QStringList pendientes);
    PageTask<bool> _mostrarDialogoConfirmacionBultos(Orden orden);
    PageTask<bool> _mostrarConfirmacion(QString titulo, QString mensaje);
    void _reemplazarOrden(const Orden &orden);

    // Live notices (counts, channels, banner, alerts).
    PageTask<> _cargarMensajesNoLeidos();
    PageTask<> _cargarNotificacionesNoLeidas();
    PageTask<> _inicializarNotificaciones();
    void _suscribirseANotificaciones();
    void _suscribirseANotificacionesOrdenes();
    void _suscribirseAOrdenesNuevas();
    void _suscribirseAPagosAceptados();
    void _iniciarVerificacionPeriodicaNotificaciones();
    void _cerrarCanales();
    PageTask<> _crearNotificacionOrdenNueva(QString ordenId, QString numero);
    PageTask<> _crearNotificacionPago(QString tipo, QString pagoId, QString simbolo, QString motivo, double monto);
    PageTask<> _verificarNotificaciones();
    PageTask<> _verificarNotificacionesRecientes();
    PageTask<> _verificarYMostrarNotificacion(QString tipo, QString titulo, QString mensaje, QString numero,
                                              std::optional<QString> id, std::optional<QJsonObject> fila = {});
    void _mostrarNotificacionPush(const QString &titulo, const QString &mensaje, const QString &numero);
    void _actualizarBanner();
    PageTask<> _mostrarDetalleNotificacionBanner(QJsonObject row);

    // Tracking.
    PageTask<> _verificarYActivarRastreo();
    PageTask<> _iniciarRastreoUbicacion();
    PageTask<> _iniciarRastreoPasos();
    PageTask<> _obtenerYGuardarUbicacion(QString repartidorId);
    void _mostrarDialogoPermisoSegundoPlano();
    void _detenerRastreoUbicacion();

    // Board state (the fields of the board, in the order the board declares them).
    QLineEdit *m_busqueda = nullptr; // `_busquedaController`
    QString m_filtroEstado = FiltroEstado::Activas;
    std::optional<QString> m_filtroRepartidor;
    QList<Orden> m_ordenes;
    bool m_cargando = true;
    std::optional<QString> m_nombreRepartidor;
    std::optional<QString> m_fotoPerfil;
    bool m_fotoEntregaObligatoria = true;
    bool m_esRepartidorMaster = false;
    std::optional<QString> m_tipoRepartidor;
    bool m_esRecolector = false;
    int m_mensajesNoLeidos = 0;
    QPointer<RealtimeChannel> m_canalNotificaciones;
    QPointer<RealtimeChannel> m_canalNotificacionesOrdenes;
    QPointer<RealtimeChannel> m_canalOrdenesNuevas;
    QPointer<RealtimeChannel> m_canalPagosAceptados;
    int m_notificacionesNoLeidas = 0;
    std::optional<QString> m_repartidorId;
    QSet<QString> m_notificacionesMostradas;
    LocalNotifier *m_notificacionesLocales = nullptr;
    std::optional<QJsonObject> m_notificacionBanner;
    QPointer<ClockTimer> m_timerUbicacion;
    QPointer<ClockTimer> m_timerNotificaciones;
    std::optional<QString> m_tenantId;
    std::optional<PositionFix> m_ubicacionActual;
    bool m_isOnline = true;
    int m_operacionesPendientes = 0;
    QHash<QString, QJsonObject> m_sucursalesInfo;
    PrioridadTablero m_prioridad;
    bool m_iniciandoRastreo = false;
    Completion<bool> m_inicioRastreo; // the start flow under way; completed when it ends

    bool m_arranqueCompleto = false;
    int m_cargasTerminadas = 0;
    int m_ubicacionesGuardadas = 0;
    int m_ubicacionesPedidas = 0;
    // Orders known to name this courier (loads and live changes): an order's old row arrives with its key only,
    // so this is what tells a change of his own order from an order newly his.
    QSet<QString> m_ordenesPropias;
    int m_iniciosDeRastreoTerminados = 0;
    int m_verificacionesDeAvisos = 0;
    int m_alertasMostradas = 0;

    // Widgets.
    QWidget *m_titulo = nullptr;
    ProfileAvatar *m_avatar = nullptr;
    QHBoxLayout *m_avatarSlot = nullptr;
    QLabel *m_nombre = nullptr;
    QLabel *m_conexion = nullptr;
    QLabel *m_pendientes = nullptr;
    QLabel *m_badgeNotificaciones = nullptr;
    QLabel *m_badgeMensajes = nullptr;
    QWidget *m_bannerSlot = nullptr;
    QHBoxLayout *m_chips = nullptr;
    QLabel *m_conteo = nullptr;
    QLabel *m_tagUrgente = nullptr;
    QStackedWidget *m_cuerpo = nullptr;
    QListView *m_lista = nullptr;
    OrdenesRepartidorModel *m_modelo = nullptr;
    OrdenCardDelegate *m_delegate = nullptr;
    QSet<QString> m_accionesEnCurso; // order ids whose action runs: a second tap is ignored
};
