/*
 * Qt Test cases for the pieces around the main window: the notice dialog, the parsing of its
 * attachment, a sidebar entry's badge and two static helpers of SharedLayout. Most tests come in
 * pairs: the function ending in _data fills a table, and its namesake runs once per row, fetching
 * columns by the same names and types. Notice rows are written as JSON text and pass through
 * json() on the way to the code under test. The dialog tests build a shell window on the stack and
 * a dialog on the heap, and cleanup() removes any dialog still open before the next row runs.
 */
#include "platform/supabase/realtime_types.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"
#include "support/fake_platform.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "widgets/notificacion_push_dialog.h"
#include "widgets/shared_layout.h"
#include "widgets/sidebar_menu_item.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

// Lets the enum be a test table column, since addColumn and QFETCH look types up in Qt's metatype
// system. It has to stay at global scope, because the macro specialises a Qt template.
Q_DECLARE_METATYPE(AdjuntoNotificacion::Tipo)

namespace {

// Text that does not parse, or is not an object, gives an empty object and no error, so a typing
// slip in a row shows up as a notice without an attachment.
QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(text).object();
}

// Deletes instead of calling close(), because the notice dialog ignores close() and would stay on
// screen. topLevelWidgets() returns a list of its own, so deleting widgets does not disturb the
// loop; a dialog counts as top-level even when it has a parent.
void closeDialogs() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(w))
            delete w;
}

} // namespace

class TestShellParts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each row, also when a failed QVERIFY has left the test function
    // early.
    void cleanup() { closeDialogs(); }

    // The dialog is as tall as its title, text and attachment: no blank band above "Cerrar" (a short notice with a
    // link had one, the body measured at a narrower width than it gets) and an orange band of the title's lines (a
    // one-line title got two); a long text scrolls inside the height limit.
    void dialogIsAsTallAsItsContent_data() {
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("scrolls");
        const QString corto = QStringLiteral("El sistema no estará disponible el domingo de 2:00 a 4:00.");
        // 60 copies of a 58-character sentence joined by 59 spaces make 3539 characters, enough to
        // pass the height limit and force scrolling.
        const QString largo = QStringList(60, corto).join(QLatin1Char(' '));
        const QString titulo = QStringLiteral("Mantenimiento programado");
        QTest::newRow("short text") << titulo << corto << QByteArray("{}") << false;
        QTest::newRow("short text with a link")
            << titulo << corto << QByteArray("{\"tiene_adjunto\":true,\"url_adjunto\":\"https://a.example/f\"}")
            << false;
        // This title is meant to need more room than the short one, so the header is also checked
        // at a height other than that of "Mantenimiento programado".
        QTest::newRow("a long title, a few lines and a file")
            << QStringLiteral("Mantenimiento programado del sistema de envíos y de la aplicación de repartidores")
            << QStringList(4, corto).join(QLatin1Char(' '))
            << QByteArray("{\"tiene_adjunto\":true,\"archivo_url\":\"https://a.example/f.pdf\"}") << false;
        QTest::newRow("long text with a link")
            << titulo << largo << QByteArray("{\"tiene_adjunto\":true,\"url_adjunto\":\"https://a.example/f\"}")
            << true;
    }

    void dialogIsAsTallAsItsContent() {
        QFETCH(QString, titulo);
        QFETCH(QString, mensaje);
        QFETCH(QByteArray, row);
        QFETCH(bool, scrolls);
        QWidget shell;
        shell.resize(1280, 800);
        shell.show();
        auto *dialog = new NotificacionPushDialog(&shell, QStringLiteral("n1"), titulo, mensaje, json(row.constData()));
        Dialogs::open(dialog);
        // All the measures below read real geometry, so the layout has to settle first.
        QVERIFY(waitForLayout());
        QWidget *cabecera = dialog->findChild<QWidget *>(QStringLiteral("notificacionHeader"));
        QVERIFY(cabecera);
        // The band must be exactly as tall as its content needs at the width it really got; a
        // spare title line would make height() larger than heightForWidth().
        QCOMPARE(cabecera->height(), cabecera->heightForWidth(cabecera->width()));
        auto *scroll = dialog->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QAbstractButton *cerrar = Ui::button(dialog, QStringLiteral("Cerrar"));
        QVERIFY(cerrar);
        // The lowest thing the body shows, in the dialog's coordinates.
        int abajo = 0;
        // Takes the largest bottom edge among the visible direct children. Hidden ones are
        // skipped, as they may keep a geometry that nobody sees.
        for (QWidget *w : scroll->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                abajo = qMax(abajo, w->mapTo(dialog, QPoint(0, w->height())).y());
        // The blank band in pixels: a body ending at y = 300 and a button starting at y = 316 give
        // 16. A negative value means the content reaches below the top of the button.
        const int hueco = cerrar->mapTo(dialog, QPoint(0, 0)).y() - abajo;
        // A scroll bar maximum above 0 means the content is taller than its viewport.
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        if (scrolls) {
            // The limit is 70% of the usable screen height, with one pixel for rounding: 1000
            // gives at most 701. The test stops here because scrolled content runs on past the
            // viewport, which makes the gap to the button meaningless.
            QVERIFY(dialog->height() <= dialog->screen()->availableGeometry().height() * 0.7 + 1);
            return;
        }
        QVERIFY2(hueco >= 0 && hueco <= 24, qPrintable(QString::number(hueco)));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::showsText(dialog, mensaje), kEsperaLarga);
    }

    // 99 is the last count shown as it is and 100 the first shown as "99+". Zero shows nothing,
    // and a barred entry hides its count whatever it is.
    void badge_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("barred");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << 0 << false << "";
        QTest::newRow("one") << 1 << false << "1";
        QTest::newRow("99") << 99 << false << "99";
        QTest::newRow("100") << 100 << false << "99+";
        QTest::newRow("many") << 2500 << false << "99+";
        QTest::newRow("barred entry") << 7 << true << "";
    }

    void badge() {
        QFETCH(int, count);
        QFETCH(bool, barred);
        QFETCH(QString, shown);
        SidebarMenuItem item(QStringLiteral("repartidores"), QStringLiteral("Repartidores"), QStringLiteral("scooter"));
        item.setBadgeCount(count);
        // Barred after the count is set, so the entry has to hide a badge it already had.
        item.setBarred(barred);
        QCOMPARE(item.badgeText(), shown);
        QCOMPARE(item.text(), QStringLiteral("Repartidores"));
        QCOMPARE(item.objectName(), QStringLiteral("menu_repartidores"));
    }

    // The flag decides first: without a true tiene_adjunto, a link in the row is ignored. The flag
    // may come as true, 1, "1" or "true", and the kind is matched without regard to case.
    void attachment_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<AdjuntoNotificacion::Tipo>("tipo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("direccion");
        using T = AdjuntoNotificacion::Tipo;
        QTest::newRow("no flag") << QByteArray("{\"tipo_adjunto\":\"url\",\"url_adjunto\":\"https://a.example\"}")
                                 << T::Ninguno << ""
                                 << "";
        QTest::newRow("flag false") << QByteArray("{\"tiene_adjunto\":false,\"url_adjunto\":\"https://a.example\"}")
                                    << T::Ninguno << ""
                                    << "";
        QTest::newRow("flag but nothing") << QByteArray("{\"tiene_adjunto\":true}") << T::Ninguno << ""
                                          << "";
        QTest::newRow("text 1, upper-case URL kind")
            << QByteArray("{\"tiene_adjunto\":\"1\",\"tipo_adjunto\":\"URL\",\"url_adjunto\":\"https://a.example/x\"}")
            << T::Enlace << "Ver Enlace"
            << "https://a.example/x";
        QTest::newRow("number 1, link without kind")
            << QByteArray("{\"tiene_adjunto\":1,\"url_adjunto\":\"https://a.example/y\"}") << T::Enlace << "Ver Enlace"
            << "https://a.example/y";
        // A link wins over a file even when the kind says "archivo": both addresses are present
        // and url_adjunto is used.
        QTest::newRow("file kind with link and file")
            << QByteArray(
                   "{\"tiene_adjunto\":\"true\",\"tipo_adjunto\":\"archivo\",\"url_adjunto\":\"https://a.example/l\","
                   "\"archivo_url\":\"https://a.example/f.pdf\",\"archivo_nombre\":\"f.pdf\"}")
            << T::Enlace << "Ver Enlace"
            << "https://a.example/l";
        QTest::newRow("file with name")
            << QByteArray(
                   "{\"tiene_adjunto\":true,\"tipo_adjunto\":\"archivo\",\"archivo_url\":\"https://a.example/f.pdf\","
                   "\"archivo_nombre\":\"tarifas.pdf\"}")
            << T::Archivo << "Descargar tarifas.pdf"
            << "https://a.example/f.pdf";
        QTest::newRow("file without name or kind")
            << QByteArray("{\"tiene_adjunto\":true,\"archivo_url\":\"https://a.example/f.pdf\"}") << T::Archivo
            << "Descargar Archivo"
            << "https://a.example/f.pdf";
        // The kind alone is enough to offer the link button; the address then stays empty.
        QTest::newRow("url kind without any address")
            << QByteArray("{\"tiene_adjunto\":true,\"tipo_adjunto\":\"url\"}") << T::Enlace << "Ver Enlace"
            << "";
        // The label carries the kind in lower case, so "Video" becomes "video".
        QTest::newRow("unknown kind") << QByteArray("{\"tiene_adjunto\":true,\"tipo_adjunto\":\"Video\"}")
                                      << T::Desconocido << "Tipo de adjunto desconocido: video"
                                      << "";
    }

    void attachment() {
        QFETCH(QByteArray, row);
        QFETCH(AdjuntoNotificacion::Tipo, tipo);
        QFETCH(QString, texto);
        QFETCH(QString, direccion);
        const AdjuntoNotificacion adjunto = AdjuntoNotificacion::de(json(row.constData()));
        QCOMPARE(adjunto.tipo, tipo);
        QCOMPARE(adjunto.texto, texto);
        QCOMPARE(adjunto.direccion, direccion);
    }

    void dialogShowsTrimmedMessageAndItsAttachment() {
        QWidget shell;
        shell.resize(900, 700);
        shell.show();
        auto *dialog = new NotificacionPushDialog(
            &shell, QStringLiteral("n1"), QStringLiteral("Aviso"), QStringLiteral("  \n Mantenimiento el lunes.  \n"),
            json("{\"tiene_adjunto\":true,\"tipo_adjunto\":\"archivo\",\"archivo_url\":\"https://a.example/f.pdf\"}"));
        dialog->show();
        QVERIFY(Ui::showsText(dialog, QStringLiteral("Aviso")));
        QVERIFY(Ui::showsText(dialog, QStringLiteral("Mantenimiento el lunes.")));
        QVERIFY(Ui::button(dialog, QStringLiteral("Descargar Archivo")));
        QVERIFY(Ui::button(dialog, QStringLiteral("Cerrar")));
        QVERIFY(dialog->maximumWidth() <= 550);
        // Neither Escape nor the window's close button closes it: only "Cerrar" does.
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        QVERIFY(dialog->isVisible());
    }

    // Addresses from a notice leave the program only as web addresses.
    void openingAnAttachment_data() {
        // An opener that refuses and an address that is refused both end in an error message, but
        // only the first reaches the opener. The refused-scheme rows keep openerAccepts true, so
        // the refusal cannot come from the opener.
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("openerAccepts");
        QTest::addColumn<QString>("opened"); // "" = nothing handed to the opener
        QTest::addColumn<QString>("snack");  // "" = no message
        QTest::newRow("link opens")
            << QByteArray("{\"tiene_adjunto\":true,\"url_adjunto\":\"https://a.example/promo?x=1&y=2\"}")
            << "Ver Enlace" << true << "https://a.example/promo?x=1&y=2"
            << "";
        QTest::newRow("file opens")
            << QByteArray(
                   "{\"tiene_adjunto\":true,\"archivo_url\":\"http://a.example/f.pdf\",\"archivo_nombre\":\"f.pdf\"}")
            << "Descargar f.pdf" << true << "http://a.example/f.pdf"
            << "";
        QTest::newRow("opener refuses link")
            << QByteArray("{\"tiene_adjunto\":true,\"url_adjunto\":\"https://a.example/\"}") << "Ver Enlace" << false
            << "https://a.example/"
            << "Error al abrir enlace: ";
        QTest::newRow("file scheme refused")
            << QByteArray("{\"tiene_adjunto\":true,\"archivo_url\":\"file:///etc/passwd\"}") << "Descargar Archivo"
            << true << ""
            << "Error al descargar archivo: ";
        QTest::newRow("script scheme refused")
            << QByteArray("{\"tiene_adjunto\":true,\"url_adjunto\":\"javascript:alert(1)\"}") << "Ver Enlace" << true
            << ""
            << "Error al abrir enlace: ";
        // An empty address is not an error: nothing is opened and no message appears.
        QTest::newRow("empty address does nothing")
            << QByteArray("{\"tiene_adjunto\":true,\"tipo_adjunto\":\"url\"}") << "Ver Enlace" << true << ""
            << "";
    }

    void openingAnAttachment() {
        QFETCH(QByteArray, row);
        QFETCH(QString, button);
        QFETCH(bool, openerAccepts);
        QFETCH(QString, opened);
        QFETCH(QString, snack);
        // Has to be in place before the click, so that the address is recorded in opened.
        FakeUrlOpener *opener = FakeUrlOpener::install();
        opener->accept = openerAccepts;
        QWidget shell;
        shell.resize(900, 700);
        shell.show();
        auto *dialog = new NotificacionPushDialog(&shell, QStringLiteral("n1"), QStringLiteral("Aviso"),
                                                  QStringLiteral("Texto"), json(row.constData()));
        dialog->show();
        QVERIFY(Ui::click(dialog, button));
        QCOMPARE(opener->opened.size(), opened.isEmpty() ? 0 : 1);
        // Both sides are encoded the same way, so only a real difference between the addresses
        // fails.
        if (!opened.isEmpty())
            QCOMPARE(opener->opened.first().toString(QUrl::FullyEncoded), QUrl(opened).toString(QUrl::FullyEncoded));
        // The message is looked up on the shell, not on the dialog.
        SnackBar *bar = SnackBar::current(&shell);
        if (snack.isEmpty()) {
            QVERIFY(!bar);
        } else {
            QVERIFY(bar);
            // Only the start is compared; the detail after the colon is left open.
            QVERIFY2(bar->text().startsWith(snack), qPrintable(bar->text()));
            QCOMPARE(bar->kind(), SnackKind::Error);
        }
        QVERIFY(dialog->isVisible());
    }

    // When a change of a payment request reloads the pending count.
    void paymentRequestChange_data() {
        // -1 stands for no reload. An insert counts only when the new row is PENDIENTE (300). An
        // update gives 500 when the state differs or the row is pending, and -1 when a state other
        // than pending stays the same.
        QTest::addColumn<QString>("event");
        QTest::addColumn<QJsonObject>("oldRecord");
        QTest::addColumn<QJsonObject>("newRecord");
        QTest::addColumn<int>("delay");
        const QJsonObject pendiente{{"estado", "PENDIENTE"}};
        const QJsonObject aceptado{{"estado", "ACEPTADO"}};
        const QJsonObject cancelada{{"estado", "CANCELADA"}};
        const QJsonObject soloId{{"id", "x"}};
        QTest::newRow("pending insert") << "INSERT" << QJsonObject() << pendiente << 300;
        QTest::newRow("accepted insert") << "INSERT" << QJsonObject() << aceptado << -1;
        QTest::newRow("insert without state") << "INSERT" << QJsonObject() << soloId << -1;
        QTest::newRow("accepted, other column") << "UPDATE" << aceptado << aceptado << -1;
        QTest::newRow("pending to accepted") << "UPDATE" << pendiente << aceptado << 500;
        QTest::newRow("accepted to pending") << "UPDATE" << aceptado << pendiente << 500;
        QTest::newRow("pending, other column") << "UPDATE" << pendiente << pendiente << 500;
        QTest::newRow("accepted to cancelled") << "UPDATE" << aceptado << cancelada << 500;
        // A missing old state differs from ACEPTADO, so the change counts as one of state.
        QTest::newRow("old row without state") << "UPDATE" << soloId << aceptado << 500;
        QTest::newRow("neither row has a state") << "UPDATE" << soloId << soloId << -1;
        // A null state and a missing one are equal, so this is no change.
        QTest::newRow("null to null") << "UPDATE" << QJsonObject{{"estado", QJsonValue::Null}} << soloId << -1;
    }

    void paymentRequestChange() {
        QFETCH(QString, event);
        QFETCH(QJsonObject, oldRecord);
        QFETCH(QJsonObject, newRecord);
        QFETCH(int, delay);
        PostgresChangePayload payload;
        payload.eventType = event;
        payload.oldRecord = oldRecord;
        payload.newRecord = newRecord;
        QCOMPARE(SharedLayout::demoraRecargaSolicitud(payload), delay);
    }

    void productLogoFallsBackToTheOrangeSquare() {
        const QImage fallback = SharedLayout::productLogo(QStringLiteral(":/assets/no_such_logo.svg")).toImage();
        QCOMPARE(fallback.size(), QSize(40, 40));
        // A point near the left edge at mid height. The comparison includes alpha, so the orange
        // must be opaque.
        const QColor corner = fallback.pixelColor(6, 20);
        QCOMPARE(corner, QColor(0xFF, 0x98, 0x00));
        const QImage logo = SharedLayout::productLogo(QStringLiteral(":/assets/logo_quenzar.svg")).toImage();
        QVERIFY(logo.pixelColor(6, 20) != QColor(0xFF, 0x98, 0x00));
        // A fully transparent image would also pass the check for "not orange", so the centre must
        // have something drawn.
        QVERIFY(logo.pixelColor(20, 20).alpha() > 0);
    }
};

QUENZAR_TEST_MAIN(TestShellParts)
#include "tst_shell_parts.moc"
