#include "support/test_app.h"

#include "platform/preferences.h"
#include "platform/ui/theme.h"
#include "support/raw_text.h"

#include <QApplication>
#include <QDir>
#include <QFile>

void prepareTestApplication() {
    QApplication::setOrganizationName(QStringLiteral("QuenzarTest"));
    QApplication::setApplicationName(QStringLiteral("QuenzarTest"));
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        Theme::apply(*app);
    vigilarTextosCrudos();
    QString home = qEnvironmentVariable("QUENZAR_TEST_HOME");
    if (home.isEmpty())
        home =
            QDir::tempPath() + QStringLiteral("/quenzar-test-") + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(home);
    const QString prefs = home + QStringLiteral("/preferences.ini");
    QFile::remove(prefs);
    resetPreferences(prefs);
}

int testApplicationResult(int qtestResult) {
    return resultadoConTextosCrudos(qtestResult);
}
