// How the row rules scale: one company's 50 orders read through the gateway by its employee (the orders table's
// read, with its embeds), first with only that company's orders in the table, then with 100,000 orders of other
// companies beside them. Prints both medians and their ratio (goal: at most 1.5). Starts its own backend
// (scripts/local-backend) unless QUENZAR_BACKEND_ENV names a running one.
//   bench_tenant_read [other orders] [rounds]
#include "local_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {

// Sends one request and runs a nested event loop until the reply finishes, so the callers can be
// written as straight-line code. It returns the body whatever the HTTP status was; callers tell
// success from failure by the content.
QByteArray send(QNetworkAccessManager &nam, const QByteArray &method, const QUrl &url,
                const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body = {}) {
    QNetworkRequest request(url);
    for (const auto &[k, v] : headers)
        request.setRawHeader(k, v);
    QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    // Connected before the loop starts, since a finished signal with no listener would leave
    // exec() waiting forever.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    return answer;
}

// Sorts its own copy and takes the element at size / 2: index 20 of 41 values, and the upper of
// the two middle ones when the count is even. An empty list gives 0.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Runs one statement, directly when there are no parameters and prepared otherwise. Parameters
// bind by position, so `params` must follow the order of the question marks, with a value repeated
// for each place it is used. A failure is printed and returned as false.
bool exec(QSqlDatabase &db, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(db);
    bool ok = params.isEmpty() ? q.exec(sql) : q.prepare(sql);
    if (ok && !params.isEmpty()) {
        for (const QVariant &p : params)
            q.addBindValue(p);
        ok = q.exec();
    }
    if (!ok)
        std::fprintf(stderr, "bench_tenant_read: %s\n", qPrintable(q.lastError().text()));
    return ok;
}

// Inserts `count` orders of the company, with a recipient each, as the order pages write them.
bool insertOrders(QSqlDatabase &db, const QString &tenant, int count) {
    // One statement writes both tables: the inserted recipients' ids feed the orders, one order
    // per recipient. The states rotate by row number, with 1 added because PostgreSQL arrays start
    // at 1: row 1 takes element 2 (EN TRANSITO), row 4 takes element 1 (POR ENVIAR).
    return exec(db,
                "with d as (insert into destinatarios (tenant_id, nombre, telefono, provincia) select ?::uuid, "
                "'Destinatario ' || n, '5355' || lpad(n::text, 6, '0'), 'La Habana' from generate_series(1, ?) n "
                "returning id) insert into ordenes (tenant_id, estado, emisor_nombre, destinatario_id, "
                "destinatario_nombre, direccion_destino, descripcion, fecha_creacion, fecha_entrega, "
                "cantidad_bultos, peso, precio_total_envio, moneda, repartidor_nombre) select ?::uuid, "
                "(array['POR ENVIAR','EN TRANSITO','EN REPARTO','ENTREGADO'])[1 + (row_number() over ()) % 4], "
                "'Emisor', d.id, 'Destinatario', 'Calle 23 No. 456', 'Paquete', localtimestamp, "
                "localtimestamp + interval '5 days', 1, 12.5, 45.75, 'USD', 'Carlos Gómez' from d",
                {tenant, count, tenant});
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which the lower bound turns into 1.
    const int others = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(3, atoi(argv[2])) : 41;

    // Declared before the backend so that it is destroyed after it: the folder still exists while
    // the backend is torn down.
    QTemporaryDir dir;
    LocalBackend backend;
    if (!backend.start(qEnvironmentVariable("QUENZAR_BACKEND_ENV"), dir.filePath("backend"))) {
        std::fprintf(stderr, "bench_tenant_read: the local backend did not start\n");
        return 1;
    }
    QSqlDatabase db = backend.database();
    if (!db.isOpen()) {
        std::fprintf(stderr, "bench_tenant_read: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }

    // The company and its employee, who reads the orders table.
    const QString tenant = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Part of the fresh company id goes into the address, so repeated runs against the same
    // running backend do not clash.
    const QString email = QStringLiteral("empleado-%1@bench.test").arg(tenant.left(8));
    const QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The chain stops at the first failure, and its order matters: the user and the orders carry
    // the company's id. The password is hashed at bcrypt's lowest cost, 4, which keeps the sign-in
    // quick.
    if (!exec(db, "insert into tenants (id, nombre) values (?::uuid, 'bench')", {tenant}) ||
        !exec(db,
              "with a as (insert into auth.users (email, encrypted_password, email_confirmed_at) values (?, "
              "crypt(?, gen_salt('bf', 4)), now()) returning id) insert into usuarios (auth_id, email, nombre, rol, "
              "tenant_id) select a.id, ?, 'Empleado', 'EMPLEADO', ?::uuid from a",
              {email, password, email, tenant}) ||
        !insertOrders(db, tenant, 50))
        return 1;
    QNetworkAccessManager nam;
    const QByteArray key = backend.anonKey().toUtf8();
    const QByteArray session = send(nam, "POST", QUrl(backend.url() + "/auth/v1/token?grant_type=password"),
                                    {{"apikey", key}, {"Content-Type", "application/json"}},
                                    QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson());
    const QByteArray token = QJsonDocument::fromJson(session).object().value("access_token").toString().toUtf8();
    // An answer that is not JSON, or an error object without the field, also ends up as an empty
    // token here.
    if (token.isEmpty()) {
        std::fprintf(stderr, "bench_tenant_read: sign-in failed: %s\n", session.constData());
        return 1;
    }
    const QUrl url(backend.url() +
                   "/rest/v1/ordenes?select=*,destinatarios!left(nombre,telefono,direccion,municipio,provincia),"
                   "sucursales!left(nombre,direccion)&tenant_id=eq." +
                   tenant + "&order=created_at.desc.nullslast&limit=1000");
    const QList<QPair<QByteArray, QByteArray>> headers{{"apikey", key}, {"Authorization", "Bearer " + token}};

    // Returns the median in milliseconds, or -1 when a read brings back the wrong rows; no real
    // time is negative, so the two cannot be confused.
    const auto measure = [&](const char *label) {
        for (int i = 0; i < 40; ++i)
            send(nam, "GET", url, headers); // warm every worker's connection, caches and plans
        QList<double> times;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer t;
            t.start();
            const QByteArray body = send(nam, "GET", url, headers);
            // The time is taken before the answer is parsed, so checking it does not count.
            times << t.nsecsElapsed() / 1e6;
            // An error answer is a JSON object, not an array, so it counts as 0 rows and is caught
            // here too.
            if (QJsonDocument::fromJson(body).array().size() != 50) {
                std::fprintf(stderr, "bench_tenant_read: %s: not the company's 50 orders: %s\n", label,
                             body.left(300).constData());
                return -1.0;
            }
        }
        return median(times);
    };

    // Refreshes the planner's statistics after the bulk insert, so the plans suit the present
    // table sizes.
    exec(db, "analyze ordenes");
    exec(db, "analyze destinatarios");
    // Has to run before the other companies' orders are inserted, as it is the baseline of the
    // ratio.
    const double alone = measure("alone");
    // Others' orders: 20 companies of 5,000 each (the remainder to the last one).
    QStringList companies;
    for (int c = 0; c < 20; ++c) {
        const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
        companies << other;
        // With 50,007 orders, 19 companies get 2,500 and the last 2,507. Below 20 the share is 0,
        // which inserts nothing and still succeeds, and the last company takes them all.
        if (!exec(db, "insert into tenants (id, nombre) values (?::uuid, 'otra')", {other}) ||
            !insertOrders(db, other, others / 20 + (c == 19 ? others % 20 : 0)))
            return 1;
    }
    // Without this the planner could still be working from the statistics of the 50-row table.
    exec(db, "analyze ordenes");
    exec(db, "analyze destinatarios");
    const double crowded = measure("crowded");
    if (alone < 0 || crowded < 0)
        return 1;

    std::printf("one company's 50 orders through the gateway, %d rounds (medians):\n", rounds);
    std::printf("  only its own orders in the table:          %8.2f ms\n", alone);
    std::printf("  with %6d orders of 20 other companies:   %8.2f ms\n", others, crowded);
    // The floor avoids dividing by zero; medians of 4 ms and 5 ms print 1.25.
    std::printf("ratio crowded / alone: %.2f (goal <= 1.5)\n", crowded / std::max(0.001, alone));

    // Matters when the backend was already running, since its database outlives this program.
    for (const QString &c : companies + QStringList{tenant})
        exec(db, "delete from tenants where id = ?::uuid", {c});
    exec(db, "delete from auth.users where email = ?", {email});
    return 0;
}
