#pragma once

#include "platform/fallo_propio.h"
#include <QByteArray>
#include <QPageLayout>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <utility>

class QPainter;
class QWidget;

// A built document on its way to the system print dialog.
struct PrintRequest {
    PrintRequest(QString name, QString dialogTitle)
        : jobName(std::move(name))
        , title(std::move(dialogTitle)) {}
    // The job's name: what the print queue shows and, printed to a file, the file's suggested name. Each print
    // gives its own (the receipt and the label the system's "Document").
    QString jobName;
    // The print dialog's title, in the user's words ("Imprimir Recibo"): a job name like "Document" is no title.
    QString title;
    QByteArray pdf;    // the saved document, handed on unchanged
    QSizeF pageSizePt; // the document's own page size
    // Draws the page for printers that take no PDF: the painter's device units, `unitsPerPoint` of them per point.
    std::function<void(QPainter &painter, qreal unitsPerPoint)> paintPage;
};

enum class PrintOutcome {
    Accepted,  // the dialog was confirmed and the document went to the printer or the file
    Cancelled, // the user closed the dialog
};

// Printing failed (no printer, the output file could not be written). what() is the reason.
class PrintError : public FalloPropio {
public:
    using FalloPropio::FalloPropio;
};

// The system print dialog. The real one shows QPrintDialog over a QPrinter that suggests A4 with margins of
// 2 cm; whatever paper the user picks, the document keeps its own page size: a PDF file printer receives the
// bytes as they are, a real printer the page drawn at its own size. Tests install a fake.
class PrintService {
public:
    virtual ~PrintService() = default;
    // Throws PrintError when printing fails.
    virtual QCoro::Task<PrintOutcome> printPdf(QWidget *parent, PrintRequest request) = 0;

    // The layout the dialog suggests: A4 portrait, margins of 2 cm.
    static QPageLayout suggestedLayout();
};

PrintService &printService();
void setPrintService(std::unique_ptr<PrintService> service);
