#pragma once

#include <QObject>

// Where every dialog stands (the program's and Qt's own; Theme::apply installs the one instance on the
// application): it opens centred over its window (over the window's centre itself, whatever its size: Qt's own
// centring put one that nearly fills its window against an edge), and when it grows or shrinks while open (a
// dialog whose content arrives after it opened) it keeps its centre, so it never runs past its window's lower edge
// for having grown from where a small one was centred. It stays inside its window where it fits there, else inside
// its screen, and is never larger than the screen (its buttons stay within reach). On the phone form it is no
// wider than its window but a margin, where its contents allow.
class DialogPlacement : public QObject {
    Q_OBJECT
public:
    // What a phone's dialog leaves of its window's width on each side.
    static constexpr int kPhoneMargin = 10;

    explicit DialogPlacement(QObject *parent = nullptr);
    // Installs the one filter on the application; further calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
