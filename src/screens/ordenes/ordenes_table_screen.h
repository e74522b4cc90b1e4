#pragma once

#include "models/money.h"
#include "models/montos_por_moneda.h"
#include "models/orden.h"
#include "platform/completion.h"
#include "platform/supabase/realtime_channel.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/page_task.h"
#include "screens/ordenes/ordenes_table_model.h"
#include "services/repartidores_en_linea_service.h"
#include "services/service_text.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class ClockTimer;
class OrdenesTableDelegate;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class QWidget;
class Spinner;
enum class RealtimeSubscribeStatus;
struct PostgresChangePayload;

// The orders table of the signed-in user's company: every order at once, kept current by a realtime channel,
// with the automatic state changes of each load, the couriers online, the collection total, filters and search,
// selection, bulk actions and the per-row actions. The shell's "ordenes" route, the administrator's dashboard and
// the employee's start page show it.
class OrdenesTableScreen : public QWidget {
    Q_OBJECT
public:
    // The message of a failed single deletion, by the backend's words in the failure's whole text; one they do not
    // name shows what the user reads of it.
    static QString mensajeErrorEliminar(const Fallo &fallo);
    // The bulk actions (the values of the action menu).
    static inline const QString AccionEliminar = QStringLiteral("Eliminar");
    static inline const QString AccionFecha = QStringLiteral("Cambiar fecha de entrega");
    static inline const QString AccionEstado = QStringLiteral("Cambiar estado de orden");
    static inline const QString AccionRepartidor = QStringLiteral("Cambiar repartidor asignado");
    static inline const QString AccionRecolector = QStringLiteral("Cambiar recolector asignado");

    explicit OrdenesTableScreen(QWidget *parent = nullptr);
    ~OrdenesTableScreen() override;

    // What tests and the benchmarks read.
    OrdenesTableModel *modelo() const { return m_modelo; }
    QTableView *tabla() const { return m_tabla; }
    const std::optional<QString> &tenantId() const { return m_tenantId; }
    const std::optional<QString> &nombreCreadoPor() const { return m_nombreCreadoPor; }
    const RepartidoresEnLinea &repartidoresEnLinea() const { return m_enLinea; }
    const QJsonArray &repartidores() const { return m_repartidores; }
    Money totalRecaudado() const { return m_totalRecaudado; }
    int cantidadOrdenesRecaudadas() const { return m_cantidadOrdenesRecaudadas; }
    bool todasSeleccionadas() const { return m_todasSeleccionadas; }
    const std::optional<QString> &accionSeleccionada() const { return m_accionSeleccionada; }
    RealtimeChannel *canalRealtime() const { return m_canalRealtime; }
    // Loads run since the page started (a burst of events folds into at most one more).
    int cargasEjecutadas() const { return m_cargasEjecutadas; }
    // Change events received on the orders channel.
    int eventosRecibidos() const { return m_eventosRecibidos; }
    // Times the channel was set up (the first time and after each time-out).
    int suscripcionesRealtime() const { return m_suscripciones; }
    bool cargando() const { return m_cargando; }

    // The operations the buttons start, for tests that drive the page as a user would.
    PageTask<> _cargarOrdenes();
    void _toggleSeleccionOrden(const QString &id);
    void _toggleSeleccionarTodo();
    void _seleccionarAccion(const QString &accion);
    void _ejecutarAccion();
    // The open progress dialog of a bulk run, if any.
    ProgressDialog *dialogoProgreso() const { return m_progreso; }
    const std::optional<QString> &estadoSeleccionado() const { return m_estadoSeleccionado; }
    const std::optional<QString> &personaSeleccionada() const { return m_personaSeleccionada; }
    const std::optional<QDateTime> &fechaSeleccionada() const { return m_fechaSeleccionada; }
    QString _getTextoAccionSeleccionada() const;
    QList<Orden> _ordenesFiltradas() const { return m_modelo->ordenesFiltradas(); }

Q_SIGNALS:
    // A load (with its automatic changes) ended and the rows show its result.
    void ordenesCargadas();
    // The online couriers or the collection total changed on screen.
    void repartidoresActualizados();
    void recaudacionActualizada();
    // A bulk run's progress: `hechas` of `total` orders.
    void progresoLote(int hechas, int total);

private:
    // Start-up and loading.
    PageTask<> _loadCurrentTenantId();
    PageTask<> _ejecutarCargas();
    PageTask<> _cargaUnica();
    PageTask<> _cargarRepartidores();
    PageTask<> _cargarRecaudacionActual();
    PageTask<> _cargarRepartidoresActivos();
    void _iniciarTimerRepartidoresActivos();
    void _configurarRealtime();
    void _alCambiarOrden(const PostgresChangePayload &payload);
    void _alCambiarEstadoCanal(RealtimeSubscribeStatus status, const QString &error);

    // Drawing.
    QWidget *_buildHeader();
    QWidget *_buildFranjaRepartidores();
    QWidget *_buildBarraAcciones();
    QWidget *_buildFiltrosEstado();
    void _aplicarFiltro();
    void _actualizarRecaudacion();
    void _actualizarRepartidores();
    void _actualizarFiltros();
    void _actualizarBarraAcciones();
    void _llenarMenuAcciones();
    bool _soloRecogidasSeleccionadas() const;

    // Header buttons.
    PageTask<> _abrirSalidasProgramadas();
    PageTask<> _abrirCrearOrden();
    void _abrirHistorial();

    // Bulk actions.
    struct TiposSeleccion {
        bool soloRecogidas = false; // every kind found is "RECOGIDA"
        bool mezclada = false;      // more than one kind
    };
    TiposSeleccion _tiposSeleccion() const;
    // The selected ids whose order is not delivered (an id no longer loaded is judged by the first loaded order,
    // and kept when nothing is loaded); `excluidas` gets the others, named "#<number>".
    QStringList _idsModificables(QStringList *excluidas) const;
    PageTask<> _abrirSelector(QString accion);
    PageTask<> _mostrarDialogoTiposMezclados();
    PageTask<> _mostrarSelectorFecha();
    PageTask<> _mostrarSelectorEstado();
    PageTask<> _mostrarSelectorRepartidor();
    PageTask<> _cargarRepartidoresParaSelector();
    PageTask<bool> _mostrarConfirmacionEntregado();
    PageTask<> _cambiarEstadoOrdenes();
    PageTask<> _cambiarRepartidor();
    PageTask<> _cambiarFechaEntrega();
    PageTask<> _eliminarOrdenesSeleccionadas();
    // A bulk run: its progress dialog, and the change events it causes wait for its one reload at the end.
    void _empezarLote(const QString &texto, int total);
    void _avanzarLote(int hechas, int total);
    void _terminarLote();
    // A row a run is about to change or delete: its change event is covered by the reload at the end. Noted
    // before the write, as the event may come before the write's answer; taken back when nothing was written.
    void _anotarEco(const QString &id) { ++m_ecos[id]; }
    void _quitarEco(const QString &id);
    void _limpiarTrasLote(bool fecha, bool estado, bool persona);
    QString _numeroDe(const QString &id) const;
    // Keeps, for each selected order, the row as it stood when it was ticked (m_vistas); drops the unticked ones.
    void _tomarVistas();
    // "#<number>", and what changed since the user saw the order (`vista`) when the row as it stands is known.
    QString _noHecha(const QString &id, const QJsonObject &vista, const QJsonObject &ahora, bool conFila) const;
    // The same, against what the table read of it at a given moment (`leida`).
    QString _noHechaDesde(const QString &id, const QJsonObject &leida, const QJsonObject &ahora) const;
    static QString _informeNoHechas(const QStringList &ordenes);

    // Row actions.
    void _alPulsarAccionFila(const QString &id, OrdenesTabla::AccionFila accion);
    PageTask<> _mostrarConfirmacionEliminar(Orden orden);
    // Deletes the order while it holds what the table read of it (`leida`, as when its button was pressed).
    PageTask<> _eliminarOrden(Orden orden, QJsonObject leida);
    PageTask<> _recargarOrdenDesdeEntregada(Orden orden);
    void _mostrarError(const QString &text);
    // A run's closing message: green when every order went through, red with what stayed otherwise.
    void _mostrarResultado(const QString &hecho, const QString &problemas);

    void _mostrarMensaje(const QString &text);

    // Page state.
    QString m_filtroEstado = QStringLiteral("ACTIVAS");
    std::optional<QString> m_filtroTipoOrden;
    bool m_todasSeleccionadas = false;
    std::optional<QString> m_accionSeleccionada;
    std::optional<QDateTime> m_fechaSeleccionada;
    std::optional<QString> m_estadoSeleccionado;
    std::optional<QString> m_personaSeleccionada;
    QJsonArray m_repartidores;
    std::optional<QString> m_tenantId;
    std::optional<QString> m_nombreUsuario;
    std::optional<QString> m_emailUsuario;
    std::optional<QString> m_nombreCreadoPor;
    QPointer<RealtimeChannel> m_canalRealtime;
    Money m_totalRecaudado;
    // Per currency (Recaudacion::texto); before a load (none without a company) the zero of nothing added.
    QString m_textoRecaudado = MontosPorMoneda().texto(QStringLiteral("\n"));
    int m_cantidadOrdenesRecaudadas = 0;
    bool m_cargandoRecaudacion = false;
    RepartidoresEnLinea m_enLinea;
    QString m_filtroRepartidores = QStringLiteral("todos");
    ClockTimer *m_timerRepartidoresActivos = nullptr;

    // One load at a time; requests made meanwhile are served together by the next one.
    quint64 m_cargasPedidas = 0;
    quint64 m_cargasServidas = 0;
    bool m_cargando = false;
    int m_cargasEjecutadas = 0;
    int m_eventosRecibidos = 0;
    std::vector<std::pair<quint64, Completion<bool>>> m_esperasCarga;
    // Only the newest answer of the side reads is shown.
    quint64 m_pedidoRecaudacion = 0;
    quint64 m_pedidoEnLinea = 0;
    int m_suscripciones = 0;
    int m_lotesEnCurso = 0;
    bool m_cargaTrasLote = false;
    // Change events still expected from the runs' own writes, by order id; one write, one event.
    QHash<QString, int> m_ecos;
    // What the last load read of the columns the table's writes change, per order (CargaOrdenes::leidas): a write
    // expects the row to still hold it.
    QHash<QString, QJsonObject> m_leidas;
    // Per selected order, the same columns as its row stood when the user ticked it: a bulk run expects them, not
    // the last load's, which every change event replaces (the stored state behind a derived "ATRASADO" included).
    QHash<QString, QJsonObject> m_vistas;
    QPointer<ProgressDialog> m_progreso;

    // Widgets.
    OrdenesTableModel *m_modelo;
    OrdenesTableDelegate *m_delegado;
    QTableView *m_tabla;
    QLineEdit *m_busqueda;
    QStackedWidget *m_recaudacionStack;
    QGridLayout *m_recaudacionValores;
    QLabel *m_recaudacionTotal;
    QLabel *m_recaudacionCantidad;
    QLabel *m_etiquetaRepartidores;
    QWidget *m_listaRepartidores;
    QHBoxLayout *m_listaRepartidoresLayout;
    QHash<QString, QPushButton *> m_chipsRepartidores;
    QCheckBox *m_seleccionarTodo;
    QToolButton *m_menuAcciones;
    QMenu *m_menu;
    QLabel *m_textoAccion;
    QToolButton *m_ejecutar;
    QWidget *m_chipsTipo;
    QHash<QString, QPushButton *> m_chipTipo;
    QLabel *m_contador;
    QWidget *m_chipsEstado;
    QHBoxLayout *m_chipsEstadoLayout;
    QStringList m_chipsEstadoMostrados;
};
