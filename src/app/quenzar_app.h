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

private:
    NavigatorHost *m_host;
};
