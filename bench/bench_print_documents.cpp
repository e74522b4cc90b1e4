// Building one package label PDF and one receipt PDF through the document tree (layout, drawing, saving), versus
// drawing the same page content with a bare QPdfWriter and QPainter at fixed, hand-measured places. Both get the
// same pictures (QR codes, logo) ready made. Prints the median time of each over many runs, the two taken in turns,
// and their ratios (goal: at most 1.5; the receipt at most 1.2, as the label).
//
//   bench_print_documents [RUNS]     (default 200)
//   bench_print_documents --write DIR   writes the two documents as DIR/label.pdf and DIR/receipt.pdf and stops
//                                       (to compare what they draw before and after a change)
#include "models/orden.h"
#include "platform/pdf/document.h"
#include "platform/qr_code.h"
#include "widgets/ordenes/etiqueta_paquete.h"
#include "widgets/ordenes/recibo_documento.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// At 72 × 10 = 720 units per inch, one unit is a tenth of a point, so a pen of width `kUnits`
// draws a one-point line.
constexpr int kUnits = 10; // device units per point, as the document tree uses

// Hinting is off so that glyph widths are not fitted to a pixel grid, and merging is off so that
// no other font steps in for a missing glyph.
QFont fuente(qreal size, bool bold = false, bool italic = false) {
    QFont f(Doc::fontFamily());
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

// A bare writer on a buffer with the page size in points.
struct Bare {
    // The order of the members matters: they are destroyed from last to first, so the painter goes
    // before the writer it paints on, and the writer before the buffer and bytes it writes to.
    QByteArray bytes;
    QBuffer buffer{&bytes};
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    Bare(QSizeF size) {
        buffer.open(QIODevice::WriteOnly);
        writer = std::make_unique<QPdfWriter>(&buffer);
        writer->setResolution(72 * kUnits);
        // The size, the resolution and the layout have to be set before `painter.begin`, which
        // opens the first page. `ExactMatch` keeps Qt from swapping in a standard size that is
        // merely close, and the empty margins put the origin at the corner of the sheet, so the
        // places below count from the paper edge.
        writer->setPageLayout(QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                          QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
        painter.begin(writer.get());
    }
    // Takes points and answers device units: a box 68 by 16 points becomes 680 by 160 units. The
    // text helpers scale their own places, so callers stay in points throughout.
    QRectF r(qreal x, qreal y, qreal w, qreal h) const {
        return QRectF(x * kUnits, y * kUnits, w * kUnits, h * kUnits);
    }
    // Text centred on `cx` with its top at `y`; answers the line height.
    qreal centred(const QString &text, const QFont &font, qreal cx, qreal y, const QColor &color = Qt::black) {
        painter.setFont(font);
        painter.setPen(color);
        // The metrics are taken for the writer, not the screen, so `w` and the ascent are already
        // in device units and must not be multiplied by `kUnits`.
        const QFontMetricsF m(font, writer.get());
        const qreal w = m.horizontalAdvance(text);
        // `drawText` places the baseline, so the ascent is added to turn the wanted top of the
        // line into it.
        painter.drawText(QPointF(cx * kUnits - w / 2, y * kUnits + m.ascent()), text);
        return (m.ascent() + m.descent()) / kUnits;
    }
    // The height answered is ascent plus descent in points, without line spacing. Callers add
    // their own gap, which is how the running `y` moves down the page.
    qreal left(const QString &text, const QFont &font, qreal x, qreal y, const QColor &color = Qt::black) {
        painter.setFont(font);
        painter.setPen(color);
        const QFontMetricsF m(font, writer.get());
        painter.drawText(QPointF(x * kUnits, y * kUnits + m.ascent()), text);
        return (m.ascent() + m.descent()) / kUnits;
    }
    // `x` is the right edge: the text width is turned back into points and subtracted, and `left`
    // does the drawing.
    qreal right(const QString &text, const QFont &font, qreal x, qreal y, const QColor &color = Qt::black) {
        painter.setFont(font);
        const QFontMetricsF m(font, writer.get());
        return left(text, font, x - m.horizontalAdvance(text) / kUnits, y, color);
    }
    // The painter has to end first, since that completes the PDF in the buffer; only then are the
    // bytes whole. Nothing can be drawn on this object afterwards.
    QByteArray finish() {
        painter.end();
        writer.reset();
        return bytes;
    }
};

// `y` is the top of the next item in points from the top of a 4 by 6 inch page. The logo takes
// 10.8 to 60.8, and adding 54 leaves a gap of 4 before the name at 64.8. The order must have a
// courier and a phone, because both are dereferenced.
QByteArray bareLabel(const Orden &o, const QImage &qr, const QImage &logo) {
    Bare b(QSizeF(288, 432));
    QPainter &p = b.painter;
    p.setRenderHint(QPainter::Antialiasing);
    qreal y = 10.8;
    p.drawImage(b.r(119, y, 50, 50), logo);
    y += 54;
    y += b.centred(QStringLiteral("Envíos Caribe Express"), fuente(10, true), 144, y) + 4;
    y += b.centred(QStringLiteral("#") + o.numeroOrden, fuente(10, true), 144, y) + 4;
    // Each text helper replaces the painter's pen with a plain colour, so an outline needs its pen
    // set again right before it is drawn.
    p.setPen(QPen(Qt::black, kUnits));
    p.drawRoundedRect(b.r(110, y, 68, 16), 3 * kUnits, 3 * kUnits);
    // The height answered is dropped here: the next step of 20 comes from the box, 16 high plus a
    // gap of 4.
    b.centred(QStringLiteral("Bultos: 3"), fuente(10, true), 144, y + 2);
    y += 20;
    y += b.centred(QStringLiteral("Rep: ") + *o.repartidor, fuente(8), 144, y) + 4;
    y += 20;
    p.setPen(QPen(Qt::black, 2 * kUnits));
    // The outline is 2 points wide and centred on the rectangle's edge, so it reaches 1 point
    // inwards, from 55 to 56. The code starts at 56 and is 176 wide, which fills the frame exactly
    // without being covered by it.
    p.drawRect(b.r(55, y, 178, 178));
    // Keeps the code from being stored with lossy compression, which would smear the edges of its
    // modules. It is set after the logo was drawn, so it affects the code alone.
    p.setRenderHint(QPainter::LosslessImageRendering);
    p.drawImage(b.r(56, y + 1, 176, 176), qr);
    y += 200;
    p.fillRect(b.r(10.8, y, 266.4, 1), Qt::black);
    y += 7;
    // The grey panel has a fixed height and is painted before its text, which would otherwise be
    // hidden under it.
    p.fillRect(b.r(10.8, y, 266.4, 60), QColor(0xE0, 0xE0, 0xE0));
    y += 4;
    y += b.left(QStringLiteral("PARA:"), fuente(7, true), 14.8, y) + 1;
    y += b.left(o.receptor.toUpper(), fuente(9, true), 14.8, y) + 1;
    y += b.left(QStringLiteral("Tel: ") + *o.telefonoDestinatario, fuente(7), 14.8, y) + 1;
    y += b.left(o.direccionDestino, fuente(7), 14.8, y) + 1;
    b.left(QStringLiteral("Plaza, La Habana"), fuente(7, true), 14.8, y);
    // The print date sits at a fixed height near the bottom of the 432-point page, whatever `y`
    // has reached.
    b.centred(QStringLiteral("Impreso: 02/03/2026"), fuente(5), 144, 415);
    return b.finish();
}

// Works down the page with a running `y` like `bareLabel`, on an A4 sheet in points. The content
// is 515 wide from 40 to 555, which leaves 40 on either side, and centred text uses 297 as its
// axis.
QByteArray bareReceipt(const Orden &o, const QImage &qr) {
    Bare b(QSizeF(595, 842));
    QPainter &p = b.painter;
    p.setRenderHint(QPainter::Antialiasing);
    qreal y = 40;
    // Without this the filled square would get an outline. The next text helper sets a pen again.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0xE0, 0xE0));
    p.drawRoundedRect(b.r(267, y, 60, 60), 6 * kUnits, 6 * kUnits);
    b.centred(QStringLiteral("E"), fuente(24, true), 297, y + 16);
    y += 68;
    y += b.centred(QStringLiteral("Envíos Caribe"), fuente(18, true), 297, y) + 6;
    y += b.centred(QStringLiteral("Gracias por preferir a Envíos Caribe la agencia más rápida en envíos a Cuba,"),
                   fuente(10, false, true), 297, y, QColor(0x61, 0x61, 0x61));
    y += b.centred(QStringLiteral("en nuestras manos tu paquete llega volando!!"), fuente(10, false, true), 297, y,
                   QColor(0x61, 0x61, 0x61)) +
         6;
    y += b.centred(QStringLiteral("RECIBO DE ENVÍO"), fuente(14), 297, y) + 12;
    p.fillRect(b.r(40, y, 515, 1), QColor(0xBD, 0xBD, 0xBD));
    y += 13;
    const QList<QPair<QString, QString>> rows = {{"Orden:", "#" + o.numeroOrden},
                                                 {"Emisor:", o.emisor},
                                                 {"Destinatario:", o.receptor},
                                                 {"Dirección:", o.direccionDestino}};
    for (const auto &[label, value] : rows) {
        // Label and value share one `y`, so only the height of the value moves the row on.
        b.left(label, fuente(10.5, true), 40, y, QColor(0x61, 0x61, 0x61));
        y += b.left(value, fuente(10.5), 180, y) + 8;
    }
    p.setBrush(QColor(0xEE, 0xEE, 0xEE));
    // The panel goes down first at a fixed height of 110, and `y` then advances through the text
    // inside it. The 30 added after the total carries `y` out below the panel. Adding a price row
    // means raising the 110 too.
    p.drawRoundedRect(b.r(40, y, 515, 110), 6 * kUnits, 6 * kUnits);
    y += 10;
    y += b.left(QStringLiteral("DESGLOSE DE PRECIOS"), fuente(12, true), 50, y) + 4;
    p.fillRect(b.r(50, y, 495, 1), QColor(0xBD, 0xBD, 0xBD));
    y += 5;
    for (const auto &[label, value] :
         QList<QPair<QString, QString>>{{"4 LB a $2.50 USD", "$10.00 USD"}, {"Entrega / Delivery", "$5.00 USD"}}) {
        b.left(label, fuente(10), 50, y, QColor(0x61, 0x61, 0x61));
        // Amounts end at 545 and labels start at 50, each 10 points inside the panel's edges.
        y += b.right(value, fuente(10, true), 545, y) + 4;
    }
    p.fillRect(b.r(50, y, 495, 1), QColor(0xBD, 0xBD, 0xBD));
    y += 5;
    b.left(QStringLiteral("PRECIO TOTAL:"), fuente(14, true), 50, y);
    y += b.right(QStringLiteral("$15.00 USD"), fuente(14, true), 545, y, QColor(0xFF, 0x98, 0x00)) + 30;
    p.fillRect(b.r(40, y, 515, 1), QColor(0xBD, 0xBD, 0xBD));
    y += 7;
    y += b.centred(QStringLiteral("Datos de Contacto"), fuente(12, true), 297, y) + 4;
    for (const auto &[label, value] : QList<QPair<QString, QString>>{
             {"Empresa:", "Envíos Caribe"}, {"Teléfono:", "+1 305 555 0100"}, {"Sitio Web:", "caribe.example"}}) {
        b.left(label, fuente(10.5, true), 40, y, QColor(0x61, 0x61, 0x61));
        y += b.left(value, fuente(10.5), 180, y) + 4;
    }
    y += 10;
    p.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), kUnits));
    p.setBrush(Qt::white);
    // The frame's one-point outline reaches half a point inwards, so the 68-point code placed 1
    // point inside the 70-point frame stays clear of it. Both are centred on 297, as 262 + 35.
    p.drawRoundedRect(b.r(262, y, 70, 70), 4 * kUnits, 4 * kUnits);
    p.setRenderHint(QPainter::LosslessImageRendering);
    p.drawImage(b.r(263, y + 1, 68, 68), qr);
    b.centred(QStringLiteral("Escanea para descargar"), fuente(7, false, true), 297, y + 72);
    return b.finish();
}

double elapsedMs(const std::function<QByteArray()> &build) {
    QElapsedTimer t;
    t.start();
    const QByteArray pdf = build();
    // The clock is read before the size check, so the check is not part of the time. A document
    // that is too small only gives a warning, and its time still counts.
    const double ms = t.nsecsElapsed() / 1e6;
    if (pdf.size() < 1000)
        std::fprintf(stderr, "bench_print_documents: a document came out empty\n");
    return ms;
}

// Sorts its own copy, so the caller's list keeps its order. With an even count it takes the upper
// of the two middle values: the 101st of 200. The list must not be empty, which the minimum of 10
// runs ensures.
double median(QList<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The two ways of building one document, taken in turns, so that both meet the same load of the machine.
struct Pair {
    double tree = 0;
    double bare = 0;
};
Pair medianMs(int runs, const std::function<QByteArray()> &tree, const std::function<QByteArray()> &bare) {
    QList<double> treeTimes, bareTimes;
    for (int i = 0; i < runs; ++i) {
        // Even rounds start with the bare way and odd rounds with the tree, so neither gains from
        // always running second.
        if (i % 2) {
            treeTimes << elapsedMs(tree);
            bareTimes << elapsedMs(bare);
        } else {
            bareTimes << elapsedMs(bare);
            treeTimes << elapsedMs(tree);
        }
    }
    return {median(treeTimes), median(bareTimes)};
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const bool write = argc > 2 && QByteArray(argv[1]) == "--write";
    // Fewer than 10 runs are raised to 10. Text that is not a number counts as 0 and so gives 10
    // as well.
    const int runs = argc > 1 && !write ? std::max(10, atoi(argv[1])) : 200;
    // Checked once the application exists, because the font lookup needs it, and before anything
    // is built, since both ways take their family from here.
    if (Doc::fontFamily().isEmpty()) {
        std::fprintf(stderr, "bench_print_documents: no Helvetica-compatible font installed\n");
        return 1;
    }

    Orden o;
    o.id = QStringLiteral("3f2b8c1e-9a4d-4e2f-8b6a-1c2d3e4f5a6b");
    o.numeroOrden = QStringLiteral("1042");
    o.emisor = QStringLiteral("Pedro Sánchez");
    o.receptor = QStringLiteral("María Pérez");
    o.direccionDestino = QStringLiteral("Calle 23 #456 entre B y C, Vedado");
    o.telefonoDestinatario = QStringLiteral("+53 5 123 4567");
    o.provinciaDestino = QStringLiteral("La Habana");
    o.municipioDestino = QStringLiteral("Plaza");
    o.repartidor = QStringLiteral("Carlos Gómez");
    o.cantidadBultos = 3;
    o.peso = 4;
    o.moneda = QStringLiteral("USD");
    // Decoded once, outside the timed part, and handed to both ways, so neither time includes
    // making or decoding the picture.
    const QImage qr = QImage::fromData(EtiquetaPaquete::generarQRBytes(o.id), "PNG");
    QImage logo(64, 64, QImage::Format_RGB32);
    logo.fill(QColor(0x1E, 0x88, 0xE5));
    const QImage webCode =
        QrCode::encode(QStringLiteral("https://caribe.example/app"))->toImage(200, Qt::black, Qt::white, 4);

    ContenidoEtiqueta etiqueta;
    etiqueta.orden = o;
    // Switches on the parts that `bareLabel` draws, so both ways put the same content on the page.
    // A change here needs the same change there.
    etiqueta.opciones.incluirLogoEmpresa = etiqueta.opciones.incluirNombreEmpresa =
        etiqueta.opciones.incluirNumeroBultos = etiqueta.opciones.incluirRepartidorAsignado = true;
    etiqueta.nombreEmpresa = QStringLiteral("Envíos Caribe Express");
    etiqueta.logo = logo;
    etiqueta.qr = qr;
    // A fixed day, the same one `bareLabel` prints as text, so the content does not vary with the
    // day of the run.
    etiqueta.impreso = QDate(2026, 3, 2);

    ContenidoRecibo recibo;
    recibo.orden = o;
    DatosEmpresa empresa;
    empresa.nombre = QStringLiteral("Envíos Caribe");
    empresa.telefono = QStringLiteral("+1 305 555 0100");
    empresa.sitioWeb = QStringLiteral("caribe.example");
    recibo.empresa = empresa;
    // With the order's weight of 4 this gives 4 × 2.50 = 10.00, and with 5 for delivery a total of
    // 15.00. `bareReceipt` has these amounts as fixed text, so they must be changed together.
    recibo.precios.precioPorLibra = 2.5;
    recibo.precios.costoEnvio = 5;
    recibo.qrPorDefecto = webCode;

    if (write) {
        const QDir dir(QString::fromLocal8Bit(argv[2]));
        // Both documents are built before the first file is opened, as the list is filled before
        // the loop starts.
        for (const auto &[name, bytes] : {std::pair{QStringLiteral("label.pdf"), EtiquetaPaquete::pdf(etiqueta)},
                                          std::pair{QStringLiteral("receipt.pdf"), ReciboDocumento::pdf(recibo)}}) {
            QFile file(dir.filePath(name));
            // A write that stores only part of the bytes counts as a failure too.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                std::fprintf(stderr, "bench_print_documents: cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
        }
        return 0;
    }

    // Warm both paths once (fonts, image plugins).
    EtiquetaPaquete::pdf(etiqueta);
    bareLabel(o, qr, logo);
    ReciboDocumento::pdf(recibo);
    bareReceipt(o, webCode);

    const Pair labels = medianMs(
        runs, [&] { return EtiquetaPaquete::pdf(etiqueta); }, [&] { return bareLabel(o, qr, logo); });
    const Pair receipts = medianMs(
        runs, [&] { return ReciboDocumento::pdf(recibo); }, [&] { return bareReceipt(o, webCode); });
    const double label = labels.tree, labelBare = labels.bare, receipt = receipts.tree, receiptBare = receipts.bare;

    // The goals are only printed: a ratio above them does not change the exit code.
    std::printf("runs: %d (median times)\n", runs);
    std::printf("label    document tree: %.3f ms   bare QPdfWriter: %.3f ms   ratio: %.2f (goal <= 1.5)\n", label,
                labelBare, label / labelBare);
    std::printf("receipt  document tree: %.3f ms   bare QPdfWriter: %.3f ms   ratio: %.2f (goal <= 1.2)\n", receipt,
                receiptBare, receipt / receiptBare);
    return 0;
}
