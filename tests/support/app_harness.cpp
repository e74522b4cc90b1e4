/*
 * Shows a page stack in a window of its own and gets the process's backend client ready for the
 * pages in it. start() replaces whatever the stack held, and currentName() reads the page now on
 * top. freshBackendClient() has to come before signInClient(), which signs in whichever client
 * supabase() returns at that moment.
 */
#include "support/app_harness.h"

#include "platform/app_form.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "support/fake_platform.h"
#include "support/test_backend.h"

#include <QTest>

#include <qcoro/qcorotask.h>

AppHarness::AppHarness()
    : m_host(new NavigatorHost) {
    m_host->resize(1100, 800);
    m_host->show();
}

AppHarness::~AppHarness() {
    delete m_host;
}

void AppHarness::start(QWidget *page) {
    navigator()->pushAndRemoveAll(page, Transition::None);
}

QString AppHarness::currentName() const {
    QWidget *page = current();
    return page ? page->objectName() : QString();
}

namespace {
// Takes its strings by value so the coroutine's frame keeps its own copies across the co_await.
// Whatever is thrown becomes false, so the reason for a refusal is lost here.
QCoro::Task<bool> signInTask(QString email, QString password) {
    try {
        co_await supabase().auth().signInWithPassword(email, password);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> initializedTask() {
    try {
        co_await supabase().auth().initialized();
    } catch (...) {
    }
}
} // namespace

bool freshBackendClient(QString *problem) {
    TestBackend &backend = TestBackend::instance();
    if (!backend.available()) {
        if (problem)
            *problem = backend.problem();
        return false;
    }
    backend.applySettings();
    {
        // This client exists only to tell the storage key. The key must be removed before
        // initialize(), or the process client could start with the session an earlier test stored.
        SupabaseClientOptions probeOptions;
        probeOptions.persistSession = false;
        probeOptions.autoRefreshToken = false;
        SupabaseClient probe(settings().backendUrl, settings().anonKey, probeOptions);
        preferences().remove(probe.auth().storageKey());
    }
    SupabaseClient::initialize(settings().backendUrl, settings().anonKey);
    QCoro::waitFor(initializedTask());
    return true;
}

void prepararEscritorio() {
    setAppForm(AppForm::Desktop);
    FakeCredentialStore::install();
    QString problem;
    QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
}

bool signInClient(const QString &email, const QString &password) {
    return QCoro::waitFor(signInTask(email, password));
}
