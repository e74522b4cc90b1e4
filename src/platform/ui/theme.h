#pragma once

class QApplication;
class QColor;
class QLocale;
class QString;

namespace Theme {
// The look of the whole program: the toolkit's Fusion style with the kit's hover look (KitStyle), a light grey page
// background, menus with a look of their own (MenuLook), texts from data shown as typed (PlainTexts), the
// toolkit's own texts (file and print dialogs, standard buttons, context menus) in Spanish from Qt's translations
// while numbers keep the English (United States) form, a font that is really installed, and the wheel guard
// (drop-downs, number and date fields take the wheel only with the focus). Calling it again changes nothing.
void apply(QApplication &app);

// The names calendars show: Spanish months and weekdays, weeks starting on Sunday.
QLocale calendarLocale();

// A style sheet for slim scroll bars without arrows: a rounded `handle` (lighter while hovered) on a transparent
// track, for scroll areas over coloured or dark backgrounds where the toolkit's grey bars stand out.
QString slimScrollBars(const QColor &handle, const QColor &hover);

// The program's one drop-down look, as a style sheet: a white box with rounded corners and a `frame` border
// `width` px wide (blue while focused), the chevron of assets/icons/chevron_down.svg in place of the style's
// boxed arrow, and grey while disabled. The plain form has a thin blue-grey frame.
QString dropDown();
QString dropDown(const QColor &frame, int width);
} // namespace Theme
