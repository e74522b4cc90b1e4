#include "services/current_user.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QJsonObject>

Q_LOGGING_CATEGORY(lcCurrentUser, "quenzar.current_user")

std::optional<QString> CurrentUser::authId() {
    if (!SupabaseClient::isInitialized())
        return std::nullopt;
    const auto user = supabase().auth().currentUser();
    if (!user || user->id.isEmpty())
        return std::nullopt;
    return user->id;
}

QCoro::Task<CurrentUserResult> CurrentUser::loadCurrentTenantId(FilasUsuario filas) {
    CurrentUserResult result;
    const auto uid = authId();
    if (!uid) {
        Log::info(lcCurrentUser(), QStringLiteral("Sin usuario autenticado: no se carga la empresa"));
        co_return result;
    }
    try {
        auto query = supabase()
                         .from(QStringLiteral("usuarios"))
                         .select(QStringLiteral("id, auth_id, tenant_id, nombre, email, rol"))
                         .eq(QStringLiteral("auth_id"), *uid);
        std::optional<QJsonObject> row;
        if (filas == FilasUsuario::ExactamenteUna)
            row = co_await query.single();
        else
            row = co_await query.maybeSingle();
        if (!row) {
            result.status = CurrentUserResult::Status::SinFila;
            Log::warning(lcCurrentUser(), QStringLiteral("El usuario no tiene fila en usuarios"));
            co_return result;
        }
        UsuarioActual &u = result.usuario;
        u.id = ServiceText::ofValue(row->value(QLatin1String("id")));
        u.authId = *uid;
        const QString tenant = ServiceText::ofValue(row->value(QLatin1String("tenant_id")));
        if (!tenant.isEmpty())
            u.tenantId = tenant;
        u.nombre = ServiceText::ofValue(row->value(QLatin1String("nombre")));
        u.email = ServiceText::ofValue(row->value(QLatin1String("email")));
        u.rol = ServiceText::ofValue(row->value(QLatin1String("rol"))).toUpper();
        result.status = CurrentUserResult::Status::Listo;
        Log::success(lcCurrentUser(),
                     QStringLiteral("Empresa del usuario: %1").arg(u.tenantId.value_or(QStringLiteral("(ninguna)"))));
    } catch (const std::exception &e) {
        result.status = CurrentUserResult::Status::Error;
        result.error = ServiceText::ofError(e);
    }
    if (result.status == CurrentUserResult::Status::Error)
        Log::error(lcCurrentUser(), QStringLiteral("Error al cargar el usuario: %1").arg(result.error));
    co_return result;
}
