// quenzar-test: backend
// quenzar-test: timeout 240
#include "backend/gateway_http.h"
#include "platform/supabase/supabase_exception.h"
#include "services/autoservicio/autoservicio_service.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/write_fault.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QUuid>

using Estado = AutoservicioService::Respuesta::Estado;

namespace {

// One call of a function over a raw socket whose source is `origen` (another loopback address), with extra
// headers: a second client address on this machine.
QJsonObject llamarDesde(const QString &backendUrl, const QString &anonKey, const QString &origen,
                        const QByteArray &funcion, const QJsonObject &args, const QByteArray &extra = {}) {
    const QUrl url(backendUrl);
    QTcpSocket socket;
    socket.bind(QHostAddress(origen));
    socket.connectToHost(url.host(), quint16(url.port()));
    if (!socket.waitForConnected(kEsperaLarga))
        return {};
    const QByteArray body = QJsonDocument(args).toJson(QJsonDocument::Compact);
    QByteArray request = "POST /rest/v1/rpc/" + funcion + " HTTP/1.1\r\nHost: " + url.host().toUtf8() +
                         "\r\napikey: " + anonKey.toUtf8() + "\r\nAuthorization: Bearer " + anonKey.toUtf8() +
                         "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
    socket.write(request);
    QByteArray respuesta;
    while (socket.waitForReadyRead(kEsperaLarga)) {
        respuesta += socket.readAll();
        const qsizetype inicio = respuesta.indexOf("\r\n\r\n");
        if (inicio < 0)
            continue;
        const QByteArray cabeceras = respuesta.left(inicio).toLower();
        const qsizetype at = cabeceras.indexOf("content-length:");
        const qsizetype largo =
            at < 0 ? -1 : cabeceras.mid(at + 15, cabeceras.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (largo >= 0 && respuesta.size() >= inicio + 4 + largo)
            return QJsonDocument::fromJson(respuesta.mid(inicio + 4, largo)).object();
    }
    return {};
}

} // namespace

class TestAutoservicioFunciones : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    QString insertar(const QString &sql, const QVariantList &values) {
        const auto rows = backend.query(sql, values);
        return rows.isEmpty() ? QString() : rows.first().value("id").toString();
    }
    int contar(const QString &tabla, const QString &tenant) {
        return backend
            .query(QStringLiteral("select count(*) as n from %1 where tenant_id = ?::uuid").arg(tabla), {tenant})
            .first()
            .value("n")
            .toInt();
    }
    QJsonObject datos(const QString &emisorTelefono = QStringLiteral("3055550100"),
                      const QString &destinatarioTelefono = QStringLiteral("52345678")) {
        return {{"emisor_nombre", " Ana Pérez "},
                {"emisor_email", "ana@correo.test"},
                {"emisor_telefono", emisorTelefono},
                {"emisor_empresa", ""},
                {"destinatario_nombre", "Luis Gómez"},
                {"destinatario_telefono", destinatarioTelefono},
                {"destinatario_direccion", "Calle 5 #12"},
                {"provincia", "Granma"},
                {"municipio", "Bayamo"},
                {"consejo_popular_batey", ""},
                {"codigo_pais", "+53"}};
    }

private Q_SLOTS:
    void initTestCase() {
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem)); // nobody signed in: the anonymous role
    }

    // An active company answers; an inactive one, an unknown key and a malformed one are refused.
    void empresa_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("ok");
        QTest::newRow("active") << "activa" << true;
        QTest::newRow("inactive") << "inactiva" << false;
        QTest::newRow("unknown key") << "desconocida" << false;
        QTest::newRow("malformed key") << "mala" << false;
    }
    void empresa() {
        QFETCH(QString, caso);
        QFETCH(bool, ok);
        const QString pais = QStringLiteral("País ") + TestBackend::randomToken(6);
        const QString paisId =
            insertar(QStringLiteral("insert into paises (nombre, codigo) values (?, 'XX') returning id::text"), {pais});
        const QString prov = insertar(
            QStringLiteral("insert into provincias (pais_id, nombre) values (?::uuid, 'Norte') returning id::text"),
            {paisId});
        insertar(QStringLiteral("insert into provincias (pais_id, nombre) values (?::uuid, 'Sur') returning id::text"),
                 {paisId});
        insertar(QStringLiteral("insert into municipios (provincia_id, nombre) values (?::uuid, 'Villa') returning "
                                "id::text"),
                 {prov});
        const auto company = backend.createCompany(
            {.nombre = QStringLiteral("Envíos Sol"),
             .activo = caso != QLatin1String("inactiva"),
             .tenantColumns = {{"pais_operacion", pais}, {"logo_url", "http://127.0.0.1:9/logo.png"}}});
        QString clave = company.id;
        if (caso == QLatin1String("desconocida"))
            clave = QStringLiteral("0b9a1f5e-0000-4000-8000-000000000001");
        else if (caso == QLatin1String("mala"))
            clave = QStringLiteral("x' or '1'='1");
        const auto r = runTask(AutoservicioService::buscarEmpresa(clave));
        QCOMPARE(r.ok(), ok);
        if (!ok) {
            QCOMPARE(r.estado, Estado::Rechazo);
            QCOMPARE(r.codigo, QStringLiteral("empresa"));
            return;
        }
        const AutoservicioService::Empresa e = AutoservicioService::empresaDe(r.datos);
        QCOMPARE(e.nombre, std::optional<QString>(QStringLiteral("Envíos Sol")));
        QCOMPARE(e.logoUrl, std::optional<QString>(QStringLiteral("http://127.0.0.1:9/logo.png")));
        QCOMPARE(e.paisOperacion, pais);
        QCOMPARE(e.provincias, (QStringList{"Sur", "Norte"}));
        QCOMPARE(e.municipios.value(QStringLiteral("Norte")), QStringList{"Villa"});
        // Only what the form shows: nothing else of the company's row.
        QStringList claves = r.datos.value("empresa").toObject().keys();
        claves.sort();
        QCOMPARE(claves, (QStringList{"logo_url", "municipios", "nombre", "pais_operacion", "provincias"}));
    }

    // A sender found by the key the form built: only the fields the form fills in.
    void buscarEmisor() {
        const auto company = backend.createCompany();
        insertar(QStringLiteral("insert into emisores (tenant_id, nombre, email, telefono, empresa, direccion) values "
                                "(?::uuid, 'Ana', 'ana@x.test', '+13055550100', 'Sol SA', 'Calle privada 1') returning "
                                "id::text"),
                 {company.id});
        auto r = runTask(AutoservicioService::buscarEmisor(company.id, QStringLiteral("3055550100")));
        QVERIFY(r.ok());
        QCOMPARE(r.datos.value("emisor").toObject(),
                 (QJsonObject{{"nombre", "Ana"}, {"email", "ana@x.test"}, {"empresa", "Sol SA"}}));
        // A key too short to single anyone out finds nobody.
        r = runTask(AutoservicioService::buscarEmisor(company.id, QStringLiteral("5550100")));
        QVERIFY(r.ok());
        QVERIFY(r.datos.value("emisor").isNull());
        // Pattern characters are no wildcards: only the digits are searched.
        r = runTask(AutoservicioService::buscarEmisor(company.id, QStringLiteral("%%%%%%%%")));
        QVERIFY(r.datos.value("emisor").isNull());
        // Another company's customers are out of reach.
        const auto otra = backend.createCompany();
        r = runTask(AutoservicioService::buscarEmisor(otra.id, QStringLiteral("3055550100")));
        QVERIFY(r.ok());
        QVERIFY(r.datos.value("emisor").isNull());
    }

    // The recipient stages: code with "+", digits alone, code without "+" (the button keeps every row there),
    // then the company's first 200 rows.
    void buscarDestinatario_data() {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<bool>("boton");
        QTest::addColumn<bool>("encontrado");
        QTest::newRow("stored with +53") << "+5352345678" << false << true;
        QTest::newRow("stored as bare digits") << "52345678" << false << true;
        QTest::newRow("code without + and more after it, button") << "5352345678 ext" << true << true;
        QTest::newRow("code without + and more after it, automatic") << "535234567899" << false << false;
        QTest::newRow("blanks and dashes") << "52-34-56-78" << false << true;
        QTest::newRow("another number") << "52345679" << false << false;
    }
    void buscarDestinatario() {
        QFETCH(QString, guardado);
        QFETCH(bool, boton);
        QFETCH(bool, encontrado);
        const auto company = backend.createCompany();
        insertar(QStringLiteral("insert into destinatarios (tenant_id, nombre, telefono, direccion, provincia, "
                                "municipio, notas) values (?::uuid, 'Luis', ?, 'Calle 5', 'Granma', 'Bayamo', 'nota "
                                "interna') returning id::text"),
                 {company.id, guardado});
        const auto r =
            runTask(AutoservicioService::buscarDestinatario(company.id, QStringLiteral("52345678"), "+53", boton));
        QVERIFY(r.ok());
        QCOMPARE(!r.datos.value("destinatario").isNull(), encontrado);
        if (encontrado)
            QCOMPARE(r.datos.value("destinatario").toObject(), (QJsonObject{{"nombre", "Luis"},
                                                                            {"direccion", "Calle 5"},
                                                                            {"provincia", "Granma"},
                                                                            {"municipio", "Bayamo"},
                                                                            {"consejo_popular_batey", QJsonValue()}}));
    }

    // A submission writes sender, recipient, order and the courier's notice.
    void crearOrden() {
        const auto company = backend.createCompany();
        TestBackend::UserOptions o;
        o.rol = QStringLiteral("REPARTIDOR");
        o.tenantId = company.id;
        o.nombre = QStringLiteral("Beto");
        const auto beto = backend.createUser(o);
        backend.exec(QStringLiteral("update usuarios set provincias_asignadas = '[\"Matanzas\"]' where id = ?::uuid"),
                     {beto.usuarioId});
        o.nombre = QStringLiteral("Rita");
        const auto rita = backend.createUser(o);
        backend.exec(QStringLiteral("update usuarios set provincias_asignadas = '\"Holguín, Granma\"' where id = "
                                    "?::uuid"),
                     {rita.usuarioId});
        const auto r = runTask(AutoservicioService::crearOrden(company.id, datos()));
        QVERIFY2(r.ok(), qPrintable(r.mensaje));
        QCOMPARE(r.datos.value("numero_orden").toString(), QStringLiteral("1001"));
        const auto ordenes = backend.query(
            QStringLiteral("select row_to_json(o)::text as f from ordenes o where tenant_id = ?::uuid"), {company.id});
        QCOMPARE(ordenes.size(), 1);
        const QJsonObject f = QJsonDocument::fromJson(ordenes.first().value("f").toString().toUtf8()).object();
        QCOMPARE(f.value("emisor_nombre").toString(), QStringLiteral("Ana Pérez"));
        QCOMPARE(f.value("destinatario_nombre").toString(), QStringLiteral("Luis Gómez"));
        QCOMPARE(f.value("telefono_destinatario").toString(), QStringLiteral("52345678"));
        QCOMPARE(f.value("descripcion").toString(), QStringLiteral("Paquete de Ana Pérez para Luis Gómez"));
        QCOMPARE(f.value("estado").toString(), QStringLiteral("POR ENVIAR"));
        QCOMPARE(f.value("notas").toString(), QStringLiteral("Orden creada mediante autoservicio"));
        QCOMPARE(f.value("creado_por_nombre").toString(), QStringLiteral("Cliente (Autoservicio)"));
        QCOMPARE(f.value("moneda").toString(), QStringLiteral("USD"));
        QCOMPARE(f.value("monto_cobrar").toDouble(), 0.0);
        QCOMPARE(f.value("cantidad_bultos").toInt(), 1);
        QCOMPARE(f.value("repartidor_nombre").toString(), QStringLiteral("Rita"));
        QVERIFY(f.value("consejo_popular_batey").isNull());
        QVERIFY(f.value("precio_total_envio").isNull());
        QVERIFY(!f.value("emisor_id").isNull());
        QVERIFY(!f.value("destinatario_id").isNull());
        const QDateTime creada = QDateTime::fromString(f.value("fecha_creacion").toString(), Qt::ISODateWithMs);
        const QDateTime entrega = QDateTime::fromString(f.value("fecha_entrega").toString(), Qt::ISODateWithMs);
        QCOMPARE(creada.daysTo(entrega), 7);
        const auto emisor = backend.query(
            QStringLiteral("select nombre, email, telefono, empresa from emisores where tenant_id = ?::uuid"),
            {company.id});
        QCOMPARE(emisor.size(), 1);
        QCOMPARE(emisor.first().value("telefono").toString(), QStringLiteral("3055550100"));
        QVERIFY(emisor.first().value("empresa").isNull());
        const auto aviso = backend.query(
            QStringLiteral("select mensaje, numero_orden from notificaciones_repartidores where repartidor_id = ?"),
            {rita.usuarioId});
        QCOMPARE(aviso.size(), 1);
        QCOMPARE(aviso.first().value("mensaje").toString(), QStringLiteral("Nueva orden asignada: Orden #1001"));
    }

    // A recipient's number loses its leading dialling code only when it is longer than the country's numbers:
    // a Cuban mobile that itself begins with 53 keeps its eight digits.
    void telefonoDestinatarioEnElLimite_data() {
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QString>("guardado");
        QTest::newRow("eight digits beginning like the code") << "53123456"
                                                              << "53123456";
        QTest::newRow("the code before eight digits") << "5353123456"
                                                      << "53123456";
        QTest::newRow("the code with + and blanks") << "+53 5312 3456"
                                                    << "53123456";
        QTest::newRow("a fixed line of seven digits") << "7123456"
                                                      << "7123456";
    }
    void telefonoDestinatarioEnElLimite() {
        QFETCH(QString, tecleado);
        QFETCH(QString, guardado);
        const auto company = backend.createCompany();
        QJsonObject d = datos();
        d.insert("destinatario_telefono", tecleado);
        const auto r = runTask(AutoservicioService::crearOrden(company.id, d));
        QVERIFY2(r.ok(), qPrintable(r.mensaje));
        const auto fila = backend.query(
            QStringLiteral("select d.telefono as d, o.telefono_destinatario as o from ordenes o join destinatarios d "
                           "on d.id = o.destinatario_id where o.tenant_id = ?::uuid"),
            {company.id});
        QCOMPARE(fila.size(), 1);
        QCOMPARE(fila.first().value("d").toString(), guardado);
        QCOMPARE(fila.first().value("o").toString(), guardado);
    }

    // Stored customers are never rewritten from the public form; only their empty fields are filled.
    void clienteExistenteNoCambia() {
        const auto company = backend.createCompany();
        const QString emisorId = insertar(
            QStringLiteral("insert into emisores (tenant_id, nombre, email, telefono) values (?::uuid, 'Ana Original', "
                           "'original@x.test', '(305) 555-0100') returning id::text"),
            {company.id});
        const QString destId = insertar(
            QStringLiteral("insert into destinatarios (tenant_id, nombre, telefono, direccion, provincia, municipio) "
                           "values (?::uuid, 'Luis Original', '+5352345678', 'Dirección original', 'Granma', 'Bayamo') "
                           "returning id::text"),
            {company.id});
        QJsonObject d = datos();
        d.insert("emisor_empresa", "Nueva SA");
        d.insert("consejo_popular_batey", "Batey 9");
        const auto r = runTask(AutoservicioService::crearOrden(company.id, d));
        QVERIFY2(r.ok(), qPrintable(r.mensaje));
        const auto e = backend.query(QStringLiteral("select nombre, email, telefono, empresa from emisores where id = "
                                                    "?::uuid"),
                                     {emisorId});
        QCOMPARE(e.first().value("nombre").toString(), QStringLiteral("Ana Original"));
        QCOMPARE(e.first().value("email").toString(), QStringLiteral("original@x.test"));
        QCOMPARE(e.first().value("telefono").toString(), QStringLiteral("(305) 555-0100"));
        QCOMPARE(e.first().value("empresa").toString(), QStringLiteral("Nueva SA")); // was empty
        const auto t =
            backend.query(QStringLiteral("select nombre, direccion, consejo_popular_batey from destinatarios "
                                         "where id = ?::uuid"),
                          {destId});
        QCOMPARE(t.first().value("nombre").toString(), QStringLiteral("Luis Original"));
        QCOMPARE(t.first().value("direccion").toString(), QStringLiteral("Dirección original"));
        QCOMPARE(t.first().value("consejo_popular_batey").toString(), QStringLiteral("Batey 9"));
        QCOMPARE(contar(QStringLiteral("emisores"), company.id), 1);
        QCOMPARE(contar(QStringLiteral("destinatarios"), company.id), 1);
        const auto o =
            backend.query(QStringLiteral("select emisor_id::text as e, destinatario_id::text as d from ordenes "
                                         "where tenant_id = ?::uuid"),
                          {company.id});
        QCOMPARE(o.first().value("e").toString(), emisorId);
        QCOMPARE(o.first().value("d").toString(), destId);
    }

    // The form's checks again on the server, with its texts; nothing is written.
    void validacion_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("no sender name") << "emisor_nombre"
                                        << "  "
                                        << "Por favor completa el nombre del emisor";
        QTest::newRow("no e-mail") << "emisor_email"
                                   << ""
                                   << "Por favor completa el email del emisor (obligatorio)";
        QTest::newRow("e-mail without a dot") << "emisor_email"
                                              << "ana@correo"
                                              << "Por favor ingresa un email válido para el emisor";
        QTest::newRow("no recipient name") << "destinatario_nombre"
                                           << ""
                                           << "Por favor completa el nombre del destinatario";
        QTest::newRow("no address") << "destinatario_direccion"
                                    << " "
                                    << "Por favor completa la dirección del destinatario";
        QTest::newRow("no municipality") << "municipio"
                                         << ""
                                         << "Por favor selecciona provincia y municipio del destinatario";
        QTest::newRow("sender phone of 9 digits") << "emisor_telefono"
                                                  << "305555010"
                                                  << "El teléfono del emisor debe tener 10 dígitos";
        QTest::newRow("Cuban mobile of 7 digits")
            << "destinatario_telefono"
            << "5234567"
            << "Teléfono inválido. Para Cuba: celulares 8 dígitos iniciando en 5; "
               "fijos 7–8 dígitos.";
    }
    void validacion() {
        QFETCH(QString, campo);
        QFETCH(QString, valor);
        QFETCH(QString, mensaje);
        const auto company = backend.createCompany();
        QJsonObject d = datos();
        d.insert(campo, valor);
        const auto r = runTask(AutoservicioService::crearOrden(company.id, d));
        QCOMPARE(r.estado, Estado::Rechazo);
        QCOMPARE(r.codigo, QStringLiteral("validacion"));
        QCOMPARE(r.mensaje, mensaje);
        QCOMPARE(contar(QStringLiteral("emisores"), company.id), 0);
        QCOMPARE(contar(QStringLiteral("ordenes"), company.id), 0);
    }

    void empresaInactivaNoRecibeOrdenes() {
        const auto company = backend.createCompany({.activo = false});
        const auto r = runTask(AutoservicioService::crearOrden(company.id, datos()));
        QCOMPARE(r.estado, Estado::Rechazo);
        QCOMPARE(r.mensaje, QStringLiteral("Error: No se puede crear la orden sin identificar la empresa"));
        QCOMPARE(contar(QStringLiteral("emisores"), company.id), 0);
        QCOMPARE(contar(QStringLiteral("ordenes"), company.id), 0);
    }

    // The order's insert fails after the customers were written: nothing stays.
    void falloAMitadNoDejaNada() {
        const auto company = backend.createCompany();
        WriteFault falla("ordenes", "tenant_id", company.id, WriteFault::failure("fallo de prueba", {}, {"INSERT"}));
        QVERIFY(falla.made());
        const auto r = runTask(AutoservicioService::crearOrden(company.id, datos()));
        falla.remove();
        QCOMPARE(r.estado, Estado::Fallo);
        QCOMPARE(r.mensaje, SupabaseException::kGeneral);
        QVERIFY(r.registro.contains(QStringLiteral("fallo de prueba")));
        QCOMPARE(contar(QStringLiteral("emisores"), company.id), 0);
        QCOMPARE(contar(QStringLiteral("destinatarios"), company.id), 0);
        QCOMPARE(contar(QStringLiteral("ordenes"), company.id), 0);
        QCOMPARE(contar(QStringLiteral("notificaciones_repartidores"), company.id), 0);
    }

    // The anonymous role reaches nothing of the tables and no other function.
    void anonimoSinTablas_data() {
        QTest::addColumn<QByteArray>("metodo");
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QByteArray>("cuerpo");
        for (const char *tabla :
             {"emisores", "destinatarios", "ordenes", "usuarios", "tenants", "configuracion_envios",
              "notificaciones_repartidores", "sucursales", "autoservicio_llamadas", "autoservicio_limites"})
            QTest::newRow(QByteArray("read ") + tabla)
                << QByteArray("GET") << QString::fromUtf8(tabla) + "?select=*" << QByteArray();
        QTest::newRow("insert emisores") << QByteArray("POST") << QStringLiteral("emisores")
                                         << QByteArray(R"({"nombre":"x"})");
        QTest::newRow("update ordenes") << QByteArray("PATCH") << QStringLiteral("ordenes?estado=eq.POR%20ENVIAR")
                                        << QByteArray(R"({"estado":"CANCELADA"})");
        QTest::newRow("delete destinatarios")
            << QByteArray("DELETE") << QStringLiteral("destinatarios?nombre=neq.x") << QByteArray();
        QTest::newRow("counting function") << QByteArray("POST") << QStringLiteral("rpc/autoservicio_contar")
                                           << QByteArray(R"({"p_funcion":"buscar","p_tenant":"x"})");
        QTest::newRow("main branch function")
            << QByteArray("POST") << QStringLiteral("rpc/crear_sucursal_principal")
            << QByteArray(R"({"p_tenant_id":"0b9a1f5e-0000-4000-8000-000000000001"})");
    }
    void anonimoSinTablas() {
        QFETCH(QByteArray, metodo);
        QFETCH(QString, ruta);
        QFETCH(QByteArray, cuerpo);
        const auto company = backend.createCompany();
        insertar(QStringLiteral("insert into emisores (tenant_id, nombre) values (?::uuid, 'Ana') returning id::text"),
                 {company.id});
        const GatewayReply r = gatewayRequest(metodo, backend.url() + QStringLiteral("/rest/v1/") + ruta,
                                              callerHeaders(backend.anonKey()), cuerpo);
        QVERIFY2(r.status == 401 || r.status == 403 || r.status == 404, qPrintable(QString::number(r.status) + r.body));
        QCOMPARE(contar(QStringLiteral("emisores"), company.id), 1);
    }

    // Past the per-company limit the lookup answers the limit's message; another company is not affected.
    void limitePorEmpresa() {
        const auto company = backend.createCompany();
        const int maximo = backend
                               .query(QStringLiteral("select max_llamadas from autoservicio_limites where funcion = "
                                                     "'buscar'"))
                               .first()
                               .value("max_llamadas")
                               .toInt();
        // Windows are whole minutes: a run that crosses into the next one needs up to twice the limit.
        int respondidas = 0;
        AutoservicioService::Respuesta r;
        for (int i = 0; i <= 2 * maximo; ++i) {
            r = runTask(AutoservicioService::buscarEmisor(company.id, QStringLiteral("3055550100")));
            if (!r.ok())
                break;
            ++respondidas;
        }
        QVERIFY(respondidas >= maximo);
        QCOMPARE(r.estado, Estado::Rechazo);
        QCOMPARE(r.codigo, QStringLiteral("limite"));
        QCOMPARE(r.mensaje,
                 QStringLiteral("Demasiadas solicitudes. Por favor, espere unos minutos e intente nuevamente."));
        QVERIFY(runTask(AutoservicioService::buscarEmpresa(backend.createCompany().id)).ok());
    }

    // The per-company limit counts the company, however its key is written: the lookup takes a key in any letter
    // case, and each case variant of one key once got a count of its own (the limit became the address's).
    void limitePorEmpresaEnCualquierEscritura() {
        const int maximo = backend
                               .query(QStringLiteral("select max_llamadas from autoservicio_limites where funcion = "
                                                     "'buscar'"))
                               .first()
                               .value("max_llamadas")
                               .toInt();
        const auto company = backend.createCompany();
        const QString origen = QStringLiteral("127.0.1.%1").arg(1 + QRandomGenerator::global()->bounded(250));
        QJsonObject ultima;
        int respondidas = 0;
        for (int i = 0; i <= 2 * maximo; ++i) {
            // The i-th variant: each letter of the key upper-case or not by one bit of i.
            QString clave = company.id;
            for (int k = 0, bit = 0; k < clave.size(); ++k) {
                if (clave[k].isLetter() && ((i >> (bit++ % 24)) & 1))
                    clave[k] = clave[k].toUpper();
            }
            ultima = llamarDesde(backend.url(), backend.anonKey(), origen, "autoservicio_buscar",
                                 {{"p_tenant_id", clave}, {"p_tipo", "empresa"}});
            if (ultima.value("codigo").toString() == QLatin1String("limite"))
                break;
            QVERIFY2(ultima.value("ok").toBool(), QJsonDocument(ultima).toJson().constData());
            ++respondidas;
        }
        QVERIFY(respondidas >= maximo);
        QCOMPARE(ultima.value("codigo").toString(), QStringLiteral("limite"));
    }

    // Calls naming no company are refused and counted only against their address: they once left a counting row
    // per made-up key, so the table grew with every call. A company's call adds its one row.
    void llamadasSinEmpresaNoDejanFilas() {
        const QString origen = QStringLiteral("127.0.2.%1").arg(1 + QRandomGenerator::global()->bounded(250));
        const auto filas = [&] {
            return backend
                .query(QStringLiteral("select count(*) as n from autoservicio_llamadas where split_part(clave, '|', 2) "
                                      "= ?"),
                       {origen})
                .first()
                .value("n")
                .toInt();
        };
        for (int i = 0; i < 30; ++i) {
            const QString clave = i % 3 == 0 ? QStringLiteral("no-es-una-clave-%1").arg(i)
                                             : QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QJsonObject r = llamarDesde(backend.url(), backend.anonKey(), origen,
                                              i % 2 ? "autoservicio_buscar" : "autoservicio_crear_orden",
                                              i % 2 ? QJsonObject{{"p_tenant_id", clave}, {"p_tipo", "empresa"}}
                                                    : QJsonObject{{"p_tenant_id", clave}, {"p_datos", datos()}});
            QCOMPARE(r.value("codigo").toString(), QStringLiteral("empresa"));
        }
        // The address's own count: one row per window, and the run may cross into a second window.
        QVERIFY2(filas() <= 2, qPrintable(QString::number(filas())));
        const int antes = filas();
        const auto company = backend.createCompany();
        QVERIFY(llamarDesde(backend.url(), backend.anonKey(), origen, "autoservicio_buscar",
                            {{"p_tenant_id", company.id.toUpper()}, {"p_tipo", "empresa"}})
                    .value("ok")
                    .toBool());
        QVERIFY(filas() <= antes + 2); // the company's row (and the address's, in a new window)
        QCOMPARE(backend
                     .query(QStringLiteral("select count(*) as n from autoservicio_llamadas where clave = ?"),
                            {"buscar|" + origen + "|" + company.id})
                     .first()
                     .value("n")
                     .toInt(),
                 1);
    }

    // Past the per-address limit every call of that address is refused, whatever it claims in its headers;
    // another address still gets answers.
    void limitePorDireccion() {
        const QVariantMap limite =
            backend
                .query(QStringLiteral("select max_llamadas, ventana_segundos from autoservicio_limites where funcion "
                                      "= 'todas'"))
                .first();
        const int maximo = limite.value("max_llamadas").toInt();
        const int octeto = 20 + QRandomGenerator::global()->bounded(200);
        const QString origen = QStringLiteral("127.0.0.%1").arg(octeto);
        const QString otra = QStringLiteral("127.0.0.%1").arg(octeto == 20 ? 21 : octeto - 1);
        // The address has made all its calls but a few, in this window and the next two: making them one by one
        // would take longer than a window on a busy machine, and a run that crosses into the next window goes on
        // counting there.
        const int quedan = 5;
        QVERIFY(backend.exec(
            QStringLiteral("insert into autoservicio_llamadas (clave, ventana, cuenta) select 'todas|' || ?, "
                           "to_timestamp((floor(extract(epoch from now()) / ?) + k) * ?), ? from generate_series(0, 2) "
                           "k on conflict (clave, ventana) do update set cuenta = excluded.cuenta"),
            {origen, limite.value("ventana_segundos"), limite.value("ventana_segundos"), maximo - quedan}));
        const auto olvidar = qScopeGuard([&] {
            backend.exec(
                QStringLiteral("delete from autoservicio_llamadas where clave in ('todas|' || ?, 'todas|' || ?)"),
                {origen, otra});
        });
        QVERIFY(backend.exec(QStringLiteral("delete from autoservicio_llamadas where clave = 'todas|' || ?"), {otra}));
        const auto company = backend.createCompany();
        QJsonObject ultima;
        int respondidas = 0;
        for (int i = 0; i <= 4 * quedan; ++i) {
            // A new unknown key each time (a bucket of its own per company), and a new claimed address; the
            // socket's address is the same.
            const QByteArray n = QByteArray::number(i % 250);
            const QByteArray falso = "X-Forwarded-For: 10.0.0." + n + "\r\ncf-connecting-ip: 10.1.1." + n + "\r\n";
            ultima = llamarDesde(
                backend.url(), backend.anonKey(), origen, "autoservicio_buscar",
                {{"p_tenant_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"p_tipo", "empresa"}}, falso);
            if (ultima.value("codigo").toString() == QLatin1String("limite"))
                break;
            QCOMPARE(ultima.value("codigo").toString(), QStringLiteral("empresa"));
            ++respondidas;
        }
        QVERIFY2(respondidas >= quedan, qPrintable(QString::number(respondidas)));
        QCOMPARE(ultima.value("codigo").toString(), QStringLiteral("limite"));
        const QJsonObject desdeOtra = llamarDesde(backend.url(), backend.anonKey(), otra, "autoservicio_buscar",
                                                  {{"p_tenant_id", company.id}, {"p_tipo", "empresa"}});
        QCOMPARE(desdeOtra.value("ok").toBool(), true);
    }
};

QUENZAR_TEST_MAIN(TestAutoservicioFunciones)
#include "tst_autoservicio_funciones.moc"
