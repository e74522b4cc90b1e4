// Live notices of the board: unread counts, the four channels, the 5 s check, local alerts and the banner.
#include "screens/repartidor/repartidor_mobile_screen.h"

#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/local_notifier.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/snack_bar.h"
#include "services/chat_soporte_service.h"
#include "services/configuracion_service.h"
#include "services/notificacion_repartidor_service.h"
#include "services/repartidor/avisos_repartidor_service.h"
#include "services/service_text.h"
#include "widgets/repartidor/adjunto_aviso.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// Keeps the courier informed while the board is open, by realtime events and by a repeated check
// as a second way. Assigned orders and decided payments are first stored as rows of the notice
// table; inserted rows then arrive through the order notices channel or the periodic check, and
// both feed `_verificarYMostrarNotificacion`. They share `m_notificacionesMostradas`, so a row
// seen by one is skipped by the other. The ids of courier and tenant must be known before
// subscribing, since each subscription returns without a channel when its ids are missing. Counts
// are read again from the database, not added up from events.
Q_LOGGING_CATEGORY(lcNotices, "quenzar.courier.notices")

using namespace std::chrono_literals;

namespace {

// The types that count towards the unread number, compared exactly and with case. A new type of
// notice must be added here, or it is shown but not counted.
const QStringList kTiposContados{QStringLiteral("ORDEN_NUEVA"),    QStringLiteral("nueva_orden"),
                                 QStringLiteral("PAGO_ACEPTADO"),  QStringLiteral("PAGO_CANCELADO"),
                                 QStringLiteral("PAGO_RECHAZADO"), QStringLiteral("general")};
// The couriers' notices. A collector's count and channel use another table, chosen by
// `m_esRecolector`.
const QString kAvisos = QStringLiteral("notificaciones_repartidores");

// The banner card: a tap opens the notice, the close button only hides it.
class BannerAviso : public QFrame {
public:
    // Both callbacks are the board's. `abrir` is kept in the card, while `cerrar` moves into the
    // button's connection and lives as long as that.
    BannerAviso(const QString &titulo, const QString &mensaje, std::function<void()> abrir,
                std::function<void()> cerrar, QWidget *parent)
        : QFrame(parent)
        , m_abrir(std::move(abrir)) {
        setObjectName(QStringLiteral("banner"));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("#banner { background: #FB8C00; border-radius: 12px; } QLabel { color: white; }"));
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(12, 10, 6, 10);
        auto *ic = new QLabel(this);
        ic->setPixmap(Icons::pixmap(QStringLiteral("bell"), Qt::white, 26));
        h->addWidget(ic, 0, Qt::AlignTop);
        auto *v = new QVBoxLayout;
        v->setSpacing(2);
        // Cut with "…" at whatever width the board has (a title cut once for the width it had kept that cut when
        // the phone turned narrower, and a long message lost its second line's end without a sign).
        auto *t = new ElidedLabel(this);
        t->setObjectName(QStringLiteral("bannerTitulo"));
        t->setStyleSheet(QStringLiteral("font-weight: bold;"));
        t->setText(titulo);
        v->addWidget(t);
        auto *m = new ElidedLabel(this);
        m->setObjectName(QStringLiteral("bannerMensaje"));
        m->setMaximumLines(2);
        m->setText(mensaje);
        v->addWidget(m);
        h->addLayout(v, 1);
        auto *x = new QToolButton(this);
        x->setObjectName(QStringLiteral("bannerCerrar"));
        x->setToolTip(QStringLiteral("Cerrar"));
        x->setAutoRaise(true);
        x->setIcon(Icons::icon(QStringLiteral("close"), Qt::white, 20));
        QObject::connect(x, &QToolButton::clicked, this, [cerrar = std::move(cerrar)] { cerrar(); });
        h->addWidget(x, 0, Qt::AlignTop);
    }

protected:
    // The card acts on release, and only if the finger or pointer is still over it, so sliding off
    // cancels the tap. The close button takes its own mouse events, so pressing it does not open
    // the notice as well.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_abrir();
    }

private:
    std::function<void()> m_abrir;
};

} // namespace

// The text for a decided payment request. An amount of 12.5 with "$" gives "$12.50", and a value
// that is not finite is shown as 0.00. An accepted payment never carries a reason; the other two
// add it when there is one. A type other than accepted or cancelled reads as rejected.
QString RepartidorMobileScreen::mensajePago(const QString &tipo, const QString &simbolo, double monto,
                                            const QString &motivo) {
    const QString cantidad = simbolo + QString::number(std::isfinite(monto) ? monto : 0.0, 'f', 2);
    QString mensaje = QStringLiteral("Tu solicitud de pago de ") + cantidad;
    if (tipo == QStringLiteral("PAGO_ACEPTADO"))
        return mensaje + QStringLiteral(" ha sido aceptada");
    mensaje += tipo == QStringLiteral("PAGO_CANCELADO") ? QStringLiteral(" ha sido cancelada")
                                                        : QStringLiteral(" ha sido rechazada");
    if (!motivo.isEmpty())
        mensaje += QStringLiteral(". Motivo: ") + motivo;
    return mensaje;
}

// Says how long ago the date was, in blocks of 24 hours and not in calendar days. 7,200 s gives
// "Hace 2 h", 90,000 s is one whole block and gives "Ayer", and 7 blocks or more give the plain
// date. `now` is passed in, so the result depends on the arguments alone.
QString RepartidorMobileScreen::formatearFechaString(const std::optional<QString> &fecha, const QDateTime &now) {
    if (!fecha)
        return QStringLiteral("Fecha no disponible");
    // `ISODateWithMs` reads the timestamp with its fraction of a second. Text it can't read gives
    // an invalid date and the same answer as no date at all.
    const QDateTime d = QDateTime::fromString(*fecha, Qt::ISODateWithMs);
    if (!d.isValid())
        return QStringLiteral("Fecha no disponible");
    const qint64 secs = d.secsTo(now);
    const qint64 dias = secs / 86400;
    // The division drops the fraction towards zero, so a date less than a day ahead also lands
    // here. With negative seconds neither test below holds, and the text is "Hace unos momentos".
    if (dias == 0) {
        if (secs / 3600 >= 1)
            return QStringLiteral("Hace %1 h").arg(secs / 3600);
        if (secs / 60 >= 1)
            return QStringLiteral("Hace %1 min").arg(secs / 60);
        return QStringLiteral("Hace unos momentos");
    }
    if (dias == 1)
        return QStringLiteral("Ayer");
    if (dias >= 2 && dias <= 6)
        return QStringLiteral("Hace %1 días").arg(dias);
    // Reached after a week, and also by a date a day or more ahead, as `dias` is then negative.
    // The day is the one in the time zone the string was written in.
    const QDate dia = d.date();
    return QStringLiteral("%1/%2/%3").arg(dia.day()).arg(dia.month()).arg(dia.year());
}

PageTask<> RepartidorMobileScreen::_inicializarNotificaciones() {
    LocalNotifier &notifier = localNotifier();
    // The notifier can call back after the board has been closed, so the handler holds a
    // `QPointer` and not `this`. A tapped alert reloads the orders.
    notifier.initialize(CanalAlertas{QStringLiteral("ordenes_channel"), QStringLiteral("Órdenes"),
                                     QStringLiteral("Notificaciones de nuevas órdenes asignadas")},
                        [board = QPointer<RepartidorMobileScreen>(this)](const QString &) {
                            if (board)
                                board->_cargarOrdenes();
                        });
    // Until this is set, `_mostrarNotificacionPush` shows no local alert.
    m_notificacionesLocales = &notifier;
    co_return;
}

// Counts the unread rows whose type is in `kTiposContados`. The filter on the type runs here and
// not in the query, and at most 1,000 rows are read, so the count can't go beyond that. If the
// read fails, the last count stays on the title.
PageTask<> RepartidorMobileScreen::_cargarNotificacionesNoLeidas() {
    if (!m_repartidorId)
        co_return;
    const QString tabla = m_esRecolector ? QStringLiteral("notificaciones_recolectores") : kAvisos;
    const QString clave = m_esRecolector ? QStringLiteral("recolector_id") : QStringLiteral("repartidor_id");
    try {
        const QJsonArray rows = co_await supabase()
                                    .from(tabla)
                                    .select(QStringLiteral("id, tipo, ") + clave)
                                    .eq(clave, *m_repartidorId)
                                    .eq(QStringLiteral("leida"), false)
                                    .limit(1000);
        int count = 0;
        for (const QJsonValue &r : rows)
            if (kTiposContados.contains(ServiceText::ofColumn(r.toObject(), "tipo")))
                ++count;
        m_notificacionesNoLeidas = count;
        _actualizarTitulo();
    } catch (const std::exception &e) {
        Log::warning(lcNotices(),
                     QStringLiteral("No se pudieron contar las notificaciones: %1").arg(ServiceText::forLog(e)));
    }
}

// Needs both the signed-in user and the tenant. An empty answer means the count is not known, so
// the old number is kept instead of falling to 0.
PageTask<> RepartidorMobileScreen::_cargarMensajesNoLeidos() {
    const std::optional<User> user = supabase().auth().currentUser();
    if (!user || !m_tenantId)
        co_return;
    const std::optional<int> n = co_await ChatSoporteService::noLeidosRepartidor(*m_tenantId, user->id);
    if (!n)
        co_return;
    m_mensajesNoLeidos = *n;
    _actualizarTitulo();
}

// Follows the support chat. The events serve only as a signal: whatever changed, the unread number
// is read again. The filter is the tenant, so messages of other conversations in the company also
// cause a new count.
void RepartidorMobileScreen::_suscribirseANotificaciones() {
    if (!m_tenantId)
        return;
    const QString tenant = *m_tenantId;
    m_canalNotificaciones = supabase().channel(QStringLiteral("notificaciones_chat_repartidor"), this);
    m_canalNotificaciones
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("mensajes_soporte"),
                            ChangeFilter::eq(QStringLiteral("tenant_id"), tenant),
                            [this](const PostgresChangePayload &p) {
                                // The courier's own message comes back as an insert too, and it
                                // can't add to his unread ones.
                                const std::optional<User> user = supabase().auth().currentUser();
                                if (user && ServiceText::ofColumn(p.newRecord, "remitente_auth_id") != user->id)
                                    _cargarMensajesNoLeidos();
                            })
        .onPostgresChanges(PostgresChangeEvent::Update, QStringLiteral("mensajes_soporte"),
                           ChangeFilter::eq(QStringLiteral("tenant_id"), tenant),
                           [this](const PostgresChangePayload &) { _cargarMensajesNoLeidos(); })
        .onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("conversaciones_soporte"),
                           ChangeFilter::eq(QStringLiteral("tenant_id"), tenant),
                           [this](const PostgresChangePayload &) { _cargarMensajesNoLeidos(); })
        .subscribe();
}

// Listens for new notice rows of this user, in the table and by the key column of his role. The
// role and the id are both in the channel's name.
void RepartidorMobileScreen::_suscribirseANotificacionesOrdenes() {
    if (!m_repartidorId)
        return;
    const QString tabla = m_esRecolector ? QStringLiteral("notificaciones_recolectores") : kAvisos;
    const QString clave = m_esRecolector ? QStringLiteral("recolector_id") : QStringLiteral("repartidor_id");
    const QString nombre = QStringLiteral("notificaciones_ordenes_") +
                           (m_esRecolector ? QStringLiteral("recolector") : QStringLiteral("repartidor")) +
                           QLatin1Char('_') + *m_repartidorId;
    m_canalNotificacionesOrdenes = supabase().channel(nombre, this);
    m_canalNotificacionesOrdenes
        ->onPostgresChanges(
            PostgresChangeEvent::Insert, tabla, ChangeFilter::eq(clave, *m_repartidorId),
            [this](const PostgresChangePayload &p) {
                const QJsonObject &row = p.newRecord;
                const QString id = ServiceText::ofColumn(row, "id");
                // The periodic check marks the same set, so whichever of the two sees the row
                // first shows it. The id goes in before the display starts, because that one waits
                // on calls during which the other could deliver the row again.
                if (m_notificacionesMostradas.contains(id))
                    return;
                m_notificacionesMostradas.insert(id);
                const QString tipo = ServiceText::ofColumn(row, "tipo");
                // The id is handed on for "general" rows, the type that gets a banner. For a
                // courier the row itself goes along, which saves reading it again.
                _verificarYMostrarNotificacion(
                    tipo, ServiceText::ofColumn(row, "titulo", QStringLiteral("Nueva Orden")),
                    ServiceText::ofColumn(row, "mensaje", QStringLiteral("Tienes una nueva orden asignada")),
                    ServiceText::ofColumn(row, "numero_orden"),
                    tipo == QStringLiteral("general") ? std::optional<QString>(id) : std::nullopt,
                    m_esRecolector ? std::nullopt : std::optional<QJsonObject>(row));
            })
        .subscribe([](RealtimeSubscribeStatus status, const QString &error) {
            Log::info(lcNotices(), QStringLiteral("Canal de notificaciones: %1 %2").arg(int(status)).arg(error));
        });
}

// Watches the company's orders and finds those that become this courier's, by comparing
// `repartidor_nombre` with his name. `m_ordenesPropias` remembers which orders were his, so that
// an order is announced when it passes to him and not at each later change.
void RepartidorMobileScreen::_suscribirseAOrdenesNuevas() {
    if (!m_repartidorId || !m_nombreRepartidor || !m_tenantId)
        return;
    m_canalOrdenesNuevas = supabase().channel(QStringLiteral("ordenes_nuevas_repartidor_") + *m_repartidorId, this);
    // Holds no reference to this function's locals, so the two handlers can keep copies of it
    // after the call has returned.
    auto valores = [](const QJsonObject &row) {
        return std::tuple(ServiceText::ofColumn(row, "estado"),
                          ServiceText::ofColumn(row, "numero_orden", QStringLiteral("N/A")),
                          ServiceText::ofColumn(row, "id"));
    };
    m_canalOrdenesNuevas
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("ordenes"),
                            ChangeFilter::eq(QStringLiteral("tenant_id"), *m_tenantId),
                            [this, valores](const PostgresChangePayload &p) {
                                const auto [estado, numero, id] = valores(p.newRecord);
                                const QJsonValue nombre = p.newRecord.value(QStringLiteral("repartidor_nombre"));
                                // The string test keeps a null name out: as text it would be empty
                                // and would equal a missing courier name.
                                if (!nombre.isString() || nombre.toString() != m_nombreRepartidor.value_or(QString()))
                                    return;
                                // Read before the insert below, which would otherwise make each
                                // order look known.
                                const bool conocida = m_ordenesPropias.contains(id);
                                m_ordenesPropias.insert(id);
                                if (!conocida && estado != QStringLiteral("CANCELADA"))
                                    _crearNotificacionOrdenNueva(id, numero);
                            })
        .onPostgresChanges(PostgresChangeEvent::Update, QStringLiteral("ordenes"),
                           ChangeFilter::eq(QStringLiteral("tenant_id"), *m_tenantId),
                           [this, valores](const PostgresChangePayload &p) {
                               const auto [estado, numero, id] = valores(p.newRecord);
                               const QString yo = m_nombreRepartidor.value_or(QString());
                               const QJsonValue nuevo = p.newRecord.value(QStringLiteral("repartidor_nombre"));
                               const QJsonValue viejo = p.oldRecord.value(QStringLiteral("repartidor_nombre"));
                               // Example: order 7 is assigned to him and the old row has only its
                               // key. The set lacks 7, so `eraMia` is false, `esMia` is true and
                               // he is told. On the next update the set holds 7 and nothing is
                               // created.
                               const bool esMia = nuevo.isString() && nuevo.toString() == yo;
                               // Old rows usually carry their key only: then what the board knew decides.
                               const bool eraMia = p.oldRecord.contains(QStringLiteral("repartidor_nombre"))
                                                       ? viejo.isString() && viejo.toString() == yo
                                                       : m_ordenesPropias.contains(id);
                               // Must follow the reading of `eraMia`. Removing an order that went
                               // to someone else lets it be announced again if it comes back to
                               // him.
                               if (esMia)
                                   m_ordenesPropias.insert(id);
                               else
                                   m_ordenesPropias.remove(id);
                               if (esMia && !eraMia && estado != QStringLiteral("CANCELADA"))
                                   _crearNotificacionOrdenNueva(id, numero);
                           })
        .subscribe();
}

// Stores the notice and does not show it; the stored row then reaches the courier through the
// notices channel or the periodic check. An unread notice for the same order number stops a second
// one, while one already read does not, so a reassigned order can be announced again.
PageTask<> RepartidorMobileScreen::_crearNotificacionOrdenNueva(QString ordenId, QString numero) {
    if (!m_repartidorId)
        co_return;
    try {
        const QJsonArray existentes = co_await supabase()
                                          .from(kAvisos)
                                          .select(QStringLiteral("id"))
                                          .eq(QStringLiteral("repartidor_id"), *m_repartidorId)
                                          .eq(QStringLiteral("numero_orden"), numero)
                                          .eq(QStringLiteral("leida"), false)
                                          .limit(1);
        if (!existentes.isEmpty())
            co_return;
        QJsonObject row{{QStringLiteral("repartidor_id"), *m_repartidorId},
                        {QStringLiteral("tenant_id"), m_tenantId.value_or(QString())},
                        {QStringLiteral("tipo"), QStringLiteral("ORDEN_NUEVA")},
                        {QStringLiteral("titulo"), QStringLiteral("Nueva Orden Asignada")},
                        {QStringLiteral("mensaje"), QStringLiteral("Tienes una nueva orden asignada: #") + numero},
                        {QStringLiteral("numero_orden"), numero},
                        {QStringLiteral("leida"), false}};
        // Without an id the column is left out of the row, not sent as an empty text.
        if (!ordenId.isEmpty())
            row.insert(QStringLiteral("orden_id"), ordenId);
        // The earlier look and this insert are two requests, so another writer can get in between.
        // `yaAvisado` tells that case from a real failure, which goes on to the outer handler and
        // is logged.
        try {
            co_await supabase().from(kAvisos).insert(row).select(QStringLiteral("id"));
            Log::success(lcNotices(), QStringLiteral("Notificación de la orden #%1 creada").arg(numero));
        } catch (const std::exception &e) {
            // The office told him of this order meanwhile: his notice is there.
            if (!NotificacionRepartidorService::yaAvisado(e))
                throw;
            Log::info(lcNotices(), QStringLiteral("La orden #%1 ya tenía su notificación").arg(numero));
        }
        // Also reached when the notice already existed, since the unread number has changed then
        // as well.
        co_await _cargarNotificacionesNoLeidas();
    } catch (const std::exception &e) {
        Log::error(lcNotices(),
                   QStringLiteral("No se pudo crear la notificación de la orden: %1").arg(ServiceText::forLog(e)));
    }
}

// Turns an update of the courier's payment requests into a notice when the state becomes accepted,
// cancelled or rejected. The state now can equal only one of the three, so one event creates at
// most one notice.
void RepartidorMobileScreen::_suscribirseAPagosAceptados() {
    if (!m_repartidorId)
        return;
    m_canalPagosAceptados = supabase().channel(QStringLiteral("pagos_aceptados_repartidor_") + *m_repartidorId, this);
    m_canalPagosAceptados
        ->onPostgresChanges(
            PostgresChangeEvent::Update, QStringLiteral("solicitudes_pago_repartidores"),
            ChangeFilter::eq(QStringLiteral("repartidor_id"), *m_repartidorId),
            [this](const PostgresChangePayload &p) {
                const QString antes = ServiceText::ofColumn(p.oldRecord, "estado");
                const QString ahora = ServiceText::ofColumn(p.newRecord, "estado");
                const QJsonValue montoValor = p.newRecord.value(QStringLiteral("monto"));
                // The amount may arrive as text or as a number. "1500.50" becomes 1500.5, and text
                // that is not a number becomes 0.
                const double monto = montoValor.isString() ? montoValor.toString().toDouble() : montoValor.toDouble();
                // Any currency other than USD is labelled CUP.
                const QString simbolo = ServiceText::ofColumn(p.newRecord, "moneda") == QStringLiteral("USD")
                                            ? QStringLiteral("$")
                                            : QStringLiteral("CUP");
                const QString id = ServiceText::ofColumn(p.newRecord, "id");
                if (antes != QStringLiteral("ACEPTADO") && ahora == QStringLiteral("ACEPTADO"))
                    _crearNotificacionPago(QStringLiteral("PAGO_ACEPTADO"), id, simbolo, {}, monto);
                if (antes != QStringLiteral("CANCELADA") && ahora == QStringLiteral("CANCELADA"))
                    _crearNotificacionPago(QStringLiteral("PAGO_CANCELADO"), id, simbolo,
                                           ServiceText::ofColumn(p.newRecord, "motivo_cancelacion"), monto);
                if (antes != QStringLiteral("RECHAZADO") && ahora == QStringLiteral("RECHAZADO"))
                    _crearNotificacionPago(QStringLiteral("PAGO_RECHAZADO"), id, simbolo,
                                           ServiceText::ofColumn(p.newRecord, "motivo_rechazo"), monto);
            })
        .subscribe();
}

// The arguments are taken by value because the channel's handler starts this without waiting, and
// its own strings are gone before the first answer comes.
PageTask<> RepartidorMobileScreen::_crearNotificacionPago(QString tipo, QString pagoId, QString simbolo, QString motivo,
                                                          double monto) {
    if (!m_repartidorId)
        co_return;
    try {
        // The event's old row carries only the key, so "it was not decided before" is no test: every later
        // update of a decided request looks like its decision. A notice of this decision already stored, read
        // or not, says it was announced; an accepted request also waits on any unread notice of it.
        auto q = supabase()
                     .from(kAvisos)
                     .select(QStringLiteral("id"))
                     .eq(QStringLiteral("repartidor_id"), *m_repartidorId)
                     .eq(QStringLiteral("pago_id"), pagoId);
        // For an accepted request the condition is "same type, or unread": an unread cancellation
        // notice of the same payment holds it back too. The other two types look only for their
        // own kind, so a cancellation is still announced after an acceptance.
        if (tipo == QStringLiteral("PAGO_ACEPTADO"))
            q.or_({Condition::eq(QStringLiteral("tipo"), tipo), Condition::eq(QStringLiteral("leida"), false)});
        else
            q.eq(QStringLiteral("tipo"), tipo);
        const QJsonArray existentes = co_await q.limit(1);
        if (!existentes.isEmpty())
            co_return;
        // Follows the same split as `mensajePago`, with rejected as the last case, so title and
        // text name the same decision.
        const QString titulo = tipo == QStringLiteral("PAGO_ACEPTADO")    ? QStringLiteral("Pago Aceptado")
                               : tipo == QStringLiteral("PAGO_CANCELADO") ? QStringLiteral("Pago Cancelado")
                                                                          : QStringLiteral("Pago Rechazado");
        // The reason and the amount are kept only inside the finished message; `pago_id` is what
        // later checks search by.
        co_await supabase()
            .from(kAvisos)
            .insert(QJsonObject{{QStringLiteral("repartidor_id"), *m_repartidorId},
                                {QStringLiteral("tenant_id"), m_tenantId.value_or(QString())},
                                {QStringLiteral("tipo"), tipo},
                                {QStringLiteral("titulo"), titulo},
                                {QStringLiteral("mensaje"), mensajePago(tipo, simbolo, monto, motivo)},
                                {QStringLiteral("pago_id"), pagoId},
                                {QStringLiteral("leida"), false}})
            .select(QStringLiteral("id"));
        co_await _cargarNotificacionesNoLeidas();
    } catch (const std::exception &e) {
        Log::error(lcNotices(),
                   QStringLiteral("No se pudo crear la notificación de pago: %1").arg(ServiceText::forLog(e)));
    }
}

void RepartidorMobileScreen::_iniciarVerificacionPeriodicaNotificaciones() {
    // A repeated call replaces the timer, so that two checks don't run side by side for good.
    // `deleteLater` lets a timer that is just firing finish its handler.
    if (m_timerNotificaciones)
        m_timerNotificaciones->deleteLater();
    auto *timer = new ClockTimer(this);
    connect(timer, &ClockTimer::timeout, this, [this] { _verificarNotificaciones(); });
    timer->start(5s);
    m_timerNotificaciones = timer;
}

// The timer starts this and waits for nothing, so errors end here in the log and the next tick
// tries again.
PageTask<> RepartidorMobileScreen::_verificarNotificaciones() {
    try {
        co_await _verificarNotificacionesRecientes();
    } catch (const std::exception &e) {
        Log::warning(lcNotices(),
                     QStringLiteral("No se pudieron revisar las notificaciones: %1").arg(ServiceText::forLog(e)));
    }
    // Counts finished checks, whether they found something, stopped early or failed.
    ++m_verificacionesDeAvisos;
}

// The second way to the notices, for rows the channel did not deliver. Without a courier id or a
// connection it stops before asking the server.
PageTask<> RepartidorMobileScreen::_verificarNotificacionesRecientes() {
    if (!m_repartidorId)
        co_return;
    try {
        const QList<ConnectionKind> kinds = co_await connectivityMonitor().checkConnectivity();
        // No answer about the network is treated like no network.
        if (kinds.isEmpty() || kinds.contains(ConnectionKind::None))
            co_return;
    } catch (const std::exception &e) {
        Log::warning(lcNotices(), QStringLiteral("Sin datos de conectividad: %1").arg(ServiceText::forLog(e)));
        co_return;
    }
    const QJsonArray rows = co_await AvisosRepartidorService::noLeidasRecientes(*m_repartidorId, 10, 10s);
    if (rows.isEmpty())
        co_return;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        const QString id = ServiceText::ofColumn(row, "id");
        if (m_notificacionesMostradas.contains(id))
            continue;
        // Marked before the wait below, for the same reason as in the channel. The mark also stays
        // when the notices are switched off, so switching them on does not bring this row up again
        // on the board.
        m_notificacionesMostradas.insert(id);
        const QString tipo = ServiceText::ofColumn(row, "tipo");
        co_await _verificarYMostrarNotificacion(
            tipo, ServiceText::ofColumn(row, "titulo", QStringLiteral("Nueva Orden")),
            ServiceText::ofColumn(row, "mensaje", QStringLiteral("Tienes una nueva orden asignada")),
            ServiceText::ofColumn(row, "numero_orden"),
            tipo == QStringLiteral("general") ? std::optional<QString>(id) : std::nullopt, row);
    }
    // Needed although a shown notice counts by itself: when the rows were already marked or the
    // notices are off, no count has been made in the loop.
    co_await _cargarNotificacionesNoLeidas();
}

// The common end of channel and check. The setting is asked first and, if off, nothing is shown at
// all. A "general" notice also fills the banner; then comes the alert, and last the new count.
PageTask<> RepartidorMobileScreen::_verificarYMostrarNotificacion(QString tipo, QString titulo, QString mensaje,
                                                                  QString numero, std::optional<QString> id,
                                                                  std::optional<QJsonObject> fila) {
    if (!co_await ConfiguracionService::instance().notificacionesHabilitadas(QStringLiteral("repartidores"),
                                                                             m_tenantId))
        co_return;
    // The courier's own row as the channel or the check delivered it (his read rules applied): no second read.
    if (tipo == QStringLiteral("general") && id && fila && ServiceText::ofColumn(*fila, "id") == *id &&
        m_repartidorId && ServiceText::ofColumn(*fila, "repartidor_id") == *m_repartidorId) {
        m_notificacionBanner = *fila;
        _actualizarBanner();
    } else if (tipo == QStringLiteral("general") && id && m_repartidorId) {
        try {
            const std::optional<QJsonObject> row = co_await supabase()
                                                       .from(kAvisos)
                                                       .select(QStringLiteral("*"))
                                                       .eq(QStringLiteral("id"), *id)
                                                       .eq(QStringLiteral("repartidor_id"), *m_repartidorId)
                                                       .maybeSingle();
            // A row that is not found leaves the banner as it was. The alert further down goes out
            // in this case too, and also when the read fails.
            if (row) {
                m_notificacionBanner = *row;
                _actualizarBanner();
            }
        } catch (const std::exception &e) {
            Log::warning(lcNotices(),
                         QStringLiteral("No se pudo leer la notificación general: %1").arg(ServiceText::forLog(e)));
        }
    }
    _mostrarNotificacionPush(titulo, mensaje, numero);
    co_await _cargarNotificacionesNoLeidas();
}

// Vibration and local alert don't depend on each other: a device without a vibrator still shows
// the alert. The order number goes along as the third argument of `show`.
void RepartidorMobileScreen::_mostrarNotificacionPush(const QString &titulo, const QString &mensaje,
                                                      const QString &numero) {
    if (vibrator().hasVibrator())
        vibrator().vibrate(500);
    if (m_notificacionesLocales)
        m_notificacionesLocales->show(titulo, mensaje, numero);
    // Goes up for each call, even when no notifier is set yet.
    ++m_alertasMostradas;
}

// Rebuilds the card from `m_notificacionBanner`, so callers change that field first and then call
// this. With no notice, or one already read, the slot is hidden.
void RepartidorMobileScreen::_actualizarBanner() {
    // The old card may be running its own tap or close handler: hide it now, delete it later.
    for (QWidget *viejo : m_bannerSlot->findChildren<QWidget *>(QStringLiteral("banner"), Qt::FindDirectChildrenOnly)) {
        viejo->hide();
        // The old card lives until the event loop deletes it. Under the new name, a search for
        // "banner" finds just the current card.
        viejo->setObjectName(QStringLiteral("bannerAnterior"));
        viejo->deleteLater();
    }
    const bool visible = m_notificacionBanner && !esVerdadero(m_notificacionBanner->value(QStringLiteral("leida")));
    m_bannerSlot->setVisible(visible);
    if (!visible)
        return;
    // A copy, because the tap handler keeps the row while the field may be reset or replaced by a
    // newer notice.
    const QJsonObject row = *m_notificacionBanner;
    const QString titulo = ServiceText::ofColumn(row, "titulo", QStringLiteral("Notificación"));
    auto *banner = new BannerAviso(
        titulo, ServiceText::ofColumn(row, "mensaje"), [this, row] { _mostrarDetalleNotificacionBanner(row); },
        [this] {
            // Closing clears the field on the board and writes nothing to the table, so the notice
            // stays unread and is still counted.
            m_notificacionBanner.reset();
            _actualizarBanner();
        },
        m_bannerSlot);
    m_bannerSlot->layout()->addWidget(banner);
    banner->show(); // at once, not from the event loop as a layout would
}

// Marks the notice as read first and opens the dialog afterwards, so the way the dialog is closed
// does not matter for that. `row` is by value: the banner field it came from is reset below while
// this still runs.
PageTask<> RepartidorMobileScreen::_mostrarDetalleNotificacionBanner(QJsonObject row) {
    const QString id = ServiceText::ofColumn(row, "id");
    const QString titulo = ServiceText::ofColumn(row, "titulo", QStringLiteral("Notificación"));
    const QString mensaje = ServiceText::ofColumn(row, "mensaje");
    const QJsonValue creado = row.value(QStringLiteral("created_at"));
    // A `created_at` that is not text becomes no date, which is shown as "Fecha no disponible".
    const std::optional<QString> fecha = creado.isString() ? std::optional<QString>(creado.toString()) : std::nullopt;
    if (!esVerdadero(row.value(QStringLiteral("leida"))) && !id.isEmpty() && m_repartidorId) {
        try {
            // Filters by id and by courier, so only his own row can change. The returned ids give
            // the number of rows for the log.
            const QJsonArray marcadas = co_await supabase()
                                            .from(kAvisos)
                                            .update({{QStringLiteral("leida"), true}})
                                            .eq(QStringLiteral("id"), id)
                                            .eq(QStringLiteral("repartidor_id"), *m_repartidorId)
                                            .select(QStringLiteral("id"));
            Log::info(lcNotices(), QStringLiteral("Notificación marcada como leída: %1 fila(s)").arg(marcadas.size()));
            // Runs after the write came back. If that fails, the banner stays, the notice remains
            // unread, and the dialog opens all the same.
            m_notificacionBanner.reset();
            _actualizarBanner();
            co_await _cargarNotificacionesNoLeidas();
        } catch (const std::exception &e) {
            Log::warning(lcNotices(),
                         QStringLiteral("No se pudo marcar la notificación: %1").arg(ServiceText::forLog(e)));
        }
    }
    auto *dialog = new MessageDialog(this, titulo, mensaje);
    dialog->setObjectName(QStringLiteral("detalleNotificacion"));
    dialog->setMaximumWidth(500);
    auto *layout = qobject_cast<QVBoxLayout *>(dialog->layout());
    auto *fechaLabel = new QLabel(formatearFechaString(fecha, appClock().now()), dialog);
    fechaLabel->setObjectName(QStringLiteral("fechaNotificacion"));
    fechaLabel->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    // Puts the date above the text, which moves the text down by one.
    if (layout)
        layout->insertWidget(layout->indexOf(dialog->messageLabel()), fechaLabel);
    // The flag decides the name of the last button too: "Cerrar" next to an attachment, "Aceptar"
    // on a plain notice.
    const bool adjunto = esVerdadero(row.value(QStringLiteral("tiene_adjunto")));
    if (adjunto) {
        const QString tipoAdjunto = ServiceText::ofColumn(row, "tipo_adjunto");
        QString etiqueta;
        QString direccion;
        QString error;
        // Two kinds are known, a link and a file, each with its own columns. For any other kind
        // `etiqueta` stays empty and no attachment button is made.
        if (tipoAdjunto == QStringLiteral("url")) {
            etiqueta = QStringLiteral("Ver Enlace");
            direccion = ServiceText::ofColumn(row, "url_adjunto");
            error = QStringLiteral("Error al abrir enlace: ");
        } else if (tipoAdjunto == QStringLiteral("archivo")) {
            etiqueta =
                QStringLiteral("Descargar ") + ServiceText::ofColumn(row, "archivo_nombre", QStringLiteral("Archivo"));
            direccion = ServiceText::ofColumn(row, "archivo_url");
            error = QStringLiteral("Error al descargar archivo: ");
        }
        if (!etiqueta.isEmpty()) {
            auto *b = new QPushButton(etiqueta, dialog);
            b->setObjectName(QStringLiteral("adjunto"));
            b->setIcon(
                Icons::icon(tipoAdjunto == QStringLiteral("url") ? QStringLiteral("link") : QStringLiteral("download"),
                            Qt::white, 18));
            b->setStyleSheet(QStringLiteral("QPushButton { background: #4CAF50; color: white; border: none;"
                                            " border-radius: 8px; padding: 8px; font-weight: bold; }"));
            // The address and the error text are captured by value, as they end with this block
            // before the button can be pressed. With the dialog as context, the connection ends
            // together with it.
            connect(b, &QPushButton::clicked, dialog,
                    [dialog, direccion, error] { abrirAdjuntoAviso(dialog, direccion, error); });
            if (layout)
                layout->insertWidget(layout->indexOf(dialog->messageLabel()) + 1, b);
        }
    }
    dialog->addButton(adjunto ? QStringLiteral("Cerrar") : QStringLiteral("Aceptar"), QDialog::Accepted, true);
    const int resultado = co_await Dialogs::open(dialog);
    // Covers a dialog that was closed without its button. The count is started and not awaited, as
    // nothing here follows it.
    if (resultado != QDialog::Accepted)
        _cargarNotificacionesNoLeidas();
}

// Goes through the addresses of the four members, not their values, so that each one can be
// cleared. An empty one is passed over, which makes a second call harmless.
void RepartidorMobileScreen::_cerrarCanales() {
    for (QPointer<RealtimeChannel> *canal :
         {&m_canalNotificaciones, &m_canalNotificacionesOrdenes, &m_canalOrdenesNuevas, &m_canalPagosAceptados}) {
        if (*canal)
            supabase().removeChannel(*canal);
        *canal = nullptr;
    }
}
