/*
 * Finds who is signed in and reads that user's `usuarios` row into a CurrentUserResult. authId
 * takes the id from the client's session without a request; loadCurrentTenantId filters the table
 * by it and reports each outcome as a status.
 */
#include "services/current_user.h"

#include "models/usuario.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QJsonObject>

Q_LOGGING_CATEGORY(lcCurrentUser, "quenzar.current_user")

std::optional<QString> CurrentUser::authId() {
    // Must come before supabase() is used, so that code running before the client exists gets
    // none, as if nobody were signed in.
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
        // The result still has its initial status, SinSesion.
        co_return result;
    }
    try {
        auto query = supabase()
                         .from(QStringLiteral("usuarios"))
                         .select(QStringLiteral("id, auth_id, tenant_id, nombre, email, rol"))
                         .eq(QStringLiteral("auth_id"), *uid);
        std::optional<QJsonObject> row;
        // With single() a missing row throws and ends as Error; with maybeSingle() it comes back
        // as none and becomes SinFila below.
        if (filas == FilasUsuario::ExactamenteUna)
            row = co_await query.single();
        else
            row = co_await query.maybeSingle();
        if (!row) {
            result.status = CurrentUserResult::Status::SinFila;
            Log::warning(lcCurrentUser(), QStringLiteral("El usuario no tiene fila en usuarios"));
            co_return result;
        }
        // The row's rules (role upper-cased, an empty company key as none) are the user record's own.
        const Usuario usuario = Usuario::fromJson(*row);
        UsuarioActual &u = result.usuario;
        u.id = usuario.id;
        u.authId = *uid;
        u.tenantId = usuario.tenantId;
        u.nombre = usuario.nombre.value_or(QString());
        // value_or makes a null name and an empty one look alike, so the difference is kept in
        // this flag for nombreGuardado.
        u.nombreNulo = !usuario.nombre.has_value();
        u.email = usuario.email.value_or(QString());
        u.rol = usuario.rol;
        // Set only once the fields are filled: ok() and tenantId() rely on it, and an exception
        // before this point ends as Error.
        result.status = CurrentUserResult::Status::Listo;
        Log::success(lcCurrentUser(),
                     QStringLiteral("Empresa del usuario: %1").arg(u.tenantId.value_or(QStringLiteral("(ninguna)"))));
    } catch (const std::exception &e) {
        result.status = CurrentUserResult::Status::Error;
        result.error = ServiceText::forUser(e);
        result.registro = ServiceText::forLog(e);
    }
    if (result.status == CurrentUserResult::Status::Error)
        Log::error(lcCurrentUser(), QStringLiteral("Error al cargar el usuario: %1").arg(result.registro));
    co_return result;
}
