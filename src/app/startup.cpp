#include "app/startup.h"

#include "app/quenzar_app.h"
#include "platform/app_form.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/navigator.h"
#include "platform/ui/theme.h"
#include "screens/autoservicio_form_screen.h"
#include "screens/login_supabase_screen.h"
#include "services/offline_services.h"
#include "services/windows_update_service.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace {

// For the start-up benchmark: says "first-paint" on stdout when the sign-in page is first painted, and quits.
void reportFirstPaintOfSignIn(QApplication &app) {
    class Watcher : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Paint && qobject_cast<LoginSupabaseScreen *>(watched)) {
                std::printf("first-paint\n");
                std::fflush(stdout);
                qApp->removeEventFilter(this);
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            }
            return false;
        }
    };
    app.installEventFilter(new Watcher(&app));
}

} // namespace

int runApplication(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quenzar"));
    QApplication::setApplicationName(appForm() == AppForm::Desktop ? QStringLiteral("QuenzarPro")
                                                                   : QStringLiteral("QuenzarProMovil"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quenzar Pro"));
    QApplication::setApplicationVersion(QStringLiteral(QUENZAR_VERSION));
    Theme::apply(app);

    const DeploymentSettings loaded = DeploymentSettings::load();
    setSettings(loaded);
    if (const QString problem = loaded.problem(); !problem.isEmpty()) {
        Log::error(lcApp(), problem);
        QMessageBox::critical(nullptr, QStringLiteral("Quenzar Pro"), problem);
        return 2;
    }
    Log::info(lcApp(), QStringLiteral("Configuración leída de: %1").arg(loaded.sources.join(", ")));

    std::unique_ptr<QuenzarApp> window;
    if (qEnvironmentVariableIsSet("QUENZAR_REPORT_FIRST_PAINT"))
        reportFirstPaintOfSignIn(app);
    startUp(&window);
    return app.exec();
}

QCoro::Task<void> startUp(std::unique_ptr<QuenzarApp> *window) {
    if (appForm() == AppForm::Desktop) {
        Log::progress(lcApp(), QStringLiteral("Buscando una actualización pendiente"));
        // True only when the installer was started: the process ends in two seconds without showing anything.
        if (co_await WindowsUpdateService::instance().applyPendingUpdateOrStartCheck())
            co_return;
    }

    // The one backend client; it restores the stored session (refreshing it when due) before the first page.
    const DeploymentSettings &deployment = settings();
    SupabaseClient::initialize(deployment.backendUrl, deployment.anonKey);
    try {
        co_await supabase().auth().initialized();
    } catch (const std::exception &e) {
        Log::warning(lcApp(), QStringLiteral("No se pudo restaurar la sesión guardada: %1").arg(e.what()));
    }

    Log::progress(lcApp(), QStringLiteral("Iniciando los servicios sin conexión"));
    co_await startOfflineServices();
    Log::success(lcApp(), QStringLiteral("Servicios sin conexión iniciados"));

    *window = std::make_unique<QuenzarApp>();
    // A company's self-service link opens its order form alone, without signing in.
    const QStringList argumentos = QCoreApplication::arguments();
    const qsizetype at = argumentos.indexOf(QStringLiteral("--autoservicio"));
    if (at >= 0) {
        const std::optional<QString> empresa = AutoservicioFormScreen::tenantIdDeEnlace(argumentos.value(at + 1));
        Log::info(lcApp(), QStringLiteral("Formulario de autoservicio desde un enlace"));
        (*window)->navigator()->pushAndRemoveAll(new AutoservicioFormScreen(empresa), Transition::None);
    }
    (*window)->show();
}
