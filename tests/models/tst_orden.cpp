/*
 * Checks how an Orden is read from backend JSON, written to its cache form and read back, along
 * with the date, extra-item, courier and order-kind helpers it relies on. The table-driven tests
 * feed small JSON rows to Orden::fromJson and compare one field, one refused column or one date at
 * a time, while the round-trip tests send whole orders through JSON bytes and compare everything.
 * The helpers at the top build those inputs and turn differently typed fields into QVariants, so
 * that one table can cover them. The process time zone is set before the first test, and the
 * expectations that separate local time from UTC depend on it.
 */
#include "models/fecha_iso.h"
#include "models/item_adicional.h"
#include "models/orden.h"
#include "models/orden_valores.h"
#include "support/fake_clock.h"
#include "support/test_app.h"

#include <QJsonDocument>

#include <ctime>

namespace {

// A typing error in a test's JSON aborts the run through qFatal; otherwise it would yield an empty
// object, and the tests for missing columns would pass on it for the wrong reason. The text must
// hold an object, since object() gives an empty one for a top-level list.
QJsonObject json(const char *text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", text);
    return doc.object();
}

// These overloads keep "none" apart from an empty text or a zero: none becomes an invalid
// QVariant, while an empty text stays a valid one.
QVariant opt(const std::optional<QString> &v) {
    return v ? QVariant(*v) : QVariant();
}
QVariant opt(const std::optional<double> &v) {
    return v ? QVariant(*v) : QVariant();
}
QVariant opt(const std::optional<Money> &v) {
    return v ? QVariant(v->cents()) : QVariant();
}

// One field of the order by its name; none as an invalid QVariant, money as cents.
QVariant field(const Orden &o, const QString &name) {
    // The table is built on the first call and kept for later ones. A new Orden field needs an
    // entry here before a data row can name it. Lists are represented by their size only, so an
    // itemsAdicionales row checks how many items were read, not what they contain.
    static const QHash<QString, std::function<QVariant(const Orden &)>> fields = {
        {"id", [](const Orden &o) { return QVariant(o.id); }},
        {"numeroOrden", [](const Orden &o) { return QVariant(o.numeroOrden); }},
        {"emisor", [](const Orden &o) { return QVariant(o.emisor); }},
        {"receptor", [](const Orden &o) { return QVariant(o.receptor); }},
        {"descripcion", [](const Orden &o) { return QVariant(o.descripcion); }},
        {"direccionDestino", [](const Orden &o) { return QVariant(o.direccionDestino); }},
        {"telefonoDestinatario", [](const Orden &o) { return opt(o.telefonoDestinatario); }},
        {"ciudadDestino", [](const Orden &o) { return opt(o.ciudadDestino); }},
        {"provinciaDestino", [](const Orden &o) { return opt(o.provinciaDestino); }},
        {"municipioDestino", [](const Orden &o) { return opt(o.municipioDestino); }},
        {"consejoPopularBatey", [](const Orden &o) { return opt(o.consejoPopularBatey); }},
        {"peso", [](const Orden &o) { return opt(o.peso); }},
        {"alto", [](const Orden &o) { return opt(o.alto); }},
        {"estado", [](const Orden &o) { return QVariant(o.estado); }},
        {"notas", [](const Orden &o) { return opt(o.notas); }},
        {"repartidor", [](const Orden &o) { return opt(o.repartidor); }},
        {"esUrgente", [](const Orden &o) { return QVariant(o.esUrgente); }},
        {"creadoPorNombre", [](const Orden &o) { return opt(o.creadoPorNombre); }},
        {"creadoPorEmail", [](const Orden &o) { return opt(o.creadoPorEmail); }},
        {"cantidadBultos", [](const Orden &o) { return QVariant(o.cantidadBultos); }},
        {"requierePago", [](const Orden &o) { return QVariant(o.requierePago); }},
        {"montoCobrar", [](const Orden &o) { return QVariant(o.montoCobrar.cents()); }},
        {"moneda", [](const Orden &o) { return QVariant(o.moneda); }},
        {"precioTotalEnvio", [](const Orden &o) { return opt(o.precioTotalEnvio); }},
        {"monedaPrecioTotalEnvio", [](const Orden &o) { return QVariant(o.monedaPrecioTotalEnvio); }},
        {"pagada", [](const Orden &o) { return QVariant(o.pagada); }},
        {"cantidadRemesa", [](const Orden &o) { return opt(o.cantidadRemesa); }},
        {"itemsAdicionales",
         [](const Orden &o) { return o.itemsAdicionales ? QVariant(int(o.itemsAdicionales->size())) : QVariant(); }},
        {"tenantId", [](const Orden &o) { return opt(o.tenantId); }},
        {"tipoOrden", [](const Orden &o) { return opt(o.tipoOrden); }},
        {"recogerEnSucursal", [](const Orden &o) { return QVariant(o.recogerEnSucursal); }},
        {"sucursalId", [](const Orden &o) { return opt(o.sucursalId); }},
    };
    // The check has to come before the call: for an unknown key QHash::value returns an empty
    // std::function, and calling that would throw std::bad_function_call without saying which name
    // was misspelt.
    if (!fields.contains(name))
        qFatal("unknown field %s", qPrintable(name));
    return fields.value(name)(o);
}

// Every field set, dates in both time specs, so that a lost field or a changed spec shows.
Orden fullOrder() {
    Orden o;
    o.id = QStringLiteral("9f1c2a");
    o.numeroOrden = QStringLiteral("ORD-0042");
    o.emisor = QStringLiteral("Pedro Pérez");
    o.receptor = QStringLiteral("Ana Díaz");
    o.descripcion = QStringLiteral("Paquete de Pedro Pérez para Ana Díaz");
    o.direccionDestino = QStringLiteral("Calle 23 #456, Vedado");
    o.telefonoDestinatario = QStringLiteral("+5351234567");
    o.provinciaDestino = QStringLiteral("La Habana");
    // Reading sets ciudadDestino from the province, as the "ciudad follows provincia" row expects,
    // so the sample uses the same value for both and the round trip can compare equal.
    o.ciudadDestino = o.provinciaDestino;
    o.municipioDestino = QStringLiteral("Plaza de la Revolución");
    o.consejoPopularBatey = QStringLiteral("Rampa");
    o.peso = 12.75;
    o.largo = 40.0;
    o.ancho = 30.5;
    // 0.1 has no exact binary form, so this value shows whether the number survives being written
    // as JSON text and parsed again.
    o.alto = 0.1;
    o.estado = EstadoOrden::EnReparto;
    o.fechaCreacion = QDateTime(QDate(2026, 1, 15), QTime(14, 30, 5, 123), Qt::LocalTime);
    o.fechaEntrega = QDateTime(QDate(2026, 1, 20), QTime(0, 0), Qt::LocalTime);
    // Seven milliseconds must be written as .007. Written without padding, as .7, the fraction
    // would be read back as 700 ms, in the way the "short fraction" row reads .5 as 500 ms.
    o.fechaEstimadaEntrega = QDateTime(QDate(2026, 1, 22), QTime(18, 0, 0, 7), Qt::UTC);
    o.notas = QStringLiteral("Llamar antes");
    o.repartidor = QStringLiteral("Luis Gómez");
    o.entregadoPor = QStringLiteral("Luis Gómez");
    o.esUrgente = true;
    o.fotoEntrega = QStringLiteral("https://x/foto.jpg");
    o.creadoPorNombre = QStringLiteral("Empresa Uno");
    o.creadoPorEmail = QStringLiteral("admin@uno.test");
    o.cantidadBultos = 3;
    o.requierePago = true;
    // Amounts are stored in the cache as JSON numbers in whole units, so 2599 cents travels as
    // 25.99 and has to come back as exactly 2599.
    o.montoCobrar = Money::fromCents(2599);
    o.moneda = Moneda::USD;
    o.precioTotalEnvio = Money::fromCents(4501);
    o.monedaPrecioTotalEnvio = Moneda::USD;
    o.pagado = true;
    o.fechaPago = QDateTime(QDate(2026, 1, 21), QTime(9, 15), Qt::UTC);
    o.notasPago = QStringLiteral("Pagó en efectivo");
    o.pagada = true;
    o.tieneRemesa = true;
    o.cantidadRemesa = Money::fromCents(10000);
    o.requiereFirma = true;
    o.firmaUrl = QStringLiteral("https://x/firma.png");
    // One item is charged by the pound and one at a fixed price, so both kinds pass through the
    // cache.
    o.itemsAdicionales = QList<QJsonObject>{
        ItemAdicional{QStringLiteral("Televisor"), ItemAdicional::TipoLibra, 2.5, 30.0, 0.0}.toJson(),
        ItemAdicional{QStringLiteral("Bicicleta"), ItemAdicional::TipoPrecioFijo, 0.0, 0.0, 45.99}.toJson()};
    o.tenantId = QStringLiteral("tenant-a");
    // This one field stays none, so the otherwise filled order also carries a null through the
    // round trip.
    o.tipoOrden = std::nullopt;
    o.recogerEnSucursal = true;
    o.sucursalId = QStringLiteral("suc-1");
    return o;
}

// Goes through real bytes instead of handing the QJsonObject straight back, so anything that JSON
// text cannot carry shows up as a difference.
Orden throughCache(const Orden &o) {
    const QByteArray bytes = QJsonDocument(o.toJson()).toJson(QJsonDocument::Compact);
    return Orden::fromJson(QJsonDocument::fromJson(bytes).object());
}

// QDateTime equality compares instants, so 12:00 UTC equals 07:00 at five hours behind; a changed
// time spec therefore needs its own check. Call this after the two orders have compared equal,
// because the estimated and payment dates of b are read whenever a has them. A failing QCOMPARE
// here returns from this helper only; the test is marked as failed, but the caller carries on.
void compareDateSpecs(const Orden &a, const Orden &b) {
    QCOMPARE(a.fechaCreacion.timeSpec(), b.fechaCreacion.timeSpec());
    QCOMPARE(a.fechaEntrega.has_value(), b.fechaEntrega.has_value());
    if (a.fechaEntrega)
        QCOMPARE(a.fechaEntrega->timeSpec(), b.fechaEntrega->timeSpec());
    if (a.fechaEstimadaEntrega)
        QCOMPARE(a.fechaEstimadaEntrega->timeSpec(), b.fechaEstimadaEntrega->timeSpec());
    if (a.fechaPago)
        QCOMPARE(a.fechaPago->timeSpec(), b.fechaPago->timeSpec());
}

} // namespace

// Qt Test runs initTestCase first, then each private slot. A slot whose name ends in _data fills a
// table, and the slot of the same name without the suffix runs once for each row. The names and
// types given to addColumn must match those in QFETCH, or the run aborts.
class TestOrden : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Local time five hours behind UTC, so that local and UTC values of one instant differ in every check.
    void initTestCase() {
        // POSIX reverses the sign, so QZT5 means UTC minus five hours, and with no daylight part
        // in the rule the offset is the same all year. tzset makes the C library take up the new
        // value.
        qputenv("TZ", "QZT5");
        tzset();
        // Proves that Qt has picked up the zone: midnight UTC on 1 January is 19:00 on 31 December
        // locally. If this failed, the local and UTC cases below could agree by accident.
        QCOMPARE(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime().date(), QDate(2025, 12, 31));
    }

    // Each row gives the JSON to read, the name of the field to look at and its expected value. An
    // invalid QVariant() means the field must be none, and amounts are given in cents as qint64.
    void readsFallbacksAndDefaults_data() {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        const QJsonObject empty;
        // The id is a text in every case: a missing one becomes the four letters "null", and the
        // number 42 becomes "42".
        QTest::newRow("id missing") << empty << "id" << QVariant("null");
        QTest::newRow("id numeric") << json(R"({"id":42})") << "id" << QVariant("42");
        QTest::newRow("numero missing") << empty << "numeroOrden" << QVariant("N/A");
        QTest::newRow("numero null") << json(R"({"numero_orden":null})") << "numeroOrden" << QVariant("N/A");
        QTest::newRow("emisor missing") << empty << "emisor" << QVariant("Sin emisor");
        QTest::newRow("receptor missing") << empty << "receptor" << QVariant("Sin destinatario");
        // The embedded recipient may arrive as a map or as a list holding one map, and both must
        // give the same result. An empty list or a plain text counts as no recipient, so the row's
        // own column is used if there is one, and the placeholder otherwise.
        QTest::newRow("receptor from embedded map")
            << json(R"({"destinatarios":{"nombre":"Ana"}})") << "receptor" << QVariant("Ana");
        QTest::newRow("receptor from one-element list")
            << json(R"({"destinatarios":[{"nombre":"Ana"}]})") << "receptor" << QVariant("Ana");
        QTest::newRow("receptor: row column wins")
            << json(R"({"destinatario_nombre":"Rosa","destinatarios":{"nombre":"Ana"}})") << "receptor"
            << QVariant("Rosa");
        QTest::newRow("receptor: empty list is no recipient")
            << json(R"({"destinatarios":[]})") << "receptor" << QVariant("Sin destinatario");
        QTest::newRow("receptor: text is no recipient")
            << json(R"({"destinatarios":"Ana"})") << "receptor" << QVariant("Sin destinatario");
        QTest::newRow("receptor: empty list keeps the column")
            << json(R"({"destinatario_nombre":"Rosa","destinatarios":[]})") << "receptor" << QVariant("Rosa");
        QTest::newRow("descripcion missing") << empty << "descripcion" << QVariant("");
        QTest::newRow("direccion missing") << empty << "direccionDestino" << QVariant("");
        QTest::newRow("telefono missing") << empty << "telefonoDestinatario" << QVariant();
        // Precedence differs by column. For the name, phone and consejo the row's column beats the
        // embedded recipient, while for province and municipality the embedded value beats the
        // row. Using one rule for them all would break half of these cases.
        QTest::newRow("telefono: row wins")
            << json(R"({"telefono_destinatario":"+5355555555","destinatarios":{"telefono":"+5351111111"}})")
            << "telefonoDestinatario" << QVariant("+5355555555");
        QTest::newRow("telefono from embedded") << json(R"({"destinatarios":{"telefono":"+5351111111"}})")
                                                << "telefonoDestinatario" << QVariant("+5351111111");
        QTest::newRow("provincia: embedded wins")
            << json(R"({"provincia_destino":"Granma","destinatarios":{"provincia":"Holguín"}})") << "provinciaDestino"
            << QVariant("Holguín");
        QTest::newRow("ciudad follows provincia")
            << json(R"({"provincia_destino":"Granma","destinatarios":{"provincia":"Holguín"}})") << "ciudadDestino"
            << QVariant("Holguín");
        // An embedded null does not count as a value, so "Granma" from the row is used, and the
        // city follows it.
        QTest::newRow("provincia: embedded null falls back")
            << json(R"({"provincia_destino":"Granma","destinatarios":{"provincia":null}})") << "provinciaDestino"
            << QVariant("Granma");
        QTest::newRow("ciudad with embedded null")
            << json(R"({"provincia_destino":"Granma","destinatarios":{"provincia":null}})") << "ciudadDestino"
            << QVariant("Granma");
        QTest::newRow("municipio: embedded wins")
            << json(R"({"municipio_destino":"Bayamo","destinatarios":[{"municipio":"Moa"}]})") << "municipioDestino"
            << QVariant("Moa");
        QTest::newRow("municipio from the row")
            << json(R"({"municipio_destino":"Bayamo"})") << "municipioDestino" << QVariant("Bayamo");
        QTest::newRow("consejo: row wins")
            << json(R"({"consejo_popular_batey":"Rampa","destinatarios":{"consejo_popular_batey":"Vedado"}})")
            << "consejoPopularBatey" << QVariant("Rampa");
        QTest::newRow("consejo from embedded") << json(R"({"destinatarios":{"consejo_popular_batey":"Vedado"}})")
                                               << "consejoPopularBatey" << QVariant("Vedado");
        QTest::newRow("peso integer") << json(R"({"peso":3})") << "peso" << QVariant(3.0);
        // Numbers may come as text with blanks around them: " 2.5 " reads as 2.5.
        QTest::newRow("peso as text") << json(R"({"peso":" 2.5 "})") << "peso" << QVariant(2.5);
        QTest::newRow("alto missing") << empty << "alto" << QVariant();
        // The state is trimmed but not checked against a list of known states, which is why the
        // number 7 is kept as the text "7".
        QTest::newRow("estado trimmed") << json(R"({"estado":" EN REPARTO "})") << "estado" << QVariant("EN REPARTO");
        QTest::newRow("estado missing") << empty << "estado" << QVariant("POR ENVIAR");
        QTest::newRow("estado null") << json(R"({"estado":null})") << "estado" << QVariant("POR ENVIAR");
        QTest::newRow("estado number as text") << json(R"({"estado":7})") << "estado" << QVariant("7");
        // A text of blanks only turns into none after trimming, not into an empty text.
        QTest::newRow("notas blanks") << json(R"({"notas":"   "})") << "notas" << QVariant();
        QTest::newRow("notas trimmed") << json(R"({"notas":"  frágil "})") << "notas" << QVariant("frágil");
        QTest::newRow("notas number as text") << json(R"({"notas":12})") << "notas" << QVariant("12");
        QTest::newRow("repartidor missing") << empty << "repartidor" << QVariant();
        QTest::newRow("urgente missing") << empty << "esUrgente" << QVariant(false);
        QTest::newRow("urgente true") << json(R"({"es_urgente":true})") << "esUrgente" << QVariant(true);
        QTest::newRow("creador: column wins")
            << json(R"({"creado_por_nombre":"Luis","creado_por":{"nombre":"Ana","email":"a@x"}})") << "creadoPorNombre"
            << QVariant("Luis");
        QTest::newRow("creador from embedded")
            << json(R"({"creado_por":{"nombre":"Ana","email":"a@x"}})") << "creadoPorNombre" << QVariant("Ana");
        QTest::newRow("creador email from embedded")
            << json(R"({"creado_por":{"nombre":"Ana","email":"a@x"}})") << "creadoPorEmail" << QVariant("a@x");
        QTest::newRow("bultos missing") << empty << "cantidadBultos" << QVariant(1);
        QTest::newRow("bultos") << json(R"({"cantidad_bultos":4})") << "cantidadBultos" << QVariant(4);
        QTest::newRow("bultos as text") << json(R"({"cantidad_bultos":"5"})") << "cantidadBultos" << QVariant(5);
        QTest::newRow("requiere pago missing") << empty << "requierePago" << QVariant(false);
        QTest::newRow("monto missing") << empty << "montoCobrar" << QVariant(qint64(0));
        QTest::newRow("monto integer") << json(R"({"monto_cobrar":25})") << "montoCobrar" << QVariant(qint64(2500));
        QTest::newRow("monto as text") << json(R"({"monto_cobrar":"25.50"})") << "montoCobrar"
                                       << QVariant(qint64(2550));
        // As a double 0.285 lies slightly below its decimal value, and multiplying by 100 gives
        // about 28.4999, which would round to 28. The expected 29 requires rounding by the decimal
        // value, half upwards.
        QTest::newRow("monto with binary tail")
            << json(R"({"monto_cobrar":0.285})") << "montoCobrar" << QVariant(qint64(29));
        QTest::newRow("precio missing") << empty << "precioTotalEnvio" << QVariant();
        QTest::newRow("precio") << json(R"({"precio_total_envio":45.5})") << "precioTotalEnvio"
                                << QVariant(qint64(4550));
        // The two currencies have different defaults, CUP for moneda and USD for the shipping
        // price. The price currency takes its own column first, then moneda if the row has it,
        // then USD. The fallback must look at the row and not at the already defaulted moneda, or
        // an empty row would give CUP here.
        QTest::newRow("moneda missing") << empty << "moneda" << QVariant("CUP");
        QTest::newRow("moneda precio missing") << empty << "monedaPrecioTotalEnvio" << QVariant("USD");
        QTest::newRow("moneda precio from moneda CUP")
            << json(R"({"moneda":"CUP"})") << "monedaPrecioTotalEnvio" << QVariant("CUP");
        QTest::newRow("moneda precio from moneda USD")
            << json(R"({"moneda":"USD"})") << "monedaPrecioTotalEnvio" << QVariant("USD");
        QTest::newRow("moneda precio own column") << json(R"({"moneda":"CUP","moneda_precio_total_envio":"USD"})")
                                                  << "monedaPrecioTotalEnvio" << QVariant("USD");
        QTest::newRow("pagada null") << json(R"({"pagada":null})") << "pagada" << QVariant(false);
        QTest::newRow("remesa missing") << empty << "cantidadRemesa" << QVariant();
        QTest::newRow("remesa as text") << json(R"({"cantidad_remesa":"100"})") << "cantidadRemesa"
                                        << QVariant(qint64(10000));
        QTest::newRow("items missing") << empty << "itemsAdicionales" << QVariant();
        QTest::newRow("items copied") << json(R"({"items_adicionales":[{"nombre":"TV"},{"nombre":"Bici"}]})")
                                      << "itemsAdicionales" << QVariant(2);
        QTest::newRow("tenant missing") << empty << "tenantId" << QVariant();
        QTest::newRow("tenant numeric") << json(R"({"tenant_id":7})") << "tenantId" << QVariant("7");
        QTest::newRow("tipo missing") << empty << "tipoOrden" << QVariant();
        QTest::newRow("tipo recogida") << json(R"({"tipo_orden":"RECOGIDA"})") << "tipoOrden" << QVariant("RECOGIDA");
        QTest::newRow("sucursal numeric") << json(R"({"sucursal_id":3})") << "sucursalId" << QVariant("3");
        QTest::newRow("recoger missing") << empty << "recogerEnSucursal" << QVariant(false);
    }
    void readsFallbacksAndDefaults() {
        QFETCH(QJsonObject, row);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        const Orden o = Orden::fromJson(row);
        // The fetched variable named field hides the helper function of the same name, so the call
        // needs the leading ::.
        const QVariant actual = ::field(o, field);
        // Validity is compared first, so that none is told apart from an empty text or a zero;
        // values are compared only where one is expected.
        QCOMPARE(actual.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(actual, expected);
    }

    // These rows mark the limits of the lenient reading above: a number is refused for
    // emisor_nombre though notas accepts one, and 2.5 parcels are refused rather than rounded. The
    // second column is the name the error must report.
    void refusesValuesOfTheWrongKind_data() {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("column");
        QTest::newRow("number for a text") << json(R"({"emisor_nombre":5})") << "emisor_nombre";
        QTest::newRow("text for a truth value") << json(R"({"es_urgente":"true"})") << "es_urgente";
        QTest::newRow("number for a truth value") << json(R"({"pagado":1})") << "pagado";
        QTest::newRow("date that does not parse") << json(R"({"fecha_entrega":"mañana"})") << "fecha_entrega";
        // The shape of this date is right but 2024, though a leap year, has no 30 February, so the
        // calendar must be checked as well as the pattern.
        QTest::newRow("impossible date") << json(R"({"fecha_pago":"2024-02-30"})") << "fecha_pago";
        QTest::newRow("number for a date") << json(R"({"fecha_creacion":20240101})") << "fecha_creacion";
        QTest::newRow("fractional parcel count") << json(R"({"cantidad_bultos":2.5})") << "cantidad_bultos";
        QTest::newRow("parcel count text") << json(R"({"cantidad_bultos":"dos"})") << "cantidad_bultos";
        QTest::newRow("item that is not a map")
            << json(R"({"items_adicionales":[{"nombre":"TV"},1]})") << "items_adicionales";
        QTest::newRow("items that are not a list") << json(R"({"items_adicionales":"TV"})") << "items_adicionales";
        QTest::newRow("amount that is no number") << json(R"({"monto_cobrar":"gratis"})") << "monto_cobrar";
        QTest::newRow("truth value for a real") << json(R"({"peso":true})") << "peso";
        // For an embedded recipient the error names the key inside the map, "nombre", with no path
        // in front of it.
        QTest::newRow("embedded recipient with a number name") << json(R"({"destinatarios":{"nombre":5}})") << "nombre";
    }
    void refusesValuesOfTheWrongKind() {
        QFETCH(QJsonObject, row);
        QFETCH(QString, column);
        // Only OrdenParseError is caught, so an exception of another type also fails the test. The
        // message must start with the column name, so that a logged error can be traced to its
        // column.
        try {
            Orden::fromJson(row);
            QFAIL("a malformed row was read");
        } catch (const OrdenParseError &e) {
            QCOMPARE(e.column(), column);
            QVERIFY(e.text().startsWith(column));
        }
    }

    // The expected kind of time is a column of its own because QDateTime equality looks only at
    // the instant. Texts without a zone are local, and those with Z or an offset become UTC.
    void readsDatesInTheAcceptedForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<int>("spec");
        const int local = int(Qt::LocalTime), utc = int(Qt::UTC);
        // A date alone means local midnight. Read as midnight UTC it would fall at 19:00 on the
        // previous day in the test zone.
        QTest::newRow("date alone") << "2026-03-02" << QDateTime(QDate(2026, 3, 2), QTime(0, 0)) << local;
        QTest::newRow("date and time") << "2026-03-02T14:05:09" << QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9))
                                       << local;
        // Digits beyond the milliseconds are dropped, so .123456 becomes 123 ms, and a short
        // fraction is a decimal part, so .5 is 500 ms and not 5.
        QTest::newRow("with fraction") << "2026-03-02T14:05:09.123456"
                                       << QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9, 123)) << local;
        QTest::newRow("short fraction") << "2026-03-02T14:05:09.5" << QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9, 500))
                                        << local;
        QTest::newRow("blank separator") << "2026-03-02 14:05:09" << QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9))
                                         << local;
        QTest::newRow("no seconds") << "2026-03-02T14:05" << QDateTime(QDate(2026, 3, 2), QTime(14, 5)) << local;
        QTest::newRow("Z") << "2026-03-02T14:05:09Z" << QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9), Qt::UTC) << utc;
        // The offset is subtracted to reach UTC: 14:05:09 at +02:00 is 12:05:09. In the next row
        // 22:30 at -05:00 gains five hours and lands on 03:30 of the following day.
        QTest::newRow("positive offset") << "2026-03-02T14:05:09+02:00"
                                         << QDateTime(QDate(2026, 3, 2), QTime(12, 5, 9), Qt::UTC) << utc;
        QTest::newRow("negative offset over midnight")
            << "2026-03-02T22:30:00.250-05:00" << QDateTime(QDate(2026, 3, 3), QTime(3, 30, 0, 250), Qt::UTC) << utc;
        QTest::newRow("compact offset") << "2026-03-02T14:05:09+0530"
                                        << QDateTime(QDate(2026, 3, 2), QTime(8, 35, 9), Qt::UTC) << utc;
        QTest::newRow("hour-only offset")
            << "2026-03-02T14:05:09+00" << QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9), Qt::UTC) << utc;
    }
    void readsDatesInTheAcceptedForms() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QFETCH(int, spec);
        // The text goes through a whole order instead of the parser alone, so the value checked is
        // the one the order keeps.
        const Orden o = Orden::fromJson(QJsonObject{{QStringLiteral("fecha_entrega"), text}});
        QVERIFY(o.fechaEntrega.has_value());
        QCOMPARE(*o.fechaEntrega, expected);
        QCOMPARE(int(o.fechaEntrega->timeSpec()), spec);
        if (spec == int(Qt::UTC)) // a zoned time stays UTC; it is not moved to local time
            QCOMPARE(o.fechaEntrega->time(), expected.toUTC().time());
    }

    // The parser answers with none for these texts instead of throwing; the column-naming
    // exception belongs to Orden::fromJson, as the "mañana" row above shows.
    void refusesMalformedDates_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("month 13") << "2026-13-01";
        QTest::newRow("hour 25") << "2026-03-02T25:00:00";
        QTest::newRow("time alone") << "14:05:09";
        QTest::newRow("day-first") << "02/03/2026";
        // A zone is accepted only after a time of day.
        QTest::newRow("zone without time") << "2026-03-02Z";
        QTest::newRow("empty") << "";
        QTest::newRow("trailing garbage") << "2026-03-02T10:00:00abc";
    }
    void refusesMalformedDates() {
        QFETCH(QString, text);
        QVERIFY(!FechaIso::parse(text).has_value());
    }

    // A date-time's day is its own calendar date, whichever zone it is kept in.
    void dayTextOfADateTime() {
        // Both times sit where a conversion would change the day: midnight UTC is still 9 April
        // locally, and 23:59 local is already 11 April in UTC.
        QCOMPARE(FechaIso::dia(QDateTime(QDate(2026, 4, 10), QTime(0, 0), Qt::UTC)), QStringLiteral("2026-04-10"));
        QCOMPARE(FechaIso::dia(QDateTime(QDate(2026, 4, 10), QTime(23, 59), Qt::LocalTime)),
                 QStringLiteral("2026-04-10"));
        QCOMPARE(FechaIso::format(QDateTime(QDate(2026, 4, 10), QTime(1, 2, 3, 4), Qt::UTC)),
                 QStringLiteral("2026-04-10T01:02:03.004Z"));
        // Times with a fixed offset are written in UTC: 01:02:03.004 at one hour ahead becomes
        // 00:02:03.004Z.
        QCOMPARE(FechaIso::format(QDateTime(QDate(2026, 4, 10), QTime(1, 2, 3, 4), Qt::OffsetFromUTC, 3600)),
                 QStringLiteral("2026-04-10T00:02:03.004Z"));
    }

    void missingCreationDateIsTheTimeOfReading() {
        // The fake clock has to exist before the row is read, since the default is taken during
        // fromJson. With its time fixed, the result can be compared exactly.
        FakeClock clock(QDateTime(QDate(2026, 5, 4), QTime(8, 30, 15)));
        const Orden o = Orden::fromJson(QJsonObject{});
        QCOMPARE(o.fechaCreacion, clock.now());
    }

    void cacheFormRoundTripsEveryField() {
        const Orden original = fullOrder();
        const Orden back = throughCache(original);
        // The JSON comparison and the order's own equality cover different ground: the first
        // compares what is written, the second what is held in memory. Neither is relied on for
        // the time specs, which are checked last.
        QCOMPARE(back.toJson(), original.toJson());
        QVERIFY(back == original);
        compareDateSpecs(original, back);

        // Without optional values: nulls must come back as none, not as empty texts or zeros.
        Orden sparse;
        // Both fields are set because reading replaces them when they are missing, the id with
        // "null" and the creation date with the current time.
        sparse.id = QStringLiteral("1");
        sparse.fechaCreacion = QDateTime(QDate(2026, 2, 1), QTime(10, 0), Qt::UTC);
        const Orden sparseBack = throughCache(sparse);
        QVERIFY(sparseBack == sparse);
        compareDateSpecs(sparse, sparseBack);
        QVERIFY(!sparseBack.peso && !sparseBack.precioTotalEnvio && !sparseBack.itemsAdicionales);
    }

    void cacheFormOfABackendRow() {
        // A courier read: embedded recipient, zoned and zoneless dates, numbers as text.
        const Orden read = Orden::fromJson(json(R"({
            "id": 17, "numero_orden": "A-17", "estado": " EN TRANSITO ", "emisor_nombre": "Pedro",
            "fecha_creacion": "2026-01-10T08:00:00.123456+00:00", "fecha_entrega": "2026-01-12",
            "monto_cobrar": "12.30", "cantidad_bultos": 2, "tenant_id": "t1",
            "destinatarios": [{"nombre": "Ana", "telefono": "+5351234567", "provincia": "Granma",
                               "municipio": "Bayamo", "consejo_popular_batey": "Centro"}]})"));
        // The cache form is flat: the embedded recipient's values move into the row's own columns,
        // and the key destinatarios is gone.
        const QJsonObject cache = read.toJson();
        QVERIFY(!cache.contains(QStringLiteral("destinatarios")));
        // Columns without a value are still written, as nulls, so the count does not depend on the
        // row. Adding a column to toJson means changing this number.
        QCOMPARE(cache.size(), 47);
        QCOMPARE(cache.value(QStringLiteral("destinatario_nombre")).toString(), QStringLiteral("Ana"));
        QCOMPARE(cache.value(QStringLiteral("provincia_destino")).toString(), QStringLiteral("Granma"));
        // A zoned time is written with Z and a zoneless one without, and that is how the reader
        // tells UTC from local time when the cache is read back. The microseconds of the input are
        // already cut to .123.
        QCOMPARE(cache.value(QStringLiteral("fecha_creacion")).toString(), QStringLiteral("2026-01-10T08:00:00.123Z"));
        QCOMPARE(cache.value(QStringLiteral("fecha_entrega")).toString(), QStringLiteral("2026-01-12T00:00:00.000"));
        // isNull() is false for an absent key, so this also proves that peso was written.
        QVERIFY(cache.value(QStringLiteral("peso")).isNull());
        QCOMPARE(cache.value(QStringLiteral("monto_cobrar")).toDouble(), 12.3);
        const Orden back = throughCache(read);
        QVERIFY(back == read);
        compareDateSpecs(read, back);
        // The source row has no city, so both reads have to derive it from the province.
        QCOMPARE(back.ciudadDestino, std::optional<QString>(QStringLiteral("Granma")));
    }

    void listReaderKeepsGoodRowsAndReportsTheBadOne() {
        // Two good rows surround a row with a fractional parcel count and an entry that is no
        // object, so reading must go on after each failure.
        const QJsonArray rows = {json(R"({"id":"a","numero_orden":"1"})"), json(R"({"id":"b","cantidad_bultos":1.5})"),
                                 QJsonValue(3), json(R"({"id":"c","numero_orden":"3"})")};
        QStringList errores;
        // Expected warnings have to be announced before the call that logs them, and the test
        // fails if one does not arrive. The first pattern also requires the id of the bad row, so
        // it can be found from the log.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Orden b ilegible.*cantidad_bultos")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no es un objeto")));
        const QList<Orden> ordenes = Orden::fromJsonList(rows, &errores);
        // Good rows keep their order and bad ones leave no gap, so c moves to index 1. The errors
        // follow the order of the rows as well, which puts the one for b first.
        QCOMPARE(ordenes.size(), 2);
        QCOMPARE(ordenes[0].id, QStringLiteral("a"));
        QCOMPARE(ordenes[1].id, QStringLiteral("c"));
        QCOMPARE(errores.size(), 2);
        QVERIFY(errores[0].contains(QStringLiteral("cantidad_bultos")));
    }

    void extraItemsAreChargedToTheCent() {
        Orden o;
        // An order whose item list is none costs zero; the caller need not check for the list.
        QCOMPARE(o.totalItemsAdicionales(), Money());
        o.itemsAdicionales = QList<QJsonObject>{
            json(R"({"nombre":"TV","tipo":"LB","precio_por_libra":1.1,"peso":3,"precio_fijo":0})"),
            json(R"({"nombre":"Bici","tipo":"PRECIO_FIJO","precio_por_libra":0,"peso":0,"precio_fijo":0.2})"),
            json(R"({"nombre":"Caja","tipo":"PRECIO_FIJO","precio_fijo":"0.1"})"),
            json(R"({"nombre":"Raro","tipo":"OTRO","precio_fijo":99})")};
        // As doubles 1.1 times 3 is slightly above 3.3, so the total has to be rounded to cents:
        // 330 + 20 + 10 = 360. The fixed price given as the text "0.1" counts too, and the 99 of
        // the unknown kind does not.
        QCOMPARE(o.totalItemsAdicionales(), Money::fromCents(360)); // 3.30 + 0.20 + 0.10, unknown kind free
    }

    void extraItemsAreStoredWithNamesOnly() {
        const ItemAdicional nuevo;
        QCOMPARE(nuevo.tipo, QStringLiteral("LB"));
        const QJsonObject stored = nuevo.toJson();
        // QJsonObject returns its keys sorted, so the list is alphabetical. Even an untouched item
        // writes all five.
        QCOMPARE(stored.keys(), (QStringList{"nombre", "peso", "precio_fijo", "precio_por_libra", "tipo"}));

        ItemAdicional tv{QStringLiteral("TV"), ItemAdicional::TipoLibra, 2.0, 10.0, 0.0};
        ItemAdicional blank{QStringLiteral("   "), ItemAdicional::TipoPrecioFijo, 0.0, 0.0, 5.0};
        QVERIFY(!ItemAdicional::paraGuardar({}).has_value());
        // A list left without named items is stored as none. A name made of blanks counts as no
        // name, so this item is dropped despite its price.
        QVERIFY(!ItemAdicional::paraGuardar({blank}).has_value()); // never an empty list
        const auto list = ItemAdicional::paraGuardar({blank, tv});
        QVERIFY(list.has_value());
        QCOMPARE(list->size(), 1);
        QCOMPARE(ItemAdicional::fromJson(list->first().toObject()), tv);
        // The charge does not depend on the name: 2 pounds at 10.00 plus the unnamed item's fixed
        // 5.00 make 25.00, even though only the first item would be stored.
        QCOMPARE(tv.cargo() + blank.cargo(), Money::fromCents(2500));
    }

    // The courier column is a QVariant so that a row can hold none as well as an empty text. None,
    // the empty text and the literal "Sin asignar" all count as unassigned and are shown alike.
    void kindsStatesAndCourierNames_data() {
        QTest::addColumn<QVariant>("repartidor");
        QTest::addColumn<bool>("asignado");
        QTest::addColumn<QString>("mostrado");
        QTest::newRow("null") << QVariant() << false << "Sin asignar";
        QTest::newRow("empty") << QVariant("") << false << "Sin asignar";
        QTest::newRow("Sin asignar") << QVariant("Sin asignar") << false << "Sin asignar";
        QTest::newRow("a name") << QVariant("Luis") << true << "Luis";
    }
    void kindsStatesAndCourierNames() {
        QFETCH(QVariant, repartidor);
        QFETCH(bool, asignado);
        QFETCH(QString, mostrado);
        // toString() on an invalid QVariant gives an empty text, so none has to be picked out
        // first or the "null" row would only repeat the "empty" one.
        const std::optional<QString> nombre =
            repartidor.isValid() ? std::optional<QString>(repartidor.toString()) : std::nullopt;
        QCOMPARE(RepartidorOrden::estaAsignado(nombre), asignado);
        QCOMPARE(RepartidorOrden::paraMostrar(nombre), mostrado);
        Orden o;
        o.repartidor = nombre;
        QCOMPARE(o.tieneRepartidor(), asignado);
    }

    void orderKinds() {
        // An order without a kind behaves as ENVIO, although tipoOrden itself stays none, as the
        // "tipo missing" row expects. The kind in effect must therefore be asked for through
        // tipoEfectivo or esRecogida.
        Orden envio = Orden::fromJson(QJsonObject{});
        QCOMPARE(envio.tipoEfectivo(), QStringLiteral("ENVIO"));
        QVERIFY(!envio.esRecogida());
        // The first state of a shipment is the same text that fromJson gives to a row without a
        // state.
        QCOMPARE(EstadoOrden::deTipo(envio.tipoOrden).first(), QStringLiteral("POR ENVIAR"));
        QVERIFY(EstadoOrden::deTipo(envio.tipoOrden).contains(QStringLiteral("LISTO PARA RECOGER")));
        Orden recogida = Orden::fromJson(json(R"({"tipo_orden":"RECOGIDA"})"));
        QVERIFY(recogida.esRecogida());
        // The full list is compared, so the order of the pickup states is fixed along with their
        // names.
        QCOMPARE(EstadoOrden::deTipo(recogida.tipoOrden), (QStringList{"POR RECOGER", "EN CAMINO", "RECOGIDO"}));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
QUENZAR_TEST_MAIN(TestOrden)
#include "tst_orden.moc"
