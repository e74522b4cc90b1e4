/*
 * Writes the notice rows that tell a courier or a collector about an order. Each public entry
 * point fills an Aviso with what its caller knows and hands it to escribirAviso, which settles the
 * company, finds the person by name, settles the order number, optionally looks for an unread
 * notice and then inserts the row. The order matters, since the person lookup needs the company
 * and the insert needs the person's id. A step that finds nothing or throws ends in a log line and
 * false.
 */
#include "services/notificacion_repartidor_service.h"

#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_exception.h"
#include "services/current_user.h"
#include "services/service_text.h"

#include <QJsonArray>

#include <optional>

Q_LOGGING_CATEGORY(lcAvisoAsignacion, "quenzar.aviso_asignacion")

namespace {

// Compared exactly with the order's courier name, so an order carrying this text counts as having
// no courier.
const QString kSinAsignar = QStringLiteral("Sin asignar");
const QString kSinNumero = QStringLiteral("N/A");

// Chooses the table, the person column, the lookup filter and the texts together. A new value
// needs a branch in each place, because the two-way choices treat whatever is not Repartidor as a
// collector.
enum class Destino { Repartidor, Recolector };

// One assignment notice to write; each entry point fills in what its caller knows.
struct Aviso {
    Destino destino = Destino::Repartidor;
    QString ordenId;
    // Kept as the caller gave it: buscarPersona trims its own copy, while the log lines show this
    // one.
    QString nombre;
    std::optional<QString> tenantId;    // none: the signed-in user's company
    std::optional<QString> numeroOrden; // none: read from the order once the person is found
    bool numeroPorEmpresa = false;      // that read also filters by the company key
    // When true, an unread notice for the same person and order stops the write before the insert
    // is tried.
    bool omitirSiNoLeida = false;
};

// A key absent from the row reads as undefined and a null column as null; both give "N/A", so the
// message still has something after its "#".
QString numeroComoTexto(const QJsonValue &value) {
    if (value.isNull() || value.isUndefined())
        return kSinNumero;
    return ServiceText::ofValue(value);
}

QString tablaDe(Destino destino) {
    return destino == Destino::Repartidor ? QStringLiteral("notificaciones_repartidores")
                                          : QStringLiteral("notificaciones_recolectores");
}

QString quien(Destino destino) {
    return destino == Destino::Repartidor ? QStringLiteral("repartidor") : QStringLiteral("recolector");
}

// Builds a new query on each call, because buscarPersona adds a name filter to one and an ordering
// to the other. Collectors have the courier role too and differ only by tipo_repartidor; the
// courier branch does not filter on that column, so a collector can also be found as a courier.
PostgrestFilterBuilder personasDeEmpresa(Destino destino, const QString &tenantId) {
    if (destino == Destino::Repartidor)
        return supabase()
            .from(QStringLiteral("usuarios"))
            .select(QStringLiteral("id, nombre, rol"))
            .eq(QStringLiteral("rol"), Rol::Repartidor)
            .eq(QStringLiteral("tenant_id"), tenantId);
    return supabase()
        .from(QStringLiteral("usuarios"))
        .select(QStringLiteral("id, nombre, rol, tipo_repartidor"))
        .eq(QStringLiteral("rol"), Rol::Repartidor)
        .eq(QStringLiteral("tipo_repartidor"), QStringLiteral("RECOLECTOR"))
        .eq(QStringLiteral("tenant_id"), tenantId);
}

// The person's row: the exact trimmed name, else the first row (in the backend's order) whose trimmed,
// lower-cased name matches. Two rows with exactly the name make the first read fail, which ends the notice.
// The backend is asked for the oldest first: unordered, its order is where the rows happen to lie, so of two
// couriers whose names differ only in case either could be told, and not the same one every time.
QCoro::Task<std::optional<QJsonObject>> buscarPersona(Destino destino, QString tenantId, QString nombre) {
    const QString buscado = nombre.trimmed();
    std::optional<QJsonObject> exacto =
        co_await personasDeEmpresa(destino, tenantId).eq(QStringLiteral("nombre"), buscado).maybeSingle();
    if (exacto)
        co_return exacto;
    // The second sort key settles rows with the same created_at, so the loop below meets them in
    // the same order each time.
    const QJsonArray todos = co_await personasDeEmpresa(destino, tenantId)
                                 .order(QStringLiteral("created_at"), true)
                                 .order(QStringLiteral("id"), true);
    // Worked case: " Ana Ruiz " is searched as "Ana Ruiz" first. If the only row holds "ANA RUIZ
    // ", that read finds nothing, and here both sides become "ana ruiz" and match.
    const QString clave = buscado.toLower();
    for (const QJsonValue &v : todos) {
        const QJsonObject row = v.toObject();
        if (ServiceText::ofValue(row.value(QLatin1String("nombre"))).trimmed().toLower() == clave)
            co_return row;
    }
    co_return std::nullopt;
}

// Answers true only after the insert has gone through. Takes the Aviso by value, so the coroutine
// owns its data across every co_await, even after the caller's variables are gone.
QCoro::Task<bool> escribirAviso(Aviso aviso) {
    const QString quienEs = quien(aviso.destino);
    try {
        QString tenantId;
        if (aviso.tenantId) {
            tenantId = *aviso.tenantId;
        } else {
            // Checked before the company is loaded, so a signed-out session ends with its own log
            // line instead of looking like a user without a company.
            if (!CurrentUser::authId()) {
                Log::warning(lcAvisoAsignacion(),
                             QStringLiteral("Sin usuario autenticado: no se notifica al ") + quienEs);
                co_return false;
            }
            const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
            if (!usuario.tenantId()) {
                Log::warning(lcAvisoAsignacion(),
                             QStringLiteral("Sin empresa del usuario: no se notifica al ") + quienEs);
                co_return false;
            }
            tenantId = *usuario.tenantId();
        }

        // The search stays within one company, so a person of the same name elsewhere is not told.
        const std::optional<QJsonObject> persona = co_await buscarPersona(aviso.destino, tenantId, aviso.nombre);
        if (!persona) {
            Log::warning(lcAvisoAsignacion(),
                         QStringLiteral("No se encontró el %1 \"%2\" en la empresa").arg(quienEs, aviso.nombre));
            co_return false;
        }
        const QString personaId = ServiceText::ofValue(persona->value(QLatin1String("id")));
        // Without an id the row could not be tied to a person, so the notice stops before the id
        // is used as a filter or written.
        if (personaId.isEmpty()) {
            Log::warning(lcAvisoAsignacion(), QStringLiteral("El %1 \"%2\" no tiene id").arg(quienEs, aviso.nombre));
            co_return false;
        }

        QString numero;
        // A number that is present but empty means the caller knows there is none: it becomes
        // "N/A" with no read. Only an absent optional leads to the read below.
        if (aviso.numeroOrden) {
            numero = aviso.numeroOrden->isEmpty() ? kSinNumero : *aviso.numeroOrden;
        } else {
            auto lectura = supabase()
                               .from(QStringLiteral("ordenes"))
                               .select(QStringLiteral("numero_orden"))
                               .eq(QStringLiteral("id"), aviso.ordenId);
            // The return value of eq is not used, so this relies on eq adding the filter to
            // lectura itself.
            if (aviso.numeroPorEmpresa)
                lectura.eq(QStringLiteral("tenant_id"), tenantId);
            // If this read throws, the outer catch ends the notice, so none goes out with a
            // made-up number.
            const QJsonObject orden = co_await lectura.single();
            numero = numeroComoTexto(orden.value(QLatin1String("numero_orden")));
        }

        // The same column serves the duplicate lookup and the insert, so both speak of the same
        // person.
        const QString columnaPersona =
            aviso.destino == Destino::Repartidor ? QStringLiteral("repartidor_id") : QStringLiteral("recolector_id");
        // Either spelling of the type counts, so a notice made by the other writer stops this one
        // too. Another writer may still insert between this look and the insert below, which is
        // why the insert handles a refusal as well.
        if (aviso.omitirSiNoLeida) {
            const std::optional<QJsonObject> pendiente =
                co_await supabase()
                    .from(tablaDe(aviso.destino))
                    .select(QStringLiteral("id"))
                    .eq(columnaPersona, personaId)
                    .eq(QStringLiteral("orden_id"), aviso.ordenId)
                    .in(QStringLiteral("tipo"),
                        QStringList{QStringLiteral("nueva_orden"), QStringLiteral("ORDEN_NUEVA")})
                    .eq(QStringLiteral("leida"), false)
                    .maybeSingle();
            if (pendiente) {
                Log::info(lcAvisoAsignacion(),
                          QStringLiteral("El %1 ya tiene un aviso sin leer de la orden %2").arg(quienEs, numero));
                co_return false;
            }
        }

        const bool repartidor = aviso.destino == Destino::Repartidor;
        // tipo and leida must keep matching the filters of the lookup above, or a later call with
        // Omitir would not find this row.
        const QJsonObject row{
            {columnaPersona, personaId},
            {QStringLiteral("tenant_id"), tenantId},
            {QStringLiteral("tipo"), QStringLiteral("nueva_orden")},
            {QStringLiteral("titulo"), repartidor ? NotificacionRepartidorService::tituloRepartidor()
                                                  : NotificacionRepartidorService::tituloRecolector()},
            {QStringLiteral("mensaje"), repartidor ? NotificacionRepartidorService::mensajeRepartidor(numero)
                                                   : NotificacionRepartidorService::mensajeRecolector(numero)},
            {QStringLiteral("orden_id"), aviso.ordenId},
            {QStringLiteral("numero_orden"), numero},
            {QStringLiteral("leida"), false},
            {QStringLiteral("created_at"), localIsoNow()},
        };
        // The inner try separates the one expected refusal from real failures: a duplicate is
        // logged as information, and anything else is thrown on to the outer catch and logged as
        // an error.
        try {
            co_await supabase().from(tablaDe(aviso.destino)).insert(row);
        } catch (const std::exception &e) {
            if (!NotificacionRepartidorService::yaAvisado(e))
                throw;
            Log::info(lcAvisoAsignacion(),
                      QStringLiteral("El %1 ya tenía el aviso de la orden %2").arg(quienEs, numero));
            co_return false;
        }
        Log::success(lcAvisoAsignacion(),
                     QStringLiteral("Aviso de la orden %1 enviado al %2 %3").arg(numero, quienEs, aviso.nombre));
        co_return true;
    } catch (const std::exception &e) {
        // Failures of the company, person, number and duplicate reads arrive here along with those
        // of the insert, and all end in the false below.
        Log::error(lcAvisoAsignacion(),
                   QStringLiteral("Error al notificar al %1: %2").arg(quienEs, ServiceText::forLog(e)));
    }
    co_return false;
}

} // namespace

bool NotificacionRepartidorService::yaAvisado(const std::exception &error) {
    // Casting the pointer gives null for another exception type, such as a connection failure, so
    // that answers false instead of throwing. "23505" is PostgreSQL's code for a unique violation.
    const auto *rechazo = dynamic_cast<const PostgrestException *>(&error);
    return rechazo && rechazo->code() == QLatin1String("23505");
}

// "125" gives "Nueva orden asignada: Orden #125"; an order without a number gives "Orden #N/A".
QString NotificacionRepartidorService::mensajeRepartidor(const QString &numeroOrden) {
    return QStringLiteral("Nueva orden asignada: Orden #") + numeroOrden;
}

QString NotificacionRepartidorService::mensajeRecolector(const QString &numeroOrden) {
    return QStringLiteral("Nueva orden de recogida asignada: Orden #") + numeroOrden;
}

QCoro::Task<bool> NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(QString ordenId,
                                                                                          QString repartidorNombre,
                                                                                          Duplicados duplicados) {
    // Company and number stay unset, so escribirAviso takes the signed-in user's company and reads
    // the number by the order's id alone.
    Aviso aviso;
    aviso.ordenId = ordenId;
    aviso.nombre = repartidorNombre;
    aviso.omitirSiNoLeida = duplicados == Duplicados::Omitir;
    co_return co_await escribirAviso(aviso);
}

QCoro::Task<bool> NotificacionRepartidorService::enviarNotificacionPushRepartidores(QJsonObject orden) {
    const QString estado = ServiceText::ofValue(orden.value(QLatin1String("estado")));
    const QString nombre = ServiceText::ofValue(orden.value(QLatin1String("repartidor_nombre")));
    // The comparison is exact, case included. "POR ENVIAR" with "Ana" goes on; the same state with
    // "Sin asignar", or another state with "Ana", stops here without a read.
    if (estado != QLatin1String("POR ENVIAR") || nombre.isEmpty() || nombre == kSinAsignar) {
        Log::info(lcAvisoAsignacion(), QStringLiteral("Orden sin repartidor o fuera de \"POR ENVIAR\": sin aviso"));
        co_return false;
    }
    Aviso aviso;
    aviso.ordenId = ServiceText::ofValue(orden.value(QLatin1String("id")));
    aviso.nombre = nombre;
    // Always set, as "N/A" if the order has no number, so the order is not read again. The company
    // is left to the signed-in user.
    aviso.numeroOrden = numeroComoTexto(orden.value(QLatin1String("numero_orden")));
    co_return co_await escribirAviso(aviso);
}

QCoro::Task<bool> NotificacionRepartidorService::crearNotificacionOrdenNueva(QString ordenId, QString numeroOrden,
                                                                             QString repartidorNombre,
                                                                             QString tenantId) {
    // escribirAviso checks only whether a company is present, not whether it is empty, so an empty
    // key let through here would be used as the filter.
    if (repartidorNombre.isEmpty() || tenantId.isEmpty()) {
        Log::warning(lcAvisoAsignacion(), QStringLiteral("Sin repartidor o sin empresa: sin aviso"));
        co_return false;
    }
    Aviso aviso;
    aviso.ordenId = ordenId;
    aviso.nombre = repartidorNombre;
    aviso.tenantId = tenantId;
    aviso.numeroOrden = numeroOrden;
    co_return co_await escribirAviso(aviso);
}

// The number comes before the order id here, the reverse of crearNotificacionOrdenNueva. Both are
// QString, so swapped arguments would compile.
QCoro::Task<bool> NotificacionRepartidorService::enviarNotificacionPushRecolector(QString numeroOrden, QString ordenId,
                                                                                  QString recolectorNombre) {
    Aviso aviso;
    aviso.destino = Destino::Recolector;
    aviso.ordenId = ordenId;
    aviso.nombre = recolectorNombre;
    aviso.numeroOrden = numeroOrden;
    co_return co_await escribirAviso(aviso);
}

QCoro::Task<bool> NotificacionRepartidorService::enviarNotificacionPushRecolectorAsignado(QString ordenId,
                                                                                          QString recolectorNombre) {
    Aviso aviso;
    aviso.destino = Destino::Recolector;
    aviso.ordenId = ordenId;
    aviso.nombre = recolectorNombre;
    // Restricts the number read to the company that the person was searched in.
    aviso.numeroPorEmpresa = true;
    co_return co_await escribirAviso(aviso);
}
