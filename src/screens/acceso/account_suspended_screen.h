#pragma once

#include "platform/ui/page_task.h"

#include <QWidget>

// Shown to a signed-in user whose company has been deactivated: the support address and the sign-out, the only
// way on.
class AccountSuspendedScreen : public QWidget {
    Q_OBJECT
public:
    explicit AccountSuspendedScreen(QWidget *parent = nullptr);

private:
    PageTask<> cerrarSesion();
    class QPushButton *m_logout;
};
