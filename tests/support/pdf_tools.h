#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Looks at PDF bytes the way a reader does, through poppler-utils and zbar-tools: page box, texts with their
// places, fonts, a picture of the page and the QR codes in it.
namespace PdfTools {

// Empty when pdfinfo, pdftotext, pdffonts, pdftoppm and zbarimg are all there; otherwise what is missing.
QString missingTools();

// The page size pdfinfo reports, in points; invalid when it reports none. `errors` gets its complaints.
QSizeF pageSize(const QByteArray &pdf, QString *errors = nullptr);
int pageCount(const QByteArray &pdf);
// All text, in reading order (pdftotext -layout).
QString text(const QByteArray &pdf);

struct Word {
    QString text;
    QRectF box; // points, from the page's top-left corner
};
// Every word with its box (pdftotext -bbox).
QList<Word> words(const QByteArray &pdf);
// The first word that equals `text`; an empty box when none does.
Word word(const QList<Word> &words, const QString &text);

// The names of the fonts embedded in the document (pdffonts), e.g. "LiberationSans-Bold".
QStringList fonts(const QByteArray &pdf);
// The first page drawn at `dpi` (pdftoppm).
QImage render(const QByteArray &pdf, int dpi = 150);
// The QR codes zbarimg reads in a picture, as text.
QStringList decodeQr(const QImage &image);

} // namespace PdfTools
