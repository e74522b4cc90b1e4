/*
 * Reads a courier's unread notices under a time limit by letting a backend query and a timer race
 * for one shared Completion. noLeidasRecientes starts the query without awaiting it, arms the
 * timer, then waits for whichever settles first. A failed read and a timeout both come out as an
 * empty list.
 */
#include "services/repartidor/avisos_repartidor_service.h"

#include "platform/completion.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QTimer>

#include <optional>

Q_LOGGING_CATEGORY(lcAvisosRepartidor, "quenzar.courier.notices.read")

namespace {

// Takes its arguments by value because its caller does not await it, so it can still be running
// after a timeout has ended the caller. An exception settles the wait with nullopt, which frees
// the waiter before the time limit.
QCoro::Task<void> leer(QString repartidorId, int limite, Completion<std::optional<QJsonArray>> done) {
    try {
        const QJsonArray rows = co_await supabase()
                                    .from(QStringLiteral("notificaciones_repartidores"))
                                    .select(QStringLiteral("*"))
                                    .eq(QStringLiteral("repartidor_id"), repartidorId)
                                    .eq(QStringLiteral("leida"), false)
                                    .order(QStringLiteral("created_at"), false)
                                    .limit(limite);
        done.complete(rows);
    } catch (const std::exception &e) {
        Log::warning(lcAvisosRepartidor(),
                     QStringLiteral("Verificación de notificaciones fallida: %1").arg(ServiceText::forLog(e)));
        done.complete(std::nullopt);
    }
}

} // namespace

QCoro::Task<QJsonArray> AvisosRepartidorService::noLeidasRecientes(QString repartidorId, int limite,
                                                                   std::chrono::milliseconds plazo) {
    Completion<std::optional<QJsonArray>> done;
    leer(repartidorId, limite, done);
    // Context object of the timer: when this coroutine ends after a timely read, destroying the
    // guard cancels the pending shot.
    QObject guard;
    QTimer::singleShot(plazo, &guard, [done] {
        if (done.complete(std::nullopt))
            Log::warning(lcAvisosRepartidor(), QStringLiteral("Verificación de notificaciones: tiempo agotado"));
    });
    const std::optional<QJsonArray> rows = co_await done;
    co_return rows.value_or(QJsonArray());
}
