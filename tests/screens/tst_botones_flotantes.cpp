// quenzar-test: backend
// quenzar-test: timeout 240
// The lists a button floats over (the console's companies under "Enviar Push", the company's courier chats under
// "+"): scrolled to their end they leave room under the last row, so its actions menu is clicked where it shows,
// not the button, and the button covers none of the row.
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/ui/list_clear_of_button.h"
#include "screens/plataforma/super_admin_dashboard_screen.h"
#include "screens/soporte/chat_admin_screen.h"
#include "support/app_harness.h"
#include "support/consola_rig.h"
#include "support/courier_data.h"
#include "support/courier_ui.h"
#include "support/fake_platform.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"
#include "widgets/plataforma/tarjeta_empresa_delegate.h"
#include "widgets/soporte/lista_conversaciones.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QToolButton>

namespace {

TestBackend &backend() {
    return TestBackend::instance();
}

QRect enVentana(const QWidget *w, const QRect &r, const QWidget *ventana) {
    return QRect(w->mapTo(ventana, r.topLeft()), r.size());
}

} // namespace

class TestBotonesFlotantes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { prepararEscritorio(); }

    void cleanup() {
        if (QWidget *menu = QApplication::activePopupWidget())
            menu->close();
        drainQueuedCalls();
    }

    void laUltimaFilaQuedaLibreDelBoton_data() {
        QTest::addColumn<QString>("pagina");
        QTest::newRow("console, companies under \"Enviar Push\"") << "consola";
        QTest::newRow("courier chats under \"+\"") << "chats";
    }

    void laUltimaFilaQuedaLibreDelBoton() {
        QFETCH(QString, pagina);
        // A window shorter than the rows, so the list scrolls whatever else the backend holds.
        const QSize tamano(1280, 560);
        constexpr int kFilas = 9;
        AppHarness app;
        app.window()->resize(tamano);
        ListClearOfButton *lista = nullptr;
        QWidget *boton = nullptr;
        QString menuEsperado;
        std::function<QRect(const QRect &)> rectMenu;
        if (pagina == "consola") {
            for (int i = 0; i < kFilas; ++i)
                backend().createCompany();
            ConsolaRig::entrarComoPlataforma();
            auto *consola = new SuperAdminDashboardScreen;
            QSignalSpy cargadas(consola, &SuperAdminDashboardScreen::empresasCargadas);
            app.start(consola);
            app.window()->show();
            QVERIFY(!cargadas.isEmpty() || cargadas.wait(kEsperaLarga));
            lista = consola->lista();
            boton = consola->botonPush();
            menuEsperado = "menuEmpresa";
            rectMenu = [](const QRect &fila) { return TarjetaEmpresaDelegate::menuRect(fila); };
        } else {
            const auto company = backend().createCompany();
            const auto admin = backend().createUser(company, Rol::Administrador);
            for (int i = 0; i < kFilas; ++i) {
                const auto repartidor =
                    CourierData::createCourier(company, QStringLiteral("Repartidor %1").arg(i + 1), {});
                QVERIFY(backend().exec("insert into conversaciones_soporte (tenant_id, repartidor_auth_id, estado) "
                                       "values (?::uuid, ?::uuid, 'ABIERTA')",
                                       {company.id, repartidor.authId}));
            }
            QVERIFY(signInClient(admin.email, admin.password));
            auto *chats = new ChatAdminScreen;
            app.start(chats);
            app.window()->show();
            QTRY_VERIFY_WITH_TIMEOUT(!chats->cargando() && chats->conversaciones().size() == kFilas, kEsperaLarga);
            lista = chats->lista();
            boton = chats->findChild<QToolButton *>("nuevaConversacion");
            menuEsperado = "accionesConversacion";
            rectMenu = [](const QRect &fila) { return ConversacionDelegate::botonMenu(fila); };
        }
        QVERIFY(lista && boton && boton->isVisible());
        QVERIFY(waitUntilClientIdle());
        // Layouts are redone from the event loop.
        QVERIFY(waitForLayout());
        drainQueuedCalls();
        QVERIFY2(lista->verticalScrollBar()->maximum() > 0, "the list does not scroll");

        lista->scrollToBottom();
        lista->verticalScrollBar()->setValue(lista->verticalScrollBar()->maximum());
        QVERIFY(waitForLayout());
        drainQueuedCalls();
        CourierUi::saveShot(app.window(), "boton_flotante_" + pagina);
        QWidget *ventana = app.window();
        const QModelIndex ultima = lista->model()->index(lista->model()->rowCount() - 1, 0);
        const QRect fila = enVentana(lista->viewport(), lista->visualRect(ultima), ventana);
        const QRect menu = enVentana(lista->viewport(), rectMenu(lista->visualRect(ultima)), ventana);
        const QRect sobre = enVentana(boton, boton->rect(), ventana);
        QVERIFY2(!sobre.intersects(fila), qPrintable(QStringLiteral("the button at y=%1..%2 covers the last row at "
                                                                    "y=%3..%4")
                                                         .arg(sobre.top())
                                                         .arg(sobre.bottom())
                                                         .arg(fila.top())
                                                         .arg(fila.bottom())));
        QVERIFY(enVentana(lista->viewport(), lista->viewport()->rect(), ventana).contains(menu));
        // The click lands on what shows there, as a user's does.
        QWidget *ahi = ventana->childAt(menu.center());
        QCOMPARE(ahi, lista->viewport());
        QTest::mouseClick(ahi, Qt::LeftButton, {}, ahi->mapFrom(ventana, menu.center()));
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->objectName(), menuEsperado);
    }

    // The room follows the button: none while it is hidden or stands beside the list, as much as it covers once it
    // floats over the list's lower edge again; the list scrolls that much further.
    void elEspacioSigueAlBoton() {
        QWidget ventana;
        ventana.resize(420, 300);
        auto *lista = new ListClearOfButton(&ventana);
        lista->setModel(new QStringListModel(QStringList(40, QStringLiteral("Fila")), lista));
        lista->setGeometry(0, 0, 300, 300);
        auto *boton = new QPushButton(QStringLiteral("+"), &ventana);
        const QRect sobreLaLista(220, 236, 56, 56);
        constexpr int kHolgura = 12; // between the last row and the button's top
        boton->setGeometry(sobreLaLista);
        lista->keepClear(boton);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana, kEsperaLarga));
        lista->doItemsLayout();
        const int espacio = lista->endRoom();
        QVERIFY2(espacio > kHolgura, qPrintable(QString::number(espacio)));
        const int maximo = lista->verticalScrollBar()->maximum();

        boton->hide();
        QCOMPARE(lista->endRoom(), 0);
        QCOMPARE(lista->verticalScrollBar()->maximum(), maximo - espacio);
        boton->show();
        QCOMPARE(lista->endRoom(), espacio);
        QCOMPARE(lista->verticalScrollBar()->maximum(), maximo);
        boton->move(sobreLaLista.topLeft() + QPoint(110, 0)); // beside the list
        QCOMPARE(lista->endRoom(), 0);
        QCOMPARE(lista->verticalScrollBar()->maximum(), maximo - espacio);
        boton->move(sobreLaLista.topLeft());
        QCOMPARE(lista->endRoom(), espacio);
    }
};

QUENZAR_TEST_MAIN(TestBotonesFlotantes)
#include "tst_botones_flotantes.moc"
