/*
 * Splits a company's couriers into online and offline by the age of their newest position fix.
 * cargar reads the users, then their recent fixes, and hands both to clasificar, which does no
 * input or output and takes the moment as an argument, so the rule can be run on fixed rows. The
 * query's window only limits how many rows travel; the age check in clasificar decides.
 */
#include "services/repartidores_en_linea_service.h"

#include "models/fecha_iso.h"
#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QHash>
#include <QJsonObject>

#include <algorithm>

Q_LOGGING_CATEGORY(lcEnLinea, "quenzar.repartidores_en_linea")

RepartidoresEnLinea RepartidoresEnLineaService::clasificar(const QJsonArray &usuarios, const QJsonArray &ubicaciones,
                                                           const QDateTime &ahora) {
    const qint64 ahoraMs = ahora.toMSecsSinceEpoch();
    // Holds the newest acceptable fix per courier. A courier without an entry after this loop is
    // offline, whether he sent no fix, an unreadable one or an old one.
    QHash<QString, QDateTime> masReciente;
    for (const QJsonValue &valor : ubicaciones) {
        const QJsonObject fix = valor.toObject();
        const QString id = ServiceText::ofValue(fix.value(QLatin1String("repartidor_id")));
        if (id.isEmpty())
            continue;
        // The fix's own time comes first and created_at stands in only when that text is empty. A
        // text that is present but unreadable drops the fix, even if created_at is good.
        QString texto = ServiceText::ofValue(fix.value(QLatin1String("ubicacion_timestamp")));
        if (texto.isEmpty())
            texto = ServiceText::ofValue(fix.value(QLatin1String("created_at")));
        const std::optional<QDateTime> momento = FechaIso::parse(texto);
        if (!momento)
            continue;
        // Whole seconds, rounded toward zero: a fix 45.9 s old is still 45 s old.
        const qint64 edad = (ahoraMs - momento->toMSecsSinceEpoch()) / 1000;
        // With a limit of 45, an age of 45,999 ms divides to 45 and stays, while 46,000 ms gives
        // 46 and is dropped.
        if (edad > EdadMaximaSegundos)
            continue;
        auto it = masReciente.find(id);
        // Comparing the moments makes the result independent of the order in which the fixes
        // arrive.
        if (it == masReciente.end() || *momento > *it)
            masReciente.insert(id, *momento);
    }

    RepartidoresEnLinea resultado;
    for (const QJsonValue &valor : usuarios) {
        const QJsonObject usuario = valor.toObject();
        const QString id = ServiceText::ofValue(usuario.value(QLatin1String("id")));
        if (id.isEmpty())
            continue;
        const QJsonValue nombre = usuario.value(QLatin1String("nombre"));
        // A null or missing name gets the placeholder; an empty string is a string and stays
        // empty.
        RepartidorEnLinea entrada{id, nombre.isString() ? nombre.toString() : QStringLiteral("Sin nombre"), {}};
        const auto it = masReciente.constFind(id);
        if (it != masReciente.cend()) {
            entrada.ubicacionTimestamp = FechaIso::format(*it);
            resultado.activos.append(entrada);
        } else {
            resultado.offline.append(entrada);
        }
    }
    // Plain character order: upper case before lower case, no accent folding.
    const auto porNombre = [](const RepartidorEnLinea &a, const RepartidorEnLinea &b) {
        // For example "Zoe", "ana", "Álvaro" is already in order, since Z comes before a and Á
        // after both.
        return QString::compare(a.nombre, b.nombre, Qt::CaseSensitive) < 0;
    };
    // The stable sort keeps couriers of the same name in the order the users were read, so they do
    // not swap places between refreshes while that order holds.
    std::stable_sort(resultado.activos.begin(), resultado.activos.end(), porNombre);
    std::stable_sort(resultado.offline.begin(), resultado.offline.end(), porNombre);
    return resultado;
}

// The company id is taken by value because the coroutine still needs it after it suspends, when a
// caller's reference might be gone.
QCoro::Task<RepartidoresEnLinea> RepartidoresEnLineaService::cargar(QString tenantId, Alcance alcance) {
    try {
        PostgrestFilterBuilder consulta = supabase()
                                              .from(QStringLiteral("usuarios"))
                                              .select(QStringLiteral("id, nombre"))
                                              .eq(QStringLiteral("rol"), Rol::Repartidor);
        // The filter is added to consulta in place, so the call's result is not needed; the query
        // is sent only at the co_await below.
        if (alcance == Alcance::Recolectores)
            consulta.eq(QStringLiteral("tipo_repartidor"), TipoRepartidor::Recolector);
        const QJsonArray usuarios = co_await consulta.eq(QStringLiteral("tenant_id"), tenantId);
        if (usuarios.isEmpty())
            co_return RepartidoresEnLinea();
        QStringList ids;
        for (const QJsonValue &valor : usuarios) {
            const QString id = ServiceText::ofValue(valor.toObject().value(QLatin1String("id")));
            if (!id.isEmpty())
                ids.append(id);
        }
        // The bound travels in UTC: the column holds instants, and a local time without a zone would be read in
        // the server's zone, which hides every fix on a device east of it.
        const QDateTime desde = appClock().now().addSecs(-VentanaSegundos).toUTC();
        // A fix can pass this bound and still count as offline: one stored 90 s ago is inside the
        // 120 s window, but is too old if it was also taken then.
        const QJsonArray ubicaciones = co_await supabase()
                                           .from(QStringLiteral("ubicaciones_repartidores"))
                                           .select(QStringLiteral("repartidor_id, ubicacion_timestamp, created_at"))
                                           .in(QStringLiteral("repartidor_id"), ids)
                                           .eq(QStringLiteral("tenant_id"), tenantId)
                                           .gte(QStringLiteral("created_at"), FechaIso::format(desde))
                                           .order(QStringLiteral("created_at"));
        // The clock is read again here, so the time spent waiting for the query counts toward each
        // fix's age.
        co_return clasificar(usuarios, ubicaciones, appClock().now());
    } catch (const std::exception &e) {
        Log::error(lcEnLinea(),
                   QStringLiteral("Error al cargar repartidores en línea: %1").arg(ServiceText::forLog(e)));
    }
    co_return RepartidoresEnLinea();
}
