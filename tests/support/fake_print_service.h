#pragma once

#include "platform/completion.h"
#include "platform/print_service.h"

#include <QList>

// Records what was handed to the print dialog and answers as told: accepted, cancelled or failed. With `hold`
// the dialog stays "open" until release() is called.
class FakePrintService final : public PrintService {
public:
    enum class Answer { Accept, Cancel, Fail };

    Answer answer = Answer::Accept;
    QString failure = QStringLiteral("no hay impresora");
    bool hold = false;
    QList<PrintRequest> requests;
    QList<QWidget *> parents;

    QCoro::Task<PrintOutcome> printPdf(QWidget *parent, PrintRequest request) override;
    // Lets a held dialog answer.
    void release();
    bool waiting() const { return m_waiting; }

    // Installs a new fake as the process's print service and returns it (owned by the process).
    static FakePrintService *install();

private:
    std::optional<Completion<bool>> m_release;
    bool m_waiting = false;
};
