/*
 * Wires the offline store and its queue to the session at start-up. The user provider and the
 * sign-in listener are set before either service is initialized, so both can already ask who is
 * signed in while they start.
 */
#include "services/offline_services.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/current_user.h"
#include "services/offline_storage_service.h"
#include "services/offline_user_scope.h"
#include "services/service_text.h"
#include "services/sync_service.h"

Q_LOGGING_CATEGORY(lcOfflineStart, "quenzar.offline")

QCoro::Task<void> startOfflineServices() {
    try {
        // Asked on each use rather than stored, so a later sign-in is seen; with nobody signed in
        // it gives an empty string.
        OfflineUserScope::instance().setCurrentUserProvider([] { return CurrentUser::authId().value_or(QString()); });
        if (SupabaseClient::isInitialized()) {
            supabase().auth().onAuthStateChange(
                &SyncService::instance(), [](AuthChangeEvent event, std::optional<Session>) {
                    // InitialSession covers a session restored at start-up, which brings no new
                    // sign-in. Other events do not reach the queue from here.
                    if (event == AuthChangeEvent::SignedIn || event == AuthChangeEvent::InitialSession)
                        SyncService::instance().onUserChanged();
                });
        }
        Log::progress(lcOfflineStart(), QStringLiteral("Iniciando servicios offline"));
        co_await OfflineStorageService::instance().initialize();
        co_await SyncService::instance().initialize();
        Log::success(lcOfflineStart(), QStringLiteral("Servicios offline iniciados"));
    } catch (const std::exception &e) {
        Log::error(lcOfflineStart(),
                   QStringLiteral("Error al iniciar los servicios offline: %1").arg(ServiceText::forLog(e)));
    } catch (...) {
        Log::error(lcOfflineStart(), QStringLiteral("Error al iniciar los servicios offline"));
    }
}
