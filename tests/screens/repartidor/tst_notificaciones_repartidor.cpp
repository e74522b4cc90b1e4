// quenzar-test: backend
// quenzar-test: timeout 240
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/app_lifecycle.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/wrapped_rows.h"
#include "screens/repartidor/notificaciones_repartidor_screen.h"
#include "support/app_harness.h"
#include "support/courier_data.h"
#include "support/courier_ui.h"
#include "support/fake_platform.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QDir>
#include <QListWidget>
#include <QTabWidget>

using namespace CourierData;

namespace {

// Asks the database directly instead of the page, so a test sees whether the mark was really
// stored. A table name cannot be a bound parameter, so it is put into the text with arg(); callers
// pass literals, and only the id is bound and cast to uuid.
bool leida(const QString &tabla, const QString &id) {
    return TestBackend::instance()
        .query(QStringLiteral("select leida from %1 where id = ?::uuid").arg(tabla), {id})
        .first()
        .value("leida")
        .toBool();
}

// Orange pixels of an icon drawn at `size`, within `area` (the whole icon when empty).
int naranjas(const QIcon &icon, QSize size, QRect area = {}) {
    // pixmap() may give an image of another size than asked, for instance on a screen with a
    // higher pixel ratio. Scaling it to exactly `size` keeps the coordinates of `area` and the
    // pixel counts comparable.
    const QImage image = icon.pixmap(size).toImage().scaled(size);
    if (area.isEmpty())
        area = image.rect();
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=.
    // QRect(24, 0, 12, 12) covers columns 24 to 35 and rows 0 to 11, which is 144 pixels.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The condition adds 1 or 0. Mostly opaque pixels alone count, so faint antialiased
            // edges are left out. As an example, (255, 152, 0) passes, since green must lie
            // between 131 and 174, while pure red and yellow both fail on green.
            n += c.alpha() > 200 && c.red() > 230 && c.green() > 130 && c.green() < 175 && c.blue() < 40;
        }
    return n;
}

// The tab's badge: its count, and whether its icon shows the orange badge.
void insignia(NotificacionesRepartidorScreen *page, int tab, int count) {
    QCOMPARE(page->noLeidas(tab), count);
    const int orange = naranjas(page->tabs()->tabIcon(tab), page->tabs()->iconSize());
    // With unread notices more than 30 orange pixels are wanted, so a few stray ones do not pass
    // for a badge. With none, not one orange pixel is allowed, which also means the plain tab icon
    // must hold no such colour.
    if (count > 0)
        QVERIFY2(orange > 30, qPrintable(QString::number(orange)));
    else
        QCOMPARE(orange, 0);
}

// The orange dot at the upper right of a card's symbol.
bool punto(QListWidgetItem *item) {
    // Draws the symbol at 36 by 36 and looks only at its upper right 12 by 12 corner, so orange
    // elsewhere in the symbol does not count. More than 10 of those 144 pixels must be orange.
    return naranjas(item->icon(), QSize(36, 36), QRect(24, 0, 12, 12)) > 10;
}
} // namespace

// Drives the courier's notification centre as a user would, against a backend renewed for each
// test. A test normally inserts its rows first, then signs in and opens the page through
// abrirCargado(), so that the first load already holds them; it then taps cards and compares the
// page's lists, its badges and the stored rows. Tests that add rows later must wait for
// cargasTerminadas() to grow.
class TestNotificacionesRepartidor : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // Signs nobody in, so whoever calls it must have done that before; abrirCargado() does.
    NotificacionesRepartidorScreen *abrir(AppHarness &app) {
        auto *page = new NotificacionesRepartidorScreen;
        CourierUi::openOver(app, page);
        return page;
    }

    // The centre of `quien`, signed in, once its first load ended (null when either failed).
    NotificacionesRepartidorScreen *abrirCargado(AppHarness &app, const TestBackend::User &quien) {
        // Signing in comes before the page is built, because its first load has to run as `quien`.
        if (!signInClient(quien.email, quien.password))
            return nullptr;
        auto *page = abrir(app);
        // qWaitFor() gives false when the time runs out, and that becomes a null page. Callers
        // therefore check the pointer with QVERIFY before using it.
        return QTest::qWaitFor([page] { return page->cargasTerminadas() > 0; }, kEsperaLarga) ? page : nullptr;
    }

private Q_SLOTS:
    // Runs before each test function and again before each data row, so no row of data sees the
    // notices of another. When a check fails here, Qt Test skips the test function itself.
    void init() {
        setAppForm(AppForm::Phone);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // Follows one courier's notices from the first load until each kind has been opened. Eleven
    // rows are inserted, of which the page must list ten for Ana at most: one order, one payment
    // and eight general ones, with the orphan and Pepe's row left out.
    void pestanasYContadores() {
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        const auto pepe = createCourier(company, "Pepe");
        // The state and destination given here are what the order card is later checked for:
        // "Orden en tránsito" in its title and "La Habana, Playa" in its text.
        const auto orden = insertOrden(company.id, {{"repartidor_nombre", "Ana"},
                                                    {"estado", "EN TRANSITO"},
                                                    {"provincia_destino", "La Habana"},
                                                    {"municipio_destino", "Playa"}});
        // `leida` is not set here, yet the orders tab must count this notice, so a row inserted
        // without it has to be taken as unread.
        const QString avisoOrden = insertRow("notificaciones_repartidores", {{"repartidor_id", ana.usuarioId},
                                                                             {"tenant_id", company.id},
                                                                             {"tipo", "nueva_orden"},
                                                                             {"orden_id", orden.id},
                                                                             {"numero_orden", orden.numero}});
        // A notice of an order that no longer exists is not listed.
        insertRow("notificaciones_repartidores", {{"repartidor_id", ana.usuarioId},
                                                  {"tenant_id", company.id},
                                                  {"tipo", "ORDEN_NUEVA"},
                                                  {"orden_id", "00000000-0000-4000-8000-000000000001"}});
        // The numbered titles, "Aviso 0" to "Aviso 2", let a single card be found later. These
        // three are unread and the five below are read, so the general tab lists 8 cards while its
        // badge counts 3.
        for (int i = 0; i < 3; ++i)
            insertRow("notificaciones_repartidores", {{"repartidor_id", ana.usuarioId},
                                                      {"tenant_id", company.id},
                                                      {"tipo", "general"},
                                                      {"titulo", "Aviso " + QString::number(i)},
                                                      {"leida", false}});
        for (int i = 0; i < 5; ++i)
            insertRow("notificaciones_repartidores", {{"repartidor_id", ana.usuarioId},
                                                      {"tenant_id", company.id},
                                                      {"tipo", "general"},
                                                      {"titulo", "Viejo"},
                                                      {"leida", true}});
        // The id is kept to look up the stored mark later. The amount stands only in the message,
        // so the "$1,250.50 USD" checked on the card has to be taken out of that text.
        const QString pago =
            insertRow("notificaciones_repartidores", {{"repartidor_id", ana.usuarioId},
                                                      {"tenant_id", company.id},
                                                      {"tipo", "PAGO_ACEPTADO"},
                                                      {"titulo", "Pago Aceptado"},
                                                      {"mensaje", "Tu solicitud de pago de $1,250.50 ha sido aceptada"},
                                                      {"leida", false}});
        // Pepe's notices never show on Ana's page.
        insertRow(
            "notificaciones_repartidores",
            {{"repartidor_id", pepe.usuarioId}, {"tenant_id", company.id}, {"tipo", "general"}, {"titulo", "De Pepe"}});
        AppHarness app;
        auto *page = abrirCargado(app, ana);
        QVERIFY(page);
        QCOMPARE(page->ordenes().size(), 1);
        QCOMPARE(page->pagos().size(), 1);
        QCOMPARE(page->generales().size(), 8);
        // The tab's text stays bare although three notices are unread; the count is looked for in
        // the icon, by insignia().
        QCOMPARE(page->tabs()->tabText(2), QStringLiteral("General"));
        insignia(page, 0, 1);
        insignia(page, 1, 1);
        insignia(page, 2, 3);
        QVERIFY(punto(page->lista(0)->item(0)));
        QVERIFY(punto(page->lista(1)->item(0)));
        QVERIFY(!page->lista(2)->item(0)->text().contains("•"));
        QVERIFY(page->lista(0)->item(0)->text().startsWith("Orden en tránsito: #" + orden.numero));
        QVERIFY(page->lista(0)->item(0)->text().contains("La Habana, Playa"));
        QVERIFY(page->lista(1)->item(0)->text().contains("$1,250.50 USD"));
        CourierUi::saveShot(app.window(), "centro_notificaciones");

        // A payment notice: its dialog, then marked read; the page reloads.
        page->tabs()->setCurrentIndex(1);
        QListWidget *pagos = page->lista(1);
        // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not
        // to the list. The tab has to be the current one first, or the list would not be shown to
        // receive it.
        QTest::mouseClick(pagos->viewport(), Qt::LeftButton, {}, pagos->visualItemRect(pagos->item(0)).center());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog("Pago Aceptado"), kEsperaLarga);
        // Taken before the dialog is closed, so the wait below can only be met by a load that ends
        // afterwards. The test is for a greater number, not for exactly one more, since further
        // loads may end too.
        const int cargas = page->cargasTerminadas();
        QVERIFY(Ui::click(Ui::dialog("Pago Aceptado"), "Cerrar"));
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > cargas, kEsperaLarga);
        QVERIFY(leida("notificaciones_repartidores", pago));
        insignia(page, 1, 0);
        // The card is fetched anew instead of being held across the reload. It is still listed,
        // now without its dot: a payment stays after being read, unlike the order notice at the
        // end of this test.
        QVERIFY(!punto(page->lista(1)->item(0)));

        // A general notice's dialog closes on a tap outside it too, and the notice counts as read.
        page->tabs()->setCurrentIndex(2);
        QListWidget *generales = page->lista(2);
        // A card's text may go on after its title, so only the start is matched. "Aviso 1" fits
        // just one of the three numbered notices, and the size check stops the test before first()
        // could be called on an empty list.
        const QList<QListWidgetItem *> avisos = generales->findItems("Aviso 1", Qt::MatchStartsWith);
        QCOMPARE(avisos.size(), 1);
        const QString titulo = "Aviso 1";
        // Eight cards may not fit in the view, and the centre of a card outside it would be a
        // point that no click reaches.
        generales->scrollToItem(avisos.first());
        QTest::mouseClick(generales->viewport(), Qt::LeftButton, {},
                          generales->visualItemRect(avisos.first()).center());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog(titulo), kEsperaLarga);
        QVERIFY(Ui::tapOutside(page));
        QTRY_VERIFY(!Ui::dialog(titulo));
        // Of the three unread notices one has been opened, so two remain. The count changes only
        // once the write and the page have caught up, hence the wait before the badge is examined.
        QTRY_COMPARE_WITH_TIMEOUT(page->noLeidas(2), 2, kEsperaLarga);
        insignia(page, 2, 2);

        // An order notice opens the order's detail and is marked read.
        page->tabs()->setCurrentIndex(0);
        QListWidget *ordenes = page->lista(0);
        QTest::mouseClick(ordenes->viewport(), Qt::LeftButton, {}, ordenes->visualItemRect(ordenes->item(0)).center());
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("DetalleOrdenScreen"), kEsperaLarga);
        // Read once, without waiting: the mark must already be stored when the detail page comes
        // to the top.
        QVERIFY(leida("notificaciones_repartidores", avisoOrden));
        app.navigator()->pop();
        // After the return the order notice is gone from the list, and as it was the only one, the
        // tab must show its empty placeholder.
        QTRY_COMPARE(page->ordenes().size(), 0);
        QTRY_VERIFY(page->findChild<QWidget *>("vacio_Órdenes")->isVisible());
    }

    // A collector reads and marks his own notices in the collectors' table.
    void recolector() {
        const auto company = backend.createCompany();
        // The courier type stored here is what the page must recognise: esRecolector() is checked
        // below, and it goes with the table the notices are read from and marked in.
        const auto reco = createCourier(company, "Reco", {{"tipo_repartidor", "RECOLECTOR"}});
        const QString aviso = insertRow("notificaciones_recolectores", {{"recolector_id", reco.usuarioId},
                                                                        {"tenant_id", company.id},
                                                                        {"tipo", "general"},
                                                                        {"titulo", "Para recolectores"}});
        // A decoy for the same user in the other table. If the page read that table as well, it
        // would list two general notices instead of one.
        insertRow("notificaciones_repartidores", {{"repartidor_id", reco.usuarioId},
                                                  {"tenant_id", company.id},
                                                  {"tipo", "general"},
                                                  {"titulo", "Tabla de repartidores"}});
        AppHarness app;
        auto *page = abrirCargado(app, reco);
        QVERIFY(page);
        QVERIFY(page->esRecolector());
        QCOMPARE(page->generales().size(), 1);
        QListWidget *l = page->lista(2);
        page->tabs()->setCurrentIndex(2);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(0)).center());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog("Para recolectores"), kEsperaLarga);
        QVERIFY(Ui::click(Ui::dialog("Para recolectores"), "Aceptar"));
        // Polls the database, because the dialog may close before the write has ended.
        QTRY_VERIFY_WITH_TIMEOUT(leida("notificaciones_recolectores", aviso), kEsperaLarga);
    }

    // A notice's message takes two lines of its card at most, the second ending in "…", however long or in however
    // many lines it was written; the card keeps the whole message for its dialog.
    void mensajeEnDosLineas() {
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        // Six repetitions with one line break each make seven lines as written, so the text is too
        // long both by its length and by its number of lines. trimmed() drops the blank left after
        // the last repetition.
        const QString largo = QStringLiteral("Mañana la oficina abre a las diez;\nrecuerden traer los comprobantes. ")
                                  .repeated(6)
                                  .trimmed();
        const QString corto = QStringLiteral("Hoy cerramos temprano");
        for (const QString &mensaje : {largo, corto})
            insertRow("notificaciones_repartidores", {{"repartidor_id", ana.usuarioId},
                                                      {"tenant_id", company.id},
                                                      {"tipo", "general"},
                                                      {"titulo", "Aviso"},
                                                      {"mensaje", mensaje},
                                                      {"leida", true}});
        AppHarness app;
        auto *page = abrirCargado(app, ana);
        QVERIFY(page);
        page->tabs()->setCurrentIndex(2);
        QListWidget *l = page->lista(2);
        QTRY_COMPARE(l->count(), 2);
        // The cards are found by their words, so the order in which the page lists them does not
        // matter. value(0) gives null on an empty list where first() would not be allowed, and the
        // check below reports it.
        QListWidgetItem *tarjetaLarga = l->findItems(QStringLiteral("comprobantes"), Qt::MatchContains).value(0);
        QListWidgetItem *tarjetaCorta = l->findItems(corto, Qt::MatchContains).value(0);
        QVERIFY(tarjetaLarga && tarjetaCorta);
        // simplified() turns each line break into one blank, so the card has to hold the whole
        // message as running text, uncut.
        QVERIFY(tarjetaLarga->text().contains(largo.simplified()));
        // Delivers the pending layout requests now, so the rows have their final heights before
        // the drawn text and the rectangles are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QStringList mostrada = WrappedRows::shownText(l, l->indexFromItem(tarjetaLarga)).split(QLatin1Char('\n'));
        // One line of title and two of message. shownText() tells what is drawn in the row, while
        // the item's text() still holds everything.
        QCOMPARE(mostrada.size(), 3);
        QCOMPARE(mostrada.first(), QStringLiteral("Aviso"));
        QVERIFY2(mostrada.at(1).endsWith(QStringLiteral("…")) && mostrada.at(1).size() < largo.size(),
                 qPrintable(mostrada.at(1)));
        QCOMPARE(WrappedRows::shownText(l, l->indexFromItem(tarjetaCorta)), tarjetaCorta->text());
        // The long card is one line taller than the short one, whose message takes one.
        const QFontMetrics metrics(tarjetaLarga->font());
        // Both cards have a one-line title, so the difference is the second message line alone.
        // With a font height of 16 and a line spacing of 17, for example, 16 to 18 pixels are
        // accepted; the extra one leaves room for rounding.
        const int masAlta = l->visualItemRect(tarjetaLarga).height() - l->visualItemRect(tarjetaCorta).height();
        QVERIFY2(masAlta >= metrics.height() && masAlta <= metrics.lineSpacing() + 1,
                 qPrintable(QString::number(masAlta)));
        CourierUi::saveShot(app.window(), "centro_notificaciones_mensaje_largo");
    }

    // A notice's attachment opens only as a web address; anything else is refused with a message.
    void enlaceDelAdjunto_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<QString>("boton");
        QTest::addColumn<bool>("abre");
        QTest::addColumn<QString>("error");
        QTest::newRow("https link") << "url"
                                    << "https://empresa.test/aviso"
                                    << "Ver Enlace" << true << "";
        // Plain http is accepted like https. The button's label comes from the stored file name,
        // "guia.pdf", and not from the address, which is why the refused local file below carries
        // the same label.
        QTest::newRow("http file") << "archivo"
                                   << "http://empresa.test/guia.pdf"
                                   << "Descargar guia.pdf" << true << "";
        QTest::newRow("script link") << "url"
                                     << "javascript:alert(1)"
                                     << "Ver Enlace" << false << "Error al abrir enlace: ";
        QTest::newRow("local file") << "archivo"
                                    << "file:///etc/passwd"
                                    << "Descargar guia.pdf" << false << "Error al descargar archivo: ";
    }
    void enlaceDelAdjunto() {
        QFETCH(QString, tipo);
        QFETCH(QString, direccion);
        QFETCH(QString, boton);
        QFETCH(bool, abre);
        QFETCH(QString, error);
        // Installed before the page is opened, so the addresses it asks for are recorded in
        // `opened` and can be compared.
        auto *opener = FakeUrlOpener::install();
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        QVariantMap aviso{{"repartidor_id", ana.usuarioId}, {"tenant_id", company.id}, {"tipo", "general"},
                          {"titulo", "Con adjunto"},        {"tiene_adjunto", true},   {"tipo_adjunto", tipo}};
        // A link and a file keep their address in different columns, and only a file has a name.
        // Filling just the columns of the one kind shows that the page reads the right one.
        if (tipo == "url") {
            aviso.insert("url_adjunto", direccion);
        } else {
            aviso.insert("archivo_url", direccion);
            aviso.insert("archivo_nombre", "guia.pdf");
        }
        insertRow("notificaciones_repartidores", aviso);
        AppHarness app;
        auto *page = abrirCargado(app, ana);
        QVERIFY(page);
        page->tabs()->setCurrentIndex(2);
        QListWidget *l = page->lista(2);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(0)).center());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog("Con adjunto"), kEsperaLarga);
        QVERIFY(Ui::click(Ui::dialog("Con adjunto"), boton));
        if (abre) {
            // The list must hold exactly this one address, unchanged, so opening it twice fails as
            // well.
            QCOMPARE(opener->opened, QList<QUrl>{QUrl(direccion)});
        } else {
            QVERIFY(opener->opened.isEmpty());
            // Said inside the notice, not in the bar under it.
            QVERIFY(Ui::dialogCheck(Ui::dialog("Con adjunto")).startsWith(error));
        }
        // Pressing the attachment's button leaves the notice open whether the address was opened
        // or refused; it closes only here.
        QVERIFY(Ui::click(Ui::dialog("Con adjunto"), "Cerrar"));
    }

    // Coming back to the app reads the notices again.
    void reanudarRecarga() {
        // The page is first loaded with no notices at all, so the single one found at the end can
        // only come from a later load.
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        AppHarness app;
        auto *page = abrirCargado(app, ana);
        QVERIFY(page);
        QCOMPARE(page->generales().size(), 0);
        insertRow("notificaciones_repartidores", {{"repartidor_id", ana.usuarioId},
                                                  {"tenant_id", company.id},
                                                  {"tipo", "general"},
                                                  {"titulo", "Mientras no mirabas"}});
        // Noted before the two states are reported; otherwise a quick reload could end before the
        // count is taken, and the wait would never be met.
        const int cargas = page->cargasTerminadas();
        AppLifecycle::instance().report(AppLifecycleState::Paused);
        AppLifecycle::instance().report(AppLifecycleState::Resumed);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > cargas, kEsperaLarga);
        QCOMPARE(page->generales().size(), 1);
        insignia(page, 2, 1);
    }

    // An amount with a dollar sign keeps it and gets USD, one without a sign is taken as CUP, and
    // a message without figures gives an empty text, not a currency on its own.
    void montoDelMensaje_data() {
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("monto");
        QTest::newRow("dollars") << "Tu solicitud de pago de $1,250.50 ha sido aceptada"
                                 << "$1,250.50 USD";
        QTest::newRow("pesos") << "Pago de 300 aceptado"
                               << "300 CUP";
        QTest::newRow("no number") << "Sin cifras"
                                   << "";
        QTest::newRow("a lone comma first") << "Hola, tu pago de 500"
                                            << ", CUP";
    }
    // Calls the static function directly, with no page; init() still runs before each row, so the
    // backend is needed all the same.
    void montoDelMensaje() {
        QFETCH(QString, mensaje);
        QFETCH(QString, monto);
        QCOMPARE(NotificacionesRepartidorScreen::montoDeMensaje(mensaje), monto);
    }

    // Checks the static text helpers at their limits. A state may have its own wording or fall
    // back to plain "Orden", and an order without a number is shown as "#N/A".
    void titulos() {
        QCOMPARE(NotificacionesRepartidorScreen::tituloOrden({{"estado", "EN REPARTO"}, {"numero_orden", "1042"}}),
                 QStringLiteral("Orden: #1042"));
        QCOMPARE(NotificacionesRepartidorScreen::tituloOrden({{"estado", "POR ENVIAR"}}),
                 QStringLiteral("Nueva orden asignada: #N/A"));
        // A fixed moment is handed in, so the ages do not depend on the clock. Units are cut, not
        // rounded: 23 hours and 59 minutes is still "Hace 23 h". Seven days back from 10 March
        // gives the date itself, 3/3/2025, without leading zeros.
        const QDateTime now(QDate(2025, 3, 10), QTime(12, 0));
        QCOMPARE(NotificacionesRepartidorScreen::formatearFecha(now.addSecs(-30).toString(Qt::ISODate), now),
                 QStringLiteral("Hace unos momentos"));
        QCOMPARE(NotificacionesRepartidorScreen::formatearFecha(now.addSecs(-59 * 60).toString(Qt::ISODate), now),
                 QStringLiteral("Hace 59 min"));
        QCOMPARE(NotificacionesRepartidorScreen::formatearFecha(
                     now.addSecs(-(23 * 3600 + 59 * 60)).toString(Qt::ISODate), now),
                 QStringLiteral("Hace 23 h"));
        QCOMPARE(NotificacionesRepartidorScreen::formatearFecha(now.addDays(-7).toString(Qt::ISODate), now),
                 QStringLiteral("3/3/2025"));
        // Unreadable text and a null value both end in the same wording instead of an empty one.
        QCOMPARE(NotificacionesRepartidorScreen::formatearFecha(QJsonValue("no es fecha"), now),
                 QStringLiteral("Fecha no disponible"));
        QCOMPARE(NotificacionesRepartidorScreen::formatearFecha(QJsonValue(), now),
                 QStringLiteral("Fecha no disponible"));
    }
};

// The .moc file included after this holds the meta-object code of a Q_OBJECT class declared in a
// .cpp; without it the test would not link.
QUENZAR_TEST_MAIN(TestNotificacionesRepartidor)
#include "tst_notificaciones_repartidor.moc"
