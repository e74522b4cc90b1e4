/*
 * Runs the courier's board: it loads his orders from the server or the local cache, draws them as
 * filtered cards, and keeps the title bar's badges and connection state current. _arrancar fills
 * the identity, company, settings and position first, because the order load and the filters read
 * them. The loaded orders stay whole in m_ordenes; _redibujar derives the visible list from them
 * whenever data, a filter or the search text changes, so filtering needs no request. Title and
 * chips have their own refresh methods, to be called after their members change. Other pages are
 * pushed over the board, and some reload its data when they close.
 */
#include "screens/repartidor/repartidor_mobile_screen.h"

#include "models/orden_valores.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "screens/panel/page_registry.h"
#include "services/repartidor/orden_cache_service.h"
#include "services/repartidor/ordenes_repartidor_service.h"
#include "services/repartidor/repartidor_identidad_service.h"
#include "services/service_text.h"
#include "services/sync_service.h"
#include "widgets/profile_avatar.h"
#include "widgets/repartidor/orden_card_delegate.h"
#include "widgets/repartidor/ordenes_repartidor_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcBoard, "quenzar.courier.board")

using namespace std::chrono_literals;

namespace {

// A round badge over the top-right corner of a title-bar button.
QLabel *badge(QWidget *parent, const QColor &color) {
    // Starts hidden and without a position: _actualizarTitulo shows it when its count is above
    // zero and places it inside its parent button. The minimum of 18 pixels is twice the corner
    // radius of 9, which makes a single digit's badge a circle.
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 9px; font-size: 10px;"
                                        " font-weight: bold; padding: 0 4px;")
                             .arg(color.name()));
    label->setMinimumSize(18, 18);
    label->hide();
    return label;
}

QToolButton *botonTitulo(QWidget *parent, const QString &icono, const QString &nombre, const QString &tooltip) {
    auto *b = new QToolButton(parent);
    b->setObjectName(nombre);
    b->setIcon(Icons::icon(icono, Qt::white, 24));
    b->setIconSize(QSize(24, 24));
    // Narrower than tall, beside each other without gaps: the five of them leave the role line room on the
    // narrowest phones.
    b->setFixedSize(36, 40);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(tooltip);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return b;
}

// Pull-to-refresh on the card list: a drag of 80 px downwards that starts with the list at its top.
class TirarParaRefrescar : public QObject {
public:
    // The object is a child of the list and is deleted with it, so nobody needs to keep the
    // pointer. The filter sits on the viewport because a scroll area receives its mouse events
    // there, not on the list itself.
    TirarParaRefrescar(QListView *list, std::function<void()> refresh)
        : QObject(list)
        , m_list(list)
        , m_refresh(std::move(refresh)) {
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            // A press with the list scrolled down stores -1, so dragging there stays ordinary use
            // of the list and cannot become a pull.
            m_start =
                m_list->verticalScrollBar()->value() == 0 ? static_cast<QMouseEvent *>(event)->position().y() : -1;
        } else if (event->type() == QEvent::MouseMove && m_start >= 0) {
            // The distance has to exceed 80: after a press at y = 100, a move to 180 does nothing
            // and one to 181 refreshes. Resetting m_start keeps the rest of the same drag from
            // refreshing again.
            if (static_cast<QMouseEvent *>(event)->position().y() - m_start > 80) {
                m_start = -1;
                m_pulled = true;
                m_refresh();
            }
        } else if (event->type() == QEvent::MouseButtonRelease && m_pulled) {
            m_pulled = false;
            return true; // the pull is no tap on a card
        }
        // Everything but the release that ends a pull goes on to the list, so taps on cards and
        // scrolling keep working.
        return false;
    }

private:
    QListView *m_list;
    std::function<void()> m_refresh;
    qreal m_start = -1;
    bool m_pulled = false;
};

} // namespace

RepartidorMobileScreen::RepartidorMobileScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("RepartidorMobileScreen"));
    // The board refuses the back action, so it is not left that way.
    Navigator::refuseBack(this);
    // The widgets have to exist before the connections below, which use the search box, and before
    // any load redraws the board.
    _buildUi();
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
    connect(m_busqueda, &QLineEdit::textChanged, this, [this] { _filtrarOrdenes(); });
    // Start-up waits for the event loop, so the constructor returns, and the board can be shown,
    // before the first request begins.
    QTimer::singleShot(0, this, [this] { _arrancar(); });
}

// Stops what could still call into the board before its members go: channels, tracking and the
// periodic check. The timer is tested because the board can be destroyed before start-up has got
// as far as the periodic check.
RepartidorMobileScreen::~RepartidorMobileScreen() {
    m_inicioRastreo.complete(false); // a caller waiting on a start resumes (and ends with the board)
    _cerrarCanales();
    _detenerRastreoUbicacion();
    if (m_timerNotificaciones)
        m_timerNotificaciones->stop();
}

// ---------------------------------------------------------------------------------------------------------------
// Start-up, identity, connection, lifecycle

PageTask<> RepartidorMobileScreen::_arrancar() {
    // The steps are awaited one by one since later ones read what earlier ones store: the company
    // key is needed by the photo setting, the priority and the orders, and the role decides which
    // kind of load is asked for. Moving the company key down would make those three return without
    // doing their work.
    co_await _obtenerNombreRepartidor();
    co_await _obtenerTenantId();
    co_await _cargarConfiguracionFoto();
    co_await _cargarConfiguracionPrioridad();
    co_await _obtenerUbicacionActual();
    co_await _cargarOrdenes();
    co_await _cargarMensajesNoLeidos();
    co_await _inicializarNotificaciones();
    co_await _obtenerRepartidorId();
    co_await _cargarNotificacionesNoLeidas();
    // Subscriptions start after the first loads and after the courier's id has been looked up.
    _suscribirseANotificaciones();
    _suscribirseANotificacionesOrdenes();
    _suscribirseAOrdenesNuevas();
    _suscribirseAPagosAceptados();
    _iniciarVerificacionPeriodicaNotificaciones();
    _verificarYActivarRastreo();
    _inicializarEstadoConexion();
    // Set last, so when it is true the awaited steps above have ended and the others have at least
    // been started.
    m_arranqueCompleto = true;
    Log::success(lcBoard(), QStringLiteral("Tablero del repartidor listo"));
}

// Without an identity nothing is overwritten and the board keeps what it has. Otherwise all three
// refreshes are needed: the name and photo show in the title, the role decides which chips exist,
// and both feed the filter and the cards.
PageTask<> RepartidorMobileScreen::_obtenerNombreRepartidor() {
    const std::optional<IdentidadRepartidor> id = co_await RepartidorIdentidadService::obtenerNombreRepartidor();
    if (!id)
        co_return;
    m_nombreRepartidor = id->nombre;
    m_fotoPerfil = id->fotoPerfil;
    m_esRepartidorMaster = id->esRepartidorMaster;
    m_tipoRepartidor = id->tipoRepartidor;
    m_esRecolector = id->esRecolector;
    _actualizarTitulo();
    _actualizarChips();
    _redibujar();
}

// The result is stored even when it is empty. _cargarOrdenes and the two settings loads check for
// that and return early.
PageTask<> RepartidorMobileScreen::_obtenerTenantId() {
    m_tenantId = co_await RepartidorIdentidadService::obtenerTenantId();
}

// A failed lookup leaves an id that is already known in place, unlike the company key above, which
// is overwritten by whatever comes back.
PageTask<> RepartidorMobileScreen::_obtenerRepartidorId() {
    if (const std::optional<QString> id = co_await RepartidorIdentidadService::obtenerRepartidorId())
        m_repartidorId = id;
}

void RepartidorMobileScreen::_inicializarEstadoConexion() {
    SyncService &sync = SyncService::instance();
    // The current state is read and drawn first, because the listener below is there for later
    // changes.
    m_isOnline = sync.isOnline();
    m_operacionesPendientes = int(sync.pendingOperations().size());
    _actualizarTitulo();
    sync.addConnectivityListener(this, [this](bool online) {
        m_isOnline = online;
        _actualizarTitulo();
    });
    // The connectivity listener tells nothing about the queue, so its length is polled every 5
    // seconds. The title is redrawn only when the number differs from the one shown.
    auto *timer = new ClockTimer(this);
    connect(timer, &ClockTimer::timeout, this, [this] {
        const int pendientes = int(SyncService::instance().pendingOperations().size());
        if (pendientes != m_operacionesPendientes) {
            m_operacionesPendientes = pendientes;
            _actualizarTitulo();
        }
    });
    timer->start(5s);
}

// Coming back to the foreground refreshes what may have changed meanwhile. The calls are started
// together and not awaited, so their results can arrive in any order. Tracking is stopped only
// when the application is detached.
void RepartidorMobileScreen::didChangeAppLifecycleState(AppLifecycleState state) {
    switch (state) {
    case AppLifecycleState::Resumed:
        _cargarConfiguracionPrioridad();
        _cargarOrdenes();
        _cargarMensajesNoLeidos();
        _cargarNotificacionesNoLeidas();
        _verificarYActivarRastreo();
        break;
    case AppLifecycleState::Detached:
        _detenerRastreoUbicacion();
        break;
    default:
        break; // tracking goes on in the background
    }
}

void RepartidorMobileScreen::_mostrarMensaje(const QString &text) {
    SnackBar::show(this, text, SnackKind::Info, 2s);
}

// ---------------------------------------------------------------------------------------------------------------
// Orders, settings, position

PageTask<> RepartidorMobileScreen::_cargarOrdenes(std::optional<QString> preservarEstado,
                                                  std::optional<QString> preservarOrdenId) {
    // Loads the orders, or falls back to the cache, and clears m_cargando on each way out, as the
    // spinner covers the list while it is set. m_cargasTerminadas counts the loads that ended with
    // a list, from server or cache; the early returns without a session, a name or a company do
    // not count.
    m_cargando = true;
    _redibujar();
    const std::optional<User> user = supabase().auth().currentUser();
    if (!user) {
        m_cargando = false;
        _redibujar();
        co_return;
    }
    // A name missing from the board is asked for again for this load alone; m_nombreRepartidor is
    // not changed by it.
    std::optional<QString> nombre = m_nombreRepartidor;
    if (!nombre)
        nombre = co_await RepartidorIdentidadService::nombreParaCarga();
    if (!nombre || !m_tenantId) {
        m_cargando = false;
        _redibujar();
        co_return;
    }
    // Offline, the request is not attempted. The branch data of an earlier load stays, since it is
    // cleared further down, on the online path.
    if (!SyncService::instance().isOnline()) {
        m_ordenes = OrdenCacheService::getCachedOrders();
        m_cargando = false;
        ++m_cargasTerminadas;
        _redibujar();
        _mostrarMensaje(QStringLiteral("📴 Modo offline - Mostrando órdenes en caché"));
        co_return;
    }
    // Emptied before the request, so a request that fails shows the cached orders without branch
    // data left over from an earlier load.
    m_sucursalesInfo.clear();
    const TipoCargaRepartidor tipo = OrdenesRepartidorService::tipoDe(m_esRecolector, m_esRepartidorMaster);
    try {
        CargaOrdenesRepartidor carga = co_await OrdenesRepartidorService::cargar(*nombre, *m_tenantId, tipo);
        m_sucursalesInfo = carga.sucursales;
        // A caller that passes both values pins one order to a state: whatever the server returned
        // for that id, the board shows the given state. This has to come before cacheOrders, so
        // that the cache holds the same state as the screen.
        if (preservarEstado && preservarOrdenId) {
            for (Orden &o : carga.ordenes)
                if (o.id == *preservarOrdenId)
                    o.estado = *preservarEstado;
        }
        OrdenCacheService::cacheOrders(carga.ordenes);
        m_ordenes = carga.ordenes;
        // Remembers the orders that carry his name. This loop adds and does not remove, so an
        // order that later passes to another courier stays in the set. The name is known to be
        // present here, so an unassigned order does not match.
        for (const Orden &o : std::as_const(m_ordenes))
            if (o.repartidor == nombre)
                m_ordenesPropias.insert(o.id);
        m_cargando = false;
        ++m_cargasTerminadas;
        _redibujar();
        Log::success(lcBoard(), QStringLiteral("%1 órdenes cargadas").arg(m_ordenes.size()));
        if (tipo != TipoCargaRepartidor::Repartidor)
            _verificarYActivarRastreo();
    } catch (const std::exception &e) {
        // A failed request is not shown as an empty board: the cached orders take its place, the
        // load counts as ended, and the message tells the courier that the data is not fresh.
        Log::error(lcBoard(), QStringLiteral("Error al cargar órdenes: %1").arg(ServiceText::forLog(e)));
        m_ordenes = OrdenCacheService::getCachedOrders();
        m_cargando = false;
        ++m_cargasTerminadas;
        _redibujar();
        _verificarYActivarRastreo();
        _mostrarMensaje(QStringLiteral("⚠️ Sin conexión - Mostrando órdenes en caché"));
    }
}

PageTask<> RepartidorMobileScreen::_cargarConfiguracionFoto() {
    if (!m_tenantId) {
        Log::error(lcBoard(), QStringLiteral("Error al cargar configuración de foto: sin empresa"));
        co_return;
    }
    // When the setting cannot be read the previous value stays in force; it is replaced only by an
    // answer.
    if (const std::optional<bool> obligatoria = co_await OrdenesRepartidorService::cargarFotoObligatoria(*m_tenantId))
        m_fotoEntregaObligatoria = *obligatoria;
}

// Reads how the board is to be ordered and reloads only where that matters. With unchanged
// settings and a known position, or without distance ordering, it ends after the redraw. With
// distance ordering and no position it loads, asks for the position, and loads again if one came.
PageTask<> RepartidorMobileScreen::_cargarConfiguracionPrioridad() {
    if (!m_tenantId)
        co_return;
    const std::optional<PrioridadTablero> leida = co_await OrdenesRepartidorService::cargarPrioridad(*m_tenantId);
    if (!leida)
        co_return;
    // Compared before the assignment on the next line; afterwards the two would be equal and no
    // change would be noticed.
    const bool cambio = !(*leida == m_prioridad);
    m_prioridad = *leida;
    _redibujar();
    if (cambio || (m_prioridad.ordenarPorDistancia && !m_ubicacionActual)) {
        co_await _cargarOrdenes();
        if (m_prioridad.ordenarPorDistancia && !m_ubicacionActual) {
            co_await _obtenerUbicacionActual();
            if (m_ubicacionActual)
                co_await _cargarOrdenes();
        }
    }
}

// A failure is only logged: a position from an earlier call stays in use, and without one
// m_ubicacionActual remains unset, which _cargarConfiguracionPrioridad takes as a reason to try
// again.
PageTask<> RepartidorMobileScreen::_obtenerUbicacionActual() {
    try {
        const PositionFix fix = co_await positionProvider().currentPosition(true, 15s);
        m_ubicacionActual = fix;
        _redibujar();
    } catch (const std::exception &e) {
        Log::warning(lcBoard(),
                     QStringLiteral("No se pudo obtener la ubicación actual: %1").arg(ServiceText::forLog(e)));
    }
}

// Computes the visible list afresh from m_ordenes and the current filters, without changing any
// member, so it may be called at any time. The search box is tested because it does not exist
// until _buildUi has created it.
QList<Orden> RepartidorMobileScreen::ordenesFiltradas() const {
    CriteriosTablero c;
    c.filtroEstado = m_filtroEstado;
    c.filtroRepartidor = m_filtroRepartidor;
    c.esRecolector = m_esRecolector;
    c.esRepartidorMaster = m_esRepartidorMaster;
    c.nombreRepartidor = m_nombreRepartidor;
    c.busqueda = m_busqueda ? m_busqueda->text() : QString();
    // Whether a position is known is passed on, not its coordinates.
    return TableroOrdenes::ordenesFiltradas(m_ordenes, c, m_prioridad, m_ubicacionActual.has_value(), appClock().now());
}

// Returns a copy, so the caller can keep it across waits while a reload replaces m_ordenes. An
// unknown id gives no value.
std::optional<Orden> RepartidorMobileScreen::_ordenPorId(const QString &id) const {
    for (const Orden &o : m_ordenes)
        if (o.id == id)
            return o;
    return std::nullopt;
}

// Changes the copy in memory and redraws; it writes neither to the cache nor to the server. An
// order that is not on the board is not added.
void RepartidorMobileScreen::_reemplazarOrden(const Orden &orden) {
    for (Orden &o : m_ordenes) {
        if (o.id == orden.id) {
            o = orden;
            _redibujar();
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The screen

void RepartidorMobileScreen::_buildUi() {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#RepartidorMobileScreen { background: #F5F5F5; }"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(_buildTitulo());

    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 8, 12, 0);
    layout->setSpacing(8);

    // Takes no room while hidden, so the search box sits at the top until a banner is shown.
    m_bannerSlot = new QWidget(body);
    m_bannerSlot->setObjectName(QStringLiteral("bannerNotificacion"));
    auto *bannerLayout = new QVBoxLayout(m_bannerSlot);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    m_bannerSlot->hide();
    layout->addWidget(m_bannerSlot);

    m_busqueda = new QLineEdit(body);
    m_busqueda->setObjectName(QStringLiteral("busqueda"));
    m_busqueda->setPlaceholderText(QStringLiteral("Buscar órdenes..."));
    m_busqueda->addAction(Icons::icon(QStringLiteral("search"), QColor(0x75, 0x75, 0x75), 20),
                          QLineEdit::LeadingPosition);
    m_busqueda->setMinimumHeight(44);
    m_busqueda->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #E0E0E0;"
                                             " border-radius: 12px; padding: 0 8px; }"));
    layout->addWidget(m_busqueda);

    auto *chipsArea = new QScrollArea(body);
    chipsArea->setObjectName(QStringLiteral("chips"));
    chipsArea->setFrameShape(QFrame::NoFrame);
    chipsArea->setWidgetResizable(true);
    chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed height holds a chip of 34 pixels, the margins of 2 above and below and the 4-pixel
    // scroll bar, 42 in all, so the list below does not jump when the scroll bar appears.
    chipsArea->setFixedHeight(48);
    chipsArea->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; }"
                       " QScrollBar:horizontal { height: 4px; background: transparent; }"
                       " QScrollBar::handle:horizontal { background: #BDBDBD; border-radius: 2px; }"
                       " QScrollBar::add-line, QScrollBar::sub-line { width: 0; }"));
    auto *chipsHost = new QWidget(chipsArea);
    chipsHost->setStyleSheet(QStringLiteral("background: transparent;"));
    m_chips = new QHBoxLayout(chipsHost);
    m_chips->setContentsMargins(0, 2, 0, 2);
    m_chips->setSpacing(8);
    chipsArea->setWidget(chipsHost);
    layout->addWidget(chipsArea);

    auto *conteoRow = new QHBoxLayout;
    m_conteo = new QLabel(body);
    m_conteo->setObjectName(QStringLiteral("conteo"));
    m_conteo->setStyleSheet(QStringLiteral("color: #616161; font-weight: 600;"));
    conteoRow->addWidget(m_conteo, 1);
    m_tagUrgente = new QLabel(QStringLiteral("URGENTE"), body);
    m_tagUrgente->setObjectName(QStringLiteral("tagUrgente"));
    m_tagUrgente->setStyleSheet(QStringLiteral("background: #DC2626; color: white; border-radius: 10px;"
                                               " padding: 2px 8px; font-weight: bold; font-size: 11px;"));
    m_tagUrgente->hide();
    conteoRow->addWidget(m_tagUrgente);
    layout->addLayout(conteoRow);

    // _redibujar selects these pages by index: 0 the spinner, 1 the list, 2 the empty state. The
    // order of the addWidget calls has to stay in step with it.
    m_cuerpo = new QStackedWidget(body);
    auto *progreso = new QWidget(m_cuerpo);
    auto *progresoLayout = new QVBoxLayout(progreso);
    auto *spinner = new Spinner(progreso);
    spinner->setObjectName(QStringLiteral("cargando"));
    progresoLayout->addStretch();
    progresoLayout->addWidget(spinner, 0, Qt::AlignCenter);
    progresoLayout->addStretch();
    m_cuerpo->addWidget(progreso);

    m_lista = new QListView(m_cuerpo);
    m_lista->setObjectName(QStringLiteral("listaOrdenes"));
    m_lista->setFrameShape(QFrame::NoFrame);
    m_lista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Cards are not selected; taps reach the board through the delegate's two signals, which carry
    // the order's id and not a row, so they stay valid if the list is refilled.
    m_lista->setSelectionMode(QAbstractItemView::NoSelection);
    m_lista->setUniformItemSizes(false);
    // Cards follow the list's width (it changes when the vertical scroll bar comes or goes); they never scroll
    // sideways.
    m_lista->setResizeMode(QListView::Adjust);
    m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lista->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_lista->setMouseTracking(true);
    m_modelo = new OrdenesRepartidorModel(m_lista);
    m_delegate = new OrdenCardDelegate(m_lista);
    m_lista->setModel(m_modelo);
    m_lista->setItemDelegate(m_delegate);
    connect(m_delegate, &OrdenCardDelegate::tarjetaPulsada, this, [this](const QString &id) { _tarjetaPulsada(id); });
    connect(m_delegate, &OrdenCardDelegate::accionPulsada, this, [this](const QString &id) { _accionPulsada(id); });
    new TirarParaRefrescar(m_lista, [this] { _refrescarLista(); });
    m_cuerpo->addWidget(m_lista);

    auto *vacio = new QWidget(m_cuerpo);
    vacio->setObjectName(QStringLiteral("sinOrdenes"));
    auto *vacioLayout = new QVBoxLayout(vacio);
    auto *icono = new QLabel(vacio);
    icono->setPixmap(Icons::pixmap(QStringLiteral("inbox"), QColor(0xBD, 0xBD, 0xBD), 80));
    auto *titulo = new QLabel(QStringLiteral("No hay órdenes"), vacio);
    titulo->setStyleSheet(QStringLiteral("color: #757575; font-size: 18px; font-weight: bold;"));
    auto *sub = new QLabel(QStringLiteral("No tienes órdenes asignadas en este momento"), vacio);
    sub->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    sub->setWordWrap(true);
    sub->setAlignment(Qt::AlignCenter);
    vacioLayout->addStretch();
    vacioLayout->addWidget(icono, 0, Qt::AlignCenter);
    vacioLayout->addWidget(titulo, 0, Qt::AlignCenter);
    vacioLayout->addWidget(sub);
    vacioLayout->addStretch();
    m_cuerpo->addWidget(vacio);
    layout->addWidget(m_cuerpo, 1);

    root->addWidget(body, 1);
    // First drawing of the board, before any data is there. It comes last because _redibujar uses
    // the list, its model, the count label and the stacked pages created above.
    _actualizarChips();
    _actualizarTitulo();
    _redibujar();
}

QWidget *RepartidorMobileScreen::_buildTitulo() {
    m_titulo = new QWidget(this);
    m_titulo->setObjectName(QStringLiteral("tituloTablero"));
    m_titulo->setAttribute(Qt::WA_StyledBackground);
    m_titulo->setStyleSheet(
        QStringLiteral("#tituloTablero { background: %1; } QLabel { color: white; }").arg(Palette::kPizarra.name()));
    m_titulo->setMinimumHeight(64);
    auto *row = new QHBoxLayout(m_titulo);
    row->setContentsMargins(10, 8, 0, 8);
    row->setSpacing(4);
    auto *botones = new QHBoxLayout;
    botones->setSpacing(0);

    // Left empty here: _actualizarTitulo creates the avatar, and replaces it when the name or
    // photo changes.
    m_avatarSlot = new QHBoxLayout;
    m_avatarSlot->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_avatarSlot);

    auto *nombres = new QVBoxLayout;
    nombres->setSpacing(0);
    // The bold role line reads whole; the name under it gives way (ending in "…") to the bar's buttons, which all
    // stay on a 360-pixel-wide phone.
    auto *rol = new ElidedLabel(m_titulo);
    rol->setText(QStringLiteral("Repartidor"));
    rol->setObjectName(QStringLiteral("tituloRol"));
    QFont f = rol->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.1);
    rol->setFont(f);
    // The minimum is the text's own width in the enlarged bold font plus one pixel, so this label
    // is not shortened. It has to be measured after the font is set up.
    rol->setMinimumWidth(QFontMetrics(f).horizontalAdvance(rol->text()) + 1);
    nombres->addWidget(rol);
    m_nombre = new ElidedLabel(m_titulo);
    m_nombre->setObjectName(QStringLiteral("tituloNombre"));
    m_nombre->setStyleSheet(QStringLiteral("font-size: 12px;"));
    nombres->addWidget(m_nombre);
    // The names column alone stretches, so it takes what the avatar, the connection state and the
    // buttons leave over.
    row->addLayout(nombres, 1);

    // The connection's state, and under it the operations waiting to be sent, take no more width than either.
    auto *estado = new QVBoxLayout;
    estado->setSpacing(2);
    estado->addStretch();
    m_conexion = new QLabel(m_titulo);
    m_conexion->setObjectName(QStringLiteral("conexion"));
    estado->addWidget(m_conexion, 0, Qt::AlignHCenter);
    m_pendientes = new QLabel(m_titulo);
    m_pendientes->setObjectName(QStringLiteral("operacionesPendientes"));
    m_pendientes->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 8px; padding: 0 4px;"
                                               " font-size: 11px; font-weight: bold;")
                                    .arg(Palette::kNaranja.name()));
    m_pendientes->hide();
    estado->addWidget(m_pendientes, 0, Qt::AlignHCenter);
    estado->addStretch();
    row->addLayout(estado);

    auto *campana = botonTitulo(m_titulo, QStringLiteral("bell"), QStringLiteral("botonNotificaciones"), {});
    // The badge is a child of its button, which is why it can be placed by the button's width and
    // does not take part in the bar's layout.
    m_badgeNotificaciones = badge(campana, Palette::kNaranja);
    m_badgeNotificaciones->setObjectName(QStringLiteral("badgeNotificaciones"));
    connect(campana, &QToolButton::clicked, this, [this] { _abrirNotificaciones(); });
    botones->addWidget(campana);

    auto *chat =
        botonTitulo(m_titulo, QStringLiteral("chat"), QStringLiteral("botonChat"), QStringLiteral("Chat de Soporte"));
    m_badgeMensajes = badge(chat, QColor(0xE5, 0x39, 0x35));
    m_badgeMensajes->setObjectName(QStringLiteral("badgeMensajes"));
    connect(chat, &QToolButton::clicked, this, [this] { _abrirChat(); });
    botones->addWidget(chat);

    auto *qr =
        botonTitulo(m_titulo, QStringLiteral("qr"), QStringLiteral("botonEscanear"), QStringLiteral("Escanear Orden"));
    connect(qr, &QToolButton::clicked, this, [this] { _abrirScanner(); });
    botones->addWidget(qr);

    auto *perfil =
        botonTitulo(m_titulo, QStringLiteral("person"), QStringLiteral("botonPerfil"), QStringLiteral("Mi Perfil"));
    connect(perfil, &QToolButton::clicked, this, [this] { _abrirPerfil(); });
    botones->addWidget(perfil);

    auto *refrescar = botonTitulo(m_titulo, QStringLiteral("refresh"), QStringLiteral("botonActualizar"),
                                  QStringLiteral("Actualizar"));
    connect(refrescar, &QToolButton::clicked, this, [this] { _refrescarTodo(); });
    botones->addWidget(refrescar);
    row->addLayout(botones);
    return m_titulo;
}

void RepartidorMobileScreen::_actualizarTitulo() {
    const QString nombre = m_nombreRepartidor.value_or(QString());
    // The avatar is rebuilt only when what it shows changes.
    const QString letra = nombre.trimmed().isEmpty() ? QStringLiteral("R") : nombre;
    if (!m_avatar ||
        m_avatar->property("clave").toString() != letra + QLatin1Char('|') + m_fotoPerfil.value_or(QString())) {
        // Deleting the old avatar also takes it out of the layout, so the slot holds one at a
        // time; on the first call the pointer is null and the delete does nothing.
        delete m_avatar;
        m_avatar = new ProfileAvatar(m_fotoPerfil, letra, 20, Palette::kNaranja, Qt::white, 16, m_titulo);
        m_avatar->setObjectName(QStringLiteral("avatarRepartidor"));
        m_avatar->setProperty("clave", letra + QLatin1Char('|') + m_fotoPerfil.value_or(QString()));
        m_avatarSlot->addWidget(m_avatar);
    }
    m_nombre->setVisible(m_nombreRepartidor.has_value());
    m_nombre->setText(nombre);
    m_conexion->setPixmap(m_isOnline ? Icons::pixmap(QStringLiteral("cloud_done"), QColor(0x66, 0xBB, 0x6A), 22)
                                     : Icons::pixmap(QStringLiteral("cloud_off"), Palette::kNaranja, 22));
    m_conexion->setToolTip(m_isOnline ? QStringLiteral("En línea") : QStringLiteral("Sin conexión"));
    m_pendientes->setVisible(m_operacionesPendientes > 0);
    m_pendientes->setText(QString::number(m_operacionesPendientes));
    // Text and size come before the position, since a longer count makes a wider badge: 18 pixels
    // on a button of 36 start at x = 18, and 24 pixels at x = 12, so the right edges stay aligned.
    auto colocar = [](QLabel *b, int count) {
        b->setVisible(count > 0);
        b->setText(TableroOrdenes::textoContador(count));
        b->adjustSize();
        b->move(b->parentWidget()->width() - b->width(), 0);
        b->raise();
    };
    colocar(m_badgeNotificaciones, m_notificacionesNoLeidas);
    colocar(m_badgeMensajes, m_mensajesNoLeidos);
}

// Rebuilds the whole row, as the role decides which chips exist and the filter members decide
// which one is marked. The trailing stretch is a layout item without a widget; deleting its null
// widget does nothing.
void RepartidorMobileScreen::_actualizarChips() {
    while (QLayoutItem *item = m_chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto chip = [this](const QString &label, bool selected, bool repartidor, std::function<void()> onTap) {
        auto *b = new QPushButton(label, m_chips->parentWidget());
        b->setObjectName(QStringLiteral("chip_") + label);
        b->setCheckable(true);
        // The mark comes from the filter and not from the click. Tapping the chip that is already
        // chosen would untick it, but the rebuild marks it again, so the state chips behave as one
        // exclusive group.
        b->setChecked(selected);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(34);
        if (repartidor && label == FiltroRepartidor::Mias)
            b->setIcon(Icons::icon(QStringLiteral("person"), selected ? Qt::white : QColor(0x61, 0x61, 0x61), 16));
        // Courier chips turn orange and state chips blue, which keeps the two groups apart
        // although they share one row.
        const QString on = repartidor ? QStringLiteral("background: #FF9800; color: white; border: 2px solid #FF9800;")
                                      : QStringLiteral("background: #1976D2; color: white; border: none;");
        b->setStyleSheet(QStringLiteral("QPushButton { background: #EEEEEE; color: #616161; border: none;"
                                        " border-radius: 17px; padding: 0 14px; font-weight: 600; }"
                                        " QPushButton:checked { %1 }")
                             .arg(on));
        connect(b, &QPushButton::clicked, this, [this, onTap] {
            // The filter has to change first: both calls after it read it, one to mark the chip
            // and the other to pick the cards.
            onTap();
            _actualizarChips();
            _redibujar();
        });
        m_chips->addWidget(b);
    };
    for (const QString &label : FiltroEstado::chips(m_esRecolector))
        chip(label, m_filtroEstado == label, false, [this, label] { m_filtroEstado = label; });
    // The second group is for master couriers who are not collectors. "Todas" is the absence of a
    // filter, so it clears the optional instead of storing its label.
    if (!m_esRecolector && m_esRepartidorMaster) {
        chip(FiltroRepartidor::Todas, !m_filtroRepartidor, true, [this] { m_filtroRepartidor.reset(); });
        chip(FiltroRepartidor::Mias, m_filtroRepartidor == FiltroRepartidor::Mias, true,
             [this] { m_filtroRepartidor = FiltroRepartidor::Mias; });
    }
    m_chips->addStretch();
}

// The search text is not stored here; ordenesFiltradas reads it from the box during the redraw.
void RepartidorMobileScreen::_filtrarOrdenes() {
    _redibujar();
}

// The one place where the cards, the count, the urgent tag and the visible page are brought into
// line with the members. It is cheap in requests, as it makes none, and returns at once while the
// model has not been created.
void RepartidorMobileScreen::_redibujar() {
    if (!m_modelo)
        return;
    const QList<Orden> filtradas = ordenesFiltradas();
    ContextoTarjeta contexto;
    contexto.esRecolector = m_esRecolector;
    contexto.esRepartidorMaster = m_esRepartidorMaster;
    contexto.nombreRepartidor = m_nombreRepartidor;
    contexto.sucursales = m_sucursalesInfo;
    // The scroll position is taken before the model is refilled and put back after, so a redraw
    // while the courier is reading does not move the list. If the list became shorter, the scroll
    // bar limits the value to its range.
    const int scroll = m_lista->verticalScrollBar()->value();
    m_modelo->setOrdenes(filtradas, contexto, appClock().now());
    m_lista->verticalScrollBar()->setValue(scroll);
    m_conteo->setText(QString::number(filtradas.size()) + QStringLiteral(" órdenes encontradas"));
    m_tagUrgente->setVisible(m_filtroEstado == FiltroEstado::Urgentes && !filtradas.isEmpty());
    // Loading wins over content: the spinner shows even if orders from an earlier load are there.
    // After that an empty result shows the empty page, whether there are no orders or the filters
    // leave none.
    m_cuerpo->setCurrentIndex(m_cargando ? 0 : (filtradas.isEmpty() ? 2 : 1));
}

// The rectangle is in the list viewport's coordinates and moves with scrolling. An order that the
// filters hide has no row and gives an empty rectangle.
QRect RepartidorMobileScreen::rectTarjeta(const QString &ordenId) const {
    const int row = m_modelo->filaDe(ordenId);
    return row < 0 ? QRect() : m_lista->visualRect(m_modelo->index(row));
}

QRect RepartidorMobileScreen::rectBotonAccion(const QString &ordenId) const {
    const int row = m_modelo->filaDe(ordenId);
    if (row < 0)
        return {};
    // The delegate works out the button's place from the card, its rectangle and the list's font,
    // so the layout rule stays in one class.
    return m_delegate->botonAccion(m_modelo->tarjeta(row), m_lista->visualRect(m_modelo->index(row)), m_lista->font());
}

// The title bar button reloads orders and message count; unlike the pull on the list, it does not
// read the priority settings again.
PageTask<> RepartidorMobileScreen::_refrescarTodo() {
    co_await _cargarOrdenes();
    co_await _cargarMensajesNoLeidos();
    _mostrarMensaje(QStringLiteral("Datos actualizados"));
}

// The priority is read first, so the orders are loaded and sorted under the current settings.
PageTask<> RepartidorMobileScreen::_refrescarLista() {
    co_await _cargarConfiguracionPrioridad();
    co_await _cargarOrdenes();
    co_await _cargarMensajesNoLeidos();
}

PageTask<> RepartidorMobileScreen::_abrirNotificaciones() {
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // The wait lasts until the inbox is closed. Notices may have been read there, so the badge is
    // counted again and the orders are reloaded.
    co_await navigator->push(PageRegistry::create(PageId::NotificacionesRepartidorScreen));
    _cargarOrdenes();
    _cargarNotificacionesNoLeidas();
}

PageTask<> RepartidorMobileScreen::_abrirChat() {
    // The count is refreshed on the way in and again on the way out, when conversations may have
    // been read. The navigator is looked up after the first wait, not held across it.
    co_await _cargarMensajesNoLeidos();
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    co_await navigator->push(PageRegistry::create(PageId::ChatRepartidorListaScreen));
    co_await _cargarMensajesNoLeidos();
}

void RepartidorMobileScreen::_abrirScanner() {
    // The scanner receives the name and the master flag as they are at this moment; a name that is
    // not known yet goes as an empty string.
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(PageRegistry::createQrScanner(m_nombreRepartidor.value_or(QString()), m_esRepartidorMaster));
}

void RepartidorMobileScreen::_abrirPerfil() {
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(PageRegistry::create(PageId::RepartidorPerfilScreen));
}

void RepartidorMobileScreen::_tarjetaPulsada(const QString &ordenId) {
    // The tap carries an id, and a reload may have removed that order since the card was drawn;
    // then nothing opens.
    if (const std::optional<Orden> orden = _ordenPorId(ordenId))
        _mostrarDetallesOrden(*orden);
}

PageTask<> RepartidorMobileScreen::_mostrarDetallesOrden(Orden orden) {
    // Before the page opens, the unread new-order notice for this order is marked read, so the
    // badge drops without a visit to the inbox. Without the courier's id the step is skipped, and
    // if it fails the failure is logged; in both cases the page still opens.
    if (m_repartidorId) {
        try {
            const std::optional<QJsonObject> row =
                co_await supabase()
                    .from(QStringLiteral("notificaciones_repartidores"))
                    .select(QStringLiteral("id"))
                    .eq(QStringLiteral("repartidor_id"), *m_repartidorId)
                    .eq(QStringLiteral("numero_orden"), orden.numeroOrden)
                    .in(QStringLiteral("tipo"),
                        QStringList{QStringLiteral("nueva_orden"), QStringLiteral("ORDEN_NUEVA")})
                    .eq(QStringLiteral("leida"), false)
                    .maybeSingle();
            if (row) {
                // The courier's own id in the filter too: the update can reach only his own notice.
                const QJsonArray marcadas = co_await supabase()
                                                .from(QStringLiteral("notificaciones_repartidores"))
                                                .update({{QStringLiteral("leida"), true}})
                                                .eq(QStringLiteral("id"), row->value(QStringLiteral("id")).toString())
                                                .eq(QStringLiteral("repartidor_id"), *m_repartidorId)
                                                .select(QStringLiteral("id"));
                // An update that matches no row is not an error, so the returned ids are what
                // shows whether the notice was really changed.
                if (marcadas.isEmpty())
                    Log::warning(lcBoard(), QStringLiteral("La notificación de la orden no se pudo marcar como leída"));
                co_await _cargarNotificacionesNoLeidas();
            }
        } catch (const std::exception &e) {
            Log::warning(
                lcBoard(),
                QStringLiteral("No se pudo marcar la notificación como leída: %1").arg(ServiceText::forLog(e)));
        }
    }
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    const QVariant result = co_await navigator->push(PageRegistry::createDetalleOrden(orden));
    // Reloads only when the page closes with a true result. Leaving it without one gives an empty
    // variant, which reads as false, and the board stays as it is.
    if (result.toBool())
        _cargarOrdenes();
}
