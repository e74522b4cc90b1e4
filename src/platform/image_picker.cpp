#include "platform/image_picker.h"

#include "platform/completion.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QPointer>

namespace {

class FileDialogImagePicker final : public ImagePicker {
public:
    QCoro::Task<std::optional<QByteArray>> pickFromGallery(QWidget *parent, int maxWidth, int maxHeight,
                                                           int quality) override {
        auto *dialog = new QFileDialog(parent, QStringLiteral("Elegir foto"), QString(),
                                       QStringLiteral("Imágenes (*.jpg *.jpeg *.png *.webp)"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        Completion<QString> chosen;
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [chosen](const QString &f) { chosen.complete(f); });
        QObject::connect(dialog, &QObject::destroyed, [chosen] { chosen.complete(QString()); });
        dialog->open();
        const QString file = co_await chosen;
        if (file.isEmpty())
            co_return std::nullopt;
        QImageReader reader(file);
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull())
            co_return std::nullopt;
        if (image.width() > maxWidth || image.height() > maxHeight)
            image = image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", quality);
        co_return jpeg;
    }
};

std::unique_ptr<ImagePicker> &slot() {
    static std::unique_ptr<ImagePicker> picker;
    return picker;
}

} // namespace

ImagePicker &imagePicker() {
    if (!slot())
        slot() = std::make_unique<FileDialogImagePicker>();
    return *slot();
}

void setImagePicker(std::unique_ptr<ImagePicker> picker) {
    slot() = std::move(picker);
}
