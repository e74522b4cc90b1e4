#pragma once

// What the benchmarks of the orders pages share: a throwaway local backend that answers at most 1,000 rows a read
// (as the hosted service does), a company with an administrator, and ways to wait on the event loop.

#include "local_backend.h"
#include "platform/preferences.h"
#include "platform/supabase/supabase_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace bench {

// Runs the event loop until `done` holds, looking every `sliceMs` at the most; false after `ms`.
inline bool waitUntil(const std::function<bool()> &done, int ms = 60000, int sliceMs = 5) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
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

// Before the QApplication: the offscreen platform unless another is asked for, settings inside `home`.
inline void prepararEntorno(const QTemporaryDir &home) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
}

// After it: the program's own log off (it would time itself) and its preferences inside `home`.
inline void silenciarYAislar(const QTemporaryDir &home) {
    QLoggingCategory::setFilterRules(QStringLiteral("quenzar.*=false"));
    resetPreferences(home.filePath("preferences.ini"));
}

// The benchmark's backend, capped at 1,000 rows a read as the hosted service is: the running one the first
// argument's env file names, or a throwaway one inside `home`.
// Says so on stderr when the backend did not start.
inline bool iniciarBackend(LocalBackend &backend, const QTemporaryDir &home, int argc, char **argv) {
    const bool started = backend.start(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(), home.filePath("backend"),
                                       {{QStringLiteral("QUENZAR_GATEWAY_MAX_ROWS"), QStringLiteral("1000")}});
    if (!started)
        std::fprintf(stderr, "the local backend did not start\n");
    return started;
}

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

// A company with `ordenes` orders of ordenDePrueba, its administrator signed in on the process client.
inline std::optional<Empresa> empresaConOrdenes(const LocalBackend &backend, const QString &nombre, int ordenes);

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

inline std::optional<Empresa> empresaConOrdenes(const LocalBackend &backend, const QString &nombre, int ordenes) {
    const std::optional<Empresa> empresa =
        run(crearEmpresa(backend.url(), backend.serviceKey(), nombre, [ordenes](QString tenantId) {
            QJsonArray filas;
            for (int i = 0; i < ordenes; ++i)
                filas.append(ordenDePrueba(tenantId, i));
            return filas;
        }));
    if (!empresa || !entrar(backend.url(), backend.anonKey(), *empresa)) {
        std::fprintf(stderr, "could not prepare the company\n");
        return std::nullopt;
    }
    return empresa;
}

} // namespace bench
