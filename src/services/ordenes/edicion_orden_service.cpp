/*
 * Writes a user's changes to an order on condition that the expected columns still hold what was
 * read, then tells a newly named courier. `actualizar` does the write, repeats it without the id
 * columns when the failure points to them, and turns a write that reached no row into an
 * exception. `actualizarYAvisar` builds on it and goes on to the notice only after a real write.
 */
#include "services/ordenes/edicion_orden_service.h"

#include "models/orden_valores.h"
#include "platform/fallo_propio.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/configuracion_service.h"
#include "services/notificacion_repartidor_service.h"
#include "services/service_text.h"

#include <QJsonArray>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcEdicionOrden, "quenzar.edicion_orden")

bool EdicionOrdenService::faltanColumnasId(const QString &error) {
    // Lower-cased so the match ignores case. 42703 is PostgreSQL's code for an undefined column.
    const QString e = error.toLower();
    return e.contains(QLatin1String("emisor_id")) || e.contains(QLatin1String("destinatario_id")) ||
           e.contains(QLatin1String("does not exist")) || e.contains(QLatin1String("42703"));
}

QCoro::Task<EscrituraOrden> EdicionOrdenService::actualizar(QString ordenId, QString tenantId, QJsonObject esperado,
                                                            QJsonObject columnas) {
    EscrituraOrden escritura;
    // C++ does not allow `co_await` inside a catch handler, so the handler only sets this flag and
    // the second write runs after it.
    bool sinIds = false;
    try {
        escritura = co_await EscrituraOrdenService::escribir(ordenId, tenantId, esperado, columnas);
    } catch (const std::exception &error) {
        // Any other failure goes to the caller unchanged, without a second write.
        if (!faltanColumnasId(ServiceText::forLog(error)))
            throw;
        Log::warning(lcEdicionOrden(), QStringLiteral("Se guarda sin columnas de id: ") + ServiceText::forLog(error));
        sinIds = true;
    }
    if (sinIds) {
        // Both objects lose the columns: left in `esperado`, they would still be named in the
        // condition of the write.
        for (const QString &c : {QStringLiteral("emisor_id"), QStringLiteral("destinatario_id")}) {
            columnas.remove(c);
            esperado.remove(c);
        }
        // Not guarded again, so a second failure reaches the caller.
        escritura = co_await EscrituraOrdenService::escribir(ordenId, tenantId, esperado, columnas);
    }
    // Row rules refuse silently: a write that reached no row changed nothing.
    if (escritura.resultado == EscrituraOrden::Resultado::SinFila)
        throw FalloPropio("no se encontró la orden o no tiene permiso para modificarla");
    co_return escritura;
}

QCoro::Task<EscrituraOrden> EdicionOrdenService::actualizarYAvisar(QString ordenId, QString tenantId,
                                                                   QJsonObject esperado, QJsonObject columnas,
                                                                   std::optional<QString> repartidorAnterior,
                                                                   std::optional<QString> repartidorNuevo) {
    const EscrituraOrden escritura = co_await actualizar(ordenId, tenantId, std::move(esperado), std::move(columnas));
    // An order that changed in the meantime was not written, so the caller gets the result back
    // with no success entry and no notice.
    if (!escritura.escrita())
        co_return escritura;
    Log::success(lcEdicionOrden(), QStringLiteral("Orden %1 actualizada").arg(ordenId));
    // From "Ana" to "Ana" nobody is told; from no courier to "Ana" she is. This check also makes
    // the dereference of `repartidorNuevo` below valid.
    if (!RepartidorOrden::estaAsignado(repartidorNuevo) || repartidorNuevo == repartidorAnterior)
        co_return escritura;
    // An empty company key is passed as no key, not as an empty one.
    const bool avisar = co_await ConfiguracionService::instance().notificacionesHabilitadas(
        QStringLiteral("repartidores"), tenantId.isEmpty() ? std::nullopt : std::optional<QString>(tenantId));
    if (avisar)
        co_await NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
            ordenId, *repartidorNuevo, NotificacionRepartidorService::Duplicados::Omitir);
    co_return escritura;
}
