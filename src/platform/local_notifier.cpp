/*
 * Shows alerts through the desktop's notification service over D-Bus and brings a click on one
 * back to the program. initialize must come first: it stores the channel and handler, looks for
 * the service and listens for its action signal; until it has found the service, show only writes
 * to the log. show keeps each alert's payload under the id the service gave it, and the signal's
 * slot uses that id to find the payload for the handler.
 */
#include "platform/local_notifier.h"

#include "platform/log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QHash>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcAlerts, "quenzar.platform.alerts")

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Desktop notifications through the session's notification service.
class DesktopNotifier final : public LocalNotifier {
    Q_OBJECT
public:
    bool initialize(const CanalAlertas &canal, std::function<void(QString)> onTap) override {
        m_canal = canal;
        m_onTap = std::move(onTap);
        QDBusConnection bus = QDBusConnection::sessionBus();
        m_available =
            bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kNotificationsService);
        // A service that reads markup in a body would take a message's "<b>" or "&" for its own.
        m_bodyMarkup = m_available && capabilities(bus).contains(QStringLiteral("body-markup"));
        // A later initialize replaces the channel and handler but does not connect the signal a
        // second time.
        if (m_available && !m_connected) {
            m_connected = bus.connect(kNotificationsService, kPath, kNotificationsService,
                                      QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
        }
        if (!m_available)
            Log::warning(lcAlerts(), QStringLiteral("Sin servicio de notificaciones del escritorio: avisos solo en el "
                                                    "registro"));
        return m_available;
    }

    void show(const QString &title, const QString &body, const QString &payload) override {
        if (!m_available) {
            Log::info(lcAlerts(), QStringLiteral("Aviso: %1 — %2").arg(title, body));
            return;
        }
        // Notify takes its arguments by position and D-Bus type, so uint(0) and int(-1) are
        // spelled out; -1 leaves the display time to the service. The "default" action is the one
        // a click on the alert itself invokes.
        QDBusMessage call = QDBusMessage::createMethodCall(kNotificationsService, kPath, kNotificationsService,
                                                           QStringLiteral("Notify"));
        // The specification wants urgency as a byte, hence the explicit uchar; a plain int would
        // travel as another D-Bus type.
        QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)},
                          {QStringLiteral("category"), QStringLiteral("im.received")},
                          {QStringLiteral("x-canal"), m_canal.id}};
        // Replaces id 0: every alert is a new one, two in the same millisecond included.
        // The summary is plain text for every service; the body is markup for those that say they read it.
        call << QStringLiteral("Quenzar Pro") << uint(0) << QStringLiteral("mail-message-new") << title
             << (m_bodyMarkup ? LocalNotifier::markupBody(body) : body)
             << QStringList{QStringLiteral("default"), QStringLiteral("Abrir")} << hints << int(-1);
        // Holds the calling thread for at most 2000 ms: the id in the reply is the only link
        // between this alert and a later click.
        QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_payloads.insert(reply.arguments().first().toUInt(), payload);
        else
            Log::warning(lcAlerts(), QStringLiteral("El aviso no se pudo mostrar: %1").arg(reply.errorMessage()));
    }

private Q_SLOTS:
    // Ids that show did not record are ignored. take removes the payload before the handler runs,
    // so a second signal for the same alert does nothing. The action key is not needed, as each
    // alert offers a single action.
    void onActionInvoked(uint id, const QString &) {
        if (m_payloads.contains(id) && m_onTap)
            m_onTap(m_payloads.take(id));
    }

private:
    static QStringList capabilities(QDBusConnection &bus) {
        const QDBusMessage reply =
            bus.call(QDBusMessage::createMethodCall(kNotificationsService, kPath, kNotificationsService,
                                                    QStringLiteral("GetCapabilities")),
                     QDBus::Block, 2000);
        // A failed or empty reply counts as no capabilities, so bodies are then sent unescaped, as
        // plain text.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().toStringList();
    }

    CanalAlertas m_canal;
    std::function<void(QString)> m_onTap;
    QHash<uint, QString> m_payloads;
    bool m_available = false;
    bool m_bodyMarkup = false;
    bool m_connected = false;
};

// vibrate may be called without asking hasVibrator first: here it does nothing.
class NoVibrator final : public Vibrator {
public:
    bool hasVibrator() const override { return false; }
    void vibrate(int) override {}
};

std::unique_ptr<LocalNotifier> &notifierSlot() {
    static std::unique_ptr<LocalNotifier> n;
    return n;
}
std::unique_ptr<Vibrator> &vibratorSlot() {
    static std::unique_ptr<Vibrator> v;
    return v;
}

} // namespace

QString LocalNotifier::markupBody(const QString &text) {
    QString escaped;
    escaped.reserve(text.size());
    // Going through the source once keeps the "&" of an added entity from being escaped again:
    // "a<b" becomes "a&lt;b", and a typed "&lt;" becomes "&amp;lt;".
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

LocalNotifier &localNotifier() {
    // setLocalNotifier(nullptr) empties the slot; the next call then builds a new desktop
    // notifier, which needs its own initialize before it shows anything.
    if (!notifierSlot())
        notifierSlot() = std::make_unique<DesktopNotifier>();
    return *notifierSlot();
}

void setLocalNotifier(std::unique_ptr<LocalNotifier> notifier) {
    notifierSlot() = std::move(notifier);
}

Vibrator &vibrator() {
    if (!vibratorSlot())
        vibratorSlot() = std::make_unique<NoVibrator>();
    return *vibratorSlot();
}

void setVibrator(std::unique_ptr<Vibrator> v) {
    vibratorSlot() = std::move(v);
}

#include "local_notifier.moc"
