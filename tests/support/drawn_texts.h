#pragma once

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

// The texts a window draws, as it draws them: its widgets are painted once onto a device that keeps every run of
// text with the widget that drew it (a list's viewport for what its delegate draws), where it lies and what of it
// that widget shows (its own rect and its painter's clip), and every opaque area painted after it. What a user
// reads is what is drawn: a label given no width is never painted, a delegate that elides into a cell of no width
// draws nothing, a text past its widget's edge is clipped away, and a later sibling painted over a text hides it.
namespace DrawnTexts {

struct Run {
    QPointer<QWidget> widget; // the widget whose paint drew it
    QString text;
    QRectF rect;    // where the whole run lies, in the root's coordinates
    QRectF painted; // the part of it its painter's clip lets through
    QRectF shown;   // the part of it inside its widget and its painter's clip
    int order = 0;
};

// An area painted opaque (a fill, a picture or a text), in paint order with the runs.
struct Cover {
    QPointer<QWidget> widget;
    QRectF rect; // in the root's coordinates, inside its widget and its painter's clip
    int order = 0;
    bool picture = false; // a pixmap or an image (an icon, a badge's picture), not a fill or a text
};

struct Picture {
    QList<Run> runs;
    QList<Cover> covers;
};

// Paints `root` and what it holds (not other windows) and keeps what is drawn. Effects that would paint a widget
// into a picture of its own first (a drop shadow) are switched off while it paints, and back on.
Picture record(QWidget *root);

// The lines of text `of` and the widgets it holds draw in `picture`, each widget's lines apart (its runs on one line
// joined left to right), all of them top to bottom; only what shows inside each widget.
QStringList lines(const Picture &picture, const QWidget *of);

// The texts under `root` that are not seen, each named with its widget and its text: a label, a button or a cell of a
// list or table whose text is not empty and that shows less than its first letters (given no room, or eliding to
// "…" alone); a run drawn outside its widget, or cut at an edge (its own, its painter's clip's, or a box's that holds
// it and does not scroll that way) without "…"; a text painted over by another widget.
QStringList unseen(QWidget *root);

} // namespace DrawnTexts
