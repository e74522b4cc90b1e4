// quenzar-test: backend
// quenzar-test: timeout 300
// Text that users write reaches other users' pages as they wrote it: markup in a courier's name, a ticket's title,
// a company's name, a sender or a recipient is shown as its characters, never as bold text or a link.
#include "models/orden.h"
#include "models/usuario.h"
#include "screens/panel/page_registry.h"
#include "screens/personal/repartidores_screen.h"
#include "screens/soporte/chat_admin_screen.h"
#include "screens/soporte/soporte_empresa_screen.h"
#include "screens/soporte/soporte_super_admin_screen.h"
#include "services/soporte/tickets_soporte_service.h"
#include "support/app_harness.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/soporte/lista_tickets.h"
#include "widgets/soporte/panel_lista_tickets.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

// Puts text with markup in it where one user writes it, opens the page where another user reads
// it, and checks how the labels there treat it. Each data row pairs a place with a text; the test
// body stores that text through the backend, or in an order built in memory, signs in and walks to
// the page. All branches then meet in one final check, which gathers the visible labels holding
// the exact text and asks of each whether Qt would draw it literally.
TestBackend &backend() {
    return TestBackend::instance();
}

// Every visible label of the program's windows that shows `texto`.
QList<QLabel *> etiquetasCon(const QString &texto) {
    QList<QLabel *> out;
    // Dialogs are windows of their own, so the search starts from all top-level widgets, not just
    // the main window. A dialog whose parent is another window can be reached twice and its labels
    // listed twice, which does no harm: callers test for an empty list or check each label.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        for (QLabel *l : w->findChildren<QLabel *>()) {
            // The raw text must match, so a label that holds an escaped form such as "&lt;b&gt;"
            // is not found here.
            if (l->isVisible() && l->text().contains(texto))
                out << l;
        }
    }
    return out;
}

// A label shows its characters when it is plain text, or when Qt's automatic format sees no markup in it.
bool literal(const QLabel *l) {
    // With "<b>Ana</b> Díaz", a PlainText label passes, a RichText one fails, and an AutoText one
    // fails too, because mightBeRichText sees the tag and Qt would draw bold.
    return l->textFormat() == Qt::PlainText || (l->textFormat() == Qt::AutoText && !Qt::mightBeRichText(l->text()));
}

// The ticket titled `titulo` picked on a ticket page once its list is in.
template <typename Page> bool elegirTicket(Page *page, const QString &titulo) {
    // An empty list counts as not ready, so a page that never gets a ticket ends here with false
    // after the full wait.
    if (!QTest::qWaitFor([page] { return !page->cargando() && page->panelLista()->lista()->modelo()->rowCount(); },
                         kEsperaLarga))
        return false;
    ListaTickets *lista = page->panelLista()->lista();
    for (int i = 0; i < lista->modelo()->rowCount(); ++i) {
        if (TicketsSoporte::texto(lista->modelo()->at(i), "titulo") == titulo) {
            // The row must be in view first: visualRect of a row scrolled away gives a point
            // outside the viewport, and the click would miss it.
            lista->scrollTo(lista->model()->index(i, 0));
            QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                              lista->visualRect(lista->model()->index(i, 0)).center());
            // True means the row was clicked, not that the ticket is already open; the caller
            // still has to wait for its labels.
            return true;
        }
    }
    return false;
}

// Inserts a pending ticket and returns its id, or an empty string if no row came back. The title
// is a bound parameter, so the quotes and tags of the link text reach the table unchanged.
QString ticketSql(const TestBackend::Company &c, const TestBackend::User &autor, const QString &titulo) {
    const auto rows = backend().query("insert into soporte_tickets (tenant_id, titulo, tipo_problema, prioridad, "
                                      "estado, created_by) values (?::uuid, ?, 'Otro', 'media', 'pendiente', "
                                      "?::uuid) returning id::text",
                                      {c.id, titulo, autor.authId});
    return rows.isEmpty() ? QString() : rows.first().value("id").toString();
}

} // namespace

class TestTextoComoSeEscribio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { prepararEscritorio(); }

    void shownAsTyped_data() {
        QTest::addColumn<QString>("lugar");
        QTest::addColumn<QString>("escrito");
        // These names select the branch in shownAsTyped by exact text or by prefix. One that
        // matches no branch there would run as "sender and recipient".
        const QStringList lugares{"courier card", "courier dialog",      "chat",
                                  "ticket title", "company on the desk", "sender and recipient"};
        for (const QString &lugar : lugares) {
            QTest::addRow("%s, bold", qPrintable(lugar)) << lugar << "<b>Ana</b> Díaz";
            QTest::addRow("%s, link", qPrintable(lugar)) << lugar << "<a href=\"https://malo.example\">Beto</a>";
        }
    }
    // Only the place under test receives the markup, so a label found by it comes from the field
    // that the row is about.
    void shownAsTyped() {
        QFETCH(QString, lugar);
        QFETCH(QString, escrito);
        const auto company = backend().createCompany({.nombre = lugar == "company on the desk" ? escrito : QString()});
        const auto admin = backend().createUser(company, Rol::Administrador);
        AppHarness app;
        app.window()->resize(1280, 820);
        if (lugar.startsWith("courier") || lugar == "chat") {
            backend().createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = escrito});
            QVERIFY(signInClient(admin.email, admin.password));
            if (lugar == "chat") {
                auto *page = new ChatAdminScreen;
                app.start(page);
                app.window()->show();
                QTRY_VERIFY_WITH_TIMEOUT(page->cargasTerminadas() > 0, kEsperaLarga);
                QTest::mouseClick(page->findChild<QToolButton *>("nuevaConversacion"), Qt::LeftButton);
                // The list is checked before a courier is picked, because the final check sees
                // only what is visible after the conversation opens.
                QTRY_VERIFY_WITH_TIMEOUT(!etiquetasCon(escrito).isEmpty(), kEsperaLarga); // the list of couriers
                for (QLabel *l : etiquetasCon(escrito))
                    QVERIFY2(literal(l), qPrintable(l->objectName()));
                QDialog *d = Ui::dialog(QStringLiteral("Nueva Conversación"));
                QVERIFY(d);
                QTest::mouseClick(d->findChild<QPushButton *>("repartidor"), Qt::LeftButton);
                QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("ChatAdminConversacionScreen"),
                                          kEsperaLarga);
            } else {
                auto *page = new RepartidoresScreen;
                app.start(page);
                app.window()->show();
                if (lugar == "courier dialog") {
                    QPushButton *suspender = nullptr;
                    // The assignment inside the condition repeats the lookup on each poll, so the
                    // pointer is set once the button exists.
                    QTRY_VERIFY_WITH_TIMEOUT(
                        (suspender = page->findChild<QPushButton *>(QStringLiteral("botonSuspension"))), kEsperaLarga);
                    QTest::mouseClick(suspender, Qt::LeftButton, {}, suspender->rect().center());
                    QTRY_VERIFY(Ui::dialog(QStringLiteral("Suspender Cuenta")));
                }
            }
        } else if (lugar == "ticket title" || lugar == "company on the desk") {
            // In the company row the title stays plain: it only serves to find the ticket, and the
            // markup is in the company's name.
            const QString titulo = lugar == "ticket title" ? escrito : QStringLiteral("No imprime");
            ticketSql(company, admin, titulo);
            if (lugar == "ticket title") {
                QVERIFY(signInClient(admin.email, admin.password));
                auto *page = new SoporteEmpresaScreen;
                app.start(page);
                app.window()->show();
                QVERIFY(elegirTicket(page, titulo));
            } else {
                const auto plataforma = backend().createUser({.rol = Rol::SuperAdmin, .tenantId = QString()});
                QVERIFY(signInClient(plataforma.email, plataforma.password));
                auto *page = new SoporteSuperAdminScreen;
                app.start(page);
                app.window()->show();
                QVERIFY(elegirTicket(page, titulo));
            }
        } else {
            QVERIFY(signInClient(admin.email, admin.password));
            Orden orden;
            orden.id = QStringLiteral("6f1f0c1e-1111-4222-8333-944444444444");
            orden.numeroOrden = QStringLiteral("1001");
            orden.emisor = escrito;
            // The recipient contains the sender's text plus " hijo", so one search for `escrito`
            // finds the labels of both.
            orden.receptor = escrito + QStringLiteral(" hijo");
            app.start(PageRegistry::createForOrden(OrdenPageId::VerOrdenScreen, orden));
            app.window()->show();
        }
        // Without this wait, a page that shows the text nowhere would pass, since the loop below
        // would have nothing to check.
        QTRY_VERIFY_WITH_TIMEOUT(!etiquetasCon(escrito).isEmpty(), kEsperaLarga);
        QVERIFY(waitForLayout());
        // Collected anew after the layout has settled, so labels added or replaced since the wait
        // are the ones checked.
        const QList<QLabel *> etiquetas = etiquetasCon(escrito);
        for (QLabel *l : etiquetas)
            QVERIFY2(literal(l), qPrintable(QStringLiteral("%1: \"%2\"").arg(l->objectName(), l->text())));
    }
};

QUENZAR_TEST_MAIN(TestTextoComoSeEscribio)
#include "tst_texto_como_se_escribio.moc"
