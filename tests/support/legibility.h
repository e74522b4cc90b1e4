#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <utility>

class QAbstractButton;
class QComboBox;
class QMenu;
class QWidget;

// Whether what the kit draws can be read as the screen shows it: the context menus of text fields and the icons of
// buttons under the mouse.
namespace Legibility {

// The contrast of two colours as the web's accessibility rules measure it (1 = none, 21 = black on white).
double contrast(const QColor &a, const QColor &b);
// The largest contrast between two pixels of `rect` in `image`: a drawing that vanished into its background has
// little.
double spread(const QImage &image, const QRect &rect);

// The text fields (line edits, text and number fields) shown under `root`, in its window.
QList<QWidget *> textFields(const QWidget *root);
// The buttons shown under `root`, in its window, that show an icon and no text.
QList<QAbstractButton *> iconButtons(const QWidget *root);

// How a context menu is asked for: the keyboard's menu key, or a right click on the middle of the field (which
// reaches the widget there, a multi-line field's viewport).
enum class MenuBy { Keyboard, RightClick };
// Opens the context menu of `field`, runs `check` on it while it is open and painted, and closes it (unless
// `check` closed it, as choosing an entry does). False when the field opened none.
[[nodiscard]] bool withContextMenu(QWidget *field, const std::function<void(QMenu *)> &check,
                                   MenuBy by = MenuBy::Keyboard);
// The menu as the screen shows it (what its window's buffer holds).
QImage onScreen(QMenu *menu);
// Every enabled entry of the open `menu` whose text does not stand out from the background it is drawn on.
QStringList menuProblems(QMenu *menu);
// Every entry of `menu` that shows an "&": in the edit menus Qt builds, a marker shown as a character ("&Copiar")
// rather than as the shortcut it is.
QStringList shownMarkers(QMenu *menu);
// Both for the context menu of `field`, named after the field, with text on the clipboard (so that "Pegar" is
// enabled). With QUENZAR_SCREENSHOT_DIR set, the menu's picture is saved there as "menu_<field>.png".
QStringList contextMenuProblems(QWidget *field);

// The contrast of the icon of `button` with what lies around it, as its window shows it: with the mouse away and
// with the mouse over it.
struct IconContrast {
    double plain = 0;
    double hovered = 0;
};
IconContrast iconContrast(QAbstractButton *button);
// Whether an icon whose contrast was `plain` still shows at `now`: it keeps most of it, or enough to read.
bool stillShows(double plain, double now);
// What is wrong with the icon of `button` under the mouse: it vanishes into the hover's background.
QStringList hoveredIconProblems(QAbstractButton *button);

// Whether `rect` of `image` shows text: pixels that stand out from its background, spread over several rows and
// columns (a frame's line alone is not text).
bool showsInk(const QImage &image, const QRect &rect);
// The entries of the open list of `combo` that are drawn without their text, in any of the states an entry is drawn
// in: plain, under the pointer, and reached by a typed letter. Opens the list, hovers and types over its shown
// entries, and closes it.
QStringList dropDownProblems(QComboBox *combo);

// Checks each text field's context menu, each icon button's hover and each drop-down's list under `root` once per
// widget (a button again when it shows another icon: an edit action that became a save action).
class Checker {
public:
    QStringList check(const QWidget *root);

private:
    QList<std::pair<QPointer<QWidget>, qint64>> m_seen;
};

} // namespace Legibility
