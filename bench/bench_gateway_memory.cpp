// What a burst of large reads costs the local backend's gateway in memory, and how much of it the gateway gives
// back once idle: its resident memory before, at the peak of and after 48 concurrent reads of 1,000 rows of 4 KB.
// Starts its own backend (scripts/local-backend) unless QUENZAR_BACKEND_ENV names a running one of this machine.
//   bench_gateway_memory [concurrent reads] [rows]
#include "local_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Resident memory of the process in kB; 0 when it cannot be read.
qint64 residentKb(const QByteArray &pid) {
    QFile status("/proc/" + QString::fromLatin1(pid) + "/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int concurrent = argc > 1 ? std::max(1, atoi(argv[1])) : 48;
    const int rows = argc > 2 ? std::max(1, atoi(argv[2])) : 1000;

    QTemporaryDir dir;
    LocalBackend backend;
    if (!backend.start(qEnvironmentVariable("QUENZAR_BACKEND_ENV"), dir.filePath("backend"),
                       {{"QUENZAR_GATEWAY_MAX_ROWS", "0"}})) {
        std::fprintf(stderr, "bench_gateway_memory: the local backend did not start\n");
        return 1;
    }
    const QByteArray pid = backend.gatewayPid().toLatin1();
    if (residentKb(pid) == 0) {
        std::fprintf(stderr, "bench_gateway_memory: the gateway's process is not visible from here\n");
        return 1;
    }
    QSqlDatabase db = backend.database();
    if (!db.isOpen()) {
        std::fprintf(stderr, "bench_gateway_memory: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    QSqlQuery q(db);
    q.exec("insert into tenants (nombre) values ('bench memoria') returning id::text");
    q.next();
    const QString tenant = q.value(0).toString();
    q.prepare("insert into emisores (tenant_id, nombre, direccion) select ?::uuid, 'Emisor ' || g, repeat('x', 4000) "
              "from generate_series(1, ?) g");
    q.addBindValue(tenant);
    q.addBindValue(rows);
    if (!q.exec()) {
        std::fprintf(stderr, "bench_gateway_memory: %s\n", qPrintable(q.lastError().text()));
        return 1;
    }

    QNetworkAccessManager nam;
    const QByteArray key = backend.serviceKey().toUtf8();
    const QUrl url(backend.url() + "/rest/v1/emisores?select=*&tenant_id=eq." + tenant);
    const auto read = [&] {
        QNetworkRequest request(url);
        request.setRawHeader("apikey", key);
        request.setRawHeader("Authorization", "Bearer " + key);
        return nam.get(request);
    };
    // One read first, so that what every read needs once (connections, caches) is in the baseline.
    QNetworkReply *warm = read();
    QEventLoop wait;
    QObject::connect(warm, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    wait.exec();
    const qint64 bytes = warm->readAll().size();
    warm->deleteLater();
    idle(2000); // the gateway gives memory back once it has been idle a moment
    const qint64 baseline = residentKb(pid);

    QElapsedTimer clock;
    clock.start();
    QList<QNetworkReply *> replies;
    for (int i = 0; i < concurrent; ++i)
        replies << read();
    qint64 peak = baseline;
    int failed = 0;
    while (std::any_of(replies.cbegin(), replies.cend(), [](const QNetworkReply *r) { return !r->isFinished(); })) {
        peak = std::max(peak, residentKb(pid));
        idle(5);
    }
    const double burstMs = clock.nsecsElapsed() / 1e6;
    for (QNetworkReply *r : std::as_const(replies)) {
        if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 || r->readAll().size() != bytes)
            ++failed;
        r->deleteLater();
    }
    idle(2000);
    const qint64 after = residentKb(pid);

    q.exec("delete from tenants where id = '" + tenant + "'");
    if (failed > 0) {
        std::fprintf(stderr, "bench_gateway_memory: %d of %d reads failed or came back cut\n", failed, concurrent);
        return 1;
    }
    std::printf("%d concurrent reads of %d rows (%lld bytes each), in %.0f ms\n", concurrent, rows,
                static_cast<long long>(bytes), burstMs);
    std::printf("gateway memory: baseline %lld kB, peak %lld kB, 2 s after %lld kB\n", static_cast<long long>(baseline),
                static_cast<long long>(peak), static_cast<long long>(after));
    std::printf("ratio peak / baseline:    %.2f\n", double(peak) / double(std::max<qint64>(1, baseline)));
    std::printf("ratio after / baseline:   %.2f\n", double(after) / double(std::max<qint64>(1, baseline)));
    std::printf("memory kept after the burst: %lld kB of %lld kB it took\n",
                static_cast<long long>(std::max<qint64>(0, after - baseline)),
                static_cast<long long>(std::max<qint64>(0, peak - baseline)));
    return 0;
}
