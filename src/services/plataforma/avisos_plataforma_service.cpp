#include "services/plataforma/avisos_plataforma_service.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/lectura_paginada.h"
#include "services/service_text.h"

#include <QJsonArray>
#include <QStringList>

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
    for (const QJsonValue &valor : filas) {
        const QJsonObject fila = valor.toObject();
        if (esAvisoPersonal(fila))
            co_return fila;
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
