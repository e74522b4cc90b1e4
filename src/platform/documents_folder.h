#pragma once

#include <QString>

// The program's own documents folder: where the local SQL store and the offline queue's side files live.
// It is QStandardPaths::AppDataLocation, the folder private to the program ("~/.local/share/<org>/<app>" here,
// the app's files folder on a phone), created when missing; the user's shared "Documents" folder is not used,
// as it may be absent and other programs write there.
QString documentsFolder();

// Tests point it elsewhere; an empty path restores the real answer.
void setDocumentsFolderOverride(const QString &path);
