// quenzar-test: backend
// What a user reads of each kind of failure of the backend client (after "Error al <acción>: "), and what stays for
// the log: a table of the answers each service gives, the program's own failures, and the local backend's own
// answers (a file over the bucket's limit, a refused write, no connection, a time-out), whose whole text the
// client writes to the log.
#include "platform/fallo_propio.h"
#include "platform/image_picker.h"
#include "platform/print_service.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"
#include "support/await_helpers.h"
#include "support/raw_text.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <new>
#include <stdexcept>

// Checks the wording of backend failures in two ways: rows of made-up failures compared with fixed
// sentences, then real calls to the local backend and to two throwaway TCP servers. The row tests
// build an exception object and pass it to the sentence checks without any request; the live ones
// build a client, await a call and take the typed error out of its result. Both routes for client
// errors end in the same helper, which compares the user's sentence and the log text. The live
// tests also swap Qt's message handler for a while to read what the client logs. The metatype
// declaration lets a table column carry exceptions of different classes through one shared pointer
// type.
Q_DECLARE_METATYPE(std::shared_ptr<std::exception>)

namespace {

// Compared in full with detalle(), so a change of wording in the client must be repeated here. The
// 50 MB is plain text: the bucket test below compares numbers with kTamanoMaximo, not with this
// sentence.
const QString kGrande = QStringLiteral("El archivo supera el tamaño máximo permitido de 50 MB. Elige uno más pequeño.");
// Expected both from the authentication service and from a server function that passes on the same
// refusal, so the two routes must give one wording.
const QString kYaHayCuenta = QStringLiteral("Ya existe una cuenta con ese correo. Usa otro correo.");
// Ends without a full stop, unlike its neighbours; the comparison is exact, so that matters.
const QString kPasswordCorta = QStringLiteral("La contraseña debe tener al menos 6 caracteres");

// One failure as the client raises it, by kind.
std::unique_ptr<SupabaseException> fallo(const QString &tipo, int status, const QString &codigo, const QString &mensaje,
                                         const QString &extra) {
    // The argument order differs between the classes: here the message comes before the code,
    // while the table interface's exception takes the code first.
    if (tipo == QLatin1String("auth"))
        return std::make_unique<AuthException>(mensaje, codigo, status);
    // Extra travels as the details value, and the empty QJsonValue after it leaves the next field
    // null.
    if (tipo == QLatin1String("rest"))
        return std::make_unique<PostgrestException>(codigo, mensaje, QJsonValue(extra), QJsonValue(), status);
    // Code is the body's own statusCode as text and status is the HTTP one. They are passed apart
    // because the rows let them disagree, as with an HTTP 400 whose body says 413.
    if (tipo == QLatin1String("storage"))
        return std::make_unique<StorageException>(mensaje, codigo, extra, status);
    // Code and extra are dropped: a function's code sits inside the JSON body, so the exception
    // has to find it there.
    if (tipo == QLatin1String("functions"))
        return std::make_unique<FunctionsException>(status, mensaje.toUtf8());
    // Any other kind lands here, so a misspelt kind in a row would be tested as a network failure.
    // A code of "timeout" sets the flag that separates a time-out from a refused connection.
    return std::make_unique<NetworkException>(mensaje, codigo == QLatin1String("timeout"));
}

// Logs what the client writes while it lives.
class Registro {
public:
    // The list is emptied before the handler is installed, so a new block doesn't see lines caught
    // by an earlier one. Because the list is shared by all instances, a second one made while the
    // first lives would wipe its lines.
    Registro() {
        s_lineas.clear();
        // A Qt message handler is a plain function pointer, so the lambda can't capture anything;
        // that is why the lines live in a static member. Messages are kept here and not passed on
        // to the earlier handler.
        m_anterior = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &linea) { s_lineas << linea; });
    }
    // Puts the earlier handler back even when a failed check returns early from the block.
    ~Registro() { qInstallMessageHandler(m_anterior); }
    static QString todo() { return s_lineas.join(u'\n'); }

private:
    // Outlives the object: the lines stay until the next Registro is constructed.
    static inline QStringList s_lineas;
    QtMessageHandler m_anterior;
};

} // namespace

// Qt Test runs the private slots in order and pairs a slot with the _data slot of the same name,
// running it once per row. The reference to the shared backend supplies the address, the key and
// direct queries.
class TestSupabaseException : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // The address is a parameter so that a test can aim the client at a port of its own, still
    // with the local backend's key. The default time limit is the long one from the await helpers;
    // the time-out test passes 300 ms instead.
    std::unique_ptr<SupabaseClient> cliente(const QString &url, int limiteMs = kEsperaLarga) {
        SupabaseClientOptions options;
        options.requestTimeoutMs = limiteMs;
        // Keeps a session from being stored between clients, so one test's client doesn't start
        // with what another left.
        options.persistSession = false;
        return std::make_unique<SupabaseClient>(url, backend.anonKey(), options);
    }

    // What every failure must hold to: the sentence is what()'s, holds none of the backend's words, and the whole
    // answer stays for the log.
    static void verificar(const SupabaseException &e, const QString &detalle, const QString &enRegistro) {
        // Three routes must give one sentence: the exception's own accessor, what() read as UTF-8
        // (the sentences have accents), and the service helper. A failed check returns from this
        // helper alone, so the calling test carries on after it.
        QCOMPARE(e.detalle(), detalle);
        QCOMPARE(QString::fromUtf8(e.what()), detalle);
        QCOMPARE(ServiceText::forUser(e), detalle);
        // Guards the expected text itself: a row whose sentence looked like raw backend text would
        // fail even if the client produced exactly that.
        QVERIFY2(!pareceTextoCrudo(detalle), qPrintable(detalle));
        QCOMPARE(ServiceText::forLog(e), e.registro());
        // Looks for a fragment, not equality, since registro() wraps the message in more text,
        // such as the class name.
        QVERIFY2(e.registro().contains(enRegistro), qPrintable(e.registro()));
    }

private Q_SLOTS:
    // When this fails Qt Test runs none of the other slots, so even the table rows, which send
    // nothing, need the local backend to be up.
    void initTestCase() { QVERIFY2(backend.available(), qPrintable(backend.problem())); }

    void userSentence_data() {
        // Values in a row are streamed in the order of these columns and must match their types;
        // the names are the ones QFETCH asks for.
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("codigo");  // auth and REST: the code; storage: the body's statusCode
        QTest::addColumn<QString>("mensaje"); // functions: the body
        QTest::addColumn<QString>("extra");   // REST: details; storage: the body's error
        QTest::addColumn<QString>("detalle");

        // Storage, as the local backend and the hosted service answer.
        QTest::newRow("storage 413") << "storage" << 413 << "413"
                                     << "The object exceeded the maximum allowed size"
                                     << "Payload too large" << kGrande;
        // HTTP says 400 and the body says 413, so the body's code must win. The message is also
        // cut short and the error name differs from the row above, so neither exact text can be
        // relied on.
        QTest::newRow("storage 413 in a 400") << "storage" << 400 << "413"
                                              << "The object exceeded the maximum "
                                              << "EntityTooLarge" << kGrande;
        // Again HTTP 400 around another code, here 403. The sentence speaks of saving a file,
        // unlike the general kSinPermiso that the table interface gives for the same policy
        // message.
        QTest::newRow("storage 403") << "storage" << 400 << "403"
                                     << "new row violates row-level security policy"
                                     << "Unauthorized"
                                     << "No tienes permiso para guardar este archivo.";
        QTest::newRow("storage 500") << "storage" << 500 << "500"
                                     << "Internal Server Error"
                                     << "internal" << SupabaseException::kFalloServidor;
        QTest::newRow("storage missing bucket") << "storage" << 400 << "404"
                                                << "Bucket not found"
                                                << "Bucket not found"
                                                << "No se encontró el archivo o su carpeta en el servidor.";
        QTest::newRow("storage type") << "storage" << 415 << "415"
                                      << "mime type text/x-foo is not supported"
                                      << "invalid_mime_type"
                                      << "Este tipo de archivo no se admite.";
        // Both codes are a plain 400, so the expired session has to be recognised from the message
        // or the error name.
        QTest::newRow("storage expired token") << "storage" << 400 << "400"
                                               << "jwt expired"
                                               << "InvalidJWT" << SupabaseException::kSesionVencida;
        // Status 0 stands for a failure before any answer. The path and the system's English
        // reason must stay in the log and out of the sentence.
        QTest::newRow("storage local file") << "storage" << 0 << "400"
                                            << "No se pudo leer el archivo /tmp/x.jpg: No "
                                               "such file or directory"
                                            << ""
                                            << "No se pudo leer el archivo elegido en este equipo.";

        // The table interface: by SQLSTATE, and the project's own sentences for users as they came.
        QTest::newRow("rest 42501") << "rest" << 403 << "42501"
                                    << "new row violates row-level security policy for table \"ordenes\""
                                    << "" << SupabaseException::kSinPermiso;
        // Same code as the row above with a different message: the SQLSTATE decides, not the
        // wording.
        QTest::newRow("rest 42501 of a trigger") << "rest" << 403 << "42501"
                                                 << "permission denied: the order belongs to another courier"
                                                 << "" << SupabaseException::kSinPermiso;
        // The details carry the offending value, "caribe", which must not show up in the sentence.
        QTest::newRow("rest 23505") << "rest" << 409 << "23505"
                                    << "duplicate key value violates unique constraint \"tenants_slug_key\""
                                    << "Key (slug)=(caribe) already exists."
                                    << "Ya existe un registro con esos datos.";
        QTest::newRow("rest 23503") << "rest" << 409 << "23503"
                                    << "update or delete on table \"ordenes\" violates foreign key constraint"
                                    << ""
                                    << "No se puede completar porque hay datos relacionados que lo impiden.";
        // Spanish alone doesn't make a message fit for users: this one is in Spanish, yet its code
        // maps it to a fixed sentence.
        QTest::newRow("rest 22023 technical") << "rest" << 400 << "22023"
                                              << "tabla no admitida: x"
                                              << ""
                                              << "Algún dato no es válido. Revísalo e inténtalo de nuevo.";
        // The code has to be looked at before the status, or this 500 would read as
        // kFalloServidor.
        QTest::newRow("rest statement time-out") << "rest" << 500 << "57014"
                                                 << "canceling statement due to statement timeout"
                                                 << ""
                                                 << "La operación tardó demasiado en el servidor. Inténtalo de nuevo.";
        QTest::newRow("rest single row") << "rest" << 406 << "PGRST116"
                                         << "JSON object requested, multiple (or no) rows returned"
                                         << "Results contain 0 rows"
                                         << "No se encontró el registro; puede que ya no exista.";
        // Neither the code nor a 400 says anything specific and the text is English, so the
        // general sentence is the fallback.
        QTest::newRow("rest unknown code") << "rest" << 400 << "42P17"
                                           << "some other refusal"
                                           << "" << SupabaseException::kGeneral;
        // With no code, the status decides: 502 is a server failure, while 504 in the next row
        // counts as no answer.
        QTest::newRow("rest server") << "rest" << 502 << ""
                                     << "<html>Bad gateway</html>"
                                     << "" << SupabaseException::kFalloServidor;
        QTest::newRow("rest gateway time-out") << "rest" << 504 << ""
                                               << "<html>Gateway Time-out</html>"
                                               << "" << SupabaseException::kSinRespuesta;
        // The message reaches the user unchanged. The long-text row below has the same code and
        // status but 363 characters (35, then 41 repeated 8 times) and gets the general sentence,
        // so length tells them apart.
        QTest::newRow("rest sentence for users (P0001)") << "rest" << 400 << "P0001"
                                                         << "El ticket ya no está pendiente de aceptación"
                                                         << ""
                                                         << "El ticket ya no está pendiente de aceptación";
        QTest::newRow("rest sentence for users (55000)") << "rest" << 400 << "55000"
                                                         << "Esta solicitud ya fue aceptada por Ana"
                                                         << ""
                                                         << "Esta solicitud ya fue aceptada por Ana";
        // Kept despite a 500 and without a single accent, so neither the status nor accented
        // letters may be used alone to throw a sentence away.
        QTest::newRow("rest sentence for users without accents (500)") << "rest" << 500 << "55000"
                                                                       << "Esta solicitud fue rechazada"
                                                                       << ""
                                                                       << "Esta solicitud fue rechazada";
        // No code here, so the 401 leads to the expired-session sentence, and the English text is
        // dropped.
        QTest::newRow("rest English sentence") << "rest" << 401 << ""
                                               << "No API key found in request"
                                               << "" << SupabaseException::kSesionVencida;
        // A user reads a short sentence: a long text, Spanish or not, is the backend's own account.
        QTest::newRow("rest long Spanish text")
            << "rest" << 400 << "P0001"
            << "La orden no se pudo guardar porque " +
                   QStringLiteral("la fila tiene un valor que no es válido, ").repeated(8)
            << "" << SupabaseException::kGeneral;
        // A 429 would otherwise suggest the too-many-requests sentence, as in the authentication
        // rate row; the project's own Spanish text takes precedence.
        QTest::newRow("rest sentence for users (PT429)") << "rest" << 429 << "PT429"
                                                         << "La empresa alcanzó su límite de avisos por minuto"
                                                         << ""
                                                         << "La empresa alcanzó su límite de avisos por minuto";

        // Authentication: sign-in refusals and the account rules in Spanish.
        QTest::newRow("auth wrong password") << "auth" << 400 << "invalid_credentials"
                                             << "Invalid login credentials"
                                             << ""
                                             << "Correo o contraseña incorrectos.";
        QTest::newRow("auth address taken") << "auth" << 422 << "email_exists"
                                            << "A user with this email address has already been registered"
                                            << "" << kYaHayCuenta;
        QTest::newRow("auth weak password") << "auth" << 422 << "weak_password"
                                            << "Password should be at least 6 characters"
                                            << "" << kPasswordCorta;
        // A 403 that must not read as a missing permission: the code says the session is gone, so
        // the user is told it expired.
        QTest::newRow("auth session") << "auth" << 403 << "session_not_found"
                                      << "Session from session_id claim in JWT does not exist"
                                      << "" << SupabaseException::kSesionVencida;
        QTest::newRow("auth rate") << "auth" << 429 << "over_email_send_rate_limit"
                                   << "email rate limit exceeded"
                                   << "" << SupabaseException::kDemasiadas;
        QTest::newRow("auth server") << "auth" << 500 << "unexpected_failure"
                                     << "Database error querying schema"
                                     << "" << SupabaseException::kFalloServidor;

        // The project's server functions: their Spanish sentences kept, the account service's English mapped.
        QTest::newRow("functions nothing made")
            << "functions" << 504 << ""
            << "{\"success\":false,\"error\":\"La creación de la empresa no terminó a tiempo; no se creó nada\","
               "\"code\":\"timeout\"}"
            << ""
            << "La creación de la empresa no terminó a tiempo; no se creó nada";
        // Same message and code as the authentication row, now wrapped in a function's JSON body
        // and under 409 instead of 422; the sentence must not change.
        QTest::newRow("functions address taken")
            << "functions" << 409 << ""
            << "{\"success\":false,\"error\":\"A user with this email address has already been registered\","
               "\"code\":\"email_exists\"}"
            << "" << kYaHayCuenta;
        QTest::newRow("functions weak password")
            << "functions" << 400 << ""
            << "{\"success\":false,\"error\":\"Password should be at least 6 characters\",\"code\":\"weak_password\"}"
            << "" << kPasswordCorta;
        // The Spanish text opens with its code, "not_admin:", and is replaced by the permission
        // sentence. The role_not_allowed row below is also a 403, but its clean sentence is kept.
        QTest::newRow("functions not allowed")
            << "functions" << 403 << ""
            << "{\"success\":false,\"error\":\"not_admin: solo el administrador de la plataforma crea empresas\","
               "\"code\":\"not_admin\"}"
            << "" << SupabaseException::kSinPermiso;
        // The triple backslashes yield an escaped quote inside the JSON, so the parsed error holds
        // plain quotes. The database code in the body leads to the same sentence as the table
        // interface's 23505 row.
        QTest::newRow("functions duplicate slug") << "functions" << 409 << ""
                                                  << "{\"success\":false,\"error\":\"duplicate key value violates "
                                                     "unique constraint \\\"tenants_slug_key\\\"\","
                                                     "\"code\":\"23505\"}"
                                                  << ""
                                                  << "Ya existe un registro con esos datos.";
        QTest::newRow("functions sentence for users")
            << "functions" << 403 << ""
            << "{\"success\":false,\"error\":\"Solo se crean usuarios con rol REPARTIDOR o EMPLEADO\","
               "\"code\":\"role_not_allowed\"}"
            << ""
            << "Solo se crean usuarios con rol REPARTIDOR o EMPLEADO";
        // An English sentence under a code with no sentence of its own falls back to the general
        // one, however readable it is.
        QTest::newRow("functions English of the account service")
            << "functions" << 422 << ""
            << "{\"success\":false,\"error\":\"New password should be different from the old password.\","
               "\"code\":\"auth_error\"}"
            << "" << SupabaseException::kGeneral;
        // Spanish, but it names a field of the request, so it counts as technical and isn't shown.
        QTest::newRow("functions technical") << "functions" << 400 << ""
                                             << "{\"success\":false,\"error\":\"email es obligatorio\","
                                                "\"code\":\"invalid_request\"}"
                                             << "" << SupabaseException::kGeneral;
        // Spanish text that is still replaced, unlike the 504 row at the top of this group, whose
        // sentence is kept.
        QTest::newRow("functions internal") << "functions" << 500 << ""
                                            << "{\"success\":false,\"error\":\"Error interno del servidor\","
                                               "\"code\":\"internal_error\"}"
                                            << "" << SupabaseException::kFalloServidor;
        // A body that doesn't parse leaves just the status to go by: 502 here gives the server
        // sentence, and 504 in the next row the no-answer one.
        QTest::newRow("functions not json") << "functions" << 502 << ""
                                            << "upstream connect error"
                                            << "" << SupabaseException::kFalloServidor;
        QTest::newRow("functions gateway time-out") << "functions" << 504 << ""
                                                    << "upstream request timeout"
                                                    << "" << SupabaseException::kSinRespuesta;

        // No answer.
        QTest::newRow("network") << "network" << 0 << ""
                                 << "Connection refused"
                                 << "" << SupabaseException::kSinConexion;
        // The code "timeout" becomes the exception's flag. The message is Spanish too, but its
        // milliseconds are for the log and the user gets the fixed sentence.
        QTest::newRow("time-out") << "network" << 0 << "timeout"
                                  << "el servidor no respondió en 30000 ms"
                                  << "" << SupabaseException::kSinRespuesta;
    }
    void userSentence() {
        QFETCH(QString, tipo);
        QFETCH(int, status);
        QFETCH(QString, codigo);
        QFETCH(QString, mensaje);
        QFETCH(QString, extra);
        QFETCH(QString, detalle);
        const std::unique_ptr<SupabaseException> e = fallo(tipo, status, codigo, mensaje, extra);
        // For functions the message is the whole JSON body, and its first 60 characters are enough
        // to prove it was logged; shorter bodies, such as "upstream connect error", are required
        // whole.
        verificar(*e, detalle, tipo == QLatin1String("functions") ? mensaje.left(60) : mensaje);
    }

    // The program's own failures (FalloPropio and the platform's errors made from it) say what went wrong in
    // Spanish; any other text (a library's, in English, wrapped in a plain runtime_error or not; a logic error;
    // memory) is not for users; the log gets each one's own text.
    void ownFailures_data() {
        // The pointer keeps the real class of the exception, which copying a std::exception into
        // the table would lose.
        QTest::addColumn<std::shared_ptr<std::exception>>("fallo");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("registro");
        // Taking the base pointer as a parameter converts each derived pointer to the column's
        // exact type before it is streamed. The log column is read from what(), so a row can't
        // expect one text and raise another.
        const auto fila = [](const char *nombre, std::shared_ptr<std::exception> e, const QString &usuario) {
            QTest::newRow(nombre) << e << usuario << QString::fromUtf8(e->what());
        };
        const QString general = SupabaseException::kGeneral;
        fila("the program's own", std::make_shared<FalloPropio>("no se pudo leer la imagen"),
             QStringLiteral("no se pudo leer la imagen"));
        fila("a picker's", std::make_shared<ImagePickerError>("la cámara no pudo tomar la foto"),
             QStringLiteral("la cámara no pudo tomar la foto"));
        fila("a print's", std::make_shared<PrintError>("no se pudo abrir la impresora"),
             QStringLiteral("no se pudo abrir la impresora"));
        // Opens with the same words as the first row, so the class and not the wording must decide
        // whether the text is shown.
        fila("a library's text in a runtime_error",
             std::make_shared<std::runtime_error>("no se pudo leer la imagen: Permission denied"), general);
        fila("a bare runtime_error", std::make_shared<std::runtime_error>("Unsupported image format"), general);
        fila("a logic error", std::make_shared<std::logic_error>("paged reads order by plain columns of the table"),
             general);
        // The text of bad_alloc depends on the standard library, which is one more reason to take
        // the log column from the object.
        fila("memory", std::make_shared<std::bad_alloc>(), general);
    }
    void ownFailures() {
        QFETCH(std::shared_ptr<std::exception>, fallo);
        QFETCH(QString, usuario);
        QFETCH(QString, registro);
        // Here fallo is the fetched pointer and hides the helper function of that name. What it
        // points to is seen as a plain std::exception, so the service helper must recognise the
        // real class at run time.
        QCOMPARE(ServiceText::forUser(*fallo), usuario);
        QCOMPARE(ServiceText::forLog(*fallo), registro);
    }

    void aBackendFailureAsAServiceHandsItOn() {
        // Fallo::de turns the exception into the two texts a service passes on: the sentence for
        // users and the account for the log. The second is compared in full, which fixes the log
        // format for a refusal that isn't a time-out.
        const Fallo f = Fallo::de(NetworkException(QStringLiteral("Connection refused")));
        QCOMPARE(f.detalle, SupabaseException::kSinConexion);
        QCOMPARE(f.registro, QStringLiteral("NetworkException(message: Connection refused)"));
    }

    // The limit a user is told is the one every bucket of the backend holds to.
    void theLimitToldIsTheBucketsLimit() {
        const auto buckets = backend.query("select id, file_size_limit from storage.buckets");
        // Without this an empty answer would let the loop pass having compared nothing.
        QVERIFY(!buckets.isEmpty());
        for (const QVariantMap &b : buckets)
            QVERIFY2(b.value("file_size_limit").toLongLong() == StorageException::kTamanoMaximo,
                     qPrintable(b.value("id").toString()));
    }

    // The local backend's own answers reach the user as the sentences above, and their whole text reaches the log.
    void theBackendsOwnAnswers() {
        // No sign-in follows, so both calls below go out with the anonymous key alone.
        auto c = cliente(backend.url());
        {
            // The block's scope bounds the capture, so the upload's lines don't mix with those of
            // the insert.
            Registro registro;
            // One byte over the limit, the smallest size that must be refused, so a bucket that
            // allowed slightly more would show up here.
            const auto grande =
                awaitTask(c->storage()
                              .from("empresas")
                              .upload("prueba/logos/grande.jpg", QByteArray(StorageException::kTamanoMaximo + 1, 'x'),
                                      "image/jpeg"));
            const auto e = grande.errorAs<StorageException>();
            // Fails with the actual error text when the call succeeded or raised another class,
            // before the pointer is used.
            QVERIFY2(e, qPrintable(grande.errorText()));
            verificar(*e, kGrande, "maximum allowed size");
            // The log line must carry the method, the path and the status, so that a failure can
            // be traced to its call.
            QVERIFY2(
                Registro::todo().contains("POST /storage/v1/object/empresas/prueba/logos/grande.jpg respondió 413"),
                qPrintable(Registro::todo()));
            QVERIFY(Registro::todo().contains("maximum allowed size"));
        }
        {
            Registro registro;
            // The random slug keeps a duplicate from being the cause of the refusal, leaving the
            // row-level policy, whose code is checked below.
            const auto rechazado =
                awaitTask(c->from("tenants")
                              .insert(QJsonObject{{"nombre", "x"}, {"slug", "x-" + TestBackend::randomToken(6)}})
                              .rows());
            const auto e = rechazado.errorAs<PostgrestException>();
            QVERIFY2(e, qPrintable(rechazado.errorText()));
            QCOMPARE(e->code(), QStringLiteral("42501"));
            verificar(*e, SupabaseException::kSinPermiso, "42501");
            // Leaves the status out, unlike the upload check; the database code is what this case
            // pins down.
            QVERIFY2(Registro::todo().contains("POST /rest/v1/tenants respondió"), qPrintable(Registro::todo()));
        }
    }

    void noConnectionAndTimeOut() {
        // Nobody listens: refused.
        QTcpServer cerrado;
        // Listening without a port lets the system choose a free one. Closing the server straight
        // away leaves a port that was just free and has no listener, so a connection to it is
        // refused.
        QVERIFY(cerrado.listen(QHostAddress::LocalHost));
        const quint16 libre = cerrado.serverPort();
        cerrado.close();
        {
            // Made before the client so that lines logged during its construction are caught as
            // well.
            Registro registro;
            auto c = cliente(QStringLiteral("http://127.0.0.1:%1").arg(libre));
            const auto r = awaitTask(c->from("tenants").select("id").rows());
            const auto e = r.errorAs<NetworkException>();
            QVERIFY2(e, qPrintable(r.errorText()));
            verificar(*e, SupabaseException::kSinConexion, "NetworkException(");
            // A call with no answer has no status to log, hence the different wording from the
            // lines checked above.
            QVERIFY2(Registro::todo().contains("GET /rest/v1/tenants sin respuesta"), qPrintable(Registro::todo()));
        }
        // Someone listens and never answers: the call's time limit.
        QTcpServer mudo;
        QVERIFY(mudo.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> retenidas;
        // Connected before the request is sent. The accepted sockets are held open and never
        // written to, so the call has to end by its own limit and not by a closed connection.
        connect(&mudo, &QTcpServer::newConnection, this, [&] { retenidas << mudo.nextPendingConnection(); });
        // A 300 ms limit keeps the wait short and gives a number that can be found in the log text
        // afterwards.
        auto c = cliente(QStringLiteral("http://127.0.0.1:%1").arg(mudo.serverPort()), 300);
        const auto r = awaitTask(c->from("tenants").select("id").rows());
        const auto e = r.errorAs<NetworkException>();
        QVERIFY2(e, qPrintable(r.errorText()));
        // The refused connection above raises the same class, so the flag is what tells the two
        // apart and selects the other sentence.
        QVERIFY(e->timedOut());
        verificar(*e, SupabaseException::kSinRespuesta, "300 ms");
    }
};

// Supplies the program's entry point for this class. The moc include that follows is needed
// because a class with Q_OBJECT is defined in a .cpp and not in a header.
QUENZAR_TEST_MAIN(TestSupabaseException)
#include "tst_supabase_exception.moc"
