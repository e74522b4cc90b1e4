#pragma once

#include <QString>

// What the running program knows about itself.
//
// Support folder: QStandardPaths::AppDataLocation ("%APPDATA%/Quenzar/QuenzarPro" on Windows,
// "~/.local/share/Quenzar/QuenzarPro" here), created when missing.
// Version: QCoreApplication::applicationVersion(), which start-up sets from the CMake project version
// (QUENZAR_VERSION); the compiled-in QUENZAR_VERSION when the application set none.
// Build: the CMake cache variable QUENZAR_BUILD_NUMBER ("cmake -DQUENZAR_BUILD_NUMBER=42", default "0"), compiled
// into app_info.cpp alone so that a new number rebuilds one file.
QString applicationSupportFolder();
QString applicationVersion();
QString applicationBuild();

// Tests point these elsewhere; an empty value restores the real answer.
void setApplicationSupportFolderOverride(const QString &path);
void setApplicationVersionOverride(const QString &version, const QString &build);
