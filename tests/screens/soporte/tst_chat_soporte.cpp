// quenzar-test: backend
// quenzar-test: timeout 600
// The courier chat through its real pages against the local backend: a conversation both ways with text, a
// photo, read marks and the unread counts of the shell and the board; live messages on both sides; what a
// courier of the same company and an employee cannot do; a failed send; a courier without a user row.
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/snack_bar.h"
#include "screens/repartidor/aviso_ubicacion_destacado_screen.h"
#include "screens/repartidor/aviso_ubicacion_segundo_plano_screen.h"
#include "screens/repartidor/repartidor_mobile_screen.h"
#include "screens/soporte/chat_admin_conversacion_screen.h"
#include "screens/soporte/chat_admin_screen.h"
#include "screens/soporte/chat_repartidor_lista_screen.h"
#include "screens/soporte/chat_soporte_filtrado_screen.h"
#include "services/chat_soporte_service.h"
#include "services/prueba_entrega_service.h"
#include "services/soporte/conversaciones_soporte_service.h"
#include "support/app_harness.h"
#include "support/await_helpers.h"
#include "support/backend_client.h"
#include "support/courier_ui.h"
#include "support/fake_alerts.h"
#include "support/fake_capture.h"
#include "support/fake_connectivity.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/page_probe.h"
#include "support/proxy_backend.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/shared_layout.h"
#include "widgets/sidebar_menu_item.h"
#include "widgets/soporte/compositor_chat.h"
#include "widgets/soporte/lista_burbujas.h"
#include "widgets/soporte/lista_conversaciones.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <stdexcept>

namespace {

// The tests share this one instance, and the rows that earlier tests made are still around. So
// each test creates its own company and users, and its queries are narrowed by their keys instead
// of counting whole tables.
TestBackend &backend() {
    return TestBackend::instance();
}

// Another program signed in as `user`: the other side of a conversation while the pages under test run.
class OtroLado {
public:
    // A constructor cannot return a failure, so a sign-in that gives no client throws here.
    // Otherwise the first escribir or marcarLeidos would go through a null pointer. The client
    // belongs to this object, so the process client that the pages use keeps its own session while
    // the other side writes.
    explicit OtroLado(const TestBackend::User &user)
        : m_user(user)
        , m_client(clienteAparte(user)) {
        if (!m_client)
            throw std::runtime_error("the other side could not sign in");
    }
    // Inserts through the API as the signed-in user, unlike mensajeSql, which writes straight to
    // the database. The insert asks for the new row's id back and single() expects exactly that
    // row. A test can then compare the id with the one the page shows, as
    // mensajesEnVivoDelLadoDelPersonal does with its third message.
    QString escribir(const QString &conversacion, const QString &texto) {
        const QJsonObject row = runTask(m_client->from(QStringLiteral("mensajes_soporte"))
                                            .insert({{QStringLiteral("conversacion_id"), conversacion},
                                                     {QStringLiteral("remitente_auth_id"), m_user.authId},
                                                     {QStringLiteral("mensaje"), texto}})
                                            .select(QStringLiteral("id"))
                                            .single());
        return row.value(QStringLiteral("id")).toString();
    }
    // Marks what the others wrote and returns how many rows really changed, because the update
    // selects the rows it touched. The filter on leido = false keeps rows that were already read
    // out of that number, so a second call with nothing new gives 0. The user's own messages are
    // left alone.
    int marcarLeidos(const QString &conversacion) {
        const QJsonArray rows = runTask(m_client->from(QStringLiteral("mensajes_soporte"))
                                            .update({{QStringLiteral("leido"), true}})
                                            .eq(QStringLiteral("conversacion_id"), conversacion)
                                            .neq(QStringLiteral("remitente_auth_id"), m_user.authId)
                                            .eq(QStringLiteral("leido"), false)
                                            .select(QStringLiteral("id"))
                                            .rows());
        return int(rows.size());
    }

private:
    TestBackend::User m_user;
    std::unique_ptr<SupabaseClient> m_client;
};

// Makes the conversation by SQL, so no page or sign-in is involved. The state goes in as given:
// accionesPorRol passes "abierta" and "otro" to get conversations in neither of the two usual
// states. An insert that returns no row gives an empty key.
QString conversacion(const TestBackend::Company &company, const TestBackend::User &repartidor,
                     const QString &estado = QStringLiteral("ABIERTA")) {
    const auto rows = backend().query("insert into conversaciones_soporte (tenant_id, repartidor_auth_id, estado) "
                                      "values (?::uuid, ?::uuid, ?) returning id::text",
                                      {company.id, repartidor.authId, estado});
    return rows.isEmpty() ? QString() : rows.first().value("id").toString();
}

// Writes a message in the author's name without signing him in. The read flag is not set here, so
// the tests rely on the stored message starting out unread. Pages with a joined channel still get
// the live event of such a row, which otroRepartidorNoVeLaConversacion depends on.
QString mensajeSql(const QString &conv, const TestBackend::User &autor, const QString &texto) {
    const auto rows = backend().query("insert into mensajes_soporte (conversacion_id, remitente_auth_id, mensaje) "
                                      "values (?::uuid, ?::uuid, ?) returning id::text",
                                      {conv, autor.authId, texto});
    return rows.isEmpty() ? QString() : rows.first().value("id").toString();
}

// Counts the unread messages from the reader's point of view, so what he wrote himself is left
// out. With two unread answers from Ana in a conversation, this gives 2 for the administrator and
// 0 for Ana. A count query returns one row even when nothing matches, so first() has a row to
// read.
int noLeidosDe(const QString &conv, const TestBackend::User &lector) {
    return backend()
        .query("select count(*) as n from mensajes_soporte where conversacion_id = ?::uuid and leido = false "
               "and remitente_auth_id <> ?::uuid",
               {conv, lector.authId})
        .first()
        .value("n")
        .toInt();
}

// Counts every message of the conversation, read or not and whoever wrote it. A result of 0 serves
// two checks: that nothing was sent, and that a deleted conversation took its messages along.
int mensajesEnBd(const QString &conv) {
    return backend()
        .query("select count(*) as n from mensajes_soporte where conversacion_id = ?::uuid", {conv})
        .first()
        .value("n")
        .toInt();
}

// The key must be that of a stored message: with no matching row there is no first() to read.
// Unlike noLeidosDe it looks at a single message, so a test can tell which of two was marked.
bool leidoEnBd(const QString &mensaje) {
    return backend()
        .query("select leido from mensajes_soporte where id = ?::uuid", {mensaje})
        .first()
        .value("leido")
        .toBool();
}

// Finds the channel by its full name, whatever its state. That lets a test get hold of a channel
// whose join is still being held back, where canalUnido would say no. The result is null when the
// client has no channel of that name, so check it before use.
RealtimeChannel *canalDe(const QString &nombre) {
    for (RealtimeChannel *c : supabase().channels())
        if (c->name() == nombre)
            return c;
    return nullptr;
}

// A channel that exists but has not joined delivers no events yet. Tests wait for this before the
// other side writes, so that a message which then appears can be credited to the live path.
bool canalUnido(const QString &nombre) {
    for (RealtimeChannel *c : supabase().channels())
        if (c->name() == nombre && c->state() == RealtimeChannel::State::Joined)
            return true;
    return false;
}

// Looks for the key anywhere in the name because the pages put different prefixes before it, such
// as mensajes_soporte_admin_ and mensajes_soporte_filtrado_. One check then serves both views.
bool sinCanalDe(const QString &clave) {
    for (RealtimeChannel *c : supabase().channels())
        if (c->name().contains(clave))
            return false;
    return true;
}

// Turns the bubbles into lines that can be compared in one go, in the order of the model. An own
// message becomes "→ Hola", one from Ana becomes "← Ana: Hola". The parentheses around the
// condition matter: they end the choice of prefix before the text is added, so both kinds get
// their text.
QStringList textos(ListaBurbujas *lista) {
    QStringList out;
    for (const Burbuja &b : lista->modelo()->burbujas())
        out << (b.propio ? QStringLiteral("→ ") : QStringLiteral("← ") + b.nombre + QStringLiteral(": ")) + b.texto;
    return out;
}

// Replaces whatever the field held and presses the send button. It returns without waiting for the
// send, so the caller must wait for its result: a new row in the model, the signal envioTerminado,
// or an idle client when nothing should be sent.
void escribirYEnviar(CompositorChat *compositor, const QString &texto) {
    compositor->campo()->setFocus();
    compositor->setTexto(texto);
    QTest::mouseClick(compositor->findChild<QToolButton *>(QStringLiteral("botonEnviar")), Qt::LeftButton);
}

// The rectangle of a row is in viewport coordinates, so the click has to go to the viewport and
// not to the list. It lands 80 pixels from the left edge at mid height, which opens the
// conversation; the entry's menu has its own rectangle, taken from
// ConversacionDelegate::botonMenu.
void pulsarFila(QListView *lista, int fila) {
    const QRect r = lista->visualRect(lista->model()->index(fila, 0));
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 80, r.center().y()));
}

// Expects a signed-in staff user and the desktop form that init() sets. The returned page has only
// been started, not loaded: callers wait until cargasTerminadas() is above 0 before they look at
// the entries, or they would be checking a list that is still empty.
ChatAdminScreen *abrirListaPersonal(AppHarness &app) {
    app.window()->resize(1280, 820);
    auto *page = new ChatAdminScreen;
    app.start(page);
    app.window()->show();
    return page;
}

// Gives null when the page on top is of another type. The callers first wait until currentName()
// is the expected one, because navigation follows a request and the old page may still be on top
// just after a click.
template <typename Page> Page *pagina(AppHarness &app) {
    return qobject_cast<Page *>(app.current());
}

} // namespace

// Qt runs initTestCase once, init before every test and every data row, and each _data slot to
// supply the rows of the test it is named after. In most tests the signed-in user works through
// the pages and the process client, while SQL or an OtroLado plays the other person and confirms
// what was stored.
class TestChatSoporte : public QObject {
    Q_OBJECT

    FakeConnectivity *net = nullptr;

private Q_SLOTS:
    // The connectivity fake is installed once and kept in a member, because init() needs it to put
    // the connection back to Wifi before each test. The two notice preferences are also set here
    // for the whole run, before any courier board is opened; init() does not set them itself.
    void initTestCase() {
        net = CourierUi::installConnectivity();
        preferences().setBool(AvisoUbicacionDestacadoScreen::kPreferencia, true);
        preferences().setBool(AvisoUbicacionSegundoPlanoScreen::kPreferencia, true);
    }

    // Puts back what a test may have changed: courier tests switch to the phone form, for
    // instance, and a staff test after them would otherwise build its pages for a phone. The fakes
    // are installed anew so that no state is carried over from the test before.
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        FakeLocationPermissions::install();
        FakePositionProvider::install();
        FakeLocalNotifier::install();
        FakeVibrator::install();
        net->change({ConnectionKind::Wifi});
        QString problem;
        // The new client matters most after envioSinConversacionNoLlegaAlBackend, which points the
        // process client at a proxy that ends with that test. The reason for a failure is passed
        // to QVERIFY2 so that it shows up in the test log.
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // An administrator opens a conversation with a courier and writes; the courier reads it on his phone and
    // answers with text and a photo; the administrator reads the answers. Each side's unread count follows.
    void conversacionEnAmbosSentidos() {
        // The test runs in three blocks, one for each turn of the conversation. Every block signs
        // in and has its own harness, which is gone before the next user signs in. The key of the
        // conversation is found in the first block and used by the other two. Beto is there so
        // that the choice of couriers has more than one row.
        const auto company = backend().createCompany();
        const auto admin = backend().createUser({.rol = Rol::Administrador, .tenantId = company.id, .nombre = "Laura"});
        const auto ana = backend().createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Ana"});
        backend().createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Beto"});
        QString conv;
        QString hora;

        // The administrator starts the conversation.
        {
            QVERIFY(signInClient(admin.email, admin.password));
            AppHarness app;
            ChatAdminScreen *lista = abrirListaPersonal(app);
            // The empty list looks the same before and after loading, so the test first waits for
            // a finished load. Only then do the texts for "no conversations" say something about
            // the data.
            QTRY_VERIFY_WITH_TIMEOUT(lista->cargasTerminadas() > 0, kEsperaLarga);
            QTRY_VERIFY(Ui::showsText(lista, "No hay conversaciones"));
            QTRY_VERIFY(Ui::showsText(lista, "Cuando los repartidores inicien conversaciones aparecerán aquí"));
            CourierUi::saveShot(app.window(), "chat_admin_vacio");
            QTest::mouseClick(lista->findChild<QToolButton *>("nuevaConversacion"), Qt::LeftButton);
            QDialog *dialogo = Probe::waitDialog("Nueva Conversación");
            QVERIFY(dialogo);
            QVERIFY(Ui::showsText(dialogo, "Selecciona un repartidor para iniciar una conversación"));
            const QList<QPushButton *> filas = dialogo->findChildren<QPushButton *>("repartidor");
            // Three users exist in the company, but the administrator is not offered as someone to
            // talk to: the dialog lists the two couriers.
            QCOMPARE(filas.size(), 2);
            QTRY_VERIFY(Ui::showsText(filas[0], "Ana")); // A to Z
            QVERIFY(Ui::showsText(filas[1], "Beto"));
            QTest::mouseClick(filas[0], Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("ChatAdminConversacionScreen"), kEsperaLarga);
            auto *vista = pagina<ChatAdminConversacionScreen>(app);
            QTRY_VERIFY_WITH_TIMEOUT(!vista->cargando(), kEsperaLarga);
            QTRY_VERIFY(Ui::showsText(vista, "No hay mensajes"));
            // Choosing a courier both creates the conversation and opens it. The database is asked
            // whether exactly one was made and in which state, and the key for the rest of the
            // test comes from there.
            const auto rows = backend().query("select id::text as id, estado from conversaciones_soporte "
                                              "where repartidor_auth_id = ?::uuid",
                                              {ana.authId});
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().value("estado").toString(), QStringLiteral("ABIERTA"));
            conv = rows.first().value("id").toString();
            // The channel has to be live before the first message is sent. Otherwise its event
            // might never arrive, and the check further down that the message is not shown twice
            // would pass without having tested anything.
            QTRY_VERIFY_WITH_TIMEOUT(canalUnido("mensajes_soporte_admin_" + conv), kEsperaLarga);

            // Blanks alone send nothing and stay in the field.
            escribirYEnviar(vista->compositor(), "   ");
            // To show that nothing was sent, the test lets the client finish whatever it started.
            // A check made straight after the click would also pass with a request still on its
            // way.
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(vista->compositor()->texto(), QStringLiteral("   "));
            QCOMPARE(mensajesEnBd(conv), 0);

            escribirYEnviar(vista->compositor(), "  Hola Ana, ¿todo bien?  ");
            QTRY_COMPARE_WITH_TIMEOUT(textos(vista->lista()), QStringList{"→ Hola Ana, ¿todo bien?"}, kEsperaLarga);
            QCOMPARE(vista->compositor()->texto(), QString());
            const auto guardado = backend().query("select mensaje, remitente_auth_id::text as r, tenant_id::text as t, "
                                                  "leido from mensajes_soporte where conversacion_id = ?::uuid",
                                                  {conv});
            QCOMPARE(guardado.size(), 1);
            QCOMPARE(guardado.first().value("mensaje").toString(), QStringLiteral("Hola Ana, ¿todo bien?"));
            QCOMPARE(guardado.first().value("r").toString(), admin.authId);
            QCOMPARE(guardado.first().value("t").toString(), company.id);
            // The message must still be unread here, since sending it is no sign that the courier
            // saw it. The next block depends on this when it expects the board to count 1.
            QCOMPARE(guardado.first().value("leido").toBool(), false);
            // The live event of the own message does not show it twice.
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(vista->lista()->modelo()->rowCount(), 1);

            // Going back returns to the same list page, which stayed under the conversation, so
            // the pointer taken at the start of the block is still good. The list now has to show
            // a conversation and a preview that did not exist when it was loaded.
            QTest::mouseClick(vista->findChild<QToolButton *>("atras"), Qt::LeftButton);
            QTRY_COMPARE(app.currentName(), QStringLiteral("ChatAdminScreen"));
            // The message's live event may still be on its way when the conversation is already listed.
            QTRY_COMPARE_WITH_TIMEOUT(lista->conversaciones().size(), 1, kEsperaLarga);
            QTRY_COMPARE_WITH_TIMEOUT(ConversacionesModel::vistaPrevia(lista->conversaciones().first()),
                                      QStringLiteral("Hola Ana, ¿todo bien?"), kEsperaLarga);
            QTRY_VERIFY(Ui::showsText(lista, "1 activas"));
        }

        // The courier reads it: the board counts it, the list shows it under "Administrador", opening it marks it.
        {
            // The form is switched before the harness and the pages exist, because the courier's
            // pages are to be built for a phone from the start.
            setAppForm(AppForm::Phone);
            QVERIFY(signInClient(ana.email, ana.password));
            AppHarness app;
            RepartidorMobileScreen *board = CourierUi::openBoard(app);
            QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
            QTRY_COMPARE_WITH_TIMEOUT(board->mensajesNoLeidos(), 1, kEsperaLarga);
            QTRY_COMPARE(board->findChild<QLabel *>("badgeMensajes")->text(), QStringLiteral("1"));
            QTest::mouseClick(board->findChild<QToolButton *>("botonChat"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("ChatRepartidorListaScreen"), kEsperaLarga);
            auto *lista = pagina<ChatRepartidorListaScreen>(app);
            QTRY_VERIFY_WITH_TIMEOUT(!lista->cargando(), kEsperaLarga);
            QCOMPARE(lista->entradas().size(), 1);
            // The courier's list has one entry for each person who wrote to him, found by that
            // person's key, and not one for each conversation. That is why the card is looked up
            // with the administrator's key. He is shown by his role, so the name "Laura" must not
            // appear on it.
            QFrame *tarjeta = lista->tarjeta(admin.authId);
            QVERIFY(tarjeta);
            QTRY_VERIFY(Ui::showsText(tarjeta, "Administrador"));
            QVERIFY(!Ui::showsText(tarjeta, "Laura"));
            QTRY_VERIFY(Ui::showsText(tarjeta, "1"));
            QTRY_VERIFY(Ui::showsText(tarjeta, "Hola Ana, ¿todo bien?"));
            QTRY_VERIFY(Ui::showsTextContaining(tarjeta, "Hoy "));
            CourierUi::saveShot(app.window(), "chat_repartidor_lista");

            QTest::mouseClick(tarjeta, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("ChatSoporteFiltradoScreen"), kEsperaLarga);
            auto *vista = pagina<ChatSoporteFiltradoScreen>(app);
            QTRY_VERIFY_WITH_TIMEOUT(!vista->cargando(), kEsperaLarga);
            QCOMPARE(vista->miNombre(), QStringLiteral("Ana"));
            QCOMPARE(textos(vista->lista()), QStringList{"← Administrador: Hola Ana, ¿todo bien?"});
            QVERIFY(vista->lista()->modelo()->at(0).verificado);
            // Opening the view is what marks the message as read. The mark is stored by a request
            // of its own after the messages are shown, so the database is polled instead of asked
            // once.
            QTRY_COMPARE_WITH_TIMEOUT(noLeidosDe(conv, ana), 0, kEsperaLarga);
            QTRY_VERIFY_WITH_TIMEOUT(canalUnido("mensajes_soporte_filtrado_" + conv), kEsperaLarga);

            // Enter sends on the phone.
            vista->compositor()->setTexto("Sí, pero necesito ayuda");
            vista->compositor()->campo()->setFocus();
            QTest::keyClick(vista->compositor()->campo(), Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(vista->lista()->modelo()->rowCount(), 2, kEsperaLarga);
            QCOMPARE(vista->lista()->modelo()->at(1).texto, QStringLiteral("Sí, pero necesito ayuda"));
            QVERIFY(vista->lista()->modelo()->at(1).propio);

            // A photo with nothing typed: stored as a JPEG in the company's folder, sent as "📷 Foto".
            FakeImagePicker *picker = FakeImagePicker::install();
            // The picture the fake hands over when a photo is asked for, so no camera or gallery
            // is needed. A plain colour is enough, as the test looks at the file type and the link
            // but not at the image itself.
            picker->picture = QImage(640, 480, QImage::Format_RGB32);
            picker->picture.fill(QColor(0x19, 0x76, 0xD2));
            QTest::mouseClick(vista->findChild<QToolButton *>("botonFoto"), Qt::LeftButton);
            QDialog *origen = Probe::waitDialog("Tomar foto");
            QVERIFY(origen);
            QVERIFY(Ui::showsText(origen, "Elegir de galería"));
            QVERIFY(Ui::showsText(origen, "Cancelar"));
            QVERIFY(Ui::click(origen, "Tomar foto"));
            // Picking a photo does not send it. It waits in the composer, the hint in the field
            // changes to an optional message, and the send button uploads it later.
            QTRY_VERIFY_WITH_TIMEOUT(vista->compositor()->foto().has_value(), kEsperaLarga);
            QCOMPARE(vista->compositor()->campo()->placeholderText(), QStringLiteral("Agregar mensaje (opcional)..."));
            QTRY_VERIFY(Ui::showsText(vista, "Foto seleccionada"));
            QTRY_VERIFY(Ui::showsText(vista, "Presiona enviar para subirla"));
            CourierUi::saveShot(app.window(), "chat_repartidor_conversacion");
            // Blanks count as nothing typed. Without a photo they send nothing at all, as the
            // first block showed; with one the message goes out and gets the text "📷 Foto" in
            // place of the blanks.
            vista->compositor()->setTexto("   ");
            QTest::mouseClick(vista->findChild<QToolButton *>("botonEnviar"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(vista->lista()->modelo()->rowCount(), 3, kEsperaLarga);
            // The message's live event may come before the answer to its own insert, which clears the photo.
            QTRY_VERIFY_WITH_TIMEOUT(!vista->compositor()->foto(), kEsperaLarga);
            const auto foto = backend().query("select mensaje, foto_url from mensajes_soporte where conversacion_id = "
                                              "?::uuid and foto_url is not null",
                                              {conv});
            QCOMPARE(foto.size(), 1);
            QCOMPARE(foto.first().value("mensaje").toString(), QStringLiteral("📷 Foto"));
            // The link must lead through the company's folder to one for this conversation, and
            // the file name must end with the key of the sender. What stands between "chat_" and
            // that key is left open, since the test cannot know it beforehand.
            const QString url = foto.first().value("foto_url").toString();
            QVERIFY2(url.contains("/fotos-perfil/" + company.id + "/chat/" + conv + "/chat_") &&
                         url.endsWith("_" + ana.authId + ".jpg"),
                     qPrintable(url));
            // The file is fetched through its link and its first bytes compared with those that
            // open a JPEG. The .jpg ending alone would say nothing about what was really stored.
            QVERIFY(Probe::fetch(url).startsWith("\xFF\xD8\xFF"));
            QCOMPARE(vista->lista()->modelo()->at(2).fotoUrl, url);
            QCOMPARE(vista->lista()->modelo()->at(2).texto, QStringLiteral("📷 Foto"));

            QTest::mouseClick(vista->findChild<QToolButton *>("atras"), Qt::LeftButton);
            QTRY_COMPARE(app.currentName(), QStringLiteral("ChatRepartidorListaScreen"));
            // The size is tested first so that first() is not called on an empty list. The entry
            // of the administrator stays and only loses its unread messages; Ana's own two
            // messages add no entry for herself.
            QTRY_VERIFY_WITH_TIMEOUT(lista->entradas().size() == 1 && lista->entradas().first().noLeidos.isEmpty(),
                                     kEsperaLarga);
            QTest::mouseClick(lista->findChild<QToolButton *>("atras"), Qt::LeftButton);
            QTRY_COMPARE(app.currentName(), QStringLiteral("RepartidorMobileScreen"));
            QTRY_COMPARE_WITH_TIMEOUT(board->mensajesNoLeidos(), 0, kEsperaLarga);
        }

        // The administrator finds two unread answers, in the shell's badge and on the entry; opening marks them.
        {
            setAppForm(AppForm::Desktop);
            QVERIFY(signInClient(admin.email, admin.password));
            AppHarness app;
            ChatAdminScreen *lista = abrirListaPersonal(app);
            QTRY_VERIFY_WITH_TIMEOUT(lista->cargasTerminadas() > 0, kEsperaLarga);
            QCOMPARE(lista->conversaciones().size(), 1);
            // The two are Ana's text and her photo. The administrator's own greeting is in the
            // same conversation but does not count as unread for her.
            QCOMPARE(lista->conversaciones().first().noLeidos.size(), 2);
            QCOMPARE(ConversacionesModel::vistaPrevia(lista->conversaciones().first()), QStringLiteral("📷 Foto"));
            SidebarMenuItem *chat = lista->findChild<SharedLayout *>()->menuItem("chat_soporte");
            QTRY_COMPARE_WITH_TIMEOUT(chat->badgeText(), QStringLiteral("2"), kEsperaLarga);
            CourierUi::saveShot(app.window(), "chat_admin_lista");
            pulsarFila(lista->lista(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("ChatAdminConversacionScreen"), kEsperaLarga);
            auto *vista = pagina<ChatAdminConversacionScreen>(app);
            QTRY_VERIFY_WITH_TIMEOUT(!vista->cargando(), kEsperaLarga);
            // The messages stand from oldest to newest, and the same conversation now reads from
            // the other end: the greeting that Ana saw as "← Administrador" is an own message
            // here, while hers carry her name.
            QCOMPARE(textos(vista->lista()),
                     QStringList({"→ Hola Ana, ¿todo bien?", "← Ana: Sí, pero necesito ayuda", "← Ana: 📷 Foto"}));
            QTRY_COMPARE_WITH_TIMEOUT(noLeidosDe(conv, admin), 0, kEsperaLarga);
            // With nothing unread the badge text is empty, not "0". It is read from the shell
            // around the conversation page, which is a different one from the shell around the
            // list.
            QTRY_COMPARE_WITH_TIMEOUT(vista->findChild<SharedLayout *>()->menuItem("chat_soporte")->badgeText(),
                                      QString(), kEsperaLarga);
            CourierUi::saveShot(app.window(), "chat_admin_conversacion");
            QTest::mouseClick(vista->findChild<QToolButton *>("atras"), Qt::LeftButton);
            QTRY_COMPARE(app.currentName(), QStringLiteral("ChatAdminScreen"));
            QTRY_VERIFY_WITH_TIMEOUT(lista->conversaciones().first().noLeidos.isEmpty(), kEsperaLarga);
        }
    }

    // A message stored after a conversation view read the messages but before its live channel joined: once the
    // channel is live the view shows it, and no read mark touches it while it is not on screen.
    void mensajeEntreLecturaYCanal_data() {
        // Both views have to pass the same test, since each has its own channel name and its own
        // signal for the end of the first load. One flag chooses the view, the reader and the
        // writer.
        QTest::addColumn<bool>("personal"); // the staff's view, else the courier's
        QTest::newRow("staff") << true;
        QTest::newRow("courier") << false;
    }
    // The gap is produced on purpose. The backend holds back the channel's join, a message is
    // stored while the first read is being put on screen, and then the join is let through. So the
    // message is too late for the read and too early for live events, and the view can only show
    // it by catching up after the join.
    void mensajeEntreLecturaYCanal() {
        QFETCH(bool, personal);
        setAppForm(personal ? AppForm::Desktop : AppForm::Phone);
        const auto company = backend().createCompany();
        const auto admin = backend().createUser({.rol = Rol::Administrador, .tenantId = company.id, .nombre = "Laura"});
        const auto ana = backend().createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Ana"});
        const QString conv = conversacion(company, ana);
        const TestBackend::User &lector = personal ? admin : ana;
        const TestBackend::User &autor = personal ? ana : admin;
        const QString antes = mensajeSql(conv, autor, "antes");
        // This must be the very name the page gives its channel. With any other name nothing would
        // be held back and the gap would not arise.
        const QString nombreCanal =
            (personal ? QStringLiteral("mensajes_soporte_admin_") : QStringLiteral("mensajes_soporte_filtrado_")) +
            conv;
        // The channel's join waits until the test lets it through.
        backend().setChannelJoin(nombreCanal, QStringLiteral("withhold"));
        // The setting lives in the shared backend, so it has to be cleared even when a failed
        // check leaves the test early. The guard is declared before the harness and therefore runs
        // after the harness and its page are gone.
        const auto soltar = qScopeGuard([&] { backend().setChannelJoin(nombreCanal, QString()); });
        QVERIFY(signInClient(lector.email, lector.password));
        AppHarness app;
        // Both views are handled through their common base from here on. Only the signal for the
        // end of the first load differs, so its spy is made in each branch, before the page is
        // started, where it cannot miss the signal.
        ConversacionSoporte *vista = nullptr;
        std::unique_ptr<QSignalSpy> primeraCarga;
        if (personal) {
            auto *v = new ChatAdminConversacionScreen(conv, QStringLiteral("Ana"), std::nullopt);
            primeraCarga = std::make_unique<QSignalSpy>(v, &ChatAdminConversacionScreen::mensajesCargados);
            vista = v;
        } else {
            auto *v = new ChatSoporteFiltradoScreen(conv, admin.authId, QStringLiteral("Laura"), Rol::Administrador,
                                                    QString());
            primeraCarga = std::make_unique<QSignalSpy>(v, &ChatSoporteFiltradoScreen::inicializado);
            vista = v;
        }
        // The other side writes the moment the first read is on screen.
        QString entre;
        // The slot runs directly inside the model's reset, before the view goes on to its read
        // marks. So the second message already exists, unseen, when those marks are sent. The test
        // for an empty key keeps a later reset, such as that of a second read, from storing
        // another one.
        connect(vista->lista()->modelo(), &QAbstractItemModel::modelReset, vista, [&] {
            if (entre.isEmpty())
                entre = mensajeSql(conv, autor, "entre la lectura y el canal");
        });
        if (personal)
            app.start(vista);
        else
            CourierUi::openOver(app, vista);
        QVERIFY(primeraCarga->wait(kEsperaLarga));
        // Confirms that the slot above really ran. Without this, the checks that the second
        // message is not shown could pass simply because it was never written.
        QVERIFY(!entre.isEmpty());
        QVERIFY(!textos(vista->lista()).join('|').contains("entre la lectura"));
        QVERIFY(leidoEnBd(antes));
        // This catches a view that marks everything unread in the conversation. The second message
        // was stored before the marks went out, so such an update would take it along, although
        // the reader has not seen it. The marks must name the messages that are on screen.
        QVERIFY2(!leidoEnBd(entre), "marked read before it was shown");

        // The join is let through before the channel is told that it timed out. The other way
        // round, the new attempt could be held back just like the first one.
        backend().setChannelJoin(nombreCanal, QString());
        RealtimeChannel *canal = canalDe(nombreCanal);
        QVERIFY(canal);
        canal->forceStatusForTesting(RealtimeSubscribeStatus::TimedOut); // the join is tried again at once
        QTRY_VERIFY_WITH_TIMEOUT(textos(vista->lista()).join('|').contains("entre la lectura y el canal"),
                                 kEsperaLarga);
        QTRY_VERIFY_WITH_TIMEOUT(leidoEnBd(entre), kEsperaLarga);
        // Two rows: the message from before and the one from the gap. Catching up must not add the
        // first one again.
        QCOMPARE(vista->lista()->modelo()->rowCount(), 2);
    }

    // While the staff's list and a conversation view are open, a courier's messages arrive from his phone: the
    // list folds them in without reading itself again; the view appends them and marks them read at once.
    void mensajesEnVivoDelLadoDelPersonal() {
        // Beto's unread message puts his conversation on top at the start. When Ana writes, hers
        // has to move above it, so the test sees the order change as well as the new messages.
        const auto company = backend().createCompany();
        const auto admin = backend().createUser(company, Rol::Administrador);
        const auto ana = backend().createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Ana"});
        const auto beto = backend().createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Beto"});
        const QString convAna = conversacion(company, ana);
        const QString convBeto = conversacion(company, beto);
        mensajeSql(convBeto, beto, "hola desde antes");
        QVERIFY(signInClient(admin.email, admin.password));
        AppHarness app;
        ChatAdminScreen *lista = abrirListaPersonal(app);
        QTRY_VERIFY_WITH_TIMEOUT(lista->cargasTerminadas() > 0, kEsperaLarga);
        QCOMPARE(lista->conversaciones().first().id, convBeto); // unread first
        QTRY_VERIFY_WITH_TIMEOUT(canalUnido("conversaciones_soporte_admin"), kEsperaLarga);
        // Taken after the channel has joined and compared again once Ana's two messages are in. If
        // the number has not moved, they came in through events and not through another load.
        const int cargas = lista->cargasTerminadas();
        // Every binding of the list's channel is the company's, deletions included: without a filter the hosted
        // service sends every company's deleted conversations.
        for (RealtimeChannel *c : supabase().channels()) {
            if (c->name() != QLatin1String("conversaciones_soporte_admin"))
                continue;
            // An empty list of bindings would let the loop below pass without checking anything.
            // Each entry must end with the company's filter, such as " tenant_id=eq." followed by
            // its key; the channel itself is known to exist because its join was awaited above.
            QVERIFY(!c->listeners().isEmpty());
            for (const QString &escucha : c->listeners())
                QVERIFY2(escucha.endsWith(" tenant_id=eq." + company.id), qPrintable(escucha));
        }

        OtroLado telefonoAna(ana);
        telefonoAna.escribir(convAna, "¿me ayudan?");
        telefonoAna.escribir(convAna, "es urgente");
        // Both conditions are tested together, as the two messages arrive one after the other:
        // after the first one Ana may already be on top with only 1 unread. Beto is still unread
        // too, so being unread alone does not explain her place.
        QTRY_VERIFY_WITH_TIMEOUT(lista->conversaciones().first().id == convAna &&
                                     lista->conversaciones().first().noLeidos.size() == 2,
                                 kEsperaLarga);
        QCOMPARE(ConversacionesModel::vistaPrevia(lista->conversaciones().first()), QStringLiteral("es urgente"));
        QCOMPARE(lista->cargasTerminadas(), cargas);

        // Row 0 is Ana's conversation now, no longer Beto's, which is why the order is checked
        // before this click.
        pulsarFila(lista->lista(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("ChatAdminConversacionScreen"), kEsperaLarga);
        auto *vista = pagina<ChatAdminConversacionScreen>(app);
        QTRY_VERIFY_WITH_TIMEOUT(!vista->cargando(), kEsperaLarga);
        // The third message is written only after the view's channel has joined and the first two
        // are marked. It then has to arrive as a live event, and the count of unread messages that
        // must fall back to 0 is that of this one message.
        QTRY_VERIFY_WITH_TIMEOUT(canalUnido("mensajes_soporte_admin_" + convAna), kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(noLeidosDe(convAna, admin), 0, kEsperaLarga);
        const QString tercero = telefonoAna.escribir(convAna, "¿siguen ahí?");
        QTRY_COMPARE_WITH_TIMEOUT(vista->lista()->modelo()->rowCount(), 3, kEsperaLarga);
        // The key returned to Ana's phone is compared with that of the last bubble, so the row is
        // known to be the stored message and not a similar text.
        QCOMPARE(vista->lista()->modelo()->at(2).id, tercero);
        QCOMPARE(vista->lista()->modelo()->at(2).nombre, QStringLiteral("Ana"));
        QTRY_COMPARE_WITH_TIMEOUT(noLeidosDe(convAna, admin), 0, kEsperaLarga);
    }

    // The courier's list while it is open: a staff member's first message adds his entry with a mark and a
    // notice, a read mark made elsewhere is folded in without reading the list again, and opening an entry clears
    // its mark.
    void listaDelRepartidorEnVivo() {
        setAppForm(AppForm::Phone);
        const auto company = backend().createCompany();
        const auto admin = backend().createUser({.rol = Rol::Administrador, .tenantId = company.id, .nombre = "Laura"});
        const auto pedro = backend().createUser({.rol = Rol::Empleado, .tenantId = company.id, .nombre = "Pedro"});
        const auto ana = backend().createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Ana"});
        const QString conv = conversacion(company, ana);
        // The conversation is not empty, yet the list must be: an entry needs someone else's
        // message, and so far only Ana has written.
        mensajeSql(conv, ana, "solo yo escribí");
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *lista = new ChatRepartidorListaScreen;
        CourierUi::openOver(app, lista);
        QTRY_VERIFY_WITH_TIMEOUT(!lista->cargando(), kEsperaLarga);
        QTRY_VERIFY(Ui::showsText(lista, "No hay conversaciones"));
        QTRY_VERIFY(Ui::showsText(lista, "Cuando recibas mensajes de soporte,\naparecerán aquí"));
        // The list listens to the conversation although it has no entry to show. Otherwise the
        // first message from the staff would not bring up an entry while the page is open.
        QTRY_VERIFY_WITH_TIMEOUT(canalUnido("mensajes_lista_conversaciones_" + conv), kEsperaLarga);
        // Set up after the first load, so it counts only later ones. It must still be at 0 after
        // all the messages and read marks below.
        QSignalSpy cargas(lista, &ChatRepartidorListaScreen::entradasCargadas);

        OtroLado escritorio(admin);
        // Remembers how many notices there were before the message is written. Only those that
        // come later are looked at, so an older notice with the same words cannot satisfy the
        // check.
        qsizetype marca = Ui::snackMark();
        escritorio.escribir(conv, "Hola Ana");
        QTRY_COMPARE_WITH_TIMEOUT(lista->entradas().size(), 1, kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(Ui::newestSnackSince(marca), QStringLiteral("Nuevo mensaje de Administrador"),
                                  kEsperaLarga);
        QCOMPARE(Ui::snackSaid(marca, QStringLiteral("Nuevo mensaje de Administrador")).kind, SnackKind::Info);
        QVERIFY(lista->tarjeta(admin.authId)->property("marcada").toBool());
        QVERIFY(lista->tarjeta(admin.authId)->findChild<QLabel *>("puntoNuevo"));

        // An employee appears under his own name, both in the notice and on his card, where an
        // administrator is shown as "Administrador". Both write in the same conversation and still
        // get separate entries.
        OtroLado mostrador(pedro);
        marca = Ui::snackMark();
        mostrador.escribir(conv, "Soy Pedro, del mostrador");
        QTRY_COMPARE_WITH_TIMEOUT(lista->entradas().size(), 2, kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(Ui::newestSnackSince(marca), QStringLiteral("Nuevo mensaje de Pedro"), kEsperaLarga);
        QCOMPARE(lista->entradas().first().persona.authId, pedro.authId); // newest first
        QTRY_VERIFY(Ui::showsText(lista->tarjeta(pedro.authId), "Pedro"));
        escritorio.escribir(conv, "¿Sigues ahí?");
        // Pedro has one unread message, so 2 at the front can only be Laura's entry: "Hola Ana"
        // and the question just sent. Her new message moves her back above Pedro.
        QTRY_COMPARE_WITH_TIMEOUT(lista->entradas().first().noLeidos.size(), 2, kEsperaLarga);
        QCOMPARE(lista->entradas().first().persona.authId, admin.authId);
        QTRY_VERIFY(Ui::showsText(lista->tarjeta(admin.authId), "2"));

        // Another of the courier's devices reads Laura's messages: the count follows from the events alone.
        OtroLado otroTelefono(ana);
        // The three are Laura's two messages and Pedro's one. The fourth message of the
        // conversation is Ana's own, and marcarLeidos leaves it out.
        QCOMPARE(otroTelefono.marcarLeidos(conv), 3);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(lista->entradas().cbegin(), lista->entradas().cend(),
                                             [](const RemitenteChat &e) { return e.noLeidos.isEmpty(); }),
                                 kEsperaLarga);
        QTRY_VERIFY(!Ui::showsText(lista->tarjeta(admin.authId), "2"));
        // The read marks came from another device, and still the entries were not loaded again:
        // the counts fell because of the events of the changed rows.
        QCOMPARE(cargas.size(), 0);

        QTest::mouseClick(lista->tarjeta(pedro.authId), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("ChatSoporteFiltradoScreen"), kEsperaLarga);
        // The mark of a new entry is separate from its unread count. All counts are already empty
        // because the other phone read everything, yet both entries were still marked; opening
        // Pedro's clears his and leaves Laura's.
        QVERIFY(!lista->marcas().contains(pedro.authId));
        QVERIFY(lista->marcas().contains(admin.authId));
        auto *vista = pagina<ChatSoporteFiltradoScreen>(app);
        QTRY_VERIFY_WITH_TIMEOUT(!vista->cargando(), kEsperaLarga);
        // Only Pedro's messages and Ana's own: Laura's stay out of this view.
        QCOMPARE(textos(vista->lista()), QStringList({"→ solo yo escribí", "← Pedro: Soy Pedro, del mostrador"}));
        QTRY_VERIFY(Ui::showsText(vista, "Empleado"));
    }

    // Another courier of the same company sees nothing of Ana's conversation, and his board counts none of it.
    void otroRepartidorNoVeLaConversacion() {
        setAppForm(AppForm::Phone);
        const auto company = backend().createCompany();
        const auto admin = backend().createUser(company, Rol::Administrador);
        const auto ana = backend().createUser(company, Rol::Repartidor);
        const auto beto = backend().createUser(company, Rol::Repartidor);
        const QString convAna = conversacion(company, ana);
        mensajeSql(convAna, admin, "para Ana");
        QVERIFY(signInClient(beto.email, beto.password));
        AppHarness app;
        auto *lista = new ChatRepartidorListaScreen;
        CourierUi::openOver(app, lista);
        QTRY_VERIFY_WITH_TIMEOUT(!lista->cargando(), kEsperaLarga);
        // Beto has no conversation of his own at this point, so the page must not hold a key. One
        // that took the first conversation of the company would have Ana's.
        QVERIFY(!lista->conversacionId());
        QTRY_VERIFY(Ui::showsText(lista, "No hay conversaciones"));
        // Asks the backend directly with the key of Ana's conversation, past the page. The empty
        // answer shows that the limit is kept by the backend and is not just something the list
        // leaves out.
        const QJsonArray leidos =
            runTask(supabase().from("mensajes_soporte").select("id").eq("conversacion_id", convAna).rows());
        QVERIFY(leidos.isEmpty());
        app.navigator()->pop();

        AppHarness tablero;
        RepartidorMobileScreen *board = CourierUi::openBoard(tablero);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto(), kEsperaLarga);
        // The board has to be listening before either message is written, or the absence of Ana's
        // would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(canalUnido("notificaciones_chat_repartidor"), kEsperaLarga);
        // A message to Ana, then one to Beto: when his arrives, Ana's had its chance to reach his board.
        const QString convBeto = conversacion(company, beto);
        mensajeSql(convAna, admin, "otro para Ana");
        mensajeSql(convBeto, admin, "para Beto");
        QTRY_COMPARE_WITH_TIMEOUT(board->mensajesNoLeidos(), 1, kEsperaLarga);
        // A count of 1 could be reached for a moment with Ana's message and then rise to 2 with
        // Beto's. So the test lets the client come to rest and looks again.
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(board->mensajesNoLeidos(), 1);
    }

    // The menu of an entry by role and state: employees never see "Eliminar conversación".
    void accionesPorRol_data() {
        // The expected actions are compared as a list, so their order counts too: closing or
        // reopening comes before deleting.
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QStringList>("acciones");
        QTest::newRow("administrator, open")
            << Rol::Administrador << "ABIERTA" << QStringList{"Cerrar conversación", "Eliminar conversación"};
        QTest::newRow("administrator, closed")
            << Rol::Administrador << "CERRADA" << QStringList{"Reabrir conversación", "Eliminar conversación"};
        // The state is compared exactly: "abierta" in small letters is not "ABIERTA". Such a
        // conversation can be neither closed nor reopened, and an administrator is left with
        // deleting it.
        QTest::newRow("administrator, other state")
            << Rol::Administrador << "abierta" << QStringList{"Eliminar conversación"};
        QTest::newRow("employee, open") << Rol::Empleado << "ABIERTA" << QStringList{"Cerrar conversación"};
        QTest::newRow("employee, closed") << Rol::Empleado << "CERRADA" << QStringList{"Reabrir conversación"};
        QTest::newRow("employee, other state") << Rol::Empleado << "otro" << QStringList{};
    }
    // Each row creates one conversation in the wanted state and reads the list as the given role.
    // The actions are asked of the page itself, without opening the menu; cerrarReabrirEliminar
    // goes through the real one.
    void accionesPorRol() {
        QFETCH(QString, rol);
        QFETCH(QString, estado);
        QFETCH(QStringList, acciones);
        const auto company = backend().createCompany();
        const auto staff = backend().createUser(company, rol);
        const auto ana = backend().createUser(company, Rol::Repartidor);
        conversacion(company, ana, estado);
        QVERIFY(signInClient(staff.email, staff.password));
        AppHarness app;
        ChatAdminScreen *lista = abrirListaPersonal(app);
        QTRY_VERIFY_WITH_TIMEOUT(lista->cargasTerminadas() > 0, kEsperaLarga);
        QCOMPARE(lista->conversaciones().size(), 1);
        QCOMPARE(lista->acciones(lista->conversaciones().first()), acciones);
        // An entry without actions must not offer a menu at all. This is the case for an employee
        // and a conversation in the state "otro", where the list of actions is empty.
        QCOMPARE(lista->lista()->modelo()->conMenu(lista->conversaciones().first()), !acciones.isEmpty());
    }

    // Close, reopen and delete through the entry's menu; the delete takes the messages with it.
    void cerrarReabrirEliminar() {
        const auto company = backend().createCompany();
        const auto admin = backend().createUser(company, Rol::Administrador);
        const auto ana = backend().createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Ana"});
        const QString conv = conversacion(company, ana);
        mensajeSql(conv, ana, "hola");
        QVERIFY(signInClient(admin.email, admin.password));
        AppHarness app;
        ChatAdminScreen *lista = abrirListaPersonal(app);
        QTRY_VERIFY_WITH_TIMEOUT(lista->cargasTerminadas() > 0, kEsperaLarga);
        // Opens the menu of the first entry as a user would, waits for it and triggers the action
        // with the given text. It returns false when no menu comes up or the action is not in it,
        // so the caller's QVERIFY stops there. The rectangle is worked out on every call, since
        // the entry may have been drawn anew.
        const auto menu = [&](const QString &accion) -> bool {
            const QRect r = lista->lista()->visualRect(lista->lista()->model()->index(0, 0));
            QTest::mouseClick(lista->lista()->viewport(), Qt::LeftButton, {},
                              ConversacionDelegate::botonMenu(r).center());
            if (!QTest::qWaitFor([&] { return lista->findChild<QMenu *>("accionesConversacion") != nullptr; },
                                 kEsperaLarga))
                return false;
            auto *m = lista->findChild<QMenu *>("accionesConversacion");
            for (QAction *a : m->actions())
                if (a->text() == accion) {
                    a->trigger();
                    m->close();
                    return true;
                }
            return false;
        };
        QVERIFY(menu("Cerrar conversación"));
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(lista), QStringLiteral("Conversación cerrada"), kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(lista->conversaciones().first().estado, QStringLiteral("CERRADA"), kEsperaLarga);
        // The header is redrawn in a call queued behind the list's.
        QTRY_VERIFY(Ui::showsText(lista, "0 activas"));
        // The old menu must be gone before the next one is opened. Otherwise findChild could
        // return the old one, which offers closing the conversation and not reopening it.
        QTRY_VERIFY(!lista->findChild<QMenu *>("accionesConversacion"));
        QVERIFY(menu("Reabrir conversación"));
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(lista), QStringLiteral("Conversación reabierta"), kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(lista->conversaciones().first().estado, QStringLiteral("ABIERTA"), kEsperaLarga);
        QTRY_VERIFY(!lista->findChild<QMenu *>("accionesConversacion"));

        QVERIFY(menu("Eliminar conversación"));
        QDialog *dialogo = Probe::waitDialog("Eliminar Conversación");
        QVERIFY(dialogo);
        QVERIFY(
            Ui::showsText(dialogo, "¿Estás seguro de que quieres eliminar permanentemente la conversación con Ana?"));
        QVERIFY(Ui::showsText(
            dialogo, "Esta acción no se puede deshacer. Se eliminarán todos los mensajes de esta conversación."));
        QVERIFY(Ui::click(dialogo, "Cancelar"));
        // The first round is cancelled, and the message must still be there afterwards. The second
        // round goes through the same dialog and confirms.
        QTRY_VERIFY(!Ui::dialog("Eliminar Conversación"));
        QCOMPARE(mensajesEnBd(conv), 1);
        QVERIFY(menu("Eliminar conversación"));
        dialogo = Probe::waitDialog("Eliminar Conversación");
        QVERIFY(Ui::click(dialogo, "Eliminar"));
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(lista), QStringLiteral("✅ Conversación eliminada permanentemente"),
                                  kEsperaLarga);
        QTRY_VERIFY_WITH_TIMEOUT(lista->conversaciones().isEmpty(), kEsperaLarga);
        // The entry leaving the list is not enough. The database must have lost the messages as
        // well as the conversation itself, which the last line looks up by its key.
        QCOMPARE(mensajesEnBd(conv), 0);
        QVERIFY(backend().query("select 1 from conversaciones_soporte where id = ?::uuid", {conv}).isEmpty());
    }

    // A send the backend refuses tells why and gives the typed text back; a refused photo stays chosen.
    void envioFallidoDevuelveElTexto_data() {
        QTest::addColumn<bool>("repartidor");
        QTest::addColumn<bool>("conFoto");
        QTest::newRow("staff, text") << false << false;
        QTest::newRow("staff, photo") << false << true;
        QTest::newRow("courier, text") << true << false;
        QTest::newRow("courier, photo") << true << true;
    }
    // Both conversation views are taken through the same failure, with and without a photo. The
    // page is kept as a plain QWidget and its composer separately, because from there on the steps
    // are the same for both.
    void envioFallidoDevuelveElTexto() {
        QFETCH(bool, repartidor);
        QFETCH(bool, conFoto);
        setAppForm(repartidor ? AppForm::Phone : AppForm::Desktop);
        const auto company = backend().createCompany();
        const auto admin = backend().createUser(company, Rol::Administrador);
        const auto ana = backend().createUser(company, Rol::Repartidor);
        const QString conv = conversacion(company, ana);
        mensajeSql(conv, admin, "hola");
        const auto &yo = repartidor ? ana : admin;
        QVERIFY(signInClient(yo.email, yo.password));
        AppHarness app;
        CompositorChat *compositor = nullptr;
        QWidget *vista = nullptr;
        if (repartidor) {
            auto *v = new ChatSoporteFiltradoScreen(conv, admin.authId, "Laura", Rol::Administrador, QString());
            CourierUi::openOver(app, v);
            QTRY_VERIFY_WITH_TIMEOUT(!v->cargando(), kEsperaLarga);
            compositor = v->compositor();
            vista = v;
        } else {
            app.window()->resize(1280, 820);
            auto *v = new ChatAdminConversacionScreen(conv, "Ana", std::nullopt);
            app.start(v);
            app.window()->show();
            QTRY_VERIFY_WITH_TIMEOUT(!v->cargando(), kEsperaLarga);
            compositor = v->compositor();
            vista = v;
        }
        // The company is switched off once the page (and its shell's company check) is done: every write of its
        // users is refused now.
        QVERIFY(waitUntilClientIdle());
        // Switched off as late as this because the page needs an active company to open properly.
        // The send is then refused by the backend itself, and no failure has to be imitated on the
        // client's side.
        QVERIFY(backend().exec("update tenants set activo = false where id = ?::uuid", {company.id}));
        if (conFoto) {
            FakeImagePicker *picker = FakeImagePicker::install();
            picker->picture = QImage(32, 32, QImage::Format_RGB32);
            picker->picture.fill(Qt::red);
            QTest::mouseClick(vista->findChild<QToolButton *>("botonFoto"), Qt::LeftButton);
            QDialog *origen = Probe::waitDialog("Tomar foto");
            QVERIFY(origen);
            QVERIFY(Ui::click(origen, "Tomar foto"));
            QTRY_VERIFY_WITH_TIMEOUT(compositor->foto().has_value(), kEsperaLarga);
        }
        // The signal is given by name because the variable is a plain QWidget, whose class does
        // not have it; Qt looks it up in the real page at run time. If a page renamed its signal,
        // this spy would stay at 0 and the wait below would fail.
        QSignalSpy terminado(vista, SIGNAL(envioTerminado()));
        const qsizetype dicho = Ui::snackMark();
        escribirYEnviar(compositor, "  no se perderá  ");
        QTRY_COMPARE_WITH_TIMEOUT(terminado.size(), 1, kEsperaLarga);
        // The two kinds of send report differently: a photo gives an error that starts with "Error
        // al enviar foto: ", a text gives a warning that starts with "⚠️ Error: ". The rest is the
        // backend's reason and is not compared.
        QTRY_VERIFY2(Ui::newestSnackSince(dicho).startsWith(conFoto ? "Error al enviar foto: " : "⚠️ Error: "),
                     qPrintable(Ui::snacksSince(dicho).join(" | ")));
        QCOMPARE(Ui::snackSaid(dicho, Ui::newestSnackSince(dicho)).kind,
                 conFoto ? SnackKind::Error : SnackKind::Warning);
        // Compared without the outer blanks, so the field may hold the text as typed or already
        // trimmed. What counts is that the words are back and can be sent again.
        QCOMPARE(compositor->texto().trimmed(), QStringLiteral("no se perderá"));
        QCOMPARE(compositor->foto().has_value(), conFoto);
        // The one message is the "hola" stored before the page was opened. The refused send has
        // added nothing.
        QCOMPARE(mensajesEnBd(conv), 1);
    }

    // Whatever file the picker left, only a picture is stored, always as a JPEG in the company's folder.
    void fotoSeGuardaComoJpeg_data() {
        QTest::addColumn<QByteArray>("formato"); // what the file holds: a picture format, or "" for no picture
        QTest::newRow("PNG") << QByteArray("PNG");
        QTest::newRow("JPEG") << QByteArray("JPEG");
        QTest::newRow("not a picture") << QByteArray();
    }
    // The service is called directly, without a page. The file is named foto.jpg in all rows, even
    // when it holds a PNG or no picture, so the ending cannot help the service: it has to go by
    // the content.
    void fotoSeGuardaComoJpeg() {
        QFETCH(QByteArray, formato);
        const auto company = backend().createCompany();
        const auto ana = backend().createUser(company, Rol::Repartidor);
        const QString conv = conversacion(company, ana);
        QVERIFY(signInClient(ana.email, ana.password));
        QTemporaryDir dir;
        const QString archivo = dir.filePath("foto.jpg");
        if (formato.isEmpty()) {
            // The file object ends with this block, which closes it and writes out what was
            // buffered. The service therefore finds the whole content when it opens the path.
            QFile f(archivo);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<html>no soy una foto</html>");
        } else {
            QImage img(50, 40, QImage::Format_ARGB32);
            // Half-transparent green: JPEG has no transparency, so for the PNG row the service
            // really has to convert the picture and cannot just pass the file on.
            img.fill(QColor(0, 128, 0, 128));
            QVERIFY(img.save(archivo, formato.constData()));
        }
        const Awaited<MensajeChat> r =
            awaitTask(ChatSoporteService::enviarFoto(conv, ana.authId, archivo, QStringLiteral("  mira  ")));
        // The company is new, so its chat folder starts out empty and the count is exactly what
        // this one send has stored.
        const int objetos = backend()
                                .query("select count(*) as n from storage.objects where bucket_id = 'fotos-perfil' "
                                       "and name like ?",
                                       {company.id + "/chat/%"})
                                .first()
                                .value("n")
                                .toInt();
        // The unreadable file must be refused before either of the two writes. An upload without a
        // message, or a message without its photo, would show up in one of the counts.
        if (formato.isEmpty()) {
            QVERIFY(!r.ok());
            QCOMPARE(r.errorText(), QStringLiteral("la foto no se puede leer"));
            QCOMPARE(objetos, 0);
            QCOMPARE(mensajesEnBd(conv), 0);
            return;
        }
        QVERIFY2(r.ok(), qPrintable(r.errorText()));
        QCOMPARE(r.value->mensaje, QStringLiteral("mira"));
        QCOMPARE(objetos, 1);
        const QByteArray guardado = Probe::fetch(r.value->fotoUrl);
        QVERIFY(guardado.startsWith("\xFF\xD8\xFF"));
        // The picture is read back and still measures 50 by 40, so turning it into a JPEG neither
        // cuts nor scales one of this size.
        QCOMPARE(QImage::fromData(guardado).size(), QSize(50, 40));
    }

    // A conversation key that is not of the backend's shape reaches no filter and no channel name.
    void claveDeConversacionNoValida() {
        const auto company = backend().createCompany();
        const auto admin = backend().createUser(company, Rol::Administrador);
        const auto ana = backend().createUser(company, Rol::Repartidor);
        const QString conv = conversacion(company, ana);
        mensajeSql(conv, ana, "hola");
        // A real key with a second condition behind it. The comma and the dots mean something in
        // the filters of the backend, so this text could change a query it was pasted into. The
        // conversation holds one message: a view that cut the text down to the valid key would
        // show it and fail the test.
        const QString clave = conv + QStringLiteral(",conversacion_id.neq.0");
        QVERIFY(signInClient(admin.email, admin.password));
        {
            AppHarness app;
            auto *vista = new ChatAdminConversacionScreen(clave, QStringLiteral("Ana"), std::nullopt);
            app.start(vista);
            // The view must still finish loading and show its empty state. Refusing the key may
            // not leave it waiting for an answer that does not come.
            QTRY_VERIFY_WITH_TIMEOUT(!vista->cargando(), kEsperaLarga);
            QVERIFY(vista->mensajes().isEmpty());
            QTRY_VERIFY(Ui::showsText(vista, "No hay mensajes"));
            QVERIFY(sinCanalDe(clave));
        }
        // The courier's view is tested in the same way with its own user, since it builds its
        // channel name and its filters for one sender as well.
        QVERIFY(signInClient(ana.email, ana.password));
        {
            AppHarness app;
            auto *vista = new ChatSoporteFiltradoScreen(clave, admin.authId, "Laura", Rol::Administrador, QString());
            CourierUi::openOver(app, vista);
            QTRY_VERIFY_WITH_TIMEOUT(!vista->cargando(), kEsperaLarga);
            QVERIFY(vista->mensajes().isEmpty());
            QVERIFY(sinCanalDe(clave));
        }
    }

    // A courier without an account (staff made his row before he signed up) is listed in "Nueva Conversación"
    // with the reason he cannot be chosen, and choosing him sends nothing: his empty key once reached a filter and
    // the backend's English type error reached the page.
    void repartidorSinCuenta() {
        const auto company = backend().createCompany();
        const auto admin = backend().createUser(company, Rol::Administrador);
        backend().createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Ana"});
        // The row names no account, which is how a courier looks before he signs up. The random
        // part of the address keeps it from clashing with rows left by earlier runs.
        QVERIFY(backend().exec("insert into usuarios (tenant_id, nombre, email, rol) values (?::uuid, 'Miguel', ?, "
                               "'REPARTIDOR')",
                               {company.id, "miguel-" + TestBackend::randomToken(6).toLower() + "@correo.test"}));
        QVERIFY(signInClient(admin.email, admin.password));
        AppHarness app;
        ChatAdminScreen *lista = abrirListaPersonal(app);
        QTRY_VERIFY_WITH_TIMEOUT(lista->cargasTerminadas() > 0, kEsperaLarga);
        QTest::mouseClick(lista->findChild<QToolButton *>("nuevaConversacion"), Qt::LeftButton);
        QDialog *dialogo = Probe::waitDialog("Nueva Conversación");
        QVERIFY(dialogo);
        const QList<QPushButton *> filas = dialogo->findChildren<QPushButton *>("repartidor");
        QCOMPARE(filas.size(), 2);
        QTRY_VERIFY(Ui::showsText(filas[0], "Ana"));
        QVERIFY(filas[0]->isEnabled());
        QTRY_VERIFY(Ui::showsText(filas[1], "Miguel"));
        QTRY_VERIFY(Ui::showsText(filas[1], "Sin cuenta todavía: no puede usar el chat"));
        CourierUi::saveShot(dialogo, "chat_nueva_conversacion_sin_cuenta");
        QTest::mouseClick(filas[1], Qt::LeftButton);
        // Nothing should happen after this click, so the client is given time to finish any
        // request first. Then the dialog must still be open, with no notice shown and no
        // conversation stored for the company.
        QVERIFY(waitUntilClientIdle());
        QVERIFY(dialogo->isVisible());
        QVERIFY(!SnackBar::current(lista));
        QCOMPARE(backend()
                     .query("select count(*) as n from conversaciones_soporte where tenant_id = ?::uuid", {company.id})
                     .first()
                     .value("n")
                     .toInt(),
                 0);
    }

    // No call of the chat sends an empty key: each refuses it, in Spanish, before any request.
    void clavesVaciasNoSeEnvian() {
        const auto company = backend().createCompany();
        const auto admin = backend().createUser(company, Rol::Administrador);
        QVERIFY(signInClient(admin.email, admin.password));
        const QString conv = conversacion(company, backend().createUser(company, Rol::Repartidor));
        const QString yo = admin.authId;
        const QString t = company.id;
        // Each call gets one empty key while its other arguments are valid, so the refusal can
        // only be about the empty one. The calls are coroutines that read their captured values
        // from the lambda itself, not from a copy. This list keeps the lambdas alive while runTask
        // waits for them, so do not build them as temporaries.
        const QList<std::pair<const char *, std::function<QCoro::Task<void>()>>> llamadas = {
            {"crearOAbrir", [=]() -> QCoro::Task<void> { co_await ConversacionesSoporteService::crearOAbrir(t, {}); }},
            {"conversacionAbierta",
             [=]() -> QCoro::Task<void> { co_await ChatSoporteService::conversacionAbierta({}, t); }},
            {"mensajes", [=]() -> QCoro::Task<void> { co_await ChatSoporteService::mensajes({}); }},
            {"enviarTexto", [=]() -> QCoro::Task<void> { co_await ChatSoporteService::enviarTexto(conv, {}, "hola"); }},
            {"marcarLeidos",
             [=]() -> QCoro::Task<void> { co_await ChatSoporteService::marcarLeidos(conv, yo, {QString()}); }},
            {"cambiarEstado",
             [=]() -> QCoro::Task<void> { co_await ConversacionesSoporteService::cambiarEstado({}, "CERRADA"); }},
            {"eliminar", [=]() -> QCoro::Task<void> { co_await ConversacionesSoporteService::eliminar({}); }},
            {"remitentes", [=]() -> QCoro::Task<void> { co_await ConversacionesSoporteService::remitentes({}); }},
            {"repartidores", [=]() -> QCoro::Task<void> { co_await ConversacionesSoporteService::repartidores({}); }},
        };
        // Three outcomes are told apart. The expected exception leaves its message, another one is
        // marked with "otro error: ", and a call that throws nothing leaves the text empty. The
        // last two fail, and the name of the call is printed with the message.
        for (const auto &[nombre, llamada] : llamadas) {
            QString error;
            try {
                runTask(llamada());
            } catch (const ClaveInvalida &e) {
                error = QString::fromUtf8(e.what());
            } catch (const std::exception &e) {
                error = QStringLiteral("otro error: ") + QString::fromUtf8(e.what());
            }
            QVERIFY2(!error.isEmpty() && !error.startsWith(QLatin1String("otro error")),
                     qPrintable(QString::fromLatin1(nombre) + ": " + error));
        }
        // These two answer an empty key with no value instead of an exception, so they stand apart
        // from the list above.
        QVERIFY(!runTask(ConversacionesSoporteService::persona({})).has_value());
        QVERIFY(!runTask(ChatSoporteService::noLeidosPersonal(t, {})).has_value());
        // The counterpart with a valid key: the call goes through and gives an empty list for a
        // conversation without messages. So an empty list and a refused key remain two different
        // results.
        QVERIFY(runTask(ChatSoporteService::mensajes(conv)).isEmpty());
    }

    // A text or photo send without a conversation (an empty, blank or malformed key) is refused in Spanish before
    // anything reaches the backend: no company read, no photo upload, no message.
    void envioSinConversacionNoLlegaAlBackend_data() {
        QTest::addColumn<bool>("foto");
        QTest::addColumn<QString>("clave");
        // Two kinds of send times three keys gives six rows. The last key looks like a path: the
        // key becomes part of the folder a photo is stored in, so such a text could lead out of
        // the conversation's folder.
        for (const bool foto : {false, true}) {
            const QByteArray t = foto ? "photo, " : "text, ";
            QTest::newRow(t + "empty key") << foto << QString();
            QTest::newRow(t + "blank key") << foto << QStringLiteral("   ");
            QTest::newRow(t + "not a key") << foto << QStringLiteral("../otra");
        }
    }
    void envioSinConversacionNoLlegaAlBackend() {
        QFETCH(bool, foto);
        QFETCH(QString, clave);
        const auto company = backend().createCompany();
        const auto admin = backend().createUser(company, Rol::Administrador);
        QTemporaryDir dir;
        const QString archivo = dir.filePath("foto.png");
        // A real picture that can be read, so that the photo rows fail because of the key and not
        // with the message for an unreadable file.
        QImage imagen(50, 40, QImage::Format_RGB32);
        imagen.fill(QColor(0, 128, 0));
        QVERIFY(imagen.save(archivo, "PNG"));
        // Every request of the process client passes the proxy, which records it.
        ProxyBackend proxy(backend().url());
        SupabaseClientOptions options;
        options.persistSession = false;
        // Replaces the process client that the chat service uses, and so has to come before the
        // sign-in: the session belongs to the new client, and its requests pass the proxy.
        SupabaseClient::initialize(proxy.url(), settings().anonKey, options);
        QVERIFY(signInClient(admin.email, admin.password));
        QVERIFY(waitUntilClientIdle());
        // The baseline is taken when the sign-in has settled. That it is above 0 shows the proxy
        // does record this client, without which an unchanged number later would mean nothing.
        const qsizetype antes = proxy.requests.size();
        QVERIFY(antes > 0);

        const Awaited<MensajeChat> r =
            foto ? awaitTask(ChatSoporteService::enviarFoto(clave, admin.authId, archivo, QStringLiteral("mira")))
                 : awaitTask(ChatSoporteService::enviarTexto(clave, admin.authId, QStringLiteral("hola")));
        // A request sent late would be missed by counting at once, so the client has to be idle
        // again before the numbers are compared.
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(proxy.requests.size(), antes);
        QVERIFY(!r.ok());
        // Both the type and the text are checked. The type shows that the key itself was refused,
        // and the text is the constant meant for the page, not a message from the backend.
        QVERIFY2(r.errorAs<ClaveInvalida>(), qPrintable(r.errorText()));
        QCOMPARE(r.errorText(), QString::fromUtf8(ChatSoporte::kClaveConversacion));
    }

    // A conversation whose courier has no user row shows "Repartidor" instead of failing the whole list.
    void repartidorSinFila() {
        const auto company = backend().createCompany();
        const auto admin = backend().createUser(company, Rol::Administrador);
        const auto ana = backend().createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Ana"});
        // The opposite of repartidorSinCuenta: here the account exists and can own a conversation,
        // but there is no row in usuarios to take a name from.
        TestBackend::UserOptions sinFila{.rol = Rol::Repartidor, .tenantId = company.id};
        sinFila.withUsuarioRow = false;
        const auto borrado = backend().createUser(sinFila);
        conversacion(company, ana);
        const QString huerfana = conversacion(company, borrado);
        mensajeSql(huerfana, borrado, "¿hay alguien?");
        QVERIFY(signInClient(admin.email, admin.password));
        AppHarness app;
        ChatAdminScreen *lista = abrirListaPersonal(app);
        QTRY_VERIFY_WITH_TIMEOUT(lista->cargasTerminadas() > 0, kEsperaLarga);
        QCOMPARE(lista->conversaciones().size(), 2);
        // The conversation without a name has the only unread message, which puts it first. The
        // two names can then be checked by position, and Ana's shows that the missing row does not
        // affect the other entries.
        QCOMPARE(lista->conversaciones().first().id, huerfana);
        QCOMPARE(ConversacionesModel::nombre(lista->conversaciones().first()), QStringLiteral("Repartidor"));
        QCOMPARE(ConversacionesModel::nombre(lista->conversaciones().last()), QStringLiteral("Ana"));
        QVERIFY(!SnackBar::current(lista));
    }
};

// The class with Q_OBJECT is defined in this .cpp and not in a header, so its generated code has
// to be included here, after the class. Without that include the test would not link.
QUENZAR_TEST_MAIN(TestChatSoporte)
#include "tst_chat_soporte.moc"
