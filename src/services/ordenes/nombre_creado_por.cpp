/*
 * Settles the creator name of an order through a chain of fallbacks. `determinar` may read the
 * company's name from the backend, so it is a coroutine; `paraOrden` chooses at once between that
 * result, if it has arrived, and the user's name. Both end in the same default text.
 */
#include "services/ordenes/nombre_creado_por.h"

#include "models/usuario.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

Q_LOGGING_CATEGORY(lcCreadoPor, "quenzar.creado_por")

namespace {
const QString kDesconocido = QStringLiteral("Usuario Desconocido");
}

QCoro::Task<QString> NombreCreadoPor::determinar(std::optional<QString> tenantId, std::optional<QString> rol,
                                                 std::optional<QString> nombre) {
    // An employee whose name is missing or empty falls through to the company's name.
    if (rol && *rol == Rol::Empleado && nombre && !nombre->isEmpty())
        co_return *nombre;
    if (tenantId) {
        try {
            const QJsonObject empresa = co_await supabase()
                                            .from(QStringLiteral("tenants"))
                                            .select(QStringLiteral("nombre"))
                                            .eq(QStringLiteral("id"), *tenantId)
                                            .single();
            const QJsonValue valor = empresa.value(QLatin1String("nombre"));
            if (valor.isNull() || valor.isUndefined())
                co_return QStringLiteral("Empresa");
            co_return ServiceText::ofValue(valor);
        } catch (const std::exception &e) {
            // Only logged: control leaves the handler and reaches the user's name at the end, as
            // it does without a company key.
            Log::warning(lcCreadoPor(),
                         QStringLiteral("No se pudo leer el nombre de la empresa: %1").arg(ServiceText::forLog(e)));
        }
    }
    co_return nombre.value_or(kDesconocido);
}

QString NombreCreadoPor::paraOrden(const std::optional<QString> &nombreCreadoPor,
                                   const std::optional<QString> &nombreUsuario) {
    // Only `nullopt` counts as not yet known.
    if (nombreCreadoPor)
        return *nombreCreadoPor;
    return nombreUsuario.value_or(kDesconocido);
}
