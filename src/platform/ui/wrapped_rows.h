#pragma once

class QListView;

// A list of text rows for a window that may be narrow (the phone form): each row's text wraps at the list's
// width and the row is as tall as its lines, so no row is cut and nothing scrolls sideways; tapping a row leaves
// no highlighted row behind. `padding` is the rows' own inner padding, where a style sheet gives them one.
namespace WrappedRows {
void apply(QListView *list, int padding = 0);
}
