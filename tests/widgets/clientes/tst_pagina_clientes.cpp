// quenzar-test: backend
// quenzar-test: timeout 300
// The senders and recipients pages when the backend fails them: the list read, the insert and the usage check
// before a delete each open the error dialog with the backend's text, and nothing is lost on the way: the rows
// read before, the form with what was typed, the row that was to go. A proxy of this test's own refuses the one
// request; the shared backend serves everything else as usual.
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "screens/clientes/destinatarios_screen.h"
#include "screens/clientes/emisores_screen.h"
#include "support/clientes_rig.h"
#include "support/orden_form_driver.h"
#include "support/proxy_backend.h"
#include "support/test_app.h"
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
            QVERIFY(!municipios.isEmpty() || municipios.wait(20000));
            QVERIFY(elegirEnLista(destinatarios->ubicacion()->municipio(), QStringLiteral("Cárdenas")));
        }
        tocar(page->botonCrear());
    }

    static QLineEdit *campoNombre(Lista lista, PaginaClientes *page) {
        return lista == Lista::Emisores ? static_cast<EmisoresScreen *>(page)->nombre()
                                        : static_cast<DestinatariosScreen *>(page)->nombre();
    }

private Q_SLOTS:
    void init() { prepararEscritorio(); }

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
        Abierta<PaginaClientes> a;
        if (lista == Lista::Emisores) {
            auto abierta = abrir<EmisoresScreen>(e.admin);
            a.app = std::move(abierta.app);
            a.page = abierta.page;
        } else {
            auto abierta = abrir<DestinatariosScreen>(e.admin);
            if (!static_cast<DestinatariosScreen *>(abierta.page)->ubicacion()->pais())
                QSignalSpy(abierta.page, &DestinatariosScreen::paisCargado).wait(20000);
            a.app = std::move(abierta.app);
            a.page = abierta.page;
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
        QVERIFY2(error.startsWith(mensaje) && error.contains(QStringLiteral("rechazada por la prueba")),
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
