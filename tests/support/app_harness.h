#pragma once

#include "platform/ui/navigator.h"

#include <QString>
#include <QWidget>

// A window with the program's page stack, for driving pages through their widgets the way a user would.
class AppHarness {
public:
    AppHarness();
    ~AppHarness();

    // Makes `page` the first page of the stack (the way start-up or a logout shows a page).
    void start(QWidget *page);
    Navigator *navigator() const { return m_host->navigator(); }
    QWidget *window() const { return m_host; }
    QWidget *current() const { return navigator()->current(); }
    QString currentName() const;
    // The page on top, or the widget shown inside the session gate when the gate is on top.
    template <typename T> T *find() const { return m_host->findChild<T *>(); }

private:
    NavigatorHost *m_host;
};

// Points the process client at the test backend and starts it with no stored session (the state of a first
// start of the program). Returns false (with the reason in `problem`) when the backend fixture is missing.
bool freshBackendClient(QString *problem = nullptr);
// The start of each test of a desktop page: the desktop form, a fake credential store and freshBackendClient()
// (a missing backend fixture fails the test).
void prepararEscritorio();
// Signs the process client in; true on success.
[[nodiscard]] bool signInClient(const QString &email, const QString &password);
