#include "platform/ui/dialog_placement.h"

#include "platform/app_form.h"
#include "platform/ui/app_filter.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include <algorithm>

namespace {

// The centre a shown dialog keeps, in the screen's coordinates: its window's centre when it opened, or where it
// was moved to since.
constexpr const char *kCentre = "quenzarDialogCentre";
// Set from the dialog's show until it is first placed: moves meanwhile (Qt's own centring, which guesses the window
// system's frame; a placement for a resize made while showing) are not the user's.
constexpr const char *kOpening = "quenzarDialogOpening";

// Where a dialog opens: over the middle of its window, else of its screen's free area. Qt's own centring counts a
// frame it guesses where the window system draws none (40 px of title bar), and a dialog resized while it shows
// (its content laid out for its width) was placed from where it was made, then left there: both put a dialog that
// nearly fills its window against one edge.
QPoint openingCentre(const QDialog *dialog) {
    const QWidget *parent = dialog->parentWidget();
    if (parent)
        return parent->window()->frameGeometry().center();
    return dialog->screen()->availableGeometry().center();
}

// `outer` placed about `centre`, inside `area` as far as it fits there.
QRect within(const QRect &area, QSize outer, QPoint centre) {
    QRect placed(QPoint(), outer);
    placed.moveCenter(centre);
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() - outer.width() + 1)));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() - outer.height() + 1)));
    return placed;
}

// The size `dialog` may have: on a phone, whose window is its screen, no wider than its window leaves room for where
// its contents allow (wrapped texts then take the height they need: a 385 px dialog reached past a 375 px phone);
// never larger than its screen.
QSize allowedSize(const QDialog *dialog, const QRect &available, QSize frame) {
    QSize size = dialog->size();
    const QWidget *parent = dialog->parentWidget();
    if (appForm() == AppForm::Phone && parent) {
        const int room =
            std::max(dialog->minimumWidth(), parent->window()->width() - 2 * DialogPlacement::kPhoneMargin);
        if (size.width() > room) {
            size.setWidth(room);
            if (QLayout *layout = dialog->layout(); layout && layout->hasHeightForWidth())
                size.setHeight(std::max(size.height(), layout->totalHeightForWidth(room)));
        }
    }
    return size.boundedTo(available.size() - frame);
}

void place(QDialog *dialog) {
    const QVariant kept = dialog->property(kCentre);
    const QPoint centre = kept.isValid() ? kept.toPoint() : openingCentre(dialog);
    // The screen of the place it goes to: a dialog is made on the primary screen, its window may stand on another.
    QScreen *screen = QGuiApplication::screenAt(centre);
    if (!screen)
        screen = dialog->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The window system's frame (title bar, borders) counts too.
    const QSize frame = dialog->frameGeometry().size() - dialog->size();
    const QSize size = allowedSize(dialog, available, frame);
    if (size != dialog->size()) {
        dialog->resize(size); // comes back here with the bounded size
        return;
    }
    const QSize outer = size + frame;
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
    if (!dialog && type == QEvent::Resize && watched->isWidgetType()) {
        // A window that changes size (a phone turned, a window made narrower) holds its open dialogs to it again: a
        // dialog opened on a 412 px phone stayed 385 px wide in a 360 px window.
        auto *window = static_cast<QWidget *>(watched);
        if (window->isWindow() && window->isVisible()) {
            const auto dialogs = window->findChildren<QDialog *>();
            for (QDialog *open : dialogs)
                if (open->isWindow() && open->isVisible() && !open->property(kOpening).isValid())
                    place(open);
        }
        return false;
    }
    if (!dialog || !dialog->isWindow())
        return false;
    switch (type) {
    case QEvent::Show:
        // A popup keeps the place its opener gave it (the order detail's options sheet against the bottom of its
        // window: centred, it stood in the middle of the phone), held to the screen and its window from there.
        dialog->setProperty(kCentre, dialog->windowType() == Qt::Popup ? dialog->frameGeometry().center()
                                                                       : openingCentre(dialog));
        dialog->setProperty(kOpening, true);
        // Once Qt's own centring (QDialog::showEvent, after this event) has passed: centred over its window, held
        // to the screen and its window from there.
        QMetaObject::invokeMethod(
            dialog,
            [dialog] {
                dialog->setProperty(kOpening, QVariant());
                place(dialog);
            },
            Qt::QueuedConnection);
        break;
    case QEvent::Resize:
        if (dialog->isVisible())
            place(dialog);
        break;
    case QEvent::Move:
        // Moved by the user or by `place` once open: the centre it keeps from now on.
        if (dialog->isVisible() && !dialog->property(kOpening).isValid())
            dialog->setProperty(kCentre, dialog->frameGeometry().center());
        break;
    default: // hidden: opened again, it is centred anew
        dialog->setProperty(kCentre, QVariant());
        dialog->setProperty(kOpening, QVariant());
        break;
    }
    return false;
}
