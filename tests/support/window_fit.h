#pragma once

#include <QSize>
#include <QStringList>

class QDialog;
class QScreen;
class QWidget;

// Whether a window keeps the size it was given and shows all it holds: every visible button and field lies inside
// the window and inside each box that holds it (a box that scrolls may hold it beyond its edge in the directions
// it scrolls: then the box must lie inside), no page needs more room than the window has, no list scrolls
// sideways, no action is reached only by scrolling a box sideways, and no text is cut without "…" or covered.
namespace WindowFit {

// The desktop form's screen (1280 × 800) and, to its right, the phone form's (412 × 860); to the right of both, a
// larger desktop screen (1440 × 900).
inline constexpr QSize kDesktop{1280, 800};
inline constexpr QSize kPhone{412, 860};
inline constexpr QSize kDesktopLarge{1440, 900};
// The smallest windows each form supports.
inline constexpr QSize kDesktopSmallest{1024, 700};
inline constexpr QSize kPhoneSmallest{360, 640};

// Gives the offscreen platform those screens, `primary` the platform's primary one (a dialog is made on the primary
// screen: a walk's window stands there). Call before the application object exists.
void useFormScreens(QSize primary = kDesktop);
// The screen of that size (nullptr when the platform has none).
QScreen *screenSized(QSize size);

// What does not fit in `window`, which should be `size` large; empty when everything fits.
QStringList problems(const QWidget *window, QSize size);
// The texts under `root` cut without an ellipsis: one-line labels wider than they are, wrapped labels taller than
// they are, buttons narrower than their text or whose text something they hold covers (a progress ring); and
// labels that end in "…" but show less than their first word ("Re…" of "Repartidor").
QStringList cutTexts(const QWidget *root);
// What does not fit of an open dialog: the dialog on its screen and inside the window it belongs to, its buttons
// in it, and its texts.
QStringList dialogProblems(const QDialog *dialog);
// The columns of the lists under `root` cut as the list opens: narrower than their title ("Última m…"), or past
// the list's right edge.
QStringList cutColumns(const QWidget *root);
// What lies under a button floating over a list or a box that scrolls (the console's "Enviar Push", the chat's
// "+") when that list is scrolled as far as it goes away from the button: a row or a text the user cannot bring
// out from under it. Scrolls each such list and puts it back.
QStringList underFloatingButtons(QWidget *window);
// The same checks for the widgets of `root` against the window `window` they show in.
QStringList contentProblems(const QWidget *root, const QWidget *window);

} // namespace WindowFit
