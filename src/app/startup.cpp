#include "app/startup.h"

#include "app/quenzar_app.h"
#include "app/start_trace.h"
#include "platform/app_form.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/after_paint.h"
#include "platform/ui/navigator.h"
#include "platform/ui/theme.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/autoservicio/autoservicio_form_screen.h"
#include "services/offline_services.h"
#include "services/service_text.h"
#include "services/windows_update_service.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// For the start-up benchmark (QUENZAR_REPORT_FIRST_PAINT set): each step of the start prints
// "trace <step> <ms>" on stdout, the time on the monotonic clock since QUENZAR_TRACE_T0 (nanoseconds on the same
// clock, taken by the benchmark when it spawned the process) or else since the process's own start here.
struct TraceState {
    bool on = false;
    qint64 t0 = 0;
};
TraceState &startTrace() {
    static TraceState trace;
    return trace;
}
void traceStep(const char *step) {
    const TraceState &trace = startTrace();
    if (!trace.on)
        return;
    StartTrace::printStep(step, trace.t0);
}

// For the start-up benchmark: says "first-paint" on stdout once the window holding the sign-in page has been
// painted whole (the page's own paint comes first, its widgets' after it, in the same turn), and quits.
void reportFirstPaintOfSignIn(QApplication &app) {
    class Watcher : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Paint && qobject_cast<LoginSupabaseScreen *>(watched)) {
                qApp->removeEventFilter(this);
                QMetaObject::invokeMethod(
                    qApp,
                    [] {
                        traceStep("first-paint");
                        std::printf("cpu %.2f\n", StartTrace::processCpuMs());
                        std::printf("first-paint\n");
                        std::fflush(stdout);
                        QCoreApplication::quit();
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }
    };
    app.installEventFilter(new Watcher(&app));
}

QCoro::Task<void> startTheOfflineServices() {
    Log::progress(lcApp(), QStringLiteral("Iniciando los servicios sin conexión"));
    co_await startOfflineServices();
    Log::success(lcApp(), QStringLiteral("Servicios sin conexión iniciados"));
    traceStep("offline-services");
}

// Runs `work` once from the event loop after the first paint of anything in `window`, or after two seconds if the
// window is not painted by then (minimised, covered).
void afterFirstPaint(QWidget *window, std::function<void()> work) {
    class Watcher : public QObject {
    public:
        Watcher(QWidget *window, std::function<void()> work)
            : QObject(window)
            , m_window(window)
            , m_work(std::move(work)) {
            qApp->installEventFilter(this);
            QTimer::singleShot(2000, this, [this] { run(); });
        }
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Paint && watched->isWidgetType() &&
                static_cast<QWidget *>(watched)->window() == m_window) {
                qApp->removeEventFilter(this);
                afterThisPaint(this, [this] { run(); });
            }
            return false;
        }

    private:
        void run() {
            if (m_done)
                return;
            m_done = true;
            qApp->removeEventFilter(this);
            m_work();
            deleteLater();
        }
        QWidget *m_window;
        std::function<void()> m_work;
        bool m_done = false;
    };
    new Watcher(window, std::move(work));
}

} // namespace

int runApplication(int argc, char **argv) {
    if (qEnvironmentVariableIsSet("QUENZAR_REPORT_FIRST_PAINT")) {
        bool given = false;
        const qint64 t0 = qEnvironmentVariable("QUENZAR_TRACE_T0").toLongLong(&given);
        startTrace() = {true, given ? t0 : StartTrace::monotonicNs()};
    }
    traceStep("main");
    QApplication app(argc, argv);
    traceStep("toolkit");
    QApplication::setOrganizationName(QStringLiteral("Quenzar"));
    QApplication::setApplicationName(appForm() == AppForm::Desktop ? QStringLiteral("QuenzarPro")
                                                                   : QStringLiteral("QuenzarProMovil"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quenzar Pro"));
    QApplication::setApplicationVersion(QStringLiteral(QUENZAR_VERSION));
    Theme::apply(app);
    traceStep("theme");

    const DeploymentSettings loaded = DeploymentSettings::load();
    setSettings(loaded);
    if (const QString problem = loaded.problem(); !problem.isEmpty()) {
        Log::error(lcApp(), problem);
        QMessageBox::critical(nullptr, QStringLiteral("Quenzar Pro"), problem);
        return 2;
    }
    Log::info(lcApp(), QStringLiteral("Configuración leída de: %1").arg(loaded.sources.join(", ")));
    traceStep("settings");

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
        if (co_await WindowsUpdateService::instance().applyPendingUpdate())
            co_return;
        traceStep("update-look-up");
    }

    // The one backend client; it restores the stored session (refreshing it when due) before the first page.
    const DeploymentSettings &deployment = settings();
    SupabaseClient::initialize(deployment.backendUrl, deployment.anonKey);
    traceStep("backend-client");
    try {
        co_await supabase().auth().initialized();
    } catch (const std::exception &e) {
        Log::warning(lcApp(),
                     QStringLiteral("No se pudo restaurar la sesión guardada: %1").arg(ServiceText::forLog(e)));
    }
    traceStep("session");

    // The courier's queue runs on the phone form only; there the offline services come before the first page.
    // The desktop form starts them once the sign-in page is on screen, which shows it sooner.
    if (appForm() == AppForm::Phone)
        co_await startTheOfflineServices();

    *window = std::make_unique<QuenzarApp>();
    // A company's self-service link opens its order form alone, without signing in.
    const QStringList argumentos = QCoreApplication::arguments();
    const qsizetype at = argumentos.indexOf(QStringLiteral("--autoservicio"));
    if (at >= 0) {
        const std::optional<QString> empresa = AutoservicioFormScreen::tenantIdDeEnlace(argumentos.value(at + 1));
        Log::info(lcApp(), QStringLiteral("Formulario de autoservicio desde un enlace"));
        (*window)->navigator()->pushAndRemoveAll(new AutoservicioFormScreen(empresa), Transition::None);
    }
    traceStep("root-view");
    (*window)->showInsideScreen();
    traceStep("shown");
    // The update check (its first request starts the network stack) and the offline services wait for the
    // first picture of the sign-in page on the desktop form.
    if (appForm() == AppForm::Desktop) {
        afterFirstPaint(window->get(), [] {
            WindowsUpdateService::instance().startBackgroundCheck();
            startTheOfflineServices();
        });
    }
}
