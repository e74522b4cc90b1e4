#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/ui/snack_bar.h"

#include <chrono>

// Finding and pressing things on screen the way a user would: by what they say.
namespace Ui {

// What a button, tab or menu entry given `text` shows: "&&" is one "&", a lone "&" marks its shortcut's letter.
QString shownText(const QString &text);
// The first visible button under `root` that shows `text`.
QAbstractButton *button(const QWidget *root, const QString &text);
// Whether some visible label or button under `root` shows exactly `text` / contains `part`.
bool showsText(const QWidget *root, const QString &text);
bool showsTextContaining(const QWidget *root, const QString &part);
// Every visible text under `root`, in widget order (labels, buttons, line edits).
QStringList visibleTexts(const QWidget *root);
// The visible top-level dialog of this process whose title or heading is `title` (any when empty).
QDialog *dialog(const QString &title = {});
// Clicks the button with `text` under `root`; false when there is none.
bool click(const QWidget *root, const QString &text);
// A tap beside the open dialog of the window of `anchor`: a press on the dimmed layer behind a dismissible one.
// False when there is no such layer (a modal dialog keeps the tap from the page; nothing happens).
bool tapOutside(const QWidget *anchor);
// The message of the visible dialog titled `title` (its texts but the title and "OK"), after pressing its "OK";
// empty when no such dialog is shown.
QString closeMessage(const QString &title);
// The check message `dialog` shows inside itself (Dialogs::showCheck); empty when it shows none.
QString dialogCheck(const QWidget *dialog);
// The part of `w` its window shows, in the window's coordinates: every box around it (a scroll area's viewport among
// them) and the window itself cut what lies past their edges. Empty when none of it shows.
QRect shownPart(const QWidget *w);
// Whether `w` is shown whole: visible, nothing of it scrolled out of a box or past its window's edge.
bool inSight(const QWidget *w);
// The text of newestSnack(anchor); empty without one.
QString newestSnackText(const QWidget *anchor);

// The newest message of the window of `anchor`: the one shown, or the last of those waiting their turn behind it
// (what the page said last).
SnackBar *newestSnack(const QWidget *anchor);

// Every message (snack) shown in the process since the test application started, by its text, in order. A message
// goes away on a wall-clock timer: read after the page that showed it has left (a save that closes its page, a
// delivery that ends its detail), it is read here, since a loaded machine outran its time before the test looked.
// Recorded by prepareTestApplication.
QStringList snacksShown();
void recordSnacks();

// What the windows said since a point: a mark taken before the user's action, then the messages shown since and
// those still waiting their turn in any window, in order. A test that waits for something else first (the page
// closing, an operation's end, a row changing) and then reads the bar may find the message already gone on a
// loaded machine; it waits for the message among these instead. The same message repeated while it is still
// shown is not shown anew (it only gets its time again): dismiss the bar before the action where that may happen.
qsizetype snackMark();
QStringList snacksSince(qsizetype mark);
// The last of snacksSince(mark); empty when nothing was said.
QString newestSnackSince(qsizetype mark);
// The same, of the messages said in `anchor`'s window only (one test with pages in two windows).
QString newestSnackSince(qsizetype mark, const QWidget *anchor);
// How the last message `text` said since `mark` was said (its duration, its kind, its colour); zero, Plain and an
// invalid colour when it was not.
struct SnackSaid {
    SnackKind kind = SnackKind::Plain;
    std::chrono::milliseconds duration{0};
    QColor background;
};
SnackSaid snackSaid(qsizetype mark, const QString &text);

} // namespace Ui
