#pragma once

#include <QByteArray>
#include <QString>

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
class FilePickerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
