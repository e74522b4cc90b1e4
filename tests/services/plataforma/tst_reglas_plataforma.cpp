/*
 * Checks functions that turn names, amounts, stored rows and failure texts into the slugs, money
 * strings, flags and messages of the platform console, with no backend involved. Nearly all the
 * tests come in pairs: Qt Test runs the function ending in _data first to fill a table, then calls
 * its namesake once for each row, which fetches the columns by name and compares one result. The
 * settings test has no table and instead follows one object to JSON and back. Failure tests build
 * their input through a shared helper, so a row gives only the raw text the rule must recognise.
 * No state passes from one test to another.
 */
#include "services/plataforma/reglas_plataforma.h"
#include "support/test_app.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace ReglasPlataforma;

namespace {
// What the user reads of every failure below: the rules choose by the whole text, a failure they do not name is
// shown by this.
const QString kDetalle = QStringLiteral("No hay conexión con el servidor.");
// Members are filled by position: first the sentence for the user, then the raw text the rules
// search. Reversing them would put the raw text into the fallback messages, which must end in
// kDetalle.
Fallo falloDe(const QString &registro) {
    return {kDetalle, registro};
}
} // namespace

// The console's rules that need no backend, as tables of what a platform administrator types or the backend
// answers.
class TestReglasPlataforma : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Letters are lowered, each space becomes one dash, digits and existing dashes stay, and other
    // characters vanish without a replacement. So "A&B_C-D.E" loses the ampersand, the underscore
    // and the dot and gives "abc-de".
    void slugFromName_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("slug");
        QTest::newRow("words and digits") << "Mi Empresa 2"
                                          << "mi-empresa-2";
        // An accented letter is removed, not turned into its plain form: "Envíos" gives "envos",
        // not "envios".
        QTest::newRow("accents are dropped") << "Envíos Rápidos"
                                             << "envos-rpidos";
        QTest::newRow("two spaces give two dashes") << "Caribe  Express"
                                                    << "caribe--express";
        QTest::newRow("leading space gives a leading dash") << " Caribe"
                                                            << "-caribe";
        // Nothing survives here, and slugValido refuses an empty slug, so a generated slug is not
        // always a usable one.
        QTest::newRow("only foreign characters") << "¡¿ñ?!"
                                                 << "";
        QTest::newRow("punctuation and dashes") << "A&B_C-D.E"
                                                << "abc-de";
    }
    // The names given to QFETCH must match the columns declared in the _data function, and so must
    // their types; a mismatch shows only when the test runs.
    void slugFromName() {
        QFETCH(QString, nombre);
        QFETCH(QString, slug);
        QCOMPARE(slugDesdeNombre(nombre), slug);
    }

    void slugCheck_data() {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<bool>("valido");
        QTest::newRow("plain") << "mi-empresa-123" << true;
        // Accepted because slugDesdeNombre can produce it: " Caribe" gives "-caribe".
        QTest::newRow("leading dash") << "-caribe" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("space") << "mi empresa" << false;
        QTest::newRow("underscore") << "mi_empresa" << false;
        QTest::newRow("capital") << "Caribe" << false;
        // In QRegularExpression a plain $ also matches just before a final line break, so a check
        // built on it would let this value through. The row requires the whole text to match.
        QTest::newRow("new line at the end") << "caribe\n" << false;
    }
    void slugCheck() {
        QFETCH(QString, slug);
        QFETCH(bool, valido);
        QCOMPARE(slugValido(slug), valido);
    }

    void money_data() {
        // Qt Test compares the type of each streamed value with the column's type, hence the
        // explicit QJsonValue around every amount below; a bare 7 would be stored as an int and
        // rejected.
        QTest::addColumn<QJsonValue>("valor");
        QTest::addColumn<QString>("texto");
        QTest::newRow("real") << QJsonValue(1234.5) << "$1234.50";
        QTest::newRow("integer") << QJsonValue(7) << "$7.00";
        QTest::newRow("numeric text") << QJsonValue("250") << "$250.00";
        // Text that is no number, empty text and null all read as zero, so the screen shows an
        // amount instead of an error.
        QTest::newRow("text not a number") << QJsonValue("abc") << "$0.00";
        QTest::newRow("empty text") << QJsonValue("") << "$0.00";
        QTest::newRow("null") << QJsonValue() << "$0.00";
        QTest::newRow("no thousands separator") << QJsonValue(1234567.891) << "$1234567.89";
        // The double nearest to 0.285 is slightly below it (0.28499...), so printing it directly
        // with two decimals gives 0.28. The expected 0.29 needs rounding on the decimal value.
        QTest::newRow("cents that binary reals miss") << QJsonValue(0.285) << "$0.29";
    }
    void money() {
        QFETCH(QJsonValue, valor);
        QFETCH(QString, texto);
        QCOMPARE(formatearDinero(valor), texto);
    }

    // A statistics money column of months and currencies, for the month of the reader's calendar.
    void moneyOfTheMonth_data() {
        // The column holds JSON source, so a row can show the exact shape the backend answers,
        // whether object, number or null.
        QTest::addColumn<QByteArray>("columna");
        QTest::addColumn<QString>("texto");
        // May's amount must not leak into June: the 9 CUP are left out. The currencies come out as
        // CUP then USD although the source lists USD first.
        QTest::newRow("two currencies, one line each, CUP first")
            << QByteArray(R"({"2025-05": {"CUP": 9}, "2025-06": {"USD": 650, "CUP": 500}})")
            << "$500.00 CUP\n$650.00 USD";
        QTest::newRow("one currency") << QByteArray(R"({"2025-06": {"CUP": 1500}})") << "$1500.00 CUP";
        QTest::newRow("numeric text, cents exact") << QByteArray(R"({"2025-06": {"USD": "0.285"}})") << "$0.29 USD";
        // When the column is an object but has nothing for the month, the zero still carries a
        // currency, CUP. The same holds for the empty month in the next row.
        QTest::newRow("another month only") << QByteArray(R"({"2025-05": {"CUP": 9}})") << "$0.00 CUP";
        QTest::newRow("month without money") << QByteArray(R"({"2025-06": {}})") << "$0.00 CUP";
        // A backend that still adds the currencies together answers a plain amount.
        QTest::newRow("plain amount") << QByteArray("1234.5") << "$1234.50";
        // Without an object there is no currency to name, so the text is the bare "$0.00" that
        // formatearDinero gives for null.
        QTest::newRow("null") << QByteArray("null") << "$0.00";
    }
    void moneyOfTheMonth() {
        QFETCH(QByteArray, columna);
        QFETCH(QString, texto);
        // QJsonDocument accepts only an object or an array at the top level, so a lone 1234.5 or
        // null would not parse. Wrapping the column in brackets and taking the first element makes
        // every row readable.
        const QJsonValue valor = QJsonDocument::fromJson("[" + columna + "]").array().first();
        // The month is passed in as text, so the result does not depend on the day the test runs.
        QCOMPARE(formatearDineroDelMes(valor, QStringLiteral("2025-06")), texto);
    }

    // Only a stored true counts as active here; a null or a missing key reads as inactive, the
    // same as false.
    void active_data() {
        QTest::addColumn<QByteArray>("fila");
        QTest::addColumn<bool>("activa");
        QTest::newRow("true") << QByteArray("{\"activo\": true}") << true;
        QTest::newRow("false") << QByteArray("{\"activo\": false}") << false;
        QTest::newRow("null") << QByteArray("{\"activo\": null}") << false;
        QTest::newRow("missing") << QByteArray("{}") << false;
    }
    void active() {
        QFETCH(QByteArray, fila);
        QFETCH(bool, activa);
        QCOMPARE(activo(QJsonDocument::fromJson(fila).object()), activa);
    }

    void logoAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("aceptada");
        // The logo is optional, so an empty address passes, while any text that is present must be
        // an https address with a host.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("https") << "https://cdn.example.com/logo.png" << true;
        // Blanks around the address do not spoil it. This function only answers yes or no, so the
        // row says nothing about trimming the value itself.
        QTest::newRow("https with blanks around") << "  https://cdn.example.com/logo.png " << true;
        QTest::newRow("http") << "http://cdn.example.com/logo.png" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https:///logo.png" << false;
        QTest::newRow("plain text") << "logo.png" << false;
    }
    void logoAddress() {
        QFETCH(QString, url);
        QFETCH(bool, aceptada);
        QCOMPARE(logoUrlAceptable(url), aceptada);
    }

    // Each row of the creation's message table, in its order of precedence.
    void creationMessages_data() {
        QTest::addColumn<QString>("fallo");
        QTest::addColumn<QString>("mensaje");
        const QString registrado = "El email del administrador ya está registrado. Por favor, use otro email.";
        QTest::newRow("sign-up text") << "User already registered" << registrado;
        QTest::newRow("short form") << "email already registered" << registrado;
        // The slug quoted in the message is taken from the database's own detail: "Key
        // (slug)=(caribe)" yields "caribe" and the suggestions "caribe-2" and "caribe-nuevo".
        QTest::newRow("slug with key")
            << "duplicate key value violates unique constraint \"tenants_slug_key\" Key (slug)=(caribe) already exists."
            << "El slug \"caribe\" ya está en uso. Por favor, usa un slug diferente (ejemplo: caribe-2 o caribe-nuevo)";
        // Without the Key detail there is no slug to quote, so the words "el ingresado" take its
        // place throughout the sentence, suggestions included.
        QTest::newRow("slug without key")
            << "duplicate key value violates unique constraint \"tenants_slug_key\""
            << "El slug \"el ingresado\" ya está en uso. Por favor, usa un slug diferente (ejemplo: el ingresado-2 o "
               "el ingresado-nuevo)";
        // A duplicate key alone is not enough: the constraint must be tenants_slug_key. Any other
        // one falls through to the general message.
        QTest::newRow("another duplicate goes on") << "duplicate key value violates unique constraint \"x_key\""
                                                   << "Error al crear empresa: " + kDetalle;
        // This text satisfies both the registered rule and the slug rule, so it fixes their order:
        // swapping them would report the slug instead.
        QTest::newRow("registered before slug") << "already registered; duplicate key tenants_slug_key" << registrado;
        const QString formato = "El formato del email no es válido. Por favor, ingresa un email válido (ejemplo: "
                                "admin@miempresa.com)";
        QTest::newRow("invalid format") << "Unable to validate email address: invalid format" << formato;
        QTest::newRow("validation code") << "validation_failed" << formato;
        QTest::newRow("password") << "Password should be at least 6 characters"
                                  << "La contraseña debe tener al menos 6 caracteres";
        QTest::newRow("not admin") << "not_admin: solo el administrador de la plataforma crea empresas"
                                   << "Error de permisos. No se puede crear el usuario: solo el administrador de la "
                                      "plataforma crea empresas.";
        QTest::newRow("403") << "HTTP 403"
                             << "Error de permisos. No se puede crear el usuario: solo el administrador "
                                "de la plataforma crea empresas.";
        // The raw text chooses the rule but is not shown: the fallback adds kDetalle, not the
        // exception's wording.
        QTest::newRow("anything else") << "NetworkException(message: Connection refused)"
                                       << "Error al crear empresa: " + kDetalle;
    }
    void creationMessages() {
        QFETCH(QString, fallo);
        QFETCH(QString, mensaje);
        QCOMPARE(mensajeErrorCreacion(falloDe(fallo)), mensaje);
    }

    void editMessages_data() {
        QTest::addColumn<QString>("fallo");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("registered") << "User already registered"
                                    << "El email del administrador ya está registrado. Por favor, use otro email.";
        // The failure says "Password is too weak", unlike the creation table's "Password should
        // be...", yet both must end in the same advice about length.
        QTest::newRow("password") << "No se pudo actualizar la contraseña: Password is too weak"
                                  << "La contraseña debe tener al menos 6 caracteres";
        QTest::newRow("other") << "FunctionsException(status: 404, details: {\"code\":\"user_not_found\"})"
                               << "Error al actualizar empresa: " + kDetalle;
    }
    void editMessages() {
        QFETCH(QString, fallo);
        QFETCH(QString, mensaje);
        QCOMPARE(mensajeErrorEdicion(falloDe(fallo)), mensaje);
    }

    void passwordMessages_data() {
        QTest::addColumn<QString>("fallo");
        QTest::addColumn<QString>("mensaje");
        // Here not_admin and 403 have separate messages, whereas mensajeErrorCreacion answers both
        // with the same one.
        QTest::newRow("not admin") << "not_admin: no puede"
                                   << "Error: No tienes permisos de administrador. Contacta al soporte técnico.";
        QTest::newRow("403") << "403 Forbidden"
                             << "Error: Acceso denegado. Verifica que tengas permisos de Super Admin.";
        QTest::newRow("other") << "PostgrestException(message: boom, code: XX000, details: null, hint: null)"
                               << "Error al actualizar contraseña: " + kDetalle;
    }
    void passwordMessages() {
        QFETCH(QString, fallo);
        QFETCH(QString, mensaje);
        QCOMPARE(mensajeErrorContrasena(falloDe(fallo)), mensaje);
    }

    void attachmentObject_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("objeto");
        QTest::newRow("plain") << "manual-v2.pdf"
                               << "1700000000123_manual-v2.pdf";
        // Slashes become underscores while dots stay, so the name remains a single path segment
        // and cannot climb out of its folder.
        QTest::newRow("folders and parents") << "../../empresas/x/logo.jpg"
                                             << "1700000000123_.._.._empresas_x_logo.jpg";
        // One underscore replaces each refused character: the ñ, the space and the question mark
        // give "A_o_nuevo_.pdf". Slugs differ, since there such letters are dropped.
        QTest::newRow("accents, spaces, query") << "Año nuevo?.pdf"
                                                << "1700000000123_A_o_nuevo_.pdf";
        // A name made only of dots, like an empty one, is replaced by "archivo", so something
        // meaningful always follows the prefix.
        QTest::newRow("only dots") << ".."
                                   << "1700000000123_archivo";
        QTest::newRow("empty") << ""
                               << "1700000000123_archivo";
        // The name has 304 characters (300 letters and ".pdf") and is cut to its last 120: 116
        // letters plus the extension. Cutting from the other end would lose ".pdf". The prefix is
        // not counted in the 120.
        QTest::newRow("very long keeps the end") << QString(300, u'a') + ".pdf"
                                                 << "1700000000123_" + QString(116, u'a') + ".pdf";
    }
    void attachmentObject() {
        QFETCH(QString, nombre);
        QFETCH(QString, objeto);
        // The first argument does not fit in 32 bits, so the parameter must stay a 64-bit integer
        // or the prefix would change.
        QCOMPARE(nombreObjetoAdjunto(1700000000123, nombre), objeto);
    }

    void uploadMessages_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("mensaje");
        const QString grande = "⚠️ El archivo es demasiado grande. El límite del bucket es de 50MB. Por favor, "
                               "selecciona un archivo más pequeño o contacta al administrador para aumentar el límite.";
        // Three different wordings of the size failure, down to a bare "413", must lead to the
        // same advice.
        QTest::newRow("payload") << "Payload too large" << grande;
        QTest::newRow("size") << "The object exceeded the maximum allowed size" << grande;
        QTest::newRow("413") << "413" << grande;
        QTest::newRow("bucket")
            << "Bucket not found"
            << "⚠️ Error: El bucket de almacenamiento no está configurado. Contacta al administrador.";
        QTest::newRow("other") << "StorageException(message: Internal Server Error, statusCode: 500, error: null)"
                               << "Error al subir archivo: " + kDetalle;
    }
    void uploadMessages() {
        QFETCH(QString, error);
        QFETCH(QString, mensaje);
        QCOMPARE(mensajeErrorSubida(falloDe(error)), mensaje);
    }

    // Only the storage's own answer for a missing bucket sends the file to the second bucket.
    void missingBucket_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("inexistente");
        QTest::newRow("storage's answer") << 404 << "NoSuchBucket Bucket not found" << true;
        // The status is not enough by itself: a 404 about an object must not be taken for a
        // missing bucket.
        QTest::newRow("any 404") << 404 << "Object not found" << false;
        QTest::newRow("refused upload") << 403 << "new row violates row-level security policy" << false;
        // A status of 0 stands for a request that got no answer, which says nothing about the
        // bucket.
        QTest::newRow("no answer") << 0 << "Sin conexión" << false;
    }
    void missingBucket() {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(bool, inexistente);
        QCOMPARE(esBucketInexistente(status, error), inexistente);
    }

    void summary_data() {
        QTest::addColumn<bool>("repartidores");
        QTest::addColumn<bool>("personal");
        QTest::addColumn<int>("nRepartidores");
        QTest::addColumn<int>("nPersonal");
        QTest::addColumn<QString>("resumen");
        // With both groups asked and nobody found, the text changes from a success to a warning
        // that names each empty group.
        QTest::newRow("nobody found, both asked")
            << true << true << 0 << 0
            << "⚠️ No se crearon notificaciones.\nRepartidores: no se encontraron usuarios\nAdmin/Empleados: no se "
               "encontraron usuarios\n\nRevisa los logs en la consola.";
        QTest::newRow("couriers only, two created")
            << true << false << 2 << 0 << "✅ Notificación push enviada:\n- 2 repartidor(es)\n- Total: 2 usuario(s)";
        // Staff who were found get no line of their own; they appear only in the total. A group
        // that was not asked is not mentioned either, so no zero line for couriers.
        QTest::newRow("staff only") << false << true << 0 << 2 << "✅ Notificación push enviada:\n- Total: 2 usuario(s)";
        // An asked group with nobody in it gets a line with 0 and the reason, placed before the
        // couriers' line. The total is 0 + 3 = 3.
        QTest::newRow("both, no staff found") << true << true << 3 << 0
                                              << "✅ Notificación push enviada:\n- 0 admin/empleado(s) (no se "
                                                 "encontraron usuarios)\n- 3 repartidor(es)\n- "
                                                 "Total: 3 usuario(s)";
        QTest::newRow("both, no courier found")
            << true << true << 0 << 4
            << "✅ Notificación push enviada:\n- 0 repartidor(es) (no se encontraron usuarios)\n- Total: 4 usuario(s)";
    }
    void summary() {
        QFETCH(bool, repartidores);
        QFETCH(bool, personal);
        QFETCH(int, nRepartidores);
        QFETCH(int, nPersonal);
        QFETCH(QString, resumen);
        // Both pairs of arguments put couriers first. Swapping two flags or two counts would still
        // compile, and only the texts would reveal it.
        QCOMPARE(resumenPush(repartidores, personal, nRepartidores, nPersonal), resumen);
    }

    // The line's settings: exactly nine keys, blanks trimmed, the optional three null when empty; a stored value
    // of another shape opens as empty.
    void lineSettings() {
        // The fields left unset matter as much as the filled ones: they show what an untouched
        // setting becomes in the JSON.
        ConfiguracionVoip c;
        c.opcionesMarcado = "  1: ventas ";
        c.telefono1 = " +53 555 ";
        c.telefono2 = "   ";
        c.rastreoOrdenes = true;
        const QJsonObject json = c.toJson();
        // Reading an absent key from a QJsonObject gives an undefined value, which converts to
        // empty text or false. The count catches a key that was dropped or added, which some of
        // the reads below would not notice.
        QCOMPARE(json.keys().size(), 9);
        QCOMPARE(json.value("opciones_marcado").toString(), QStringLiteral("1: ventas"));
        QCOMPARE(json.value("desvios_llamada").toString(), QString());
        // toString() returns empty text for a null too, so the comparison above cannot tell them
        // apart. This line requires a real empty string, unlike the optional fields below.
        QVERIFY(json.value("desvios_llamada").isString());
        QCOMPARE(json.value("telefono1").toString(), QStringLiteral("+53 555"));
        // Three blanks trim to nothing, and for an optional field nothing is written as null, so
        // trimming has to come before the test for empty.
        QVERIFY(json.value("telefono2").isNull());
        QVERIFY(json.value("telefono3").isNull());
        QVERIFY(json.value("implementaciones_adicionales").isNull());
        QCOMPARE(json.value("rastreo_ordenes").toBool(), true);
        QCOMPARE(json.value("informacion_salidas").toBool(), false);

        const ConfiguracionVoip leida = ConfiguracionVoip::fromJson(json);
        // The JSON forms are compared because c still holds its untrimmed text. Nulls must read as
        // empty and be written as null again for the round trip to match.
        QCOMPARE(leida.toJson(), json);
        // A number where text belongs and the text "si" where a boolean belongs are not converted:
        // the first opens as empty, the second as false.
        const ConfiguracionVoip rara =
            ConfiguracionVoip::fromJson(QJsonObject{{"telefono1", 5}, {"rastreo_ordenes", "si"}});
        QCOMPARE(rara.telefono1, QString());
        QCOMPARE(rara.rastreoOrdenes, false);
        // Here the whole stored value is text instead of an object, and reading it must still give
        // a usable configuration with empty fields.
        QCOMPARE(ConfiguracionVoip::fromJson(QJsonValue("texto")).toJson().value("telefono1").toString(), QString());
    }
};

// The .moc include below has to stay, because the class with Q_OBJECT is declared in a .cpp file;
// its name follows this source file's name, so renaming one means changing the other.
QUENZAR_TEST_MAIN(TestReglasPlataforma)
#include "tst_reglas_plataforma.moc"
