/*
 * Fills itself with one AuthWrapper, without margins, so the gate covers the whole page.
 */
#include "app/route_handler.h"

#include "app/auth_wrapper.h"

#include <QVBoxLayout>

RouteHandler::RouteHandler(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("RouteHandler"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AuthWrapper(this));
}
