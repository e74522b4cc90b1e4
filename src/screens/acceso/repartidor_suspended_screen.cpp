/*
 * Keeps a suspended courier on a notice until his user row says otherwise. A five-second timer and
 * a realtime channel both trigger the same check, which reads the row afresh; when the suspension
 * is gone it stops both and opens the courier's page. The constructor builds the card first, then
 * starts the name lookup, the polling and the channel. The user can also open the chat on top of
 * this page or sign out. One flag keeps checks from overlapping, and the destructor closes the
 * channel.
 */
#include "screens/acceso/repartidor_suspended_screen.h"

#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/panel/page_registry.h"
#include "services/service_text.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCourierSuspended, "quenzar.courier.suspended")

using namespace std::chrono_literals;

RepartidorSuspendedScreen::RepartidorSuspendedScreen(QWidget *parent)
    : QWidget(parent)
    , m_timer(new ClockTimer(this)) {
    setObjectName(QStringLiteral("RepartidorSuspendedScreen"));
    Navigator::refuseBack(this);
    setAttribute(Qt::WA_StyledBackground);
    // The selector matches the object name set above, which keeps the background off the child
    // widgets.
    setStyleSheet(QStringLiteral("#RepartidorSuspendedScreen { background: #F5F5F5; }"));

    RoundedCard *card = addScrollingCenteredCard(this, 500);

    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(14);
    // A radius of 48 on a 96 by 96 card makes it a circle.
    auto *symbol = new RoundedCard(QColor(0xFF, 0xEB, 0xEE), 48, card);
    symbol->setFixedSize(96, 96);
    auto *symbolLayout = new QVBoxLayout(symbol);
    auto *block = new QLabel(symbol);
    block->setPixmap(Icons::pixmap(QStringLiteral("block"), QColor(0xE5, 0x39, 0x35), 56));
    symbolLayout->addWidget(block, 0, Qt::AlignCenter);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto *title = new QLabel(QStringLiteral("Cuenta Temporalmente Fuera de Servicio"), card);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.4);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    layout->addWidget(title);
    m_contact = new QLabel(card);
    m_contact->setObjectName(QStringLiteral("contactarEmpresa"));
    m_contact->setAlignment(Qt::AlignCenter);
    m_contact->setWordWrap(true);
    layout->addWidget(m_contact);
    // Stands until the lookup ends, and for good when nobody is signed in, since the lookup then
    // returns without setting a name.
    m_contact->setText(QStringLiteral("Contactar a la empresa"));

    auto *chat = new QPushButton(QStringLiteral("Ir al Chat de Soporte"), card);
    chat->setObjectName(QStringLiteral("irAlChat"));
    chat->setIcon(Icons::icon(QStringLiteral("chat"), Qt::white, 20));
    chat->setMinimumHeight(46);
    chat->setCursor(Qt::PointingHandCursor);
    chat->setStyleSheet(QStringLiteral("QPushButton { background: #43A047; color: white; border: none;"
                                       " border-radius: 8px; font-weight: bold; }"));
    // The chat is pushed on top and this page stays beneath it. Nothing stops the timer or the
    // channel, so the checks go on while the courier writes.
    connect(chat, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->push(PageRegistry::create(PageId::ChatRepartidorListaScreen));
    });
    layout->addWidget(chat);

    auto *logout = new QPushButton(QStringLiteral("Cerrar Sesión"), card);
    logout->setObjectName(QStringLiteral("cerrarSesion"));
    logout->setIcon(Icons::icon(QStringLiteral("logout"), QColor(0xE5, 0x39, 0x35), 20));
    logout->setMinimumHeight(46);
    logout->setCursor(Qt::PointingHandCursor);
    logout->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #E53935; border: 2px solid #E53935;"
                                         " border-radius: 8px; font-weight: bold; }"));
    connect(logout, &QPushButton::clicked, this, [this] { cerrarSesion(); });
    layout->addWidget(logout);

    auto *note = new RoundedCard(QColor(0xEE, 0xEE, 0xEE), 8, card);
    auto *noteLayout = new QHBoxLayout(note);
    noteLayout->setContentsMargins(12, 10, 12, 10);
    auto *info = new QLabel(note);
    info->setPixmap(Icons::pixmap(QStringLiteral("info"), QColor(0x75, 0x75, 0x75), 20));
    noteLayout->addWidget(info, 0, Qt::AlignTop);
    auto *noteText = new QLabel(QStringLiteral("Su cuenta ha sido suspendida temporalmente. Por favor contacte a su "
                                               "empresa a través del chat de soporte para más información."),
                                note);
    noteText->setWordWrap(true);
    noteText->setAlignment(Qt::AlignCenter);
    noteText->setStyleSheet(QStringLiteral("color: #616161; font-size: 11px;"));
    noteLayout->addWidget(noteText, 1);
    layout->addWidget(note);

    // The work starts last because it uses m_contact and m_timer, which must exist by then. The
    // timer is connected before it is started below.
    connect(m_timer, &ClockTimer::timeout, this, [this] { _verificarEstadoSuspension(); });
    _cargarNombreEmpresa();
    _verificarSuspensionPeriodicamente();
    _suscribirseARealtime();
}

// The channel's callback captures this page, so the channel is removed before the page goes. If a
// check has already closed it, the call does nothing.
RepartidorSuspendedScreen::~RepartidorSuspendedScreen() {
    closeChannel();
}

// The name \"Norte\" gives \"Contactar a Norte\", and an empty one gives \"Contactar a la
// empresa\". The member keeps the name as received, even when empty.
void RepartidorSuspendedScreen::setNombreEmpresa(const QString &nombre) {
    m_nombreEmpresa = nombre;
    m_contact->setText(QStringLiteral("Contactar a ") + (nombre.isEmpty() ? QStringLiteral("la empresa") : nombre));
}

// Takes two queries: the user's row gives the tenant_id, and that id finds the name in empresas.
// The name is only for display, so a failure at either step falls back to \"la empresa\" and
// leaves the rest of the page working.
PageTask<> RepartidorSuspendedScreen::_cargarNombreEmpresa() {
    const std::optional<User> user = supabase().auth().currentUser();
    if (!user)
        co_return;
    try {
        const QJsonObject row = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .select(QStringLiteral("tenant_id"))
                                    .eq(QStringLiteral("auth_id"), user->id)
                                    .single();
        const std::optional<QString> tenantId = textoOpcional(row.value(QStringLiteral("tenant_id")));
        // Without a tenant there is nothing to look up in the second query.
        if (!tenantId || tenantId->isEmpty()) {
            setNombreEmpresa(QStringLiteral("la empresa"));
            co_return;
        }
        const QJsonObject empresa = co_await supabase()
                                        .from(QStringLiteral("empresas"))
                                        .select(QStringLiteral("nombre"))
                                        .eq(QStringLiteral("tenant_id"), *tenantId)
                                        .single();
        setNombreEmpresa(textoOpcional(empresa.value(QStringLiteral("nombre"))).value_or(QStringLiteral("la empresa")));
    } catch (const std::exception &e) {
        Log::warning(lcCourierSuspended(),
                     QStringLiteral("No se pudo leer el nombre de la empresa: %1").arg(ServiceText::forLog(e)));
        setNombreEmpresa(QStringLiteral("la empresa"));
    }
}

// The timer's first tick comes after five seconds, so one check is made at once. A suspension
// lifted in the meantime does not have to wait for the tick.
void RepartidorSuspendedScreen::_verificarSuspensionPeriodicamente() {
    m_timer->start(5s);
    _verificarEstadoSuspension();
}

// Makes the page react sooner than the timer would. If the channel cannot be opened, the error is
// logged and the polling still does the work.
void RepartidorSuspendedScreen::_suscribirseARealtime() {
    const std::optional<User> user = supabase().auth().currentUser();
    if (!user)
        return;
    try {
        // The user's id is in the channel's name, and the filter below limits the updates to his
        // own row.
        m_channel = supabase().channel(QStringLiteral("suspension_repartidor_") + user->id, this);
        // The payload is ignored on purpose of a single rule: the check reads the row itself, so
        // both triggers decide by the same query.
        m_channel
            ->onPostgresChanges(PostgresChangeEvent::Update, QStringLiteral("usuarios"),
                                ChangeFilter::eq(QStringLiteral("auth_id"), user->id),
                                [this](const PostgresChangePayload &) { _verificarEstadoSuspension(); })
            .subscribe();
    } catch (const std::exception &e) {
        Log::error(lcCourierSuspended(),
                   QStringLiteral("No se pudo abrir el canal de suspensión: %1").arg(ServiceText::forLog(e)));
    }
}

// Setting the pointer to null makes a second call harmless, as when the destructor follows a check
// that has already closed the channel.
void RepartidorSuspendedScreen::closeChannel() {
    if (m_channel) {
        supabase().removeChannel(m_channel);
        m_channel = nullptr;
    }
}

// The timer and the channel can call this while a query is still under way. With a query that
// takes 12 seconds, the ticks at 5 and 10 find m_checking set and return at once.
PageTask<> RepartidorSuspendedScreen::_verificarEstadoSuspension() {
    if (m_checking)
        co_return;
    m_checking = true;
    const std::optional<User> user = supabase().auth().currentUser();
    if (!user) {
        // Each way out after the flag is set has to clear it, or every later check would return at
        // the top.
        m_checking = false;
        co_return;
    }
    try {
        const QJsonObject row = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .select(QStringLiteral("cuenta_suspendida"))
                                    .eq(QStringLiteral("auth_id"), user->id)
                                    .single();
        if (!esVerdadero(row.value(QStringLiteral("cuenta_suspendida")))) {
            Log::success(lcCourierSuspended(), QStringLiteral("Suspensión levantada: al tablero del repartidor"));
            // Both triggers are stopped before the navigation, so they start no further check on a
            // page that is being removed.
            m_timer->stop();
            closeChannel();
            if (Navigator *navigator = Navigator::of(this)) {
                // Cleared before the navigation, which takes this page away; the co_return after
                // it keeps the code from touching members again.
                m_checking = false;
                navigator->pushAndRemoveAll(PageRegistry::create(PageId::RepartidorMobileScreen));
                co_return;
            }
        }
    } catch (const std::exception &e) {
        // A failed check counts as still suspended: the page stays and the next tick tries again.
        Log::warning(lcCourierSuspended(),
                     QStringLiteral("No se pudo comprobar la suspensión: %1").arg(ServiceText::forLog(e)));
    }
    m_checking = false;
}

// The session is closed before the page changes. If that fails, the coroutine returns early, and
// the page stays with its timer and channel untouched, ready for another press.
PageTask<> RepartidorSuspendedScreen::cerrarSesion() {
    try {
        co_await supabase().auth().signOut();
    } catch (const std::exception &e) {
        Log::error(lcCourierSuspended(), QStringLiteral("Error al cerrar sesión: %1").arg(ServiceText::forLog(e)));
        co_return;
    }
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(new LoginSupabaseScreen);
}
