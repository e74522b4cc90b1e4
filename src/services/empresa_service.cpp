#include "services/empresa_service.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QJsonObject>

Q_LOGGING_CATEGORY(lcEmpresa, "quenzar.empresa")

namespace {

std::optional<QString> texto(const QJsonObject &row, const char *columna) {
    const QJsonValue valor = row.value(QLatin1String(columna));
    if (valor.isNull() || valor.isUndefined())
        return std::nullopt;
    return ServiceText::ofValue(valor);
}

} // namespace

QCoro::Task<std::optional<DatosEmpresa>> EmpresaService::leerDatos(QString tenantId) {
    try {
        const std::optional<QJsonObject> row =
            co_await supabase()
                .from(QStringLiteral("tenants"))
                .select(QStringLiteral("nombre, logo_url, direccion, telefono, email_contacto, sitio_web"))
                .eq(QStringLiteral("id"), tenantId)
                .maybeSingle();
        if (!row) {
            Log::warning(lcEmpresa(), QStringLiteral("No se encontró la empresa %1").arg(tenantId));
            co_return std::nullopt;
        }
        DatosEmpresa datos;
        datos.nombre = texto(*row, "nombre");
        datos.logoUrl = texto(*row, "logo_url");
        datos.direccion = texto(*row, "direccion");
        datos.telefono = texto(*row, "telefono");
        datos.emailContacto = texto(*row, "email_contacto");
        datos.sitioWeb = texto(*row, "sitio_web");
        co_return datos;
    } catch (const std::exception &e) {
        Log::error(lcEmpresa(), QStringLiteral("Error al leer la empresa: %1").arg(ServiceText::ofError(e)));
    }
    co_return std::nullopt;
}
