// quenzar-test: backend
// quenzar-test: timeout 900
// quenzar-test: cost 200
// An administrator's "Editar Orden" stays open (a child process of this same binary started with "--editor": the
// desktop form, the orders table and the edit page opened from its row) while someone else writes the same order:
// the courier delivers it on the phone (this process), the collector collects a pickup, the phone's queue brings in
// the proof photo and the delivery, another administrator (a second child) changes the courier or the price, or the
// table under the edit page marks the order late. Then the edit page's user changes one thing and saves. The edit
// page used to write every column it showed: the courier's "ENTREGADO" went back to "EN REPARTO", a collected pickup
// to "EN CAMINO", the other administrator's courier and price to what the page had read, the late marking to "EN
// TRANSITO". Now the save writes only its own change, or, where that change meets what moved on, writes nothing,
// says what changed and shows the order as it now stands, and a second save then goes through.
#include "models/orden_valores.h"
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/calendar_view.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/editar_orden_screen.h"
#include "screens/ordenes/ordenes_table_model.h"
#include "screens/ordenes/ordenes_table_screen.h"
#include "screens/panel/page_registry.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "screens/repartidor/repartidor_mobile_screen.h"
#include "support/app_harness.h"
#include "support/courier_fixture.h"
#include "support/courier_ui.h"
#include "support/fake_capture.h"
#include "support/orden_form_driver.h"
#include "support/ordenes_table_rig.h"
#include "support/page_probe.h"
#include "support/pictures.h"
#include "support/programa_aparte.h"
#include "support/proxy_backend.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/orden_form_estado.h"
#include "widgets/ordenes/calendario_fecha_entrega.h"
#include "widgets/ordenes/seccion_bultos.h"
#include "widgets/ordenes/seccion_cliente.h"
#include "widgets/ordenes/seccion_estado.h"
#include "widgets/ordenes/seccion_fecha_entrega.h"
#include "widgets/ordenes/seccion_pago.h"
#include "widgets/ordenes/seccion_recogida_sucursal.h"
#include "widgets/ordenes/seccion_repartidor.h"
#include "widgets/repartidor/ordenes_repartidor_model.h"
#include "widgets/shared_layout.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryFile>

using namespace OrdenFormDriver;

namespace {

// ---- The desktop program (child) --------------------------------------------------------------------------

// Types `texto` into a text box as a user would, over what it held.
void escribirEn(QPlainTextEdit *campo, const QString &texto) {
    campo->setFocus();
    campo->selectAll();
    QTest::keyClick(campo, Qt::Key_Backspace);
    QTest::keyClicks(campo, texto);
}

// One administrator at the desktop form: the orders table, and the edit page opened from an order's row.
class Editor {
public:
    explicit Editor(AppHarness &app, OrdenesTableScreen *mesa)
        : m_app(app)
        , m_mesa(mesa) {}

    // Runs one command; answers the line the test reads.
    QString ejecutar(const QString &orden) {
        const QString verbo = orden.section(QLatin1Char(' '), 0, 0);
        const QString resto = orden.section(QLatin1Char(' '), 1);
        if (verbo == QLatin1String("abrir"))
            return abrir(resto);
        if (verbo == QLatin1String("marcar"))
            return marcar(resto);
        if (verbo == QLatin1String("cargas"))
            return cargas(resto.toInt());
        if (verbo == QLatin1String("lote"))
            return lote(resto);
        if (verbo == QLatin1String("eliminar"))
            return eliminarFila(resto);
        if (verbo == QLatin1String("confirmar"))
            return decir([] {
                (void)Probe::answer({{QStringLiteral("Confirmar Eliminación"), QStringLiteral("Eliminar")}});
            });
        if (!m_page)
            return QStringLiteral("error no hay página de edición");
        if (verbo == QLatin1String("notas"))
            escribirEn(m_page->findChild<QPlainTextEdit *>(QStringLiteral("campoNotas")), resto);
        else if (verbo == QLatin1String("notaspago"))
            escribirEn(m_page->seccionPago()->notasPago(), resto);
        else if (verbo == QLatin1String("peso"))
            escribir(m_page->seccionBultos()->peso(), resto);
        else if (verbo == QLatin1String("precio"))
            escribir(m_page->seccionPago()->precio(), resto);
        else if (verbo == QLatin1String("monto"))
            escribir(m_page->seccionPago()->monto(), resto);
        else if (verbo == QLatin1String("repartidor"))
            return repartidor(resto);
        else if (verbo == QLatin1String("sucursal"))
            return sucursal();
        else if (verbo == QLatin1String("estado"))
            return elegirEnLista(m_page->seccionEstado()->lista(), resto) ? QStringLiteral("hecho")
                                                                          : QStringLiteral("error sin ") + resto;
        else if (verbo == QLatin1String("emisor"))
            return emisor(resto);
        else if (verbo == QLatin1String("fecha"))
            return fecha(resto.toInt());
        else if (verbo == QLatin1String("guardar"))
            return guardar();
        else
            return QStringLiteral("error orden desconocida: ") + orden;
        return QStringLiteral("hecho");
    }

private:
    QString abrir(const QString &id) {
        if (!m_mesa) {
            // No table of its own (it would mark late orders itself): the page as the table opens it.
            QJsonObject fila;
            try {
                fila = runTask(supabase()
                                   .from(QStringLiteral("ordenes"))
                                   .select(QStringLiteral("*"))
                                   .eq(QStringLiteral("id"), id)
                                   .single());
            } catch (const std::exception &) {
                return QStringLiteral("error no se leyó la orden");
            }
            m_app.navigator()->push(
                new SharedLayout(PageRegistry::createForOrden(OrdenPageId::EditarOrdenScreen, Orden::fromJson(fila)),
                                 QStringLiteral("ordenes")));
        } else {
            rig::Tabla tabla{m_mesa};
            if (!QTest::qWaitFor([&] { return tabla.filaDe(id) >= 0; }, kEsperaLarga))
                return QStringLiteral("error la tabla no muestra la orden");
            if (!tabla.pulsarAccion(id, OrdenesTabla::AccionFila::Editar))
                return QStringLiteral("error la fila no ofrece editar");
        }
        const bool lista = QTest::qWaitFor(
            [this] {
                m_page = m_app.window()->findChild<EditarOrdenScreen *>();
                return m_page && m_page->isVisible() && !m_page->estado()->cargando;
            },
            kEsperaLarga);
        return lista ? QStringLiteral("abierta") : QStringLiteral("error la página no terminó de cargar");
    }

    // Ticks the order's row with every order shown: "marcada\t<loads so far>\t<its state tag>".
    QString marcar(const QString &id) {
        rig::Tabla tabla{m_mesa};
        if (auto *todas = tabla.chip(QStringLiteral("chipEstado_TODAS")); todas && !todas->isChecked())
            tabla.tocar(QStringLiteral("chipEstado_TODAS"));
        if (!QTest::qWaitFor([&] { return tabla.filaDe(id) >= 0; }, kEsperaLarga) || !tabla.marcar(id) ||
            !m_mesa->modelo()->estaSeleccionada(id))
            return QStringLiteral("error la fila no se marcó");
        return QStringLiteral("marcada\t%1\t%2").arg(m_mesa->cargasEjecutadas()).arg(etiqueta(id));
    }

    // Once the table has loaded again after `n` loads: "cargada\t<its state tag of every ticked order>".
    QString cargas(int n) {
        if (!QTest::qWaitFor([&] { return m_mesa->cargasEjecutadas() > n && !m_mesa->cargando(); }, kEsperaLarga))
            return QStringLiteral("error la tabla no volvió a cargar");
        QStringList etiquetas;
        for (const QString &id : m_mesa->modelo()->seleccion())
            etiquetas << etiqueta(id);
        return QStringLiteral("cargada\t") + etiquetas.join(QLatin1Char(';'));
    }

    QString etiqueta(const QString &id) const {
        const Orden *orden = m_mesa->modelo()->ordenPorId(id);
        return orden ? OrdenesTabla::etiquetaDe(*orden, m_mesa->modelo()->ahora()).texto : QStringLiteral("?");
    }

    // Runs a bulk action over the ticked orders as a user would ("estado X", "repartidor NOMBRE", "fecha DIAS",
    // "eliminar"): "dicho\t<its closing message>\t<red: 1>".
    QString lote(const QString &accion) {
        const QString que = accion.section(QLatin1Char(' '), 0, 0);
        const QString valor = accion.section(QLatin1Char(' '), 1);
        if (que == QLatin1String("estado")) {
            m_mesa->_seleccionarAccion(OrdenesTableScreen::AccionEstado);
            QDialog *d = nullptr;
            if (!QTest::qWaitFor(
                    [&] {
                        d = Ui::dialog(QStringLiteral("Seleccionar Estado"));
                        return d || (d = Ui::dialog(QStringLiteral("Seleccionar Estado (Recogida)")));
                    },
                    kEsperaLarga))
                return QStringLiteral("error sin selector de estado");
            auto *opcion = d->findChild<QAbstractButton *>(QStringLiteral("opcionEstado_") + valor);
            if (!opcion)
                return QStringLiteral("error sin ") + valor;
            tocar(opcion);
        } else if (que == QLatin1String("repartidor")) {
            m_mesa->_seleccionarAccion(OrdenesTableScreen::AccionRepartidor);
            QDialog *d = nullptr;
            if (!QTest::qWaitFor(
                    [&] {
                        d = Ui::dialog(QStringLiteral("Seleccionar Repartidor"));
                        return d || (d = Ui::dialog(QStringLiteral("Seleccionar Recolector")));
                    },
                    kEsperaLarga))
                return QStringLiteral("error sin selector de repartidor");
            QAbstractButton *tarjeta = nullptr;
            for (ElidedLabel *l : d->findChildren<ElidedLabel *>())
                if (l->text() == valor)
                    tarjeta = qobject_cast<QAbstractButton *>(l->parentWidget());
            if (!tarjeta)
                return QStringLiteral("error sin ") + valor;
            tocar(tarjeta);
        } else if (que == QLatin1String("fecha")) {
            m_mesa->_seleccionarAccion(OrdenesTableScreen::AccionFecha);
            CalendarioFechaEntrega *cal = nullptr;
            if (!QTest::qWaitFor(
                    [&] {
                        cal = qobject_cast<CalendarioFechaEntrega *>(
                            Ui::dialog(QStringLiteral("Seleccionar Fecha de Entrega")));
                        return cal || (cal = qobject_cast<CalendarioFechaEntrega *>(
                                           Ui::dialog(QStringLiteral("Seleccionar Fecha de Recogida"))));
                    },
                    kEsperaLarga))
                return QStringLiteral("error sin calendario");
            const QDate dia = QDate::currentDate().addDays(valor.toInt());
            while (cal->calendario()->cellRect(dia).isEmpty())
                cal->calendario()->nextPage();
            QTest::mouseClick(cal->calendario(), Qt::LeftButton, {}, cal->calendario()->cellRect(dia).center());
            if (!Ui::click(cal, QStringLiteral("Seleccionar")))
                return QStringLiteral("error sin botón Seleccionar");
        } else {
            m_mesa->_seleccionarAccion(OrdenesTableScreen::AccionEliminar);
        }
        if (!QTest::qWaitFor([&] { return m_mesa->findChild<QAbstractButton *>("ejecutarAccion")->isEnabled(); },
                             kEsperaLarga) ||
            (que != QLatin1String("eliminar") && !QTest::qWaitFor(
                                                     [&] {
                                                         return m_mesa->estadoSeleccionado() ||
                                                                m_mesa->personaSeleccionada() ||
                                                                m_mesa->fechaSeleccionada();
                                                     },
                                                     kEsperaLarga)))
            return QStringLiteral("error la acción no quedó elegida");
        return decir([&] {
            const qsizetype antes = Ui::snackMark();
            tocar(m_mesa->findChild<QAbstractButton *>("ejecutarAccion"));
            if (que != QLatin1String("eliminar"))
                return;
            // Its question, unless nothing was left to delete.
            const QString titulo = QStringLiteral("Eliminar órdenes");
            // If neither comes, the sentence read afterwards tells what happened instead.
            if (!QTest::qWaitFor(
                    [&] {
                        return Ui::dialog(titulo) ||
                               Ui::newestSnackSince(antes).startsWith(QStringLiteral("No hay órdenes"));
                    },
                    kEsperaLarga))
                return;
            if (Ui::dialog(titulo))
                (void)Probe::answer({{titulo, QStringLiteral("Eliminar")}});
        });
    }

    // Presses the delete button of the order's row and leaves its question open: "preguntada".
    QString eliminarFila(const QString &id) {
        rig::Tabla tabla{m_mesa};
        if (!QTest::qWaitFor([&] { return tabla.filaDe(id) >= 0; }, kEsperaLarga) ||
            !tabla.pulsarAccion(id, OrdenesTabla::AccionFila::Eliminar))
            return QStringLiteral("error la fila no ofrece eliminar");
        return QTest::qWaitFor([] { return Ui::dialog(QStringLiteral("Confirmar Eliminación")) != nullptr; },
                               kEsperaLarga)
                   ? QStringLiteral("preguntada")
                   : QStringLiteral("error sin pregunta");
    }

    // Does what the user does, then waits for the message the table closes it with: "dicho" and, for every message
    // said meanwhile, its text and whether it was red ("1") or not ("0").
    QString decir(const std::function<void()> &hacer) {
        for (SnackBar *bar : SnackBar::inLine(m_app.window()))
            bar->dismiss();
        const qsizetype marca = Ui::snackMark();
        const int antes = m_mesa->cargasEjecutadas();
        hacer();
        // A run and a delete reload before their closing message; a selection with nothing left to change ends
        // at once.
        const auto cierre = [&] {
            const QString dicho = Ui::newestSnackSince(marca);
            return (dicho.startsWith(QStringLiteral("No hay órdenes")) ||
                    (!dicho.isEmpty() && m_mesa->cargasEjecutadas() > antes)) &&
                   !m_mesa->cargando();
        };
        if (!QTest::qWaitFor(cierre, kEsperaLarga))
            return QStringLiteral("error no dijo nada: ") + Ui::snacksSince(marca).join(QStringLiteral(" | "));
        QStringList linea{QStringLiteral("dicho")};
        for (const QString &dicho : Ui::snacksSince(marca)) {
            const Ui::SnackSaid como = Ui::snackSaid(marca, dicho);
            linea << QString(dicho).replace(QLatin1Char('\n'), QLatin1Char(' '))
                  << (como.kind == SnackKind::Error || como.background == Palette::kRojoError ? QStringLiteral("1")
                                                                                              : QStringLiteral("0"));
        }
        return linea.join(QLatin1Char('\t'));
    }

    QString repartidor(const QString &nombre) {
        if (!m_page->seccionRepartidor()->manual()->isChecked())
            tocar(m_page->seccionRepartidor()->manual());
        return elegirEnLista(m_page->seccionRepartidor()->lista(), nombre) ? QStringLiteral("hecho")
                                                                           : QStringLiteral("error sin ") + nombre;
    }

    // Turns the branch pickup on; the page takes the company's main branch.
    QString sucursal() {
        tocar(m_page->seccionSucursal()->fila()->interruptor());
        const bool elegida = QTest::qWaitFor(
            [this] { return m_page->estado()->recogerEnSucursal && m_page->estado()->sucursalId; }, kEsperaLarga);
        return elegida ? QStringLiteral("hecho") : QStringLiteral("error sin sucursal");
    }

    QString emisor(const QString &nombre) {
        tocar(m_page->findChild<QAbstractButton *>(QStringLiteral("emisorQuitar")));
        SelectorCliente *selector = m_page->seccionEmisor()->selector();
        escribir(selector->busqueda(), nombre);
        return elegir(selector, nombre) ? QStringLiteral("hecho") : QStringLiteral("error sin ") + nombre;
    }

    // The day `dias` from today, through the calendar.
    QString fecha(int dias) {
        const std::optional<QDateTime> antes = m_page->estado()->fechaEntrega;
        tocar(m_page->seccionFecha()->campo());
        CalendarioFechaEntrega *cal = nullptr;
        const bool abierto = QTest::qWaitFor(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<CalendarioFechaEntrega *>(w); d && d->isVisible())
                        cal = d;
                return cal != nullptr;
            },
            kEsperaLarga);
        if (!abierto)
            return QStringLiteral("error sin calendario");
        const QDate dia = QDate::currentDate().addDays(dias);
        while (cal->calendario()->cellRect(dia).isEmpty())
            cal->calendario()->nextPage();
        QTest::mouseClick(cal->calendario(), Qt::LeftButton, {}, cal->calendario()->cellRect(dia).center());
        if (!Ui::click(cal, QStringLiteral("Seleccionar")))
            return QStringLiteral("error sin botón Seleccionar");
        const bool elegida =
            QTest::qWaitFor([&] { return m_page && m_page->estado()->fechaEntrega != antes; }, kEsperaLarga);
        return elegida ? QStringLiteral("hecho") : QStringLiteral("error la fecha no cambió");
    }

    // "guardada\t<message>", or "detenida\t<message>\t<state shown>\t<courier shown>\t<price shown>".
    QString guardar() {
        for (SnackBar *bar : SnackBar::inLine(m_app.window()))
            bar->dismiss();
        QPointer<EditarOrdenScreen> pagina = m_page;
        QSignalSpy detenida(pagina.data(), &EditarOrdenScreen::guardadoDetenido);
        const qsizetype marca = Ui::snackMark();
        tocar(pagina->botonGuardar());
        const bool termino = QTest::qWaitFor(
            [&] { return !pagina || (!detenida.isEmpty() && !pagina->estado()->cargando); }, kEsperaLarga);
        if (!termino)
            return QStringLiteral("error el guardado no terminó");
        // Every save says how it went; by the time the page has gone, its message may have gone too.
        if (!QTest::qWaitFor([&] { return !Ui::newestSnackSince(marca).isEmpty(); }, kEsperaLarga))
            return QStringLiteral("error el guardado no dijo nada");
        const QString mensaje = Ui::newestSnackSince(marca);
        if (!pagina)
            return QStringLiteral("guardada\t") + mensaje;
        Pictures::keep(m_app.window(), QStringLiteral("edicion_detenida"));
        QStringList linea{QStringLiteral("detenida"), mensaje, pagina->seccionEstado()->lista()->currentText()};
        linea << (pagina->seccionRepartidor() ? pagina->seccionRepartidor()->lista()->currentText() : QString())
              << (pagina->seccionPago() ? pagina->seccionPago()->precio()->text() : QString());
        return linea.join(QLatin1Char('\t'));
    }

    AppHarness &m_app;
    OrdenesTableScreen *m_mesa;
    QPointer<EditarOrdenScreen> m_page;
};

// "--editor EMAIL PASSWORD": an administrator signs in on the desktop form and opens the orders table; once its
// channel joined and its first load ended it says "lista", then runs each line it reads (Editor::ejecutar) and
// says its answer. On "fin" (or the end of its input) it waits for what it started, says "fin" and ends with 0.
// "--editor-solo EMAIL PASSWORD" is the same administrator without the orders table: only the edit page.
// "--mesa-retenida EMAIL PASSWORD" opens the table and says "lista" at once: its first load may be held on its way
// (its backend reached through the test's proxy, which passes no realtime on).
int runEditor(const QStringList &args, const QString &modo) {
    if (!Aparte::entrarEnEscritorio(args.value(0), args.value(1)))
        return 1;
    AppHarness app;
    app.window()->resize(1600, 900);
    OrdenesTableScreen *mesa = nullptr;
    if (modo == QLatin1String("--editor")) {
        mesa = Aparte::mesaEnVivo(app);
        if (!mesa)
            return 1;
    } else if (modo == QLatin1String("--mesa-retenida")) {
        mesa = new OrdenesTableScreen;
        app.start(mesa);
    } else {
        auto *inicio = new QWidget;
        app.start(inicio);
    }
    Aparte::decir(QStringLiteral("lista"));

    Editor editor(app, mesa);
    return Aparte::atenderHastaFin([&editor](const QString &orden) { Aparte::decir(editor.ejecutar(orden)); },
                                   QStringLiteral("el cliente no terminó"));
}

// ---- The test (this process: the phone) --------------------------------------------------------------------

// An administrator's desktop program, and what it answered.
class EditorAparte : public ProgramaAparte {
public:
    // Starts it for `admin`; true once its table is live.
    [[nodiscard]] bool abrir(const TestBackend::User &admin, bool conMesa = true) {
        return iniciar(
            {conMesa ? QStringLiteral("--editor") : QStringLiteral("--editor-solo"), admin.email, admin.password},
            QStringLiteral("lista"), 3 * kEsperaLarga);
    }

    // Starts it for `admin` with its backend reached at `url` (a proxy of the test's) and its table opening; true
    // once the table started, its first load under way.
    [[nodiscard]] bool abrirMesaPor(const TestBackend::User &admin, const QString &url) {
        // The backend's address file with the proxy's address, for the program started now.
        const QByteArray antes = qgetenv("QUENZAR_BACKEND_ENV");
        QFile original(QString::fromLocal8Bit(antes));
        if (!original.open(QIODevice::ReadOnly) || !m_direccion.open())
            return false;
        for (const QByteArray &linea : original.readAll().split('\n'))
            m_direccion.write(linea.startsWith("QUENZAR_BACKEND_URL=") ? "QUENZAR_BACKEND_URL=" + url.toUtf8() + '\n'
                                                                       : linea + '\n');
        m_direccion.flush();
        qputenv("QUENZAR_BACKEND_ENV", m_direccion.fileName().toLocal8Bit());
        const bool iniciado = iniciar({QStringLiteral("--mesa-retenida"), admin.email, admin.password},
                                      QStringLiteral("lista"), 3 * kEsperaLarga);
        qputenv("QUENZAR_BACKEND_ENV", antes);
        return iniciado;
    }

    // Sends one command and answers its reply (empty when none came). A command's own waits are bounded by
    // kEsperaLarga each (opening the page takes two of them).
    QString pedir(const QString &orden) {
        enviar(orden);
        return siguiente(3 * kEsperaLarga);
    }

private:
    QTemporaryFile m_direccion;
};

const QString kCola = QStringLiteral(" mientras la editabas; se muestra como está ahora.");

} // namespace

class TestEdicionEnDosFormas : public QObject {
    Q_OBJECT

    CourierDevice *device = nullptr;
    CourierFixture fx;
    FakeImagePicker *picker = nullptr;
    QString emisorId;
    QString destinatarioId;

    // A shipment of the company for the courier, with a sender and a recipient the edit page finds, a price and a
    // planned day; `columnas` over those.
    QString envio(const QVariantMap &columnas = {}) {
        QVariantMap fila{{"emisor_id", emisorId},
                         {"emisor_nombre", "Ana Emisora"},
                         {"destinatario_id", destinatarioId},
                         {"destinatario_nombre", "Luis Destino"},
                         {"direccion_destino", "Calle 1"},
                         {"telefono_destinatario", "+5352345678"},
                         {"provincia_destino", "Granma"},
                         {"municipio_destino", "Bayamo"},
                         {"precio_total_envio", 30},
                         {"moneda_precio_total_envio", "USD"},
                         {"monto_cobrar", 30},
                         {"moneda", "USD"},
                         {"fecha_entrega", rig::dentroDe(2 * 24 * 3600)}};
        for (auto it = columnas.cbegin(); it != columnas.cend(); ++it)
            fila.insert(it.key(), it.value());
        return fx.insertOrder(fila);
    }

    // The courier delivers the order from his board, as a finger would.
    void repartidorEntrega(AppHarness &app, const QString &id) {
        RepartidorMobileScreen *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto() && CourierUi::cardAction(board, id) == "Marcar Entregado",
                                 kEsperaLarga);
        QVERIFY(CourierUi::tapCardAction(board, id));
        QVERIFY(Probe::answer({{QStringLiteral("Confirmar Entrega"), QStringLiteral("Confirmar")}}));
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()), QStringLiteral("✅ Orden entregada exitosamente"),
                                  kEsperaLarga);
    }

    // The courier starts the order from its detail.
    void repartidorInicia(AppHarness &app, const QString &id) {
        const CourierUi::DetalleAbierto detalle = CourierUi::openDetail(app, fx.orden(id));
        QVERIFY(Probe::pressWhenEnabled(detalle.page, QStringLiteral("Iniciar Reparto")));
        QVERIFY(Probe::answer({{QStringLiteral("Iniciar Reparto"), QStringLiteral("Confirmar")}}));
        QTRY_COMPARE_WITH_TIMEOUT(fx.row(id).value("estado").toString(), QStringLiteral("EN REPARTO"), kEsperaLarga);
    }

    // At the door the courier confirms the payment ("Confirmar Cobro") and then stops short of the delivery.
    void repartidorCobra(AppHarness &app, const QString &id) {
        const CourierUi::DetalleAbierto detalle = CourierUi::openDetail(app, fx.orden(id));
        QVERIFY(Probe::pressWhenEnabled(detalle.page, QStringLiteral("Marcar Entregado")));
        QVERIFY(Probe::answer({{QStringLiteral("Confirmar Cobro"), QStringLiteral("Sí, Confirmar")},
                               {QStringLiteral("Confirmar Entrega"), QStringLiteral("Cancelar")}}));
        QTRY_VERIFY_WITH_TIMEOUT(fx.row(id).value("pagado").toBool(), kEsperaLarga);
    }

    // The collector, signed in on this phone, marks the pickup collected from his board.
    void recolectorRecoge(AppHarness &app, const TestBackend::User &recolector, const QString &id) {
        QVERIFY(signInClient(recolector.email, recolector.password));
        device->attach();
        RepartidorMobileScreen *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto() && CourierUi::cardAction(board, id) == "Marcar Recogido",
                                 kEsperaLarga);
        QVERIFY(CourierUi::tapCardAction(board, id));
        QVERIFY(Probe::answer({{QStringLiteral("Marcar Recogido"), QStringLiteral("Confirmar")}}));
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()), QStringLiteral("✅ Orden marcada como \"Recogido\""),
                                  kEsperaLarga);
    }

    // The collector, signed in on this phone, sets out for the pickup from his board; and, with `recoge`, collects
    // it.
    void recolectorSale(AppHarness &app, const TestBackend::User &recolector, const QString &id, bool recoge) {
        QVERIFY(signInClient(recolector.email, recolector.password));
        device->attach();
        RepartidorMobileScreen *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto() && CourierUi::cardAction(board, id) == "En Camino",
                                 kEsperaLarga);
        QVERIFY(CourierUi::tapCardAction(board, id));
        QVERIFY(Probe::answer({{QStringLiteral("Marcar En Camino"), QStringLiteral("Confirmar")}}));
        QTRY_VERIFY_WITH_TIMEOUT(CourierUi::cardAction(board, id) == "Marcar Recogido", kEsperaLarga);
        QCOMPARE(fx.row(id).value("estado").toString(), QStringLiteral("EN CAMINO"));
        if (!recoge)
            return;
        QVERIFY(CourierUi::tapCardAction(board, id));
        QVERIFY(Probe::answer({{QStringLiteral("Marcar Recogido"), QStringLiteral("Confirmar")}}));
        QTRY_COMPARE_WITH_TIMEOUT(fx.row(id).value("estado").toString(), QStringLiteral("RECOGIDO"), kEsperaLarga);
    }

    // Without a connection the courier takes the proof photo and delivers; the phone comes back and its queue
    // brings the photo and the delivery in.
    void llegaLaPrueba(AppHarness &app, const QString &id) {
        QVERIFY(
            fx.backend.exec("update configuracion_envios set foto_entrega_obligatoria = true where tenant_id = ?::uuid",
                            {fx.company.id}));
        const CourierUi::DetalleAbierto detalle = CourierUi::openDetail(app, fx.orden(id));
        device->setOnline(false);
        QVERIFY(Probe::pressWhenEnabled(detalle.page, QStringLiteral("Marcar Entregado")));
        QVERIFY(Probe::answer({{QStringLiteral("No se puede entregar"), QStringLiteral("Tomar Foto")}}));
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()), QStringLiteral("✅ Foto guardada (modo offline)"),
                                  kEsperaLarga);
        QVERIFY(Probe::pressWhenEnabled(detalle.page, QStringLiteral("Marcar Entregado")));
        QVERIFY(Probe::answer({{QStringLiteral("Confirmar Entrega"), QStringLiteral("Confirmar")}}));
        QTRY_VERIFY_WITH_TIMEOUT(detalle.result->has_value(), kEsperaLarga);
        QCOMPARE(Probe::queued(id).size(), 2);
        device->setOnline(true);
        QTRY_VERIFY_WITH_TIMEOUT(Probe::queued(id).isEmpty(), kEsperaLarga);
    }

    // A write of the orders table's own (the late marking, the departure-day move) that `marca` names, for a proxy
    // to hold between the table's read and its write.
    static std::function<bool(const RecordedRequest &)> escrituraCon(const QByteArray &marca) {
        return [marca](const RecordedRequest &r) {
            return r.method == "POST" && r.path() == "/rest/v1/rpc/actualizar_orden_sin_pisar" &&
                   r.body.contains(marca);
        };
    }

    // The orders table on the desktop form, in this process, of an administrator whose backend is reached through
    // `proxy` (null when he could not sign in). The test sets the phone form back at its end.
    OrdenesTableScreen *mesaTrasElProxy(AppHarness &app, const ProxyBackend &proxy) {
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        const TestBackend::User admin = fx.backend.createUser(fx.company, Rol::Administrador);
        if (!signInClient(admin.email, admin.password))
            return nullptr;
        setAppForm(AppForm::Desktop);
        auto *mesa = new OrdenesTableScreen;
        app.start(mesa);
        return mesa;
    }

    // Neither the claim of a late notice nor a message to the sender saying the order is late.
    void nadieAvisoDeAtraso(const QString &id) {
        QVERIFY(fx.backend.query(QStringLiteral("select 1 from atrasos_avisados where orden_id = ?::uuid"), {id})
                    .isEmpty());
        for (const QString &funcion : {QStringLiteral("send-order-email"), QStringLiteral("send-order-whatsapp")})
            for (const QJsonObject &llamada : fx.backend.functionRequests(funcion, fx.company.id))
                QVERIFY2(llamada.value("payload").toObject().value("orden").toObject().value("estado").toString() !=
                             EstadoOrden::Atrasado,
                         qPrintable(funcion + QStringLiteral(" told the sender the order was late")));
    }

    // Another administrator, in a program of his own, makes `cambio` on the order's edit page and saves it. His
    // program has no orders table: nothing here rests on it, and a live table is most of a program's start.
    void otroAdministrador(const QString &id, const QString &cambio) {
        EditorAparte otro;
        QVERIFY2(otro.abrir(fx.backend.createUser(fx.company, Rol::Administrador), false), qPrintable(otro.todo()));
        QCOMPARE(otro.pedir(QStringLiteral("abrir ") + id), QStringLiteral("abierta"));
        QCOMPARE(otro.pedir(cambio), QStringLiteral("hecho"));
        const QString guardado = otro.pedir(QStringLiteral("guardar"));
        QVERIFY2(guardado.startsWith(QStringLiteral("guardada\t")), qPrintable(otro.todo()));
        QVERIFY2(otro.cerrar(), qPrintable(otro.todo()));
    }

private Q_SLOTS:
    void initTestCase() {
        setAppForm(AppForm::Phone);
        device = new CourierDevice;
    }

    void init() {
        CourierUi::installPhoneFakes();
        picker = FakeImagePicker::install();
        QImage foto(800, 600, QImage::Format_RGB32);
        foto.fill(QColor(0x60, 0x90, 0x40));
        picker->picture = foto;
        QString problema;
        QVERIFY2(freshBackendClient(&problema), qPrintable(problema));
        device->attach();
        device->setOnline(true);
        QVERIFY(fx.create({{"foto_entrega_obligatoria", false}, {"calculo_automatico_por_libras", false}}));
        emisorId = fx.insertSender(QStringLiteral("Ana Emisora"), QStringLiteral("ana@emisora.example"));
        fx.insertSender(QStringLiteral("Bruno Otro"), QStringLiteral("bruno@emisora.example"));
        destinatarioId =
            fx.backend
                .query("insert into destinatarios (tenant_id, nombre, telefono, direccion, provincia, municipio) "
                       "values (?::uuid, 'Luis Destino', '+5352345678', 'Calle 1', 'Granma', 'Bayamo') "
                       "returning id::text",
                       {fx.company.id})
                .value(0)
                .value("id")
                .toString();
        QVERIFY(!emisorId.isEmpty() && !destinatarioId.isEmpty());
        fx.otherCourier(QStringLiteral("Beto Segundo"));
        fx.otherCourier(QStringLiteral("Ciro Tercero"));
    }

    void cleanup() {
        device->setOnline(true);
        // A desktop table's test that stopped short leaves the form as it set it.
        setAppForm(AppForm::Phone);
    }

    // One row per meeting: who writes the order while the edit page is open, what the page's user changes, and
    // whether the save goes through (only its own change is written: `propias` are the only columns that differ
    // from the row as the other side left it) or stops with the sentence, the row as the other side left it, the
    // page showing the order as it now stands; a second save of the same change then goes through.
    void unaEdicionNoDeshaceLoDeOtros_data() {
        QTest::addColumn<QString>("otro");
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<QStringList>("propias");
        QTest::addColumn<QString>("frase");  // empty: the save goes through; "%1": the order's number
        QTest::addColumn<QString>("estado"); // the state after the same change saved again, if not the other's
        const QStringList fecha{"fecha_entrega", "fecha_estimada_entrega"};
        const QStringList monto{"monto_cobrar"};
        QTest::newRow("the courier delivers; notes")
            << "entrega"
            << "notas Llamar antes de llegar" << QStringList{"notas"} << QString() << QString();
        QTest::newRow("the courier delivers; date")
            << "entrega"
            << "fecha 3" << fecha << "El repartidor marcó la orden #%1 como entregada" + kCola << QString();
        QTest::newRow("the courier delivers; courier")
            << "entrega"
            << "repartidor Ciro Tercero" << QStringList{"repartidor_nombre"}
            << "El repartidor marcó la orden #%1 como entregada" + kCola << QString();
        QTest::newRow("the courier starts it; state")
            << "inicio"
            << "estado POR ENVIAR" << QStringList{"estado"} << "La orden #%1 salió a reparto" + kCola << "POR ENVIAR";
        QTest::newRow("the courier starts it; branch pickup")
            << "inicio"
            << "sucursal" << QStringList{"recoger_en_sucursal", "sucursal_id"} << "La orden #%1 salió a reparto" + kCola
            << QString();
        QTest::newRow("the courier confirms the payment; price")
            << "cobro"
            << "precio 50" << QStringList{"precio_total_envio", "moneda_precio_total_envio"}
            << "El repartidor registró el cobro de la orden #%1" + kCola << QString();
        QTest::newRow("the courier starts it; courier") << "inicio"
                                                        << "repartidor Ciro Tercero" << QStringList{"repartidor_nombre"}
                                                        << "La orden #%1 salió a reparto" + kCola << QString();
        QTest::newRow("the courier confirms the payment; amount to collect")
            << "cobro"
            << "monto 45" << monto << "El repartidor registró el cobro de la orden #%1" + kCola << QString();
        QTest::newRow("the courier confirms the payment; notes")
            << "cobro"
            << "notas Dejar con el vecino" << QStringList{"notas"} << QString() << QString();
        QTest::newRow("the collector collects; sender")
            << "recogida"
            << "emisor Bruno Otro"
            << QStringList{"emisor_id",         "emisor_nombre",    "direccion_destino", "telefono_destinatario",
                           "provincia_destino", "municipio_destino"}
            << QString() << QString();
        QTest::newRow("the collector collects; date")
            << "recogida"
            << "fecha 3" << fecha << "El recolector marcó la orden #%1 como recogida" + kCola << QString();
        QTest::newRow("the proof photo and the delivery arrive; weight")
            << "prueba"
            << "peso 4.5" << QStringList{"peso"} << QString() << QString();
        QTest::newRow("another administrator changes the courier; notes")
            << "repartidor Beto Segundo"
            << "notas Con cuidado" << QStringList{"notas"} << QString() << QString();
        QTest::newRow("another administrator changes the courier; courier")
            << "repartidor Beto Segundo"
            << "repartidor Ciro Tercero" << QStringList{"repartidor_nombre"}
            << "La orden #%1 se asignó a Beto Segundo" + kCola << QString();
        QTest::newRow("another administrator changes the price; payment note")
            << "precio 45"
            << "notaspago Paga en la puerta" << QStringList{"notas_pago"} << QString() << QString();
        QTest::newRow("another administrator changes the price; price")
            << "precio 45"
            << "precio 50" << QStringList{"precio_total_envio", "moneda_precio_total_envio", "monto_cobrar", "moneda"}
            << "Otro usuario cambió el precio de la orden #%1" + kCola << QString();
        QTest::newRow("another administrator changes the date; courier")
            << "fecha 9"
            << "repartidor Ciro Tercero" << QStringList{"repartidor_nombre"} << QString() << QString();
        QTest::newRow("another administrator changes the date; date")
            << "fecha 9"
            << "fecha 3" << fecha << "Otro usuario cambió la fecha de entrega de la orden #%1" + kCola << QString();
        QTest::newRow("the table marks it late; courier")
            << "atraso"
            << "repartidor Ciro Tercero" << QStringList{"repartidor_nombre"}
            << "La orden #%1 se marcó como atrasada" + kCola << QString();
        // A new date ahead takes the order out of its lateness, on this page as in the table's bulk change.
        QTest::newRow("the table marks it late; date")
            << "atraso"
            << "fecha 3" << fecha << "La orden #%1 se marcó como atrasada" + kCola << "POR ENVIAR";
    }
    void unaEdicionNoDeshaceLoDeOtros() {
        QFETCH(QString, otro);
        QFETCH(QString, cambio);
        QFETCH(QStringList, propias);
        QFETCH(QString, frase);
        QFETCH(QString, estado);

        TestBackend::User recolector;
        QString id;
        if (otro == QLatin1String("recogida")) {
            recolector = fx.otherCourier(QStringLiteral("Rosa Recolectora"), {{"tipo_repartidor", "RECOLECTOR"}});
            id = fx.insertOrder({{"tipo_orden", "RECOGIDA"},
                                 {"estado", "EN CAMINO"},
                                 {"repartidor_nombre", recolector.nombre},
                                 {"emisor_id", emisorId},
                                 {"emisor_nombre", "Ana Emisora"},
                                 {"fecha_entrega", rig::dentroDe(2 * 24 * 3600)}});
        } else if (otro == QLatin1String("atraso") || otro == QLatin1String("inicio")) {
            id = envio({{"estado", "EN TRANSITO"}, {"fecha_estimada_entrega", rig::dentroDe(3600)}});
        } else if (otro == QLatin1String("cobro")) {
            id = envio({{"requiere_pago", true}});
        } else {
            id = envio();
        }
        QVERIFY(!id.isEmpty());
        if (cambio == QLatin1String("sucursal"))
            QVERIFY(!fx.insertBranch({{"nombre", "Sucursal Centro"}, {"direccion", "Calle 5"}, {"es_principal", true}})
                         .isEmpty());

        EditorAparte editor;
        QVERIFY2(editor.abrir(fx.backend.createUser(fx.company, Rol::Administrador)), qPrintable(editor.todo()));
        QCOMPARE(editor.pedir(QStringLiteral("abrir ") + id), QStringLiteral("abierta"));

        // The other side writes the order while the page holds what it read.
        const QJsonObject antes = fx.row(id);
        AppHarness app;
        if (otro == QLatin1String("entrega")) {
            repartidorEntrega(app, id);
            QCOMPARE(fx.row(id).value("estado").toString(), QStringLiteral("ENTREGADO"));
        } else if (otro == QLatin1String("recogida")) {
            recolectorRecoge(app, recolector, id);
            QCOMPARE(fx.row(id).value("estado").toString(), QStringLiteral("RECOGIDO"));
        } else if (otro == QLatin1String("prueba")) {
            llegaLaPrueba(app, id);
            QCOMPARE(fx.row(id).value("estado").toString(), QStringLiteral("ENTREGADO"));
            QVERIFY(!fx.row(id).value("foto_entrega").toString().isEmpty());
        } else if (otro == QLatin1String("inicio")) {
            repartidorInicia(app, id);
        } else if (otro == QLatin1String("cobro")) {
            repartidorCobra(app, id);
            QCOMPARE(fx.row(id).value("estado").toString(), QStringLiteral("EN REPARTO"));
        } else if (otro == QLatin1String("atraso")) {
            // The moment passes; the change reaches the table under the edit page, which marks the order late.
            fx.update(id, {{"fecha_estimada_entrega", rig::dentroDe(-3600)}});
            QTRY_COMPARE_WITH_TIMEOUT(fx.row(id).value("estado").toString(), QStringLiteral("ATRASADO"), kEsperaLarga);
        } else {
            otroAdministrador(id, otro);
        }
        if (QTest::currentTestFailed())
            return;
        const QJsonObject otraParte = fx.row(id);
        QVERIFY(otraParte != antes);

        QCOMPARE(editor.pedir(cambio), QStringLiteral("hecho"));
        const QStringList guardado = editor.pedir(QStringLiteral("guardar")).split(QLatin1Char('\t'));
        const QJsonObject despues = fx.row(id);
        if (frase.isEmpty()) {
            QCOMPARE(guardado.value(0), QStringLiteral("guardada"));
            QCOMPARE(guardado.value(1), EditarOrdenScreen::MensajeExito);
            // Only the page's own change is written; everything the other side wrote stands.
            QStringList distintas;
            for (auto it = despues.constBegin(); it != despues.constEnd(); ++it)
                if (otraParte.value(it.key()) != it.value())
                    distintas << it.key();
            distintas.sort();
            QStringList esperadas = propias;
            esperadas.sort();
            for (const QString &c : distintas)
                QVERIFY2(esperadas.contains(c),
                         qPrintable(c + QStringLiteral(" was written back: ") + antes.value(c).toVariant().toString() +
                                    " -> " + otraParte.value(c).toVariant().toString() + " -> " +
                                    despues.value(c).toVariant().toString()));
            QVERIFY2(distintas.contains(propias.first()), qPrintable(distintas.join(", ")));
        } else {
            QVERIFY2(guardado.value(0) == QLatin1String("detenida"),
                     qPrintable(
                         QStringLiteral("the save went through (") + guardado.join(QStringLiteral(" | ")) +
                         QStringLiteral("); the order now: estado ") + despues.value("estado").toString() +
                         QStringLiteral(", repartidor ") + despues.value("repartidor_nombre").toString() +
                         QStringLiteral(", precio ") + despues.value("precio_total_envio").toVariant().toString() +
                         QStringLiteral(", sucursal ") + despues.value("recoger_en_sucursal").toVariant().toString()));
            // The sentence names the order and what moved on.
            QCOMPARE(guardado.value(1), frase.arg(despues.value("numero_orden").toString()));
            QCOMPARE(despues, otraParte); // nothing written
            // The page shows the order as it now stands.
            QCOMPARE(guardado.value(2), despues.value("estado").toString());
            if (otro.startsWith(QLatin1String("repartidor ")))
                QCOMPARE(guardado.value(3), despues.value("repartidor_nombre").toString());
            if (otro.startsWith(QLatin1String("precio ")))
                QCOMPARE(guardado.value(4), QStringLiteral("45.0"));
            // The user stays on the page; the same change saved again goes through, over the order as it is now.
            QCOMPARE(editor.pedir(cambio), QStringLiteral("hecho"));
            QCOMPARE(editor.pedir(QStringLiteral("guardar")).section(QLatin1Char('\t'), 0, 0),
                     QStringLiteral("guardada"));
            const QJsonObject luego = fx.row(id);
            QVERIFY(luego.value(propias.first()) != despues.value(propias.first()));
            QCOMPARE(luego.value("estado").toString(), estado.isEmpty() ? despues.value("estado").toString() : estado);
        }
        QVERIFY2(editor.cerrar(), qPrintable(editor.todo()));
    }

    // The courier, the collector or another administrator acts on an order an administrator has ticked in his
    // orders table (another program), or whose delete he has pressed and not yet confirmed; the table loads again on
    // the change; then the administrator runs a bulk action over his selection, or confirms the delete. The table's
    // writes expected the last load's values, not what the row showed when it was ticked or pressed: a bulk state
    // change wrote "POR ENVIAR" over the courier's start, a courier change took an order out for delivery from the
    // courier carrying it, and a delete took an order paid or priced anew since. Now a write that rests on what moved
    // leaves it standing and names the order in red; one that does not rest on it goes through, and both stand.
    void unaAccionDeLaMesaNoDeshaceLoDeOtros_data() {
        QTest::addColumn<QString>("accion"); // "lote <action>", or "eliminar": the row's button, pressed before
        QTest::addColumn<QString>("otro");
        QTest::addColumn<QString>("queda"); // "column=value" the other left, which must stand
        QTest::addColumn<QString>("que");   // what the message naming the order says of it; empty: it goes through
        const QStringList acciones{"lote estado POR ENVIAR", "lote repartidor Ciro Tercero", "lote fecha 5",
                                   "lote eliminar", "eliminar"};
        struct Otro {
            QString otro, queda, que, nombre;
        };
        const QList<Otro> otros{
            {"inicio", "estado=EN REPARTO", "la orden salió a reparto", "the courier starts it"},
            {"cobro", "pagado=true", "el repartidor registró el cobro", "the courier confirms the payment"},
            {"entrega", "estado=ENTREGADO", "como entregada", "the courier delivers"},
            {"repartidor Beto Segundo", "repartidor_nombre=Beto Segundo", "la orden se asignó a Beto Segundo",
             "another administrator changes the courier"},
        };
        for (const QString &accion : acciones)
            for (const Otro &o : otros) {
                QString que = o.que;
                // Ticked while out with its courier: a bulk courier change leaves it to him, and says so.
                if (accion.startsWith(QLatin1String("lote repartidor")) && o.otro == QLatin1String("cobro"))
                    que = QStringLiteral("lleva en reparto");
                // Delivered before the run: the run leaves it out.
                if (accion.startsWith(QLatin1String("lote")) && o.otro == QLatin1String("entrega"))
                    que = QStringLiteral("excluidas");
                QTest::newRow(qPrintable(accion + QStringLiteral("; ") + o.nombre))
                    << accion << o.otro << o.queda << que;
            }
        QTest::newRow("lote fecha 5; the collector sets out and collects")
            << "lote fecha 5"
            << "recogida"
            << "estado=RECOGIDO"
            << "el recolector marcó la orden como recogida";
        // A pickup ticked while it waited for its collector: sent back to waiting, it left him on his way to the
        // sender with an order that no longer said so, or undid the collection.
        QTest::newRow("lote estado POR RECOGER; the collector sets out") << "lote estado POR RECOGER"
                                                                         << "en camino"
                                                                         << "estado=EN CAMINO"
                                                                         << "el recolector salió a recoger la orden";
        QTest::newRow("lote estado POR RECOGER; the collector sets out and collects")
            << "lote estado POR RECOGER"
            << "recogida"
            << "estado=RECOGIDO"
            << "el recolector marcó la orden como recogida";
        // What the date change and the deletes rest on besides.
        QTest::newRow("lote fecha 5; another administrator changes the date")
            << "lote fecha 5"
            << "fecha 9"
            << "fecha=9"
            << "otro usuario cambió la fecha de entrega";
        QTest::newRow("lote eliminar; another administrator changes the price") << "lote eliminar"
                                                                                << "precio 45"
                                                                                << "precio_total_envio=45"
                                                                                << "otro usuario cambió el precio";
        QTest::newRow("eliminar; another administrator changes the price") << "eliminar"
                                                                           << "precio 45"
                                                                           << "precio_total_envio=45"
                                                                           << "otro usuario cambió el precio";
        // Where they do not touch, both stand.
        QTest::newRow("lote estado POR ENVIAR; another administrator changes the date") << "lote estado POR ENVIAR"
                                                                                        << "fecha 9"
                                                                                        << "fecha=9" << QString();
        QTest::newRow("lote repartidor Ciro Tercero; another administrator changes the price")
            << "lote repartidor Ciro Tercero"
            << "precio 45"
            << "precio_total_envio=45" << QString();
    }
    void unaAccionDeLaMesaNoDeshaceLoDeOtros() {
        QFETCH(QString, accion);
        QFETCH(QString, otro);
        QFETCH(QString, queda);
        QFETCH(QString, que);

        TestBackend::User recolector;
        QString id;
        if (otro == QLatin1String("recogida") || otro == QLatin1String("en camino")) {
            recolector = fx.otherCourier(QStringLiteral("Rosa Recolectora"), {{"tipo_repartidor", "RECOLECTOR"}});
            id = fx.insertOrder({{"tipo_orden", "RECOGIDA"},
                                 {"estado", "POR RECOGER"},
                                 {"repartidor_nombre", recolector.nombre},
                                 {"emisor_id", emisorId},
                                 {"emisor_nombre", "Ana Emisora"},
                                 {"fecha_entrega", rig::dentroDe(2 * 24 * 3600)}});
        } else if (otro == QLatin1String("cobro") || otro == QLatin1String("entrega")) {
            // Out with its courier when it is ticked.
            id = envio({{"estado", "EN REPARTO"}, {"requiere_pago", otro == QLatin1String("cobro")}});
        } else {
            id = envio({{"estado", "EN TRANSITO"}});
        }
        QVERIFY(!id.isEmpty());
        const QString numero = fx.row(id).value("numero_orden").toString();

        EditorAparte mesa;
        QVERIFY2(mesa.abrir(fx.backend.createUser(fx.company, Rol::Administrador)), qPrintable(mesa.todo()));
        const QStringList marcada = mesa.pedir(QStringLiteral("marcar ") + id).split(QLatin1Char('\t'));
        QVERIFY2(marcada.value(0) == QLatin1String("marcada"), qPrintable(mesa.todo()));
        // The row's delete asks before the other acts, and its question stays open meanwhile.
        if (accion == QLatin1String("eliminar"))
            QCOMPARE(mesa.pedir(QStringLiteral("eliminar ") + id), QStringLiteral("preguntada"));

        // The other acts after the tick; the table loads again on the change, the order still ticked.
        AppHarness app;
        if (otro == QLatin1String("inicio"))
            repartidorInicia(app, id);
        else if (otro == QLatin1String("cobro"))
            repartidorCobra(app, id);
        else if (otro == QLatin1String("entrega"))
            repartidorEntrega(app, id);
        else if (otro == QLatin1String("recogida") || otro == QLatin1String("en camino"))
            recolectorSale(app, recolector, id, otro == QLatin1String("recogida"));
        else
            otroAdministrador(id, otro);
        if (QTest::currentTestFailed())
            return;
        const QJsonObject otraParte = fx.row(id);
        const QString cargada = mesa.pedir(QStringLiteral("cargas ") + marcada.value(1));
        QVERIFY2(cargada.startsWith(QLatin1String("cargada")), qPrintable(mesa.todo()));

        const QStringList dicho = mesa.pedir(accion == QLatin1String("eliminar") ? QStringLiteral("confirmar") : accion)
                                      .split(QLatin1Char('\t'));
        QVERIFY2(dicho.value(0) == QLatin1String("dicho"), qPrintable(mesa.todo()));
        // Every message said, and whether it was red.
        QStringList mensajes;
        QStringList rojos;
        for (int i = 1; i + 1 < dicho.size(); i += 2) {
            mensajes << dicho.at(i);
            rojos << dicho.at(i + 1);
        }
        const QString todo = mensajes.join(QStringLiteral(" | "));
        const QJsonObject despues = fx.row(id);
        // What the other left.
        const QString columna = queda.section(QLatin1Char('='), 0, 0);
        const QString valor = queda.section(QLatin1Char('='), 1);
        const bool esFecha = columna == QLatin1String("fecha");
        const QString guardado = esFecha ? despues.value("fecha_entrega").toString().left(10)
                                         : despues.value(columna).toVariant().toString();
        const QString esperado = esFecha ? QDate::currentDate().addDays(valor.toInt()).toString(Qt::ISODate) : valor;
        if (que.isEmpty()) {
            // Both stand: the action wrote its own column beside the other's.
            QVERIFY2(guardado == esperado, qPrintable(columna + QStringLiteral(" was written back: ") + esperado +
                                                      QStringLiteral(" -> ") + guardado));
            QVERIFY2(!rojos.contains(QStringLiteral("1")), qPrintable(QStringLiteral("said in red: ") + todo));
            const QString puesto = accion.section(QLatin1Char(' '), 2);
            QCOMPARE(despues.value(accion.startsWith(QLatin1String("lote estado ")) ? "estado" : "repartidor_nombre")
                         .toString(),
                     puesto);
        } else {
            QVERIFY2(!despues.isEmpty(), qPrintable(QStringLiteral("the order was deleted; the table said: ") + todo));
            // Nothing written over what the other left.
            for (auto it = otraParte.constBegin(); it != otraParte.constEnd(); ++it)
                QVERIFY2(despues.value(it.key()) == it.value(),
                         qPrintable(it.key() + QStringLiteral(" was written: ") + it.value().toVariant().toString() +
                                    QStringLiteral(" -> ") + despues.value(it.key()).toVariant().toString() +
                                    QStringLiteral("; the table said: ") + todo));
            QVERIFY2(guardado == esperado, qPrintable(columna + QStringLiteral(": ") + guardado));
            // Said in red, naming the order and what moved on.
            qsizetype cual = -1;
            for (qsizetype i = 0; i < mensajes.size(); ++i)
                if (mensajes.at(i).contains(QLatin1Char('#') + numero) && mensajes.at(i).contains(que))
                    cual = i;
            QVERIFY2(cual >= 0, qPrintable(QStringLiteral("no message names #") + numero + QStringLiteral(" with \"") +
                                           que + QStringLiteral("\"; said: ") + todo));
            QVERIFY2(rojos.at(cual) == QLatin1String("1"),
                     qPrintable(QStringLiteral("said in green: ") + mensajes.at(cual)));
        }
        QVERIFY2(mesa.cerrar(), qPrintable(mesa.todo()));
    }

    // The table's late marking judged the estimated moment it read: another administrator moves the order's date a
    // week ahead on his edit page between the table's read and its write. The marking expected the state alone,
    // went through ("ATRASADO" with a date a week away) and the sender was told the order was late. Now it expects
    // the moment it judged: the order keeps its state and its new date, and nobody is told.
    void laMarcaDeAtrasoNoPisaUnaFechaNueva() {
        const QString id = envio({{"estado", "EN TRANSITO"}, {"fecha_entrega", rig::dentroDe(-2 * 24 * 3600)}});
        QVERIFY(!id.isEmpty());
        // The table's marking waits in the way (a proxy holds it) while the other administrator works.
        ProxyBackend proxy(fx.backend.url());
        proxy.retener = escrituraCon("ATRASADO");
        AppHarness app;
        OrdenesTableScreen *mesa = mesaTrasElProxy(app, proxy);
        QVERIFY(mesa);
        QTRY_COMPARE_WITH_TIMEOUT(proxy.retenidas(), 1, kEsperaLarga);

        otroAdministrador(id, QStringLiteral("fecha 7"));
        if (QTest::currentTestFailed())
            return;
        const QJsonObject movida = fx.row(id);
        QCOMPARE(movida.value("fecha_entrega").toString().left(10),
                 QDate::currentDate().addDays(7).toString(Qt::ISODate));

        proxy.dejarPasar();
        QTRY_VERIFY_WITH_TIMEOUT(mesa->cargasEjecutadas() >= 1 && !mesa->cargando(), kEsperaLarga);
        QVERIFY(waitUntilClientIdle());
        const QJsonObject despues = fx.row(id);
        QVERIFY2(despues == movida,
                 qPrintable(QStringLiteral("the marking wrote: estado ") + despues.value("estado").toString() +
                            QStringLiteral(", fecha ") + despues.value("fecha_entrega").toString()));
        nadieAvisoDeAtraso(id);
        setAppForm(AppForm::Phone);
    }

    // The table's late marking held between its read and its write while the courier, on this phone, starts the
    // order (and delivers it). The table is another program whose backend is reached through a proxy here, which
    // holds the marking back. The marking expects what it judged (the state among it): the courier's start and
    // delivery stand, the order is not marked, and the sender is told nothing of a lateness.
    void laMarcaDeAtrasoNoPisaAlRepartidor_data() {
        QTest::addColumn<bool>("entrega");
        QTest::newRow("the courier starts it") << false;
        QTest::newRow("the courier starts and delivers it") << true;
    }
    void laMarcaDeAtrasoNoPisaAlRepartidor() {
        QFETCH(bool, entrega);
        const QString id = envio({{"estado", "EN TRANSITO"}, {"fecha_estimada_entrega", rig::dentroDe(-3600)}});
        QVERIFY(!id.isEmpty());
        ProxyBackend proxy(fx.backend.url());
        proxy.retener = escrituraCon("ATRASADO");
        EditorAparte mesa;
        QVERIFY2(mesa.abrirMesaPor(fx.backend.createUser(fx.company, Rol::Administrador), proxy.url()),
                 qPrintable(mesa.todo()));
        QTRY_COMPARE_WITH_TIMEOUT(proxy.retenidas(), 1, kEsperaLarga);

        AppHarness app;
        repartidorInicia(app, id);
        if (entrega)
            repartidorEntrega(app, id);
        if (QTest::currentTestFailed())
            return;
        const QJsonObject delRepartidor = fx.row(id);

        proxy.dejarPasar();
        QVERIFY2(mesa.pedir(QStringLiteral("cargas 0")).startsWith(QLatin1String("cargada")), qPrintable(mesa.todo()));
        const QJsonObject despues = fx.row(id);
        QVERIFY2(despues == delRepartidor,
                 qPrintable(QStringLiteral("the marking wrote: estado ") + delRepartidor.value("estado").toString() +
                            QStringLiteral(" -> ") + despues.value("estado").toString()));
        nadieAvisoDeAtraso(id);
        QVERIFY2(mesa.cerrar(), qPrintable(mesa.todo()));
    }

    // The departure-day move (every waiting order goes "EN TRANSITO" on a scheduled departure day) held between
    // its read and its write while another administrator, on his edit page, changes the order. The move expects
    // the state, the courier and the payment it read: a cancelled order stays cancelled; an order given another
    // courier or another date keeps them, and the table's next load (the one the change brings) moves it with
    // them. A courier cannot act on a waiting order (the backend's rule), so only staff meet this move.
    void laSalidaDelDiaNoPisaLoDeOtros_data() {
        QTest::addColumn<QString>("cambio"); // the other administrator's, on his edit page
        QTest::addColumn<QString>("queda");  // "column=value" it left, which must stand
        QTest::addColumn<QString>("estado"); // the state the order ends in
        QTest::newRow("another administrator cancels it") << "estado CANCELADA"
                                                          << "estado=CANCELADA"
                                                          << "CANCELADA";
        QTest::newRow("another administrator changes the courier") << "repartidor Beto Segundo"
                                                                   << "repartidor_nombre=Beto Segundo"
                                                                   << "EN TRANSITO";
        QTest::newRow("another administrator changes the date") << "fecha 9"
                                                                << "fecha=9"
                                                                << "EN TRANSITO";
    }
    void laSalidaDelDiaNoPisaLoDeOtros() {
        QFETCH(QString, cambio);
        QFETCH(QString, queda);
        QFETCH(QString, estado);
        QVERIFY(fx.backend.exec(QStringLiteral("insert into salidas_programadas (tenant_id, fecha_salida, activa) "
                                               "values (?::uuid, ?::date, true)"),
                                {fx.company.id, QDate::currentDate().toString(Qt::ISODate)}));
        const QString id = envio({{"estado", "POR ENVIAR"}});
        QVERIFY(!id.isEmpty());
        // The table's move waits in the way (a proxy holds it) while the other administrator works.
        ProxyBackend proxy(fx.backend.url());
        proxy.retener = escrituraCon("EN TRANSITO");
        AppHarness app;
        OrdenesTableScreen *mesa = mesaTrasElProxy(app, proxy);
        QVERIFY(mesa);
        QTRY_COMPARE_WITH_TIMEOUT(proxy.retenidas(), 1, kEsperaLarga);

        otroAdministrador(id, cambio);
        if (QTest::currentTestFailed())
            return;

        proxy.dejarPasar();
        QTRY_VERIFY_WITH_TIMEOUT(mesa->cargasEjecutadas() >= 1 && !mesa->cargando(), kEsperaLarga);
        // The load the change brings (this table hears no change through the proxy, so it is asked for).
        mesa->_cargarOrdenes();
        QTRY_VERIFY_WITH_TIMEOUT(mesa->cargasEjecutadas() >= 2 && !mesa->cargando(), kEsperaLarga);
        QVERIFY(waitUntilClientIdle());
        const QJsonObject despues = fx.row(id);
        const QString columna = queda.section(QLatin1Char('='), 0, 0);
        const QString valor = queda.section(QLatin1Char('='), 1);
        const bool esFecha = columna == QLatin1String("fecha");
        const QString guardado = esFecha ? despues.value("fecha_entrega").toString().left(10)
                                         : despues.value(columna).toVariant().toString();
        const QString esperado = esFecha ? QDate::currentDate().addDays(valor.toInt()).toString(Qt::ISODate) : valor;
        QVERIFY2(guardado == esperado, qPrintable(columna + QStringLiteral(" was written back: ") + esperado +
                                                  QStringLiteral(" -> ") + guardado));
        QCOMPARE(despues.value("estado").toString(), estado);
        setAppForm(AppForm::Phone);
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--editor") || args.value(1) == QLatin1String("--editor-solo") ||
        args.value(1) == QLatin1String("--mesa-retenida"))
        return runEditor(args.mid(2), args.value(1));
    prepareTestApplication();
    TestEdicionEnDosFormas test;
    return testApplicationResult(QTest::qExec(&test, argc, argv));
}

#include "tst_edicion_en_dos_formas.moc"
