#include "platform/print_service.h"

#include "platform/ui/dialogs.h"

#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace {

class SystemPrintService final : public PrintService {
public:
    QCoro::Task<PrintOutcome> printPdf(QWidget *parent, PrintRequest request) override {
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(request.jobName);
        printer->setPageLayout(suggestedLayout());
        auto *dialog = new QPrintDialog(printer.get(), parent);
        dialog->setWindowTitle(request.jobName);
        const int code = co_await Dialogs::open(dialog);
        if (code != QDialog::Accepted)
            co_return PrintOutcome::Cancelled;

        if (printer->outputFormat() == QPrinter::PdfFormat) {
            QFile file(printer->outputFileName());
            if (!file.open(QIODevice::WriteOnly) || file.write(request.pdf) != request.pdf.size())
                throw PrintError(QStringLiteral("no se pudo escribir %1: %2")
                                     .arg(printer->outputFileName(), file.errorString())
                                     .toStdString());
            co_return PrintOutcome::Accepted;
        }
        // The paper offered by the dialog is not used: the page keeps the document's own size.
        printer->setFullPage(true);
        printer->setPageLayout(
            QPageLayout(QPageSize(request.pageSizePt, QPageSize::Point, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(printer.get()))
            throw PrintError("no se pudo abrir la impresora");
        if (request.paintPage)
            request.paintPage(painter, printer->resolution() / 72.0);
        if (!painter.end())
            throw PrintError("la impresora rechazó el documento");
        co_return PrintOutcome::Accepted;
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
        service = std::make_unique<SystemPrintService>();
    return *service;
}

void setPrintService(std::unique_ptr<PrintService> service) {
    installedPrintService() = std::move(service);
}
