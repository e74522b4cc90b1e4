// quenzar-test: backend
// quenzar-test: timeout 300
// What the senders and the recipients lists share, on both pages against the local backend: the create button
// while the list loads, a bulk delete by a user who has no company, and the backend failing them: the list read,
// the insert and the usage check before a delete each open the error dialog with the backend's text, and nothing
// is lost on the way (the rows read before, the form with what was typed, the row that was to go). A proxy of
// this test's own refuses the one request; the shared backend serves everything else as usual.
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "screens/clientes/destinatarios_screen.h"
#include "screens/clientes/emisores_screen.h"
#include "support/clientes_rig.h"
#include "support/net_fault.h"
#include "support/orden_form_driver.h"
#include "support/proxy_backend.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"
#include "widgets/clientes/campo_telefono.h"
#include "widgets/clientes/clientes_ui.h"
#include "widgets/clientes/selector_ubicacion.h"

#include <QComboBox>

using namespace ClientesRig;
using OrdenFormDriver::elegirEnLista;
using OrdenFormDriver::tocar;

namespace {

enum class Lista { Emisores, Destinatarios };

enum class Paso {
    Carga, // the list read
    Alta,  // the insert of a new row
    Uso    // the usage check before deleting one row
};

const QByteArray kRechazo = "{\"code\":\"22023\",\"message\":\"rechazada por la prueba\",\"details\":null,"
                            "\"hint\":null}";

// The page of `tabla` ("emisores" or "destinatarios") signed in as `usuario`, its first load done.
Abierta<PaginaClientes> abrirLista(const QString &tabla, const TestBackend::User &usuario) {
    Abierta<PaginaClientes> l;
    if (tabla == QLatin1String("emisores")) {
        auto a = abrir<EmisoresScreen>(usuario);
        l.app = std::move(a.app);
        l.page = a.page;
    } else {
        auto a = abrir<DestinatariosScreen>(usuario);
        l.app = std::move(a.app);
        l.page = a.page;
    }
    return l;
}

} // namespace

Q_DECLARE_METATYPE(Lista)
Q_DECLARE_METATYPE(Paso)

class TestPaginaClientes : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // Fills the create form of the page with a row it accepts and presses its create button.
    static void crearUno(Lista lista, PaginaClientes *page) {
        if (!page->formularioVisible())
            tocar(page->botonFormulario());
        if (lista == Lista::Emisores) {
            auto *emisores = static_cast<EmisoresScreen *>(page);
            teclear(emisores->nombre(), QStringLiteral("Nueva Persona"));
            teclear(emisores->email(), QStringLiteral("nueva@x.test"));
        } else {
            auto *destinatarios = static_cast<DestinatariosScreen *>(page);
            teclear(destinatarios->nombre(), QStringLiteral("Nueva Persona"));
            teclear(destinatarios->telefono()->lineEdit(), QStringLiteral("51234567"));
            QSignalSpy municipios(destinatarios->ubicacion(), &SelectorUbicacion::municipiosCargados);
            QVERIFY(elegirEnLista(destinatarios->ubicacion()->provincia(), QStringLiteral("Matanzas")));
            QVERIFY(!municipios.isEmpty() || municipios.wait(kEsperaLarga));
            QVERIFY(elegirEnLista(destinatarios->ubicacion()->municipio(), QStringLiteral("Cárdenas")));
        }
        tocar(page->botonCrear());
    }

    static QLineEdit *campoNombre(Lista lista, PaginaClientes *page) {
        return lista == Lista::Emisores ? static_cast<EmisoresScreen *>(page)->nombre()
                                        : static_cast<DestinatariosScreen *>(page)->nombre();
    }

    static void ambasPaginas() {
        QTest::addColumn<QString>("tabla");
        QTest::newRow("senders") << "emisores";
        QTest::newRow("recipients") << "destinatarios";
    }

private Q_SLOTS:
    void init() { prepararEscritorio(); }

    // While the list loads, "Crear Emisor" / "Crear Destinatario" is disabled and shows it waits, instead of a
    // button that takes the click and does nothing.
    void createWaitsForTheLoad_data() { ambasPaginas(); }
    void createWaitsForTheLoad() {
        QFETCH(QString, tabla);
        const Empresa e = empresa({{"pais_operacion", "Cuba"}});
        insertar(tabla, e.company.id, {{"nombre", "Ana"}});
        auto l = abrirLista(tabla, e.admin);
        tocar(l.page->botonFormulario());
        QVERIFY(l.page->botonCrear()->isVisible());
        QVERIFY(l.page->botonCrear()->isEnabled());
        {
            NetFault sinRespuesta(NetFault::Mode::Hang);
            l.page->_cargarLista();
            QVERIFY(l.page->ocupado());
            QVERIFY(!l.page->botonCrear()->isEnabled());
            QVERIFY(l.page->botonCrear()->esperando());
            guardarImagen(l.app->window(), "crear_esperando_" + tabla);
            l.app.reset(); // the page goes before the held load is let go
        }
    }

    // A bulk delete by a user whose row names no company says so, whatever is (not) selected.
    void bulkDeleteWithoutACompany_data() { ambasPaginas(); }
    void bulkDeleteWithoutACompany() {
        QFETCH(QString, tabla);
        TestBackend::UserOptions o;
        o.rol = QStringLiteral("ADMINISTRADOR");
        const auto usuario = backend.createUser(o);
        auto l = abrirLista(tabla, usuario);
        QVERIFY(!l.page->tenantId());
        l.page->_eliminarSeleccionados();
        QCOMPARE(cerrarError(), QStringLiteral("Error: No se pudo identificar la empresa"));
    }

    void fallos_data() {
        QTest::addColumn<Lista>("lista");
        QTest::addColumn<Paso>("paso");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("senders, list read") << Lista::Emisores << Paso::Carga << "Error al cargar emisores: ";
        QTest::newRow("senders, insert") << Lista::Emisores << Paso::Alta << "Error al crear emisor: ";
        QTest::newRow("senders, usage check") << Lista::Emisores << Paso::Uso << "Error al verificar uso del emisor: ";
        QTest::newRow("recipients, list read")
            << Lista::Destinatarios << Paso::Carga << "Error al cargar destinatarios: ";
        QTest::newRow("recipients, insert") << Lista::Destinatarios << Paso::Alta << "Error al crear destinatario: ";
        QTest::newRow("recipients, usage check")
            << Lista::Destinatarios << Paso::Uso << "Error al verificar uso del destinatario: ";
    }
    void fallos() {
        QFETCH(Lista, lista);
        QFETCH(Paso, paso);
        QFETCH(QString, mensaje);
        const QString tabla = lista == Lista::Emisores ? QStringLiteral("emisores") : QStringLiteral("destinatarios");
        const Empresa e = empresa({{"pais_operacion", "Cuba"}});
        const QString existente = insertar(tabla, e.company.id, {{"nombre", "Existente"}});
        const auto filasDeLaEmpresa = [&] {
            return backend
                .query(QStringLiteral("select 1 from %1 where tenant_id = ?::uuid").arg(tabla), {e.company.id})
                .size();
        };

        ProxyBackend proxy(backend.url());
        bool fallar = false;
        const QByteArray ruta = "/rest/v1/" + tabla.toUtf8();
        proxy.interceptar = [&](const RecordedRequest &r) -> std::optional<CannedResponse> {
            const bool pedida = (paso == Paso::Carga && r.method == "GET" && r.path() == ruta) ||
                                (paso == Paso::Alta && r.method == "POST" && r.path() == ruta) ||
                                (paso == Paso::Uso && r.method == "GET" && r.path() == "/rest/v1/ordenes");
            if (!fallar || !pedida)
                return std::nullopt;
            return CannedResponse{400, kRechazo, {{"Content-Type", "application/json"}}};
        };
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        Abierta<PaginaClientes> a = abrirLista(tabla, e.admin);
        if (auto *destinatarios = qobject_cast<DestinatariosScreen *>(a.page);
            destinatarios && !destinatarios->ubicacion()->pais()) {
            QSignalSpy cargado(destinatarios, &DestinatariosScreen::paisCargado);
            QVERIFY(cargado.wait(kEsperaLarga));
        }
        QCOMPARE(mostrados(a.page->modelo()), QStringList{"Existente"});

        fallar = true;
        switch (paso) {
        case Paso::Carga:
            a.page->_cargarLista();
            break;
        case Paso::Alta:
            crearUno(lista, a.page);
            break;
        case Paso::Uso:
            QVERIFY(pulsar(a.page, existente, ClientesTableModel::ColAcciones, 1));
            break;
        }
        const QString error = cerrarError();
        QVERIFY2(error.startsWith(mensaje) &&
                     error.endsWith(QStringLiteral(": Algún dato no es válido. Revísalo e inténtalo de nuevo.")),
                 qPrintable(error));
        QVERIFY(waitUntilClientIdle());
        QVERIFY(!a.page->ocupado());
        // What was there stays: the rows read before, the typed form, the row and no question about deleting it.
        QCOMPARE(mostrados(a.page->modelo()), QStringList{"Existente"});
        QCOMPARE(filasDeLaEmpresa(), 1);
        if (paso == Paso::Alta) {
            QVERIFY(a.page->formularioVisible());
            QCOMPARE(campoNombre(lista, a.page)->text(), QStringLiteral("Nueva Persona"));
        }
        QVERIFY(!Ui::dialog(QStringLiteral("Confirmar Eliminación")));
    }
};

QUENZAR_TEST_MAIN(TestPaginaClientes)
#include "tst_pagina_clientes.moc"
