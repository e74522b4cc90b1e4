// The application's network managers end while the application object is still whole. Ended as its children,
// after it has let go of itself, their request threads could deliver one last event into a null application: a
// crash at exit, now and then, on a busy machine. The test ends an application and looks at when each ended.
#include "platform/http_fetch.h"
#include "platform/supabase/http_transport.h"
#include "platform/supabase/supabase_client.h"
#include "widgets/mapa_teselas.h"

#include <QApplication>
#include <QNetworkAccessManager>

#include <cstdio>

int main(int argc, char **argv) {
    QStringList endedLate;
    int managers = 0;
    {
        QApplication app(argc, argv);
        SupabaseClient::initialize(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("clave"));
        // A client made again replaces the first; both are ended in time.
        SupabaseClient::initialize(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("clave"));
        supabase().transport().manager(); // made with the first request
        CacheTeselas::instancia().red();
        httpGet(QUrl(QStringLiteral("http://127.0.0.1:9/")), {}); // its shared manager comes with the first fetch
        const QList<QNetworkAccessManager *> found = app.findChildren<QNetworkAccessManager *>();
        managers = int(found.size());
        for (QNetworkAccessManager *manager : found) {
            const QString owner = manager->parent() == &app ? QStringLiteral("the application")
                                                            : manager->parent()->metaObject()->className();
            QObject::connect(manager, &QObject::destroyed, [&endedLate, owner] {
                if (!QCoreApplication::instance())
                    endedLate << owner;
            });
        }
    }
    // The client's transport, the shared fetch manager and the map tiles' manager.
    if (managers != 3) {
        std::printf("FAIL: expected the three network managers the program keeps for its lifetime, found %d\n",
                    managers);
        return 1;
    }
    if (!endedLate.isEmpty()) {
        std::printf("FAIL: network managers ended after the application let go of itself: %s\n",
                    qPrintable(endedLate.join(QStringLiteral(", "))));
        return 1;
    }
    std::printf("PASS: %d network managers ended while the application was whole\n", managers);
    return 0;
}
