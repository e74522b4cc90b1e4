/*
 * Lets the user choose files through Qt's file dialog. The default picker asks chooseFiles for a
 * single path, reads that file whole into memory and works out its media type; chooseFiles runs
 * the dialog and can also be used on its own, as it returns only paths. One picker is held for the
 * process, built on first use unless another was installed.
 */
#include "platform/file_picker.h"

#include "platform/log.h"
#include "platform/ui/dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

class DialogFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent) override {
        const QStringList chosen = co_await chooseFiles(parent, QStringLiteral("Seleccionar archivo"),
                                                        QStandardPaths::DocumentsLocation, QString(), false);
        if (chosen.isEmpty())
            co_return std::nullopt;
        QFile file(chosen.first());
        if (!file.open(QIODevice::ReadOnly)) {
            // The system's reason goes to the log with the path; the user's sentence carries
            // neither.
            Log::error(lcApp(),
                       QStringLiteral("No se pudo leer el archivo %1: %2").arg(chosen.first(), file.errorString()));
            throw FilePickerError("no se pudo leer el archivo elegido; revisa que puedas abrirlo o elige otro");
        }
        PickedFile picked;
        picked.name = QFileInfo(chosen.first()).fileName();
        picked.bytes = file.readAll();
        // Judged from name and content together, so a file without a known extension can still get
        // a type from its bytes.
        picked.mimeType = QMimeDatabase().mimeTypeForFileNameAndData(picked.name, picked.bytes).name();
        co_return std::optional<PickedFile>(std::move(picked));
    }
};

std::unique_ptr<FilePicker> &installedFilePicker() {
    static std::unique_ptr<FilePicker> picker;
    return picker;
}

} // namespace

QString pickerStartFolder(QStandardPaths::StandardLocation where) {
    const QString folder = QStandardPaths::writableLocation(where);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QCoro::Task<QStringList> chooseFiles(QWidget *parent, QString title, QStandardPaths::StandardLocation where,
                                     QString filter, bool several) {
    auto *dialog = new QFileDialog(parent, title, pickerStartFolder(where), filter);
    dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The list is held apart from the dialog, so it can be read after the wait without touching
    // the dialog.
    auto chosen = std::make_shared<QStringList>();
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [chosen](const QStringList &files) { *chosen = files; });
    const int code = co_await Dialogs::open(dialog);
    if (code != QDialog::Accepted)
        co_return QStringList();
    co_return QStringList(*chosen);
}

FilePicker &filePicker() {
    auto &picker = installedFilePicker();
    // Also true after setFilePicker(nullptr), which brings the default picker back on the next
    // call.
    if (!picker)
        picker = std::make_unique<DialogFilePicker>();
    return *picker;
}

void setFilePicker(std::unique_ptr<FilePicker> picker) {
    installedFilePicker() = std::move(picker);
}
