#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <qcoro/qcorotask.h>

// The session gate: the program's first page. It restores the stored session (refreshing an expired one),
// follows the authentication changes, and shows the sign-in page or, for a user with a `usuarios` row, the
// role routing page.
class AuthWrapper : public QWidget {
    Q_OBJECT
public:
    explicit AuthWrapper(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSignedIn() const { return m_signedIn; }
    QString userRole() const { return m_userRole; }
    QWidget *currentChild() const { return m_child; }

private:
    QCoro::Task<void> _checkAuthState();
    QCoro::Task<void> _loadUserRole(QString authUserId);
    void setSignedOut();
    void showState();

    bool m_loading = true;
    bool m_signedIn = false;
    QString m_userRole;
    QString m_userName;
    std::optional<QString> m_userEmail;
    QPointer<QWidget> m_child;
};
