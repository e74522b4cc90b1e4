/*
 * Resolves the signed-in user into a courier identity by querying the `usuarios` table. The three
 * basic reads start from the session's current user and answer none without one. desdeFila turns a
 * row into an identity and porDefecto builds one where no row could be read; neither sets the
 * company or the courier id, which cargarIdentidad adds from two further reads. Failed queries are
 * logged and end in a fallback or in none, so a caller cannot tell a failure from missing data.
 */
#include "services/repartidor/repartidor_identidad_service.h"

#include "models/usuario.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

Q_LOGGING_CATEGORY(lcRepartidorIdentidad, "quenzar.courier.identity")

namespace {

// Both lookups in obtenerNombreRepartidor select these columns for desdeFila, so a field added
// there needs its column here too.
const QString kColumnasIdentidad = QStringLiteral("nombre, foto_perfil, repartidor_master, tipo_repartidor");

// Without an at sign the whole text is the name. With one at index 3 the first three characters
// are kept, and with one at index 0 the result is empty.
QString antesDeArroba(const QString &email) {
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at < 0 ? email : email.left(at);
}

} // namespace

IdentidadRepartidor IdentidadRepartidor::desdeFila(const QJsonObject &row) {
    IdentidadRepartidor id;
    id.nombre = textoOpcional(row.value(QStringLiteral("nombre")));
    id.fotoPerfil = textoOpcional(row.value(QStringLiteral("foto_perfil")));
    id.esRepartidorMaster = esVerdadero(row.value(QStringLiteral("repartidor_master")));
    // A missing and an empty kind both become the plain courier kind, so tipoRepartidor has a
    // value in an identity built from a row. esRecolector is compared after that default is in
    // place.
    const QString tipo = textoOpcional(row.value(QStringLiteral("tipo_repartidor"))).value_or(QString());
    id.tipoRepartidor = tipo.isEmpty() ? TipoRepartidor::Repartidor : tipo;
    id.esRecolector = id.tipoRepartidor == TipoRepartidor::Recolector;
    return id;
}

IdentidadRepartidor IdentidadRepartidor::porDefecto(const QString &nombre) {
    IdentidadRepartidor id;
    id.nombre = nombre;
    id.tipoRepartidor = TipoRepartidor::Repartidor;
    return id;
}

QCoro::Task<std::optional<IdentidadRepartidor>> RepartidorIdentidadService::obtenerNombreRepartidor() {
    const std::optional<User> user = supabase().auth().currentUser();
    if (!user)
        co_return std::nullopt;
    try {
        const QJsonObject row = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .select(kColumnasIdentidad)
                                    .eq(QStringLiteral("auth_id"), user->id)
                                    .single();
        co_return IdentidadRepartidor::desdeFila(row);
    } catch (const std::exception &e) {
        Log::warning(lcRepartidorIdentidad(),
                     QStringLiteral("Repartidor no encontrado por auth_id: %1").arg(ServiceText::forLog(e)));
    }
    // A first lookup that failed for whatever reason, no matching row or a lost connection, goes
    // on to the e-mail. The second query stands after the handler because C++ does not allow
    // co_await inside a catch.
    const QString email = user->email;
    if (email.isEmpty())
        co_return IdentidadRepartidor::porDefecto(QStringLiteral("Repartidor"));
    try {
        const QJsonObject row = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .select(kColumnasIdentidad)
                                    .eq(QStringLiteral("email"), email)
                                    .single();
        co_return IdentidadRepartidor::desdeFila(row);
    } catch (const std::exception &e) {
        Log::warning(lcRepartidorIdentidad(),
                     QStringLiteral("Repartidor no encontrado por email: %1").arg(ServiceText::forLog(e)));
    }
    // Reached only when both lookups threw. A row that was found without a name is returned as it
    // is and does not take the e-mail's name.
    co_return IdentidadRepartidor::porDefecto(antesDeArroba(email));
}

QCoro::Task<std::optional<QString>> RepartidorIdentidadService::obtenerTenantId() {
    const std::optional<User> user = supabase().auth().currentUser();
    if (!user)
        co_return std::nullopt;
    try {
        const QJsonObject row = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .select(QStringLiteral("tenant_id"))
                                    .eq(QStringLiteral("auth_id"), user->id)
                                    .single();
        const std::optional<QString> tenant = textoOpcional(row.value(QStringLiteral("tenant_id")));
        // An empty company id counts as none, which leaves callers one case to test instead of
        // two.
        if (tenant && !tenant->isEmpty())
            co_return tenant;
    } catch (const std::exception &e) {
        Log::error(lcRepartidorIdentidad(),
                   QStringLiteral("Error al obtener tenant_id: %1").arg(ServiceText::forLog(e)));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> RepartidorIdentidadService::obtenerRepartidorId() {
    const std::optional<User> user = supabase().auth().currentUser();
    if (!user)
        co_return std::nullopt;
    try {
        // maybeSingle answers none when no row matches, so a user of another role reaches the last
        // line without a log entry; only a failed query is logged.
        const std::optional<QJsonObject> row = co_await supabase()
                                                   .from(QStringLiteral("usuarios"))
                                                   .select(QStringLiteral("id"))
                                                   .eq(QStringLiteral("auth_id"), user->id)
                                                   .eq(QStringLiteral("rol"), Rol::Repartidor)
                                                   .maybeSingle();
        if (row)
            co_return textoOpcional(row->value(QStringLiteral("id")));
    } catch (const std::exception &e) {
        Log::error(lcRepartidorIdentidad(),
                   QStringLiteral("Error al obtener el id del repartidor: %1").arg(ServiceText::forLog(e)));
    }
    co_return std::nullopt;
}

// Runs the whole lookup and keeps the name alone. The answer can also be none with a user signed
// in, when his row holds no name.
QCoro::Task<std::optional<QString>> RepartidorIdentidadService::nombreParaCarga() {
    const std::optional<IdentidadRepartidor> id = co_await obtenerNombreRepartidor();
    if (!id)
        co_return std::nullopt;
    co_return id->nombre;
}

// The reads run one after another and fail independently: if the company read fails, tenantId
// stays unset and the courier id is still read. Without a user the kind stays unset too, unlike in
// porDefecto.
QCoro::Task<IdentidadRepartidor> RepartidorIdentidadService::cargarIdentidad() {
    std::optional<IdentidadRepartidor> found = co_await obtenerNombreRepartidor();
    IdentidadRepartidor id = found.value_or(IdentidadRepartidor{});
    id.tenantId = co_await obtenerTenantId();
    id.repartidorId = co_await obtenerRepartidorId();
    co_return id;
}
