/*
 * Checks how two avatar widgets choose between a picture and a letter, by grabbing what they draw
 * and comparing single pixels, also when the picture is missing, broken or slow. One local HTTP
 * server, filled once in initTestCase with a fixed answer per path, serves all the tests, so a
 * test picks its case through the address it hands the widget. The server's request list is not
 * cleared between tests: a test that counts requests compares with a count taken just before.
 */
#include "support/local_http_server.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"
#include "widgets/company_avatar.h"
#include "widgets/profile_avatar.h"

#include <QBuffer>
#include <QImage>

namespace {

// The buffer writes straight into `bytes`, which holds the whole PNG once save returns. One flat
// colour lets a test compare pixels at whatever size the widget draws the picture.
QByteArray pngOf(const QColor &color, int side = 32) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The colour at the centre of what the widget draws.
QColor centre(QWidget *widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Each channel may differ by up to 11, which leaves room for scaling and smoothed edges: a red of
// 0x4C (76) matches 65 to 87. All three channels must agree; alpha is not compared.
bool near(const QColor &a, const QColor &b) {
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
}

} // namespace

class TestProfileAvatar : public QObject {
    Q_OBJECT

    LocalHttpServer server;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(server.listen());
        server.setResponse(QStringLiteral("/azul.png"), {200, pngOf(Qt::blue)});
        server.setResponse(QStringLiteral("/rojo.png"), {200, pngOf(Qt::red)});
        server.setResponse(QStringLiteral("/falta.png"), {404, "no"});
        server.setResponse(QStringLiteral("/texto.png"), {200, "esto no es una imagen"});
        // Ten bytes cover the 8-byte PNG signature and two bytes of the first chunk, so nothing
        // can be decoded, and the stall keeps the request open: the picture neither arrives nor
        // fails.
        LocalHttpServer::Response stalled{200, pngOf(Qt::blue)};
        stalled.sendBytes = 10;
        stalled.stall = true;
        server.setResponse(QStringLiteral("/lenta.png"), stalled);
    }

    void fotoUsable_data() {
        QTest::addColumn<QVariant>("url"); // invalid QVariant: no address
        QTest::addColumn<bool>("usable");
        QTest::newRow("none") << QVariant() << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("blanks only") << QVariant(QStringLiteral("   ")) << false;
        QTest::newRow("storage path") << QVariant(QStringLiteral("fotos-perfil/ana.png")) << false;
        // The address is judged as it stands, neither trimmed nor changed in case: this row and
        // the upper-case one would be usable otherwise.
        QTest::newRow("leading blank") << QVariant(QStringLiteral(" https://x.example/a.png")) << false;
        QTest::newRow("other scheme") << QVariant(QStringLiteral("ftp://x.example/a.png")) << false;
        QTest::newRow("upper-case scheme") << QVariant(QStringLiteral("HTTPS://x.example/a.png")) << false;
        QTest::newRow("http") << QVariant(QStringLiteral("http://x.example/a.png")) << true;
        QTest::newRow("https") << QVariant(QStringLiteral("https://x.example/a.png")) << true;
    }

    void fotoUsable() {
        QFETCH(QVariant, url);
        QFETCH(bool, usable);
        // An invalid QVariant becomes nullopt, while QVariant(QString()) is valid and becomes an
        // optional holding an empty string, so "none" and "empty" are two different inputs.
        const std::optional<QString> foto = url.isValid() ? std::optional<QString>(url.toString()) : std::nullopt;
        QCOMPARE(ProfileAvatar::fotoUsable(foto), usable);
    }

    void inicial_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("letra");
        QTest::newRow("plain") << "ana"
                               << "A";
        QTest::newRow("leading blanks") << "   luis"
                                        << "L";
        QTest::newRow("blanks only") << "   "
                                     << "U";
        QTest::newRow("empty") << ""
                               << "U";
        QTest::newRow("accented") << "ángel"
                                  << "Á";
        QTest::newRow("eñe") << "ñico"
                             << "Ñ";
        // The accent is a code unit of its own after the "e". Taking just the first QChar would
        // give "E" and lose it; the initial has to keep both units.
        QTest::newRow("combining accent") << QStringLiteral("e\u0301rika") << QStringLiteral("E\u0301");
        QTest::newRow("digit") << "7 mares"
                               << "7";
    }

    void inicial() {
        QFETCH(QString, nombre);
        QFETCH(QString, letra);
        QCOMPARE(ProfileAvatar::inicial(nombre), letra);
    }

    void drawsPhotoOrInitialDisc_data() {
        QTest::addColumn<QString>("path"); // "" = no photo address
        QTest::addColumn<bool>("photo");
        QTest::newRow("photo loads") << "/azul.png" << true;
        QTest::newRow("photo missing") << "/falta.png" << false;
        QTest::newRow("not an image") << "/texto.png" << false;
        QTest::newRow("no address") << "" << false;
    }

    void drawsPhotoOrInitialDisc() {
        QFETCH(QString, path);
        QFETCH(bool, photo);
        const std::optional<QString> url =
            path.isEmpty() ? std::nullopt : std::optional<QString>(server.url(path).toString());
        // Stands before the avatar, so that a failure logged early in the avatar's life is not
        // missed.
        LogWatch log;
        ProfileAvatar avatar(url, QStringLiteral("maría"), 24, QColor(0x4C, 0xAF, 0x50), Qt::white, 16);
        QCOMPARE(avatar.size(), QSize(48, 48));
        QCOMPARE(avatar.letra(), QStringLiteral("M"));
        if (photo) {
            QTRY_VERIFY_WITH_TIMEOUT(avatar.muestraFoto(), kEsperaLarga);
            QVERIFY(near(centre(&avatar), Qt::blue));
        } else {
            // A fetch that fails says so; without an address nothing is fetched at all.
            if (url)
                QVERIFY(log.waitFor(QStringLiteral("No se pudo cargar la foto")));
            // Work still queued could switch the avatar to a photo, so it runs before the check
            // that none is shown.
            drainQueuedCalls();
            QVERIFY(!avatar.muestraFoto());
            // The centre holds the letter; the disc colour shows beside it.
            const QImage image = avatar.grab().toImage();
            // The avatar is 48 px wide with its centre at (24, 24). This pixel lies 16 px to the
            // left of it: inside the disc of radius 24 and clear of the letter.
            QVERIFY(near(image.pixelColor(8, 24), QColor(0x4C, 0xAF, 0x50)));
        }
    }

    void showsInitialWhileThePhotoLoads() {
        // Other tests may have asked for this path already, so the wait below is for one request
        // more than now.
        const qsizetype asked = server.requests.count(QStringLiteral("/lenta.png"));
        ProfileAvatar avatar(server.url(QStringLiteral("/lenta.png")).toString(), QStringLiteral("Pedro"), 20,
                             QColor(0x33, 0x66, 0x99));
        // The server has the request and sends only part of the picture: it is loading, and stays so.
        QTRY_COMPARE(server.requests.count(QStringLiteral("/lenta.png")), asked + 1);
        QVERIFY(!avatar.muestraFoto());
        QVERIFY(near(avatar.grab().toImage().pixelColor(6, 20), QColor(0x33, 0x66, 0x99)));
    }

    void companyInitial_data() {
        QTest::addColumn<QVariant>("nombre");
        QTest::addColumn<QString>("letra");
        QTest::newRow("not loaded") << QVariant() << "D";
        QTest::newRow("empty name") << QVariant(QString()) << "D";
        QTest::newRow("product name") << QVariant(QStringLiteral("Quenzar Pro")) << "Q";
        QTest::newRow("lower case") << QVariant(QStringLiteral("envíos rápidos")) << "E";
    }

    void companyInitial() {
        QFETCH(QVariant, nombre);
        QFETCH(QString, letra);
        CompanyAvatar avatar;
        // Without a logo address the state is settled inside this call; the checks below run no
        // event loop. A missing name and an empty one both give "D".
        avatar.setCompany(nombre.isValid() ? std::optional<QString>(nombre.toString()) : std::nullopt, std::nullopt);
        QCOMPARE(avatar.estado(), CompanyAvatar::Estado::Inicial);
        QCOMPARE(avatar.letra(), letra);
    }

    void companyLogoLoadsOrFallsBack_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<CompanyAvatar::Estado>("estado");
        QTest::newRow("logo") << "/rojo.png" << CompanyAvatar::Estado::Logo;
        QTest::newRow("missing logo") << "/falta.png" << CompanyAvatar::Estado::Inicial;
        QTest::newRow("empty address") << "" << CompanyAvatar::Estado::Inicial;
    }

    void companyLogoLoadsOrFallsBack() {
        QFETCH(QString, path);
        QFETCH(CompanyAvatar::Estado, estado);
        CompanyAvatar avatar;
        avatar.setCompany(QStringLiteral("Mensajería Sur"), path.isEmpty() ? QString() : server.url(path).toString());
        // Read before the event loop runs, while the answer cannot have been handled yet. An empty
        // address never counts as loading and is left out.
        if (!path.isEmpty())
            QCOMPARE(avatar.estado(), CompanyAvatar::Estado::Cargando);
        QTRY_COMPARE_WITH_TIMEOUT(avatar.estado(), estado, kEsperaLarga);
        QCOMPARE(avatar.letra(), QStringLiteral("M"));
        if (estado == CompanyAvatar::Estado::Logo)
            QVERIFY(near(centre(&avatar), Qt::red));
    }

    void companyLogoStillLoadingShowsProgress() {
        CompanyAvatar avatar;
        const qsizetype asked = server.requests.count(QStringLiteral("/lenta.png"));
        avatar.setCompany(QStringLiteral("Sur"), server.url(QStringLiteral("/lenta.png")).toString());
        QTRY_COMPARE(server.requests.count(QStringLiteral("/lenta.png")), asked + 1);
        drainQueuedCalls();
        QCOMPARE(avatar.estado(), CompanyAvatar::Estado::Cargando);
        // Neither the logo nor the initial while it loads.
        const QImage image = avatar.grab().toImage();
        // The first pixel would have the disc's colour if the initial were drawn, the second would
        // be blue if the logo were.
        QVERIFY(!near(image.pixelColor(6, 30), QColor(0x37, 0x47, 0x4F)));
        QVERIFY(!near(image.pixelColor(30, 30), Qt::blue));
    }
};

QUENZAR_TEST_MAIN(TestProfileAvatar)
#include "tst_profile_avatar.moc"
