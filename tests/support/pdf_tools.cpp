/*
 * Inspects PDF bytes by writing them to a temporary file, running a command-line tool on it and
 * parsing what the tool prints or saves. The functions share run() for the process and, where they
 * take a PDF, TempPdf for the file; each call is independent and keeps nothing for the next. A
 * tool that fails usually leaves no output to parse, which comes back as an empty, invalid or -1
 * result, not as an exception. missingTools() tells beforehand whether the programs can be found.
 */
#include "support/pdf_tools.h"

#include "support/child_process.h"
#include "support/wait_bounds.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

struct Run {
    // Stays -1 when the program did not start or did not end in time.
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    Run r;
    // Starting has a fixed limit, while ending may take what tiempoQueQuedaMs() gives. On either
    // failure the default Run goes back, and the QProcess destructor kills a program still
    // running.
    if (!process.waitForStarted(kEsperaLarga) || !process.waitForFinished(tiempoQueQuedaMs())) {
        qWarning().noquote() << informeDeProceso(process, QStringLiteral("it did not end"));
        return r;
    }
    r.code = process.exitCode();
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

// The bytes in a file of a temporary folder that lives as long as the returned object.
struct TempPdf {
    // Removes the folder with the object, so a caller must keep its TempPdf until the tool has
    // ended and its output files are loaded.
    QTemporaryDir dir;
    QString path;
    explicit TempPdf(const QByteArray &bytes) {
        path = dir.filePath(QStringLiteral("doc.pdf"));
        // Local to the constructor, so the file is flushed and closed before a tool opens its
        // path.
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
};

} // namespace

namespace PdfTools {

QString missingTools() {
    QStringList missing;
    for (const char *tool : {"pdfinfo", "pdftotext", "pdffonts", "pdftoppm", "zbarimg"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            missing << QLatin1String(tool);
    return missing.join(QStringLiteral(", "));
}

QSizeF pageSize(const QByteArray &pdf, QString *errors) {
    TempPdf file(pdf);
    const Run r = run(QStringLiteral("pdfinfo"), {file.path});
    // Overwritten on each call, so it ends up empty when pdfinfo had no complaint.
    if (errors)
        *errors = QString::fromUtf8(r.err).trimmed();
    // "Page size: 612 x 792 pts (letter)" gives 612 by 792; what follows "pts" is ignored.
    static const QRegularExpression line(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const auto match = line.match(QString::fromUtf8(r.out));
    if (!match.hasMatch())
        return {};
    return QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
}

int pageCount(const QByteArray &pdf) {
    TempPdf file(pdf);
    const Run r = run(QStringLiteral("pdfinfo"), {file.path});
    static const QRegularExpression line(QStringLiteral("Pages:\\s+([0-9]+)"));
    const auto match = line.match(QString::fromUtf8(r.out));
    // -1 keeps an unreadable document apart from a real count.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString text(const QByteArray &pdf) {
    TempPdf file(pdf);
    // The final "-" sends the text to standard output instead of a file beside the PDF.
    return QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file.path, QStringLiteral("-")}).out);
}

// Words of all pages land in one list, in the tool's order, and carry no page number. Malformed
// output ends the loop with the words read so far.
QList<Word> words(const QByteArray &pdf) {
    TempPdf file(pdf);
    const Run r = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file.path, QStringLiteral("-")});
    QList<Word> list;
    QXmlStreamReader xml(r.out);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("word")) {
            // Taken before readElementText(), which moves the reader on to the end tag. For xMin
            // 72, yMin 90, xMax 110 and yMax 102 the box starts at (72, 90) and is 38 wide and 12
            // high.
            const auto a = xml.attributes();
            const qreal x0 = a.value(QLatin1String("xMin")).toDouble();
            const qreal y0 = a.value(QLatin1String("yMin")).toDouble();
            const qreal x1 = a.value(QLatin1String("xMax")).toDouble();
            const qreal y1 = a.value(QLatin1String("yMax")).toDouble();
            list.append({xml.readElementText(), QRectF(QPointF(x0, y0), QPointF(x1, y1))});
        }
    }
    return list;
}

Word word(const QList<Word> &words, const QString &text) {
    // The comparison is exact and case-sensitive, so part of a word does not match.
    for (const Word &w : words)
        if (w.text == text)
            return w;
    return {};
}

QStringList fonts(const QByteArray &pdf) {
    TempPdf file(pdf);
    const QStringList lines = QString::fromUtf8(run(QStringLiteral("pdffonts"), {file.path}).out).split('\n');
    // Empty output still splits into one empty line, so a failed run leaves here before lines[1]
    // is read.
    if (lines.size() < 2)
        return {};
    // The dashes under the header give the columns: name, type, encoding, emb, sub, uni, object, ID.
    QList<QPair<int, int>> columns;
    const QString dashes = lines[1];
    // Turns each run of dashes into {start, length}: "---- --- --" gives {0, 4}, {5, 3} and {9,
    // 2}.
    for (int i = 0; i < dashes.size();) {
        if (dashes[i] != QLatin1Char('-')) {
            ++i;
            continue;
        }
        int end = i;
        while (end < dashes.size() && dashes[end] == QLatin1Char('-'))
            ++end;
        columns.append({i, end - i});
        i = end;
    }
    QStringList names;
    // Rows begin after the header and the dashes. Four columns are required because columns[3],
    // the embedded mark, is read below.
    for (int i = 2; i < lines.size() && columns.size() >= 4; ++i) {
        // Cut by position and not at spaces, since a type such as "CID TrueType" contains a space
        // itself.
        const QString name = lines[i].mid(columns[0].first, columns[0].second).trimmed();
        const QString embedded = lines[i].mid(columns[3].first, columns[3].second).trimmed();
        if (!name.isEmpty() && embedded == QLatin1String("yes"))
            names << name;
    }
    return names;
}

QImage render(const QByteArray &pdf, int dpi) {
    TempPdf file(pdf);
    const QString prefix = file.dir.filePath(QStringLiteral("page"));
    // With -singlefile the tool adds only ".png" to the prefix, without a page number, which is
    // the path loaded below. A 612 x 792 point page at 150 dpi becomes 612 * 150 / 72 = 1275 by
    // 1650 pixels.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), file.path, prefix});
    // Loaded while the temporary folder still exists; a null image when no picture was written.
    return QImage(prefix + QStringLiteral(".png"));
}

QStringList decodeQr(const QImage &image) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    image.save(path);
    // The order of the -S options matters: all code types are switched off first, then QR alone is
    // switched on. --raw leaves out the type prefix before each text.
    const Run r =
        run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                                        QStringLiteral("-Sqrcode.enable"), path});
    QStringList codes;
    // Codes are told apart by line, so one whose text holds a line break comes back as several
    // entries.
    for (const QString &line : QString::fromUtf8(r.out).split('\n'))
        if (!line.isEmpty())
            codes << line;
    return codes;
}

} // namespace PdfTools
