// How fast the local backend answers a 10,000-row read of ordenes, next to a plain HTTP transfer of the same
// bytes from a trivial loopback server and to the database producing that JSON itself: read through the driver
// (as a client of the database gets it) and produced alone (measured in the database, nothing sent). Starts its own
// backend (scripts/local-backend, without the 1,000-row cap) unless QUENZAR_BACKEND_ENV names a running one (started
// with QUENZAR_GATEWAY_MAX_ROWS=0, or the reads stop at 1,000 rows).
//   bench_gateway_read [rows] [rounds]
#include "local_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Sends one GET and blocks in a nested event loop until the reply finishes. That loop also runs
// the other handlers of this thread, which is how the plain server in main can answer a request
// made from here. The status is not looked at: a failed request returns whatever body came with
// it, so the caller has to check the size.
QByteArray get(QNetworkAccessManager &nam, const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers) {
    QNetworkRequest request(url);
    for (const auto &[k, v] : headers)
        request.setRawHeader(k, v);
    QNetworkReply *reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

// Works on its own copy, so sorting leaves the caller's list in round order. With an even count it
// takes the upper of the two middle values: of 4 sorted times, v[2], the third. An empty list
// gives 0.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;

    // Declared before the backend, so it is destroyed after it and the directory outlasts the
    // backend object that was given a path in it.
    QTemporaryDir dir;
    LocalBackend backend;
    // Reads are capped at 1,000 rows by default; this one measures a larger one.
    if (!backend.start(qEnvironmentVariable("QUENZAR_BACKEND_ENV"), dir.filePath("backend"),
                       {{"QUENZAR_GATEWAY_MAX_ROWS", "0"}})) {
        std::fprintf(stderr, "bench_gateway_read: the local backend did not start\n");
        return 1;
    }
    QSqlDatabase db = backend.database();
    if (!db.isOpen()) {
        std::fprintf(stderr, "bench_gateway_read: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    QSqlQuery q(db);
    // A tenant of its own keeps the rows apart from others in a backend that was already running:
    // the reads and the final delete all filter on this id.
    q.exec("insert into tenants (nombre) values ('bench') returning id::text");
    q.next();
    const QString tenant = q.value(0).toString();
    // One statement makes all the rows, with values that vary by n. Row 3 gets 4 bultos, a peso of
    // 3, a price of 13 and the JSON item; row 4 has null in items_adicionales, as only multiples
    // of 3 carry an item.
    q.prepare(
        "insert into ordenes (tenant_id, estado, emisor_nombre, destinatario_nombre, direccion_destino, descripcion, "
        "fecha_creacion, fecha_entrega, cantidad_bultos, peso, precio_total_envio, monto_cobrar, moneda, "
        "items_adicionales) select ?::uuid, 'POR ENVIAR', 'Emisor ' || n, 'Destinatario ' || n, "
        "'Calle ' || n || ' e/ A y B', 'Paquete número ' || n, localtimestamp, localtimestamp + interval '5 days', "
        "1 + n % 5, n % 40, 10 + n % 90, 10 + n % 90, 'USD', case when n % 3 = 0 then "
        "'[{\"nombre\":\"TV\",\"tipo\":\"LB\",\"precio_por_libra\":2,\"peso\":10,\"precio_fijo\":0}]'::jsonb end "
        "from generate_series(1, ?) n");
    q.addBindValue(tenant);
    q.addBindValue(rows);
    if (!q.exec()) {
        std::fprintf(stderr, "bench_gateway_read: %s\n", qPrintable(q.lastError().text()));
        return 1;
    }

    QNetworkAccessManager nam;
    const QByteArray key = backend.serviceKey().toUtf8();
    const QUrl url(backend.url() + "/rest/v1/ordenes?select=*&tenant_id=eq." + tenant +
                   "&order=created_at.desc&limit=" + QString::number(rows));
    const QList<QPair<QByteArray, QByteArray>> headers{{"apikey", key}, {"Authorization", "Bearer " + key}};
    const QByteArray sample = get(nam, url, headers); // warms caches and gives the bytes to serve plainly

    // A loopback server that answers every request with those bytes at once.
    QTcpServer plain;
    plain.listen(QHostAddress::LocalHost);
    // Content-Length tells the client where the body ends, so the reply finishes without the
    // server closing the connection. The handlers below hold this array by reference, so it must
    // outlive them.
    const QByteArray response =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(sample.size()) +
        "\r\n\r\n" + sample;
    QObject::connect(&plain, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = plain.nextPendingConnection()) {
            // A GET has no body, so the blank line after its headers marks the end of the request.
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &response] {
                if (s->readAll().contains("\r\n\r\n"))
                    s->write(response);
            });
            // Deferred, because the socket is still emitting this signal when the slot runs.
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    const QUrl plainUrl(QStringLiteral("http://127.0.0.1:%1/").arg(plain.serverPort()));

    QList<double> gateway, direct, sql, produced;
    // Each round takes all four measures in turn, so a slow spell of the machine doesn't fall on
    // one of them alone.
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const QByteArray a = get(nam, url, headers);
        gateway << t.nsecsElapsed() / 1e6;
        t.restart();
        const QByteArray b = get(nam, plainUrl, {});
        direct << t.nsecsElapsed() / 1e6;
        t.restart();
        QSqlQuery s(db);
        // The whole result comes back as a single text value, and the time includes turning it
        // into a QString. json_agg over no rows is null, which coalesce turns into an empty array.
        s.exec("select coalesce(json_agg(o), '[]')::text from (select * from ordenes where tenant_id = '" + tenant +
               "' order by created_at desc) o");
        s.next();
        const QString text = s.value(0).toString();
        sql << t.nsecsElapsed() / 1e6;
        t.restart();
        QSqlQuery p(db);
        // octet_length makes the database build the full text but return just a number. The clock
        // still covers the query's short round trip.
        p.exec(
            "select octet_length(coalesce(json_agg(o), '[]')::text) from (select * from ordenes where tenant_id = '" +
            tenant + "' order by created_at desc) o");
        p.next();
        const qint64 length = p.value(0).toLongLong();
        produced << t.nsecsElapsed() / 1e6;
        // Both HTTP bodies must match the first read in size, while the database results only have
        // to be present: a failed query leaves an empty text or a length of 0.
        if (a.size() != sample.size() || b.size() != sample.size() || text.isEmpty() || length <= 0) {
            std::fprintf(stderr, "bench_gateway_read: answers differ in size\n");
            return 1;
        }
    }
    std::printf("rows: %d, bytes: %lld, rounds: %d (medians)\n", rows, static_cast<long long>(sample.size()), rounds);
    std::printf("gateway read:           %8.2f ms\n", median(gateway));
    std::printf("plain HTTP, same bytes: %8.2f ms\n", median(direct));
    std::printf("database JSON alone:    %8.2f ms\n", median(sql));
    std::printf("database JSON, unsent:  %8.2f ms\n", median(produced));
    // The floor of 0.001 ms keeps the division defined. Medians of 30 ms and 10 ms print 3.00.
    std::printf("ratio gateway / plain HTTP:    %.2f\n", median(gateway) / std::max(0.001, median(direct)));
    std::printf("ratio gateway / database JSON: %.2f\n", median(gateway) / std::max(0.001, median(sql)));
    std::printf("ratio gateway / database JSON, unsent: %.2f\n", median(gateway) / std::max(0.001, median(produced)));

    q.exec("delete from tenants where id = '" + tenant + "'");
    return 0;
}
