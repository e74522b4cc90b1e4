#include "app/startup.h"

#include "app/quenzar_app.h"
#include "platform/app_form.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QMessageBox>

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

    // The one backend client; it restores the stored session (auth().initialized() completes when done).
    SupabaseClient::initialize(loaded.backendUrl, loaded.anonKey);

    QuenzarApp window;
    window.show();
    return app.exec();
}
