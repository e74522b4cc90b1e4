// quenzar-test: backend
// quenzar-test: timeout 240
// quenzar-test: cost 40
// The lists a button floats over (the console's companies and users under "Enviar Push", the company's courier
// chats under "+"): scrolled to their end they leave room under the last row, so its actions are clicked where
// they show, not the button, and the button covers none of the row; and their layout comes to rest at every
// window height, also where the rows fit but for that room, with every row beside the scroll bar that room brings.
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/ui/list_clear_of_button.h"
#include "platform/ui/table_clear_of_button.h"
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
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

TestBackend &backend() {
    return TestBackend::instance();
}

QRect enVentana(const QWidget *w, const QRect &r, const QWidget *ventana) {
    return QRect(w->mapTo(ventana, r.topLeft()), r.size());
}

// A company's courier chats, `n` of them, and its administrator signed in.
void chatsDeEmpresa(int n) {
    const auto company = backend().createCompany();
    const auto admin = backend().createUser(company, Rol::Administrador);
    for (int i = 0; i < n; ++i) {
        const auto repartidor = CourierData::createCourier(company, QStringLiteral("Repartidor %1").arg(i + 1), {});
        QVERIFY(backend().exec("insert into conversaciones_soporte (tenant_id, repartidor_auth_id, estado) "
                               "values (?::uuid, ?::uuid, 'ABIERTA')",
                               {company.id, repartidor.authId}));
    }
    QVERIFY(signInClient(admin.email, admin.password));
}

// Rows as wide as the list shows when they are laid out (the chat list's rows ask so too).
class FilasAlAnchoDado final : public QStyledItemDelegate {
public:
    explicit FilasAlAnchoDado(QAbstractItemView *vista)
        : QStyledItemDelegate(vista)
        , m_vista(vista) {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        return {m_vista->viewport()->width(), 40};
    }

private:
    QAbstractItemView *m_vista;
};

// Keeps a button over the lower right corner of the widget it watches, as a page floats its "+".
class BotonEnLaEsquina final : public QObject {
public:
    BotonEnLaEsquina(QWidget *sobre, QWidget *boton)
        : QObject(sobre)
        , m_boton(boton) {
        sobre->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize) {
            const QSize tamano = static_cast<QWidget *>(watched)->size();
            m_boton->move(tamano.width() - m_boton->width() - 16, tamano.height() - m_boton->height() - 16);
            m_boton->raise();
        }
        return false;
    }

private:
    QWidget *m_boton;
};

// A page with a plain list kept clear of its "+": its rows take the width they are laid out at and its sideways
// bar is left to Qt. The program's lists turn that bar off (the list then sizes its rows to its width at every
// change) or draw cards as wide as the list whatever they ask; a list without either keeps its rows beside the
// scroll bar the room brings only because the list lays them out again when its width changes.
QWidget *paginaConListaSencilla(ListClearOfButton **lista, QPushButton **boton) {
    auto *pagina = new QWidget;
    auto *layout = new QVBoxLayout(pagina);
    layout->setContentsMargins(0, 0, 0, 0);
    *lista = new ListClearOfButton(pagina);
    (*lista)->setModel(new QStringListModel(*lista));
    (*lista)->setItemDelegate(new FilasAlAnchoDado(*lista));
    layout->addWidget(*lista);
    *boton = new QPushButton(QStringLiteral("+"), pagina);
    (*boton)->resize(56, 56);
    new BotonEnLaEsquina(pagina, *boton);
    (*lista)->keepClear(*boton);
    return pagina;
}

// The platform console in `app`, signed in as the platform's administrator, its first companies read; null when
// they never came.
SuperAdminDashboardScreen *abrirConsola(AppHarness &app) {
    ConsolaRig::entrarComoPlataforma();
    auto *consola = new SuperAdminDashboardScreen;
    QSignalSpy cargadas(consola, &SuperAdminDashboardScreen::empresasCargadas);
    app.start(consola);
    app.window()->show();
    return !cargadas.isEmpty() || cargadas.wait(kEsperaLarga) ? consola : nullptr;
}

// The menu of a list's last row, drawn by its delegate at `rectMenu` of the row, which a click on the list's
// viewport there opens.
std::function<std::pair<QRect, QWidget *>()> menuDeLaUltimaFila(QListView *lista,
                                                                std::function<QRect(const QRect &)> rectMenu) {
    return [lista, rectMenu] {
        const QModelIndex ultima = lista->model()->index(lista->model()->rowCount() - 1, 0);
        return std::pair<QRect, QWidget *>(
            enVentana(lista->viewport(), rectMenu(lista->visualRect(ultima)), lista->window()), lista->viewport());
    };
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
            SuperAdminDashboardScreen *consola = abrirConsola(app);
            QVERIFY(consola);
            lista = consola->lista();
            boton = consola->botonPush();
            menuEsperado = "menuEmpresa";
            rectMenu = [](const QRect &fila) { return TarjetaEmpresaDelegate::menuRect(fila); };
        } else {
            chatsDeEmpresa(kFilas);
            if (QTest::currentTestFailed())
                return;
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

    void reposaEnCadaAltura_data() {
        QTest::addColumn<QString>("pagina");
        QTest::newRow("console, four companies") << "consola";
        QTest::newRow("console, a card opened") << "consola abierta";
        QTest::newRow("courier chats") << "chats";
        QTest::newRow("console, a company's users") << "usuarios";
        QTest::newRow("a plain list, rows as wide as laid out") << "sencilla";
    }

    // Window heights from where the rows fit with the room under them down to where they need the scroll bar
    // whatever the room, a pixel at a time where the room brings the bar: at each the list comes to rest (it used
    // to turn its scroll bar on and off for good there, a core kept busy and clicks ignored), every row lies inside
    // the list beside the bar (rows left as wide as before the bar came put their dates and badges under it), and
    // scrolled to the end its last row's actions are clicked, not the button.
    void reposaEnCadaAltura() {
        QFETCH(QString, pagina);
        constexpr int kAncho = 1280;
        AppHarness app;
        app.window()->resize(kAncho, 800);
        QAbstractItemView *vista = nullptr;
        std::function<int()> espacioAlFinal;
        QWidget *boton = nullptr;
        // The last row's action, in the window, and what must be under its centre for a click to reach it.
        std::function<std::pair<QRect, QWidget *>()> accionFinal;
        if (pagina.startsWith(QLatin1String("consola"))) {
            QSet<QString> propias;
            for (int i = 0; i < 4; ++i)
                propias.insert(backend().createCompany().id);
            SuperAdminDashboardScreen *consola = abrirConsola(app);
            QVERIFY(consola);
            // The console as it lists these four companies alone (it lists every company of the backend).
            EmpresasModel *modelo = consola->modelo();
            QList<QJsonObject> empresas;
            QList<QJsonObject> stats;
            for (const QJsonObject &e : modelo->empresas()) {
                const QString id = e.value(QLatin1String("id")).toString();
                if (!propias.contains(id))
                    continue;
                empresas << e;
                if (modelo->tieneStats(id))
                    stats << modelo->stats(id);
            }
            QCOMPARE(empresas.size(), 4);
            modelo->setDatos(empresas, stats, modelo->mes());
            if (pagina == QLatin1String("consola abierta")) {
                const QString id = empresas.first().value(QLatin1String("id")).toString();
                ConsolaRig::alternarTarjeta(consola, id);
                QTRY_VERIFY(modelo->expandida(id));
            }
            ListClearOfButton *lista = consola->lista();
            vista = lista;
            espacioAlFinal = [lista] { return lista->endRoom(); };
            boton = consola->botonPush();
            accionFinal =
                menuDeLaUltimaFila(lista, [](const QRect &fila) { return TarjetaEmpresaDelegate::menuRect(fila); });
        } else if (pagina == QLatin1String("usuarios")) {
            const auto empresa = backend().createCompany();
            for (int i = 0; i < 8; ++i) {
                TestBackend::UserOptions o;
                o.rol = Rol::Empleado;
                o.tenantId = empresa.id;
                o.nombre = QStringLiteral("Empleado %1").arg(i + 1);
                backend().createUser(o);
            }
            SuperAdminDashboardScreen *consola = abrirConsola(app);
            QVERIFY(consola);
            ConsolaRig::abrirUsuarios(consola, empresa.id);
            if (QTest::currentTestFailed())
                return;
            auto *tabla = qobject_cast<TableClearOfButton *>(consola->tablaUsuarios());
            QVERIFY(tabla);
            QTRY_VERIFY(tabla->isVisible() && tabla->rowCount() >= 8);
            vista = tabla;
            espacioAlFinal = [tabla] { return tabla->endRoom(); };
            boton = consola->botonPush();
            accionFinal = [tabla] {
                const QList<QToolButton *> iconos =
                    tabla->cellWidget(tabla->rowCount() - 1, tabla->columnCount() - 1)->findChildren<QToolButton *>();
                QToolButton *ultimo = iconos.isEmpty() ? nullptr : iconos.last();
                return std::pair<QRect, QWidget *>(
                    ultimo ? enVentana(ultimo, ultimo->rect(), ultimo->window()) : QRect(), ultimo);
            };
        } else if (pagina == QLatin1String("sencilla")) {
            ListClearOfButton *lista = nullptr;
            QPushButton *mas = nullptr;
            app.start(paginaConListaSencilla(&lista, &mas));
            app.window()->show();
            QVERIFY(QTest::qWaitForWindowExposed(app.window(), kEsperaLarga));
            // Its rows arrive once it shows, as a page's read ends: laid out at the width it has then.
            QVERIFY(waitForLayout());
            qobject_cast<QStringListModel *>(lista->model())->setStringList(QStringList(9, QStringLiteral("Fila")));
            vista = lista;
            espacioAlFinal = [lista] { return lista->endRoom(); };
            boton = mas;
            // The row's right end, where a date or a badge stands.
            accionFinal = menuDeLaUltimaFila(lista, [](const QRect &fila) {
                return QRect(fila.right() - 24, fila.top() + 8, 16, fila.height() - 16);
            });
        } else {
            chatsDeEmpresa(9);
            if (QTest::currentTestFailed())
                return;
            auto *chats = new ChatAdminScreen;
            app.start(chats);
            app.window()->show();
            QTRY_VERIFY_WITH_TIMEOUT(!chats->cargando() && chats->conversaciones().size() == 9, kEsperaLarga);
            ListClearOfButton *lista = chats->lista();
            vista = lista;
            espacioAlFinal = [lista] { return lista->endRoom(); };
            boton = chats->findChild<QToolButton *>("nuevaConversacion");
            accionFinal =
                menuDeLaUltimaFila(lista, [](const QRect &fila) { return ConversacionDelegate::botonMenu(fila); });
        }
        QVERIFY(waitUntilClientIdle());
        QString traza;
        QVERIFY2(layoutSettles(vista, &traza), qPrintable(traza));
        QWidget *ventana = app.window();
        QScrollBar *barra = vista->verticalScrollBar();
        QAbstractItemModel *modelo = vista->model();
        barra->setValue(0);
        int filas = 0;
        for (int r = 0; r < modelo->rowCount(); ++r)
            filas = std::max(filas, vista->visualRect(modelo->index(r, 0)).bottom() + 1);
        const int espacio = espacioAlFinal();
        QVERIFY2(espacio > 0, "the button stands beside the list");
        // The heights at which the rows alone just fill the list, and at which the room under them brings the bar.
        const int ajuste = ventana->height() + filas - vista->viewport()->height();
        const int llegaLaBarra = ajuste + espacio;
        QList<int> altos;
        for (int alto = llegaLaBarra + 8; alto >= ajuste - 8; alto -= 4)
            altos << alto;
        altos << llegaLaBarra + 1 << llegaLaBarra - 1;
        std::sort(altos.begin(), altos.end(), std::greater<int>());
        for (int alto : std::as_const(altos)) {
            const QString caso = QStringLiteral("window %1×%2 (rows fill it at %3, the room brings the bar at %4)")
                                     .arg(kAncho)
                                     .arg(alto)
                                     .arg(ajuste)
                                     .arg(llegaLaBarra);
            ventana->resize(kAncho, alto);
            QVERIFY2(layoutSettles(vista, &traza), qPrintable(caso + QStringLiteral(" never rests, ") + traza));
            QVERIFY2(ventana->height() == alto,
                     qPrintable(caso + QStringLiteral(": the window stays %1 high").arg(ventana->height())));
            // Every row beside the bar, whole in the list's width.
            const int anchoVisible = vista->viewport()->width();
            for (int r = 0; r < modelo->rowCount(); ++r) {
                QRect fila;
                for (int c = 0; c < modelo->columnCount(); ++c)
                    fila |= vista->visualRect(modelo->index(r, c));
                QVERIFY2(fila.left() >= 0 && fila.right() < anchoVisible,
                         qPrintable(caso + QStringLiteral(": row %1 spans x %2..%3 of a list %4 wide%5")
                                               .arg(r + 1)
                                               .arg(fila.left())
                                               .arg(fila.right())
                                               .arg(anchoVisible)
                                               .arg(barra->isVisible() ? QStringLiteral(" beside its scroll bar")
                                                                       : QString())));
            }
            barra->setValue(barra->maximum());
            QVERIFY(waitForLayout());
            const QModelIndex ultima = modelo->index(modelo->rowCount() - 1, 0);
            QRect fila = enVentana(vista->viewport(), vista->visualRect(ultima), ventana);
            for (int c = 1; c < modelo->columnCount(); ++c)
                fila |= enVentana(vista->viewport(), vista->visualRect(modelo->index(ultima.row(), c)), ventana);
            const QRect sobre = enVentana(boton, boton->rect(), ventana);
            QVERIFY2(!sobre.intersects(fila), qPrintable(caso + QStringLiteral(": the button covers the last row")));
            const auto [accion, esperado] = accionFinal();
            QVERIFY2(esperado && ventana->childAt(accion.center()) == esperado,
                     qPrintable(caso + QStringLiteral(": the last row's action cannot be clicked")));
        }
    }

    // The users of a company in a 1024 × 768 window, long names and all: scrolled to the end, the edit, reset and
    // delete icons of the last rows are clicked where they show, not "Enviar Push".
    void laTablaDeUsuariosQuedaLibreDelBoton() {
        const auto empresa = backend().createCompany();
        for (int i = 0; i < 24; ++i) {
            TestBackend::UserOptions o;
            o.rol = Rol::Empleado;
            o.tenantId = empresa.id;
            o.nombre = QStringLiteral("Nombre Apellido Largo %1").arg(i, 2, 10, QLatin1Char('0')); // 24 letters
            backend().createUser(o);
        }
        ConsolaRig::entrarComoPlataforma();
        ConsolaRig::Consola con = ConsolaRig::abrir(QSize(1024, 768));
        SuperAdminDashboardScreen *page = con.page;
        ConsolaRig::abrirUsuarios(page, empresa.id);
        QTableWidget *tabla = page->tablaUsuarios();
        QTRY_VERIFY(tabla->isVisible() && tabla->rowCount() >= 24);
        QString traza;
        QVERIFY2(layoutSettles(tabla, &traza), qPrintable(traza));
        QScrollBar *barra = tabla->verticalScrollBar();
        QVERIFY2(barra->maximum() > 0, "the table does not scroll");
        barra->setValue(barra->maximum());
        QVERIFY2(layoutSettles(tabla, &traza), qPrintable(traza));
        CourierUi::saveShot(con.app->window(), QStringLiteral("boton_flotante_usuarios"));
        QWidget *ventana = con.app->window();
        const QRect sobre = enVentana(page->botonPush(), page->botonPush()->rect(), ventana);
        for (int fila = tabla->rowCount() - 2; fila < tabla->rowCount(); ++fila) {
            const QList<QToolButton *> iconos = tabla->cellWidget(fila, 3)->findChildren<QToolButton *>();
            QCOMPARE(iconos.size(), 3);
            for (QToolButton *icono : iconos) {
                const QRect donde = enVentana(icono, icono->rect(), ventana);
                const QString caso = QStringLiteral("row %1, «%2»").arg(fila + 1).arg(icono->toolTip());
                QVERIFY2(!donde.intersects(sobre), qPrintable(caso + QStringLiteral(" lies under the button")));
                QVERIFY2(ventana->childAt(donde.center()) == icono, qPrintable(caso));
            }
        }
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
