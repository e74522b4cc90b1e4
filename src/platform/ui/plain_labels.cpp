/*
 * Switches labels from Qt::AutoText to Qt::PlainText as Qt polishes them, through one filter owned
 * by the application.
 */
#include "platform/ui/plain_labels.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

PlainLabels::PlainLabels(QObject *parent)
    : QObject(parent) {}

void PlainLabels::install() {
    auto *app = qApp;
    // Before the QApplication exists this installs nothing, silently; afterwards an earlier filter
    // is found as its direct child.
    if (!app || app->findChild<PlainLabels *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new PlainLabels(app));
}

bool PlainLabels::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Polish) {
        if (auto *label = qobject_cast<QLabel *>(watched); label && label->textFormat() == Qt::AutoText)
            label->setTextFormat(Qt::PlainText);
    }
    // Returning false lets the polished widget still receive the event.
    return false;
}
