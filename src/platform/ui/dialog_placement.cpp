#include "platform/ui/dialog_placement.h"

#include "platform/ui/app_filter.h"

#include <QDialog>
#include <QEvent>
#include <QScreen>

#include <algorithm>

namespace {

// The centre a shown dialog keeps, in the screen's coordinates: where Qt centred it when it opened, or where it
// was moved to since.
constexpr const char *kCentre = "quenzarDialogCentre";

// `outer` placed about `centre`, inside `area` as far as it fits there.
QRect within(const QRect &area, QSize outer, QPoint centre) {
    QRect placed(QPoint(), outer);
    placed.moveCenter(centre);
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() - outer.width() + 1)));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() - outer.height() + 1)));
    return placed;
}

void place(QDialog *dialog) {
    if (!dialog->screen())
        return;
    const QRect available = dialog->screen()->availableGeometry();
    // The window system's frame (title bar, borders) counts too.
    const QSize frame = dialog->frameGeometry().size() - dialog->size();
    const QSize size = dialog->size().boundedTo(available.size() - frame);
    if (size != dialog->size()) {
        dialog->resize(size); // comes back here with the bounded size
        return;
    }
    const QSize outer = size + frame;
    const QVariant kept = dialog->property(kCentre);
    const QPoint centre = kept.isValid() ? kept.toPoint() : dialog->frameGeometry().center();
    // Inside its window where it fits there; otherwise as near that centre as the screen allows.
    const QWidget *parent = dialog->parentWidget();
    const QRect window = parent ? parent->window()->frameGeometry() & available : QRect();
    const bool fitsWindow = window.width() >= outer.width() && window.height() >= outer.height();
    const QRect placed = within(fitsWindow ? window : available, outer, centre);
    if (placed.topLeft() != dialog->frameGeometry().topLeft())
        dialog->move(dialog->pos() + placed.topLeft() - dialog->frameGeometry().topLeft());
}

} // namespace

DialogPlacement::DialogPlacement(QObject *parent)
    : QObject(parent) {}

void DialogPlacement::install() {
    installAppFilterOnce<DialogPlacement>();
}

bool DialogPlacement::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move && type != QEvent::Hide)
        return false;
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (!dialog || !dialog->isWindow())
        return false;
    switch (type) {
    case QEvent::Show:
        dialog->setProperty(kCentre, dialog->frameGeometry().center());
        // Qt centres it over its window once this event has passed (QDialog::showEvent): held to the screen and
        // its window from there.
        QMetaObject::invokeMethod(
            dialog, [dialog] { place(dialog); }, Qt::QueuedConnection);
        break;
    case QEvent::Resize:
        if (dialog->isVisible())
            place(dialog);
        break;
    case QEvent::Move:
        // Centred by Qt, moved by the user or by `place`: the centre it keeps from now on.
        if (dialog->isVisible())
            dialog->setProperty(kCentre, dialog->frameGeometry().center());
        break;
    default: // hidden: opened again, it is centred anew
        dialog->setProperty(kCentre, QVariant());
        break;
    }
    return false;
}
