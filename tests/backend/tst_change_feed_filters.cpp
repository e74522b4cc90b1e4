// quenzar-test: timeout 300
// The change feed sends the distinct filters of a batch to the database in statements of a bounded number of
// branches (one chain of unions of many thousands ran the server out of stack); the answers of every statement
// count, not only one of them. On a gateway of the test's own, its filters alone are in the feed's plan.
#include "change_feed.h"
#include "gateway_http.h"
#include "phoenix_socket.h"
#include "private_backend.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <memory>
#include <vector>

namespace {

// A channel holds at most 100 bindings and a socket 1,000: fifteen channels of a hundred distinct filters on two
// sockets make three statements, whose bounds fall between channels (a channel's filters are read together).
constexpr int kFiltrosPorCanal = 100;
constexpr int kCanales = 3 * int(ChangeFeed::kFiltersPerStatement) / kFiltrosPorCanal;
constexpr int kCanalesPorSocket = 8;

QString notaDe(int canal, int filtro) {
    return QStringLiteral("canal %1, filtro %2").arg(canal).arg(filtro);
}

} // namespace

class TestChangeFeedFilters : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBackend> backend;

private Q_SLOTS:
    void initTestCase() {
        backend = std::make_unique<PrivateBackend>();
        QVERIFY2(backend->ok(), qPrintable(backend->problema()));
    }
    void cleanupTestCase() { backend.reset(); }

    // Each channel gets the change that one of its own filters lets through, wherever the feed read that filter:
    // in the batch's first statement of filters, a middle one or the last.
    void everyStatementOfFiltersIsRead() {
        QString tenant;
        const QString token = backend->companyWithAdministrator(&tenant);
        QVERIFY(!token.isEmpty());
        std::vector<std::unique_ptr<PhoenixSocket>> sockets;
        QStringList topics;
        for (int canal = 0; canal < kCanales; ++canal) {
            if (canal % kCanalesPorSocket == 0) {
                sockets.push_back(std::make_unique<PhoenixSocket>());
                QVERIFY(sockets.back()->open(backend->url(), backend->anonKey()));
            }
            QJsonArray changes;
            for (int filtro = 0; filtro < kFiltrosPorCanal; ++filtro) {
                changes.append(QJsonObject{{"event", "INSERT"},
                                           {"schema", "public"},
                                           {"table", "ordenes"},
                                           {"filter", "notas=eq." + notaDe(canal, filtro)}});
            }
            topics << QStringLiteral("realtime:filtros_%1_%2").arg(tenant).arg(canal);
            const QJsonObject reply = sockets.back()->join(topics.last(), token, changes);
            QCOMPARE(reply.value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
        }
        // One row for each channel, through a filter at another place of the channel each time.
        QStringList filas;
        QVariantList valores;
        for (int canal = 0; canal < kCanales; ++canal) {
            filas << QStringLiteral("(?::uuid, ?)");
            valores << tenant << notaDe(canal, canal * 7 % kFiltrosPorCanal);
        }
        backend->sql("insert into ordenes (tenant_id, notas) values " + filas.join(", "), valores);
        // Every channel's change, whichever comes first.
        QHash<QString, QJsonObject> llegados;
        const auto todos = [&] {
            for (const auto &socket : sockets) {
                for (const QString &topic : std::as_const(topics)) {
                    while (const auto change = socket->change(topic, 0))
                        llegados.insert(topic, *change);
                }
            }
            return llegados.size() == kCanales;
        };
        const auto faltan = [&] {
            QStringList sin;
            for (int canal = 0; canal < kCanales; ++canal) {
                if (!llegados.contains(topics[canal]))
                    sin << QString::number(canal);
            }
            return QStringLiteral("channels without their change (of %1, five to a statement of filters): %2")
                .arg(kCanales)
                .arg(sin.join(QStringLiteral(", ")));
        };
        QTRY_VERIFY2(todos(), qPrintable(faltan()));
        for (int canal = 0; canal < kCanales; ++canal) {
            const QJsonObject record = llegados.value(topics[canal])
                                           .value("payload")
                                           .toObject()
                                           .value("data")
                                           .toObject()
                                           .value("record")
                                           .toObject();
            QCOMPARE(record.value("notas"), QJsonValue(notaDe(canal, canal * 7 % kFiltrosPorCanal)));
        }
    }
};

QUENZAR_TEST_MAIN(TestChangeFeedFilters)
#include "tst_change_feed_filters.moc"
