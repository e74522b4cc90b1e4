#include "support/window_fit.h"

#include "support/ui_helpers.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

namespace WindowFit {

void useFormScreens() {
    const QString file =
        QDir::temp().filePath(QStringLiteral("quenzar-form-screens-%1.json").arg(QCoreApplication::applicationPid()));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(file));
    out.write(QStringLiteral(R"({"screens": [
        {"name": "escritorio", "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96},
        {"name": "telefono", "x": %1, "y": 0, "width": %3, "height": %4, "logicalDpi": 96, "logicalBaseDpi": 96}
    ]})")
                  .arg(kDesktop.width())
                  .arg(kDesktop.height())
                  .arg(kPhone.width())
                  .arg(kPhone.height())
                  .toUtf8());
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
        if (const bool control = qobject_cast<const QAbstractButton *>(w) || isField(w);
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

QStringList cutTexts(const QWidget *root) {
    QStringList out;
    const auto labels = root->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        // A label that ends its own text in "…" (ElidedLabel) or wraps it is not cut by its width.
        if (!label->isVisible() || label->wordWrap() || label->inherits("ElidedLabel") || label->text().isEmpty() ||
            label->textFormat() == Qt::RichText)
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
    return out;
}

QStringList dialogProblems(const QDialog *dialog) {
    QStringList out;
    out << cutTexts(dialog);
    if (const QScreen *screen = dialog->screen();
        screen && !screen->availableGeometry().contains(dialog->frameGeometry()))
        out << QStringLiteral("dialog %1 at %2 leaves its screen %3")
                   .arg(nameOf(dialog), show(dialog->frameGeometry()), show(screen->availableGeometry()));
    out << contentProblems(dialog, dialog);
    return out;
}

} // namespace WindowFit
