// quenzar-test: backend
// quenzar-test: timeout 300
#include "models/fecha_iso.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "screens/clientes/enviar_push_emisores_screen.h"
#include "services/clientes/envio_masivo.h"
#include "support/clientes_rig.h"
#include "support/fake_capture.h"
#include "support/fake_clock.h"
#include "support/orden_form_driver.h"
#include "support/proxy_backend.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace ClientesRig;
using namespace std::chrono_literals;
using OrdenFormDriver::tocar;

namespace {

QString emisor(const QString &tenant, const QString &nombre, const QVariant &email) {
    return insertar(QStringLiteral("emisores"), tenant, {{"nombre", nombre}, {"email", email}});
}

// A picture file of one colour in `dir`.
QString foto(const QTemporaryDir &dir, const QString &nombre, const QColor &color) {
    QImage imagen(120, 80, QImage::Format_RGB32);
    imagen.fill(color);
    const QString ruta = dir.filePath(nombre);
    imagen.save(ruta, "PNG");
    return ruta;
}

QStringList direcciones(const QJsonObject &llamada) {
    QStringList out;
    for (const QJsonValue &v : llamada.value("payload").toObject().value("imagenes_urls").toArray())
        out << v.toString();
    return out;
}

// Where a button draws its progress ring (orange) and its text (grey while it works), in its own picture: the
// smallest rectangles holding each, inside its border.
struct DibujoBoton {
    QRect anillo;
    QRect texto;
};

DibujoBoton dibujoDe(QPushButton *boton) {
    const QImage imagen = boton->grab().toImage().convertToFormat(QImage::Format_RGB32);
    DibujoBoton d;
    const QRect dentro = imagen.rect().adjusted(5, 5, -5, -5);
    for (int y = dentro.top(); y <= dentro.bottom(); ++y)
        for (int x = dentro.left(); x <= dentro.right(); ++x) {
            const QColor c = imagen.pixelColor(x, y);
            if (c.red() - c.blue() > 80 && c.red() - c.green() > 30)
                d.anillo |= QRect(x, y, 1, 1);
            else if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) < 12 &&
                     c.red() < 230)
                d.texto |= QRect(x, y, 1, 1);
        }
    return d;
}

// The button's icon as it draws it now (enabled, at its size and the screen's ratio).
QImage dibujoDelIcono(const QPushButton *boton) {
    return boton->icon()
        .pixmap(boton->iconSize(), boton->devicePixelRatioF(), QIcon::Normal, QIcon::Off)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// The mass e-mail page against the local backend: who gets it, the texts and pictures each e-mail carries,
// pictures whose upload failed, a page closed during the run, failures, and the function's refusal of
// addresses that are not the company's senders.
class TestEnviarPushEmisoresScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    struct Pagina {
        std::unique_ptr<AppHarness> app;
        EnviarPushEmisoresScreen *page = nullptr;
        std::unique_ptr<QSignalSpy> fin; // the runs the page saw end
        qsizetype marca = 0;             // before the last "Enviar"
    };
    // What was said last since the last "Enviar": the run's closing message may be gone once its end was seen.
    static QString dicho(const Pagina &p) { return Ui::newestSnackSince(p.marca); }

    Pagina abrirPagina(const TestBackend::User &usuario, bool iniciarSesion = true) {
        if (iniciarSesion && !signInClient(usuario.email, usuario.password))
            qWarning("sign-in failed");
        Pagina p;
        p.app = std::make_unique<AppHarness>();
        p.app->window()->resize(1280, 900);
        p.page = new EnviarPushEmisoresScreen;
        p.fin = std::make_unique<QSignalSpy>(p.page, &EnviarPushEmisoresScreen::envioTerminado);
        QSignalSpy total(p.page, &EnviarPushEmisoresScreen::totalCargado);
        p.app->start(p.page);
        p.app->window()->show();
        ESPERAR_O_FALLAR([&] { return !total.isEmpty(); }, kEsperaLarga);
        return p;
    }

    // Types the texts, presses the send button and confirms; the run has started (or already ended).
    void enviar(Pagina &p, const QString &titulo, const QString &mensaje) {
        teclear(p.page->titulo(), titulo);
        p.page->mensaje()->setFocus();
        p.page->mensaje()->setPlainText(mensaje);
        const qsizetype antes = p.fin->count();
        p.marca = Ui::snackMark();
        tocar(p.page->botonEnviar());
        QDialog *d = esperarDialogo(QStringLiteral("Confirmar Envío"));
        QVERIFY(d);
        QVERIFY(Ui::click(d, QStringLiteral("Enviar")));
        QTRY_VERIFY(p.page->enviando() || p.fin->count() > antes);
    }

    void esperarFin(Pagina &p) { QTRY_VERIFY_WITH_TIMEOUT(!p.page->enviando() && !p.fin->isEmpty(), 2 * kEsperaLarga); }

private Q_SLOTS:
    void init() { prepararEscritorio(); }
    void cleanup() {
        // No run is left behind for the next test.
        QTRY_VERIFY_WITH_TIMEOUT(!EnvioMasivo::enCurso(), 2 * kEsperaLarga);
    }

    void countsOnlyUsableAddresses() {
        const Empresa e = empresa();
        const QString t = e.company.id;
        emisor(t, "Sin email", QVariant());
        emisor(t, "Vacío", "");
        emisor(t, "Sin arroba", "ana.correo.test");
        emisor(t, "Ana", "ana@correo.test");
        emisor(t, "Beto", "BETO@CORREO.TEST");
        emisor(empresa().company.id, "Otra empresa", "otra@correo.test");
        Pagina p = abrirPagina(e.admin);
        QCOMPARE(p.page->totalEmisores(), 2);
        QCOMPARE(p.page->lineaTotal()->text(), QStringLiteral("Se enviará a 2 emisores con email registrado"));
        QCOMPARE(p.page->titulo()->text(), QStringLiteral("Notificación de Paquetería"));
        guardarImagen(p.app->window(), QStringLiteral("email_masivo"));
    }

    void refusesBlankTexts_data() {
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("no title") << ""
                                  << "Hola"
                                  << "Por favor, ingrese un título para la notificación";
        QTest::newRow("a title of blanks") << "   "
                                           << "Hola"
                                           << "Por favor, ingrese un título para la notificación";
        QTest::newRow("a message of blanks") << "Aviso"
                                             << " \n "
                                             << "Por favor, ingrese un mensaje para la notificación";
    }
    void refusesBlankTexts() {
        QFETCH(QString, titulo);
        QFETCH(QString, mensaje);
        QFETCH(QString, aviso);
        const Empresa e = empresa();
        emisor(e.company.id, "Ana", "ana@correo.test");
        Pagina p = abrirPagina(e.admin);
        teclear(p.page->titulo(), titulo);
        p.page->mensaje()->setPlainText(mensaje);
        tocar(p.page->botonEnviar());
        QCOMPARE(textoSnack(p.page), aviso);
        QVERIFY(!Ui::dialog(QStringLiteral("Confirmar Envío")));
        QVERIFY(!p.page->enviando());
    }

    void confirmationCancelled() {
        const Empresa e = empresa();
        emisor(e.company.id, "Ana", "ana@correo.test");
        emisor(e.company.id, "Beto", "beto@correo.test");
        Pagina p = abrirPagina(e.admin);
        p.page->mensaje()->setPlainText(QStringLiteral("Hola"));
        tocar(p.page->botonEnviar());
        QDialog *d = esperarDialogo(QStringLiteral("Confirmar Envío"));
        QVERIFY(d);
        QVERIFY(textoDialogo(d).contains(
            QStringLiteral("¿Está seguro de enviar este email masivo a todos los emisores (2 emisores)?")));
        guardarImagen(d, QStringLiteral("email_masivo_confirmar"));
        QVERIFY(Ui::click(d, QStringLiteral("Cancelar")));
        QVERIFY(waitUntilClientIdle());
        QVERIFY(!p.page->enviando());
        QVERIFY(backend.functionCalls("send-order-email", e.company.id).isEmpty());
    }

    // Every sender with a usable address gets exactly one e-mail, also when the page closes during the run;
    // the texts are the ones confirmed, escaped in the mail's HTML; answered calls are 500 ms apart.
    void everySenderOnceWhenThePageCloses() {
        const Empresa e = empresa();
        const QString t = e.company.id;
        emisor(t, "Ana", "ana@correo.test");
        emisor(t, "Beto", " beto@correo.test ");
        emisor(t, "Carla", "carla@correo.test");
        emisor(t, "Sin email", QVariant());
        emisor(t, "Sin arroba", "dario.correo.test");
        Pagina p = abrirPagina(e.admin);
        enviar(p, QStringLiteral("Oferta <b>&</b>"), QStringLiteral("  Hola <script>x()</script>\nLínea 2  "));
        QVERIFY(p.page->progreso()->isVisible());
        guardarImagen(p.app->window(), QStringLiteral("email_masivo_enviando"));
        // Typing now changes nothing of what goes out.
        teclear(p.page->titulo(), QStringLiteral("Otro título"));
        QTRY_VERIFY_WITH_TIMEOUT(!backend.functionCalls("send-order-email", t).isEmpty(), kEsperaLarga);
        p.app->start(new QWidget); // the page goes
        QTRY_VERIFY_WITH_TIMEOUT(!EnvioMasivo::enCurso(), 2 * kEsperaLarga);
        QVERIFY(waitUntilClientIdle());

        const auto llamadas = backend.functionCalls("send-order-email", t);
        QStringList emails;
        for (const QJsonObject &l : llamadas) {
            const QJsonObject body = l.value("payload").toObject();
            emails << body.value("email").toString();
            QCOMPARE(body.value("titulo").toString(), QStringLiteral("Oferta <b>&</b>"));
            QCOMPARE(body.value("mensaje").toString(), QStringLiteral("Hola <script>x()</script>\nLínea 2"));
            QCOMPARE(body.value("tipo").toString(), QStringLiteral("email_masivo"));
            QVERIFY(direcciones(l).isEmpty());
        }
        emails.sort();
        QCOMPARE(emails, (QStringList{" beto@correo.test ", "ana@correo.test", "carla@correo.test"}));
        for (int i = 1; i < llamadas.size(); ++i) {
            const auto antes = FechaIso::parse(llamadas.at(i - 1).value("created_at").toString());
            const auto despues = FechaIso::parse(llamadas.at(i).value("created_at").toString());
            QVERIFY(antes && despues);
            QVERIFY2(antes->msecsTo(*despues) >= 500, qPrintable(QString::number(antes->msecsTo(*despues))));
        }
        const auto correos = backend.deliveredMails("mail:email_masivo", t);
        QCOMPARE(correos.size(), 3);
        const QString html = correos.first().value("payload").toObject().value("html").toString();
        QVERIFY2(html.contains(QStringLiteral("&lt;script&gt;x()&lt;/script&gt;<br>Línea 2")), qPrintable(html));
        QVERIFY(html.contains(QStringLiteral("Oferta &lt;b&gt;&amp;&lt;/b&gt;")));
        QVERIFY(!html.contains(QStringLiteral("<script>")));
    }

    // A page opened during a run shows it and starts no second one.
    void aPageOpenedDuringARunFollowsIt() {
        const Empresa e = empresa();
        const QString t = e.company.id;
        emisor(t, "Ana", "ana@correo.test");
        emisor(t, "Beto", "beto@correo.test");
        backend.setFunctionBehaviour("send-order-email", t, 200, 600);
        Pagina primera = abrirPagina(e.admin);
        enviar(primera, QStringLiteral("Aviso"), QStringLiteral("Hola"));
        primera.app.reset();
        const qsizetype marca = Ui::snackMark();
        Pagina segunda = abrirPagina(e.admin, false);
        QVERIFY(segunda.page->enviando());
        QVERIFY(!segunda.page->botonEnviar()->isEnabled());
        QVERIFY(segunda.page->progreso()->isVisible());
        esperarFin(segunda);
        backend.clearFunctionBehaviour("send-order-email", t);
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("✅ Email enviado a 2 emisores"));
        QCOMPARE(backend.functionCalls("send-order-email", t).size(), 2);
    }

    void everyCallFails() {
        const Empresa e = empresa();
        emisor(e.company.id, "Ana", "ana@correo.test");
        emisor(e.company.id, "Beto", "beto@correo.test");
        backend.setFunctionBehaviour("send-order-email", e.company.id, 500);
        Pagina p = abrirPagina(e.admin);
        enviar(p, QStringLiteral("Aviso"), QStringLiteral("Hola"));
        esperarFin(p);
        backend.clearFunctionBehaviour("send-order-email", e.company.id);
        QTRY_COMPARE(dicho(p), QStringLiteral("❌ No se pudo enviar el email a ningún emisor. Verifique que los "
                                              "emisores tengan emails válidos registrados."));
        QCOMPARE(p.page->titulo()->text(), QStringLiteral("Aviso")); // kept for another try
        QCOMPARE(p.page->mensaje()->toPlainText(), QStringLiteral("Hola"));
        QVERIFY(backend.deliveredMails("mail:email_masivo", e.company.id).isEmpty());
    }

    // Two senders stop being the company's during the run: the function refuses their addresses.
    void someFail() {
        const Empresa e = empresa();
        const QString t = e.company.id;
        emisor(t, "Ana", "ana@correo.test");
        emisor(t, "Beto", "beto@correo.test");
        emisor(t, "Carla", "carla@correo.test");
        // The first answer comes late, so the test is listening before it.
        backend.setFunctionBehaviour("send-order-email", t, 200, 800);
        Pagina p = abrirPagina(e.admin);
        enviar(p, QStringLiteral("Aviso"), QStringLiteral("Hola"));
        EnvioMasivo *envio = EnvioMasivo::enCurso();
        QVERIFY(envio);
        connect(envio, &EnvioMasivo::progreso, this, [&](int hechos) {
            if (hechos != 1)
                return;
            const QString primero = backend.functionCalls("send-order-email", t)
                                        .value(0)
                                        .value("payload")
                                        .toObject()
                                        .value("email")
                                        .toString();
            backend.exec("delete from emisores where tenant_id = ?::uuid and email <> ?", {t, primero});
        });
        esperarFin(p);
        backend.clearFunctionBehaviour("send-order-email", t);
        QTRY_COMPARE(dicho(p), QStringLiteral("✅ Email enviado a 1 emisores (2 fallaron)"));
        QCOMPARE(p.page->titulo()->text(), QStringLiteral("Notificación de Paquetería"));
        QCOMPARE(p.page->mensaje()->toPlainText(), QString());
        QCOMPARE(backend.functionCalls("send-order-email", t).size(), 1);
    }

    // A run belongs to the session that started it. Signing out through the shell (whose question says how far
    // the run got), or another user of the company signing in, stops it before its next e-mail: nothing goes out
    // under the other user's token, and the page that is still open says how many were sent.
    void aRunEndsWithItsSession_data() {
        QTest::addColumn<bool>("salir"); // sign out through the shell, else another user signs in
        QTest::newRow("sign-out") << true;
        QTest::newRow("another user signs in") << false;
    }
    void aRunEndsWithItsSession() {
        QFETCH(bool, salir);
        FakeClock clock(QDateTime::currentDateTime());
        const Empresa e = empresa();
        const QString t = e.company.id;
        const auto otro = backend.createUser(e.company, QStringLiteral("ADMINISTRADOR"));
        emisor(t, "Ana", "ana@correo.test");
        emisor(t, "Beto", "beto@correo.test");
        emisor(t, "Carla", "carla@correo.test");
        Pagina p = abrirPagina(e.admin);
        enviar(p, QStringLiteral("Aviso"), QStringLiteral("Hola"));
        QPointer<EnvioMasivo> envio = EnvioMasivo::enCurso();
        QVERIFY(envio);
        std::optional<ResumenEnvioMasivo> resumen;
        connect(envio, &EnvioMasivo::terminado, this, [&resumen](const ResumenEnvioMasivo &r) { resumen = r; });
        // The first e-mail is answered; the run then waits its 500 ms on the test's clock.
        QTRY_VERIFY_WITH_TIMEOUT(envio && envio->hechos() == 1, kEsperaLarga);
        if (salir) {
            QVERIFY(Ui::click(p.page, QStringLiteral("Cerrar Sesión")));
            QDialog *pregunta = esperarDialogo(QStringLiteral("Cerrar Sesión"));
            QVERIFY(pregunta);
            QVERIFY(
                Ui::showsTextContaining(pregunta, "Hay un email masivo en curso: 1 de 3 emisores ya lo recibieron."));
            guardarImagen(pregunta, QStringLiteral("cerrar_sesion_email_en_curso"));
            QVERIFY(Ui::click(pregunta, QStringLiteral("Cerrar Sesión")));
            clock.advance(500ms); // the shell signs out half a second after the sign-in page shows
            QTRY_VERIFY_WITH_TIMEOUT(!supabase().auth().currentSession(), kEsperaLarga);
        } else {
            QVERIFY(signInClient(otro.email, otro.password));
        }
        for (int i = 0; i < 4; ++i)
            clock.advance(600ms);
        QTRY_VERIFY_WITH_TIMEOUT(resumen.has_value(), kEsperaLarga);
        QVERIFY(resumen->detenido);
        QCOMPARE(resumen->enviados, 1);
        QCOMPARE(resumen->fallidos, 0);
        if (!salir) {
            QCOMPARE(textoSnack(p.page),
                     QStringLiteral("Envío detenido al cerrar la sesión: 1 de 3 emisores recibieron el email"));
            QCOMPARE(p.page->titulo()->text(), QStringLiteral("Aviso")); // kept to be sent again
            QVERIFY(p.page->botonEnviar()->isEnabled());
        }
        QVERIFY(waitUntilClientIdle());
        const auto llamadas = backend.functionCalls("send-order-email", t);
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(llamadas.first().value("auth_user_id").toString(), e.admin.authId);
    }

    void noSenderWithAnAddress() {
        const Empresa e = empresa();
        emisor(e.company.id, "Sin email", QVariant());
        Pagina p = abrirPagina(e.admin);
        enviar(p, QStringLiteral("Aviso"), QStringLiteral("Hola"));
        esperarFin(p);
        QTRY_COMPARE(dicho(p), QStringLiteral("No hay emisores con email registrado para enviar notificaciones"));
    }

    // Pictures: an unreadable file is skipped, a picture whose upload fails is left out with a message (the
    // others keep their own addresses), one is removed, and each e-mail carries exactly the pictures shown.
    // While the pictures upload, the button says "Subiendo..." with its ring beside the text, where its icon
    // stood, not over the "S"; once they are up, its own icon is back, drawn as before. Every button with such a
    // ring (ButtonRing) has a row.
    void theUploadRingStandsBesideItsText_data() {
        QTest::addColumn<QString>("objeto"); // the button's object name
        QTest::newRow("mass e-mail, \"Agregar Imágenes\"") << "agregarImagenes";
    }
    void theUploadRingStandsBesideItsText() {
        QFETCH(QString, objeto);
        const Empresa e = empresa();
        emisor(e.company.id, "Ana", "ana@correo.test");
        QTemporaryDir dir;
        const QString rojo = foto(dir, "rojo.png", Qt::red);
        // The upload waits in a proxy of this test's own until it lets it go.
        ProxyBackend proxy(backend.url());
        proxy.retener = [](const RecordedRequest &r) { return r.path().startsWith("/storage/v1/object"); };
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        Pagina p = abrirPagina(e.admin);
        FakeImagePicker *picker = FakeImagePicker::install();
        picker->galleryFiles = {rojo};
        QSignalSpy procesadas(p.page, &EnviarPushEmisoresScreen::imagenesProcesadas);
        QPushButton *boton = p.page->findChild<QPushButton *>(objeto);
        QVERIFY(boton);
        QCOMPARE(boton, p.page->botonImagenes());
        const QSize tamanoIcono = boton->iconSize();
        const QImage icono = dibujoDelIcono(boton);
        QVERIFY(!icono.isNull());
        tocar(boton);
        QTRY_COMPARE_WITH_TIMEOUT(proxy.retenidas(), 1, kEsperaLarga);
        QCOMPARE(boton->text(), QStringLiteral("Subiendo..."));
        QVERIFY(layoutSettles(p.page));
        guardarImagen(boton, QStringLiteral("email_masivo_subiendo"));
        const DibujoBoton d = dibujoDe(boton);
        QVERIFY2(!d.anillo.isEmpty(), "no ring shows");
        QVERIFY2(!d.texto.isEmpty(), "no text shows");
        QVERIFY2(d.anillo.right() < d.texto.left(),
                 qPrintable(QStringLiteral("the ring (x %1..%2) reaches into the text (x %3..%4)")
                                .arg(d.anillo.left())
                                .arg(d.anillo.right())
                                .arg(d.texto.left())
                                .arg(d.texto.right())));
        proxy.soltar();
        QTRY_COMPARE_WITH_TIMEOUT(procesadas.count(), 1, kEsperaLarga);
        QCOMPARE(boton->text(), QStringLiteral("Agregar Imágenes"));
        // Its own icon is back, drawn as it was, not the stopped ring.
        QCOMPARE(boton->iconSize(), tamanoIcono);
        QVERIFY2(dibujoDelIcono(boton) == icono, "the button's icon is not the one it had before its work");
    }

    void picturesWithAFailedUpload() {
        FakeClock clock(QDateTime::currentDateTime());
        const Empresa e = empresa();
        const QString t = e.company.id;
        emisor(t, "Ana", "ana@correo.test");
        QTemporaryDir dir;
        const QString rojo = foto(dir, "rojo.png", Qt::red);
        const QString basura = dir.filePath("notas.txt");
        QFile f(basura);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("no es una imagen");
        f.close();
        const QString verde = foto(dir, "verde.png", Qt::green);
        const QString azul = foto(dir, "azul.png", Qt::blue);
        Pagina p = abrirPagina(e.admin);
        // The name the second read picture will take is taken already: its upload is refused.
        const qint64 ms = clock.now().toMSecsSinceEpoch();
        runTask(supabase().storage().from("empresas").upload(EnviarPushEmisoresScreen::nombreObjeto(t, ms, 1), "x"));

        FakeImagePicker *picker = FakeImagePicker::install();
        picker->galleryFiles = {rojo, basura, verde, azul};
        QSignalSpy procesadas(p.page, &EnviarPushEmisoresScreen::imagenesProcesadas);
        tocar(p.page->botonImagenes());
        QTRY_COMPARE_WITH_TIMEOUT(procesadas.count(), 1, kEsperaLarga);
        QCOMPARE(textoSnack(p.page), QStringLiteral("2 imagen(es) seleccionada(s). 1 no se pudo(pudieron) subir y no "
                                                    "se incluirá(n) en el email"));
        QCOMPARE(p.page->imagenes().size(), 2);
        QCOMPARE(p.page->imagenes().at(0).archivo, rojo);
        QCOMPARE(p.page->imagenes().at(1).archivo, azul);
        QVERIFY(p.page->imagenes().at(0).url.endsWith(QStringLiteral("_%1_0.jpg").arg(ms)));
        QVERIFY(p.page->imagenes().at(1).url.endsWith(QStringLiteral("_%1_2.jpg").arg(ms)));
        QVERIFY(p.page->imagenes().at(0).url.contains(QStringLiteral("/empresas/%1/emails_masivos/").arg(t)));
        QCOMPARE(p.page->miniaturas()->findChildren<QToolButton *>(QStringLiteral("quitarImagen")).size(), 2);

        // A second pick comes after the first, its names from 0 again at a later millisecond.
        clock.advance(std::chrono::milliseconds(7));
        picker->galleryFiles = {verde};
        tocar(p.page->botonImagenes());
        QTRY_COMPARE_WITH_TIMEOUT(procesadas.count(), 2, kEsperaLarga);
        QCOMPARE(textoSnack(p.page), QStringLiteral("1 imagen(es) seleccionada(s)"));
        QCOMPARE(p.page->imagenes().size(), 3);
        QVERIFY(p.page->imagenes().at(2).url.endsWith(QStringLiteral("_%1_0.jpg").arg(ms + 7)));
        guardarImagen(p.app->window(), QStringLiteral("email_masivo_imagenes"));

        // Removing the first keeps the others with their own addresses.
        tocar(p.page->miniaturas()->findChildren<QToolButton *>(QStringLiteral("quitarImagen")).first());
        QCOMPARE(textoSnack(p.page), QStringLiteral("Imagen eliminada"));
        QStringList esperadas;
        for (const ImagenCorreo &imagen : p.page->imagenes())
            esperadas << imagen.url;
        QCOMPARE(esperadas.size(), 2);
        QCOMPARE(p.page->imagenes().at(0).archivo, azul);

        // One sender: no pause to wait for on the stopped clock.
        enviar(p, QStringLiteral("Aviso"), QStringLiteral("Con fotos"));
        esperarFin(p);
        const auto llamadas = backend.functionCalls("send-order-email", t);
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(direcciones(llamadas.first()), esperadas);
        const QString html = backend.deliveredMails("mail:email_masivo", t)
                                 .value(0)
                                 .value("payload")
                                 .toObject()
                                 .value("html")
                                 .toString();
        for (const QString &url : esperadas)
            QVERIFY(html.contains(QStringLiteral("<img src=\"%1\"").arg(url)));
        QVERIFY(p.page->imagenes().isEmpty()); // a send that went out empties the pictures
    }

    void picksThatReadNothingOrFail() {
        const Empresa e = empresa();
        QTemporaryDir dir;
        Pagina p = abrirPagina(e.admin);
        FakeImagePicker *picker = FakeImagePicker::install();
        picker->galleryFiles = {dir.filePath("no-existe.png")};
        QSignalSpy procesadas(p.page, &EnviarPushEmisoresScreen::imagenesProcesadas);
        qsizetype marca = Ui::snackMark();
        tocar(p.page->botonImagenes());
        QTRY_COMPARE_WITH_TIMEOUT(procesadas.count(), 1, kEsperaLarga);
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("No se pudieron cargar las imágenes"));
        QVERIFY(p.page->imagenes().isEmpty());
        QVERIFY(p.page->botonImagenes()->isEnabled());

        picker->failure = QStringLiteral("sin permiso");
        marca = Ui::snackMark();
        tocar(p.page->botonImagenes());
        QTRY_COMPARE_WITH_TIMEOUT(procesadas.count(), 2, kEsperaLarga);
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Error al seleccionar imágenes: sin permiso"));

        // Cancelled: nothing at all.
        picker->failure.clear();
        picker->galleryFiles.clear();
        tocar(p.page->botonImagenes());
        QTRY_COMPARE(picker->galleryPicks, 3);
        drainQueuedCalls();
        QVERIFY(p.page->imagenes().isEmpty());
    }
};

QUENZAR_TEST_MAIN(TestEnviarPushEmisoresScreen)
#include "tst_enviar_push_emisores_screen.moc"
