#include "platform/ui/cards.h"
#include "support/test_app.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QTextLayout>
#include <QVBoxLayout>

// Without an installed font, widgets draw no text and every text-based check still passes. These cases fail
// loudly instead.
class TestFonts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aRealFontIsInstalledAndUsed() {
        QVERIFY2(!QFontDatabase::families().isEmpty(), "no font installed (fonts-dejavu-core)");
        const QFontInfo info(QApplication::font());
        QVERIFY(QFontDatabase::families().contains(info.family()));
    }

    void labelsReallyPaintTheirText() {
        QLabel blank;
        blank.resize(200, 40);
        QLabel text(QStringLiteral("Quenzar Pro"));
        text.resize(200, 40);
        const QImage a = blank.grab().toImage();
        const QImage b = text.grab().toImage();
        QCOMPARE(a.size(), b.size());
        QVERIFY2(a != b, "the label painted nothing for its text");
    }

    // The product's messages carry symbols ("✅ Nueva orden #…", "📦", "❌ …"); each must come out as a real
    // glyph from some installed font, not as the empty box of a missing one.
    void symbolsOfTheMessagesHaveGlyphs_data() {
        QTest::addColumn<QString>("text");
        for (const char *symbol : {"✅", "❌", "⚠️", "📦", "⏳", "🚚"})
            QTest::newRow(symbol) << QString::fromUtf8(symbol);
    }

    void symbolsOfTheMessagesHaveGlyphs() {
        QFETCH(QString, text);
        QTextLayout layout(text, QApplication::font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QVERIFY(!runs.isEmpty());
        for (const QGlyphRun &run : runs)
            for (const quint32 glyph : run.glyphIndexes())
                QVERIFY2(glyph != 0, qPrintable(run.rawFont().familyName() + QStringLiteral(" has no glyph")));
    }

    void contentCardIsWhiteWithMarginTwenty() {
        auto *body = new QLabel(QStringLiteral("contenido"));
        ContentCard card(body);
        card.resize(400, 300);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card, kEsperaLarga));
        QCOMPARE(card.panel()->geometry().topLeft(), QPoint(20, 20));
        QCOMPARE(card.panel()->geometry().bottomRight(), QPoint(400 - 21, 300 - 21));
        const QImage image = card.grab().toImage();
        QCOMPARE(image.pixelColor(card.panel()->geometry().center() + QPoint(0, 60)), QColor(Qt::white));
    }
};

QUENZAR_TEST_MAIN(TestFonts)
#include "tst_fonts.moc"
