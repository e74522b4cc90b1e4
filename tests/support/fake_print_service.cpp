/*
 * Records each print request and its parent, waits if held, then answers or throws.
 */
#include "support/fake_print_service.h"

QCoro::Task<PrintOutcome> FakePrintService::printPdf(QWidget *parent, PrintRequest request) {
    requests.append(request);
    parents.append(parent);
    if (hold) {
        // A new completion for each held dialog, so an earlier release does not let this one
        // through.
        m_release.emplace();
        m_waiting = true;
        const Completion<bool> release = *m_release;
        co_await release;
        m_waiting = false;
    }
    // Read after the wait, so a test can choose the answer while the dialog is held.
    switch (answer) {
    case Answer::Accept:
        co_return PrintOutcome::Accepted;
    case Answer::Cancel:
        co_return PrintOutcome::Cancelled;
    case Answer::Fail:
        break;
    }
    throw PrintError(failure.toStdString());
}

void FakePrintService::release() {
    if (m_release)
        m_release->complete(true);
}

FakePrintService *FakePrintService::install() {
    auto service = std::make_unique<FakePrintService>();
    FakePrintService *raw = service.get();
    setPrintService(std::move(service));
    return raw;
}
