#include "support/window_fit.h"

#include "platform/app_form.h"
#include "platform/ui/dialog_placement.h"
#include "platform/ui/elided_label.h"
#include "support/ui_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>

namespace WindowFit {

void useFormScreens(QSize primary) {
    const QString file =
        QDir::temp().filePath(QStringLiteral("quenzar-form-screens-%1.json").arg(QCoreApplication::applicationPid()));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(file));
    const auto screen = [](const char *name, int x, QSize size) {
        return QStringLiteral(R"({"name": "%1", "x": %2, "y": 0, "width": %3, "height": %4, "logicalDpi": 96, )"
                              R"("logicalBaseDpi": 96})")
            .arg(QLatin1String(name))
            .arg(x)
            .arg(size.width())
            .arg(size.height());
    };
    // The platform's first screen is the primary one; a new dialog starts on the screen at the origin. So the
    // screen a walk's window stands on comes first, at the origin, the others to its right.
    QList<std::pair<const char *, QSize>> order{
        {"escritorio", kDesktop}, {"telefono", kPhone}, {"escritorio grande", kDesktopLarge}};
    std::stable_partition(order.begin(), order.end(), [&](const auto &s) { return s.second == primary; });
    QStringList screens;
    int x = 0;
    for (const auto &[name, size] : order) {
        screens << screen(name, x, size);
        x += size.width();
    }
    out.write(QStringLiteral(R"({"screens": [%1]})").arg(screens.join(QStringLiteral(", "))).toUtf8());
    out.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(file));
}

QScreen *screenSized(QSize size) {
    for (QScreen *s : QGuiApplication::screens())
        if (s->geometry().size() == size)
            return s;
    return nullptr;
}

namespace {

QRect in(const QWidget *widget, const QWidget *window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

QString nameOf(const QWidget *w) {
    const QString name = w->objectName();
    QString what = QString::fromLatin1(w->metaObject()->className());
    if (!name.isEmpty())
        what += QStringLiteral(" \"") + name + QLatin1Char('"');
    if (auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        what += QStringLiteral(" «") + b->text() + QStringLiteral("»");
    return what;
}

QString show(const QRect &r) {
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The scroll area whose viewport `w` is, if any.
const QAbstractScrollArea *areaOfViewport(const QWidget *w) {
    auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
    return area && area->viewport() == w ? area : nullptr;
}

// A field the user types into or picks from.
bool isField(const QWidget *w) {
    if (qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
        return true;
    // The editor inside a drop-down or a spin box is checked as part of it.
    if (qobject_cast<const QLineEdit *>(w))
        return !qobject_cast<const QComboBox *>(w->parentWidget()) &&
               !qobject_cast<const QAbstractSpinBox *>(w->parentWidget());
    return qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

// Where `button` (a button or a field) is cut or outside, in words; empty when it shows whole.
QString clipOf(const QWidget *button, const QWidget *window) {
    QRect r = in(button, window);
    for (const QWidget *a = button->parentWidget(); a && a != window; a = a->parentWidget()) {
        if (const QAbstractScrollArea *area = areaOfViewport(a)) {
            // Content of a box that scrolls is reached by scrolling, in the directions it scrolls; the box itself
            // must fit.
            const QRect v = in(a, window);
            // A bar turned off leaves its range set: the user still cannot scroll there.
            const bool sideways = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
                                  area->horizontalScrollBar()->maximum() > 0;
            const bool upDown =
                area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && area->verticalScrollBar()->maximum() > 0;
            if ((!sideways && (r.left() < v.left() || r.right() > v.right())) ||
                (!upDown && (r.top() < v.top() || r.bottom() > v.bottom())))
                return QStringLiteral("%1 at %2 is cut by %3 at %4, which cannot scroll to it")
                    .arg(nameOf(button), show(in(button, window)), nameOf(area), show(v));
            r = in(area, window);
            a = area;
            continue;
        }
        if (!in(a, window).contains(r))
            return QStringLiteral("%1 at %2 is cut by %3 at %4")
                .arg(nameOf(button), show(in(button, window)), nameOf(a), show(in(a, window)));
    }
    if (!window->rect().contains(r))
        return QStringLiteral("%1 at %2 lies outside the window %3")
            .arg(nameOf(button), show(in(button, window)), show(window->rect()));
    return {};
}

} // namespace

QStringList contentProblems(const QWidget *root, const QWidget *window) {
    QStringList out;
    const auto widgets = root->findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        if (!w->isVisible() || w->window() != window)
            continue;
        if (auto *frame = qobject_cast<const QAbstractScrollArea *>(w);
            frame && frame->objectName() == QLatin1String("pageFrame")) {
            if (frame->horizontalScrollBar()->maximum() > 0 || frame->verticalScrollBar()->maximum() > 0) {
                const QWidget *page = frame->viewport()->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
                const QSize need = page ? page->minimumSizeHint() : QSize();
                out << QStringLiteral("page %1 needs %2×%3 and scrolls in %4×%5")
                           .arg(page ? nameOf(page) : QStringLiteral("?"))
                           .arg(need.width())
                           .arg(need.height())
                           .arg(frame->width())
                           .arg(frame->height());
            }
            continue;
        }
        if (auto *list = qobject_cast<const QListView *>(w); list && list->horizontalScrollBar()->isVisible())
            out << QStringLiteral("list %1 scrolls sideways").arg(nameOf(list));
        // A table that cannot scroll shows all its rows and columns (a month calendar's six weeks).
        if (auto *table = qobject_cast<const QTableView *>(w)) {
            if (table->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                table->verticalHeader()->length() > table->viewport()->height() + 1)
                out << QStringLiteral("the rows of %1 need %2 px and it shows %3: its last row is cut")
                           .arg(nameOf(table))
                           .arg(table->verticalHeader()->length())
                           .arg(table->viewport()->height());
            // Rows stretched to the view's height (a calendar's weeks) shrink with it: a row lower than its text
            // cuts it.
            const int texto = table->fontMetrics().height();
            for (int r = 0; table->model() && r < table->model()->rowCount(table->rootIndex()); ++r)
                if (!table->isRowHidden(r) && table->rowHeight(r) > 0 && table->rowHeight(r) < texto) {
                    out << QStringLiteral("row %1 of %2 is %3 px high and its text needs %4")
                               .arg(r + 1)
                               .arg(nameOf(table))
                               .arg(table->rowHeight(r))
                               .arg(texto);
                    break;
                }
            if (table->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                table->horizontalHeader()->length() > table->viewport()->width() + 1)
                out << QStringLiteral("the columns of %1 need %2 px and it shows %3: its last column is cut")
                           .arg(nameOf(table))
                           .arg(table->horizontalHeader()->length())
                           .arg(table->viewport()->width());
        }
        // A box of a page scrolls up and down only: what it shows past its right edge is out of the user's sight. A
        // strip (a row of chips that scrolls sideways alone) may, but an action reached only that way may not.
        if (auto *box = qobject_cast<const QScrollArea *>(w); box && box->objectName() != QLatin1String("pageFrame") &&
                                                              box->widget() &&
                                                              box->horizontalScrollBar()->maximum() > 0) {
            const QRect view = in(box->viewport(), window);
            if (box->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
                out << QStringLiteral("%1 at %2 scrolls sideways: its content is %3 px wider than it shows")
                           .arg(nameOf(box), show(view))
                           .arg(box->horizontalScrollBar()->maximum());
            } else {
                const auto actions = box->widget()->findChildren<QAbstractButton *>();
                for (const QAbstractButton *action : actions) {
                    const QRect at = in(action, window);
                    if (action->isVisible() && !action->isCheckable() && !action->size().isEmpty() &&
                        (at.left() < view.left() || at.right() > view.right()))
                        out << QStringLiteral("%1 at %2 is reached only by scrolling %3 at %4 sideways")
                                   .arg(nameOf(action), show(at), nameOf(box), show(view));
                }
            }
        }
        // Controls, and the lists and tables that show what the user picks from (a month calendar's weeks).
        if (const bool control =
                qobject_cast<const QAbstractButton *>(w) || isField(w) || qobject_cast<const QAbstractItemView *>(w);
            control && !w->size().isEmpty()) {
            const QWidget *button = w;
            const QString clip = clipOf(button, window);
            if (!clip.isEmpty())
                out << clip;
        }
    }
    return out;
}

QStringList problems(const QWidget *window, QSize size) {
    QStringList out;
    if (window->size() != size)
        out << QStringLiteral("the window is %1×%2, not %3×%4")
                   .arg(window->width())
                   .arg(window->height())
                   .arg(size.width())
                   .arg(size.height());
    out << contentProblems(window, window);
    return out;
}

namespace {

// The first word of `text` (what a cut label must still show to say what it is about).
QString firstWord(const QString &text) {
    const QString t = text.simplified();
    const qsizetype space = t.indexOf(QLatin1Char(' '));
    return space < 0 ? t : t.left(space);
}

} // namespace

QStringList cutTexts(const QWidget *root) {
    QStringList out;
    const auto labels = root->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (!label->isVisible() || label->text().isEmpty() || label->size().isEmpty())
            continue;
        if (const auto *elided = qobject_cast<const ElidedLabel *>(label)) {
            // Cut with an ellipsis, it still says what it is: a name down to its first letters does not.
            const QString shown = elided->shownText();
            if (!shown.endsWith(QChar(0x2026)))
                continue;
            const QString word = firstWord(label->text());
            const QString kept = shown.left(shown.size() - 1).simplified();
            if (kept.size() < std::min<qsizetype>(word.size(), 12))
                out << QStringLiteral("label %1 «%2» shows only «%3» at %4 px")
                           .arg(nameOf(label), label->text(), shown)
                           .arg(label->contentsRect().width());
            continue;
        }
        if (label->wordWrap()) {
            // Wrapped, it needs the height its lines take at its width.
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + 1)
                out << QStringLiteral("label %1 «%2» needs %3 px for its lines and has %4")
                           .arg(nameOf(label), label->text().left(80))
                           .arg(needed)
                           .arg(label->height());
            continue;
        }
        if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
            continue;
        // A label that names a field (Qt's dialogs') shows its shortcut marker underlined, not as a character.
        const QString shown = label->buddy() ? Ui::shownText(label->text()) : label->text();
        const QString longest = [&] {
            QString line;
            for (const QString &l : shown.split(QLatin1Char('\n')))
                if (label->fontMetrics().horizontalAdvance(l) > label->fontMetrics().horizontalAdvance(line))
                    line = l;
            return line;
        }();
        if (label->fontMetrics().horizontalAdvance(longest) > label->contentsRect().width() + 1)
            out << QStringLiteral("label %1 «%2» is cut at %3 px without an ellipsis")
                       .arg(nameOf(label), label->text())
                       .arg(label->contentsRect().width());
    }
    // A button draws its text clipped: narrower than its text and frame need, the text is cut.
    const auto buttons = root->findChildren<QPushButton *>();
    for (const QPushButton *b : buttons) {
        if (!b->isVisible() || b->text().isEmpty() || b->size().isEmpty())
            continue;
        const int needed = b->sizeHint().width();
        if (b->width() + 1 < needed)
            out << QStringLiteral("button %1 is %2 px wide and its text needs %3")
                       .arg(nameOf(b))
                       .arg(b->width())
                       .arg(needed);
        // What a button holds (a progress ring) stands beside its text, never on it. The text is drawn centred,
        // after the icon.
        const int iconWidth = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        QRect text(QPoint(), QSize(b->fontMetrics().horizontalAdvance(Ui::shownText(b->text())) + iconWidth,
                                   b->fontMetrics().height()));
        text.moveCenter(b->rect().center());
        text.setLeft(text.left() + iconWidth);
        const auto inside = b->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (const QWidget *child : inside)
            if (child->isVisible() && child->geometry().intersects(text))
                out << QStringLiteral("button %1: its %2 at %3 lies on its text at %4")
                           .arg(nameOf(b), nameOf(child), show(child->geometry()), show(text));
    }
    return out;
}

QStringList cutColumns(const QWidget *root) {
    QStringList out;
    const auto views = root->findChildren<QAbstractItemView *>();
    for (const QAbstractItemView *view : views) {
        QHeaderView *header = nullptr;
        if (auto *tree = qobject_cast<const QTreeView *>(view))
            header = tree->header();
        else if (auto *table = qobject_cast<const QTableView *>(view))
            header = table->horizontalHeader();
        if (!header || !view->isVisible() || !header->isVisible() || !view->model())
            continue;
        QStyleOptionHeader option;
        option.initFrom(header);
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, header);
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) == 0)
                continue;
            const QString title = view->model()->headerData(i, Qt::Horizontal).toString();
            const int needed = header->fontMetrics().horizontalAdvance(title) + 2 * margin;
            if (needed > header->sectionSize(i))
                out << QStringLiteral("column «%1» of %2 is %3 px wide and its title needs %4")
                           .arg(title, nameOf(view))
                           .arg(header->sectionSize(i))
                           .arg(needed);
            // As the list opens, scrolled to its start: a column past its right edge is cut there.
            const int end = header->sectionPosition(i) + header->sectionSize(i);
            if (end > view->viewport()->width() + 1)
                out << QStringLiteral("column «%1» of %2 ends at %3 px and the list shows %4: cut at its edge")
                           .arg(title, nameOf(view))
                           .arg(end)
                           .arg(view->viewport()->width());
        }
    }
    return out;
}

QStringList dialogProblems(const QDialog *dialog) {
    QStringList out;
    out << cutTexts(dialog);
    if (const QScreen *screen = dialog->screen();
        screen && !screen->availableGeometry().contains(dialog->frameGeometry()))
        out << QStringLiteral("dialog %1 at %2 leaves its screen %3")
                   .arg(nameOf(dialog), show(dialog->frameGeometry()), show(screen->availableGeometry()));
    // The window it belongs to: a dialog opened over another dialog (Qt's print dialog over the receipt) belongs to
    // the window under both.
    const QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    while (owner && qobject_cast<const QDialog *>(owner) && owner->parentWidget())
        owner = owner->parentWidget()->window();
    if (owner && owner != dialog && !owner->frameGeometry().contains(dialog->frameGeometry()))
        out << QStringLiteral("dialog %1 at %2 reaches past its window %3")
                   .arg(nameOf(dialog), show(dialog->frameGeometry()), show(owner->frameGeometry()));
    // On the phone, whose window is its screen, a dialog keeps a margin from the window's sides: one held to the
    // window's whole width touched both edges, and read as a page rather than a question over one.
    if (appForm() == AppForm::Phone && owner && owner != dialog) {
        const QRect window = owner->frameGeometry();
        const QRect shown = dialog->frameGeometry();
        const int left = shown.left() - window.left();
        const int right = window.right() - shown.right();
        if (std::min(left, right) < DialogPlacement::kPhoneMargin)
            out << QStringLiteral("dialog %1 at %2 keeps %3 px and %4 px from the sides of its window %5, under a "
                                  "phone's margin of %6 px")
                       .arg(nameOf(dialog), show(shown))
                       .arg(left)
                       .arg(right)
                       .arg(show(window))
                       .arg(DialogPlacement::kPhoneMargin);
    }
    out << contentProblems(dialog, dialog);
    return out;
}

namespace {

// Whether `w` is drawn above everything else of its window at `at` (window coordinates).
bool drawnOnTop(const QWidget *w, const QWidget *window, QPoint at) {
    const QWidget *top = window->childAt(at);
    return top && (top == w || w->isAncestorOf(top));
}

// The first row or text of `area` that lies under `button` (both in the window's coordinates); empty when none.
QString underButton(QAbstractScrollArea *area, const QRect &button, const QWidget *window) {
    const QRect view = in(area->viewport(), window);
    if (auto *items = qobject_cast<QAbstractItemView *>(area)) {
        const QAbstractItemModel *model = items->model();
        if (!model)
            return {};
        const QModelIndex root = items->rootIndex();
        for (int r = 0; r < model->rowCount(root); ++r)
            for (int c = 0; c < model->columnCount(root); ++c) {
                const QModelIndex index = model->index(r, c, root);
                const QRect cell = items->visualRect(index);
                if (cell.isEmpty())
                    continue;
                const QRect shown =
                    QRect(items->viewport()->mapTo(window, cell.topLeft()), cell.size()).intersected(view);
                if (shown.intersects(button))
                    return QStringLiteral("row %1 («%2»)")
                        .arg(r + 1)
                        .arg(model->index(r, 0, root).data().toString().left(40));
            }
        return {};
    }
    if (auto *box = qobject_cast<QScrollArea *>(area); box && box->widget()) {
        const auto widgets = box->widget()->findChildren<QWidget *>();
        for (const QWidget *w : widgets) {
            const bool text = (qobject_cast<const QLabel *>(w) && !static_cast<const QLabel *>(w)->text().isEmpty()) ||
                              qobject_cast<const QAbstractButton *>(w) || isField(w);
            if (!text || !w->isVisible())
                continue;
            if (in(w, window).intersected(view).intersects(button))
                return nameOf(w);
        }
    }
    return {};
}

} // namespace

QStringList underFloatingButtons(QWidget *window) {
    QStringList out;
    const auto buttons = window->findChildren<QAbstractButton *>();
    const auto areas = window->findChildren<QAbstractScrollArea *>();
    for (QAbstractButton *button : buttons) {
        if (!button->isVisible() || button->window() != window || button->size().isEmpty())
            continue;
        const QRect place = in(button, window);
        for (QAbstractScrollArea *area : areas) {
            if (!area->isVisible() || area->window() != window || area->isAncestorOf(button) ||
                button->isAncestorOf(area))
                continue;
            const QRect view = in(area->viewport(), window);
            if (!view.intersects(place) || !drawnOnTop(button, window, place.center()))
                continue;
            // Away from the button: to the end of a list it floats over from below, to its start from above.
            QScrollBar *bar = area->verticalScrollBar();
            const int before = bar->value();
            const bool fromBelow = place.center().y() > view.center().y();
            bar->setValue(fromBelow ? bar->maximum() : bar->minimum());
            QCoreApplication::processEvents();
            const QString under = underButton(area, place, window);
            if (!under.isEmpty())
                out << QStringLiteral("%1 of %2 lies under %3, scrolled as far as it goes")
                           .arg(under, nameOf(area), nameOf(button));
            bar->setValue(before);
        }
    }
    return out;
}

} // namespace WindowFit
