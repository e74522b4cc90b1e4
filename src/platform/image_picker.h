#pragma once

#include <QByteArray>
#include <QWidget>

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// Picks a picture from the device's gallery (on a desktop: an image file) and hands it back as JPEG, scaled to
// fit within the given size. None when the user picks nothing or the file is no image.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    virtual QCoro::Task<std::optional<QByteArray>> pickFromGallery(QWidget *parent, int maxWidth, int maxHeight,
                                                                   int quality) = 0;
};

ImagePicker &imagePicker();
void setImagePicker(std::unique_ptr<ImagePicker> picker);
