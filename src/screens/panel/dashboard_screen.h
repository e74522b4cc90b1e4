#pragma once

#include <QWidget>

// The company administrator's start page: the orders table in the content card of the administrator shell,
// with "Órdenes" selected.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit DashboardScreen(QWidget *parent = nullptr);

private:
    // The content card holding the orders table.
    QWidget *_getSelectedContent();
};
