/*
 * Runs the page where an administrator accepts, edits or cancels couriers' payment requests and
 * pays out the accepted ones in one run. Startup finds the tenant id, which the loads need, then
 * loads the requests and later opens a realtime channel. _cargarSolicitudes is the centre: it
 * replaces both request lists and their total, redraws, and starts the read of recent payroll
 * records. Decisions, finished payroll runs and live changes all come back to it, so the page
 * shows what the backend holds. Reads may overlap, and the counters m_carga and m_cargaNominas let
 * the newest one alone write its result.
 */
#include "screens/pagos/pagos_repartidores_screen.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "platform/ui/centered_column.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "screens/panel/page_registry.h"
#include "services/current_user.h"
#include "services/pagos/pagos_repartidores_service.h"
#include "services/service_text.h"
#include "widgets/lista_tarjetas.h"
#include "widgets/pagos/dialogos_pago.h"
#include "widgets/pagos/pagos_ui.h"
#include "widgets/pagos/tarjetas_pago.h"
#include "widgets/profile_avatar.h"
#include "widgets/shared_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcPagosPantalla, "quenzar.payments.page")

namespace {

const QString kTablaSolicitudesPago = QStringLiteral("solicitudes_pago_repartidores");

// Takes items from the front until none is left. takeAt hands the item over to the caller, hence
// the delete, but a layout item does not own its widget, which has to go separately. deleteLater
// leaves the widget alive until control is back in the event loop, in case one of its own events
// is still being handled.
void vaciar(QVBoxLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
}

// A section's title wraps rather than widen the page: beside its total, "Historial de Pagos Aceptados de
// Repartidores" made the page scroll sideways at 1024 px.
QLabel *tituloSeccion(const QString &texto, QWidget *parent) {
    QLabel *titulo = PagosUi::texto(texto, parent, 1.25, true);
    titulo->setWordWrap(true);
    return titulo;
}

} // namespace

PagosRepartidoresScreen::PagosRepartidoresScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PagosRepartidoresScreen"));
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenidoPagos"));
    auto *fuera = new QVBoxLayout(contenido);
    fuera->setContentsMargins(0, 0, 0, 0);
    m_caja = new QStackedWidget(contenido);
    fuera->addWidget(m_caja);
    auto *espera = new QWidget(m_caja);
    auto *esperaLayout = new QVBoxLayout(espera);
    esperaLayout->addWidget(new Spinner(espera), 0, Qt::AlignCenter);
    // The order of insertion matters: setCargando picks page 0 for the spinner and page 1 for the
    // scrolling content.
    m_caja->addWidget(espera);

    auto *scroll = new QScrollArea(m_caja);
    scroll->setObjectName(QStringLiteral("scrollPagos"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *columna = new QWidget;
    columna->setObjectName(QStringLiteral("columnaPagos"));
    auto *layout = new QVBoxLayout(columna);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    scroll->setWidget(new CenteredColumn(columna, 800, QMargins(24, 20, 24, 32)));
    m_caja->addWidget(scroll);

    // Header, with the way back to the couriers page.
    auto *cabecera = new QHBoxLayout;
    QToolButton *volver = PagosUi::accion(QStringLiteral("arrow_back"), QStringLiteral("Volver"), columna);
    volver->setObjectName(QStringLiteral("volverAtras"));
    connect(volver, &QToolButton::clicked, this, [this] {
        if (Navigator *n = Navigator::of(this))
            n->popPage(this);
    });
    cabecera->addWidget(volver);
    cabecera->addLayout(PagosUi::conIcono(QStringLiteral("payment"), Palette::kNaranja600,
                                          QStringLiteral("Pago a Repartidores"), columna, 1.6, 30),
                        1);
    layout->addLayout(cabecera);

    // Summary: what was accepted and not yet sent.
    auto *resumen = new RoundedCard(Palette::kNaranja600, 14, columna);
    resumen->setObjectName(QStringLiteral("resumenPendiente"));
    auto *r = new QVBoxLayout(resumen);
    r->setContentsMargins(20, 18, 20, 18);
    r->setSpacing(6);
    r->addWidget(PagosUi::texto(QStringLiteral("Total Pendiente de Pago"), resumen, 1.1, true, Qt::white), 0,
                 Qt::AlignHCenter);
    m_totalResumen = PagosUi::texto({}, resumen, 2.0, true, Qt::white);
    m_totalResumen->setObjectName(QStringLiteral("totalPendiente"));
    m_totalResumen->setAlignment(Qt::AlignCenter);
    m_totalResumen->setWordWrap(true);
    r->addWidget(m_totalResumen);
    m_lineaResumen = PagosUi::texto({}, resumen, 1.0, false, Qt::white);
    m_lineaResumen->setObjectName(QStringLiteral("lineaResumen"));
    r->addWidget(m_lineaResumen, 0, Qt::AlignHCenter);
    auto *nota = PagosUi::texto(QStringLiteral("Pagos aceptados pendientes de envío"), resumen, 0.9, false, Qt::white);
    QFont italica = nota->font();
    italica.setItalic(true);
    nota->setFont(italica);
    r->addWidget(nota, 0, Qt::AlignHCenter);
    m_pagar = new QPushButton(Icons::icon(QStringLiteral("payment"), Palette::kNaranja600, 18), QStringLiteral("Pagar"),
                              resumen);
    m_pagar->setObjectName(QStringLiteral("botonPagar"));
    m_pagar->setCursor(Qt::PointingHandCursor);
    m_pagar->setAutoDefault(false);
    m_pagar->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #FB8C00; border: none;"
                                          " border-radius: 8px; padding: 8px 28px; font-weight: bold; }"
                                          " QPushButton:disabled { color: #BDBDBD; }"));
    r->addWidget(m_pagar, 0, Qt::AlignHCenter);
    auto *centro = new QVBoxLayout;
    addCenteredCard(centro, resumen, 500);
    layout->addLayout(centro);

    // The lists draw their cards, so only those on screen cost anything however many requests wait; the page
    // scrolls as a whole, each list as tall as its cards.
    const auto lista = [this, columna](const QString &nombre) {
        auto *vista = new VistaTarjetas(new ModeloTarjetas(this), columna);
        vista->setObjectName(nombre);
        vista->setAltoSegunTarjetas(true);
        // Both lists report to the same slot, which tells them apart by sender().
        connect(vista, &VistaTarjetas::botonPulsado, this, &PagosRepartidoresScreen::alPulsar);
        return vista;
    };
    layout->addWidget(tituloSeccion(QStringLiteral("Solicitudes Pendientes"), columna));
    m_sinPendientes = PagosUi::cajaVacia(QStringLiteral("No hay solicitudes pendientes"), columna);
    layout->addWidget(m_sinPendientes);
    m_vistaPendientes = lista(QStringLiteral("listaPendientes"));
    layout->addWidget(m_vistaPendientes);

    auto *filaHistorial = new QHBoxLayout;
    filaHistorial->addWidget(tituloSeccion(QStringLiteral("Historial de Pagos Aceptados de Repartidores"), columna), 1);
    m_totalHistorial = new QLabel(columna);
    m_totalHistorial->setObjectName(QStringLiteral("totalHistorial"));
    m_totalHistorial->setStyleSheet(QStringLiteral("QLabel { background: #43A047; color: white; font-weight: bold;"
                                                   " border-radius: 12px; padding: 4px 12px; }"));
    filaHistorial->addWidget(m_totalHistorial);
    layout->addLayout(filaHistorial);
    m_sinAceptadas = PagosUi::cajaVacia(QStringLiteral("No hay pagos en el historial"), columna);
    layout->addWidget(m_sinAceptadas);
    m_vistaAceptadas = lista(QStringLiteral("listaAceptadas"));
    layout->addWidget(m_vistaAceptadas);

    auto *filaNominas = new QHBoxLayout;
    filaNominas->addWidget(tituloSeccion(QStringLiteral("Historial de Pagos Enviados"), columna), 1);
    m_verTodo =
        PagosUi::botonLleno(QStringLiteral("Ver Todo"), Palette::kNaranja600, columna, QStringLiteral("history"));
    m_verTodo->setObjectName(QStringLiteral("botonVerTodo"));
    filaNominas->addWidget(m_verTodo);
    layout->addLayout(filaNominas);
    m_nominas = new QStackedWidget(columna);
    m_nominas->setObjectName(QStringLiteral("nominasRecientes"));
    auto *esperaNominas = new QWidget(m_nominas);
    auto *en = new QVBoxLayout(esperaNominas);
    en->addWidget(new Spinner(esperaNominas), 0, Qt::AlignCenter);
    // These three pages are chosen by number in _cargarUltimasNominas: 0 is the spinner, 1 the
    // empty box and 2 the cards. A page inserted between them would shift those numbers.
    m_nominas->addWidget(esperaNominas);
    m_nominas->addWidget(PagosUi::cajaVacia(QStringLiteral("No hay nóminas de pago enviadas"), m_nominas));
    auto *conNominas = new QWidget(m_nominas);
    m_listaNominas = new QVBoxLayout(conNominas);
    m_listaNominas->setContentsMargins(0, 0, 0, 0);
    m_listaNominas->setSpacing(10);
    m_nominas->addWidget(conNominas);
    layout->addWidget(m_nominas);
    layout->addStretch();

    auto *pagina = new QVBoxLayout(this);
    pagina->setContentsMargins(0, 0, 0, 0);
    pagina->addWidget(new SharedLayout(contenido, QStringLiteral("pagos_repartidores"), this));

    connect(m_pagar, &QPushButton::clicked, this, [this] { _marcarTodosComoPagados(); });
    connect(m_verTodo, &QPushButton::clicked, this, [this] { _abrirNominas(); });
    actualizarResumen();
    setCargando(true);
    // Runs from the event loop once construction is over, so signals of the first load can still
    // be connected to before they are sent.
    QMetaObject::invokeMethod(
        this, [this] { _loadCurrentTenantId(); }, Qt::QueuedConnection);
}

PagosRepartidoresScreen::~PagosRepartidoresScreen() {
    // Closing catches standard exceptions itself, which matters here because an exception leaving
    // a destructor ends the program.
    cerrarCanal();
}

// One suffix serves all three words, since a single arg call fills each "%2" in the text. So 1
// gives "1 pago aceptado pendiente", while 3 gives "3 pagos aceptados pendientes"; 0 takes the
// plural too.
QString PagosRepartidoresScreen::textoResumen(int n) {
    const QString s = n == 1 ? QString() : QStringLiteral("s");
    return QStringLiteral("%1 pago%2 aceptado%2 pendiente%2").arg(n).arg(s);
}

// Decides whether a live change is worth a new load. A new row counts when its state is PENDIENTE;
// an update counts whatever its state, because a request may have moved from one list to the other
// or out of both. Other event types give false.
bool PagosRepartidoresScreen::recargaTras(const PostgresChangePayload &payload) {
    if (payload.eventType == QLatin1String("INSERT"))
        return ServiceText::ofValue(payload.newRecord.value(QLatin1String("estado"))) == QLatin1String("PENDIENTE");
    return payload.eventType == QLatin1String("UPDATE");
}

// Gives the row of the first request with this id, or nullopt when it is not listed. The search
// stops at the smaller of the two counts, so a row it returns exists both in the model and in
// m_pendientes.
std::optional<int> PagosRepartidoresScreen::filaPendiente(const QString &solicitudId) const {
    // What the list shows, which is the last load's rows.
    const int filas = std::min(m_vistaPendientes->modelo()->rowCount(), int(m_pendientes.size()));
    for (int i = 0; i < filas; ++i) {
        if (m_pendientes.at(i).id == solicitudId)
            return i;
    }
    return std::nullopt;
}

// Keeps the flag and the visible page in step. The payroll run also waits on this flag, so a load
// that finishes as the newest one has to clear it whether it succeeded or failed.
void PagosRepartidoresScreen::setCargando(bool cargando) {
    m_cargando = cargando;
    m_caja->setCurrentIndex(cargando ? 0 : 1);
}

PageTask<> PagosRepartidoresScreen::_loadCurrentTenantId() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    if (usuario.status == CurrentUserResult::Status::SinSesion)
        co_return; // stays on its loading indicator
    // With no user data there is nothing to load, so the page leaves its spinner and draws the
    // empty lists. The signal is still sent, so a listener waiting for the first load is not left
    // hanging.
    if (!usuario.ok()) {
        Log::error(lcPagosPantalla(), QStringLiteral("Error al cargar el usuario: %1").arg(usuario.error));
        setCargando(false);
        mostrarListas();
        Q_EMIT solicitudesCargadas();
        co_return;
    }
    m_tenantId = usuario.tenantId();
    if (!m_tenantId) {
        Log::warning(lcPagosPantalla(), QStringLiteral("El usuario no tiene empresa"));
        co_return;
    }
    // Awaited, so the channel is scheduled after the first load has returned. A failed load does
    // not prevent that, because _cargarSolicitudes handles its own errors.
    co_await _cargarSolicitudes();
    ClockTimer::singleShot(500ms, this, [this] {
        if (m_tenantId)
            _suscribirseANotificacionesPagos();
    });
}

PageTask<> PagosRepartidoresScreen::_cargarSolicitudes() {
    if (!m_tenantId)
        co_return;
    // Marks this load as the newest. If load 4 is waiting when a live change starts load 5, load 4
    // finds 4 != 5 on resuming and returns without touching the lists. It also leaves m_cargando
    // true, because the spinner now belongs to load 5.
    const quint64 carga = ++m_carga;
    setCargando(true);
    try {
        // The two reads do not wait for each other (a read left behind by a failure ends by itself).
        QCoro::Task<QList<SolicitudPago>> lecturaPendientes = PagosRepartidoresService::pendientes(*m_tenantId);
        QCoro::Task<QList<SolicitudPago>> lecturaAceptadas = PagosRepartidoresService::aceptadasSinEnviar(*m_tenantId);
        // Results stay in local variables until both reads have arrived. If the second one fails,
        // the members still hold a matching pair of lists from the earlier load.
        QList<SolicitudPago> pendientes = co_await std::move(lecturaPendientes);
        QList<SolicitudPago> aceptadas = co_await std::move(lecturaAceptadas);
        if (carga != m_carga)
            co_return;
        m_pendientes = std::move(pendientes);
        m_aceptadas = std::move(aceptadas);
        // Rebuilt from nothing rather than adjusted, as the new list holds requests that were
        // already counted. With accepted amounts of 100 and 250 in one currency, a reload would
        // otherwise turn 350 into 700.
        m_totalPendiente = {};
        for (const SolicitudPago &s : std::as_const(m_aceptadas))
            m_totalPendiente.sumar(s.moneda, s.monto);
        // Follows the replaced lists with no suspension in between, because the card builders
        // index into m_pendientes and m_aceptadas by row.
        mostrarListas();
        setCargando(false);
        actualizarResumen();
        Log::success(lcPagosPantalla(), QStringLiteral("Solicitudes cargadas: %1 pendientes, %2 aceptadas")
                                            .arg(m_pendientes.size())
                                            .arg(m_aceptadas.size()));
    } catch (const std::exception &e) {
        // A failure of an outdated load is dropped without a message; the newer one reports its
        // own result.
        if (carga != m_carga)
            co_return;
        Log::error(lcPagosPantalla(), QStringLiteral("Error al cargar solicitudes: %1").arg(ServiceText::forLog(e)));
        setCargando(false);
        // What the last good load held (nothing, after a failed first one) is drawn with its empty-list boxes.
        mostrarListas();
        actualizarResumen();
        SnackBar::show(this, QStringLiteral("Error al cargar solicitudes: ") + ServiceText::forUser(e),
                       SnackKind::Error);
        Q_EMIT solicitudesCargadas();
        co_return;
    }
    Q_EMIT solicitudesCargadas();
    // Started but not awaited: the payroll section has its own spinner, and callers waiting for
    // the requests need not wait for it. After a failed request load this point is not reached, so
    // the section keeps what it showed.
    _cargarUltimasNominas();
}

PageTask<> PagosRepartidoresScreen::_cargarUltimasNominas() {
    if (!m_tenantId)
        co_return;
    // Counted apart from m_carga, since this read goes on after the request load that started it
    // has ended.
    const quint64 carga = ++m_cargaNominas;
    m_nominas->setCurrentIndex(0);
    // Declared outside the try block so that a failed read simply leaves it empty. The section
    // then shows the same box as for a tenant without records, and the error goes to the log
    // alone.
    QList<NominaPago> nominas;
    try {
        nominas = co_await PagosRepartidoresService::nominas(*m_tenantId, 3);
    } catch (const std::exception &e) {
        Log::error(lcPagosPantalla(), QStringLiteral("Error al cargar nóminas: %1").arg(ServiceText::forLog(e)));
    }
    if (carga != m_cargaNominas)
        co_return;
    // Old cards go after the counter check, and no suspension follows until the new ones are in
    // place. Clearing before the read would let two overlapping reads both add their cards.
    vaciar(m_listaNominas);
    for (const NominaPago &n : std::as_const(nominas)) {
        auto *card = new TarjetaNominaReciente(n, m_listaNominas->parentWidget());
        // Copied for the click handler: n refers to a local list that is gone when this coroutine
        // ends, long before anyone clicks.
        const QJsonObject fila = n.raw;
        connect(card, &TarjetaNominaReciente::pulsada, this, [this, fila] { _abrirNomina(fila); });
        m_listaNominas->addWidget(card);
        card->show();
    }
    m_nominas->setCurrentIndex(nominas.isEmpty() ? 1 : 2);
    Q_EMIT nominasCargadas();
}

void PagosRepartidoresScreen::actualizarResumen() {
    m_totalResumen->setText(m_totalPendiente.texto(QStringLiteral("\n")));
    m_lineaResumen->setText(textoResumen(int(m_aceptadas.size())));
    m_totalHistorial->setText(QStringLiteral("Total: ") + m_totalPendiente.texto());
    // The button is hidden altogether unless the total reports a positive amount.
    m_pagar->setVisible(m_totalPendiente.algunoPositivo());
    // Follows m_pagando instead of simply enabling, because a live change can bring a reload here
    // in the middle of a payroll run, and the button has to stay disabled until that run ends.
    m_pagar->setEnabled(!m_pagando);
}

void PagosRepartidoresScreen::mostrarListas() {
    // Both models are set again right after their lists change, so a card's row is always in its list.
    m_vistaPendientes->modelo()->mostrar(int(m_pendientes.size()), [this](int i) {
        const SolicitudPago &s = m_pendientes.at(i);
        // The photo is looked up when the card is built. Until _cargarFoto has stored one for this
        // courier, value() gives a null pixmap.
        return TarjetasPago::solicitud(s, m_fotos.value(s.repartidorId));
    });
    m_vistaAceptadas->modelo()->mostrar(int(m_aceptadas.size()), [this](int i) {
        const SolicitudPago &s = m_aceptadas.at(i);
        return TarjetasPago::historial(s, m_fotos.value(s.repartidorId));
    });
    m_sinPendientes->setVisible(m_pendientes.isEmpty());
    m_vistaPendientes->setVisible(!m_pendientes.isEmpty());
    m_sinAceptadas->setVisible(m_aceptadas.isEmpty());
    m_vistaAceptadas->setVisible(!m_aceptadas.isEmpty());
    pedirFotos();
}

void PagosRepartidoresScreen::alPulsar(int fila, const QString &accion) {
    // Buttons on accepted cards end here too, since their row numbers refer to the other list. The
    // range check covers a row that no longer exists in m_pendientes.
    if (sender() != m_vistaPendientes || fila < 0 || fila >= m_pendientes.size())
        return;
    const SolicitudPago s = m_pendientes.at(fila);
    // Empty options mean that nothing was edited, so the request's own amount and currency apply.
    if (accion == TarjetasPago::kAceptar)
        _aceptarPago(s, {}, {});
    else if (accion == TarjetasPago::kEditar)
        _editarCantidadPago(s);
    else if (accion == TarjetasPago::kCancelar)
        _cancelarPago(s);
}

// Collects ids across both lists and skips empty ones. With two pending requests and one accepted
// from courier A, and one accepted from courier B, the lookup gets just A and B.
void PagosRepartidoresScreen::pedirFotos() {
    // One lookup for the couriers not asked for yet, however many requests each has listed.
    QStringList nuevos;
    for (const QList<SolicitudPago> *lista : {&m_pendientes, &m_aceptadas}) {
        for (const SolicitudPago &s : *lista) {
            if (s.repartidorId.isEmpty() || m_fotosPedidas.contains(s.repartidorId))
                continue;
            // Marked when asked for, not when answered, so a reload in the meantime does not
            // repeat the lookup. The id stays marked even if the photo then fails to load.
            m_fotosPedidas.insert(s.repartidorId);
            nuevos << s.repartidorId;
        }
    }
    if (!nuevos.isEmpty())
        _obtenerFotosPerfilRepartidores(nuevos);
}

PageTask<> PagosRepartidoresScreen::_obtenerFotosPerfilRepartidores(QStringList repartidorIds) {
    if (!m_tenantId)
        co_return;
    const QHash<QString, QString> fotos = co_await PagosRepartidoresService::fotosPerfil(repartidorIds, *m_tenantId);
    // Downloads are started without being awaited, so they run side by side and a slow photo does
    // not hold back the others.
    for (auto it = fotos.cbegin(); it != fotos.cend(); ++it) {
        if (ProfileAvatar::fotoUsable(it.value()))
            _cargarFoto(it.key(), it.value()); // otherwise the initial stays
    }
}

PageTask<> PagosRepartidoresScreen::_cargarFoto(QString repartidorId, QString url) {
    QPixmap imagen = NetworkImage::cached(QUrl(url));
    // A photo already in the cache skips the download and the suspension that goes with it.
    if (imagen.isNull()) {
        const NetworkImage cargada = co_await NetworkImage::load(QUrl(url));
        if (!cargada.ok()) {
            Log::warning(lcPagosPantalla(), QStringLiteral("No se pudo cargar la foto %1: %2").arg(url, cargada.error));
            co_return;
        }
        imagen = cargada.pixmap;
    }
    // Stored before both lists are repainted, because the card builders read m_fotos. The same
    // courier may have cards in either list.
    m_fotos.insert(repartidorId, imagen);
    m_vistaPendientes->modelo()->repintar();
    m_vistaAceptadas->modelo()->repintar();
}

// The parameters are taken by value because the coroutine is suspended while the dialog is open. A
// live change can replace m_pendientes in that time, and a reference into it would dangle.
PageTask<> PagosRepartidoresScreen::_aceptarPago(SolicitudPago solicitud, std::optional<Money> montoEditado,
                                                 std::optional<QString> monedaEditada) {
    if (!m_tenantId)
        co_return;
    // Resolved values are for the dialog alone; the service gets the options as they came. For a
    // request of 500 edited to 450, both get 450. Without an edit, the dialog gets 500 and the
    // service an empty amount.
    const Money monto = montoEditado.value_or(solicitud.monto);
    const QString moneda = monedaEditada.value_or(solicitud.moneda);
    const bool si = co_await DialogosPago::confirmarAceptacion(this, solicitud, monto, moneda, *m_tenantId);
    if (!si)
        co_return;
    try {
        const ResultadoAceptacion r =
            co_await PagosRepartidoresService::aceptar(solicitud.id, montoEditado, monedaEditada, appClock().now());
        SnackBar::show(
            this,
            QStringLiteral("Pago aceptado correctamente. %1 órdenes marcadas como pagadas").arg(r.ordenesMarcadas),
            SnackKind::Success);
    } catch (const std::exception &e) {
        Log::error(lcPagosPantalla(), QStringLiteral("Error al aceptar pago: %1").arg(ServiceText::forLog(e)));
        SnackBar::show(this, QStringLiteral("Error al aceptar pago: ") + ServiceText::forUser(e), SnackKind::Error);
    }
    // Also after a refusal: a stale list shows what the backend holds now.
    co_await _cargarSolicitudes();
    // Sent after the reload has returned, on success and on refusal alike. A declined dialog
    // leaves earlier, without a reload or a signal.
    Q_EMIT decisionTerminada();
}

// Changes nothing by itself: the edited amount and currency go through _aceptarPago, so the
// administrator confirms them there before they are sent. Leaving the edit dialog without a result
// ends the action.
PageTask<> PagosRepartidoresScreen::_editarCantidadPago(SolicitudPago solicitud) {
    const std::optional<std::pair<Money, QString>> editado = co_await DialogosPago::editarCantidad(this, solicitud);
    if (editado)
        co_await _aceptarPago(solicitud, editado->first, editado->second);
}

PageTask<> PagosRepartidoresScreen::_cancelarPago(SolicitudPago solicitud) {
    if (!m_tenantId)
        co_return;
    if (!co_await DialogosPago::confirmarCancelacion(this, solicitud))
        co_return;
    // Errors are caught here so that the reload below runs either way; a request someone else has
    // already decided then leaves the list.
    try {
        co_await PagosRepartidoresService::cancelar(solicitud.id, appClock().now());
        SnackBar::show(this, QStringLiteral("Solicitud de pago cancelada"), SnackKind::Success);
    } catch (const std::exception &e) {
        Log::error(lcPagosPantalla(), QStringLiteral("Error al cancelar pago: %1").arg(ServiceText::forLog(e)));
        SnackBar::show(this, QStringLiteral("Error al cancelar pago: ") + ServiceText::forUser(e), SnackKind::Error);
    }
    co_await _cargarSolicitudes();
    Q_EMIT decisionTerminada();
}

// Asks for confirmation, pays the requests that were confirmed, reloads, and starts over if the
// backend refused because the pending set had changed. It ends when the administrator declines,
// when a run ends without such a refusal, or when nothing accepted is left.
PageTask<> PagosRepartidoresScreen::_marcarTodosComoPagados() {
    if (!m_tenantId || m_pagando)
        co_return;
    for (;;) {
        // The run pays what this confirmation shows; a load of the page while it is open changes neither.
        QStringList confirmadas;
        // Ids and total text are both taken before the dialog suspends the coroutine, so they
        // describe the same load.
        for (const SolicitudPago &s : std::as_const(m_aceptadas))
            confirmadas << s.id;
        if (!co_await DialogosPago::confirmarNomina(this, m_totalPendiente.texto()))
            co_return;
        // Checked a second time because the flag is not set until after confirmation. Two
        // confirmations could be open at once, and the one answered later has to stop here instead
        // of paying again.
        if (m_pagando)
            co_return;
        m_pagando = true;
        m_pagar->setEnabled(false);
        bool hecho = false;
        bool otraVez = false;
        try {
            const ResultadoNomina r = co_await PagosRepartidoresService::ejecutarNomina(confirmadas, appClock().now());
            hecho = true;
            // An empty result means the run found nothing to send. It counts as done, so the page
            // is reloaded all the same.
            if (r.nominas.isEmpty())
                SnackBar::show(this, QStringLiteral("No hay pagos pendientes de envío"), SnackKind::Success);
            else
                SnackBar::show(this,
                               QStringLiteral("Nómina de pago creada y pagos marcados como enviados. El contador se "
                                              "ha reseteado."),
                               SnackKind::Success);
        } catch (const NominaCambiada &e) {
            Log::warning(lcPagosPantalla(), QStringLiteral("Nómina rechazada: %1").arg(ServiceText::forLog(e)));
            SnackBar::show(this, QStringLiteral("Error al procesar pagos: ") + ServiceText::forUser(e),
                           SnackKind::Error);
            // The first flag asks for a reload, the second for another confirmation. Other errors
            // set neither: the lists stay as they were and the administrator can press the button
            // again.
            hecho = otraVez = true;
        } catch (const std::exception &e) {
            Log::error(lcPagosPantalla(), QStringLiteral("Error al procesar pagos: %1").arg(ServiceText::forLog(e)));
            SnackBar::show(this, QStringLiteral("Error al procesar pagos: ") + ServiceText::forUser(e),
                           SnackKind::Error);
        }
        // Cleared before the reload, whose actualizarResumen derives the button state from this
        // flag.
        m_pagando = false;
        m_pagar->setEnabled(true);
        // A live change may start a newer load while this one runs, and this one then ends without its lists: load
        // until one ends with them, so that a question asked again shows the newest total, not the refused one.
        if (hecho) {
            // Example: load 7 started here is overtaken by load 8 from a live change. Load 7
            // returns while m_cargando is still true, so load 9 is started and overtakes load 8.
            // Once a load ends as the newest, the flag is false and the loop stops.
            do
                co_await _cargarSolicitudes();
            while (m_cargando);
        }
        // Refused because what is pending changed: the administrator sees the new total and is asked again.
        if (!otraVez || m_aceptadas.isEmpty())
            break;
    }
    // Reached through the break alone, so it also follows a run that failed. Declining the
    // confirmation, the first or a repeated one, returns without this signal.
    Q_EMIT nominaTerminada();
}

PageTask<> PagosRepartidoresScreen::_abrirNominas() {
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_tenantId)
        co_return;
    co_await navigator->push(PageRegistry::createNominasPago(*m_tenantId));
}

PageTask<> PagosRepartidoresScreen::_abrirNomina(QJsonObject nomina) {
    if (Navigator *navigator = Navigator::of(this))
        co_await navigator->push(PageRegistry::createDetalleNomina(nomina));
}

// Does nothing without a channel, so the destructor and each new subscription can call it without
// checking first.
void PagosRepartidoresScreen::cerrarCanal() {
    if (!m_canal)
        return;
    try {
        supabase().removeChannel(m_canal);
    } catch (const std::exception &e) {
        Log::warning(lcPagosPantalla(), QStringLiteral("Error al cerrar el canal: %1").arg(ServiceText::forLog(e)));
    }
    // Cleared even if the removal threw, so it is not tried twice on the same channel. A retry
    // timer still waiting for the old channel then finds that it is no longer the current one.
    m_canal = nullptr;
}

void PagosRepartidoresScreen::_suscribirseANotificacionesPagos() {
    if (!m_tenantId) {
        Log::warning(lcPagosPantalla(), QStringLiteral("Sin empresa: no hay canal de pagos"));
        return;
    }
    // The old channel goes first, so a retry does not leave two of them delivering the same change
    // and loading the page twice.
    cerrarCanal();
    try {
        RealtimeChannel *channel =
            supabase().channel(QStringLiteral("notificaciones_pagos_pantalla_") + *m_tenantId, this);
        const ChangeFilter filter = ChangeFilter::eq(QStringLiteral("tenant_id"), *m_tenantId);
        const auto alCambiar = [this](const PostgresChangePayload &payload) {
            Log::info(lcPagosPantalla(),
                      QStringLiteral("Cambio de solicitud (%1): %2 → %3")
                          .arg(payload.eventType,
                               ServiceText::ofValue(payload.oldRecord.value(QLatin1String("estado"))),
                               ServiceText::ofValue(payload.newRecord.value(QLatin1String("estado")))));
            // Not awaited, so several changes in quick succession start overlapping loads; the
            // counter in _cargarSolicitudes lets the last of them fill the lists.
            if (recargaTras(payload))
                _cargarSolicitudes();
        };
        // Becomes null by itself when the channel object is destroyed, so the callbacks below can
        // test it where a raw pointer would dangle.
        QPointer<RealtimeChannel> guard(channel);
        channel->onPostgresChanges(PostgresChangeEvent::Insert, kTablaSolicitudesPago, filter, alCambiar)
            .onPostgresChanges(PostgresChangeEvent::Update, kTablaSolicitudesPago, filter, alCambiar)
            .subscribe([this, guard](RealtimeSubscribeStatus status, const QString &error) {
                if (status == RealtimeSubscribeStatus::Subscribed) {
                    Log::success(lcPagosPantalla(), QStringLiteral("Suscrito a las solicitudes de pago"));
                    return;
                }
                // A timeout or a channel error goes on to the retry; any other status needs no
                // action.
                if (status != RealtimeSubscribeStatus::TimedOut && status != RealtimeSubscribeStatus::ChannelError)
                    return;
                Log::warning(lcPagosPantalla(), QStringLiteral("Canal de solicitudes de pago: %1").arg(error));
                // The state is checked when the timer fires, not when it is set. The retry is
                // dropped if the channel was destroyed or replaced during the wait, or if it is
                // delivering after all. A new attempt installs this same callback, so failures
                // lead to further tries two seconds apart.
                ClockTimer::singleShot(2s, this, [this, guard] {
                    if (guard && m_canal == guard && !guard->delivering() && m_tenantId)
                        _suscribirseANotificacionesPagos();
                });
            });
        // Stored once the whole chain has run without throwing. The retry timer compares its guard
        // with this pointer to see whether its channel is still the current one.
        m_canal = channel;
    } catch (const std::exception &e) {
        Log::error(lcPagosPantalla(),
                   QStringLiteral("Error al suscribirse a notificaciones de pagos: %1").arg(ServiceText::forLog(e)));
    }
}
