/*
 * Gives the process its print service, created on the first request from extraParts() when that is
 * non-null, otherwise one whose prints all fail. setPrintService() replaces it, and passing null
 * brings the default back on the next request.
 */
#include "platform/print_service.h"

#include "platform/extra_parts.h"

#include <algorithm>

namespace {

// Without the module: every print fails and says why.
class MissingPrintService final : public PrintService {
public:
    QCoro::Task<PrintOutcome> printPdf(QWidget *, PrintRequest) override {
        throw PrintError("no se pudo cargar la impresión en este equipo");
        // Not reached, but it makes this a coroutine, so the PrintError goes to whoever awaits the
        // task.
        co_return PrintOutcome::Cancelled;
    }
};

std::unique_ptr<PrintService> &installedPrintService() {
    static std::unique_ptr<PrintService> service;
    return service;
}

} // namespace

QPageLayout PrintService::suggestedLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                       QPageLayout::Millimeter);
}

PrintService &printService() {
    auto &service = installedPrintService();
    if (!service)
        service = extraParts() ? extraParts()->printService() : std::make_unique<MissingPrintService>();
    return *service;
}

void setPrintService(std::unique_ptr<PrintService> service) {
    installedPrintService() = std::move(service);
}
