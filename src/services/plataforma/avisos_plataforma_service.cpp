#include "services/plataforma/avisos_plataforma_service.h"

#include "models/fecha_iso.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/lectura_paginada.h"
#include "services/service_text.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAvisosPlataforma, "quenzar.avisos_plataforma")

namespace {

const QString kTablaAvisos = QStringLiteral("notificaciones_repartidores");

// What makes two staff rows one broadcast: the console writes each copy with the same values.
const char *const kColumnasDelAviso[] = {"tenant_id",    "titulo",      "mensaje",     "tiene_adjunto",
                                         "tipo_adjunto", "url_adjunto", "archivo_url", "archivo_nombre"};

QJsonValue valorDe(const QJsonObject &fila, const char *columna) {
    const QJsonValue v = fila.value(QLatin1String(columna));
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

// The company's unread rows that name no courier; courier notices, which pile up unread, never crowd them out.
PostgrestFilterBuilder avisosSinLeer(const QString &tenantId) {
    return supabase()
        .from(kTablaAvisos)
        .select(AvisosPlataformaService::columnas())
        .eq(QStringLiteral("tenant_id"), tenantId)
        .eq(QStringLiteral("leida"), false)
        .or_({Condition::isNull(QStringLiteral("repartidor_id")),
              Condition::eq(QStringLiteral("repartidor_id"), QStringLiteral(""))});
}

// The console writes a broadcast's copies one after another, company by company, within minutes; a copy is one
// written that close to another. A notice sent again later with the same words is a new one.
constexpr qint64 kVentanaDeCopiasSegundos = 60 * 60;

// Whether a colleague (or this user) already closed the notice `fila` is a copy of: a read staff row of its company
// with the same words, written within the window. A copy that arrives after the notice was closed is then no new
// notice.
QCoro::Task<bool> copiaDeAvisoCerrado(QJsonObject fila) {
    const std::optional<QDateTime> escrita = FechaIso::parse(ServiceText::ofColumn(fila, "created_at"));
    if (!escrita)
        co_return false;
    PostgrestFilterBuilder consulta =
        supabase()
            .from(kTablaAvisos)
            .select(AvisosPlataformaService::columnas())
            .eq(QStringLiteral("tenant_id"), ServiceText::ofColumn(fila, "tenant_id"))
            .eq(QStringLiteral("leida"), true)
            .or_({Condition::isNull(QStringLiteral("repartidor_id")),
                  Condition::eq(QStringLiteral("repartidor_id"), QStringLiteral(""))})
            .gte(QStringLiteral("created_at"), FechaIso::format(escrita->addSecs(-kVentanaDeCopiasSegundos)))
            .lte(QStringLiteral("created_at"), FechaIso::format(escrita->addSecs(kVentanaDeCopiasSegundos)));
    const QJsonValue titulo = fila.value(QLatin1String("titulo"));
    if (titulo.isString())
        consulta.eq(QStringLiteral("titulo"), titulo.toString());
    else
        consulta.isNull(QStringLiteral("titulo"));
    const QJsonArray leidas = co_await consulta.limit(100);
    for (const QJsonValue &leida : leidas) {
        if (AvisosPlataformaService::mismoAviso(leida.toObject(), fila))
            co_return true;
    }
    co_return false;
}

} // namespace

QString AvisosPlataformaService::columnas() {
    return QStringLiteral("id, titulo, mensaje, created_at, repartidor_id, tipo, leida, tenant_id, tiene_adjunto, "
                          "tipo_adjunto, url_adjunto, archivo_url, archivo_nombre");
}

bool AvisosPlataformaService::esAvisoPersonal(const QJsonObject &fila) {
    const QString tipo = ServiceText::ofColumn(fila, "tipo");
    const QJsonValue leida = fila.value(QLatin1String("leida"));
    const bool noLeida = leida.isNull() || leida.isUndefined() || (leida.isBool() && !leida.toBool());
    return ServiceText::ofColumn(fila, "repartidor_id").isEmpty() &&
           (tipo.isEmpty() || tipo == QLatin1String("general")) && noLeida;
}

bool AvisosPlataformaService::mismoAviso(const QJsonObject &a, const QJsonObject &b) {
    for (const char *columna : kColumnasDelAviso) {
        if (valorDe(a, columna) != valorDe(b, columna))
            return false;
    }
    return true;
}

QCoro::Task<std::optional<QJsonObject>> AvisosPlataformaService::avisoPendiente(QString tenantId) {
    const QJsonArray filas = co_await avisosSinLeer(tenantId).order(QStringLiteral("created_at")).limit(100);
    QList<QJsonObject> cerrados;
    for (const QJsonValue &valor : filas) {
        const QJsonObject fila = valor.toObject();
        if (!esAvisoPersonal(fila))
            continue;
        const bool yaVisto = std::any_of(cerrados.cbegin(), cerrados.cend(),
                                         [&fila](const QJsonObject &cerrado) { return mismoAviso(cerrado, fila); });
        if (yaVisto)
            continue;
        if (!co_await copiaDeAvisoCerrado(fila))
            co_return fila;
        // A late copy of a notice the company closed: read with the others, never shown again.
        Log::info(lcAvisosPlataforma(),
                  QStringLiteral("Copia tardía de un aviso ya cerrado: %1").arg(ServiceText::ofColumn(fila, "id")));
        co_await marcarLeido(fila);
        cerrados << fila;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> AvisosPlataformaService::marcarLeido(QJsonObject aviso) {
    const QString id = ServiceText::ofColumn(aviso, "id");
    const QString tenantId = ServiceText::ofColumn(aviso, "tenant_id");
    if (id.isEmpty() || tenantId.isEmpty()) {
        Log::error(lcAvisosPlataforma(), QStringLiteral("Aviso sin id o sin empresa: no se marca"));
        co_return false;
    }
    QStringList ids{id};
    try {
        const QJsonArray filas = co_await leerEnPaginas([tenantId] { return avisosSinLeer(tenantId); });
        for (const QJsonValue &valor : filas) {
            const QJsonObject fila = valor.toObject();
            const QString otra = ServiceText::ofColumn(fila, "id");
            if (otra != id && esAvisoPersonal(fila) && mismoAviso(fila, aviso))
                ids << otra;
        }
    } catch (const std::exception &e) {
        // The notice itself is still marked; a copy left unread shows again to its staff member.
        Log::error(lcAvisosPlataforma(),
                   QStringLiteral("Error al buscar las copias del aviso %1: %2").arg(id, ServiceText::forLog(e)));
    }

    bool marcado = false;
    int marcadas = 0;
    try {
        // The ids travel in the address: a hundred per request keep it far below its limit.
        constexpr int kPorPedido = 100;
        for (qsizetype desde = 0; desde < ids.size(); desde += kPorPedido) {
            const QJsonArray filas = co_await supabase()
                                         .from(kTablaAvisos)
                                         .update({{QStringLiteral("leida"), true}})
                                         .eq(QStringLiteral("tenant_id"), tenantId)
                                         .in(QStringLiteral("id"), ids.mid(desde, kPorPedido))
                                         .select(QStringLiteral("id"));
            for (const QJsonValue &fila : filas) {
                ++marcadas;
                marcado = marcado || ServiceText::ofColumn(fila.toObject(), "id") == id;
            }
        }
    } catch (const std::exception &e) {
        Log::error(lcAvisosPlataforma(),
                   QStringLiteral("Error al marcar el aviso %1: %2").arg(id, ServiceText::forLog(e)));
    }
    if (marcado)
        Log::success(lcAvisosPlataforma(),
                     QStringLiteral("Aviso %1 marcado como leído para la empresa (%2 copias)").arg(id).arg(marcadas));
    else
        Log::error(lcAvisosPlataforma(), QStringLiteral("El aviso %1 no se pudo marcar como leído").arg(id));
    co_return marcado;
}
