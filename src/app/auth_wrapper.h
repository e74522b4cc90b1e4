#pragma once

#include "platform/ui/page_task.h"

#include <QPointer>
#include <QWidget>

#include <optional>

// The session gate: the program's first page. It restores the stored session (refreshing an expired one),
// follows the authentication changes, and shows the sign-in page or, for a user with a `usuarios` row, the
// role routing page.
//
// After a sign-in typed on its sign-in page, that page alone decides where the user goes (routing page, company-
// suspended page, platform dashboard, or a refusal dialog and a sign-out); the gate does not replace it meanwhile.
class AuthWrapper : public QWidget {
    Q_OBJECT
public:
    explicit AuthWrapper(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSignedIn() const { return m_signedIn; }
    QString userRole() const { return m_userRole; }
    QWidget *currentChild() const { return m_child; }

private:
    PageTask<> _checkAuthState();
    PageTask<> _loadUserRole(QString authUserId);
    // True while the sign-in page shown here is carrying out a sign-in of its own: it then routes the user (or
    // refuses him) itself, and the gate leaves it in place.
    bool signInPageIsRouting() const;
    void setSignedOut();
    void showState();

    bool m_loading = true;
    bool m_signedIn = false;
    QString m_userRole;
    QString m_userName;
    std::optional<QString> m_userEmail;
    QPointer<QWidget> m_child;
};
