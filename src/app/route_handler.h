#pragma once

#include <QWidget>

// The home page of the root view. It always shows the session gate.
class RouteHandler : public QWidget {
    Q_OBJECT
public:
    explicit RouteHandler(QWidget *parent = nullptr);
};
