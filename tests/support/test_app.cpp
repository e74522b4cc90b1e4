#include "support/test_app.h"

#include "platform/preferences.h"
#include "platform/ui/theme.h"
#include "support/raw_text.h"
#include "support/ui_helpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>

void prepareTestApplication() {
    reportCrashes();
    QApplication::setOrganizationName(QStringLiteral("QuenzarTest"));
    QApplication::setApplicationName(QStringLiteral("QuenzarTest"));
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        Theme::apply(*app);
    vigilarTextosCrudos();
    Ui::recordSnacks();
    QString home = qEnvironmentVariable("QUENZAR_TEST_HOME");
    if (home.isEmpty())
        home =
            QDir::tempPath() + QStringLiteral("/quenzar-test-") + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(home);
    const QString prefs = home + QStringLiteral("/preferences.ini");
    QFile::remove(prefs);
    resetPreferences(prefs);
    // Qt keeps its file dialogs' last folders, view and column widths in settings of its own: a run starts from
    // none, as on a fresh machine (widths an earlier run left showed a cut column whole). Only in the test's own
    // folder, never in a user's.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!qEnvironmentVariableIsEmpty("QUENZAR_TEST_HOME") && config.startsWith(home + QLatin1Char('/')))
        QFile::remove(config + QStringLiteral("/QtProject.conf"));
}

int testApplicationResult(int qtestResult) {
    return resultadoConTextosCrudos(qtestResult);
}
