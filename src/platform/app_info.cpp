/*
 * Answers where the program keeps its data and which version and build it is, with a non-empty
 * override held in a file-level string winning over the real source.
 */
#include "platform/app_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#ifndef QUENZAR_BUILD_NUMBER
#define QUENZAR_BUILD_NUMBER "0"
#endif

namespace {
QString g_supportFolder;
QString g_version;
QString g_build;
} // namespace

QString applicationSupportFolder() {
    QString path = g_supportFolder;
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Runs for an overridden folder as well; a folder that already exists is left as it is.
    QDir().mkpath(path);
    return path;
}

QString applicationVersion() {
    if (!g_version.isEmpty())
        return g_version;
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(QUENZAR_VERSION) : version;
}

QString applicationBuild() {
    return g_build.isEmpty() ? QStringLiteral(QUENZAR_BUILD_NUMBER) : g_build;
}

void setApplicationSupportFolderOverride(const QString &path) {
    g_supportFolder = path;
}

// The two values are independent: version "2.0" with an empty build overrides the version while
// the build still comes from the compiled-in number.
void setApplicationVersionOverride(const QString &version, const QString &build) {
    g_version = version;
    g_build = build;
}
