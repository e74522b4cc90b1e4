/*
 * Settles the name stored as an order's creator. determinar may read the company row and falls
 * back step by step without letting a read error out. paraOrden makes no read and suits an insert
 * that may run before that answer has arrived.
 */
#include "services/nombre_creado_por.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

Q_LOGGING_CATEGORY(lcCreadoPor, "quenzar.creado_por")

QCoro::Task<QString> NombreCreadoPor::determinar(std::optional<QString> tenantId, QString rol,
                                                 std::optional<QString> nombre) {
    if (rol == QLatin1String("EMPLEADO") && nombre && !nombre->isEmpty())
        co_return *nombre;
    if (tenantId && !tenantId->isEmpty()) {
        try {
            const QJsonObject empresa = co_await supabase()
                                            .from(QStringLiteral("tenants"))
                                            .select(QStringLiteral("nombre"))
                                            .eq(QStringLiteral("id"), *tenantId)
                                            .single();
            // A missing or null name becomes "Empresa" here, so only a read that throws falls
            // through to the user's name below.
            const QJsonValue v = empresa.value(QLatin1String("nombre"));
            co_return v.isNull() || v.isUndefined() ? QStringLiteral("Empresa") : ServiceText::ofValue(v);
        } catch (const std::exception &e) {
            Log::warning(lcCreadoPor(), QStringLiteral("No se pudo leer la empresa: ") + ServiceText::ofError(e));
        }
    }
    co_return nombre ? *nombre : Desconocido;
}

QString NombreCreadoPor::paraOrden(const std::optional<QString> &nombreCreadoPor,
                                   const std::optional<QString> &nombreUsuario) {
    // Presence decides here, not content: an answer that is present but empty is still returned.
    if (nombreCreadoPor)
        return *nombreCreadoPor;
    if (nombreUsuario)
        return *nombreUsuario;
    return Desconocido;
}
