#pragma once

#include <QSize>
#include <QStringList>

class QDialog;
class QScreen;
class QWidget;

// Whether a window keeps the size it was given and shows all it holds: every visible button and field lies inside
// the window and inside each box that holds it (a box that scrolls may hold it beyond its edge in the directions
// it scrolls: then the box must lie inside), no page needs more room than the window has, and no list scrolls
// sideways.
namespace WindowFit {

// The desktop form's screen (1280 × 800) and, to its right, the phone form's (412 × 860).
inline constexpr QSize kDesktop{1280, 800};
inline constexpr QSize kPhone{412, 860};

// Gives the offscreen platform those two screens. Call before the application object exists.
void useFormScreens();
// The screen of that size (nullptr when the platform has none).
QScreen *screenSized(QSize size);

// What does not fit in `window`, which should be `size` large; empty when everything fits.
QStringList problems(const QWidget *window, QSize size);
// The one-line labels under `root` whose text is wider than they are: cut without an ellipsis.
QStringList cutTexts(const QWidget *root);
// What does not fit of an open dialog: the dialog on its screen, its buttons in it, and its one-line texts.
QStringList dialogProblems(const QDialog *dialog);
// The same checks for the widgets of `root` against the window `window` they show in.
QStringList contentProblems(const QWidget *root, const QWidget *window);

} // namespace WindowFit
