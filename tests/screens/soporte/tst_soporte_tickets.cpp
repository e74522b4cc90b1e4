// quenzar-test: backend
// quenzar-test: timeout 600
// The support tickets through their real pages against the local backend: a ticket's whole life on the company's
// page and the desk, each side following the other live; the desk's rejection, acceptance and a rejection that
// comes too late; what the company page does without a company; a failed send; double taps.
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/snack_bar.h"
#include "screens/panel/page_registry.h"
#include "screens/plataforma/super_admin_dashboard_screen.h"
#include "screens/soporte/soporte_empresa_screen.h"
#include "screens/soporte/soporte_super_admin_screen.h"
#include "services/soporte/tickets_soporte_service.h"
#include "support/app_harness.h"
#include "support/backend_client.h"
#include "support/courier_ui.h"
#include "support/fake_platform.h"
#include "support/page_probe.h"
#include "support/pagos_rig.h"
#include "support/proxy_backend.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"
#include "widgets/soporte/dialogo_crear_ticket.h"
#include "widgets/soporte/lista_burbujas.h"
#include "widgets/soporte/panel_lista_tickets.h"
#include "widgets/soporte/panel_ticket.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <stdexcept>

namespace {

TestBackend &backend() {
    return TestBackend::instance();
}

// Another program signed in as `user`: the other side of a ticket while the page under test runs.
class OtroLado {
public:
    // Throws when the second sign-in fails: QVERIFY would only return from the constructor and
    // leave the caller an object whose client is null. The client is held apart from the one the
    // page under test uses, so both sides can act at the same time.
    explicit OtroLado(const TestBackend::User &user)
        : m_user(user)
        , m_client(clienteAparte(user)) {
        if (!m_client)
            throw std::runtime_error("the other side could not sign in");
    }
    // The sender's side follows the user's role: a super admin writes as "soporte", any other role
    // as "empresa". That side later decides which way the message is drawn and whether it counts
    // as unread. Asking for the id with single() demands exactly one inserted row back.
    void escribir(const QString &ticket, const QString &texto) {
        runTask(m_client->from(QStringLiteral("soporte_mensajes"))
                    .insert({{QStringLiteral("ticket_id"), ticket},
                             {QStringLiteral("sender_id"), m_user.authId},
                             {QStringLiteral("sender_type"), m_user.rol == Rol::SuperAdmin ? "soporte" : "empresa"},
                             {QStringLiteral("mensaje"), texto}})
                    .select(QStringLiteral("id"))
                    .single());
    }
    // Writes the row directly and assigns the ticket to this user in the same update. No message
    // is posted, unlike rechazar(). With single(), an id that matches no row is answered as an
    // error, not as an update of nothing.
    void cambiarEstado(const QString &ticket, const QString &estado) {
        runTask(m_client->from(QStringLiteral("soporte_tickets"))
                    .update({{QStringLiteral("estado"), estado}, {QStringLiteral("assigned_to"), m_user.authId}})
                    .eq(QStringLiteral("id"), ticket)
                    .select(QStringLiteral("id"))
                    .single());
    }

    // Goes through the database procedure, which closes the ticket and also posts the notice to
    // the company. It refuses a ticket that is no longer pending, so callers need one in
    // "pendiente".
    void rechazar(const QString &ticket) {
        runTask(m_client->rpc(QStringLiteral("rechazar_soporte_ticket"), {{QStringLiteral("p_ticket_id"), ticket}}));
    }

private:
    TestBackend::User m_user;
    std::unique_ptr<SupabaseClient> m_client;
};

// Inserts the ticket by SQL, past the dialog and its checks, so a test can start from any state or
// priority, even one the pages have no label for. The problem type is fixed to 'Otro' and the
// description stays unset. Returns the new id, or an empty string when no row came back.
QString ticketSql(const TestBackend::Company &c, const TestBackend::User &autor, const QString &titulo,
                  const QString &estado = QStringLiteral("pendiente"),
                  const QString &prioridad = QStringLiteral("media")) {
    const auto rows =
        backend().query("insert into soporte_tickets (tenant_id, titulo, tipo_problema, prioridad, estado, "
                        "created_by) values (?::uuid, ?, 'Otro', ?, ?, ?::uuid) returning id::text",
                        {c.id, titulo, prioridad, estado, autor.authId});
    return rows.isEmpty() ? QString() : rows.first().value("id").toString();
}

// The ticket as stored, or an empty map once it is gone. A null description reads "<null>" and not
// "", so a test can tell that nothing was stored from an empty text being stored; an unassigned
// ticket reads "".
QVariantMap fila(const QString &ticket) {
    const auto rows = backend().query(
        "select estado, coalesce(assigned_to, '') as asignado, titulo, coalesce(descripcion, '<null>') as descripcion, "
        "tipo_problema, prioridad, created_by::text as autor, tenant_id::text as empresa from soporte_tickets "
        "where id = ?::uuid",
        {ticket});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

// The ticket's messages as "tipo: texto", oldest first.
QStringList mensajesEnBd(const QString &ticket) {
    QStringList out;
    // The id as second key gives messages with the same created_at one fixed order, so whole lists
    // can be compared.
    for (const QVariantMap &r : backend().query("select sender_type, mensaje from soporte_mensajes where ticket_id = "
                                                "?::uuid order by created_at, id",
                                                {ticket}))
        out << r.value("sender_type").toString() + ": " + r.value("mensaje").toString();
    return out;
}

// Counts the company's messages alone; what the desk wrote never counts as unread here. A count
// yields one row even when nothing matches, so first() is valid for a ticket without messages.
int noLeidosEnBd(const QString &ticket) {
    return backend()
        .query("select count(*) as n from soporte_mensajes where ticket_id = ?::uuid and leido = false "
               "and sender_type = 'empresa'",
               {ticket})
        .first()
        .value("n")
        .toInt();
}

// The conversation as drawn: "→ text" at the right (the desk), "← text" at the left.
QStringList burbujas(PanelTicket *panel) {
    // Read from the list's model, not from the pixels. The flag means "from the desk" on both
    // pages: on the company's own page its messages are still the "←" ones.
    QStringList out;
    for (const Burbuja &b : panel->lista()->modelo()->burbujas())
        out << (b.propio ? QStringLiteral("→ ") : QStringLiteral("← ")) + b.texto;
    return out;
}

QStringList titulos(PanelListaTickets *panel) {
    QStringList out;
    for (const QJsonObject &t : panel->lista()->modelo()->tickets())
        out << TicketsSoporte::texto(t, "titulo");
    return out;
}

// Picks the ticket titled `titulo` once the page's list is not reloading (it shows its indicator meanwhile).
// A ticket page of `Page`'s kind as the signed-in user opens it, in a window of a usual desktop size.
template <typename Page> Page *abrir(AppHarness &app) {
    // The size is set before the page starts, so its first layout already has this width. A test
    // that needs another size resizes the window again after this call.
    app.window()->resize(1280, 820);
    auto *page = new Page;
    app.start(page);
    app.window()->show();
    return page;
}

// Clicks the first entry whose title matches exactly, so titles picked on the desk should be
// unique; several tests add a random token for that. A failure in here returns from this helper
// only: the calling test goes on unless it asks QTest::currentTestFailed().
template <typename Page> void elegir(Page *page, const QString &titulo) {
    QTRY_VERIFY_WITH_TIMEOUT(!page->cargando(), kEsperaLarga);
    ListaTickets *lista = page->panelLista()->lista();
    for (int i = 0; i < lista->modelo()->rowCount(); ++i) {
        if (TicketsSoporte::texto(lista->modelo()->at(i), "titulo") == titulo) {
            // The desk lists every company's tickets: the entry may lie below the visible part.
            lista->scrollTo(lista->model()->index(i, 0));
            // Taken after the scroll, because the rectangle is in viewport coordinates and moves
            // with it. The click goes to the viewport since that is the widget of an item view
            // that receives the mouse.
            const QRect r = lista->visualRect(lista->model()->index(i, 0));
            QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, r.center());
            return;
        }
    }
    QFAIL(qPrintable("no ticket " + titulo));
}

// Replaces whatever the field held and returns without waiting for the send. The caller has to
// wait for the bubble, the stored row or the error before checking anything.
void escribirYEnviar(PanelTicket *panel, const QString &texto) {
    panel->campo()->setText(texto);
    QTest::mouseClick(panel->botonEnviar(), Qt::LeftButton);
}

// True only once the channel has finished joining, not while it is still being set up. Tests wait
// for this before the other side writes, because a change made before the join is not delivered
// live.
bool canalUnido(const QString &nombre) {
    for (RealtimeChannel *c : supabase().channels())
        if (c->name() == nombre && c->state() == RealtimeChannel::State::Joined)
            return true;
    return false;
}

// Visibility is judged relative to `root`, whatever happens to the widgets above it. A name that
// matches no widget gives false too, so a negated check also passes when the widget does not
// exist.
bool visible(QWidget *root, const char *nombre) {
    auto *w = root->findChild<QWidget *>(QLatin1String(nombre));
    return w && w->isVisibleTo(root);
}

} // namespace

// Three hands work on the same rows: the page under test through the shared signed-in client,
// OtroLado through a client of its own, and SQL through backend() to prepare rows and to check
// what was stored. The desk lists all companies' tickets, including those left by other tests, so
// expectations there are about known titles and not about totals.
class TestSoporteTickets : public QObject {
    Q_OBJECT

    TestBackend::User superAdmin;

private Q_SLOTS:
    // One desk user serves the whole run. Tests sign the page in as this user and also act as the
    // same user through OtroLado, and they compare its authId with the stored assigned_to.
    void initTestCase() {
        TestBackend::UserOptions o;
        o.rol = Rol::SuperAdmin;
        o.nombre = QStringLiteral("Soporte Plataforma");
        superAdmin = backend().createUser(o);
    }

    void init() { prepararEscritorio(); }

    // A company creates a ticket; the desk accepts it and answers while the company's page follows live; the
    // company writes; the desk reads, counts and marks the company's messages, moves the ticket through the state
    // list and closes it.
    void vidaCompletaDeUnTicket() {
        const auto company = backend().createCompany();
        const auto admin = backend().createUser({.rol = Rol::Administrador, .tenantId = company.id, .nombre = "Laura"});
        // Lives outside the block because the desk's half needs the same ticket. The block ends
        // the company's harness and page before the client signs in as the desk.
        QString ticket;
        {
            QVERIFY(signInClient(admin.email, admin.password));
            AppHarness app;
            auto *page = abrir<SoporteEmpresaScreen>(app);
            // The empty list's texts mean something only after a first load has ended, so the
            // count of finished loads is waited for before them.
            QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
            QTest::qWait(50);
            QTRY_VERIFY(Ui::showsText(page, "Soporte Técnico"));
            QTRY_VERIFY(Ui::showsText(page, "No tienes tickets de soporte"));
            QTRY_VERIFY(Ui::showsText(page, "Crea un nuevo ticket para obtener ayuda"));
            QTRY_VERIFY(Ui::showsText(page, "Selecciona un ticket para ver la conversación"));
            CourierUi::saveShot(app.window(), "soporte_empresa_vacio");

            // The dialog refuses a blank title, then creates the ticket once however often "Crear Ticket" is hit.
            QVERIFY(Ui::click(page, "Nuevo Ticket"));
            auto *dialogo = qobject_cast<DialogoCrearTicket *>(Probe::waitDialog("Crear Nuevo Ticket"));
            QVERIFY(dialogo);
            QCOMPARE(dialogo->listaTipo()->currentText(), QStringLiteral("Problemas con la app de repartidor"));
            QCOMPARE(dialogo->listaPrioridad()->currentText(), QStringLiteral("Media"));
            // Blanks alone count as no title: the field is trimmed before it is checked.
            dialogo->campoTitulo()->setText("   ");
            QTest::mouseClick(dialogo->botonCrear(), Qt::LeftButton);
            QTRY_COMPARE(Ui::dialogCheck(dialogo), QStringLiteral("El título es obligatorio"));
            QVERIFY(dialogo->isVisible());
            // The spaces around the title must not be stored; the row is compared with "No imprime
            // etiquetas" below.
            dialogo->campoTitulo()->setText("  No imprime etiquetas  ");
            // Entry 1 is stored as "Problema con la web y el sistema", while entry 0 is the one
            // preselected, so the check below proves that the choice was taken over. In the same
            // way the label "Alta" has to arrive as the value "alta".
            dialogo->listaTipo()->setCurrentIndex(1);
            dialogo->listaPrioridad()->setCurrentIndex(dialogo->listaPrioridad()->findText("Alta"));
            // A description of blanks has to be stored as null, which fila() reports as "<null>",
            // and not as an empty text.
            dialogo->campoDescripcion()->setPlainText("   ");
            CourierUi::saveShot(dialogo, "soporte_empresa_crear");
            QTest::mouseClick(dialogo->botonCrear(), Qt::LeftButton);
            // The second click follows at once, before the answer to the first can have been
            // handled. The row count below shows whether it created another ticket.
            QTest::mouseClick(dialogo->botonCrear(), Qt::LeftButton);
            QDialog *aviso = Probe::waitDialog("Solicitud Enviada");
            QVERIFY(aviso);
            for (const char *t : {"Tu solicitud de soporte ha sido enviada exitosamente.",
                                  "Nuestro personal de soporte revisará tu solicitud lo más rápido posible. Cuando sea "
                                  "aceptada, recibirás una notificación y podrás comenzar a comunicarte a través del "
                                  "chat.",
                                  "Por favor, mantente atento a este chat para recibir actualizaciones."})
                QVERIFY2(Ui::showsText(aviso, t), t);
            CourierUi::saveShot(aviso, "soporte_empresa_solicitud_enviada");
            QVERIFY(Ui::click(aviso, "Entendido"));
            // The company was created for this test, so one row in total proves that the two
            // clicks made a single insert and that the refused blank title made none.
            const auto creados =
                backend().query("select id::text as id from soporte_tickets where tenant_id = ?::uuid", {company.id});
            QCOMPARE(creados.size(), 1);
            ticket = creados.first().value("id").toString();
            const QVariantMap guardado = fila(ticket);
            QCOMPARE(guardado.value("titulo").toString(), QStringLiteral("No imprime etiquetas"));
            QCOMPARE(guardado.value("descripcion").toString(), QStringLiteral("<null>"));
            QCOMPARE(guardado.value("tipo_problema").toString(), QStringLiteral("Problema con la web y el sistema"));
            QCOMPARE(guardado.value("prioridad").toString(), QStringLiteral("alta"));
            QCOMPARE(guardado.value("estado").toString(), QStringLiteral("pendiente"));
            QCOMPARE(guardado.value("autor").toString(), admin.authId);
            QTRY_COMPARE_WITH_TIMEOUT(titulos(page->panelLista()), QStringList{"No imprime etiquetas"}, kEsperaLarga);
            QVERIFY(!page->ticketElegido()); // the new ticket is not picked

            // A waiting ticket is listed only under "TODOS"; tapping the selected chip goes back to every ticket.
            QTest::mouseClick(page->panelLista()->chip(TicketsSoporte::Filtro::Abiertos), Qt::LeftButton);
            // A reload started by the new ticket's live event may still show its loading indicator.
            QTRY_VERIFY_WITH_TIMEOUT(Ui::showsText(page, "No tienes tickets de soporte"), kEsperaLarga);
            QTest::mouseClick(page->panelLista()->chip(TicketsSoporte::Filtro::Abiertos), Qt::LeftButton);
            QVERIFY(page->panelLista()->chip(TicketsSoporte::Filtro::Todos)->isChecked());
            QCOMPARE(titulos(page->panelLista()).size(), 1);

            elegir(page, "No imprime etiquetas");
            // Picking a ticket joins a channel named after its id. Waiting here makes sure the
            // desk's first message, written further down, arrives live.
            QTRY_VERIFY_WITH_TIMEOUT(canalUnido("mensajes_ticket_" + ticket), kEsperaLarga);
            QTRY_COMPARE(page->panelTicket()->banner(),
                         QStringLiteral("Este ticket está pendiente de aceptación por el administrador."));
            QTRY_VERIFY(Ui::showsText(page, "Problema con la web y el sistema • Estado: PENDIENTE"));
            QTRY_VERIFY(Ui::showsText(page, "No hay mensajes en este ticket"));
            QTRY_VERIFY(Ui::showsText(page, "ALTA"));
            CourierUi::saveShot(app.window(), "soporte_empresa_pendiente");

            // The desk accepts and answers elsewhere: the page shows both without a tap.
            QTRY_VERIFY_WITH_TIMEOUT(canalUnido("tickets_tenant_" + company.id), kEsperaLarga);
            OtroLado desk(superAdmin);
            desk.cambiarEstado(ticket, TicketsSoporte::kAbierto);
            QTRY_VERIFY_WITH_TIMEOUT(page->panelTicket()->banner().isEmpty(), kEsperaLarga);
            QTRY_VERIFY(Ui::showsText(page, "Problema con la web y el sistema • Estado: ABIERTO"));
            desk.escribir(ticket, "Hola Laura, lo revisamos");
            QTRY_COMPARE_WITH_TIMEOUT(burbujas(page->panelTicket()), QStringList{"→ Hola Laura, lo revisamos"},
                                      kEsperaLarga);

            // Blanks send nothing; a double Enter sends once.
            escribirYEnviar(page->panelTicket(), "   ");
            // Gives a wrongly sent message time to reach the table. Without this wait the count
            // would still be 1 simply because the insert had not landed yet.
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(mensajesEnBd(ticket).size(), 1);
            // Sent with spaces around it and stored as "Gracias": the text is trimmed on its way
            // out.
            page->panelTicket()->campo()->setText("  Gracias  ");
            QTest::keyClick(page->panelTicket()->campo(), Qt::Key_Return);
            QTest::keyClick(page->panelTicket()->campo(), Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(burbujas(page->panelTicket()),
                                      (QStringList{"→ Hola Laura, lo revisamos", "← Gracias"}), kEsperaLarga);
            // The stored rows and the bubbles are counted once the client has nothing under way,
            // so a late second insert or a bubble drawn twice would show.
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(mensajesEnBd(ticket), (QStringList{"soporte: Hola Laura, lo revisamos", "empresa: Gracias"}));
            QTRY_COMPARE(page->panelTicket()->campo()->text(), QString());
            QCOMPARE(burbujas(page->panelTicket()).size(), 2);
            CourierUi::saveShot(app.window(), "soporte_empresa_conversacion");
        }

        // The desk.
        QVERIFY(signInClient(superAdmin.email, superAdmin.password));
        AppHarness app;
        auto *desk = abrir<SoporteSuperAdminScreen>(app);
        QTRY_VERIFY_WITH_TIMEOUT(desk->cargasTerminadas() > 0, kEsperaLarga);
        QTRY_VERIFY(Ui::showsText(desk, "Soporte al Cliente"));
        QTRY_VERIFY(titulos(desk->panelLista()).contains("No imprime etiquetas"));
        // Exactly the company's "Gracias" is unread. The desk's greeting is not counted, as the
        // query takes messages from 'empresa' alone.
        QCOMPARE(noLeidosEnBd(ticket), 1);
        elegir(desk, "No imprime etiquetas");
        // Found unread on picking: marked read at once.
        QTRY_COMPARE_WITH_TIMEOUT(noLeidosEnBd(ticket), 0, kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(desk->noLeidos(), 0, kEsperaLarga);
        QTRY_VERIFY_WITH_TIMEOUT(canalUnido("mensajes_ticket_" + ticket), kEsperaLarga);
        QTRY_VERIFY(Ui::showsText(desk, company.nombre));
        QTRY_COMPARE(burbujas(desk->panelTicket()), (QStringList{"→ Hola Laura, lo revisamos", "← Gracias"}));
        // An open ticket can be closed but no longer accepted or rejected, so of the three actions
        // just "cerrar" is left.
        QTRY_VERIFY(!visible(desk, "aceptar") && !visible(desk, "rechazar") && visible(desk, "cerrar"));

        // Company messages that arrive live are counted until "Marcar como leído".
        OtroLado empresa(admin);
        // The first message checks the singular wording and the second the plural. Each is waited
        // for before the next step, so the counter is seen going 0, 1, 2.
        empresa.escribir(ticket, "¿Alguna novedad?");
        QTRY_COMPARE_WITH_TIMEOUT(desk->noLeidos(), 1, kEsperaLarga);
        QTRY_VERIFY(Ui::showsText(desk, "1 mensaje nuevo sin leer"));
        empresa.escribir(ticket, "Sigue fallando");
        QTRY_COMPARE_WITH_TIMEOUT(desk->noLeidos(), 2, kEsperaLarga);
        QTRY_VERIFY(Ui::showsText(desk, "2 mensajes nuevos sin leer"));
        CourierUi::saveShot(app.window(), "soporte_escritorio_no_leidos");
        QVERIFY(Ui::click(desk, "Marcar como leído"));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(desk, "avisoNoLeidos"), kEsperaLarga);
        // Compared without a retry: the notice may go away only after the rows are stored as read.
        // A page that hid it first and wrote later could fail here.
        QCOMPARE(noLeidosEnBd(ticket), 0);

        // The desk's reply arrives once, uncounted, also after a double Enter.
        desk->panelTicket()->campo()->setText("Revisamos su caso");
        QTest::keyClick(desk->panelTicket()->campo(), Qt::Key_Return);
        QTest::keyClick(desk->panelTicket()->campo(), Qt::Key_Return);
        // Two earlier messages and two that came live fill positions 0 to 3, so the reply is
        // number 4. value() gives an empty string while the list is still shorter, where at()
        // would assert on each early try.
        QTRY_COMPARE_WITH_TIMEOUT(burbujas(desk->panelTicket()).value(4), QStringLiteral("→ Revisamos su caso"),
                                  kEsperaLarga);
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(burbujas(desk->panelTicket()).size(), 5);
        QCOMPARE(mensajesEnBd(ticket).last(), QStringLiteral("soporte: Revisamos su caso"));
        QCOMPARE(mensajesEnBd(ticket).size(), 5);
        // The desk's own reply must not raise its unread counter, however it reaches the list.
        QCOMPARE(desk->noLeidos(), 0);

        // The state list: any state, without confirmation and without touching assigned_to.
        const QString asignado = fila(ticket).value("asignado").toString();
        // Setting the index from code does not emit activated(), which Qt reserves for a user's
        // choice, so the signal is emitted here with the index of the label. A label missing from
        // the list would give -1.
        const auto elegirEstado = [&](const QString &etiqueta) {
            QComboBox *estados = desk->listaEstados();
            Q_EMIT estados->activated(estados->findText(etiqueta));
        };
        // Taken before the action, so that the notice found afterwards is one that this action
        // raised and not an older one with the same text.
        qsizetype dicho = Ui::snackMark();
        elegirEstado("En Progreso");
        QTRY_COMPARE_WITH_TIMEOUT(fila(ticket).value("estado").toString(), QStringLiteral("en_progreso"), kEsperaLarga);
        QTRY_COMPARE(Ui::newestSnackSince(dicho), QStringLiteral("Estado actualizado a: EN_PROGRESO"));
        // Going back to "Pendiente" brings back the accept and reject actions and the banner: the
        // pane follows the state itself, not the path by which the ticket got there.
        elegirEstado("Pendiente");
        QTRY_VERIFY_WITH_TIMEOUT(visible(desk, "aceptar") && visible(desk, "rechazar"), kEsperaLarga);
        QCOMPARE(desk->panelTicket()->banner(),
                 QStringLiteral("Este ticket está pendiente de aceptación. Acepta el ticket para abrir el chat."));
        elegirEstado("Abierto");
        QTRY_VERIFY_WITH_TIMEOUT(desk->panelTicket()->banner().isEmpty(), kEsperaLarga);
        QCOMPARE(fila(ticket).value("asignado").toString(), asignado);

        // Closing asks first; "Cancelar" changes nothing.
        QVERIFY(Ui::click(desk, "Cerrar"));
        QDialog *pregunta = Probe::waitDialog("Cerrar Ticket");
        QVERIFY(pregunta);
        QVERIFY(Ui::showsText(pregunta,
                              "¿Estás seguro de que deseas cerrar este ticket? No se podrán enviar más mensajes."));
        QVERIFY(Ui::click(pregunta, "Cancelar"));
        QTRY_VERIFY(!Ui::dialog("Cerrar Ticket"));
        // Waits out a request that "Cancelar" might wrongly have started, before the stored state
        // is compared.
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(fila(ticket).value("estado").toString(), QStringLiteral("abierto"));
        QVERIFY(Ui::click(desk, "Cerrar"));
        dicho = Ui::snackMark();
        // The dialog's button has the same label as the desk's own. Searching inside the dialog
        // makes sure the confirmation is clicked and not the action that opened the question.
        QVERIFY(Ui::click(Probe::waitDialog("Cerrar Ticket"), "Cerrar"));
        QTRY_COMPARE_WITH_TIMEOUT(fila(ticket).value("estado").toString(), QStringLiteral("cerrado"), kEsperaLarga);
        QTRY_COMPARE(Ui::newestSnackSince(dicho), QStringLiteral("Ticket cerrado exitosamente"));
        QCOMPARE(desk->panelTicket()->banner(),
                 QStringLiteral("Este ticket está cerrado. No se pueden enviar más mensajes."));
        QVERIFY(!visible(desk, "cerrar"));
        CourierUi::saveShot(app.window(), "soporte_escritorio_cerrado");
    }

    // The desk lists every company's waiting tickets under its banner, rejects one with the notice, accepts
    // another, and a rejection that comes after someone else accepted the ticket fails, leaving the stored state.
    void rechazarYAceptarEnElEscritorio() {
        const auto a = backend().createCompany();
        const auto b = backend().createCompany();
        const auto adminA = backend().createUser(a, Rol::Administrador);
        const auto adminB = backend().createUser(b, Rol::Administrador);
        // Makes the three titles unique among the tickets of other tests, which the desk lists as
        // well.
        const QString marca = TestBackend::randomToken();
        const QString rechazado = ticketSql(a, adminA, "Rechazar " + marca);
        const QString aceptado = ticketSql(b, adminB, "Aceptar " + marca, "pendiente", "urgente");
        // "desconocida" is no priority the dialog is expected to offer. The desk has to show it in
        // capitals like the others, which is checked when this ticket is picked.
        const QString tarde = ticketSql(b, adminB, "Tarde " + marca, "pendiente", "desconocida");
        QVERIFY(signInClient(superAdmin.email, superAdmin.password));
        AppHarness app;
        auto *desk = abrir<SoporteSuperAdminScreen>(app);
        QTRY_VERIFY_WITH_TIMEOUT(desk->cargasTerminadas() > 0, kEsperaLarga);
        QTRY_VERIFY(Ui::showsText(desk, "Tickets Pendientes de Aceptación"));
        // Counts in the desk's own list instead of expecting a fixed number, because pending
        // tickets of other companies are in it too. Being a lambda, it is evaluated again on each
        // retry, so banner and list are compared as they stand at that moment.
        const auto pendientes = [&] {
            return int(std::count_if(desk->tickets().cbegin(), desk->tickets().cend(), [](const QJsonObject &t) {
                return TicketsSoporte::texto(t, "estado") == TicketsSoporte::kPendiente;
            }));
        };
        QTRY_VERIFY(Ui::showsText(desk, TicketsSoporte::lineaPendientes(pendientes())));
        QTest::mouseClick(desk->panelLista()->chip(TicketsSoporte::Filtro::Pendientes), Qt::LeftButton);
        QVERIFY(titulos(desk->panelLista()).contains("Rechazar " + marca));
        QTest::mouseClick(desk->panelLista()->chip(TicketsSoporte::Filtro::Todos), Qt::LeftButton);
        CourierUi::saveShot(app.window(), "soporte_escritorio_pendientes");

        // Rejecting asks first: "Cancelar" and a tap outside change nothing.
        elegir(desk, "Rechazar " + marca);
        // The notice of the rejection is expected in the conversation, so the ticket's channel is
        // joined before anything is rejected.
        QTRY_VERIFY_WITH_TIMEOUT(canalUnido("mensajes_ticket_" + rechazado), kEsperaLarga);
        QTRY_VERIFY(Ui::showsText(desk, a.nombre));
        // The first pass leaves the question with "Cancelar", the second by a tap outside it. Both
        // have to end with the dialog gone and no write, which is why the stored state is compared
        // after the loop.
        for (bool fuera : {false, true}) {
            QVERIFY(Ui::click(desk, "Rechazar"));
            QDialog *pregunta = Probe::waitDialog("Rechazar Ticket");
            QVERIFY(pregunta);
            QVERIFY(Ui::showsText(pregunta, "¿Estás seguro de que deseas rechazar este ticket? El ticket será cerrado "
                                            "y se notificará a la empresa."));
            if (fuera) {
                QVERIFY(Ui::tapOutside(app.window()));
            } else {
                QVERIFY(Ui::click(pregunta, "Cancelar"));
            }
            QTRY_VERIFY(!Ui::dialog("Rechazar Ticket"));
        }
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(fila(rechazado).value("estado").toString(), QStringLiteral("pendiente"));
        // The third opening of the question is the one that is confirmed.
        QVERIFY(Ui::click(desk, "Rechazar"));
        qsizetype dicho = Ui::snackMark();
        QVERIFY(Ui::click(Probe::waitDialog("Rechazar Ticket"), "Rechazar"));
        QTRY_COMPARE_WITH_TIMEOUT(fila(rechazado).value("estado").toString(), QStringLiteral("cerrado"), kEsperaLarga);
        // Rejecting also records who did it: the ticket was inserted without an assignee and now
        // carries the desk user.
        QCOMPARE(fila(rechazado).value("asignado").toString(), superAdmin.authId);
        QTRY_COMPARE(Ui::newestSnackSince(dicho), QStringLiteral("Ticket rechazado. Se ha notificado a la empresa."));
        // One message and no more: the notice is stored as the desk's, and the two dismissed
        // questions left nothing behind.
        QCOMPARE(mensajesEnBd(rechazado), QStringList{"soporte: " + TicketsSoporte::kAvisoRechazo});
        QTRY_COMPARE_WITH_TIMEOUT(burbujas(desk->panelTicket()), QStringList{"→ " + TicketsSoporte::kAvisoRechazo},
                                  kEsperaLarga);
        QCOMPARE(desk->panelTicket()->banner(),
                 QStringLiteral("Este ticket está cerrado. No se pueden enviar más mensajes."));
        QVERIFY(!visible(desk, "cerrar") && !visible(desk, "aceptar"));
        CourierUi::saveShot(app.window(), "soporte_escritorio_rechazado");

        // Accepting needs no confirmation and opens the reply field at once.
        elegir(desk, "Aceptar " + marca);
        QTRY_VERIFY_WITH_TIMEOUT(visible(desk, "aceptar"), kEsperaLarga);
        QTRY_VERIFY(Ui::showsText(desk, "URGENTE"));
        dicho = Ui::snackMark();
        QVERIFY(Ui::click(desk, "Aceptar"));
        QTRY_COMPARE(Ui::newestSnackSince(dicho), QStringLiteral("Ticket aceptado. El chat está ahora abierto."));
        // From here to the stored row nothing is retried. The page has to have the acceptance
        // stored and its pane updated by the time it shows the notice.
        QVERIFY(desk->panelTicket()->banner().isEmpty());
        QVERIFY(!visible(desk, "aceptar") && !visible(desk, "rechazar") && visible(desk, "cerrar"));
        QCOMPARE(fila(aceptado).value("estado").toString(), QStringLiteral("abierto"));
        QCOMPARE(fila(aceptado).value("asignado").toString(), superAdmin.authId);

        // Another operator accepts the last one while this list still shows it waiting.
        elegir(desk, "Tarde " + marca);
        QTRY_VERIFY_WITH_TIMEOUT(visible(desk, "rechazar"), kEsperaLarga);
        QTRY_VERIFY(Ui::showsText(desk, "DESCONOCIDA"));
        // The same desk user on a second client, standing for another operator. The ticket is
        // already "abierto" in the table when the rejection below is sent, so the procedure has to
        // turn it down.
        OtroLado otro(superAdmin);
        otro.cambiarEstado(tarde, TicketsSoporte::kAbierto);
        QVERIFY(Ui::click(desk, "Rechazar"));
        dicho = Ui::snackMark();
        QVERIFY(Ui::click(Probe::waitDialog("Rechazar Ticket"), "Rechazar"));
        // The notice is the page's own prefix followed by the reason from the backend. Both halves
        // are checked, so an unrelated failure would not pass for the refusal.
        QTRY_VERIFY_WITH_TIMEOUT(Ui::newestSnackSince(dicho).startsWith("Error al rechazar ticket: "), kEsperaLarga);
        QVERIFY(Ui::newestSnackSince(dicho).contains("El ticket ya no está pendiente de aceptación"));
        // The pane goes by the stored row: open, with the reply field, and no notice was posted.
        QTRY_VERIFY_WITH_TIMEOUT(desk->panelTicket()->banner().isEmpty(), kEsperaLarga);
        QVERIFY(!visible(desk, "rechazar"));
        QCOMPARE(fila(tarde).value("estado").toString(), QStringLiteral("abierto"));
        // A refused rejection leaves no trace: neither the state nor the messages change.
        QVERIFY(mensajesEnBd(tarde).isEmpty());

        // A message of another ticket changes nothing in the open conversation.
        QTRY_VERIFY_WITH_TIMEOUT(canalUnido("mensajes_ticket_" + tarde), kEsperaLarga);
        OtroLado empresaB(adminB);
        // Written first on purpose: once "este ticket" is drawn, the message of the other ticket
        // has had at least as long to arrive. If it were taken in, the list would have two bubbles
        // and the counter would read 2.
        empresaB.escribir(aceptado, "otro ticket");
        empresaB.escribir(tarde, "este ticket");
        QTRY_COMPARE_WITH_TIMEOUT(burbujas(desk->panelTicket()), QStringList{"← este ticket"}, kEsperaLarga);
        QCOMPARE(desk->noLeidos(), 1);
    }

    // The desk follows the ticket it shows: what a ticket picked first still had under way (its read mark, or a
    // reply sent on it and the reload that follows) ends after a second ticket was picked, and the desk keeps the
    // second one's channel, its live messages and its count.
    void elEscritorioSigueElTicketQueMuestra_data() {
        // False: the write under way is marking the first ticket's message as read. True: it is a
        // reply being inserted on the first ticket.
        QTest::addColumn<bool>("envio");
        QTest::newRow("the first ticket's read mark") << false;
        QTest::newRow("a reply sent on the first ticket") << true;
    }
    void elEscritorioSigueElTicketQueMuestra() {
        QFETCH(bool, envio);
        const auto c = backend().createCompany();
        const auto admin = backend().createUser(c, Rol::Administrador);
        const QString marca = TestBackend::randomToken();
        const QString a = ticketSql(c, admin, "Primero " + marca, "abierto");
        const QString b = ticketSql(c, admin, "Segundo " + marca, "abierto");
        OtroLado empresa(admin);
        // The read mark needs something to mark, so the company's message is stored before the
        // desk opens. The reply case does without it, and its final list holds the reply alone.
        if (!envio)
            empresa.escribir(a, "sin leer en el primero");
        QVERIFY(signInClient(superAdmin.email, superAdmin.password));
        AppHarness app;
        auto *desk = abrir<SoporteSuperAdminScreen>(app);
        QTRY_VERIFY_WITH_TIMEOUT(desk->cargasTerminadas() > 0, kEsperaLarga);

        // The first ticket's read mark waits behind a lock on its unread message; a reply's insert, behind a lock
        // on the ticket's row, which the message's key checks.
        PagosRig::Bloqueo bloqueo(envio ? "select id from soporte_tickets where id = '" + a + "'::uuid for update"
                                        : "select id from soporte_mensajes where ticket_id = '" + a +
                                              "'::uuid for update");
        QVERIFY(bloqueo.ok());
        elegir(desk, "Primero " + marca);
        if (envio) {
            QTRY_VERIFY_WITH_TIMEOUT(canalUnido("mensajes_ticket_" + a), kEsperaLarga);
            escribirYEnviar(desk->panelTicket(), "respuesta al primero");
        }
        // At least one statement is now really stuck behind the lock. Picking the second ticket
        // earlier could let the first one's write end before the change, and the case meant here
        // would not arise.
        QTRY_VERIFY_WITH_TIMEOUT(bloqueo.esperando() >= 1, kEsperaLarga);
        elegir(desk, "Segundo " + marca);
        // The lock may be released only once the second ticket is the chosen one. The pointer is
        // tested first because there may be no chosen ticket yet.
        QTRY_VERIFY_WITH_TIMEOUT(desk->ticketElegido() && TicketsSoporte::texto(*desk->ticketElegido(), "id") == b,
                                 kEsperaLarga);
        // From here the held write completes, after the choice has moved on.
        bloqueo.soltar();
        // The write on the first ticket has to succeed in spite of the change of ticket. Waiting
        // for its stored result also ensures that the checks below run after it ended and not
        // before.
        if (envio)
            QTRY_COMPARE_WITH_TIMEOUT(mensajesEnBd(a), QStringList{"soporte: respuesta al primero"}, kEsperaLarga);
        else
            QTRY_COMPARE_WITH_TIMEOUT(noLeidosEnBd(a), 0, kEsperaLarga);
        // Covers what the page does after the write is answered, such as the reload that follows a
        // reply; that is where the old ticket could take over again.
        QVERIFY(waitUntilClientIdle());

        QCOMPARE(TicketsSoporte::texto(*desk->ticketElegido(), "id"), b);
        QTRY_VERIFY_WITH_TIMEOUT(canalUnido("mensajes_ticket_" + b), kEsperaLarga);
        // Joining the second ticket's channel is not enough: the first one's has to be gone from
        // the client as well.
        for (RealtimeChannel *canal : supabase().channels())
            QVERIFY2(canal->name() != "mensajes_ticket_" + a, "the first ticket's channel took the second's place");
        empresa.escribir(b, "en vivo en el segundo");
        QTRY_COMPARE_WITH_TIMEOUT(burbujas(desk->panelTicket()), QStringList{"← en vivo en el segundo"}, kEsperaLarga);
        // One message came in on the second ticket. Anything else would mean that the first
        // ticket's messages were mixed into the count.
        QCOMPARE(desk->noLeidos(), 1);
    }

    // The problem as the company described it heads the ticket's conversation on both pages; a ticket without a
    // description shows no such box.
    void laDescripcionEncabezaLaConversacion() {
        const auto c = backend().createCompany();
        const auto admin = backend().createUser(c, Rol::Administrador);
        const QString marca = TestBackend::randomToken();
        const QString descripcion = QStringLiteral("Desde ayer las etiquetas salen en blanco al imprimir desde la "
                                                   "sucursal del centro; probamos con dos impresoras.");
        const QString con = ticketSql(c, admin, "Con descripción " + marca, "abierto", "alta");
        // ticketSql() leaves the description unset, so it is added by an update of its own. The
        // other ticket keeps its null.
        QVERIFY(backend().exec("update soporte_tickets set descripcion = ? where id = ?::uuid", {descripcion, con}));
        ticketSql(c, admin, "Sin descripción " + marca, "pendiente");
        // A temporary: it signs in, writes this message and is gone at the end of the statement.
        OtroLado(superAdmin).escribir(con, "Lo revisamos");
        // The company's page first, then the desk. Each pass has its own sign-in and harness, and
        // the harness ends with the pass, before the next user signs in.
        for (const bool escritorio : {false, true}) {
            const auto &usuario = escritorio ? superAdmin : admin;
            QVERIFY(signInClient(usuario.email, usuario.password));
            AppHarness app;
            // The two pages are separate types, so the shared checks work through these two
            // pointers. Picking needs the concrete type again, and the casts further down rely on
            // `escritorio` still telling which page was made in this pass.
            PanelTicket *panel = nullptr;
            QWidget *page = nullptr;
            if (escritorio) {
                auto *desk = abrir<SoporteSuperAdminScreen>(app);
                QTRY_VERIFY_WITH_TIMEOUT(desk->cargasTerminadas() > 0, kEsperaLarga);
                elegir(desk, "Con descripción " + marca);
                panel = desk->panelTicket();
                page = desk;
            } else {
                auto *empresaPage = abrir<SoporteEmpresaScreen>(app);
                QTRY_VERIFY_WITH_TIMEOUT(empresaPage->cargasTerminadas() > 0, kEsperaLarga);
                elegir(empresaPage, "Con descripción " + marca);
                panel = empresaPage->panelTicket();
                page = empresaPage;
            }
            QTRY_COMPARE_WITH_TIMEOUT(burbujas(panel), QStringList{"→ Lo revisamos"}, kEsperaLarga);
            QTRY_COMPARE(panel->descripcion(), descripcion);
            QTRY_VERIFY(Ui::showsText(panel, "Descripción del problema"));
            CourierUi::saveShot(app.window(),
                                escritorio ? "soporte_descripcion_escritorio" : "soporte_descripcion_empresa");
            if (escritorio)
                elegir(static_cast<SoporteSuperAdminScreen *>(page), "Sin descripción " + marca);
            else
                elegir(static_cast<SoporteEmpresaScreen *>(page), "Sin descripción " + marca);
            // The description of the ticket picked before must not stay on the panel.
            QTRY_VERIFY_WITH_TIMEOUT(panel->descripcion().isEmpty(), kEsperaLarga);
            // An empty text would not be enough: the whole box has to be hidden, heading included.
            QVERIFY(!visible(panel, "descripcionTicket"));
        }
    }

    // The console's "Soporte" area opens this desk through the registry. Beside the console's menu, a waiting
    // ticket's four actions fit a 1280-wide window: the window keeps its width and every action stays inside it.
    void laConsolaMuestraElEscritorio() {
        const auto c = backend().createCompany();
        const auto admin = backend().createUser(c, Rol::Administrador);
        // Long on purpose, as a title that asks for much room is what could push the actions out
        // of the window.
        const QString titulo =
            "Las etiquetas salen cortadas al imprimir desde la sucursal " + TestBackend::randomToken();
        ticketSql(c, admin, titulo, "pendiente", "alta");
        QVERIFY(signInClient(superAdmin.email, superAdmin.password));
        AppHarness app;
        app.window()->resize(1280, 820);
        auto *consola = new SuperAdminDashboardScreen;
        app.start(consola);
        app.window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window(), kEsperaLarga));
        QTRY_VERIFY(!consola->cargandoEmpresas());
        QVERIFY(Ui::click(consola, "Soporte"));
        // Null when the console opened some other page; the next line then reports the class that
        // it did open.
        auto *desk = qobject_cast<SoporteSuperAdminScreen *>(consola->contenido());
        QVERIFY2(desk, consola->contenido()->metaObject()->className());
        // The page carries the name the registry gives it, which ties the menu entry to the
        // registered page and not just to the class.
        QCOMPARE(desk->objectName(), PageRegistry::name(PageId::SoporteSuperAdminScreen));
        elegir(desk, titulo);
        QTRY_VERIFY_WITH_TIMEOUT(visible(desk, "aceptar"), kEsperaLarga);
        // Positions and sizes are read below, and they are final only after the pending layouts
        // have run.
        QVERIFY(waitForLayout());
        CourierUi::saveShot(app.window(), "soporte_consola_pendiente");
        // A window grows when its layout needs more width than it has, so an unchanged 1280 shows
        // that the content fits.
        QCOMPARE(app.window()->width(), 1280);
        const QRect ventana = app.window()->rect();
        for (const char *accion : {"Aceptar", "Rechazar", "Cerrar"}) {
            QAbstractButton *b = Ui::button(desk, accion);
            QVERIFY2(b && b->isVisible(), accion);
            // The button's rectangle is carried over into window coordinates and has to lie in the
            // window completely; a partly cut button fails.
            QVERIFY2(ventana.contains(QRect(b->mapTo(app.window(), QPoint(0, 0)), b->size())), accion);
        }
        auto *estados = desk->findChild<QComboBox *>();
        QVERIFY(estados && estados->isVisible());
        QVERIFY(ventana.contains(QRect(estados->mapTo(app.window(), QPoint(0, 0)), estados->size())));
    }

    // Both ticket pages in a window 1024 and 1280 px wide: the panes take two fifths and three fifths of the width,
    // nothing needs more width than the window (no sideways scroll), the buttons and the desk's state list stay
    // inside it, the open ticket's title has room to be read and the messages wrap between words.
    void ambasPaginasSeLeenEnterasDe1024a1280_data() {
        QTest::addColumn<bool>("mesa");
        QTest::addColumn<QSize>("ventana");
        QTest::newRow("empresa, 1024") << false << QSize(1024, 768);
        QTest::newRow("empresa, 1280") << false << QSize(1280, 800);
        QTest::newRow("mesa, 1024") << true << QSize(1024, 768);
        QTest::newRow("mesa, 1280") << true << QSize(1280, 800);
    }

    // The company's page is opened by itself and the desk inside the console, whose menu takes
    // part of the width, so the desk's panes have less room in the same window.
    void ambasPaginasSeLeenEnterasDe1024a1280() {
        QFETCH(bool, mesa);
        QFETCH(QSize, ventana);
        const auto company = backend().createCompany();
        const auto admin = backend().createUser(company, Rol::Administrador);
        // The token comes last and is short: the beginning, which the checks below look for, is
        // the same in each run.
        const QString titulo =
            "Que la impresora de etiquetas vuelva a imprimir tras la actualización " + TestBackend::randomToken(6);
        // The desk sees a pending ticket with every action; the company an open one with its message field.
        const QString ticket = ticketSql(company, admin, titulo, mesa ? "pendiente" : "abierto", "urgente");
        // Both texts are long enough to need more than one line at either width; the wrapping
        // check asks for at least two lines each.
        const QStringList textos = {
            "Buenos días: intentamos imprimir nuevamente las etiquetas de las órdenes de esta semana y la impresora "
            "sigue sin responder; reiniciamos el equipo y volvimos a instalar el controlador del fabricante.",
            "Gracias por avisarnos. Revisaremos la configuración de su sucursal y le escribiremos nuevamente en "
            "cuanto tengamos noticias."};
        // Inserted with times an hour apart, so the order of the two does not depend on how fast
        // they were stored. This also avoids waiting for live messages in a test about layout.
        QVERIFY(backend().exec("insert into soporte_mensajes (ticket_id, sender_id, sender_type, mensaje, created_at) "
                               "values (?::uuid, ?::uuid, 'empresa', ?, now() - interval '1 hour'), "
                               "(?::uuid, ?::uuid, 'soporte', ?, now())",
                               {ticket, admin.authId, textos.at(0), ticket, superAdmin.authId, textos.at(1)}));
        QVERIFY(signInClient(mesa ? superAdmin.email : admin.email, mesa ? superAdmin.password : admin.password));
        AppHarness app;
        app.window()->resize(ventana);
        PanelListaTickets *lista = nullptr;
        PanelTicket *panel = nullptr;
        if (mesa) {
            auto *consola = new SuperAdminDashboardScreen;
            app.start(consola);
            app.window()->show();
            QTRY_VERIFY_WITH_TIMEOUT(!consola->cargandoEmpresas(), kEsperaLarga);
            QVERIFY(Ui::click(consola, "Soporte"));
            auto *desk = qobject_cast<SoporteSuperAdminScreen *>(consola->contenido());
            QVERIFY(desk);
            elegir(desk, titulo);
            lista = desk->panelLista();
            panel = desk->panelTicket();
            QTRY_VERIFY_WITH_TIMEOUT(visible(desk, "aceptar"), kEsperaLarga);
        } else {
            auto *page = abrir<SoporteEmpresaScreen>(app);
            // abrir() gave the window 1280 by 820; the size under test is set again before
            // anything is measured.
            app.window()->resize(ventana);
            elegir(page, titulo);
            lista = page->panelLista();
            panel = page->panelTicket();
        }
        // elegir() can fail and still return here. Without this stop the test would measure a page
        // on which no ticket was picked.
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(panel->lista()->modelo()->rowCount(), 2, kEsperaLarga);
        QVERIFY(waitUntilClientIdle());
        // Layouts are redone from the event loop.
        QVERIFY(waitForLayout());
        drainQueuedCalls();
        CourierUi::saveShot(app.window(),
                            QStringLiteral("soporte_%1_%2").arg(mesa ? "mesa" : "empresa").arg(ventana.width()));

        // The window kept the size it was given, so no content forced it to grow.
        QCOMPARE(app.window()->size(), ventana);
        const QStringList faltas =
            WindowFit::contentProblems(app.window(), app.window()) + WindowFit::cutTexts(app.window());
        QVERIFY2(faltas.isEmpty(), qPrintable(faltas.join('\n')));
        if (mesa)
            QVERIFY(panel->findChild<QComboBox *>("estados")->isVisible());
        else
            QVERIFY(panel->botonEnviar()->isVisible());
        // Two fifths and three fifths, whatever the panes' contents.
        const int ambos = lista->width() + panel->width();
        // A share of two fifths means width * 5 equals total * 2, which keeps the check in whole
        // numbers. The tolerance of 10 is in that scaled unit, so it allows 2 px: with 1000 px in
        // all the list should have 400, 402 gives 2010 against 2000 and passes, 403 gives 2015 and
        // fails.
        QVERIFY2(qAbs(lista->width() * 5 - ambos * 2) <= 10,
                 qPrintable(QStringLiteral("tickets %1 px of %2").arg(lista->width()).arg(ambos)));
        // The title shows more than its first letters, in the conversation's header and in the list.
        const QString tituloVisto = panel->findChild<ElidedLabel *>("tituloTicket")->shownText();
        QVERIFY2(tituloVisto.startsWith("Que la impresora"), qPrintable(tituloVisto));
        ListaTickets *entradas = lista->lista();
        // Found by id and not by title or position. The local name hides the fila() helper for the
        // rest of this test.
        int fila = -1;
        for (int i = 0; i < entradas->modelo()->rowCount(); ++i)
            if (TicketsSoporte::texto(entradas->modelo()->at(i), "id") == ticket)
                fila = i;
        QVERIFY(fila >= 0);
        // Built the way the view would hand it to its delegate: font and palette from the
        // viewport, the rectangle of this very entry. The delegate shortens the title to that
        // width, so another rectangle would give another text.
        QStyleOptionViewItem opcion;
        opcion.initFrom(entradas->viewport());
        opcion.rect = entradas->visualRect(entradas->model()->index(fila, 0));
        const QString enLista = entradas->delegado()->tituloMostrado(opcion, entradas->model()->index(fila, 0));
        QVERIFY2(enLista.startsWith("Que la impresora"), qPrintable(enLista));
        // Each message wraps between its words.
        auto *delegado = qobject_cast<BurbujaDelegate *>(panel->lista()->itemDelegate());
        QVERIFY(delegado);
        for (const Burbuja &b : panel->lista()->modelo()->burbujas()) {
            const QStringList lineas =
                delegado->lineasTexto(b, panel->lista()->viewport()->width(), panel->lista()->font());
            QVERIFY2(lineas.size() > 1, qPrintable(b.texto));
            // A break between words leaves a space at the end of one line or at the start of the
            // next. "imprimir " followed by "nuevamente" passes; "imprim" followed by "ir" has
            // letters on both sides of the break and fails.
            for (qsizetype i = 1; i < lineas.size(); ++i)
                QVERIFY2(lineas.at(i - 1).back().isSpace() || lineas.at(i).front().isSpace(),
                         qPrintable(lineas.at(i - 1) + "|" + lineas.at(i)));
        }
    }

    // The company's "Nuevo Ticket" stands beside the title while the header's line holds both whole, and goes on a
    // line of its own once it does not, at one width whichever way the pane is resized: nothing on the header's
    // line is ever squeezed, and the button goes down only when it must. It went back up one width too soon and
    // squeezed the title, then down again, as the pane narrowed.
    void nuevoTicketBajaAntesDeApretarLaCabecera() {
        // Works on the pane alone, without a page, a sign-in or tickets. The window is on the
        // stack and the pane is its child, so both go at the end of the test.
        QWidget ventana;
        auto *panel = new PanelListaTickets(
            QStringLiteral("Soporte Técnico"),
            {TicketsSoporte::Filtro::Todos, TicketsSoporte::Filtro::Abiertos, TicketsSoporte::Filtro::Cerrados},
            TicketsModel::Vista::Empresa,
            {QStringLiteral("No tienes tickets de soporte"), QStringLiteral("Crea un nuevo ticket para obtener ayuda")},
            &ventana);
        auto *nuevo = new QPushButton(QStringLiteral("Nuevo Ticket"), panel);
        panel->agregarAccion(nuevo);
        ventana.resize(700, 600);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana, kEsperaLarga));
        auto *titulo = panel->findChild<QLabel *>(QStringLiteral("tituloPanel"));
        auto *actualizar = panel->findChild<QToolButton *>(QStringLiteral("actualizar"));
        QVERIFY(titulo && actualizar);
        // From wide to narrow and back; 300 px still hold the title, the symbol and "Actualizar".
        QList<int> anchos;
        for (int ancho = 640; ancho >= 300; --ancho)
            anchos << ancho;
        for (int ancho = 300; ancho <= 640; ++ancho)
            anchos << ancho;
        // The widest pane seen with the button under the title and the narrowest seen with it
        // beside the title. The starting values lie outside the range tried, so they also tell
        // when one of the two arrangements never occurred.
        int masAnchoDebajo = 0;
        int menosAnchoAlLado = 1000;
        for (const int ancho : std::as_const(anchos)) {
            // The page's row gives the pane its share of the width, less than it asks for if need be.
            panel->setGeometry(0, 0, ancho, 600);
            // Delivers the pending layout requests at once, so the header is arranged for this
            // width before it is measured. Otherwise the positions could still be those of the
            // previous width.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // Beside means that the button's top lies above the title's bottom edge. For a title
            // at 12 with a height of 24 the edge is at 36: a button at 8 is beside it, one at 44
            // is under it.
            const bool alLado =
                nuevo->mapTo(panel, QPoint()).y() < titulo->mapTo(panel, QPoint()).y() + titulo->height();
            for (QWidget *w :
                 {static_cast<QWidget *>(titulo), static_cast<QWidget *>(actualizar), static_cast<QWidget *>(nuevo)}) {
                // On a line of its own the button shares no room with the title, so its width is
                // measured only while it is beside it.
                if (w == nuevo && !alLado)
                    continue;
                QVERIFY2(w->width() >= w->sizeHint().width(),
                         qPrintable(QStringLiteral("%1 px: %2 is %3 px wide of %4 (the button %5)")
                                        .arg(ancho)
                                        .arg(w->objectName().isEmpty() ? QStringLiteral("the button") : w->objectName())
                                        .arg(w->width())
                                        .arg(w->sizeHint().width())
                                        .arg(alLado ? "beside the title" : "under it")));
            }
            if (alLado)
                menosAnchoAlLado = std::min(menosAnchoAlLado, ancho);
            else
                masAnchoDebajo = std::max(masAnchoDebajo, ancho);
        }
        // Both arrangements have to have occurred, or the comparison below would compare starting
        // values.
        QVERIFY(masAnchoDebajo > 0 && menosAnchoAlLado < 640);
        // With a single switching width the two are neighbours: under up to 420 and beside from
        // 421 gives 421 on both sides. If the button went down at 400 on the way in and came back
        // at 430 on the way out, the values would be 429 and 401, and 430 is not 401.
        QCOMPARE(masAnchoDebajo + 1, menosAnchoAlLado);
        // At the narrowest width beside the title, the title has just the room it asks for.
        panel->setGeometry(0, 0, menosAnchoAlLado, 600);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Equal and not merely large enough: with one pixel less the title would be squeezed, so
        // this is the first width at which the button may stand beside it.
        QCOMPARE(titulo->width(), titulo->sizeHint().width());
    }

    // Without a company the page is only its loading indicator and reads no ticket.
    void sinEmpresaSoloEspera_data() {
        // Whether the signed-in user has a row in usuarios. Both cases leave the page without a
        // company, one because there is nothing to read and the other because the row names none.
        QTest::addColumn<bool>("conFila");
        QTest::newRow("no usuarios row") << false;
        QTest::newRow("a row without a company") << true;
    }
    void sinEmpresaSoloEspera() {
        QFETCH(bool, conFila);
        TestBackend::UserOptions o;
        // No company is set in the options, so the row, where there is one, is without it.
        o.rol = Rol::Administrador;
        o.withUsuarioRow = conFila;
        const auto user = backend().createUser(o);
        QVERIFY(signInClient(user.email, user.password));
        AppHarness app;
        auto *page = new SoporteEmpresaScreen;
        app.start(page);
        app.window()->show();
        QVERIFY(waitUntilClientIdle());
        // The checks below are about things that must not happen, so a load that started late gets
        // a little more time to show itself.
        QTest::qWait(100);
        QVERIFY(!page->tenantId());
        // No load has ended, and the client is idle, so none is still running either.
        QCOMPARE(page->cargasTerminadas(), 0);
        QVERIFY(!page->panelLista()->isVisible());
        QVERIFY(!Ui::button(page, "Nuevo Ticket"));
    }

    // A close or a rejection made on the desk reaches the company's open ticket without a tap: the closed banner
    // takes the reply field's place, and a rejection's notice shows in the conversation.
    void cierreDelEscritorioEnVivo_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("rechazo");
        QTest::newRow("closed on the desk") << "abierto" << false;
        // The rejected case starts from "pendiente", the state in which the procedure accepts a
        // rejection; the closed one starts from a ticket already open.
        QTest::newRow("rejected on the desk") << "pendiente" << true;
    }
    void cierreDelEscritorioEnVivo() {
        QFETCH(QString, estado);
        QFETCH(bool, rechazo);
        const auto company = backend().createCompany();
        const auto admin = backend().createUser(company, Rol::Administrador);
        const QString titulo = "En vivo " + TestBackend::randomToken();
        const QString ticket = ticketSql(company, admin, titulo, estado);
        QVERIFY(signInClient(admin.email, admin.password));
        AppHarness app;
        auto *page = abrir<SoporteEmpresaScreen>(app);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
        elegir(page, titulo);
        // Both channels are needed before the desk acts: a rejection changes the ticket and adds a
        // message, and the page has to learn of both live.
        QVERIFY(waitChannelJoined("mensajes_ticket_" + ticket));
        QVERIFY(waitChannelJoined("tickets_tenant_" + company.id));
        // Makes sure that the closed banner is not there yet, since the wait below would then pass
        // at once. It is not compared with an empty text because a pending ticket has a banner of
        // its own.
        QVERIFY(page->panelTicket()->banner() !=
                QStringLiteral("Este ticket está cerrado. No se pueden enviar más mensajes."));
        OtroLado desk(superAdmin);
        if (rechazo)
            desk.rechazar(ticket);
        else
            desk.cambiarEstado(ticket, TicketsSoporte::kCerrado);
        QTRY_COMPARE_WITH_TIMEOUT(page->panelTicket()->banner(),
                                  QStringLiteral("Este ticket está cerrado. No se pueden enviar más mensajes."),
                                  kEsperaLarga);
        QVERIFY(!page->panelTicket()->campo()->isVisible());
        // Closing through the plain update posts no message, so there is a notice to wait for in
        // the rejected case alone.
        if (rechazo)
            QTRY_COMPARE_WITH_TIMEOUT(burbujas(page->panelTicket()), QStringList{"→ " + TicketsSoporte::kAvisoRechazo},
                                      kEsperaLarga);
    }

    // The desk reads every ticket directly; when that read fails or finds none it lists what the procedure
    // answers, and when both fail it keeps its list and says nothing.
    void lecturaDeRespaldoDelEscritorio_data() {
        // What the proxy does with the direct read of the table: leaves it alone, answers an empty
        // list, or answers an error. The other two columns tell whether the procedure fails as
        // well and whether the page is expected to ask it.
        QTest::addColumn<QString>("directa"); // "ok", "vacia", "falla"
        QTest::addColumn<bool>("procedimientoFalla");
        QTest::addColumn<bool>("procedimiento"); // the procedure is asked
        QTest::newRow("the direct read lists them") << "ok" << false << false;
        QTest::newRow("the direct read finds none") << "vacia" << false << true;
        QTest::newRow("the direct read fails") << "falla" << false << true;
        QTest::newRow("both fail on a reload") << "falla" << true << true;
    }
    void lecturaDeRespaldoDelEscritorio() {
        QFETCH(QString, directa);
        QFETCH(bool, procedimientoFalla);
        QFETCH(bool, procedimiento);
        const auto company = backend().createCompany();
        const auto admin = backend().createUser(company, Rol::Administrador);
        const QString titulo = "Respaldo " + TestBackend::randomToken();
        ticketSql(company, admin, titulo);
        // Has the shape of an error answer from the REST interface, so the client takes it for a
        // refusal by the backend and not for a broken connection.
        const CannedResponse falla{400,
                                   "{\"code\":\"22023\",\"message\":\"rechazada por la prueba\",\"details\":null,"
                                   "\"hint\":null}",
                                   {{"Content-Type", "application/json"}}};
        // Stands between the page's client and the real backend. It is declared before the
        // harness, so it is destroyed after it and the page never runs without it.
        ProxyBackend proxy(backend().url());
        // With both failing, the first load succeeds and the reload meets the failures.
        bool fallar = !procedimientoFalla;
        // Returning nullopt lets the request go on to the real backend, so sign-in and all the
        // other reads work as usual.
        proxy.interceptar = [&](const RecordedRequest &r) -> std::optional<CannedResponse> {
            if (!fallar)
                return std::nullopt;
            // Only reads of the table are answered here; the method is checked because writes to
            // tickets use the same path.
            if (r.method == "GET" && r.path() == "/rest/v1/soporte_tickets") {
                if (directa == QLatin1String("vacia"))
                    return CannedResponse{200, "[]", {{"Content-Type", "application/json"}}};
                if (directa == QLatin1String("falla"))
                    return falla;
            }
            if (procedimientoFalla && r.path() == "/rest/v1/rpc/get_all_soporte_tickets")
                return falla;
            return std::nullopt;
        };
        // Comes before the sign-in: the session and the page then both use the client that goes
        // through the proxy.
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        QVERIFY(signInClient(superAdmin.email, superAdmin.password));
        AppHarness app;
        auto *desk = abrir<SoporteSuperAdminScreen>(app);
        QTRY_VERIFY_WITH_TIMEOUT(desk->cargasTerminadas() > 0, kEsperaLarga);
        if (procedimientoFalla) {
            QTRY_VERIFY_WITH_TIMEOUT(titulos(desk->panelLista()).contains(titulo), kEsperaLarga);
            // The list is filled by now, so there is something to keep when both reads fail.
            fallar = true;
            // The procedure may have been asked during the first load. Clearing the record makes
            // the last check speak of the reload alone.
            proxy.requests.clear();
            // The count before the reload; one more finished load means that this reload has
            // ended, although it brought nothing.
            const int antes = desk->cargasTerminadas();
            const qsizetype dicho = Ui::snackMark();
            Q_EMIT desk->panelLista()->actualizar();
            QTRY_VERIFY_WITH_TIMEOUT(desk->cargasTerminadas() > antes, kEsperaLarga);
            // The failed reload must not leave the page in its loading state, nor raise a notice.
            QVERIFY(!desk->cargando());
            QVERIFY2(Ui::snacksSince(dicho).isEmpty(), qPrintable(Ui::snacksSince(dicho).join(" | ")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(titulos(desk->panelLista()).contains(titulo), kEsperaLarga);
        // Both sides are booleans, so one line covers both expectations: the procedure was asked
        // where the row says so, and was not asked when the direct read found tickets.
        QCOMPARE(!proxy.requestsTo("POST", "/rest/v1/rpc/get_all_soporte_tickets").isEmpty(), procedimiento);
    }

    // A send the backend refuses (the ticket is gone) keeps the text and says why.
    void envioFallidoConservaElTexto() {
        const auto company = backend().createCompany();
        const auto admin = backend().createUser(company, Rol::Administrador);
        const QString ticket = ticketSql(company, admin, "Se irá", "en_progreso");
        QVERIFY(signInClient(admin.email, admin.password));
        AppHarness app;
        auto *page = abrir<SoporteEmpresaScreen>(app);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
        elegir(page, "Se irá");
        QTRY_VERIFY_WITH_TIMEOUT(canalUnido("mensajes_ticket_" + ticket), kEsperaLarga);
        // No banner means that the field is open for writing: "en_progreso" takes messages just
        // like "abierto".
        QVERIFY(page->panelTicket()->banner().isEmpty());
        // Removed behind the page's back. The message's key to its ticket then has nothing to
        // point at, so the backend refuses the insert.
        backend().exec("delete from soporte_tickets where id = ?::uuid", {ticket});
        const qsizetype dicho = Ui::snackMark();
        escribirYEnviar(page->panelTicket(), "¿Hola?");
        QTRY_VERIFY_WITH_TIMEOUT(Ui::newestSnackSince(dicho).startsWith("Error al enviar mensaje: "), kEsperaLarga);
        // The field is emptied only after a send that worked, as in the first test; here the user
        // can try again without typing the text anew.
        QTRY_COMPARE(page->panelTicket()->campo()->text(), QStringLiteral("¿Hola?"));
    }
};

QUENZAR_TEST_MAIN(TestSoporteTickets)
#include "tst_soporte_tickets.moc"
