#include "support/legibility.h"

#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace Legibility {

namespace {

double luminance(QRgb pixel) {
    const auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double contrastOf(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QString legibilityName(const QWidget *w) {
    QString what = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        what += QStringLiteral(" \"") + w->objectName() + QLatin1Char('"');
    if (!w->toolTip().isEmpty())
        what += QStringLiteral(" («") + w->toolTip() + QStringLiteral("»)");
    return what;
}

void savePicture(const QString &name, const QImage &image) {
    const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR");
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
    image.save(QDir(dir).filePath(file + QStringLiteral(".png")));
}

bool shownIn(const QWidget *w, const QWidget *root) {
    return w->isVisible() && w->isEnabled() && w->window() == root->window();
}

// Moves the mouse off `button` (to the window's far corner) and waits until the button knows. It passes over the
// button first: a button shown under a mouse that had not moved counts itself under it, and Qt tells it the mouse
// left only when the mouse was last seen over it.
// Moves the mouse over `widget` at `pos`. QTest's move for a widget sets the cursor's place on the screen, and the
// offscreen platform hands that move to the first window there in the list of windows, not the topmost: over a
// dialog above the main window, the main window took it and the dialog's buttons never had the mouse over them.
// Such a window is sent its moves itself, and so is a place off the screen (a tall dialog's lower corner), where the
// cursor does not go.
void moveMouse(QWidget *widget, QPoint pos) {
    QWidget *window = widget->window();
    const QPoint global = widget->mapToGlobal(pos);
    const QWindowList windows = QGuiApplication::topLevelWindows();
    const auto first = std::find_if(windows.cbegin(), windows.cend(), [&](QWindow *w) {
        return w->type() != Qt::Desktop && w->isExposed() && w->geometry().contains(global);
    });
    if (first != windows.cend() && *first == window->windowHandle() && QGuiApplication::screenAt(global)) {
        QTest::mouseMove(widget, pos);
        return;
    }
    // The platform's pointer follows the move and, finding the first window at that place rather than this one,
    // queues an enter of that other window; delivered, it moves Qt's record of the widget under the mouse there,
    // and the next move here entered its widget without the one it left ever being told. So the queued enter is
    // let in first, by a move a pixel short (Qt drops a move to where the pointer already is), then the move.
    const QPoint inWindow = widget->mapTo(window, pos);
    const QPoint casi = inWindow + QPoint(inWindow.x() > 0 ? -1 : 1, 0);
    QTest::mouseMove(window->windowHandle(), casi);
    QCoreApplication::processEvents();
    QTest::mouseMove(window->windowHandle(), inWindow);
}

void mouseAway(QAbstractButton *button) {
    QWidget *window = button->window();
    moveMouse(button, button->rect().center() + QPoint(1, 0));
    // Just beside the button, inside its window (a far corner may lie where the window takes no mouse).
    const QRect area(button->mapTo(window, QPoint()), button->size());
    for (const QPoint beside :
         {QPoint(area.left() - 3, area.center().y()), QPoint(area.right() + 3, area.center().y()),
          QPoint(area.center().x(), area.top() - 3), QPoint(area.center().x(), area.bottom() + 3)})
        if (window->rect().contains(beside)) {
            moveMouse(window, beside);
            break;
        }
    ESPERAR_O_FALLAR([button] { return !button->underMouse(); }, kEsperaLarga);
}

} // namespace

double contrast(const QColor &a, const QColor &b) {
    return contrastOf(luminance(a.rgb()), luminance(b.rgb()));
}

double spread(const QImage &image, const QRect &rect) {
    double least = 1, most = 0;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double l = luminance(image.pixel(x, y));
            least = std::min(least, l);
            most = std::max(most, l);
        }
    return area.isEmpty() ? 1.0 : contrastOf(least, most);
}

QList<QWidget *> textFields(const QWidget *root) {
    QList<QWidget *> out;
    const auto widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!shownIn(w, root) || w->contextMenuPolicy() != Qt::DefaultContextMenu)
            continue;
        // A number field's editor opens the field's own menu.
        if (qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            out << w;
        else if (qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
                 qobject_cast<QAbstractSpinBox *>(w))
            out << w;
    }
    return out;
}

QList<QAbstractButton *> iconButtons(const QWidget *root) {
    QList<QAbstractButton *> out;
    const auto buttons = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        if (!shownIn(b, root) || b->icon().isNull() || !b->text().isEmpty() || b->iconSize().isEmpty())
            continue;
        if (!qobject_cast<QToolButton *>(b) && !qobject_cast<QPushButton *>(b))
            continue;
        // Only where the window shows it whole (not scrolled away or covered by its box's edge).
        if (b->visibleRegion() != QRegion(b->rect()))
            continue;
        out << b;
    }
    return out;
}

bool withContextMenu(QWidget *field, const std::function<void(QMenu *)> &check, MenuBy by) {
    bool opened = false;
    // Some fields show their menu in a loop of its own (number fields), others return with it open: a timer finds
    // it either way.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (opened || !menu || !menu->windowHandle() || !menu->windowHandle()->isExposed())
            return;
        opened = true;
        poll.stop();
        menu->repaint();
        check(menu);
        if (menu && menu->isVisible())
            menu->close();
    });
    poll.start();
    const QPoint at = field->rect().center();
    if (by == MenuBy::RightClick) {
        // Through the window, as the window system delivers it: Qt asks for the menu of the widget under the
        // pointer.
        QWidget *window = field->window();
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, field->mapTo(window, at));
    } else {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, field->mapToGlobal(at));
        QApplication::sendEvent(field, &event);
    }
    if (!opened && qobject_cast<QMenu *>(QApplication::activePopupWidget()))
        opened = QTest::qWaitFor([&] { return opened; }, kEsperaLarga);
    poll.stop();
    return opened;
}

QImage onScreen(QMenu *menu) {
    return menu->screen()->grabWindow(menu->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QStringList menuProblems(QMenu *menu) {
    QStringList out;
    const QImage shot = onScreen(menu);
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        if (action->isSeparator() || !action->isEnabled() || !action->isVisible() || action->text().isEmpty())
            continue;
        const QRect entry = menu->actionGeometry(action).intersected(shot.rect());
        if (entry.isEmpty())
            continue;
        // The entry's background is the colour most of its pixels have; its text, the pixel that differs most.
        QHash<QRgb, int> counts;
        for (int y = entry.top(); y <= entry.bottom(); ++y)
            for (int x = entry.left(); x <= entry.right(); ++x)
                ++counts[shot.pixel(x, y)];
        const QRgb background = std::max_element(counts.cbegin(), counts.cend()).key();
        QRgb text = background;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (contrast(QColor(it.key()), QColor(background)) > contrast(QColor(text), QColor(background)))
                text = it.key();
        const double seen = contrast(QColor(text), QColor(background));
        if (seen < 4.5)
            out << QStringLiteral("entry «%1» is drawn %2 on %3 (contrast %4)")
                       .arg(action->text().split(QLatin1Char('\t')).first(), QColor(text).name(),
                            QColor(background).name())
                       .arg(seen, 0, 'f', 1);
    }
    return out;
}

QStringList shownMarkers(QMenu *menu) {
    QStringList out;
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        const QString shown = Ui::shownText(action->text().split(QLatin1Char('\t')).first());
        if (!action->isSeparator() && action->isVisible() && shown.contains(QLatin1Char('&')))
            out << QStringLiteral("entry «%1» shows its shortcut marker").arg(shown);
    }
    return out;
}

QStringList contextMenuProblems(QWidget *field) {
    QStringList out;
    // Something copied, so that an editable field's "Pegar" is enabled even when the field is empty (the walk
    // types nothing into the pages' fields): a menu whose entries are all disabled shows nothing to judge.
    if (QGuiApplication::clipboard()->text().isEmpty())
        QGuiApplication::clipboard()->setText(QStringLiteral("Envíos del Caribe"));
    const bool opened = withContextMenu(field, [&](QMenu *menu) {
        savePicture(QStringLiteral("menu_") + (field->objectName().isEmpty()
                                                   ? QString::fromLatin1(field->metaObject()->className())
                                                   : field->objectName()),
                    onScreen(menu));
        for (const QString &problem : menuProblems(menu) + shownMarkers(menu))
            out << QStringLiteral("the context menu of %1: %2").arg(legibilityName(field), problem);
    });
    if (!opened)
        out << QStringLiteral("the context menu of %1 did not open").arg(legibilityName(field));
    return out;
}

IconContrast iconContrast(QAbstractButton *button) {
    QWidget *window = button->window();
    QRect icon(QPoint(), button->iconSize().boundedTo(button->size()));
    icon.moveCenter(button->rect().center());
    const QRect area(button->mapTo(window, icon.topLeft()), icon.size());
    IconContrast measured;
    mouseAway(button);
    measured.plain = spread(window->grab(area).toImage(), QRect(QPoint(), area.size()));
    moveMouse(button, button->rect().center());
    ESPERAR_O_FALLAR([button] { return button->underMouse(); }, kEsperaLarga);
    const QImage hovered = window->grab(area).toImage();
    measured.hovered = spread(hovered, QRect(QPoint(), area.size()));
    savePicture(QStringLiteral("hover_") + legibilityName(button),
                window->grab(QRect(button->mapTo(window, QPoint()), button->size())).toImage());
    mouseAway(button);
    return measured;
}

bool stillShows(double plain, double now) {
    return now >= 4.5 || now >= 0.6 * plain;
}

QStringList hoveredIconProblems(QAbstractButton *button) {
    const IconContrast c = iconContrast(button);
    if (stillShows(c.plain, c.hovered))
        return {};
    return {QStringLiteral("the icon of %1 vanishes under the mouse: contrast %2 without it, %3 with it")
                .arg(legibilityName(button))
                .arg(c.plain, 0, 'f', 1)
                .arg(c.hovered, 0, 'f', 1)};
}

QStringList Checker::check(const QWidget *root) {
    QStringList out;
    const auto seen = [this](QWidget *w, qint64 look) {
        const auto same = [w, look](const std::pair<QPointer<QWidget>, qint64> &s) {
            return s.first == w && s.second == look;
        };
        if (std::any_of(m_seen.cbegin(), m_seen.cend(), same))
            return true;
        m_seen.append({w, look});
        return false;
    };
    for (QWidget *field : textFields(root))
        if (!seen(field, 0))
            out << contextMenuProblems(field);
    for (QAbstractButton *button : iconButtons(root))
        if (!seen(button, button->icon().cacheKey()))
            out << hoveredIconProblems(button);
    return out;
}

} // namespace Legibility
