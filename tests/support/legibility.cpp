#include "support/legibility.h"

#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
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
        // Only where the window shows it whole (not scrolled away or covered by its box's edge, nor by a bar or a
        // layer drawn over it).
        if (b->visibleRegion() != QRegion(b->rect()))
            continue;
        const QWidget *top = b->window()->childAt(b->mapTo(b->window(), b->rect().center()));
        if (!top || (top != b && !b->isAncestorOf(top)))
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
    if (!QTest::qWaitFor([button] { return button->underMouse(); }, kEsperaLarga))
        qWarning("the mouse never came over %s at %d,%d of %s", qPrintable(legibilityName(button)),
                 button->mapTo(window, QPoint()).x(), button->mapTo(window, QPoint()).y(),
                 qPrintable(legibilityName(window)));
    ESPERAR_O_FALLAR([button] { return button->underMouse(); }, 0);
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

bool showsInk(const QImage &image, const QRect &rect) {
    // Inside the entry's edges, where a frame or a highlight's border would be.
    const QRect area = rect.adjusted(3, 2, -3, -2).intersected(image.rect());
    if (area.isEmpty())
        return false;
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    const QColor background(std::max_element(counts.cbegin(), counts.cend()).key());
    QSet<int> rows, columns;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (contrast(QColor(image.pixel(x, y)), background) >= 3.0) {
                rows.insert(y);
                columns.insert(x);
            }
    return rows.size() >= 4 && columns.size() >= 4;
}

QStringList dropDownProblems(QComboBox *combo) {
    QStringList out;
    if (!combo->isVisible() || !combo->isEnabled() || combo->count() == 0)
        return out;
    QAbstractItemView *view = combo->view();
    combo->showPopup();
    QWidget *popup = view->window();
    if (!QTest::qWaitFor(
            [&] { return popup->isVisible() && popup->windowHandle() && popup->windowHandle()->isExposed(); },
            kEsperaLarga))
        return {QStringLiteral("the list of %1 did not open").arg(legibilityName(combo))};
    QCoreApplication::processEvents();
    const QAbstractItemModel *model = view->model();
    const QRect shown = view->viewport()->rect();
    QList<int> rows;
    for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
        const QModelIndex index = model->index(r, combo->modelColumn(), view->rootIndex());
        const auto *list = qobject_cast<const QListView *>(view);
        // An entry that cannot be picked (a heading of Qt's own lists) may be drawn washed out.
        const bool elegible = (model->flags(index) & Qt::ItemIsEnabled) && (model->flags(index) & Qt::ItemIsSelectable);
        if (elegible && view->visualRect(index).intersects(shown) && !index.data().toString().trimmed().isEmpty() &&
            !(list && list->isRowHidden(r)))
            rows << r;
    }
    const auto entry = [&](int r) { return model->index(r, combo->modelColumn(), view->rootIndex()); };
    // The entries drawn without their text, by the state they were drawn in.
    QList<std::pair<QString, QStringList>> sinTexto;
    const auto check = [&](int r, const QString &state) {
        const QRect rect = view->visualRect(entry(r)).intersected(shown);
        const QImage picture = view->viewport()->grab().toImage();
        if (showsInk(picture, rect))
            return;
        auto it = std::find_if(sinTexto.begin(), sinTexto.end(), [&](const auto &s) { return s.first == state; });
        if (it == sinTexto.end()) {
            sinTexto.append({state, {}});
            it = sinTexto.end() - 1;
            savePicture(QStringLiteral("lista_") + legibilityName(combo) + QLatin1Char('_') + state, picture);
        }
        if (!it->second.contains(entry(r).data().toString()))
            it->second << entry(r).data().toString();
    };
    // Plain and selected, as it opens: the one shown in the box is the selected one.
    for (int r : rows)
        check(r, r == view->currentIndex().row() ? QStringLiteral("selected") : QStringLiteral("plain"));
    // Under the pointer, each in turn.
    for (int r : rows) {
        moveMouse(view->viewport(), view->visualRect(entry(r)).center());
        QCoreApplication::processEvents();
        check(r, QStringLiteral("under the pointer"));
    }
    // Reached by a typed letter: the first entry whose text starts with the letter of the last one shown.
    if (!rows.isEmpty()) {
        const QChar letter = entry(rows.last()).data().toString().trimmed().at(0).toLower();
        if (letter >= QLatin1Char('a') && letter <= QLatin1Char('z')) {
            QTest::keyClick(view, letter.toLatin1());
            QCoreApplication::processEvents();
            if (const QModelIndex reached = view->currentIndex(); reached.isValid() && rows.contains(reached.row()))
                check(reached.row(), QStringLiteral("reached by a typed letter"));
        }
    }
    for (const auto &[state, entries] : sinTexto)
        out << QStringLiteral("the list of %1 draws %2 of its %3 shown entries %4 without their text: «%5»")
                   .arg(legibilityName(combo))
                   .arg(entries.size())
                   .arg(rows.size())
                   .arg(state, entries.join(QStringLiteral("», «")));
    combo->hidePopup();
    ESPERAR_O_FALLAR([popup] { return !popup->isVisible(); }, kEsperaLarga);
    return out;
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
    const auto combos = root->findChildren<QComboBox *>();
    for (QComboBox *combo : combos)
        if (shownIn(combo, root) && !seen(combo, 1))
            out << dropDownProblems(combo);
    return out;
}

} // namespace Legibility
