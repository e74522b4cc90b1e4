#pragma once

#include <QWidget>

class Navigator;
class NavigatorHost;

// The root view: the program's window, whose page stack starts with RouteHandler.
class QuenzarApp : public QWidget {
    Q_OBJECT
public:
    explicit QuenzarApp(QWidget *parent = nullptr);
    Navigator *navigator() const;
    // Shows the window inside its screen's free area, the window system's frame included: the form's size where
    // the screen has room for it, else as much as it has (a 1280 × 800 window reached 32 px past a 1366 × 768
    // laptop's screen).
    void showInsideScreen();

private:
    NavigatorHost *m_host;
};
