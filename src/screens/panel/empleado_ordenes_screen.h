#pragma once

#include <QWidget>

// An employee's start page: the orders table inside the administrator shell, without the content card, so no
// menu entry is selected.
class EmpleadoOrdenesScreen : public QWidget {
    Q_OBJECT
public:
    explicit EmpleadoOrdenesScreen(QWidget *parent = nullptr);
};
