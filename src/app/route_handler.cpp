#include "app/route_handler.h"

#include <QVBoxLayout>

RouteHandler::RouteHandler(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("RouteHandler"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The session gate takes this place once it exists; until then the home is empty.
    layout->addStretch();
}
