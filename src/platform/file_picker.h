#pragma once

#include "platform/fallo_propio.h"
#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class QWidget;

// One file the user chose: its name as the system gives it (no folder), its content and its media type.
struct PickedFile {
    QString name;
    QByteArray bytes;
    QString mimeType;
};

// The file could not be chosen or read.
class FilePickerError : public FalloPropio {
public:
    using FalloPropio::FalloPropio;
};

// Chooses one file of any type (the system's file dialog here); tests install a fake.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen file; none when the user cancels. Throws FilePickerError when it cannot be read.
    virtual QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent) = 0;
};

FilePicker &filePicker();
void setFilePicker(std::unique_ptr<FilePicker> picker);

// The folder the pickers' file dialogs open in: the user's `where` folder (pictures, documents) when it exists,
// else the home folder. Given a folder that does not exist, Qt's dialog opens elsewhere and types the missing
// folder's name ("Pictures") into the file name.
QString pickerStartFolder(QStandardPaths::StandardLocation where);

// The system's file dialog over `parent`, titled `title`, opened in pickerStartFolder(where) with no name typed in
// and showing the files `filter` names: one file, or several when `several`. The chosen files; none when the user
// cancels.
QCoro::Task<QStringList> chooseFiles(QWidget *parent, QString title, QStandardPaths::StandardLocation where,
                                     QString filter, bool several);
