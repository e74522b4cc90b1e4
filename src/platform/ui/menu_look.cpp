/*
 * Puts one fixed style sheet in front of each QMenu's own, using an event filter on the
 * application. The filter acts when a menu is polished or its style changes, and passes every
 * event on.
 */
#include "platform/ui/menu_look.h"

#include "platform/ui/app_filter.h"

#include <QEvent>
#include <QMenu>

MenuLook::MenuLook(QObject *parent)
    : QObject(parent) {}

void MenuLook::install() {
    installAppFilterOnce<MenuLook>();
}

QString MenuLook::styleSheet() {
    return QStringLiteral("QMenu { background: white; color: #212121; border: 1px solid #BDBDBD; padding: 4px 0; }"
                          " QMenu::item { background: transparent; color: #212121; padding: 6px 32px 6px 12px; }"
                          " QMenu::item:selected { background: #E3F2FD; color: #0D47A1; }"
                          " QMenu::item:disabled { color: #9E9E9E; }"
                          " QMenu::separator { height: 1px; background: #E0E0E0; margin: 4px 8px; }\n");
}

bool MenuLook::eventFilter(QObject *watched, QEvent *event) {
    // The sheet set here sends StyleChange again, and then starts with the look.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
        // An application filter sees the events of all kinds of objects, so the cast picks out the
        // menus.
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            static const QString look = styleSheet();
            // Without this test each setStyleSheet would set off the next through StyleChange,
            // without end.
            if (!menu->styleSheet().startsWith(look))
                menu->setStyleSheet(look + menu->styleSheet());
        }
    }
    return false;
}
