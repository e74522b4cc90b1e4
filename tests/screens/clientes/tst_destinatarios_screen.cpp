// quenzar-test: backend
// quenzar-test: timeout 400
// quenzar-test: cost 41
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/navigator.h"
#include "screens/clientes/destinatarios_screen.h"
#include "screens/clientes/detalle_destinatario_screen.h"
#include "support/clientes_rig.h"
#include "support/orden_form_driver.h"
#include "support/proxy_backend.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"
#include "widgets/clientes/campo_telefono.h"
#include "widgets/clientes/clientes_ui.h"
#include "widgets/clientes/selector_ubicacion.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace ClientesRig;
using OrdenFormDriver::elegirEnLista;
using OrdenFormDriver::tocar;

namespace {

// A country of the backend's own, with a name no other test uses (so no real country's lists change): one
// province, "Norte", with one municipality, "Centro".
QString paisConGeografia() {
    // Each row needs the id of the one above it, so the inserts go from country to province to
    // municipality. The caller gets the name and not the id, because a company's pais_operacion
    // holds the country by name.
    TestBackend &backend = TestBackend::instance();
    const QString nombre = QStringLiteral("País ") + TestBackend::randomToken(6);
    const QString pais =
        backend.query("insert into paises (nombre, codigo) values (?, 'ZZ') returning id::text as id", {nombre})
            .value(0)
            .value("id")
            .toString();
    const QString provincia = backend
                                  .query("insert into provincias (pais_id, nombre) values (?::uuid, 'Norte') "
                                         "returning id::text as id",
                                         {pais})
                                  .value(0)
                                  .value("id")
                                  .toString();
    backend.exec("insert into municipios (provincia_id, nombre) values (?::uuid, 'Centro')", {provincia});
    return nombre;
}

} // namespace

// The recipients page and the recipient detail against the local backend: search, create by the phone rule of
// the operating country, delete and bulk delete, and a detail whose save writes back what it did not touch and
// whose stored values the list shows without loading again.
class TestDestinatariosScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    Abierta<DestinatariosScreen> abrirConPais(const Empresa &e) {
        auto a = abrir<DestinatariosScreen>(e.admin);
        // The country may have arrived before abrir returned, and then paisCargado would be waited
        // for in vain; hence the look at pais() first. Nothing runs the event loop between that
        // look and the spy, so the signal cannot slip through in between. Tests that type a phone
        // or choose a province need the country's rules in place.
        if (a.page->ubicacion()->pais() == std::nullopt) {
            QSignalSpy cargado(a.page, &DestinatariosScreen::paisCargado);
            ESPERAR_O_FALLAR([&] { return !cargado.isEmpty(); }, kEsperaLarga);
        }
        return a;
    }

    // Fills the create form and presses "Crear Destinatario"; the dialog's text, or the snack bar's.
    QString crear(DestinatariosScreen *page, const QString &nombre, const QString &provincia, const QString &municipio,
                  const QString &telefono) {
        // Pressed only while the form is hidden, so a form that is already open stays open. The
        // texts in parentheses returned further down match no message of the page: a failed
        // comparison then names the step at which the helper got stuck.
        if (!page->formularioVisible())
            tocar(page->botonFormulario());
        teclear(page->nombre(), nombre);
        teclear(page->telefono()->lineEdit(), telefono);
        if (!provincia.isEmpty()) {
            // Set up before the choice, because the municipalities may be in by the time
            // elegirEnLista returns. The check below therefore looks at what has been recorded
            // first and waits only if that is nothing.
            QSignalSpy municipios(page->ubicacion(), &SelectorUbicacion::municipiosCargados);
            if (!elegirEnLista(page->ubicacion()->provincia(), provincia))
                return QStringLiteral("(no such province)");
            if (municipios.isEmpty() && !municipios.wait(kEsperaLarga))
                return QStringLiteral("(no municipalities)");
        }
        if (!municipio.isEmpty() && !elegirEnLista(page->ubicacion()->municipio(), municipio))
            return QStringLiteral("(no such municipality)");
        // Spy and mark are both taken before the press, so an end or a message that belongs to an
        // earlier write cannot be counted for this one.
        QSignalSpy fin(page, &PaginaClientes::escrituraTerminada);
        const qsizetype marca = Ui::snackMark();
        tocar(page->botonCrear());
        // A refused form opens an "Error" dialog and no write ends. The dialog is therefore looked
        // for first, for a short time; going straight to the wait for escrituraTerminada would
        // make each refusal sit through the long limit.
        if (QDialog *d = esperarDialogo(QStringLiteral("Error"), 300)) {
            Q_UNUSED(d)
            return cerrarError();
        }
        // The write may have ended while the dialog was being looked for. In that case the signal
        // is already recorded, and waiting for another one would run out.
        if (fin.isEmpty() && !fin.wait(kEsperaLarga))
            return QStringLiteral("(no end)");
        // A write that reached the backend and failed there reports by dialog as well, after the
        // signal. Its text goes before the snack bar's, so the caller sees the error.
        const QString error = cerrarError(200);
        if (!error.isEmpty())
            return error;
        // Said as the write ended: its bar may be gone by now.
        if (!QTest::qWaitFor([marca] { return !Ui::newestSnackSince(marca).isEmpty(); }, kEsperaLarga))
            return QStringLiteral("(nothing said)");
        return Ui::newestSnackSince(marca);
    }

private Q_SLOTS:
    void init() { prepararEscritorio(); }

    void search_data() {
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QStringList>("nombres");
        QTest::addColumn<QString>("conteo");
        // The count line is part of the expectation because its wording changes: singular for 1,
        // plural for 3 and for 0.
        QTest::newRow("empty") << "" << QStringList{"Caridad Fernández", "Ernesto Díaz", "Yolanda Rodríguez"}
                               << "3 destinatarios encontrados";
        // Case is ignored for accented letters too: "HOLGUÍN" has to match "holguín", Caridad's
        // province, and her municipality "Holguín".
        QTest::newRow("upper case finds a lower-case province")
            << "HOLGUÍN" << QStringList{"Caridad Fernández"} << "1 destinatario encontrado";
        QTest::newRow("municipality") << "güines" << QStringList{"Ernesto Díaz"} << "1 destinatario encontrado";
        QTest::newRow("company") << "agro" << QStringList{"Ernesto Díaz"} << "1 destinatario encontrado";
        // The phone is searched as text, in any position: +5352001001 holds 5200 behind the
        // country code, while Caridad's +5354003003 does not.
        QTest::newRow("phone") << "5200" << QStringList{"Yolanda Rodríguez"} << "1 destinatario encontrado";
        QTest::newRow("e-mail") << "ernesto@" << QStringList{"Ernesto Díaz"} << "1 destinatario encontrado";
        // Two letters are enough to search. They stand in Yolanda's name, in "Plaza de la
        // Revolución" and in "La Habana", and in no searched field of the other two.
        QTest::newRow("province of two") << "la" << QStringList{"Yolanda Rodríguez"} << "1 destinatario encontrado";
        QTest::newRow("the address is not searched") << "vedado" << QStringList{} << "0 destinatarios encontrados";
        QTest::newRow("the notes are not searched") << "portón" << QStringList{} << "0 destinatarios encontrados";
        // The counterpart of the upper-case row: case is folded but accents are not, so "diaz"
        // does not reach "Díaz".
        QTest::newRow("accents are not folded") << "diaz" << QStringList{} << "0 destinatarios encontrados";
    }
    void search() {
        QFETCH(QString, busqueda);
        QFETCH(QStringList, nombres);
        QFETCH(QString, conteo);
        const Empresa e = empresa({{"pais_operacion", "Cuba"}});
        const QString t = e.company.id;
        // The three recipients cover the rows between them: each searched field has a value that
        // only one of them holds, and the address and the notes hold words found nowhere else.
        // created_at is given explicitly, so the order of the list does not depend on how fast the
        // inserts follow each other.
        destinatario(t, "Yolanda Rodríguez",
                     {{"telefono", "+5352001001"},
                      {"municipio", "Plaza de la Revolución"},
                      {"provincia", "La Habana"},
                      {"direccion", "Calle 23, Vedado"},
                      {"created_at", "2025-01-01T10:00:00Z"}});
        destinatario(t, "Ernesto Díaz",
                     {{"email", "ernesto@correo.test"},
                      {"municipio", "Güines"},
                      {"provincia", "Mayabeque"},
                      {"empresa", "Agro Sur"},
                      {"created_at", "2025-01-02T10:00:00Z"}});
        destinatario(t, "Caridad Fernández",
                     {{"telefono", "+5354003003"},
                      {"municipio", "Holguín"},
                      {"provincia", "holguín"},
                      {"notas", "Portón verde"},
                      {"created_at", "2025-01-03T10:00:00Z"}});
        auto a = abrirConPais(e);
        // The search narrows the list already loaded as the text is typed, so the model is read
        // straight after without waiting for an answer.
        teclear(a.page->busqueda(), busqueda);
        QCOMPARE(mostrados(a.page->modelo()), nombres);
        QCOMPARE(a.page->lineaConteo()->text(), conteo);
        if (nombres.isEmpty()) {
            QVERIFY(Ui::showsText(a.page, QStringLiteral("No se encontraron destinatarios")));
            QVERIFY(a.page->botonLimpiarBusqueda()->isVisible());
        }
    }

    // The phone line under the field, the dialling code and the longest phone, by operating country.
    void phoneLineByOperatingCountry_data() {
        QTest::addColumn<QString>("pais");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("telefono");
        QTest::addColumn<QString>("linea");
        QTest::addColumn<bool>("valido");
        QTest::newRow("Cuba mobile") << "Cuba"
                                     << "+53"
                                     << "51234567"
                                     << "Número válido para Cuba" << true;
        // Together with the landline row below this pins the Cuban rule: 5123456 and 7123456 both
        // have seven digits, but a first digit of 5 makes the number a mobile, which needs eight.
        QTest::newRow("Cuba mobile of 7") << "Cuba"
                                          << "+53"
                                          << "5123456"
                                          << "Celular: 8 dígitos inicia en 5. Fijo: 7–8 dígitos." << false;
        QTest::newRow("Cuba landline of 7") << "Cuba"
                                            << "+53"
                                            << "7123456"
                                            << "Número válido para Cuba" << true;
        QTest::newRow("Uruguay 8") << "Uruguay"
                                   << "+598"
                                   << "91234567"
                                   << "Número válido para Uruguay" << true;
        QTest::newRow("Uruguay 7") << "Uruguay"
                                   << "+598"
                                   << "9123456"
                                   << "Teléfono: 8 dígitos." << false;
        QTest::newRow("Estados Unidos 10") << "Estados Unidos"
                                           << "+1"
                                           << "3055550100"
                                           << "Número válido para Estados Unidos" << true;
        QTest::newRow("Estados Unidos 9") << "Estados Unidos"
                                          << "+1"
                                          << "305555010"
                                          << "Teléfono: 10 dígitos." << false;
        QTest::newRow("Canadá 9") << "Canadá"
                                  << "+1"
                                  << "416555010"
                                  << "Teléfono: 10 dígitos." << false;
        QTest::newRow("México 10") << "México"
                                   << "+52"
                                   << "5512345678"
                                   << "Número válido para México" << true;
        // Colombia has no length of its own in these rules. The general rule applies, where seven
        // digits pass and six do not, and the refusal names no length.
        QTest::newRow("Colombia 7") << "Colombia"
                                    << "+57"
                                    << "1234567"
                                    << "Número válido para Colombia" << true;
        QTest::newRow("Colombia 6") << "Colombia"
                                    << "+57"
                                    << "123456"
                                    << "Ingresa un número de teléfono válido." << false;
        QTest::newRow("emptied shows no line") << "Cuba"
                                               << "+53"
                                               << ""
                                               << "" << false;
    }
    void phoneLineByOperatingCountry() {
        QFETCH(QString, pais);
        QFETCH(QString, codigo);
        QFETCH(QString, telefono);
        QFETCH(QString, linea);
        QFETCH(bool, valido);
        const Empresa e = empresa({{"pais_operacion", pais}});
        auto a = abrirConPais(e);
        tocar(a.page->botonFormulario());
        QCOMPARE(a.page->telefono()->codigo(), codigo);
        // A digit goes in first so that the field has been used. In the last row the empty text
        // then really empties the field, which is another state than one never touched: the line
        // has to disappear again.
        teclear(a.page->telefono()->lineEdit(), QStringLiteral("5"));
        teclear(a.page->telefono()->lineEdit(), telefono);
        QCOMPARE(a.page->telefonoValido(), valido);
        QLabel *veredicto = a.page->telefono()->veredicto();
        // A hidden line counts as an empty text, whatever the label still holds, so the last row
        // can expect "".
        QCOMPARE(veredicto->isVisible() ? veredicto->text() : QString(), linea);
    }

    // Creating: the refusals in their order, then the phone rule of the operating country; a valid number is
    // stored behind the country's code.
    void create_data() {
        QTest::addColumn<QString>("pais"); // "*": a country whose provinces the backend lists, outside the table
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("provincia");
        QTest::addColumn<QString>("municipio");
        QTest::addColumn<QString>("telefono");
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<QString>("guardado");
        QTest::newRow("Cuba mobile") << "Cuba"
                                     << "Luisa Martí"
                                     << "Matanzas"
                                     << "Cárdenas"
                                     << "51234567"
                                     << "Destinatario creado exitosamente"
                                     << "+5351234567";
        // Seven digits that do not start with 5 are a valid landline, and the code goes in front
        // unchanged: "+53" and 4512345 give +534512345.
        QTest::newRow("Cuba landline") << "Cuba"
                                       << "Luisa Martí"
                                       << "Matanzas"
                                       << "Cárdenas"
                                       << "4512345"
                                       << "Destinatario creado exitosamente"
                                       << "+534512345";
        QTest::newRow("Cuba mobile of 7") << "Cuba"
                                          << "Luisa Martí"
                                          << "Matanzas"
                                          << "Cárdenas"
                                          << "5123456"
                                          << "Teléfono inválido. Para Cuba: celulares 8 dígitos iniciando en 5; fijos "
                                             "7–8 dígitos."
                                          << "";
        QTest::newRow("the phone is required") << "Cuba"
                                               << "Luisa Martí"
                                               << "Matanzas"
                                               << "Cárdenas"
                                               << ""
                                               << "Teléfono inválido. Para Cuba: celulares 8 dígitos iniciando en 5; "
                                                  "fijos 7–8 dígitos."
                                               << "";
        // This row and the next two carry the phone "5", invalid in Cuba, and fill in one field
        // more each time. The phone's message not showing up proves that name, province and
        // municipality are checked before it.
        QTest::newRow("name first") << "Cuba"
                                    << ""
                                    << ""
                                    << ""
                                    << "5"
                                    << "Por favor completa el campo obligatorio (Nombre)"
                                    << "";
        QTest::newRow("then the province") << "Cuba"
                                           << "Luisa"
                                           << ""
                                           << ""
                                           << "5"
                                           << "Por favor selecciona una provincia"
                                           << "";
        QTest::newRow("then the municipality") << "Cuba"
                                               << "Luisa"
                                               << "Matanzas"
                                               << ""
                                               << "5"
                                               << "Por favor selecciona un municipio"
                                               << "";
        // The check for the required name looks at the text as typed, so three blanks pass it. The
        // blanks are cut off only for storing, which is why create compares the stored name and
        // the list with nombre.trimmed().
        QTest::newRow("a name of blanks is a name") << "Cuba"
                                                    << "   "
                                                    << "Matanzas"
                                                    << "Cárdenas"
                                                    << "51234567"
                                                    << "Destinatario creado exitosamente"
                                                    << "+5351234567";
        // The number is valid for Uruguay, but there is no province to choose, so the form does
        // not get beyond that check.
        QTest::newRow("Uruguay without provinces") << "Uruguay"
                                                   << "Luisa"
                                                   << ""
                                                   << ""
                                                   << "91234567"
                                                   << "Por favor selecciona una provincia"
                                                   << "";
        // A country outside the table takes the general rule, at least seven digits, and falls
        // back to Cuba's code: 1234567 is stored as +531234567.
        QTest::newRow("another country, 7 digits") << "*"
                                                   << "Luisa"
                                                   << "Norte"
                                                   << "Centro"
                                                   << "1234567"
                                                   << "Destinatario creado exitosamente"
                                                   << "+531234567";
        QTest::newRow("another country, 6 digits")
            << "*"
            << "Luisa"
            << "Norte"
            << "Centro"
            << "123456"
            << "Teléfono inválido. Por favor ingresa un número de teléfono válido "
               "para *."
            << "";
    }
    void create() {
        QFETCH(QString, pais);
        QFETCH(QString, nombre);
        QFETCH(QString, provincia);
        QFETCH(QString, municipio);
        QFETCH(QString, telefono);
        QFETCH(QString, resultado);
        QFETCH(QString, guardado);
        // The country can be made only while the test runs, since its name is random. QFETCH has
        // made local copies, so the name can be put into both the input and the expected message;
        // this has to happen before the company is created with it.
        if (pais == QLatin1String("*")) {
            pais = paisConGeografia();
            resultado.replace(QLatin1String("*"), pais);
        }
        const Empresa e = empresa({{"pais_operacion", pais}});
        auto a = abrirConPais(e);
        // An e-mail of blanks is typed in each row. Where the recipient is stored, the column has
        // to be null and not a text of blanks.
        teclear(a.page->email(), QStringLiteral("  "));
        QCOMPARE(crear(a.page, nombre, provincia, municipio, telefono), resultado);
        const auto filas = backend.query("select * from destinatarios where tenant_id = ?::uuid", {e.company.id});
        // An empty guardado marks the rows that are refused, and for those no row may exist. They
        // leave the test below, before filas.first(), which needs a list that is not empty.
        QCOMPARE(filas.size(), guardado.isEmpty() ? 0 : 1);
        if (guardado.isEmpty()) {
            QVERIFY(a.page->formularioVisible()); // the form keeps what was typed
            QCOMPARE(a.page->nombre()->text(), nombre);
            return;
        }
        const QVariantMap f = filas.first();
        QCOMPARE(f.value("telefono").toString(), guardado);
        QCOMPARE(f.value("nombre").toString(), nombre.trimmed());
        QCOMPARE(f.value("provincia").toString(), provincia);
        QCOMPARE(f.value("municipio").toString(), municipio);
        QVERIFY(f.value("email").isNull());
        QVERIFY(f.value("notas").isNull());
        // Only a successful write closes the form; the new recipient then stands in the list, the
        // company's only one.
        QVERIFY(!a.page->formularioVisible());
        QCOMPARE(mostrados(a.page->modelo()), QStringList{nombre.trimmed()});
        // The form was emptied for the next one.
        tocar(a.page->botonFormulario());
        QCOMPARE(a.page->nombre()->text(), QString());
        QCOMPARE(a.page->ubicacion()->provinciaElegida(), QString());
        QVERIFY(a.page->ubicacion()->municipios().isEmpty());
    }

    // The municipalities of a province the user has already left are dropped, also when they answer last.
    void aLateAnswerForALeftProvinceIsDropped() {
        const QString pais = paisConGeografia();
        const Empresa e = empresa({{"pais_operacion", pais}});
        // The municipalities' reads wait in a proxy of this test's own until it lets them go.
        ProxyBackend proxy(backend.url());
        // The flag is off while the page opens, so its own loading passes through. The lambda
        // holds a reference to it, so setting it to true later starts the holding back without
        // touching the proxy again.
        bool retener = false;
        proxy.retener = [&](const RecordedRequest &r) { return retener && r.path() == "/rest/v1/municipios"; };
        // The client has to point at the proxy before the page is opened, or the page's reads
        // would go past it. The proxy is declared before the page's holder and so outlives it.
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        auto a = abrirConPais(e);
        SelectorUbicacion *u = a.page->ubicacion();
        QTRY_COMPARE(u->provincias(), QStringList{"Norte"});
        retener = true;
        u->_onProvinciaChanged(QStringLiteral("Norte"));
        // Waits until the request for "Norte" is really held. If "Sur" were chosen earlier, the
        // read might not have left yet, and there would be no late answer to drop.
        QTRY_COMPARE_WITH_TIMEOUT(proxy.retenidas(), 1, kEsperaLarga);
        // A province the backend does not list answers at once, with no municipalities.
        QSignalSpy cargados(u, &SelectorUbicacion::municipiosCargados);
        u->_onProvinciaChanged(QStringLiteral("Sur"));
        QTRY_VERIFY_WITH_TIMEOUT(!cargados.isEmpty(), kEsperaLarga);
        // The late answer for "Norte" comes and has its chance.
        proxy.soltar();
        // Lets the released answer be handled before the checks. An accepted one would show here
        // as "Centro" under the province "Sur".
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(u->provinciaElegida(), QStringLiteral("Sur"));
        QVERIFY2(u->municipios().isEmpty(), qPrintable(u->municipios().join(", ")));
    }

    void deleteOneAndInUse() {
        const Empresa e = empresa({{"pais_operacion", "Cuba"}});
        const QString usado = destinatario(e.company.id, "Usado");
        const QString libre = destinatario(e.company.id, "Libre");
        // The orders point at the recipient by id, and their number has to come back in the
        // dialog's text. "Libre" gets none, so the same action leads to the confirmation instead.
        for (int i = 0; i < 12; ++i)
            insertarOrden(e.company.id, {{"destinatario_id", usado}, {"destinatario_nombre", "Usado"}});
        auto a = abrirConPais(e);
        QVERIFY(pulsar(a.page, usado, ClientesTableModel::ColAcciones, 1));
        QDialog *d = esperarDialogo(QStringLiteral("Destinatario en Uso"));
        QVERIFY(d);
        QVERIFY(
            textoDialogo(d).contains(QStringLiteral("Este destinatario está siendo usado actualmente en 12 órdenes.")));
        QVERIFY(Ui::click(d, QStringLiteral("Entendido")));
        // The page's own dialog could hide a delete that went through, so the table is asked as
        // well.
        QVERIFY(existe(QStringLiteral("destinatarios"), usado));

        // Set up only now, after the refused attempt, so the end waited for below is that of the
        // confirmed delete.
        QSignalSpy fin(a.page, &PaginaClientes::escrituraTerminada);
        QVERIFY(pulsar(a.page, libre, ClientesTableModel::ColAcciones, 1));
        d = esperarDialogo(QStringLiteral("Confirmar Eliminación"));
        QVERIFY(d);
        QVERIFY(textoDialogo(d).contains(QStringLiteral("¿Estás seguro de que quieres eliminar este destinatario?")));
        const qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(d, QStringLiteral("Eliminar")));
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Destinatario eliminado exitosamente"));
        QVERIFY(!existe(QStringLiteral("destinatarios"), libre));
        QCOMPARE(mostrados(a.page->modelo()), QStringList{"Usado"});
    }

    void bulkDelete() {
        const Empresa e = empresa({{"pais_operacion", "Cuba"}});
        const QString uno = destinatario(e.company.id, "Uno");
        const QString dos = destinatario(e.company.id, "Dos");
        const QString tres = destinatario(e.company.id, "Tres");
        auto a = abrirConPais(e);
        // Nothing chosen: the page says so (its button only shows with a selection).
        QVERIFY(!a.page->botonEliminarSeleccionados()->isVisible());
        a.page->_eliminarSeleccionados();
        QCOMPARE(cerrarError(), QStringLiteral("No hay destinatarios seleccionados"));

        // The first and the last created are chosen and "Dos" is left out. A delete that took a
        // whole range or the whole list would be noticed by its loss.
        QVERIFY(pulsar(a.page, uno, ClientesTableModel::ColSeleccion));
        QVERIFY(pulsar(a.page, tres, ClientesTableModel::ColSeleccion));
        QCOMPARE(a.page->insignia()->text(), QStringLiteral("2 seleccionado(s)"));
        QSignalSpy fin(a.page, &PaginaClientes::escrituraTerminada);
        QVERIFY(Ui::click(a.page, QStringLiteral("Eliminar seleccionados")));
        QDialog *d = esperarDialogo(QStringLiteral("Confirmar Eliminación"));
        QVERIFY(d);
        QCOMPARE(textoDialogo(d), QStringLiteral("¿Estás seguro de que quieres eliminar 2 destinatario(s)?"));
        const qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(d, QStringLiteral("Eliminar")));
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Destinatarios eliminados exitosamente"));
        QCOMPARE(mostrados(a.page->modelo()), QStringList{"Dos"});
        QVERIFY(existe(QStringLiteral("destinatarios"), dos));
        // The chosen ids no longer exist, so the selection has to go with them. Otherwise the
        // badge would go on counting deleted recipients and the next bulk delete would include
        // them.
        QVERIFY(a.page->modelo()->seleccion().isEmpty());
        QVERIFY(!a.page->insignia()->isVisible());
    }

    // Opening a recipient and saving a change of another field writes back what was stored: a number with
    // another country's code, a national number without one, a province the lists no longer have (and its
    // municipality); the list shows the saved values without loading again.
    void untouchedSaveKeepsStoredValues_data() {
        QTest::addColumn<QString>("telefono");
        QTest::addColumn<QString>("mostrado");
        QTest::addColumn<QString>("provincia");
        QTest::addColumn<QString>("municipio");
        // The number does not start with "+53", so only its plus sign is dropped for display.
        // Building the value to store from code and text would give +5313055550100; the untouched
        // field has to write back +13055550100 instead.
        QTest::newRow("a US number, an old province") << "+13055550100"
                                                      << "13055550100"
                                                      << "Provincia Vieja"
                                                      << "Municipio Viejo";
        // Stored without a code and shown as it is. A save that added the code shown beside it
        // would turn 7123456 into +537123456.
        QTest::newRow("a national number without code") << "7123456"
                                                        << "7123456"
                                                        << "Matanzas"
                                                        << "Municipio Viejo";
        QTest::newRow("a Cuban number") << "+5352001001"
                                        << "52001001"
                                        << "Matanzas"
                                        << "Cárdenas";
    }
    void untouchedSaveKeepsStoredValues() {
        QFETCH(QString, telefono);
        QFETCH(QString, mostrado);
        QFETCH(QString, provincia);
        QFETCH(QString, municipio);
        const Empresa e = empresa({{"pais_operacion", "Cuba"}});
        // The e-mail is stored as null on purpose: its field shows as empty, and saving must not
        // turn that into an empty text.
        const QString id = destinatario(
            e.company.id, "Rosa Vidal",
            {{"telefono", telefono}, {"provincia", provincia}, {"municipio", municipio}, {"email", QVariant()}});
        auto a = abrirConPais(e);
        DetalleDestinatarioScreen *detalle = abrirDetalle<DetalleDestinatarioScreen>(a, id);
        QVERIFY(detalle);
        QCOMPARE(detalle->telefono()->codigo(), QStringLiteral("+53"));
        QCOMPARE(detalle->telefono()->text(), mostrado);
        // "Provincia Vieja" is in no list, yet the selector has to show it as chosen; otherwise a
        // save would lose it together with its municipality.
        QCOMPARE(detalle->ubicacion()->provinciaElegida(), provincia);
        // Counts the loads of the list from here on, that is, after the page's first one. The
        // count is read only once the client is idle, so a reload started by the save or by going
        // back would be in it.
        QSignalSpy cargas(a.page, &PaginaClientes::listaCargada);
        guardarDetalle(detalle, [&] { teclear(detalle->empresa(), QStringLiteral("Vidal e Hijos")); });
        QTRY_COMPARE(dichoAlGuardar(), QStringLiteral("Destinatario actualizado exitosamente"));
        const QVariantMap f = fila(QStringLiteral("destinatarios"), id);
        QCOMPARE(f.value("empresa").toString(), QStringLiteral("Vidal e Hijos"));
        QCOMPARE(f.value("telefono").toString(), telefono);
        QCOMPARE(f.value("provincia").toString(), provincia);
        QCOMPARE(f.value("municipio").toString(), municipio);
        QVERIFY(f.value("email").isNull());
        guardarImagen(a.app->window(), QStringLiteral("detalle_destinatario"));

        QVERIFY(a.app->navigator()->pop());
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(cargas.size(), 0);
        // Row 0 is the company's only recipient. With no load counted, the new value can only have
        // come from the detail page.
        QCOMPARE(a.page->modelo()->mostrada(0).value("empresa").toString(), QStringLiteral("Vidal e Hijos"));
    }

    // What the user changes is stored: any digits behind the code (no rule here), an emptied phone as null, a new
    // province with its municipality.
    void editedSave() {
        const Empresa e = empresa({{"pais_operacion", "Cuba"}});
        const QString id =
            destinatario(e.company.id, "Rosa Vidal",
                         {{"telefono", "+5352001001"}, {"provincia", "Matanzas"}, {"municipio", "Cárdenas"}});
        auto a = abrirConPais(e);
        DetalleDestinatarioScreen *detalle = abrirDetalle<DetalleDestinatarioScreen>(a, id);
        QVERIFY(detalle);
        guardarDetalle(detalle, [&] {
            teclear(detalle->telefono()->lineEdit(), QStringLiteral("712"));
            // Set up before the province is chosen, since the new list may come at any time after
            // that. The old municipality has to be gone at once, before the list arrives:
            // "Cárdenas" does not belong to La Habana.
            QSignalSpy municipios(detalle->ubicacion(), &SelectorUbicacion::municipiosCargados);
            QVERIFY(elegirEnLista(detalle->ubicacion()->provincia(), QStringLiteral("La Habana")));
            QCOMPARE(detalle->ubicacion()->municipioElegido(), QString());
            QVERIFY(municipios.wait(kEsperaLarga));
            QVERIFY(elegirEnLista(detalle->ubicacion()->municipio(), QStringLiteral("Playa")));
        });
        QTRY_COMPARE(dichoAlGuardar(), QStringLiteral("Destinatario actualizado exitosamente"));
        QVariantMap f = fila(QStringLiteral("destinatarios"), id);
        QCOMPARE(f.value("telefono").toString(), QStringLiteral("+53712"));
        QCOMPARE(f.value("provincia").toString(), QStringLiteral("La Habana"));
        QCOMPARE(f.value("municipio").toString(), QStringLiteral("Playa"));

        // With the digits gone, the code alone must not be stored: the column becomes null, not
        // "+53". The list then shows "-" for it.
        guardarDetalle(detalle, [&] { teclear(detalle->telefono()->lineEdit(), QString()); });
        QTRY_VERIFY(fila(QStringLiteral("destinatarios"), id).value("telefono").isNull());
        QVERIFY(a.app->navigator()->pop());
        QTRY_COMPARE(a.page->modelo()->index(0, ClientesTableModel::PrimeraColumnaDeDatos + 2).data().toString(),
                     QStringLiteral("-"));
    }

    void detailRefusals() {
        const Empresa e = empresa({{"pais_operacion", "Cuba"}});
        const QString id = destinatario(e.company.id, "Rosa Vidal", {{"provincia", "Matanzas"}});
        auto a = abrirConPais(e);
        DetalleDestinatarioScreen *detalle = abrirDetalle<DetalleDestinatarioScreen>(a, id);
        QVERIFY(detalle);
        // The same button starts the editing and, pressed again, saves. After the refused save the
        // page is out of editing, so the next attempt below begins with a press of its own.
        tocar(detalle->botonEditar());
        teclear(detalle->nombre(), QString());
        tocar(detalle->botonEditar());
        QCOMPARE(cerrarError(), QStringLiteral("Por favor completa el campo obligatorio (Nombre)"));
        QVERIFY(!detalle->editando());

        // Gone meanwhile: the save reaches no row and says so, never "exitosamente".
        QVERIFY(backend.exec("delete from destinatarios where id = ?::uuid", {id}));
        tocar(detalle->botonEditar());
        teclear(detalle->nombre(), QStringLiteral("Rosa María"));
        // The dialog alone would not rule out a message of success beside it. The mark lets the
        // last check demand that no bar at all was shown since the press.
        const qsizetype marca = Ui::snackMark();
        tocar(detalle->botonEditar());
        QCOMPARE(cerrarError(), QStringLiteral("Error al actualizar destinatario: ") + ResultadoClientes::kSinFila);
        QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));
    }

    void detailRecordTimes() {
        const Empresa e = empresa({{"pais_operacion", "Cuba"}});
        const QString id = destinatario(e.company.id, "Rosa Vidal", {{"created_at", "2024-03-05T18:10:02.513+00:00"}});
        auto a = abrirConPais(e);
        DetalleDestinatarioScreen *detalle = abrirDetalle<DetalleDestinatarioScreen>(a, id);
        QVERIFY(detalle);
        // Built in UTC and then turned into local time, so the expectation holds in whatever zone
        // the test runs. The stored 513 ms do not appear, as the page shows whole seconds.
        const QDateTime creado(QDate(2024, 3, 5), QTime(18, 10, 2), Qt::UTC);
        QCOMPARE(detalle->fechaRegistro()->text(), creado.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(detalle->ultimaActualizacion()->isVisible());
        QCOMPARE(detalle->avatar()->letra(), QStringLiteral("R"));
    }

    void screenshots() {
        const Empresa e = empresa({{"pais_operacion", "Cuba"}});
        const QString t = e.company.id;
        destinatario(
            t, "Yolanda Rodríguez",
            {{"telefono", "+5352001001"}, {"municipio", "Plaza de la Revolución"}, {"provincia", "La Habana"}});
        destinatario(t, "Ernesto Díaz",
                     {{"email", "ernesto@correo.test"},
                      {"telefono", "+5353002002"},
                      {"municipio", "Güines"},
                      {"provincia", "Mayabeque"}});
        auto a = abrirConPais(e);
        // The list as staff first see it: the company's recipients, each row whole in a usual desktop window.
        QStringList nombres = mostrados(a.page->modelo());
        // The recipients are created without a created_at of their own, so their order is left
        // open here and only the names are compared.
        nombres.sort();
        QCOMPARE(nombres, (QStringList{"Ernesto Díaz", "Yolanda Rodríguez"}));
        // An empty list means that nothing of the two rows is cut off. It is tried again until the
        // layout has settled, and the picture is taken only after that.
        QTRY_COMPARE(loQueNoSeVe(a, 2), QStringList());
        guardarImagen(a.app->window(), QStringLiteral("destinatarios"));
        // The create form takes the list's place; a Cuban number one digit short gets the country's rule under
        // its field, whole.
        tocar(a.page->botonFormulario());
        teclear(a.page->telefono()->lineEdit(), QStringLiteral("5123456"));
        QLabel *veredicto = a.page->telefono()->veredicto();
        QTRY_VERIFY(veredicto->isVisible());
        QCOMPARE(veredicto->text(), QStringLiteral("Celular: 8 dígitos inicia en 5. Fijo: 7–8 dígitos."));
        // The table makes room for the form, so the visibility check that follows is asked for 0
        // rows.
        QVERIFY(!a.page->tabla()->isVisible());
        QTRY_COMPARE(loQueNoSeVe(a, 0), QStringList());
        guardarImagen(a.app->window(), QStringLiteral("destinatarios_formulario"));
    }
};

QUENZAR_TEST_MAIN(TestDestinatariosScreen)
#include "tst_destinatarios_screen.moc"
