// quenzar-test: backend
// quenzar-test: timeout 300
// What the senders and the recipients lists share, on both pages against the local backend: the create button
// while the list loads, and a bulk delete by a user who has no company.
#include "screens/clientes/destinatarios_screen.h"
#include "screens/clientes/emisores_screen.h"
#include "support/clientes_rig.h"
#include "support/net_fault.h"
#include "support/orden_form_driver.h"
#include "support/test_app.h"
#include "widgets/clientes/clientes_ui.h"

using namespace ClientesRig;
using OrdenFormDriver::tocar;

namespace {

// The page of `tabla` ("emisores" or "destinatarios") signed in as `usuario`, its first load done.
struct Lista {
    std::unique_ptr<AppHarness> app;
    PaginaClientes *page = nullptr;
};

Lista abrirLista(const QString &tabla, const TestBackend::User &usuario) {
    Lista l;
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

class TestPaginaClientes : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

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
        Lista l = abrirLista(tabla, e.admin);
        tocar(l.page->botonFormulario());
        QVERIFY(l.page->botonCrear()->isVisible());
        QVERIFY(l.page->botonCrear()->isEnabled());
        {
            NetFault sinRespuesta(NetFault::Mode::Hang);
            l.page->_cargarLista();
            QVERIFY(l.page->ocupado());
            QVERIFY(!l.page->botonCrear()->isEnabled());
            QVERIFY(l.page->botonCrear()->esperando());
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
        Lista l = abrirLista(tabla, usuario);
        QVERIFY(!l.page->tenantId());
        l.page->_eliminarSeleccionados();
        QCOMPARE(cerrarError(), QStringLiteral("Error: No se pudo identificar la empresa"));
    }
};

QUENZAR_TEST_MAIN(TestPaginaClientes)
#include "tst_pagina_clientes.moc"
