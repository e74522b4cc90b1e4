#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

// Shown to a signed-in user whose company has been deactivated: the support address and the sign-out, the only
// way on.
class AccountSuspendedScreen : public QWidget {
    Q_OBJECT
public:
    explicit AccountSuspendedScreen(QWidget *parent = nullptr);

private:
    QCoro::Task<void> cerrarSesion();
    class QPushButton *m_logout;
};
