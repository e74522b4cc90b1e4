#pragma once

#include <QObject>

class QString;

// Every text from data shows as typed, whatever widget it sits on. The one instance filters the whole application
// (Theme::apply installs it):
// - a label left at Qt's default (AutoText) becomes Qt::PlainText before it is first shown: AutoText renders a text
//   that looks like markup, so a name typed as "<b>x</b>" or "<a href=…>" by one user would become bold text or a
//   link on another user's page. A label that draws markup of its own says so with setTextFormat(Qt::RichText) and
//   escapes every text from data it puts in (QString::toHtmlEscaped);
// - on buttons, check boxes, radio buttons, tabs and menu entries an "&" is a character, not a shortcut marker: a
//   company named "Envíos A&B" shows so, not as "Envíos AB" with Alt+B as its shortcut. The program's own texts
//   use no shortcut markers, so every text such a widget is given is escaped ("&" → "&&") once, as it is shown
//   and whenever it changes. Qt's own dialogs and the edit menus Qt builds keep their markers: Qt makes those on
//   its fields (line edits, also inside number, date and editable drop-down fields; labels that show links, over
//   a link), on the viewport of its multi-line fields and on scroll bars, unnamed, so they are known by where they
//   are made.
class PlainTexts : public QObject {
    Q_OBJECT
public:
    explicit PlainTexts(QObject *parent = nullptr);
    // Installs the one filter on the application; further calls do nothing.
    static void install();
    // `text` as a button, tab or menu entry must be given it to show it as typed.
    static QString literal(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
