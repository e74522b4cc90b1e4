#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// What the program's own widgets show as text, read for what no user of this Spanish program should meet: an English
// word the program wrote, and an "&" shown wrong — taken by a button, tab, group or menu entry for a shortcut marker
// (a company "Pérez & Hijos" on a check box reads "Pérez  Hijos" with the space underlined), or shown escaped
// ("&amp;"). Qt's own dialogs are read by support/toolkit_texts.h instead.
namespace ShownTexts {

struct Shown {
    QString text;
    QString where;        // the widget that shows it, named
    bool marksShortcut{}; // the widget reads a lone "&" as the marker of a shortcut's letter
};

// Every text shown under `root` in its window: labels, buttons, tabs, group titles, window titles, tool tips, fields'
// placeholders, drop-down entries, the rows on screen of lists and tables and their column titles.
QList<Shown> of(const QWidget *root);

// The shown texts under `root` that hold a word of English.
QStringList englishWords(const QWidget *root);
// The shown texts under `root` whose "&" is lost to a shortcut marker or shown escaped.
QStringList ampersands(const QWidget *root);

} // namespace ShownTexts
