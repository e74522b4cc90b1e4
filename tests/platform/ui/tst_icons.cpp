#include "platform/ui/cards.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/network_image.h"
#include "platform/url_opener.h"
#include "support/test_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QResource>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <optional>

class TestIcons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs first, before anything of this test reads a picture. The sign-in page's logo loads no image-format
    // plugin: a picture read by a reader left to guess its format first loads every one of them, and what they
    // link, which held up the program's first paint.
    void shippedLogoLoadsNoImagePlugin() {
        const auto pluginLoaded = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) ? std::optional<bool>(maps.readAll().contains("/imageformats/"))
                                                  : std::nullopt;
        };
        const std::optional<bool> before = pluginLoaded();
        if (!before)
            QSKIP("no /proc/self/maps here");
        QVERIFY2(!*before, "an image-format plugin was loaded before the logo was read");
        QVERIFY(!Icons::productLogo(220, 1.0).isNull());
        QVERIFY(!Icons::productLogo(220, 2.0).isNull());
        QVERIFY2(!*pluginLoaded(), "reading the logo loaded an image-format plugin");
    }

    void everyIconPaintsInTheAskedColour() {
        const QStringList names = QDir(QStringLiteral(":/assets/icons")).entryList({QStringLiteral("*.svg")});
        QVERIFY(names.size() > 20);
        for (QString name : names) {
            name.chop(4);
            const QImage image = Icons::pixmap(name, QColor(0xE5, 0x39, 0x35), 48).toImage();
            QVERIFY2(!image.isNull(), qPrintable(name));
            int painted = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.alpha() > 200) {
                        ++painted;
                        QVERIFY2(c.red() > 200 && c.green() < 90, qPrintable(name + " " + c.name()));
                    }
                }
            QVERIFY2(painted > 20, qPrintable(name));
        }
    }

    // Icons are kept once rendered: a second call in another colour, size or pixel ratio is drawn anew.
    void keptIconsFollowColourSizeAndRatio() {
        // The colour of the first solid pixel (none when nothing is painted).
        const auto tinta = [](const QPixmap &p) {
            const QImage image = p.toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).alpha() > 200)
                        return image.pixelColor(x, y);
            return QColor();
        };
        const QPixmap rojo = Icons::crisp(QStringLiteral("check"), QColor(0xE5, 0x39, 0x35), 24, 1.0);
        QCOMPARE(tinta(Icons::crisp(QStringLiteral("check"), QColor(0xE5, 0x39, 0x35), 24, 1.0)), tinta(rojo));
        QCOMPARE(tinta(Icons::crisp(QStringLiteral("check"), QColor(0x1E, 0x88, 0xE5), 24, 1.0)),
                 QColor(0x1E, 0x88, 0xE5));
        QCOMPARE(Icons::crisp(QStringLiteral("check"), Qt::red, 32, 1.0).size(), QSize(32, 32));
        const QPixmap doble = Icons::crisp(QStringLiteral("check"), Qt::red, 24, 2.0);
        QCOMPARE(doble.size(), QSize(48, 48));
        QCOMPARE(doble.devicePixelRatio(), 2.0);
        QCOMPARE(tinta(Icons::crisp(QStringLiteral("check"), QColor(0, 0, 0, 0), 24, 1.0)), QColor());
    }

    // A label of two lines at most: the words wrap, the second line is cut with an ellipsis, and the label keeps
    // the whole text and asks for the height of its lines.
    void elidedLabelKeepsToItsLines() {
        ElidedLabel label;
        label.setMaximumLines(2);
        const QString texto = QStringLiteral("uno dos tres cuatro cinco seis siete ocho nueve diez once doce");
        label.setText(texto);
        label.resize(label.fontMetrics().horizontalAdvance(QStringLiteral("uno dos tres cuatro")) + 4, 100);
        const QStringList lineas = label.shownText().split(QLatin1Char('\n'));
        QCOMPARE(lineas.size(), 2);
        QCOMPARE(lineas.first(), QStringLiteral("uno dos tres cuatro"));
        QVERIFY2(lineas.last().endsWith(QChar(0x2026)), qPrintable(lineas.last()));
        QCOMPARE(label.text(), texto);
        QCOMPARE(label.sizeHint().height(), 2 * label.fontMetrics().lineSpacing());
        label.resize(4000, 100);
        QCOMPARE(label.shownText(), texto);
    }

    // The sign-in page's logo is shipped drawn, to show it sooner: it must stay what the SVG draws, pixel for
    // pixel, at both ratios (an edited SVG needs the pictures drawn again).
    void shippedLogoIsTheDrawnOne_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void shippedLogoIsTheDrawnOne() {
        QFETCH(qreal, ratio);
        const QPixmap shipped = Icons::productLogo(220, ratio);
        QCOMPARE(shipped.devicePixelRatio(), ratio);
        const auto drawn = [](int px) {
            QSvgRenderer renderer(QStringLiteral(":/assets/logo_quenzar.svg"));
            QPixmap pixmap(px, px);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            renderer.render(&p);
            p.end();
            return pixmap.toImage();
        };
        const auto pixels = [](const QPixmap &pixmap, QImage::Format format) {
            QImage image = pixmap.toImage().convertToFormat(format);
            image.setDevicePixelRatio(1);
            return image;
        };
        const QImage big = drawn(qRound(220 * ratio));
        // Kept as their pixels, stored uncompressed, so that nothing decodes them before the first paint.
        const QResource kept(QStringLiteral(":/assets/logo_quenzar_%1.argb32").arg(big.width()));
        QVERIFY2(kept.isValid(), "the logo's pixels are not among the resources");
        QCOMPARE(kept.compressionAlgorithm(), QResource::NoCompression);
        if (pixels(shipped, big.format()) != big) {
            // An edited SVG: these are the pixels to ship instead.
            const QImage words = big.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QFile out(QDir::temp().filePath(QStringLiteral("logo_quenzar_%1.argb32").arg(big.width())));
            QVERIFY(out.open(QIODevice::WriteOnly));
            for (int y = 0; y < words.height(); ++y)
                out.write(reinterpret_cast<const char *>(words.constScanLine(y)), words.width() * 4);
            QFAIL(qPrintable(QStringLiteral("the shipped logo is not what the SVG draws; the SVG's pixels are in %1")
                                 .arg(out.fileName())));
        }
        // Other sizes are drawn when asked.
        const QImage small = drawn(qRound(150 * ratio));
        QCOMPARE(pixels(Icons::productLogo(150, ratio), small.format()), small);
    }

    void unknownIconIsNull() {
        QVERIFY(Icons::pixmap(QStringLiteral("no-such-icon"), Qt::black, 24).isNull());
        QVERIFY(Icons::icon(QStringLiteral("no-such-icon"), Qt::black, 24).isNull());
        QVERIFY(!Icons::icon(QStringLiteral("check"), Qt::black, 24).isNull());
    }

    // An icon is drawn at the pixel ratio it is asked for, as sharp as the drawing at that ratio, and never
    // larger than its own size, as an icon of one picture of that size was.
    void iconIsDrawnAtTheAskedRatio_data() {
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("drawnAt");
        QTest::newRow("its size") << QSize(24, 24) << 1.0 << 24;
        QTest::newRow("its size, 2x") << QSize(24, 24) << 2.0 << 24;
        QTest::newRow("its size, 1.5x") << QSize(24, 24) << 1.5 << 24;
        QTest::newRow("smaller") << QSize(16, 16) << 1.0 << 16;
        QTest::newRow("smaller, 2x") << QSize(16, 16) << 2.0 << 16;
        QTest::newRow("larger is not enlarged") << QSize(48, 48) << 1.0 << 24;
        QTest::newRow("larger, 2x") << QSize(40, 40) << 2.0 << 24;
        QTest::newRow("not square") << QSize(60, 18) << 1.0 << 18;
    }
    void iconIsDrawnAtTheAskedRatio() {
        QFETCH(QSize, asked);
        QFETCH(qreal, ratio);
        QFETCH(int, drawnAt);
        const QColor red(0xE5, 0x39, 0x35);
        const QIcon icon = Icons::icon(QStringLiteral("check"), red, 24);
        QCOMPARE(icon.actualSize(asked), QSize(drawnAt, drawnAt));
        const QPixmap shown = icon.pixmap(asked, ratio);
        const QPixmap drawn = Icons::crisp(QStringLiteral("check"), red, drawnAt, ratio);
        QCOMPARE(shown.size(), drawn.size());
        // Asked for more than it has, QIcon itself lowers the ratio it marks on the picture.
        if (drawnAt == std::min(asked.width(), asked.height()))
            QCOMPARE(shown.devicePixelRatio(), ratio);
        const auto pixels = [](const QPixmap &pixmap) {
            QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(1);
            return image;
        };
        QCOMPARE(pixels(shown), pixels(drawn));
    }

    // Painted into a rectangle, on a device of any ratio, it is the drawing at that device's ratio; disabled, the
    // style greys it.
    void iconPaintsAndGreysAsTheStyleDoes() {
        const QColor red(0xE5, 0x39, 0x35);
        const QIcon icon = Icons::icon(QStringLiteral("check"), red, 24);
        for (const qreal ratio : {1.0, 2.0}) {
            QImage canvas(QSize(32, 32) * ratio, QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(ratio);
            canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            icon.paint(&painter, QRect(4, 4, 24, 24));
            painter.end();
            QImage expected(canvas.size(), QImage::Format_ARGB32_Premultiplied);
            expected.setDevicePixelRatio(ratio);
            expected.fill(Qt::transparent);
            QPainter reference(&expected);
            reference.drawPixmap(QPoint(4, 4), Icons::crisp(QStringLiteral("check"), red, 24, ratio));
            reference.end();
            QCOMPARE(canvas, expected);
        }
        const QImage normal = icon.pixmap(QSize(24, 24), 1.0).toImage();
        const QImage disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage();
        QCOMPARE(disabled.size(), normal.size());
        QStyleOption option(0);
        option.palette = QGuiApplication::palette();
        const QImage greyed =
            QApplication::style()->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(normal), &option).toImage();
        QCOMPARE(disabled.convertToFormat(QImage::Format_ARGB32), greyed.convertToFormat(QImage::Format_ARGB32));
        QVERIFY(disabled.convertToFormat(QImage::Format_ARGB32) != normal.convertToFormat(QImage::Format_ARGB32));
    }

    void onlyWebAddressesAreOpened_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("web");
        QTest::newRow("https") << "https://example.com/a.pdf" << true;
        QTest::newRow("http upper") << "HTTP://example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("storage path") << "empresas/logo.png" << false;
    }

    void onlyWebAddressesAreOpened() {
        QFETCH(QString, address);
        QFETCH(bool, web);
        QCOMPARE(isWebUrl(QUrl(address)), web);
    }

    void circularCoverClipsToTheCircle() {
        QPixmap square(100, 50);
        square.fill(Qt::blue);
        const QImage round = circularCover(square, 60).toImage();
        QCOMPARE(round.size(), QSize(60, 60));
        QCOMPARE(round.pixelColor(30, 30), QColor(Qt::blue));
        QCOMPARE(round.pixelColor(1, 1).alpha(), 0);
    }

    // The sign-in page's background copies each row of its slanted gradient from one computed row: it must draw
    // what Qt's own gradient draws, to within one colour level, over any part of any shape; where a unit is not one
    // pixel it is Qt's own fill.
    void diagonalGradientDrawsAsQtDoes_data() {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QRect>("whole");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QColor>("from");
        QTest::addColumn<QColor>("to");
        QTest::addColumn<qreal>("ratio");
        const QColor blue(0x1E, 0x88, 0xE5), dark(0x0D, 0x47, 0xA1);
        QTest::newRow("the sign-in window")
            << QSize(1280, 800) << QRect(0, 0, 1280, 800) << QRect(0, 0, 1280, 800) << blue << dark << 1.0;
        QTest::newRow("taller than wide")
            << QSize(300, 900) << QRect(0, 0, 300, 900) << QRect(0, 0, 300, 900) << blue << dark << 1.0;
        QTest::newRow("a strip") << QSize(500, 3) << QRect(0, 0, 500, 3) << QRect(0, 0, 500, 3) << blue << dark << 1.0;
        QTest::newRow("two columns") << QSize(2, 300) << QRect(0, 0, 2, 300) << QRect(0, 0, 2, 300) << blue << dark
                                     << 1.0;
        QTest::newRow("one column") << QSize(1, 50) << QRect(0, 0, 1, 50) << QRect(0, 0, 1, 50) << blue << dark << 1.0;
        QTest::newRow("part of it, placed")
            << QSize(700, 500) << QRect(40, 30, 600, 400) << QRect(250, 100, 133, 77) << blue << dark << 1.0;
        QTest::newRow("an area past its edges")
            << QSize(700, 500) << QRect(40, 30, 600, 400) << QRect(0, 300, 700, 200) << blue << dark << 1.0;
        // Black to white shows a row shifted a few pixels too far at the bottom.
        QTest::newRow("black to white, tall") << QSize(200, 600) << QRect(0, 0, 200, 600) << QRect(0, 0, 200, 600)
                                              << QColor(Qt::black) << QColor(Qt::white) << 1.0;
        QTest::newRow("translucent") << QSize(400, 300) << QRect(0, 0, 400, 300) << QRect(0, 0, 400, 300)
                                     << QColor(0x1E, 0x88, 0xE5, 120) << dark << 1.0;
        QTest::newRow("two pixels per unit")
            << QSize(400, 300) << QRect(0, 0, 400, 300) << QRect(0, 0, 400, 300) << blue << dark << 2.0;
    }

    void diagonalGradientDrawsAsQtDoes() {
        QFETCH(QSize, canvas);
        QFETCH(QRect, whole);
        QFETCH(QRect, area);
        QFETCH(QColor, from);
        QFETCH(QColor, to);
        QFETCH(qreal, ratio);
        const auto blankCanvas = [&] {
            QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            return image;
        };
        QImage expected = blankCanvas();
        {
            QPainter painter(&expected);
            QLinearGradient gradient(whole.topLeft(), whole.bottomRight());
            gradient.setColorAt(0, from);
            gradient.setColorAt(1, to);
            painter.fillRect(area.intersected(whole), gradient);
        }
        DiagonalGradient background(from, to);
        // Twice: the second time from the row it kept.
        for (int pass = 0; pass < 2; ++pass) {
            QImage drawn = blankCanvas();
            QPainter painter(&drawn);
            background.paint(painter, whole, area);
            painter.end();
            int worst = 0;
            QPoint at;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = expected.pixel(x, y), b = drawn.pixel(x, y);
                    const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                    if (difference > worst) {
                        worst = difference;
                        at = {x, y};
                    }
                }
            }
            QVERIFY2(worst <= 1, qPrintable(QStringLiteral("pass %1: %2 levels apart at (%3, %4)")
                                                .arg(pass + 1)
                                                .arg(worst)
                                                .arg(at.x())
                                                .arg(at.y())));
        }
    }
};

QUENZAR_TEST_MAIN(TestIcons)
#include "tst_icons.moc"
