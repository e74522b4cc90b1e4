#include "platform/file_picker.h"

#include "platform/ui/dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

class DialogFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent) override {
        auto *dialog = new QFileDialog(parent, QStringLiteral("Seleccionar archivo"),
                                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        auto chosen = std::make_shared<QString>();
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &file) { *chosen = file; });
        const int code = co_await Dialogs::open(dialog);
        if (code != QDialog::Accepted || chosen->isEmpty())
            co_return std::nullopt;
        QFile file(*chosen);
        if (!file.open(QIODevice::ReadOnly))
            throw FilePickerError(
                QStringLiteral("no se pudo leer el archivo: %1").arg(file.errorString()).toStdString());
        PickedFile picked;
        picked.name = QFileInfo(*chosen).fileName();
        picked.bytes = file.readAll();
        picked.mimeType = QMimeDatabase().mimeTypeForFileNameAndData(picked.name, picked.bytes).name();
        co_return std::optional<PickedFile>(std::move(picked));
    }
};

std::unique_ptr<FilePicker> &installedFilePicker() {
    static std::unique_ptr<FilePicker> picker;
    return picker;
}

} // namespace

FilePicker &filePicker() {
    auto &picker = installedFilePicker();
    if (!picker)
        picker = std::make_unique<DialogFilePicker>();
    return *picker;
}

void setFilePicker(std::unique_ptr<FilePicker> picker) {
    installedFilePicker() = std::move(picker);
}
