#include "platform/pdf/document.h"
#include "support/test_app.h"

#include <QRandomGenerator>

// How printed documents break their texts into lines. Widths here are one unit per character (or a table of
// widths), so every case is exact.
namespace {

qreal perCharacter(const QString &s) {
    return s.size();
}

// The plain greedy loop, word by word: what the wrapping must keep giving, however it gets there.
QStringList plainGreedy(const QString &text, const std::function<qreal(const QString &)> &width, qreal maxWidth,
                        int maxLines) {
    const auto fits = [&](const QString &s) { return width(s) <= maxWidth + 0.01; };
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QString current;
        for (const QString &word : paragraph.split(QLatin1Char(' '))) {
            const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (fits(candidate) || (current.isEmpty() && word.isEmpty())) {
                current = candidate;
                continue;
            }
            if (!current.isEmpty())
                lines << current;
            current = word;
            while (!fits(current) && current.size() > 1) {
                int fit = 1;
                while (fit < current.size() && fits(current.left(fit + 1)))
                    ++fit;
                lines << current.left(fit);
                current = current.mid(fit);
            }
        }
        lines << current;
    }
    if (maxLines > 0 && lines.size() > maxLines)
        lines = lines.mid(0, maxLines);
    return lines;
}

} // namespace

class TestTextWrap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("maxWidth");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("fits whole") << "uno dos tres" << 20.0 << 0 << QStringList{"uno dos tres"};
        QTest::newRow("exactly the width") << "uno dos tres" << 12.0 << 0 << QStringList{"uno dos tres"};
        QTest::newRow("two lines") << "uno dos tres" << 7.0 << 0 << QStringList{"uno dos", "tres"};
        QTest::newRow("a word a line") << "uno dos tres" << 4.0 << 0 << QStringList{"uno", "dos", "tres"};
        QTest::newRow("leading spaces dropped") << "  uno dos" << 20.0 << 0 << QStringList{"uno dos"};
        QTest::newRow("trailing space kept") << "uno dos " << 20.0 << 0 << QStringList{"uno dos "};
        QTest::newRow("double space kept") << "uno  dos" << 20.0 << 0 << QStringList{"uno  dos"};
        QTest::newRow("break after a double space's first half")
            << "uno  dos" << 4.0 << 0 << QStringList{"uno ", "dos"};
        QTest::newRow("break at a double space") << "uno  dos" << 3.0 << 0 << QStringList{"uno", "dos"};
        QTest::newRow("long word broken") << "abcdefghij" << 4.0 << 0 << QStringList{"abcd", "efgh", "ij"};
        QTest::newRow("long word between words")
            << "ab abcdefghij cd" << 4.0 << 0 << QStringList{"ab", "abcd", "efgh", "ij", "cd"};
        QTest::newRow("paragraphs") << "uno\ndos tres" << 20.0 << 0 << QStringList{"uno", "dos tres"};
        QTest::newRow("empty paragraph") << "uno\n\ndos" << 20.0 << 0 << QStringList{"uno", "", "dos"};
        QTest::newRow("empty") << "" << 20.0 << 0 << QStringList{""};
        QTest::newRow("only spaces") << "   " << 20.0 << 0 << QStringList{""};
        QTest::newRow("no width") << "ab c" << 0.0 << 0 << QStringList{"a", "b", "c"};
        QTest::newRow("lines past the most dropped") << "a b c d e" << 1.0 << 2 << QStringList{"a", "b"};
    }

    void lines() {
        QFETCH(QString, text);
        QFETCH(qreal, maxWidth);
        QFETCH(int, maxLines);
        QFETCH(QStringList, expected);
        QCOMPARE(Doc::wrapLines(text, perCharacter, maxWidth, maxLines), expected);
        QCOMPARE(plainGreedy(text, perCharacter, maxWidth, maxLines), expected);
    }

    // Texts of random words (empty ones and ones wider than the line among them), with letters of different
    // widths: the same lines as the plain greedy loop, every time.
    void sameLinesAsThePlainLoop() {
        QRandomGenerator random(20260315);
        const auto width = [](const QString &s) {
            qreal w = 0;
            for (const QChar c : s)
                w += c == QLatin1Char(' ') ? 0.6 : c == QLatin1Char('m') ? 1.7 : c == QLatin1Char('i') ? 0.4 : 1.0;
            return w;
        };
        const QString letters = QStringLiteral("aimo");
        for (int round = 0; round < 2000; ++round) {
            QStringList words;
            const int count = random.bounded(1, 12);
            for (int i = 0; i < count; ++i) {
                QString word;
                const int length = random.bounded(5) == 0 ? 0 : random.bounded(1, random.bounded(6) == 0 ? 16 : 6);
                for (int j = 0; j < length; ++j)
                    word += letters[random.bounded(int(letters.size()))];
                words << word;
            }
            QString text = words.join(QLatin1Char(' '));
            if (random.bounded(4) == 0)
                text.insert(random.bounded(int(text.size()) + 1), QLatin1Char('\n'));
            const qreal maxWidth = random.bounded(120) / 10.0;
            const int maxLines = random.bounded(3) == 0 ? random.bounded(1, 4) : 0;
            QCOMPARE(Doc::wrapLines(text, width, maxWidth, maxLines), plainGreedy(text, width, maxWidth, maxLines));
        }
    }

    // Shaping a string is most of a document's layout: a paragraph that fits is measured once (not once per
    // word, each time longer), and one that does not is measured once more at most (the whole paragraph, first)
    // than word by word.
    void shapesFewStrings() {
        int calls = 0;
        const auto counted = [&calls](const QString &s) {
            ++calls;
            return perCharacter(s);
        };
        const QString text = QStringLiteral("uno dos tres cuatro cinco seis siete ocho nueve diez");
        QCOMPARE(Doc::wrapLines(text, counted, 200), QStringList{text});
        QCOMPARE(calls, 1);

        const QStringList lines{"uno dos tres", "cuatro cinco", "seis siete", "ocho nueve", "diez"};
        calls = 0;
        QCOMPARE(plainGreedy(text, counted, 13, 0), lines);
        const int plainCalls = calls;
        calls = 0;
        QCOMPARE(Doc::wrapLines(text, counted, 13), lines);
        QVERIFY2(calls <= plainCalls + 1, qPrintable(QStringLiteral("%1 > %2 + 1").arg(calls).arg(plainCalls)));
    }

    // A text node keeps its lines for the width it wrapped them at only: measured again at another width (a row
    // measures a cell at the free width, then at the width it gets) it wraps again, and what it draws follows.
    void aTextNodeWrapsAgainAtAnotherWidth() {
        QVERIFY2(!Doc::fontFamily().isEmpty(), "no Helvetica-compatible font installed (fonts-liberation2)");
        const Doc::NodePtr nodo =
            Doc::text(QStringLiteral("Calle 23 entre L y M, Vedado, Plaza de la Revolución"), Doc::style(10));
        const QSizeF ancho = nodo->measure(400);
        const QSizeF estrecho = nodo->measure(80);
        QVERIFY2(estrecho.height() >= 3 * ancho.height(),
                 qPrintable(QStringLiteral("%1 at 80 pt, %2 at 400 pt").arg(estrecho.height()).arg(ancho.height())));
        QVERIFY(estrecho.width() <= 80);
        QCOMPARE(nodo->measure(400), ancho);

        // Last measured at 400 points, then drawn in a cell 80 points wide: every stroke inside the cell.
        const Doc::Page pagina{QSizeF(300, 120), QMarginsF(10, 10, 10, 10), Doc::row({Doc::fixedWidth(80, nodo)})};
        const QImage imagen = pagina.toImage(144).convertToFormat(QImage::Format_RGB32);
        const int borde = 2 * (10 + 80); // the cell's right edge in pixels at 144 dpi
        int dentro = 0;
        int fuera = 0;
        for (int y = 0; y < imagen.height(); ++y) {
            for (int x = 0; x < imagen.width(); ++x) {
                if (qGray(imagen.pixel(x, y)) < 128)
                    ++(x < borde ? dentro : fuera);
            }
        }
        QVERIFY(dentro > 0);
        QCOMPARE(fuera, 0);
    }
};

QUENZAR_TEST_MAIN(TestTextWrap)
#include "tst_text_wrap.moc"
