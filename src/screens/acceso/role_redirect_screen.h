#pragma once

#include "platform/ui/page_task.h"

#include <QWidget>

#include <optional>

class QStackedWidget;
class QLabel;

// Shows a short access check and opens the start page of the signed-in user's role by replacing itself; for a
// role this form of the program does not serve it shows a wrong-form panel with a way back and a sign-out.
class RoleRedirectScreen : public QWidget {
    Q_OBJECT
public:
    RoleRedirectScreen(QString userRole, QString userName, std::optional<QString> userEmail, QWidget *parent = nullptr);

    QString userRole() const { return m_userRole; }
    QString userName() const { return m_userName; }
    bool isLoading() const { return m_loading; }
    // Whether the role conflicts with this form of the program.
    static bool roleConflicts(const QString &role);

private:
    PageTask<> _handleRoleRedirect();
    PageTask<> _redirectToCorrectPlatform();
    void _backToLogin();
    PageTask<> _logout();
    void setLoading(bool loading);
    QWidget *_buildCorrectAccess();
    QWidget *_buildWrongFormPanel(const QString &icon, const QString &title, const QString &explanation);

    QString m_userRole;
    QString m_userName;
    std::optional<QString> m_userEmail;
    bool m_loading = true;
    bool m_redirected = false;
    QStackedWidget *m_body;
    QWidget *m_loadingPanel;
    QWidget *m_resultPanel;
};
