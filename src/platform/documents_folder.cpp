/*
 * Answers the program's folder from a process-wide override, or from Qt while that is empty, and
 * makes the folder on each call.
 */
#include "platform/documents_folder.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString & override() {
    static QString path;
    return path;
}
} // namespace

QString documentsFolder() {
    const QString path =
        override().isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : override();
    QDir().mkpath(path);
    return path;
}

void setDocumentsFolderOverride(const QString &path) {
    override() = path;
}
