// The courier form's desktop notifications through the session's notification service (freedesktop, over D-Bus):
// a message's text shows as typed. The service here is a stand-in on a bus of the test's own.
#include "platform/local_notifier.h"
#include "support/test_app.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

// A notification service that reads markup in bodies (or not), and keeps what it was asked to show.
class ServicioAvisos : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList capacidades;

    struct Aviso {
        QString resumen;
        QString cuerpo;
    };
    QList<Aviso> recibidos() {
        QMutexLocker lock(&m_mutex);
        return m_recibidos;
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return capacidades; }
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int) {
        QMutexLocker lock(&m_mutex);
        m_recibidos.append({summary, body});
        return uint(m_recibidos.size());
    }

private:
    QMutex m_mutex;
    QList<Aviso> m_recibidos;
};

} // namespace

class TestLocalNotifier : public QObject {
    Q_OBJECT

    QProcess m_bus;
    QString m_direccion;

private Q_SLOTS:
    void initTestCase() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        QVERIFY2(!daemon.isEmpty(), "dbus-daemon is not installed (scripts/install-deps)");
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                             QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY(m_bus.canReadLine());
        m_direccion = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_direccion.isEmpty());
        // The program's notifier speaks to "the session bus": this one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_direccion.toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase() {
        m_bus.terminate();
        m_bus.waitForFinished();
    }

    // The body goes as markup to a service that reads markup, with the message's "<", ">" and "&" as characters;
    // as plain text to one that does not. The summary is plain text for every service.
    void textsShowAsTyped_data() {
        QTest::addColumn<bool>("marcado"); // the service says it reads markup in bodies
        QTest::addColumn<QString>("cuerpo");
        QTest::addColumn<QString>("enviado");
        const QString mensaje = QStringLiteral("<b>Pago</b> de A&B: 5 < 7 > 2 <a href=\"https://malo.example\">x</a>");
        QTest::newRow("markup") << true << mensaje
                                << QStringLiteral("&lt;b&gt;Pago&lt;/b&gt; de A&amp;B: 5 &lt; 7 &gt; 2 &lt;a "
                                                  "href=\"https://malo.example\"&gt;x&lt;/a&gt;");
        QTest::newRow("markup, an entity typed")
            << true << QStringLiteral("&amp; es un &") << QStringLiteral("&amp;amp; es un &amp;");
        QTest::newRow("plain text") << false << mensaje << mensaje;
    }
    void textsShowAsTyped() {
        QFETCH(bool, marcado);
        QFETCH(QString, cuerpo);
        QFETCH(QString, enviado);
        // The service on a connection and a thread of its own: the notifier waits for its answers.
        QThread hilo;
        ServicioAvisos servicio;
        if (marcado)
            servicio.capacidades = {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
        else
            servicio.capacidades = {QStringLiteral("actions"), QStringLiteral("body")};
        servicio.moveToThread(&hilo);
        hilo.start();
        const auto alFinal = qScopeGuard([&] {
            hilo.quit();
            hilo.wait();
        });
        const QString nombre = QStringLiteral("servicio-%1").arg(QTest::currentDataTag());
        {
            QDBusConnection bus = QDBusConnection::connectToBus(m_direccion, nombre);
            QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &servicio,
                                       QDBusConnection::ExportAllSlots));
            QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        }
        const auto sinServicio = qScopeGuard([&] {
            QDBusConnection bus(nombre);
            bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::disconnectFromBus(nombre);
        });

        setLocalNotifier(nullptr); // the program's own, made anew
        LocalNotifier &notifier = localNotifier();
        QVERIFY(notifier.initialize({QStringLiteral("ordenes_channel"), QStringLiteral("Órdenes"), QString()},
                                    [](QString) {}));
        const QString resumen = QStringLiteral("Mensaje de <Soporte> & Cía");
        notifier.show(resumen, cuerpo, QStringLiteral("chat:1"));
        QTRY_COMPARE(servicio.recibidos().size(), 1);
        QCOMPARE(servicio.recibidos().first().resumen, resumen);
        QCOMPARE(servicio.recibidos().first().cuerpo, enviado);
        setLocalNotifier(nullptr);
    }
};

QUENZAR_GUILESS_TEST_MAIN(TestLocalNotifier)
#include "tst_local_notifier.moc"
