#pragma once

#include <QObject>

// Qt's file dialogs (the pickers', and the one the print dialog opens for a file) list sizes and dates in the
// system's own locale, whatever the program's: "16 Dec 2025" under an English or unset system. The one instance
// (installed on the application by Theme::apply) gives each such dialog, before it is first shown, a view of its
// list that writes them in the program's locale (Theme::programLocale), and columns wide enough for them. The kinds
// of file ("imagen PNG") follow the program's locale already.
class FileListLocale : public QObject {
    Q_OBJECT
public:
    explicit FileListLocale(QObject *parent = nullptr);
    // Installs the one filter on the application; further calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
