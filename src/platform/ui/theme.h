#pragma once

class QApplication;
class QColor;
class QLocale;
class QString;

namespace Theme {
// The look of the whole program: the toolkit's Fusion style with the kit's hover look (KitStyle), a light grey page
// background, menus with a look of their own (MenuLook), texts from data shown as typed (PlainTexts), the
// toolkit's own texts (file and print dialogs, standard buttons, context menus) in Spanish from Qt's translations
// and the program's locale as the default one (so also what Qt takes from the locale: kinds of file, dates and
// sizes in file lists, see FileListLocale), dialogs held inside their window and screen (DialogPlacement), a font that
// is really installed, and the wheel guard (drop-downs, number and date fields take the wheel only with the focus).
// Calling it again changes nothing.
void apply(QApplication &app);

// The program's locale: Spanish as written in the United States, whose numbers have the decimal point (what Qt's
// own number fields show and read) and whose weeks start on Sunday. The program's own numbers do not depend on it:
// they are written with QString::number and Money, and read by their own parsers, never through a locale.
QLocale programLocale();

// The names calendars show: Spanish months and weekdays, weeks starting on Sunday (the program's locale).
QLocale calendarLocale();

// A style sheet for slim scroll bars without arrows: a rounded `handle` (lighter while hovered) on a transparent
// track, for scroll areas over coloured or dark backgrounds where the toolkit's grey bars stand out.
QString slimScrollBars(const QColor &handle, const QColor &hover);

// The program's one drop-down look, as a style sheet: a white box with rounded corners and a `frame` border
// `width` px wide (blue while focused), the chevron of assets/icons/chevron_down.svg in place of the style's
// boxed arrow, and grey while disabled; its open list dark text on white, the entry under the pointer or reached by
// a typed letter dark blue on light blue. The plain form has a thin blue-grey frame.
QString dropDown();
QString dropDown(const QColor &frame, int width);
} // namespace Theme
