#pragma once

// What the benchmarks of the orders pages share: a throwaway local backend that answers at most 1,000 rows a read
// (as the hosted service does), a company with an administrator, and ways to wait on the event loop.

#include "backend_env.h"
#include "platform/preferences.h"
#include "platform/supabase/supabase_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace bench {

using ::readEnv;

// Runs the event loop until `done` holds; false after `ms`.
inline bool waitUntil(const std::function<bool()> &done, int ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

template <typename T> std::optional<T> run(QCoro::Task<T> task, int ms = 120000) {
    std::optional<T> out;
    bool done = false;
    auto wrap = [](QCoro::Task<T> inner, std::optional<T> *result, bool *finished) -> QCoro::Task<void> {
        try {
            result->emplace(co_await std::move(inner));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "error: %s\n", e.what());
        }
        *finished = true;
    };
    auto runner = wrap(std::move(task), &out, &done);
    waitUntil([&] { return done; }, ms);
    return out;
}

inline double percentile(QList<double> values, double p) {
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return 0;
    const int index = std::clamp(int(p * (values.size() - 1) + 0.5), 0, int(values.size() - 1));
    return values.at(index);
}

// Resident memory now and at its peak since the last resetPeak(), in bytes (Linux).
inline qint64 memoria(const char *campo) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(campo))
            return line.mid(qstrlen(campo)).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}
inline qint64 residente() {
    return memoria("VmRSS:");
}
inline qint64 picoResidente() {
    return memoria("VmHWM:");
}
inline void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A throwaway local backend in `home` (stopped by stop()), or the running one an env file names.
struct Backend {
    QString dir;
    QMap<QString, QString> env;
    QString script = QStringLiteral(QUENZAR_SOURCE_DIR "/scripts/local-backend");

    bool start(const QTemporaryDir &home, const QString &envFile) {
        QString file = envFile;
        if (file.isEmpty()) {
            // The database runs as its own user, who must pass through this folder to the cluster inside it.
            QFile::setPermissions(home.path(),
                                  QFile::permissions(home.path()) | QFileDevice::ExeGroup | QFileDevice::ExeOther);
            dir = home.filePath("backend");
            QProcess process;
            QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
            penv.insert("QUENZAR_GATEWAY_MAX_ROWS", "1000");
            process.setProcessEnvironment(penv);
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(script, {"start", dir, "--gateway",
                                   QStringLiteral(QUENZAR_BINARY_DIR "/backend/gateway/quenzar-local-backend")});
            if (!process.waitForFinished(120000) || process.exitCode() != 0)
                return false;
            file = dir + "/env";
        }
        env = readEnv(file);
        return !env.value("QUENZAR_BACKEND_URL").isEmpty();
    }
    void stop() {
        if (!dir.isEmpty())
            QProcess::execute(script, {"stop", dir});
        dir.clear();
    }
    QString url() const { return env.value("QUENZAR_BACKEND_URL"); }
    QString anonKey() const { return env.value("QUENZAR_ANON_KEY"); }
    QString serviceKey() const { return env.value("QUENZAR_SERVICE_ROLE_KEY"); }
};

// A company with an administrator who can sign in; `rows(tenantId)` gives the orders to insert, in batches of
// 1,000 through the privileged client.
struct Empresa {
    QString tenantId;
    QString email;
    QString password = QStringLiteral("clave-de-prueba-123");
};

inline QCoro::Task<Empresa> crearEmpresa(QString url, QString serviceKey, QString nombre,
                                         std::function<QJsonArray(QString)> ordenes) {
    SupabaseClientOptions options;
    options.persistSession = false;
    options.autoRefreshToken = false;
    options.serviceRoleKey = serviceKey;
    SupabaseClient admin(url, serviceKey, options);
    Empresa empresa;
    const QString marca = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QJsonObject tenant =
        co_await admin.from("tenants")
            .insert(QJsonObject{{"nombre", nombre}, {"slug", "bench-" + marca}, {"activo", true}})
            .select("id")
            .single();
    empresa.tenantId = tenant.value("id").toString();
    empresa.email = "bench-" + marca + "@banco.test";
    const User user = co_await admin.auth().admin().createUser(
        {.email = empresa.email, .password = empresa.password, .emailConfirm = true});
    co_await admin.from("usuarios")
        .insert(QJsonObject{{"auth_id", user.id},
                            {"email", empresa.email},
                            {"nombre", "Administradora"},
                            {"rol", "ADMINISTRADOR"},
                            {"tenant_id", empresa.tenantId}});
    const QJsonArray filas = ordenes(empresa.tenantId);
    for (int desde = 0; desde < filas.size(); desde += 1000) {
        QJsonArray lote;
        for (int i = desde; i < std::min<int>(int(filas.size()), desde + 1000); ++i)
            lote.append(filas.at(i));
        co_await admin.from("ordenes").insert(lote);
    }
    co_return empresa;
}

// Starts the process client against `url` signed in as the company's administrator.
inline bool entrar(const QString &url, const QString &anonKey, const Empresa &empresa) {
    SupabaseClient::initialize(url, anonKey);
    run([]() -> QCoro::Task<bool> {
        co_await supabase().auth().initialized();
        co_return true;
    }());
    return run([](QString e, QString p) -> QCoro::Task<bool> {
               co_await supabase().auth().signInWithPassword(e, p);
               co_return true;
           }(empresa.email, empresa.password))
        .has_value();
}

// An order row with the texts of a real one.
inline QJsonObject ordenDePrueba(const QString &tenantId, int i) {
    static const QStringList estados{"POR ENVIAR",         "EN TRANSITO", "EN REPARTO", "ENTREGADO",
                                     "LISTO PARA RECOGER", "CANCELADA",   "ATRASADO"};
    return QJsonObject{
        {"tenant_id", tenantId},
        {"estado", estados.at(i % estados.size())},
        {"emisor_nombre", QStringLiteral("Emisor Número %1 Pérez").arg(i % 700)},
        {"destinatario_nombre", QStringLiteral("Destinatario %1 González").arg(i % 900)},
        {"direccion_destino", QStringLiteral("Calle %1 entre %2 y %3, Reparto Nuevo").arg(i).arg(i % 40).arg(i % 17)},
        {"descripcion", QStringLiteral("Paquete de ropa, medicinas y aseo número %1").arg(i)},
        {"telefono_destinatario", QStringLiteral("+5355%1").arg(100000 + i)},
        {"provincia_destino", "La Habana"},
        {"municipio_destino", "Playa"},
        {"repartidor_nombre", i % 3 ? QJsonValue(QStringLiteral("Repartidor %1").arg(i % 12)) : QJsonValue()},
        {"creado_por_nombre", "Envíos Banco de Pruebas"},
        {"es_urgente", i % 23 == 0},
        {"cantidad_bultos", 1 + i % 4},
        {"peso", 2.5 + i % 10},
        {"monto_cobrar", 10.0 + i % 50},
        {"requiere_pago", i % 2 == 0},
        {"fecha_creacion", QDateTime(QDate(2025, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 97).toString(Qt::ISODate)},
    };
}

} // namespace bench
