/*
 * Reads one administrator row of a company and sorts the outcome into found, none or failed.
 * Exceptions from the read become the failed state with a text for the user, so callers branch on
 * `estado` before they use the other fields.
 */
#include "services/plataforma/administrador_empresa.h"

#include "models/usuario.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcAdministradorEmpresa, "quenzar.plataforma.administrador")

QCoro::Task<AdministradorEmpresa> buscarAdministradorEmpresa(QString tenantId) {
    AdministradorEmpresa r;
    try {
        // No order is requested, so if a company has several administrators, the backend decides
        // which one comes first.
        const QJsonArray filas = co_await supabase()
                                     .from(QStringLiteral("usuarios"))
                                     .select(QStringLiteral("id, email"))
                                     .eq(QStringLiteral("tenant_id"), tenantId)
                                     .eq(QStringLiteral("rol"), Rol::Administrador)
                                     .limit(1);
        // An empty answer changes nothing: `r` keeps its initial state, Ninguno, which keeps a
        // company without an administrator distinct from a failed read.
        if (!filas.isEmpty()) {
            const QJsonObject fila = filas.first().toObject();
            r.estado = AdministradorEmpresa::Estado::Encontrado;
            r.usuarioId = ServiceText::ofValue(fila.value(QLatin1String("id")));
            r.email = ServiceText::ofValue(fila.value(QLatin1String("email")));
        }
    } catch (const std::exception &e) {
        // If the request throws, the id and email have not been filled yet, so a failed result
        // carries only the error text.
        r.estado = AdministradorEmpresa::Estado::Fallo;
        r.error = ServiceText::forUser(e);
        Log::warning(lcAdministradorEmpresa(),
                     QStringLiteral("No se pudo leer el administrador: %1").arg(ServiceText::forLog(e)));
    }
    co_return r;
}
