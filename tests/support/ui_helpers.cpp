/*
 * Finds widgets by the text they show, presses them, measures how much of them is visible, and
 * keeps a record of the snack bars the process has shown. Most lookups go through button() and
 * visibleTexts(), which walk a widget's descendants and skip those hidden within their window. The
 * snack functions share one event filter on the application, which copies a bar's text and look
 * when it shows, so they can still be read after the bar is gone. Recording starts with the first
 * call that needs the filter, and a mark from snackMark() taken before an action separates later
 * messages from earlier ones.
 */
#include "support/ui_helpers.h"

#include "platform/ui/snack_bar.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace Ui {

// Reads left to right and takes "&&" as a pair, so "A&&B &C" gives "A&B C"; a lone "&" at the end
// is dropped too.
QString shownText(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            out += text.at(i);
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
            out += QLatin1Char('&');
            ++i;
        }
    }
    return out;
}

namespace {
QString plain(const QString &text) {
    return shownText(text);
}
} // namespace

QAbstractButton *button(const QWidget *root, const QString &text) {
    if (!root)
        return nullptr;
    const auto buttons = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        // Visibility is judged relative to the window, so a button in a window not yet shown can
        // match, while one on a hidden page cannot.
        if (b->isVisibleTo(root->window()) && plain(b->text()) == text)
            return b;
    }
    return nullptr;
}

QStringList visibleTexts(const QWidget *root) {
    QStringList texts;
    if (!root)
        return texts;
    const auto widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!w->isVisibleTo(root->window()))
            continue;
        // Label text is taken as set, with any "&" or markup; only button text loses its shortcut
        // markers.
        if (auto *l = qobject_cast<QLabel *>(w))
            texts << l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            texts << plain(b->text());
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            texts << e->text();
    }
    return texts;
}

bool showsText(const QWidget *root, const QString &text) {
    return visibleTexts(root).contains(text);
}

bool showsTextContaining(const QWidget *root, const QString &part) {
    const QStringList texts = visibleTexts(root);
    return std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return t.contains(part); });
}

QDialog *dialog(const QString &title) {
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        auto *d = qobject_cast<QDialog *>(w);
        if (!d || !d->isVisible())
            continue;
        // A heading counts as a title here, so any visible text inside the dialog equal to `title`
        // is enough.
        if (title.isEmpty() || d->windowTitle() == title || showsText(d, title))
            return d;
    }
    return nullptr;
}

// Only the first match is tried, and a disabled one gives false; true means the press was sent,
// not that it had an effect.
bool click(const QWidget *root, const QString &text) {
    QAbstractButton *b = button(root, text);
    if (!b || !b->isEnabled())
        return false;
    // A page shown a moment ago may not be laid out yet; a button of size zero would not take the click.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    return true;
}

bool tapOutside(const QWidget *anchor) {
    if (!anchor)
        return false;
    // The newest shown barrier: one of a dialog just closed may still await its deferred delete.
    QWidget *barrier = nullptr;
    for (QWidget *w : anchor->window()->findChildren<QWidget *>(QStringLiteral("dialogBarrier")))
        if (w->isVisible())
            barrier = w;
    if (!barrier)
        return false;
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    return true;
}

SnackBar *newestSnack(const QWidget *anchor) {
    const QList<SnackBar *> line = SnackBar::inLine(anchor);
    return line.isEmpty() ? nullptr : line.last();
}

QString closeMessage(const QString &title) {
    QDialog *d = dialog(title);
    if (!d)
        return {};
    QString message;
    // The texts are read before "OK" is pressed, as that may close the dialog. With several left
    // over, the last one wins: "Error", "Sin red", "OK" under the title "Error" gives "Sin red".
    for (const QString &t : visibleTexts(d))
        if (t != title && t != QLatin1String("OK") && !t.isEmpty())
            message = t;
    click(d, QStringLiteral("OK"));
    return message;
}

QString dialogCheck(const QWidget *dialog) {
    // isHidden() looks at the label's own state, so its text is returned even while the dialog
    // itself is not on screen.
    const auto *label = dialog ? dialog->findChild<QLabel *>(QStringLiteral("dialogCheck")) : nullptr;
    return label && !label->isHidden() ? label->text() : QString();
}

QRect shownPart(const QWidget *w) {
    if (!w)
        return {};
    const QWidget *window = w->window();
    QRect shown(w->mapTo(window, QPoint(0, 0)), w->size());
    // Each parent clips what is left: a widget 40 px high starting 20 px above the bottom of its
    // viewport keeps 20 px.
    for (const QWidget *a = w->parentWidget(); a && a != window; a = a->parentWidget())
        shown &= QRect(a->mapTo(window, QPoint(0, 0)), a->size());
    return shown & window->rect();
}

bool inSight(const QWidget *w) {
    return w && w->isVisible() && !w->size().isEmpty() &&
           shownPart(w) == QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

namespace {

// Notes each message's text as it shows.
class SnackRecorder : public QObject {
public:
    using QObject::QObject;
    QStringList shown;
    QList<SnackSaid> how;             // beside `shown`
    // A window may be destroyed after its message; its pointer then turns null and the entry no
    // longer matches a search limited to one window.
    QList<QPointer<QWidget>> windows; // beside `shown`: where it was said

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show)
            if (auto *bar = qobject_cast<SnackBar *>(watched)) {
                shown << bar->text();
                how << SnackSaid{bar->kind(), bar->duration(), bar->background()};
                windows << bar->window();
            }
        // False lets the event go on to its widget, so recording changes nothing on screen.
        return false;
    }
};

SnackRecorder *snackRecorder() {
    static QPointer<SnackRecorder> recorder;
    if (!recorder && qApp) {
        // The application owns the recorder; when it is destroyed the pointer clears, and a later
        // application gets a new recorder with empty lists.
        recorder = new SnackRecorder(qApp);
        qApp->installEventFilter(recorder);
    }
    return recorder;
}

} // namespace

void recordSnacks() {
    snackRecorder();
}

QStringList snacksShown() {
    SnackRecorder *recorder = snackRecorder();
    return recorder ? recorder->shown : QStringList();
}

qsizetype snackMark() {
    // The mark is an index into the recorded list, which only grows: with 3 messages so far it is
    // 3, and the next one shown is entry 3.
    return snacksShown().size();
}

namespace {

// The messages shown since `mark`, then those waiting, in every window or only in `only`.
QList<std::pair<QString, SnackSaid>> saidSince(qsizetype mark, const QWidget *only = nullptr) {
    QList<std::pair<QString, SnackSaid>> said;
    if (SnackRecorder *recorder = snackRecorder())
        for (qsizetype i = mark; i < recorder->shown.size(); ++i)
            if (!only || recorder->windows.at(i).data() == only)
                said.append({recorder->shown.at(i), recorder->how.at(i)});
    // Waiting bars are added whatever the mark, so one already queued before it is included as
    // well. Each is taken only under its own window.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (!only || window == only)
            for (SnackBar *bar : SnackBar::inLine(window))
                if (bar->isWaiting() && bar->window() == window)
                    said.append({bar->text(), SnackSaid{bar->kind(), bar->duration(), bar->background()}});
    return said;
}

} // namespace

QStringList snacksSince(qsizetype mark) {
    QStringList texts;
    for (const auto &[text, how] : saidSince(mark))
        texts << text;
    return texts;
}

QString newestSnackSince(qsizetype mark) {
    const QStringList said = snacksSince(mark);
    return said.isEmpty() ? QString() : said.last();
}

QString newestSnackSince(qsizetype mark, const QWidget *anchor) {
    // Must return here: saidSince() reads a null window as "every window".
    if (!anchor)
        return {};
    const auto said = saidSince(mark, anchor->window());
    return said.isEmpty() ? QString() : said.last().first;
}

SnackSaid snackSaid(qsizetype mark, const QString &text) {
    SnackSaid found;
    // No early exit, so a repeated text yields its latest occurrence.
    for (const auto &[said, how] : saidSince(mark))
        if (said == text)
            found = how;
    return found;
}

QString newestSnackText(const QWidget *anchor) {
    SnackBar *bar = newestSnack(anchor);
    return bar ? bar->text() : QString();
}

} // namespace Ui
