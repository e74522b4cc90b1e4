#pragma once

#include <QObject>

class QString;

// Every menu has a look of its own: white, dark entries, a light blue entry under the mouse, grey disabled
// entries. A style sheet set on a widget reaches the menus made as its children, the context menu Qt makes for a
// line edit or a text field among them: a page's "background: transparent" left the orders search box's menu
// black, its entries drawn black on black. A menu's own style sheet wins over every inherited one, so the one
// instance (installed on the application by Theme::apply) puts the look first in each menu's own sheet before
// it is shown, and again whenever code sets the sheet anew; rules a menu's code adds still apply after it.
class MenuLook : public QObject {
    Q_OBJECT
public:
    explicit MenuLook(QObject *parent = nullptr);
    // Installs the one filter on the application; further calls do nothing.
    static void install();
    // The look, as a style sheet.
    static QString styleSheet();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
