// Reads 10,000 `ordenes` rows through the backend client and through a plain QNetworkAccessManager GET of the
// same URL, alternating, several rounds in one run; prints the median times, their ratios and the client's peak
// memory for one read (measured in a fresh process, so freed memory of earlier rounds does not hide it).
//
//   bench_supabase_read                 rows served by a loopback server in a child process (client cost alone),
//                                       then, when QUENZAR_BACKEND_ENV names the env file of a running local
//                                       backend (QUENZAR_GATEWAY_MAX_ROWS=0 scripts/local-backend start DIR: reads
//                                       are capped at 1,000 rows otherwise), rows it stores: a company with
//                                       10,000 orders is made with the privileged key, read, and deleted again
//   bench_supabase_read <url> <key> <tenant_id>
//                                       rows of an existing company of a running backend
#include "local_backend.h"
#include "platform/supabase/supabase_client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <qcoro/qcoronetworkreply.h>

namespace {

// Has to stay a multiple of 1,000, because `seedCompany` writes whole batches of that size and
// `compare` expects exactly this many rows back.
constexpr int kRows = 10000;
// An odd number, so the median is one true middle value: the fifth of nine.
constexpr int kRounds = 9;

// The columns an order row is written with (real column names of `ordenes`).
QJsonObject orderColumns(int i, const QString &tenant) {
    // Used both for the rows stored in a backend and for those served over loopback, so the two
    // measurements read similar data. Some values vary with `i`, so the rows are not all alike,
    // but each row has the same keys.
    return {{"tenant_id", tenant},
            {"estado", i % 3 ? "POR ENVIAR" : "EN TRANSITO"},
            {"emisor_nombre", "María Fernanda Rodríguez Pérez"},
            {"destinatario_nombre", "José Antonio Hernández"},
            {"direccion_destino", "Calle 23 No. 456 e/ L y M, Apto 12"},
            {"telefono_destinatario", "+5355512345"},
            {"provincia_destino", "La Habana"},
            {"municipio_destino", "Plaza de la Revolución"},
            {"consejo_popular_batey", "Vedado"},
            {"descripcion", "Paquete con ropa, medicinas y alimentos"},
            {"peso", 12.5 + i % 7},
            {"largo", 40},
            {"ancho", 30},
            {"alto", 20},
            {"cantidad_bultos", 1 + i % 3},
            {"precio_total_envio", 45.75},
            {"moneda_precio_total_envio", "USD"},
            {"pagado", i % 2 == 0},
            {"requiere_firma", true},
            {"repartidor_nombre", i % 4 ? "Carlos Gómez" : ""},
            {"fecha_estimada_entrega", "2026-03-12T00:00:00"},
            {"notas", "Llamar antes de entregar"},
            {"creado_por_nombre", "Empresa Demo"}};
}

// A row as the backend answers it: the written columns plus what the backend fills in (about 40 columns).
QJsonObject orderRow(int i) {
    // The row number fills one group of the id as four hexadecimal digits: row 10 gives `000a` and
    // the last row, 9999, gives `270f`. Ids stay distinct and of equal length up to row 65535.
    const QString id = QStringLiteral("6f1c2a9e-%1-4222-8333-944445555666").arg(i, 4, 16, QLatin1Char('0'));
    QJsonObject row = orderColumns(i, QStringLiteral("a1b2c3d4-1111-4222-8333-944445555666"));
    const QJsonObject filled{{"id", id},
                             {"numero_orden", QString::number(1001 + i)},
                             {"tipo_orden", QJsonValue::Null},
                             {"created_at", "2026-03-02T09:00:00.123456+00:00"},
                             {"updated_at", "2026-03-02T09:00:00.123"},
                             {"emisor_id", id},
                             {"destinatario_id", id},
                             {"moneda", "CUP"},
                             {"tiene_remesa", false},
                             {"cantidad_remesa", QJsonValue::Null},
                             {"es_urgente", false},
                             {"fecha_entrega", QJsonValue::Null},
                             {"foto_entrega", QJsonValue::Null},
                             {"firma_url", QJsonValue::Null},
                             {"entregado_por", QJsonValue::Null},
                             {"sucursal_id", QJsonValue::Null}};
    // `insert` replaces a key that is already there, so a value in `filled` would win over a
    // written column.
    for (auto it = filled.begin(); it != filled.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// Serves one fixed body to every request, from its own thread like a real server process.
class RowServer : public QObject {
public:
    explicit RowServer(QByteArray body)
        : m_body(std::move(body)) {}

    // Port 0 lets the system choose a free port, which is returned for the caller to pass on.
    // Requests are answered only once the event loop runs.
    quint16 start() {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                // Each connection has its own buffer, kept alive by the handler below and freed
                // when the socket is deleted.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // A blank line ends a request. An incomplete one stays in the buffer until
                    // more arrives, and two that arrive together get two answers. This relies on
                    // the requests having no body, as is the case for the reads made here.
                    while (buffer->contains("\r\n\r\n")) {
                        buffer->remove(0, buffer->indexOf("\r\n\r\n") + 4);
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Range: 0-" +
                                      QByteArray::number(kRows - 1) +
                                      "/*\r\nContent-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n");
                        socket->write(m_body);
                    }
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server->listen(QHostAddress::LocalHost, 0);
        return m_server->serverPort();
    }

private:
    QByteArray m_body;
    QTcpServer *m_server = nullptr;
};

// `field` includes the colon, as in `VmRSS:`. From a line such as `VmRSS:   5120 kB` the name is
// cut off, the rest trimmed, and the first word read as 5120. Answers -1 when the file cannot be
// opened or has no such line.
qint64 procStatusKb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Resets the peak resident size, so VmHWM afterwards is the peak of what follows.
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // When the file cannot be opened nothing is reset, and `VmHWM` goes on giving the peak since
    // the process began.
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Sorts a copy and takes the middle, so it needs at least one value.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

struct Measure {
    // Not each way of reading fills all fields: `rows` stays 0 for a GET without parsing, and
    // `bytes` stays 0 for a client read.
    double ms = 0;
    qsizetype rows = 0;
    qsizetype bytes = 0;
};

// The address and key are taken by value, so the coroutine keeps its own copies while it is
// suspended. The manager is only referenced and must outlive the call.
QCoro::Task<Measure> plainGet(QNetworkAccessManager &manager, QUrl url, QByteArray key, bool parse) {
    QNetworkRequest request(url);
    request.setRawHeader("apikey", key);
    request.setRawHeader("Authorization", "Bearer " + key);
    request.setRawHeader("Accept", "application/json");
    QElapsedTimer timer;
    timer.start();
    // Resumes when the reply has finished, so the `readAll` below gets the whole body at once.
    QNetworkReply *reply = co_await manager.get(request);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    Measure m;
    m.bytes = body.size();
    // Parsing falls inside the timed part, and so does freeing the parsed document, which is gone
    // by the end of the statement.
    if (parse)
        m.rows = QJsonDocument::fromJson(body).array().size();
    m.ms = timer.nsecsElapsed() / 1e6;
    co_return m;
}

// The time runs from building the query to holding the finished array, so it covers request,
// transfer and parsing, like the parsed variant of `plainGet`. Counting the rows comes after the
// clock is read.
QCoro::Task<Measure> clientRead(SupabaseClient &client, QString tenant) {
    QElapsedTimer timer;
    timer.start();
    const QJsonArray rows = co_await client.from("ordenes").select("*").eq("tenant_id", tenant).limit(kRows);
    Measure m;
    m.ms = timer.nsecsElapsed() / 1e6;
    m.rows = rows.size();
    co_return m;
}

QUrl readUrl(const QString &url, const QString &tenant) {
    // `fromEncoded` takes the text as already escaped and so keeps `%2A` as it is. The tenant is
    // escaped separately, so its characters cannot break up the query. The filter and limit mirror
    // `clientRead`, and the two must change together.
    return QUrl::fromEncoded((url + QStringLiteral("/rest/v1/ordenes?select=%2A&tenant_id=eq.") +
                              QString::fromLatin1(tenant.toUtf8().toPercentEncoding()) +
                              QStringLiteral("&limit=%1").arg(kRows))
                                 .toLatin1());
}

SupabaseClientOptions benchOptions() {
    SupabaseClientOptions options;
    // No session is stored and no token is renewed in the background, so neither adds work to a
    // measured read. The long timeout leaves room for a slow read of all rows.
    options.persistSession = false;
    options.autoRefreshToken = false;
    options.requestTimeoutMs = 120000;
    return options;
}

// Child process: one client read in a fresh process; prints the peak resident growth in KiB.
QCoro::Task<int> measureMemory(QString url, QString key, QString tenant) {
    SupabaseClient client(url, key, benchOptions());
    // The client is built before this, so its own memory belongs to the baseline. The order is
    // baseline, reset, read, peak: from 40,000 KiB before to a peak of 95,000 the growth is
    // 55,000.
    const qint64 before = procStatusKb("VmRSS:");
    resetPeak();
    const Measure once = co_await clientRead(client, tenant);
    const qint64 peak = procStatusKb("VmHWM:");
    // `compare` splits this line at the space and expects exactly two numbers, growth and rows, so
    // nothing else may be printed to standard output in this mode.
    std::printf("%lld %lld\n", qlonglong(peak - before), qlonglong(once.rows));
    co_return 0;
}

// A company with kRows orders, written through the client with the privileged key.
QCoro::Task<QString> seedCompany(SupabaseClient &client) {
    // The time in milliseconds gives each run a slug of its own, so a company from an earlier run
    // does not clash with it.
    const QString slug = QStringLiteral("bench-%1").arg(QDateTime::currentMSecsSinceEpoch());
    const QJsonObject company =
        co_await client.from("tenants").insert(QJsonObject{{"nombre", "Bench"}, {"slug", slug}}).select("id").single();
    const QString tenant = company.value("id").toString();
    // Ten inserts of 1,000 rows each, sent one after the other, keep the single requests moderate
    // in size.
    for (int batch = 0; batch < kRows / 1000; ++batch) {
        QJsonArray rows;
        for (int i = batch * 1000; i < (batch + 1) * 1000; ++i)
            rows.append(orderColumns(i, tenant));
        co_await client.from("ordenes").insert(rows);
    }
    co_return tenant;
}

// Declared ahead because `run` calls it before its definition.
QCoro::Task<int> compare(QString url, QString key, QString tenant);

QCoro::Task<int> run(QStringList args) {
    // The first argument is the program itself, so four mean address, key and tenant were all
    // given. In this mode nothing is written to the backend or deleted from it.
    if (args.size() >= 4) {
        std::printf("backend: %s\n", qPrintable(args.at(1)));
        co_return co_await compare(args.at(1), args.at(2), args.at(3));
    }
    QProcess server;
    // The program starts itself as the server, so the cost of serving stays out of this process.
    // The child prints its port once it listens, and the wait below covers the time it takes to
    // build all rows.
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    server.waitForReadyRead(30000);
    const QString loopback = QStringLiteral("http://127.0.0.1:%1").arg(server.readLine().trimmed().toInt());
    std::printf("== loopback server in a child process (the client's own cost)\n");
    // The server gives the same answer to each request, so the key and tenant do not affect which
    // rows come back.
    int code =
        co_await compare(loopback, QStringLiteral("bench-key"), QStringLiteral("a1b2c3d4-1111-4222-8333-944445555666"));
    // The child sits in its event loop and does not end by itself.
    server.kill();
    server.waitForFinished(5000);

    const QMap<QString, QString> env = readEnv(qEnvironmentVariable("QUENZAR_BACKEND_ENV"));
    if (env.value("QUENZAR_BACKEND_URL").isEmpty()) {
        std::printf("(no local backend: set QUENZAR_BACKEND_ENV to its env file to measure against it)\n");
        co_return code;
    }
    const QString url = env.value("QUENZAR_BACKEND_URL");
    const QString key = env.value("QUENZAR_SERVICE_ROLE_KEY");
    SupabaseClient seeder(url, key, benchOptions());
    std::printf("== local backend %s (%d orders of one company, privileged key)\n", qPrintable(url), kRows);
    const QString tenant = co_await seedCompany(seeder);
    // The codes are combined, so a failure in either comparison makes the whole run fail: 1 from
    // the first and 0 from the second give 1.
    code |= co_await compare(url, key, tenant);
    // Comes after `compare` has returned, because its rounds and its memory child all read this
    // company's rows.
    co_await seeder.from("tenants").remove().eq("id", tenant);
    co_return code;
}

QCoro::Task<int> compare(QString url, QString key, QString tenant) {
    SupabaseClient client(url, key, benchOptions());
    const QUrl sameUrl = readUrl(url, tenant); // exactly what the client sends
    // One manager and one client serve all rounds, so connections opened by the warm-up can be
    // used again and their setup stays out of the measured times.
    QNetworkAccessManager manager;

    // Warm-up: connections, caches, the server's first query.
    co_await plainGet(manager, sameUrl, key.toUtf8(), true);
    co_await clientRead(client, tenant);

    QList<double> plain, parsed, viaClient;
    qsizetype rows = 0;
    qsizetype bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The three kinds of read follow each other within a round, so a slow spell of the machine
        // or backend tends to touch all of them rather than one median.
        const Measure p = co_await plainGet(manager, sameUrl, key.toUtf8(), false);
        const Measure pp = co_await plainGet(manager, sameUrl, key.toUtf8(), true);
        const Measure c = co_await clientRead(client, tenant);
        plain << p.ms;
        parsed << pp.ms;
        viaClient << c.ms;
        // Only the last round's values are kept. The size comes from the plain GET, as the client
        // read does not report one.
        rows = c.rows;
        bytes = p.bytes;
    }

    std::printf("rows per read: %lld (%.1f MB of JSON), %d rounds, medians:\n", qlonglong(rows), bytes / 1048576.0,
                kRounds);
    std::printf("  plain GET (body only)      %8.1f ms\n", median(plain));
    std::printf("  plain GET + one JSON parse %8.1f ms\n", median(parsed));
    std::printf("  client read (QJsonArray)   %8.1f ms\n", median(viaClient));
    std::printf("ratio client / plain GET            %.2fx\n", median(viaClient) / median(plain));
    std::printf("ratio client / plain GET + parse    %.2fx\n", median(viaClient) / median(parsed));

    QProcess memory;
    // The child starts after all rounds are done, so it does not compete with them. It gets the
    // same address, key and tenant and ends up in `measureMemory`.
    memory.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), url, key, tenant});
    memory.waitForFinished(120000);
    const QList<QByteArray> peak = memory.readAllStandardOutput().trimmed().split(' ');
    // A child that failed or ran out of time does not give two numbers. The memory line is then
    // left out, and the exit code stays as it is.
    if (peak.size() == 2)
        std::printf("client peak memory for one read: %.1f MB (%lld rows, fresh process)\n",
                    peak.at(0).toLongLong() / 1024.0, peak.at(1).toLongLong());

    // The timings do not decide the result, only the row count does: a backend that caps reads at
    // 1,000 rows gives 1 here.
    co_return rows == kRows ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Handled apart from the coroutine below, because the server has to stay in the application's
    // own event loop until it is killed.
    if (args.value(1) == QLatin1String("--serve")) {
        QJsonArray rows;
        for (int i = 0; i < kRows; ++i)
            rows.append(orderRow(i));
        RowServer server(QJsonDocument(rows).toJson(QJsonDocument::Compact));
        std::printf("%d\n", server.start());
        // Output to a pipe is held back until the buffer fills, and `exec` does not return.
        // Without the flush the parent would wait for the port until its time ran out.
        std::fflush(stdout);
        return app.exec();
    }
    // `waitFor` runs an event loop until the coroutine ends and passes its result on as the exit
    // code. The arguments go in as a parameter rather than a capture, so they live in the
    // coroutine's own frame.
    return QCoro::waitFor([](QStringList args) -> QCoro::Task<int> {
        try {
            // `value` answers an empty string for an argument that is not there, so a short
            // command line does not read past the end of the list.
            if (args.value(1) == QLatin1String("--memory"))
                co_return co_await measureMemory(args.value(2), args.value(3), args.value(4));
            co_return co_await run(args);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "bench failed: %s\n", e.what());
        }
        co_return 1;
    }(args));
}
