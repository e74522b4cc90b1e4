#pragma once

#include <Qt>

class QListView;
class QModelIndex;
class QString;

// A list of text rows for a window that may be narrow (the phone form): each row's text wraps at the list's
// width and the row is as tall as its lines, so no row is cut and nothing scrolls sideways; tapping a row leaves
// no highlighted row behind. `padding` is the rows' own inner padding, where a style sheet gives them one.
namespace WrappedRows {
void apply(QListView *list, int padding = 0);

// A row may hold each paragraph of its text (its lines as set) to a number of wrapped lines, the last ending in
// "…": a QVariantList of ints under this role, one per paragraph, 0 for no limit. The row's text stays whole.
inline constexpr int kParagraphLinesRole = Qt::UserRole + 100;

// The text a row of a list given `apply` draws at the list's present width.
QString shownText(const QListView *list, const QModelIndex &index);
} // namespace WrappedRows
