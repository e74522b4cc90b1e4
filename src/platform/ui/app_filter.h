#pragma once

#include <QApplication>

// Puts one `Filter` (a QObject made with its parent) on the application's events, once however often it is asked.
template <typename Filter> void installAppFilterOnce() {
    auto *app = qApp;
    if (!app || app->findChild<Filter *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new Filter(app));
}
