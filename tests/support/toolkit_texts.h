#pragma once

#include <QStringList>

#include <functional>

class QDialog;
class QFileDialog;
class QWidget;

// Whether Qt's own dialogs speak the program's language as the user sees them: which of Qt's texts a dialog shows
// untranslated, and whether its file list names kinds of file and dates in Spanish.
namespace ToolkitTexts {

// Starts noting every text Qt asks its translators for (once; call after the theme is applied).
void listen();

// The texts shown in `root` (its window title, labels, buttons, group titles, tabs, the current entry of its
// drop-downs, its lists' column titles) that are one of Qt's own texts left in English: asked of the translators
// since listen() and answered by none. Names that read the same in Spanish (paper sizes, units, "Color") are not
// counted.
QStringList english(const QWidget *root);

// What the file list of `dialog` shows in English or in another form than the program's, or does not show whole:
// each file's kind, the date it changed and its size, and any of them cut in its column. The dialog shows its
// detailed list while this looks.
QStringList fileListProblems(QFileDialog *dialog);

// Opens the window of Qt's print dialog `dialog` that its "Propiedades" button opens, runs `check` on it while it
// is shown, and closes it. False when none opened, or it never showed.
[[nodiscard]] bool withPrintProperties(QDialog *dialog, const std::function<void(QDialog *)> &check);

} // namespace ToolkitTexts
