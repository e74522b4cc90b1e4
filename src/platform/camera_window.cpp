#include "platform/camera_window.h"

#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCameraWindow, "quenzar.camera")

namespace {

// What the camera window ends with: the picture taken, or why the camera gave none.
struct CameraShot {
    QImage image;
    QString failure;
};

// A window with the camera's picture and two buttons; it submits the picture taken or the camera's failure, and
// "Cancelar" leaves it with nothing.
class CameraCaptureDialog : public QDialog, public Dialogs::Collects<CameraShot> {
public:
    CameraCaptureDialog(QWidget *parent, PictureCamera *camera)
        : QDialog(parent) {
        setObjectName(QStringLiteral("cameraCaptureDialog"));
        setWindowTitle(QStringLiteral("Cámara"));
        camera->setParent(this);
        // As large as a phone's picture where the window has room, never past the window.
        QSize size(480, 640);
        if (parent)
            size = size.boundedTo(parent->window()->size());
        resize(size);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(camera->createView(this), 1);
        auto *buttons = new QHBoxLayout;
        auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
        m_shoot = new QPushButton(QStringLiteral("Tomar foto"), this);
        Dialogs::setPrimary(m_shoot);
        buttons->addWidget(cancel);
        buttons->addStretch();
        buttons->addWidget(m_shoot);
        layout->addLayout(buttons);

        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(m_shoot, &QPushButton::clicked, this, [this, camera] {
            m_shoot->setEnabled(false);
            camera->shoot();
        });
        connect(camera, &PictureCamera::taken, this, [this](const QImage &image) {
            m_image = image;
            submit();
        });
        connect(camera, &PictureCamera::failed, this, [this](const QString &text) {
            // The camera's own words (English, a device's) go to the log only.
            Log::error(lcCameraWindow(), QStringLiteral("La cámara falló: %1").arg(text));
            m_failure = QStringLiteral("la cámara no pudo tomar la foto; ciérrala e inténtalo de nuevo");
            submit();
        });
        camera->start();
    }

private:
    CameraShot collected() const override { return {m_image, m_failure}; }

    QPushButton *m_shoot;
    QImage m_image;
    QString m_failure;
};

} // namespace

QCoro::Task<std::optional<QImage>> takePictureWith(QWidget *parent, PictureCamera *camera) {
    const std::optional<CameraShot> shot = co_await Dialogs::ask(new CameraCaptureDialog(parent, camera));
    if (shot && !shot->failure.isEmpty())
        throw ImagePickerError(shot->failure.toStdString());
    if (!shot || shot->image.isNull())
        co_return std::nullopt;
    co_return std::optional<QImage>(shot->image);
}
