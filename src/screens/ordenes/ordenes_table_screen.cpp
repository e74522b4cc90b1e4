/*
 * Builds the orders page (header, courier strip, bulk-action bar, filter chips and table) and
 * keeps it in step with the company's data. The constructor draws an empty page, then
 * _loadCurrentTenantId() finds the tenant and starts the loads, the courier polling and the
 * realtime channel; the loaders do nothing until a tenant is set. Order loads are numbered and
 * merged by _cargarOrdenes(), and their result goes into the model and then through
 * _aplicarFiltro(), which also redraws the chips, the counter and the bar. The selection lives in
 * the model as order ids, while the page holds the filter and the "select all" flag, so code that
 * changes one of them must redraw afterwards. The widgets have to be built before the first
 * _aplicarFiltro(), because it reads them without checking.
 */
#include "screens/ordenes/ordenes_table_screen.h"

#include "models/fecha_iso.h"
#include "models/orden_valores.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/header_row.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "screens/ordenes/ordenes_table_delegate.h"
#include "screens/panel/page_registry.h"
#include "services/current_user.h"
#include "services/decision_orden.h"
#include "services/ordenes/nombre_creado_por.h"
#include "services/ordenes/ordenes_atrasadas_service.h"
#include "services/ordenes/ordenes_empresa_service.h"
#include "services/ordenes/recaudacion_service.h"
#include "services/salidas_programadas_service.h"
#include "services/service_text.h"
#include "widgets/ordenes/salidas_programadas_calendar.h"
#include "widgets/shared_layout.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;
Q_LOGGING_CATEGORY(lcOrdenesTabla, "quenzar.ordenes_tabla")

namespace {

// A chip's text is also the filter value: a click copies it into m_filtroEstado and from there
// into Filtro::estado, so a text changed here must be changed where the filter is tested too. This
// set is used when pickups alone are loaded, or when the pickup kind is chosen.
const QStringList kChipsRecogida{QStringLiteral("TODAS"), QStringLiteral("POR RECOGER"), QStringLiteral("EN CAMINO"),
                                 QStringLiteral("RECOGIDO")};
// Used when shipments are loaded and the kind filter does not ask for pickups, so a mixed list
// with no kind chosen gets these chips.
const QStringList kChipsEnvio{QStringLiteral("TODAS"),     QStringLiteral("ACTIVAS"),    QStringLiteral("ENTREGADAS"),
                              QStringLiteral("ATRASADAS"), QStringLiteral("CANCELADAS"), QStringLiteral("URGENTES")};
// Used while no order is loaded, which includes the first draw in the constructor.
const QStringList kChipsVacio{QStringLiteral("TODAS"), QStringLiteral("ACTIVAS"), QStringLiteral("ENTREGADAS"),
                              QStringLiteral("CANCELADAS")};

// %1 stands twice in the sheet and one arg() fills both places, so the checked background and its
// border share the colour.
QString estiloChip(const QColor &color) {
    return QStringLiteral("QPushButton { border: 1px solid #D0D0D0; border-radius: 14px; padding: 4px 12px;"
                          " background: white; color: #424242; }"
                          "QPushButton:checked { background: %1; border-color: %1; color: white; }")
        .arg(color.name());
}

// A checkable button flips itself before clicked() arrives, so a click on the chip already in
// force would switch it off. The handlers connected to these chips therefore end in a redraw that
// sets the checked state again from the page's filter.
QPushButton *nuevoChip(const QString &texto, const QString &objectName, const QColor &color, QWidget *parent) {
    auto *chip = new QPushButton(texto, parent);
    chip->setObjectName(objectName);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(estiloChip(color));
    return chip;
}

QPushButton *nuevoBoton(const QString &texto, const QString &icono, const QColor &color, QWidget *parent) {
    auto *boton = new QPushButton(Icons::icon(icono, Qt::white, 18), texto, parent);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                        " padding: 8px 14px; font-weight: bold; }")
                             .arg(color.name()));
    return boton;
}

constexpr int kEspacioCabecera = 12;

// The thin sideways bar of a row that scrolls. The row's area keeps room for it under the row, so the bar, when
// a long row brings it out (two long couriers' names), takes none of the row's height.
constexpr int kBarraFila = 6;

// Scroll area that scrolls its one row sideways when the page is narrower than the row.
QScrollArea *filaDesplazable(QWidget *contenido, QWidget *parent) {
    // Fixes the row's height once, from what `contenido` holds at this moment. A caller that fills
    // the row later must give it a minimum height first, or the later widgets are cut off.
    auto *area = new QScrollArea(parent);
    // The scroll area takes ownership of the row, so callers may build it without a parent.
    area->setWidget(contenido);
    // Resizable, so that the row stretches to a wide page; on a narrow one it stops at its minimum
    // width and the sideways bar appears.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                       " QScrollBar:horizontal { height: %1px; background: transparent; }"
                                       " QScrollBar::handle:horizontal { background: #BDBDBD; border-radius: 3px;"
                                       " min-width: 24px; }"
                                       " QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal"
                                       " { width: 0; }")
                            .arg(kBarraFila));
    contenido->setStyleSheet(contenido->styleSheet() + QStringLiteral(" background: transparent;"));
    // Polishing applies the style sheet to the bar now. Without it the sizeHint() below could
    // still answer with the platform style's thickness instead of kBarraFila.
    area->horizontalScrollBar()->ensurePolished();
    // The larger of hint and minimum, plus the bar: a row with a minimum of 34 and a smaller hint
    // gets 34 + 6 = 40 pixels.
    area->setFixedHeight(std::max(contenido->sizeHint().height(), contenido->minimumHeight()) +
                         area->horizontalScrollBar()->sizeHint().height());
    return area;
}

} // namespace

OrdenesTableScreen::OrdenesTableScreen(QWidget *parent)
    : QWidget(parent)
    , m_modelo(new OrdenesTableModel(this)) {
    // Closes a loop: aplicarFiltro() arms the model's clock for the next order to fall overdue,
    // the clock raises ordenVencida, and filtering again moves the tag and arms the clock for the
    // following order.
    connect(m_modelo, &OrdenesTableModel::ordenVencida, this, &OrdenesTableScreen::_aplicarFiltro);
    connect(m_modelo, &OrdenesTableModel::seleccionModificada, this, &OrdenesTableScreen::_tomarVistas);
    setObjectName(QStringLiteral("OrdenesTableScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    // The four builders create the widgets that _aplicarFiltro(), _actualizarRecaudacion() and
    // _actualizarRepartidores() use at the end of this constructor. The order of the calls is also
    // the order on the page, top to bottom.
    layout->addWidget(_buildHeader());
    layout->addWidget(_buildFranjaRepartidores());
    layout->addWidget(_buildBarraAcciones());
    layout->addWidget(_buildFiltrosEstado());

    m_tabla = new QTableView(this);
    m_tabla->setObjectName(QStringLiteral("tablaOrdenes"));
    m_tabla->setModel(m_modelo);
    // setItemDelegate() does not take ownership, so the table is given as the delegate's parent to
    // have it deleted along with it.
    m_delegado = new OrdenesTableDelegate(m_tabla);
    m_tabla->setItemDelegate(m_delegado);
    // The view's own selection is off because the ticked orders are kept in the model by id. That
    // way they survive a new filter or a reload, where row numbers would point at other orders.
    m_tabla->setSelectionMode(QAbstractItemView::NoSelection);
    m_tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabla->setFocusPolicy(Qt::NoFocus);
    m_tabla->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_tabla->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_tabla->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tabla->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tabla->setTextElideMode(Qt::ElideRight);
    m_tabla->setWordWrap(false);
    m_tabla->setShowGrid(false);
    // With tracking on, mouse moves are reported with no button held; otherwise hovering over a
    // cell would send nothing.
    m_tabla->setMouseTracking(true);
    m_tabla->verticalHeader()->hide();
    // Fixed heights: the view never measures 10,000 rows.
    m_tabla->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tabla->verticalHeader()->setDefaultSectionSize(44);
    QHeaderView *cabecera = m_tabla->horizontalHeader();
    cabecera->setSectionResizeMode(QHeaderView::Interactive);
    cabecera->setHighlightSections(false);
    cabecera->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // 2,000 logical pixels in all (at least 1,850); the last column takes what a wider page adds. The state's
    // column holds "EN REPARTO · ATRASADO" whole.
    const int anchos[OrdenesTableModel::NumColumnas] = {48, 110, 210, 215, 80, 200, 170, 170, 220, 120, 130, 175, 152};
    // The widths stand in the order of OrdenesTableModel::Columna. A column added to the enum
    // without a width here would get 0 from the array's initialisation and be invisible. The model
    // must already be set, since a header has no sections to size before that.
    for (int c = 0; c < OrdenesTableModel::NumColumnas; ++c)
        m_tabla->setColumnWidth(c, anchos[c]);
    cabecera->setStretchLastSection(true);
    // Colours through the palette, not a style sheet: a style sheet on the view would route every cell of every
    // repaint through the slower style-sheet style.
    QPalette paleta = m_tabla->palette();
    paleta.setColor(QPalette::Base, Qt::white);
    paleta.setColor(QPalette::Window, Qt::white);
    m_tabla->setPalette(paleta);
    m_tabla->setFrameShape(QFrame::Box);
    // The sheet is set on the header alone, so the cells below it keep the plain style.
    cabecera->setStyleSheet(QStringLiteral("QHeaderView::section { background: #F5F5F5; border: none;"
                                           " border-bottom: 1px solid #E0E0E0; padding: 8px; font-weight: bold; }"));
    layout->addWidget(m_tabla, 1);

    connect(m_delegado, &OrdenesTableDelegate::seleccionPulsada, this, &OrdenesTableScreen::_toggleSeleccionOrden);
    connect(m_delegado, &OrdenesTableDelegate::accionPulsada, this, &OrdenesTableScreen::_alPulsarAccionFila);

    // First draw with no orders: it creates the state chips and sets the counter and the bar to
    // their empty state. The tenant load comes last, so whatever it reaches finds the widgets in
    // place.
    _aplicarFiltro();
    _actualizarRecaudacion();
    _actualizarRepartidores();
    _loadCurrentTenantId();
}

OrdenesTableScreen::~OrdenesTableScreen() {
    if (m_timerRepartidoresActivos)
        m_timerRepartidoresActivos->stop();
    // The channel's callbacks capture this page, so it has to be removed before the page is gone.
    if (m_canalRealtime)
        supabase().removeChannel(m_canalRealtime);
    // Waiting coroutines of this page resume and end (their page is gone).
    for (auto &espera : m_esperasCarga)
        espera.second.complete(false);
}

// ---------------------------------------------------------------------------------------------------------------
// Start-up and loading

PageTask<> OrdenesTableScreen::_loadCurrentTenantId() {
    // With no signed-in user nothing is started: no load, no timer and no channel, and the table
    // stays empty.
    if (!CurrentUser::authId())
        co_return;
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    if (!usuario.ok()) {
        _mostrarMensaje(QStringLiteral("Error al cargar información de la empresa"));
        co_return;
    }
    // Setting the tenant is what opens the loaders, each of which returns at once while it is
    // missing.
    m_tenantId = usuario.usuario.tenantId;
    // An empty name stays empty in the creator name (only a missing one becomes "Usuario Desconocido").
    m_nombreUsuario = usuario.usuario.nombreGuardado();
    // An empty e-mail is stored as missing, so code that reads it has a single "not known" case to
    // handle. The role below is treated alike.
    m_emailUsuario = usuario.usuario.email.isEmpty() ? std::nullopt : std::optional<QString>(usuario.usuario.email);
    const std::optional<QString> rol =
        usuario.usuario.rol.isEmpty() ? std::nullopt : std::optional<QString>(usuario.usuario.rol);
    // Awaited before the loads start, so the creator name is already settled when the first orders
    // can be shown and acted on.
    const QString creadoPor = co_await NombreCreadoPor::determinar(m_tenantId, rol, m_nombreUsuario);
    m_nombreCreadoPor = creadoPor;

    // None of these is awaited, so they run side by side and a slow order load does not hold back
    // the couriers or the channel. The order load asks for the day's collection as well; the
    // request number in _cargarRecaudacionActual() settles which answer is drawn.
    _cargarOrdenes();
    _cargarRepartidores();
    _cargarRecaudacionActual();
    _cargarRepartidoresActivos();
    _iniciarTimerRepartidoresActivos();
    _configurarRealtime();
}

// Finishes when a load that started after this call has ended, and runs at most one load at a
// time. Requests made during a load share the next one: with load 1 running, requests 2 and 3
// raise m_cargasPedidas to 3, the runner then takes hasta = 3, and one more load answers both.
// Three requests cost two loads.
PageTask<> OrdenesTableScreen::_cargarOrdenes() {
    if (!m_tenantId)
        co_return;
    const quint64 pedido = ++m_cargasPedidas;
    if (!m_cargando)
        _ejecutarCargas();
    // Checked after the runner has been started, because a load that ends without suspending has
    // already served this number. A wait added then would find nobody to complete it until some
    // later load.
    if (m_cargasServidas >= pedido)
        co_return;
    Completion<bool> hecha;
    m_esperasCarga.emplace_back(pedido, hecha);
    co_await hecha;
}

// The single runner behind _cargarOrdenes(). m_cargando keeps a second one from starting, and the
// loop goes on until the served number has caught up with the requested one.
PageTask<> OrdenesTableScreen::_ejecutarCargas() {
    m_cargando = true;
    while (m_cargasServidas < m_cargasPedidas) {
        // Every request made until now is served by this load; those made while it runs wait for the next.
        const quint64 hasta = m_cargasPedidas;
        co_await _cargaUnica();
        // A load that failed counts as served too, since _cargaUnica() shows its message and
        // returns normally. Waiting callers go on, and the loop does not repeat a failed load by
        // itself.
        m_cargasServidas = hasta;
        ++m_cargasEjecutadas;
        std::vector<std::pair<quint64, Completion<bool>>> pendientes;
        for (auto &espera : m_esperasCarga) {
            if (espera.first <= hasta)
                espera.second.complete(true);
            else
                pendientes.push_back(espera);
        }
        m_esperasCarga = std::move(pendientes);
        Q_EMIT ordenesCargadas();
    }
    m_cargando = false;
}

// One pass: read the orders, show them, move those with a scheduled departure today, then mark the
// overdue ones. The rows are drawn before the two later steps, so the user does not wait for them.
PageTask<> OrdenesTableScreen::_cargaUnica() {
    // _cargarOrdenes() has checked that the tenant is set; the local copy then serves the whole
    // pass across its awaits.
    const QString tenantId = *m_tenantId;
    // Not awaited: the collection box refreshes beside the orders, and its failure or delay does
    // not touch the table.
    _cargarRecaudacionActual();
    Log::progress(lcOrdenesTabla(), QStringLiteral("Cargando órdenes de la empresa"));
    const CargaOrdenes carga = co_await OrdenesEmpresaService::cargarOrdenes(tenantId);
    // On an error the model is left alone, so the orders of the previous load stay on screen under
    // the message.
    if (carga.error) {
        _mostrarMensaje(QStringLiteral("Error al cargar órdenes: ") + *carga.error);
        co_return;
    }
    // The model's orders and the raw rows in m_leidas come from the same read and are replaced
    // together. Later writes are checked against m_leidas, so replacing one without the other
    // would compare an order with a row from another read.
    m_modelo->setOrdenes(carga.ordenes);
    m_leidas = carga.leidas;
    _aplicarFiltro();

    // The result is only counted for the log here; the rows already drawn keep the state they were
    // read with.
    const MovimientoOrdenes movimiento = co_await SalidasProgramadasService::moverSiHoyEsDiaDeSalida(tenantId);
    if (movimiento.movidas > 0)
        Log::success(
            lcOrdenesTabla(),
            QStringLiteral("%1 órdenes pasan a EN TRANSITO por salida programada hoy").arg(movimiento.movidas));
    // Each marking expects what this load read of the order (its estimated moment among it).
    const QHash<QString, QJsonObject> juzgadas = m_leidas;
    // juzgadas is a copy, so what was judged stays fixed while other code may change m_leidas
    // during the await. That is also why the ids are looked up again below and may be missing.
    const QStringList marcadas =
        co_await OrdenesAtrasadasService::marcarAtrasadas(m_modelo->ordenes(), juzgadas, tenantId, appClock().now());
    if (!marcadas.isEmpty()) {
        const QJsonObject atrasado{{QStringLiteral("estado"), EstadoOrden::Atrasado}};
        for (const QString &id : marcadas) {
            // Brings the model, and below it the raw row, to the state just marked without another
            // read. The table shows it at the _aplicarFiltro() after the loop, once for all the
            // marked orders.
            m_modelo->setEstado(id, EstadoOrden::Atrasado);
            if (auto leida = m_leidas.find(id); leida != m_leidas.end())
                leida->insert(QStringLiteral("estado"), EstadoOrden::Atrasado);
            // A ticked row this table just marked: the user saw it late already, and the marking was written over
            // exactly what he saw, so his selection holds it as marked.
            const auto vista = m_vistas.find(id);
            // esperado() is asked twice for the same kind of write: once with the row as the user
            // saw it, once with the row as it was judged. If the answers differ, the order changed
            // in between, and the seen copy keeps its old state instead of taking on a change the
            // user never saw.
            const DecisionOrden::Escritura marca = DecisionOrden::Escritura::MarcaAtraso;
            if (vista != m_vistas.end() && DecisionOrden::esperado(marca, *vista, atrasado) ==
                                               DecisionOrden::esperado(marca, juzgadas.value(id), atrasado))
                vista->insert(QStringLiteral("estado"), EstadoOrden::Atrasado);
        }
        _aplicarFiltro();
    }
}

// Reads the company's users and keeps the couriers among them. The choice is made here and not in
// the query, because the role is compared without regard to case and a missing courier type has to
// count as a match.
PageTask<> OrdenesTableScreen::_cargarRepartidores() {
    if (!m_tenantId)
        co_return;
    try {
        const QJsonArray filas = co_await supabase()
                                     .from(QStringLiteral("usuarios"))
                                     .select(QStringLiteral("id, nombre, email, rol, foto_perfil, tipo_repartidor"))
                                     .eq(QStringLiteral("tenant_id"), *m_tenantId);
        QJsonArray repartidores;
        for (const QJsonValue &valor : filas) {
            const QJsonObject fila = valor.toObject();
            const QJsonValue tipo = fila.value(QLatin1String("tipo_repartidor"));
            const bool esRepartidor =
                ServiceText::ofValue(fila.value(QLatin1String("rol"))).toUpper() == QLatin1String("REPARTIDOR");
            // A null or absent type passes, as does exactly "REPARTIDOR"; this comparison, unlike
            // the role's, is case-sensitive. So role "repartidor" with a null type is kept, while
            // the same role with any other type text is left out.
            const bool tipoRepartidor =
                tipo.isNull() || tipo.isUndefined() || ServiceText::ofValue(tipo) == QLatin1String("REPARTIDOR");
            if (esRepartidor && tipoRepartidor)
                repartidores.append(fila);
        }
        // Assigned only once the whole answer has been sorted, so a failed request leaves the
        // former list in use.
        m_repartidores = repartidores;
    } catch (const std::exception &e) {
        Log::error(lcOrdenesTabla(), QStringLiteral("Error al cargar repartidores: %1").arg(ServiceText::forLog(e)));
    }
}

// Loads the amount collected and shows the spinner meanwhile. Several requests may be out at once,
// since every order load sends one, and only the newest may write to the screen.
PageTask<> OrdenesTableScreen::_cargarRecaudacionActual() {
    if (!m_tenantId)
        co_return;
    const quint64 pedido = ++m_pedidoRecaudacion;
    m_cargandoRecaudacion = true;
    _actualizarRecaudacion();
    const Recaudacion recaudacion = co_await RecaudacionService::cargarRecaudacionActual(*m_tenantId);
    // With requests 4 and 5 out, the answer to 4 finds the counter at 5 and is dropped, even if it
    // arrives last. The spinner stays until 5 answers, as the flag is cleared only past this test.
    if (pedido != m_pedidoRecaudacion)
        co_return; // a newer request answers for the screen
    m_totalRecaudado = recaudacion.total;
    m_textoRecaudado = recaudacion.texto();
    m_cantidadOrdenesRecaudadas = recaudacion.cantidadOrdenes;
    m_cargandoRecaudacion = false;
    _actualizarRecaudacion();
    Q_EMIT recaudacionActualizada();
}

PageTask<> OrdenesTableScreen::_cargarRepartidoresActivos() {
    if (!m_tenantId)
        co_return;
    // The same newest-wins numbering, with a counter of its own. The timer asks every 10 seconds,
    // so a slow answer can still be on its way when the next request leaves, and must not
    // overwrite the fresher one.
    const quint64 pedido = ++m_pedidoEnLinea;
    const RepartidoresEnLinea enLinea = co_await RepartidoresEnLineaService::cargar(*m_tenantId);
    if (pedido != m_pedidoEnLinea)
        co_return;
    m_enLinea = enLinea;
    _actualizarRepartidores();
    Q_EMIT repartidoresActualizados();
}

// Polls the couriers online every 10 seconds. Calling it again replaces the timer, so two never
// poll side by side.
void OrdenesTableScreen::_iniciarTimerRepartidoresActivos() {
    if (m_timerRepartidoresActivos) {
        m_timerRepartidoresActivos->stop();
        m_timerRepartidoresActivos->deleteLater();
    }
    m_timerRepartidoresActivos = new ClockTimer(this);
    m_timerRepartidoresActivos->setInterval(10s);
    connect(m_timerRepartidoresActivos, &ClockTimer::timeout, this, [this] {
        if (m_tenantId)
            _cargarRepartidoresActivos();
    });
    m_timerRepartidoresActivos->start();
}

// Opens the channel that reports changes to this company's orders. The retry after a timeout calls
// it again, so a channel already held is removed first; otherwise each change would be reported
// twice.
void OrdenesTableScreen::_configurarRealtime() {
    if (!m_tenantId)
        return;
    if (m_canalRealtime)
        supabase().removeChannel(m_canalRealtime);
    const QString tenantId = *m_tenantId;
    try {
        RealtimeChannel *canal = supabase().channel(QStringLiteral("ordenes_changes_") + tenantId, this);
        const auto alCambiar = [this](const PostgresChangePayload &payload) { _alCambiarOrden(payload); };
        // Updates and inserts are listened for, both limited to this tenant's rows; deletions are
        // not subscribed to.
        canal
            ->onPostgresChanges(PostgresChangeEvent::Update, QStringLiteral("ordenes"),
                                ChangeFilter::eq(QStringLiteral("tenant_id"), tenantId), alCambiar)
            .onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("ordenes"),
                               ChangeFilter::eq(QStringLiteral("tenant_id"), tenantId), alCambiar)
            .subscribe(
                [this](RealtimeSubscribeStatus status, const QString &error) { _alCambiarEstadoCanal(status, error); });
        m_canalRealtime = canal;
        ++m_suscripciones;
    } catch (const std::exception &e) {
        Log::error(lcOrdenesTabla(),
                   QStringLiteral("Error configurando el canal de órdenes: %1").arg(ServiceText::forLog(e)));
    }
}

// Decides what a reported change costs: nothing when it is the echo of our own bulk write, a
// reload put off to the end when a bulk run is under way, and an immediate reload otherwise. The
// payload never goes into the table; it only supplies the id and the log text.
void OrdenesTableScreen::_alCambiarOrden(const PostgresChangePayload &payload) {
    ++m_eventosRecibidos;
    QString id = ServiceText::ofValue(payload.newRecord.value(QLatin1String("id")));
    if (id.isEmpty())
        id = ServiceText::ofValue(payload.oldRecord.value(QLatin1String("id")));
    // m_ecos holds, per order id, how many events are still expected from our own writes. With a
    // count of 2, the first event leaves 1, the second reaches 0 and removes the entry, and a
    // third is taken as somebody else's change and reloads.
    if (auto eco = m_ecos.find(id); eco != m_ecos.end()) {
        // An echo of a bulk run's own write, which the run's reload has read or will read.
        if (--eco.value() <= 0)
            m_ecos.erase(eco);
        // An echo that arrives after the run has ended is just swallowed; during the run it also
        // asks for the closing reload.
        if (m_lotesEnCurso > 0)
            m_cargaTrasLote = true;
        return;
    }
    if (m_lotesEnCurso > 0) {
        // A bulk run reloads once when it ends; its own changes (and any other) wait for that.
        m_cargaTrasLote = true;
        return;
    }
    Log::info(lcOrdenesTabla(),
              QStringLiteral("Cambio en órdenes (%1): orden %2, estado %3 (antes %4)")
                  .arg(payload.eventType, ServiceText::ofValue(payload.newRecord.value(QLatin1String("numero_orden"))),
                       ServiceText::ofValue(payload.newRecord.value(QLatin1String("estado"))),
                       ServiceText::ofValue(payload.oldRecord.value(QLatin1String("estado")))));
    // Not awaited, and cheap in a burst: ten changes arriving during one load are all served by
    // the single load after it.
    _cargarOrdenes();
}

// Logs the channel's state. A timeout is the one case in which the page itself tries again; an
// error or a closed channel is only logged here.
void OrdenesTableScreen::_alCambiarEstadoCanal(RealtimeSubscribeStatus status, const QString &error) {
    switch (status) {
    case RealtimeSubscribeStatus::Subscribed:
        Log::success(lcOrdenesTabla(), QStringLiteral("Canal de órdenes suscrito"));
        break;
    case RealtimeSubscribeStatus::TimedOut:
        Log::warning(lcOrdenesTabla(), QStringLiteral("El canal de órdenes no respondió; nuevo intento en 2 s"));
        // The channel is captured so that the retry can tell, two seconds later, whether it is
        // still wanted. If another channel has taken its place or this one has begun to deliver,
        // nothing is done; reconfiguring then would drop a working subscription.
        ClockTimer::singleShot(2s, this, [this, canal = m_canalRealtime] {
            if (canal && canal == m_canalRealtime && !canal->delivering())
                _configurarRealtime();
        });
        break;
    case RealtimeSubscribeStatus::ChannelError:
        Log::error(lcOrdenesTabla(), QStringLiteral("Error en el canal de órdenes: %1").arg(error));
        break;
    case RealtimeSubscribeStatus::Closed:
        Log::warning(lcOrdenesTabla(), QStringLiteral("Canal de órdenes cerrado"));
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing

QWidget *OrdenesTableScreen::_buildHeader() {
    // The title, the search and the day's collection lead; the actions follow them, or stand on a line of their own
    // under them where the page is too narrow for one line.
    auto *fila = new QWidget;
    // Neither this row nor the buttons' row has a parent yet; both are handed to the HeaderRow at
    // the end, which places them.
    auto *layout = new QHBoxLayout(fila);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kEspacioCabecera);

    auto *titulo = new QLabel(QStringLiteral("Órdenes"), fila);
    titulo->setObjectName(QStringLiteral("tituloOrdenes"));
    titulo->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; color: #212121;"));
    layout->addWidget(titulo);

    m_busqueda = new QLineEdit(fila);
    m_busqueda->setObjectName(QStringLiteral("busquedaOrdenes"));
    m_busqueda->setPlaceholderText(QStringLiteral("Buscar"));
    m_busqueda->addAction(Icons::icon(QStringLiteral("search"), QColor(0x75, 0x75, 0x75), 18),
                          QLineEdit::LeadingPosition);
    // It takes what the row has left; its minimum lets the actions stay beside it in the default window (1280 wide,
    // with the menu).
    m_busqueda->setMinimumWidth(150);
    m_busqueda->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #D0D0D0; border-radius: 8px;"
                                             " padding: 6px; background: white; }"));
    // Filters at every keystroke. It works on the orders already loaded, so typing sends no
    // request.
    connect(m_busqueda, &QLineEdit::textChanged, this, [this] { _aplicarFiltro(); });
    layout->addWidget(m_busqueda, 1);

    auto *caja = new QFrame(fila);
    caja->setObjectName(QStringLiteral("cajaRecaudacion"));
    caja->setStyleSheet(QStringLiteral("#cajaRecaudacion { background: #E8F5E9; border-radius: 8px; }"));
    auto *cajaLayout = new QHBoxLayout(caja);
    cajaLayout->setContentsMargins(10, 4, 12, 4);
    auto *icono = new QLabel(caja);
    icono->setPixmap(Icons::crisp(QStringLiteral("money"), QColor(0x2E, 0x7D, 0x32), 22, devicePixelRatioF()));
    cajaLayout->addWidget(icono);
    m_recaudacionStack = new QStackedWidget(caja);
    auto *spinner = new Spinner(m_recaudacionStack, 20, QColor(0x2E, 0x7D, 0x32));
    spinner->setObjectName(QStringLiteral("recaudacionCargando"));
    auto *valores = new QWidget(m_recaudacionStack);
    m_recaudacionValores = new QGridLayout(valores);
    m_recaudacionValores->setContentsMargins(0, 0, 0, 0);
    m_recaudacionValores->setSpacing(0);
    m_recaudacionTotal = new QLabel(valores);
    m_recaudacionTotal->setObjectName(QStringLiteral("recaudacionTotal"));
    m_recaudacionTotal->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; color: #1B5E20;"));
    m_recaudacionCantidad = new QLabel(valores);
    m_recaudacionCantidad->setObjectName(QStringLiteral("recaudacionCantidad"));
    m_recaudacionCantidad->setStyleSheet(QStringLiteral("font-size: 11px; color: #388E3C;"));
    m_recaudacionValores->addWidget(m_recaudacionTotal, 0, 0);
    m_recaudacionValores->addWidget(m_recaudacionCantidad, 1, 0);
    // The order matters: the values become page 0 and the spinner page 1, and
    // _actualizarRecaudacion() picks between them by those numbers.
    m_recaudacionStack->addWidget(valores);
    m_recaudacionStack->addWidget(spinner);
    cajaLayout->addWidget(m_recaudacionStack);
    layout->addWidget(caja);

    auto *botones = new QWidget;
    auto *acciones = new QHBoxLayout(botones);
    acciones->setContentsMargins(0, 0, 0, 0);
    acciones->setSpacing(kEspacioCabecera);
    auto *salidas = nuevoBoton(QStringLiteral("Salidas Programadas"), QStringLiteral("calendar"),
                               QColor(0x7B, 0x1F, 0xA2), botones);
    salidas->setObjectName(QStringLiteral("botonSalidasProgramadas"));
    connect(salidas, &QPushButton::clicked, this, [this] { _abrirSalidasProgramadas(); });
    acciones->addWidget(salidas);
    auto *historial =
        nuevoBoton(QStringLiteral("Historial"), QStringLiteral("history"), QColor(0x45, 0x5A, 0x64), botones);
    historial->setObjectName(QStringLiteral("botonHistorial"));
    connect(historial, &QPushButton::clicked, this, &OrdenesTableScreen::_abrirHistorial);
    acciones->addWidget(historial);
    auto *crear = nuevoBoton(QStringLiteral("Crear Orden"), QStringLiteral("add"), Palette::kAzul, botones);
    crear->setObjectName(QStringLiteral("botonCrearOrden"));
    connect(crear, &QPushButton::clicked, this, [this] { _abrirCrearOrden(); });
    acciones->addWidget(crear);
    return new HeaderRow(fila, botones, kEspacioCabecera, this);
}

// Builds the fixed part of the courier strip: three chips, a label and an empty list that
// _actualizarRepartidores() fills.
QWidget *OrdenesTableScreen::_buildFranjaRepartidores() {
    auto *fila = new QWidget;
    auto *layout = new QHBoxLayout(fila);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QList<std::pair<QString, QString>> chips{{QStringLiteral("todos"), QStringLiteral("Todos")},
                                                   {QStringLiteral("en_linea"), QStringLiteral("En línea")},
                                                   {QStringLiteral("offline"), QStringLiteral("Offline")}};
    for (const auto &par : chips) {
        const QString clave = par.first;
        const QString texto = par.second;
        QPushButton *chip = nuevoChip(texto, QStringLiteral("chipRepartidores_") + clave, Palette::kVerde, fila);
        // The click only redraws from the last answer held in m_enLinea; fresh data comes with the
        // timer.
        connect(chip, &QPushButton::clicked, this, [this, clave] {
            m_filtroRepartidores = clave;
            _actualizarRepartidores();
        });
        m_chipsRepartidores.insert(clave, chip);
        layout->addWidget(chip);
    }
    m_etiquetaRepartidores = new QLabel(fila);
    m_etiquetaRepartidores->setObjectName(QStringLiteral("etiquetaRepartidores"));
    m_etiquetaRepartidores->setStyleSheet(QStringLiteral("font-weight: bold; color: #424242;"));
    layout->addWidget(m_etiquetaRepartidores);
    // The couriers get a widget and layout of their own, so a redraw can empty that layout without
    // touching the chips and the label beside it.
    m_listaRepartidores = new QWidget(fila);
    m_listaRepartidores->setObjectName(QStringLiteral("listaRepartidores"));
    m_listaRepartidoresLayout = new QHBoxLayout(m_listaRepartidores);
    m_listaRepartidoresLayout->setContentsMargins(0, 0, 0, 0);
    m_listaRepartidoresLayout->setSpacing(14);
    layout->addWidget(m_listaRepartidores);
    layout->addStretch(1);
    // The list is still empty when filaDesplazable() measures the row, and the height is fixed
    // from then on. The minimum reserves the room for the couriers' names that come later.
    fila->setMinimumHeight(34);
    return filaDesplazable(fila, this);
}

QWidget *OrdenesTableScreen::_buildBarraAcciones() {
    auto *fila = new QWidget(this);
    auto *layout = new QHBoxLayout(fila);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_seleccionarTodo = new QCheckBox(QStringLiteral("Seleccionar todo"), fila);
    m_seleccionarTodo->setObjectName(QStringLiteral("seleccionarTodo"));
    // The page owns the tick's state: a click asks, the page answers.
    connect(m_seleccionarTodo, &QCheckBox::clicked, this, [this] { _toggleSeleccionarTodo(); });
    layout->addWidget(m_seleccionarTodo);

    m_menuAcciones = new QToolButton(fila);
    m_menuAcciones->setObjectName(QStringLiteral("menuAcciones"));
    m_menuAcciones->setPopupMode(QToolButton::InstantPopup);
    m_menuAcciones->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_menuAcciones->setMinimumWidth(220);
    m_menuAcciones->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid #D0D0D0; border-radius: 6px;"
                                                 " padding: 6px 10px; background: white; }"
                                                 "QToolButton:disabled { color: #BDBDBD; background: #F5F5F5; }"));
    // Refilled each time it opens, because the date action's text and the choice between courier
    // and collector depend on what is ticked at that moment.
    m_menu = new QMenu(m_menuAcciones);
    m_menu->setObjectName(QStringLiteral("menuAccionesLista"));
    connect(m_menu, &QMenu::aboutToShow, this, &OrdenesTableScreen::_llenarMenuAcciones);
    m_menuAcciones->setMenu(m_menu);
    layout->addWidget(m_menuAcciones);

    m_textoAccion = new QLabel(fila);
    m_textoAccion->setObjectName(QStringLiteral("textoAccion"));
    m_textoAccion->setStyleSheet(QStringLiteral("color: #1565C0; font-weight: bold;"));
    layout->addWidget(m_textoAccion);

    m_ejecutar = new QToolButton(fila);
    m_ejecutar->setObjectName(QStringLiteral("ejecutarAccion"));
    m_ejecutar->setIcon(Icons::icon(QStringLiteral("play"), Palette::kVerde, 20));
    m_ejecutar->setToolTip(QStringLiteral("Ejecutar acción"));
    connect(m_ejecutar, &QToolButton::clicked, this, &OrdenesTableScreen::_ejecutarAccion);
    layout->addWidget(m_ejecutar);
    layout->addStretch(1);
    // Filled once now as well, since aboutToShow comes only when the menu is opened.
    _llenarMenuAcciones();
    return fila;
}

QWidget *OrdenesTableScreen::_buildFiltrosEstado() {
    auto *caja = new QWidget(this);
    auto *columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);

    auto *primera = new QHBoxLayout;
    auto *texto = new QLabel(QStringLiteral("Filtrar por estado:"), caja);
    texto->setStyleSheet(QStringLiteral("font-weight: bold; color: #424242;"));
    primera->addWidget(texto);
    m_chipsTipo = new QWidget(caja);
    auto *tipos = new QHBoxLayout(m_chipsTipo);
    tipos->setContentsMargins(0, 0, 0, 0);
    // No value means both kinds, which is how Filtro::tipoOrden reads it.
    const QList<std::pair<QString, std::optional<QString>>> chipsTipo{
        {QStringLiteral("TODAS"), std::nullopt},
        {QStringLiteral("ENVÍOS"), TipoOrden::Envio},
        {QStringLiteral("RECOGIDAS"), TipoOrden::Recogida}};
    for (const auto &par : chipsTipo) {
        const QString textoChip = par.first;
        const std::optional<QString> tipo = par.second;
        QPushButton *chip =
            nuevoChip(textoChip, QStringLiteral("chipTipo_") + textoChip, QColor(0x5E, 0x35, 0xB1), m_chipsTipo);
        // The state goes back to "TODAS" because the state chips change with the kind: "EN CAMINO"
        // exists for pickups only, and kept after a switch to shipments it would filter by a chip
        // no longer on screen. The selection is emptied so that no order hidden by the switch
        // stays ticked for a bulk action. Both come before _aplicarFiltro(), which draws the
        // counter and the bar from them.
        connect(chip, &QPushButton::clicked, this, [this, tipo] {
            m_filtroTipoOrden = tipo;
            m_filtroEstado = QStringLiteral("TODAS");
            m_modelo->setSeleccion({});
            m_todasSeleccionadas = false;
            _aplicarFiltro();
        });
        m_chipTipo.insert(textoChip, chip);
        tipos->addWidget(chip);
    }
    primera->addWidget(m_chipsTipo);
    primera->addStretch(1);
    m_contador = new QLabel(caja);
    m_contador->setObjectName(QStringLiteral("contadorOrdenes"));
    m_contador->setStyleSheet(QStringLiteral("color: #616161; font-weight: bold;"));
    primera->addWidget(m_contador);
    columna->addLayout(primera);

    m_chipsEstado = new QWidget;
    m_chipsEstadoLayout = new QHBoxLayout(m_chipsEstado);
    m_chipsEstadoLayout->setContentsMargins(0, 0, 0, 0);
    m_chipsEstadoLayout->setSpacing(8);
    // The state chips are created later, by _actualizarFiltros(), but filaDesplazable() fixes the
    // height now. A sample button with the same style gives the height to reserve; it has no
    // parent, so it is deleted by hand.
    auto *muestra = new QPushButton(QStringLiteral("TODAS"));
    muestra->setStyleSheet(estiloChip(Palette::kAzul));
    const int alto = muestra->sizeHint().height();
    delete muestra;
    m_chipsEstado->setMinimumHeight(alto);
    columna->addWidget(filaDesplazable(m_chipsEstado, caja));
    return caja;
}

// The one path by which filter, orders or time reach the rows. It gathers the page's filter, lets
// the model work out the rows at the process clock's time, and then redraws the chips, the counter
// and the bar, which read the model's result and so must come after it.
void OrdenesTableScreen::_aplicarFiltro() {
    OrdenesTabla::Filtro filtro;
    filtro.tipoOrden = m_filtroTipoOrden;
    filtro.estado = m_filtroEstado;
    filtro.busqueda = m_busqueda->text();
    m_modelo->aplicarFiltro(filtro, appClock().now());
    _actualizarFiltros();
    _actualizarBarraAcciones();
}

void OrdenesTableScreen::_actualizarRecaudacion() {
    m_recaudacionStack->setCurrentIndex(m_cargandoRecaudacion ? 1 : 0);
    m_recaudacionTotal->setText(m_textoRecaudado);
    // Amounts in two currencies take a line each, a little smaller, with the count beside them: the box keeps
    // the row's height and its width stays that of one amount.
    const bool variasMonedas = m_textoRecaudado.contains(QLatin1Char('\n'));
    m_recaudacionTotal->setStyleSheet(
        QStringLiteral("font-weight: bold; font-size: %1px; color: #1B5E20;").arg(variasMonedas ? 13 : 15));
    // The label moves between two cells, beside the amounts (row 0, column 1) or under the single
    // amount (row 1, column 0). It is taken out of the layout first so that it never holds both.
    m_recaudacionValores->removeWidget(m_recaudacionCantidad);
    if (variasMonedas)
        m_recaudacionValores->addWidget(m_recaudacionCantidad, 0, 1, Qt::AlignVCenter);
    else
        m_recaudacionValores->addWidget(m_recaudacionCantidad, 1, 0);
    m_recaudacionCantidad->setContentsMargins(variasMonedas ? 8 : 0, 0, 0, 0);
    m_recaudacionCantidad->setText(QString::number(m_cantidadOrdenesRecaudadas) + QStringLiteral(" ordenes"));
}

// Redraws the strip from m_enLinea and the chosen chip, and passes the names of those online to
// the model for the dots in the table.
void OrdenesTableScreen::_actualizarRepartidores() {
    for (auto it = m_chipsRepartidores.cbegin(); it != m_chipsRepartidores.cend(); ++it)
        it.value()->setChecked(it.key() == m_filtroRepartidores);
    if (m_filtroRepartidores == QLatin1String("en_linea"))
        m_etiquetaRepartidores->setText(QStringLiteral("Repartidores en línea:"));
    else if (m_filtroRepartidores == QLatin1String("offline"))
        m_etiquetaRepartidores->setText(QStringLiteral("Repartidores offline:"));
    else
        m_etiquetaRepartidores->setText(QStringLiteral("Repartidores:"));

    // Two sets because the two users of it look couriers up differently: the strip by id, the
    // table by the name its courier tag shows.
    QSet<QString> activosPorId;
    QSet<QString> activosPorNombre;
    for (const RepartidorEnLinea &r : std::as_const(m_enLinea.activos)) {
        activosPorId.insert(r.id);
        activosPorNombre.insert(r.nombre);
    }
    // Given all the active couriers whichever chip is chosen, and before the early return for an
    // empty list, so the strip's filter does not change the table's dots.
    m_modelo->setRepartidoresActivos(activosPorNombre);

    QList<RepartidorEnLinea> lista;
    if (m_filtroRepartidores == QLatin1String("en_linea"))
        lista = m_enLinea.activos;
    else if (m_filtroRepartidores == QLatin1String("offline"))
        lista = m_enLinea.offline;
    else
        lista = m_enLinea.activos + m_enLinea.offline;

    // The list is rebuilt from nothing at each call: takeAt(0) until the layout is empty, deleting
    // the widget as well as its layout item, since taking an item out does not delete the widget.
    while (QLayoutItem *item = m_listaRepartidoresLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (lista.isEmpty()) {
        QString cual = QStringLiteral("registrados");
        if (m_filtroRepartidores == QLatin1String("en_linea"))
            cual = QStringLiteral("en línea");
        else if (m_filtroRepartidores == QLatin1String("offline"))
            cual = QStringLiteral("offline");
        auto *vacio = new QLabel(QStringLiteral("No hay repartidores ") + cual, m_listaRepartidores);
        vacio->setObjectName(QStringLiteral("sinRepartidores"));
        vacio->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
        m_listaRepartidoresLayout->addWidget(vacio);
        vacio->show();
        return;
    }
    for (const RepartidorEnLinea &r : std::as_const(lista)) {
        const bool activo = activosPorId.contains(r.id);
        auto *item = new QWidget(m_listaRepartidores);
        item->setObjectName(QStringLiteral("repartidorEnFranja"));
        item->setProperty("repartidorId", r.id);
        item->setProperty("enLinea", activo);
        auto *itemLayout = new QHBoxLayout(item);
        itemLayout->setContentsMargins(0, 0, 0, 0);
        itemLayout->setSpacing(5);
        auto *punto = new QLabel(item);
        punto->setObjectName(QStringLiteral("puntoRepartidor"));
        punto->setFixedSize(10, 10);
        punto->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;")
                                 .arg((activo ? Palette::kVerde : Palette::kRojo500).name()));
        itemLayout->addWidget(punto);
        auto *nombre = new QLabel(r.nombre, item);
        nombre->setStyleSheet(activo ? QStringLiteral("color: #212121; font-weight: bold;")
                                     : QStringLiteral("color: #757575;"));
        itemLayout->addWidget(nombre);
        m_listaRepartidoresLayout->addWidget(item);
        item->show();
    }
}

// Brings the chips and the counter into line with the loaded orders, the filter and the selection.
// Which chips appear depends on all the loaded orders and not on the visible rows; otherwise a
// filter that hides the pickups would also take away the chip that brings them back.
void OrdenesTableScreen::_actualizarFiltros() {
    bool hayRecogidas = false;
    bool hayEnvios = false;
    for (const Orden &orden : m_modelo->ordenes()) {
        if (orden.esRecogida())
            hayRecogidas = true;
        else
            hayEnvios = true;
        // Both answers are known, so the rest of a long list need not be read.
        if (hayRecogidas && hayEnvios)
            break;
    }
    // With a single kind loaded there is nothing to choose between, and the kind chips are hidden.
    m_chipsTipo->setVisible(hayRecogidas && hayEnvios);
    // The keys must match the texts given in _buildFiltrosEstado() to the letter: value() returns
    // a null pointer for an unknown key, and it is used without a check.
    m_chipTipo.value(QStringLiteral("TODAS"))->setChecked(!m_filtroTipoOrden);
    m_chipTipo.value(QStringLiteral("ENVÍOS"))->setChecked(m_filtroTipoOrden == TipoOrden::Envio);
    m_chipTipo.value(QStringLiteral("RECOGIDAS"))->setChecked(m_filtroTipoOrden == TipoOrden::Recogida);

    // With nothing ticked it reads "20 encontradas"; with three ticked, "3 de 20 seleccionadas".
    // The first number is the whole selection, so ticks on rows that a later search hides are
    // still counted.
    const int seleccionadas = int(m_modelo->seleccion().size());
    if (seleccionadas == 0)
        m_contador->setText(QString::number(m_modelo->filtradas()) + QStringLiteral(" encontradas"));
    else
        m_contador->setText(QString::number(seleccionadas) + QStringLiteral(" de ") +
                            QString::number(m_modelo->filtradas()) + QStringLiteral(" seleccionadas"));

    // The pickup set wins when pickups are the chosen kind or the only one loaded. Any other list
    // with orders in it gets the shipment set, and an empty list keeps this default.
    QStringList chips = kChipsVacio;
    if (hayRecogidas && (m_filtroTipoOrden == TipoOrden::Recogida || !hayEnvios))
        chips = kChipsRecogida;
    else if (hayEnvios && (!m_filtroTipoOrden || m_filtroTipoOrden == TipoOrden::Envio || !hayRecogidas))
        chips = kChipsEnvio;
    // Rebuilt only when the set differs. The set depends on the loaded orders and the kind, not on
    // the state, so clicking a state chip leaves the row standing; a rebuild there would delete
    // the button while its own clicked() is being handled.
    if (chips != m_chipsEstadoMostrados) {
        // The trailing stretch is taken out here too. It has no widget, and deleting the null
        // pointer does nothing.
        while (QLayoutItem *item = m_chipsEstadoLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString &texto : chips) {
            QPushButton *chip = nuevoChip(texto, QStringLiteral("chipEstado_") + texto, Palette::kAzul, m_chipsEstado);
            connect(chip, &QPushButton::clicked, this, [this, texto] {
                m_filtroEstado = texto;
                m_modelo->setSeleccion({});
                m_todasSeleccionadas = false;
                _aplicarFiltro();
            });
            m_chipsEstadoLayout->addWidget(chip);
            chip->show();
        }
        m_chipsEstadoLayout->addStretch(1);
        m_chipsEstadoMostrados = chips;
    }
    for (QPushButton *chip : m_chipsEstado->findChildren<QPushButton *>())
        chip->setChecked(chip->text() == m_filtroEstado);
}

// True when something is ticked and no loaded order among it is a shipment. An empty selection
// gives false, so the menu then shows its general wording. Ids that are no longer loaded are
// passed over and do not affect the answer.
bool OrdenesTableScreen::_soloRecogidasSeleccionadas() const {
    const QStringList &seleccion = m_modelo->seleccion();
    if (seleccion.isEmpty())
        return false;
    for (const QString &id : seleccion) {
        const Orden *orden = m_modelo->ordenPorId(id);
        if (orden && !orden->esRecogida())
            return false;
    }
    return true;
}

void OrdenesTableScreen::_actualizarBarraAcciones() {
    const bool haySeleccion = !m_modelo->seleccion().isEmpty();
    // setChecked() does not emit clicked(), so showing the flag here does not call
    // _toggleSeleccionarTodo() again.
    m_seleccionarTodo->setChecked(m_todasSeleccionadas);
    m_menuAcciones->setEnabled(haySeleccion);
    m_menuAcciones->setText(m_accionSeleccionada.value_or(QStringLiteral("Seleccionar acción")));
    m_textoAccion->setVisible(m_accionSeleccionada.has_value());
    m_textoAccion->setText(_getTextoAccionSeleccionada());
    // Needs both ticked orders and a chosen action. Whether the action's own value, such as the
    // date or the state, has been picked is not tested here.
    m_ejecutar->setEnabled(haySeleccion && m_accionSeleccionada.has_value());
}

void OrdenesTableScreen::_llenarMenuAcciones() {
    m_menu->clear();
    const bool soloRecogidas = _soloRecogidasSeleccionadas();
    // `valor` is the action's fixed key and `texto` only what is read. They differ for the date
    // over pickups, which reads "Cambiar fecha de recogida" but still reports AccionFecha, so code
    // that compares actions must use the key.
    const auto agregar = [this](const QString &valor, const QString &texto, const QString &icono, const QColor &color) {
        QAction *accion = m_menu->addAction(Icons::icon(icono, color, 18), texto);
        accion->setObjectName(valor);
        accion->setData(valor);
        connect(accion, &QAction::triggered, this, [this, valor] { _seleccionarAccion(valor); });
        return accion;
    };
    agregar(AccionEliminar, QStringLiteral("Eliminar"), QStringLiteral("delete"), QColor(0xDC, 0x26, 0x26));
    m_menu->addSeparator();
    agregar(AccionFecha, soloRecogidas ? QStringLiteral("Cambiar fecha de recogida") : AccionFecha,
            QStringLiteral("calendar"), Palette::kAzul);
    agregar(AccionEstado, AccionEstado, QStringLiteral("swap"), Palette::kAzul);
    // Courier and collector are both added and one of them is hidden: a selection of pickups alone
    // offers the collector, any other the courier.
    agregar(AccionRepartidor, AccionRepartidor, QStringLiteral("person"), Palette::kAzul)->setVisible(!soloRecogidas);
    agregar(AccionRecolector, AccionRecolector, QStringLiteral("truck"), Palette::kAzul)->setVisible(soloRecogidas);
}

// The text beside the menu: the chosen action with its value, or a prompt for the value while it
// is missing. An action with no case here is shown by its own key.
QString OrdenesTableScreen::_getTextoAccionSeleccionada() const {
    if (!m_accionSeleccionada)
        return {};
    const QString &accion = *m_accionSeleccionada;
    if (accion == AccionFecha) {
        if (!m_fechaSeleccionada)
            return QStringLiteral("Selecciona fecha");
        // The wording follows the selection at the time of drawing, so the same date changes from
        // pickup to delivery once a shipment is ticked too.
        return (_soloRecogidasSeleccionadas() ? QStringLiteral("Fecha de recogida")
                                              : QStringLiteral("Fecha de entrega")) +
               QStringLiteral(": ") + OrdenesTabla::formatDate(*m_fechaSeleccionada);
    }
    if (accion == AccionEstado)
        return m_estadoSeleccionado ? QStringLiteral("Estado: ") + *m_estadoSeleccionado
                                    : QStringLiteral("Selecciona estado");
    if (accion == AccionRepartidor)
        return m_personaSeleccionada ? QStringLiteral("Repartidor: ") + *m_personaSeleccionada
                                     : QStringLiteral("Selecciona repartidor");
    if (accion == AccionRecolector)
        return m_personaSeleccionada ? QStringLiteral("Recolector: ") + *m_personaSeleccionada
                                     : QStringLiteral("Selecciona recolector");
    if (accion == AccionEliminar)
        return QStringLiteral("Eliminar órdenes");
    return accion;
}

// ---------------------------------------------------------------------------------------------------------------
// Selection

void OrdenesTableScreen::_toggleSeleccionOrden(const QString &id) {
    const Orden *orden = m_modelo->ordenPorId(id);
    // If the lookup by id finds nothing, the visible rows are searched directly, so that the
    // delivered test below is not skipped for an order that is on screen.
    if (!orden) {
        for (int i = 0; i < m_modelo->filtradas(); ++i) {
            if (m_modelo->filtrada(i).id == id) {
                orden = &m_modelo->filtrada(i);
                break;
            }
        }
    }
    // The stored state decides, not the derived one. A delivered order is refused with a message
    // and the selection stays as it was.
    if (orden && orden->estado == EstadoOrden::Entregado) {
        _mostrarMensaje(QStringLiteral("⚠️ Las órdenes entregadas no se pueden seleccionar ni modificar"));
        return;
    }
    m_modelo->alternarSeleccion(id);
    int seleccionables = 0;
    for (int i = 0; i < m_modelo->filtradas(); ++i) {
        if (m_modelo->filtrada(i).estado != EstadoOrden::Entregado)
            ++seleccionables;
    }
    // The "select all" tick follows the single ticks: with five rows shown and two delivered,
    // three can be selected, so ticking the third turns it on and unticking one turns it off. With
    // nothing selectable it stays off.
    m_todasSeleccionadas = seleccionables > 0 && m_modelo->seleccion().size() == seleccionables;
    _actualizarFiltros();
    _actualizarBarraAcciones();
}

// Works from the page's flag and not from the check box, which was flipped by the click and is set
// again at the redraw. Switching on replaces the selection with the visible rows that are not
// delivered; switching off empties it, ticks hidden by a filter included.
void OrdenesTableScreen::_toggleSeleccionarTodo() {
    m_todasSeleccionadas = !m_todasSeleccionadas;
    QStringList ids;
    if (m_todasSeleccionadas) {
        for (int i = 0; i < m_modelo->filtradas(); ++i) {
            const Orden &orden = m_modelo->filtrada(i);
            if (orden.estado != EstadoOrden::Entregado)
                ids.append(orden.id);
        }
    }
    m_modelo->setSeleccion(ids);
    _actualizarFiltros();
    _actualizarBarraAcciones();
}

// ---------------------------------------------------------------------------------------------------------------
// Bulk actions

// The bulk actions themselves are in ordenes_table_acciones.cpp.

// ---------------------------------------------------------------------------------------------------------------
// Header buttons and row actions

PageTask<> OrdenesTableScreen::_abrirSalidasProgramadas() {
    // Opens the scheduled departures. The editor needs the id from the usuarios table, which is a
    // different value from the sign-in id, so it is looked up first; if that fails, the error is
    // logged and the editor does not open.
    const std::optional<QString> authId = CurrentUser::authId();
    if (!authId || !m_tenantId)
        co_return;
    QString usuarioId;
    try {
        const QJsonObject fila = co_await supabase()
                                     .from(QStringLiteral("usuarios"))
                                     .select(QStringLiteral("id"))
                                     .eq(QStringLiteral("auth_id"), *authId)
                                     .single();
        usuarioId = ServiceText::ofValue(fila.value(QLatin1String("id")));
    } catch (const std::exception &e) {
        Log::error(lcOrdenesTabla(), QStringLiteral("No se pudo leer el usuario: %1").arg(ServiceText::forLog(e)));
        co_return;
    }
    // A row without an id still opens the editor, with the user passed as missing instead of as an
    // empty text.
    auto *editor = new SalidasProgramadasCalendar(
        *m_tenantId, usuarioId.isEmpty() ? std::nullopt : std::optional<QString>(usuarioId), this);
    const int resultado = co_await Dialogs::openDismissible(editor);
    // Only an accepted dialog can have changed what the table shows, so dismissing it costs no
    // load.
    if (resultado == QDialog::Accepted)
        co_await _cargarOrdenes();
}

PageTask<> OrdenesTableScreen::_abrirCrearOrden() {
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    co_await navigator->push(PageRegistry::create(PageId::CrearOrdenScreen));
    // Reloads once the pushed page has ended, whatever was done in it, since its result is not
    // looked at here.
    _cargarOrdenes();
}

void OrdenesTableScreen::_abrirHistorial() {
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(PageRegistry::create(PageId::HistorialTransaccionesRemesasScreen));
}

void OrdenesTableScreen::_alPulsarAccionFila(const QString &id, OrdenesTabla::AccionFila accion) {
    const Orden *encontrada = m_modelo->ordenPorId(id);
    if (!encontrada)
        return;
    // A copy, because the pointer leads into the model's list, which a reload replaces. A realtime
    // change can cause one while the page or dialog opened here is still in use.
    const Orden orden = *encontrada;
    // May be null. The three actions that open a page then do nothing, while the print dialogs,
    // deleting and repeating do not need it and still work.
    Navigator *navigator = Navigator::of(this);
    switch (accion) {
    case OrdenesTabla::AccionFila::Ver:
        if (navigator)
            navigator->push(new SharedLayout(PageRegistry::createForOrden(OrdenPageId::VerOrdenScreen, orden),
                                             QStringLiteral("ordenes")));
        break;
    case OrdenesTabla::AccionFila::Editar:
        if (navigator)
            navigator->push(new SharedLayout(PageRegistry::createForOrden(OrdenPageId::EditarOrdenScreen, orden),
                                             QStringLiteral("ordenes")));
        break;
    case OrdenesTabla::AccionFila::Mapa:
        if (navigator)
            navigator->push(new SharedLayout(PageRegistry::createForOrden(OrdenPageId::MapaRepartidorScreen, orden),
                                             QStringLiteral("ordenes")));
        break;
    case OrdenesTabla::AccionFila::Recibo:
        Dialogs::open(PageRegistry::createDialogForOrden(OrdenDialogId::ReciboPrintModal, orden, this));
        break;
    case OrdenesTabla::AccionFila::Etiqueta:
        Dialogs::open(PageRegistry::createDialogForOrden(OrdenDialogId::OrdenPrintModal, orden, this));
        break;
    case OrdenesTabla::AccionFila::Eliminar:
        _mostrarConfirmacionEliminar(orden);
        break;
    case OrdenesTabla::AccionFila::Recargar:
        _recargarOrdenDesdeEntregada(orden);
        break;
    }
}

void OrdenesTableScreen::_mostrarMensaje(const QString &text) {
    SnackBar::show(this, text, QColor(0x4C, 0xAF, 0x50));
}
