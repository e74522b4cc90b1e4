/*
 * Turns failures of the backend and the network into exceptions that carry three texts: the raw
 * message, a technical line for the log and a Spanish sentence for the user, which is also kept as
 * UTF-8 bytes. Each kind of failure has its own way to choose that sentence, mostly from error
 * codes, then from text the backend wrote for users where that is accepted, and last from the HTTP
 * status. The order of the checks matters throughout, because specific cases overlap with broader
 * ones further down. SQLSTATE codes are translated in one place, for both table requests and
 * server functions.
 */
#include "platform/supabase/supabase_exception.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

const QString SupabaseException::kSinConexion =
    QStringLiteral("No hay conexión con el servidor. Revisa tu conexión a internet e inténtalo de nuevo.");
const QString SupabaseException::kSinRespuesta =
    QStringLiteral("El servidor no respondió a tiempo. Revisa tu conexión e inténtalo de nuevo.");
const QString SupabaseException::kSinPermiso = QStringLiteral("No tienes permiso para hacer esta operación.");
const QString SupabaseException::kSesionVencida =
    QStringLiteral("Tu sesión ya no es válida. Cierra sesión y vuelve a entrar.");
const QString SupabaseException::kDemasiadas =
    QStringLiteral("Demasiadas solicitudes seguidas. Espera un momento e inténtalo de nuevo.");
const QString SupabaseException::kFalloServidor =
    QStringLiteral("El servidor no pudo completar la operación. Inténtalo de nuevo en unos minutos.");
const QString SupabaseException::kGeneral =
    QStringLiteral("No se pudo completar la operación. Inténtalo de nuevo y, si sigue fallando, contacta al soporte.");

namespace {

// These sentences serve more than one of the functions below, so the same mistake reads the same
// whether auth or a server function reports it.
const QString kYaHayCuenta = QStringLiteral("Ya existe una cuenta con ese correo. Usa otro correo.");
const QString kContrasenaMuyCorta = QStringLiteral("La contraseña debe tener al menos 6 caracteres");
const QString kCorreoInvalido = QStringLiteral("El correo no tiene un formato válido.");
const QString kDatoInvalido = QStringLiteral("Algún dato no es válido. Revísalo e inténtalo de nuevo.");

// Renders the details and hint of a PostgrestException for its log line. They may be any JSON
// value: null and undefined both become "null", strings stay unquoted, arrays and objects become
// compact JSON on one line.
QString describe(const QJsonValue &value) {
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    if (value.isString())
        return value.toString();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// A sentence the backend wrote for users: Spanish, opened by a capital letter (PostgreSQL writes its own messages
// in lower case, and so do the project's technical refusals), short. The backend's English ("A user with this
// email address has already been registered", "JSON object requested, …") is not: one English word is enough.
bool fraseParaUsuarios(const QString &message) {
    const QString t = message.trimmed();
    // The empty case must leave here, because the first character is read next. The limit counts
    // the trimmed text.
    if (t.isEmpty() || t.size() > 300)
        return false;
    const QChar primera = t.at(0);
    if (!primera.isUpper() && primera != u'¿' && primera != u'¡')
        return false;
    // Entries are in lower case because the text is lowered before the lookup. "está" needs no
    // entry: its accent already counts as Spanish.
    static const QSet<QString> espanolas{
        QStringLiteral("el"),   QStringLiteral("la"),   QStringLiteral("los"),  QStringLiteral("las"),
        QStringLiteral("lo"),   QStringLiteral("de"),   QStringLiteral("del"),  QStringLiteral("se"),
        QStringLiteral("en"),   QStringLiteral("un"),   QStringLiteral("una"),  QStringLiteral("por"),
        QStringLiteral("para"), QStringLiteral("ya"),   QStringLiteral("al"),   QStringLiteral("con"),
        QStringLiteral("sin"),  QStringLiteral("tu"),   QStringLiteral("su"),   QStringLiteral("sus"),
        QStringLiteral("que"),  QStringLiteral("es"),   QStringLiteral("son"),  QStringLiteral("fue"),
        QStringLiteral("esta"), QStringLiteral("este"), QStringLiteral("esto"), QStringLiteral("y"),
        QStringLiteral("o"),    QStringLiteral("solo"), QStringLiteral("hay"),  QStringLiteral("debe"),
        QStringLiteral("puede")};
    // "a" and "no" belong to both languages, so they are on neither list and decide nothing.
    static const QSet<QString> inglesas{
        QStringLiteral("the"),      QStringLiteral("an"),      QStringLiteral("is"),     QStringLiteral("are"),
        QStringLiteral("was"),      QStringLiteral("were"),    QStringLiteral("be"),     QStringLiteral("been"),
        QStringLiteral("has"),      QStringLiteral("have"),    QStringLiteral("not"),    QStringLiteral("of"),
        QStringLiteral("to"),       QStringLiteral("for"),     QStringLiteral("with"),   QStringLiteral("from"),
        QStringLiteral("this"),     QStringLiteral("that"),    QStringLiteral("should"), QStringLiteral("must"),
        QStringLiteral("already"),  QStringLiteral("invalid"), QStringLiteral("found"),  QStringLiteral("requested"),
        QStringLiteral("returned"), QStringLiteral("exist"),   QStringLiteral("exists"), QStringLiteral("does"),
        QStringLiteral("could"),    QStringLiteral("unable"),  QStringLiteral("denied"), QStringLiteral("please"),
        QStringLiteral("only"),     QStringLiteral("missing"), QStringLiteral("failed"), QStringLiteral("violates")};
    // One of these characters is enough evidence of Spanish, even when no listed word appears.
    static const QString letrasPropias = QStringLiteral("áéíóúüñÁÉÍÓÚÜÑ¿¡");
    bool espanola = false;
    for (const QChar c : t)
        espanola = espanola || letrasPropias.contains(c);
    // Splits at anything that is not a letter, so digits, quotes and punctuation never stick to a
    // word.
    static const QRegularExpression separador(QStringLiteral("[^\\p{L}]+"));
    // An English word rejects the text whatever was found before it. "No hay stock suficiente"
    // passes through "hay"; "Usuario not found" fails at "not"; "Stock agotado" has neither a
    // listed word nor an accent, so it fails too.
    for (const QString &palabra : t.toLower().split(separador, Qt::SkipEmptyParts)) {
        if (inglesas.contains(palabra))
            return false;
        espanola = espanola || espanolas.contains(palabra);
    }
    return espanola;
}

// What the HTTP status alone tells, when nothing more specific is known.
QString detalleDeEstado(int status) {
    if (status == 401)
        return SupabaseException::kSesionVencida;
    if (status == 403)
        return SupabaseException::kSinPermiso;
    // Must stay ahead of the test for 500 and above, which would otherwise claim 504. So 504 tells
    // of a missing answer and 503 of a server failure, while 400 or 404 ends in the general
    // sentence.
    if (status == 408 || status == 504)
        return SupabaseException::kSinRespuesta;
    if (status == 413)
        return QStringLiteral("Lo enviado es demasiado grande para el servidor.");
    if (status == 429)
        return SupabaseException::kDemasiadas;
    if (status >= 500)
        return SupabaseException::kFalloServidor;
    return SupabaseException::kGeneral;
}

// Chooses the user's sentence for an auth failure. Known codes win over the message, so backend
// text is shown only for a code that none of the checks recognises, and the status decides last.
QString detalleAuth(const QString &message, const QString &code, int status) {
    static const QSet<QString> sesion{QStringLiteral("session_not_found"),
                                      QStringLiteral("session_expired"),
                                      QStringLiteral("session_missing"),
                                      QStringLiteral("refresh_token_not_found"),
                                      QStringLiteral("refresh_token_already_used"),
                                      QStringLiteral("bad_jwt"),
                                      QStringLiteral("no_authorization"),
                                      QStringLiteral("bad_session")};
    // The message is tested as well, so the sentence is also found when the answer carries no
    // code.
    if (code == QLatin1String("invalid_credentials") || message.contains(QLatin1String("Invalid login credentials")))
        return QStringLiteral("Correo o contraseña incorrectos.");
    if (code == QLatin1String("email_not_confirmed"))
        return QStringLiteral("El correo aún no está confirmado. Revisa tu bandeja de entrada.");
    if (code == QLatin1String("user_already_exists") || code == QLatin1String("email_exists"))
        return kYaHayCuenta;
    if (code == QLatin1String("weak_password"))
        return kContrasenaMuyCorta;
    if (code == QLatin1String("same_password"))
        return QStringLiteral("La nueva contraseña debe ser distinta de la actual.");
    if (code == QLatin1String("email_address_invalid"))
        return kCorreoInvalido;
    // This code does not say which field was refused; only the word "email" in the message, in any
    // case, tells an address from other data.
    if (code == QLatin1String("validation_failed"))
        return message.contains(QLatin1String("email"), Qt::CaseInsensitive) ? kCorreoInvalido : kDatoInvalido;
    if (code == QLatin1String("user_not_found"))
        return QStringLiteral("No se encontró el usuario.");
    if (code == QLatin1String("user_banned"))
        return QStringLiteral("Esta cuenta está bloqueada. Contacta al administrador.");
    // Covers the whole family by its two ends: "over_email_send_rate_limit" matches without being
    // listed.
    if (code.startsWith(QLatin1String("over_")) && code.endsWith(QLatin1String("rate_limit")))
        return SupabaseException::kDemasiadas;
    if (code == QLatin1String("not_admin"))
        return SupabaseException::kSinPermiso;
    // Tested before the status, so "session_not_found" sent with a 403 asks the user to sign in
    // again instead of reporting a missing permission.
    if (sesion.contains(code))
        return SupabaseException::kSesionVencida;
    if (fraseParaUsuarios(message))
        return message.trimmed();
    return detalleDeEstado(status);
}

// Messages under a PGRST code come from PostgREST itself and are not shown to users. For "23505"
// with "duplicate key value violates unique constraint" the lower-case start fails the sentence
// test, so the text for the code is used; a trigger's "No hay stock suficiente" is shown as it is.
QString detallePostgrest(const QString &code, const QString &message, int status) {
    // The project's own refusals for users come first: a trigger's sentence says more than its class.
    if (!code.startsWith(QLatin1String("PGRST")) && fraseParaUsuarios(message))
        return message.trimmed();
    // An empty answer means the code has no sentence of its own, and the status decides.
    const QString porCodigo = PostgrestException::detalleDeCodigo(code);
    if (!porCodigo.isEmpty())
        return porCodigo;
    return detalleDeEstado(status);
}

// Chooses the sentence for a storage failure. The body's statusCode can differ from the HTTP
// status: a 400 whose statusCode is "404" is reported as not found. Unlike the other mappers, this
// one does not pass backend text on to the user.
QString detalleStorage(const QString &message, const QString &statusCode, const QString &error, int status) {
    // True when one of the values equals the statusCode or the error name exactly, including case;
    // the two fields are interchangeable here.
    const auto es = [&](std::initializer_list<const char *> valores) {
        for (const char *v : valores)
            if (statusCode == QLatin1String(v) || error == QLatin1String(v))
                return true;
        return false;
    };
    // Status 0 stands for a failure before any HTTP answer, reading the local file. It comes
    // first, so the codes are not consulted in that case.
    if (status == 0)
        return QStringLiteral("No se pudo leer el archivo elegido en este equipo.");
    // The size shown is computed from kTamanoMaximo, not read from the answer, so the sentence
    // follows that constant.
    if (es({"413", "EntityTooLarge", "Payload too large"}) || status == 413 ||
        message.contains(QLatin1String("maximum allowed size")))
        return QStringLiteral("El archivo supera el tamaño máximo permitido de %1 MB. Elige uno más pequeño.")
            .arg(StorageException::kTamanoMaximo / (1024 * 1024));
    // Has to precede the permission test: a rejected token may also arrive as 401 or 403, and
    // signing in again is the remedy then.
    if (es({"InvalidJWT", "invalid_jwt"}) || message.contains(QLatin1String("jwt"), Qt::CaseInsensitive))
        return SupabaseException::kSesionVencida;
    // A 401 without any mention of a token means missing permission here, whereas
    // detalleDeEstado() reads it as an expired session.
    if (es({"403", "401", "Unauthorized", "AccessDenied"}) || status == 403 || status == 401 ||
        message.contains(QLatin1String("row-level security")))
        return QStringLiteral("No tienes permiso para guardar este archivo.");
    if (es({"415", "InvalidMimeType", "invalid_mime_type"}))
        return QStringLiteral("Este tipo de archivo no se admite.");
    if (es({"404", "NoSuchKey", "NoSuchBucket", "not_found"}))
        return QStringLiteral("No se encontró el archivo o su carpeta en el servidor.");
    if (es({"409", "Duplicate", "KeyAlreadyExists"}))
        return QStringLiteral("Ya existe un archivo con ese nombre. Inténtalo de nuevo.");
    if (es({"429"}))
        return SupabaseException::kDemasiadas;
    // statusCode may be a word such as "NoSuchKey", hence the conversion check. A statusCode of
    // "503" counts as a server failure even when the HTTP status is 400.
    bool numero = false;
    const int codigo = statusCode.toInt(&numero);
    if ((numero && codigo >= 500) || status >= 500)
        return SupabaseException::kFalloServidor;
    return SupabaseException::kGeneral;
}

// What a server function's error body tells; a field stays empty when the body does not supply it.
struct RespuestaFuncion {
    QString code;
    QString message;
};

// Accepts any bytes: a body that is not a JSON object parses to an empty object and leaves both
// fields empty. A code that is not a string, such as a number, is ignored.
RespuestaFuncion respuestaFuncion(const QByteArray &body) {
    const QJsonObject datos = QJsonDocument::fromJson(body).object();
    RespuestaFuncion r;
    const QJsonValue code = datos.value(QLatin1String("code"));
    r.code = code.isString() ? code.toString() : QString();
    // The first key holding a non-empty string wins, in this order. With an object under "error"
    // and text under "message", the text is taken.
    for (const char *clave : {"error", "message", "msg"}) {
        const QJsonValue v = datos.value(QLatin1String(clave));
        if (v.isString() && !v.toString().isEmpty()) {
            r.message = v.toString();
            break;
        }
    }
    return r;
}

// Chooses the sentence for a failed server function. It accepts auth codes, the functions' own
// codes and SQLSTATEs, since a function may pass on a refusal from either service, then user text,
// and finally the status.
QString detalleFuncion(const RespuestaFuncion &r, int status) {
    const QString &code = r.code;
    // The message is searched too, because a function may relay the auth service's English text
    // without its code.
    if (code == QLatin1String("email_exists") || code == QLatin1String("user_already_exists") ||
        r.message.contains(QLatin1String("already registered")) ||
        r.message.contains(QLatin1String("already been registered")))
        return kYaHayCuenta;
    if (code == QLatin1String("weak_password"))
        return kContrasenaMuyCorta;
    if (code == QLatin1String("validation_failed") || code == QLatin1String("email_address_invalid"))
        return r.message.contains(QLatin1String("email"), Qt::CaseInsensitive) ? kCorreoInvalido : kDatoInvalido;
    if (code == QLatin1String("not_admin") || r.message.startsWith(QLatin1String("not_admin")))
        return SupabaseException::kSinPermiso;
    if (code == QLatin1String("not_authenticated"))
        return SupabaseException::kSesionVencida;
    if (code == QLatin1String("internal_error"))
        return SupabaseException::kFalloServidor;
    if (code.startsWith(QLatin1String("over_")) && code.endsWith(QLatin1String("rate_limit")))
        return SupabaseException::kDemasiadas;
    // A database refusal the function passed on keeps the meaning of its SQLSTATE.
    static const QRegularExpression sqlstate(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Z]{5}")));
    // Exactly five digits or capitals count as an SQLSTATE. A sentence for users takes precedence
    // over the code, as in detallePostgrest(). "23505" with an English message gets the duplicate
    // text; "P0001" fits the pattern but has no text, so it goes on to the checks below.
    if (sqlstate.match(code).hasMatch() && !fraseParaUsuarios(r.message)) {
        const QString porCodigo = PostgrestException::detalleDeCodigo(code);
        if (!porCodigo.isEmpty())
            return porCodigo;
    }
    if (fraseParaUsuarios(r.message))
        return r.message.trimmed();
    return detalleDeEstado(status);
}

} // namespace

// m_what is built from the member m_detalle, as the parameter has been moved from by then. This
// relies on m_detalle being declared before m_what in the class.
SupabaseException::SupabaseException(QString message, QString registro, QString detalle)
    : m_message(std::move(message))
    , m_registro(std::move(registro))
    , m_detalle(std::move(detalle))
    , m_what(m_detalle.toUtf8()) {}

// The base is initialised before the members, so it works on message and code while they are
// intact; code is moved only afterwards. Passing all texts in a single arg() call keeps a "%2"
// inside the message from being taken for a placeholder.
AuthException::AuthException(QString message, QString code, int status)
    : SupabaseException(message,
                        QStringLiteral("AuthException(message: %1, statusCode: %2, code: %3)")
                            .arg(message, QString::number(status), code.isEmpty() ? QStringLiteral("null") : code),
                        detalleAuth(message, code, status))
    , m_code(std::move(code))
    , m_status(status) {}

// Translates an SQLSTATE or PostgREST code into a sentence, or answers an empty string for an
// unknown one so that the caller can fall back. Exact codes stand before the prefixes that would
// include them.
QString PostgrestException::detalleDeCodigo(const QString &code) {
    if (code == QLatin1String("42501"))
        return SupabaseException::kSinPermiso;
    if (code == QLatin1String("23505"))
        return QStringLiteral("Ya existe un registro con esos datos.");
    if (code == QLatin1String("23503"))
        return QStringLiteral("No se puede completar porque hay datos relacionados que lo impiden.");
    if (code == QLatin1String("23502"))
        return QStringLiteral("Falta un dato obligatorio. Revisa el formulario e inténtalo de nuevo.");
    // Class 22 holds PostgreSQL's data errors, such as a malformed or out-of-range value; 23514 is
    // a failed check constraint. Both mean that the input has to be corrected.
    if (code == QLatin1String("23514") || code.startsWith(QLatin1String("22")))
        return kDatoInvalido;
    // A cancelled statement, as after a statement timeout. It must come before the "57" prefix
    // below, which would report it as a server failure.
    if (code == QLatin1String("57014"))
        return QStringLiteral("La operación tardó demasiado en el servidor. Inténtalo de nuevo.");
    // Serialization failure and deadlock: the transaction was rolled back, so trying again is
    // reasonable.
    if (code == QLatin1String("40001") || code == QLatin1String("40P01"))
        return QStringLiteral("La operación coincidió con otra al mismo tiempo. Inténtalo de nuevo.");
    if (code == QLatin1String("PGRST116"))
        return QStringLiteral("No se encontró el registro; puede que ya no exista.");
    // The PGRST3 group concerns the JWT, so signing in again is the advice.
    if (code.startsWith(QLatin1String("PGRST3")))
        return SupabaseException::kSesionVencida;
    // The request names a table, column, function or relationship that the database does not know,
    // which points to a program and a schema that do not match.
    if (code.startsWith(QLatin1String("PGRST2")) || code == QLatin1String("42P01") || code == QLatin1String("42703") ||
        code == QLatin1String("42883"))
        return QStringLiteral("El servidor no reconoce esta operación; puede que la aplicación necesite "
                              "actualizarse.");
    // PostgREST lets database code raise "PT" followed by an HTTP status, so this is a 429 raised
    // in SQL.
    if (code == QLatin1String("PT429"))
        return SupabaseException::kDemasiadas;
    // Whole classes that tell of trouble in the server and not in the request: connection,
    // resources, limits, operator intervention, system and internal errors.
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("53")) ||
        code.startsWith(QLatin1String("54")) || code.startsWith(QLatin1String("57")) ||
        code.startsWith(QLatin1String("58")) || code.startsWith(QLatin1String("XX")))
        return SupabaseException::kFalloServidor;
    return {};
}

// details and hint are rendered for the log line first and moved into the members afterwards. An
// empty code is logged as "null" but stays empty in m_code.
PostgrestException::PostgrestException(QString code, QString message, QJsonValue details, QJsonValue hint, int status)
    : SupabaseException(
          message,
          QStringLiteral("PostgrestException(message: %1, code: %2, details: %3, hint: %4)")
              .arg(message, code.isEmpty() ? QStringLiteral("null") : code, describe(details), describe(hint)),
          detallePostgrest(code, message, status))
    , m_code(std::move(code))
    , m_details(std::move(details))
    , m_hint(std::move(hint))
    , m_status(status) {}

// The log line keeps the statusCode from the body; the HTTP status is not part of it and is held
// only in m_status.
StorageException::StorageException(QString message, QString statusCode, QString error, int status)
    : SupabaseException(message,
                        QStringLiteral("StorageException(message: %1, statusCode: %2, error: %3)")
                            .arg(message, statusCode, error.isEmpty() ? QStringLiteral("null") : error),
                        detalleStorage(message, statusCode, error, status))
    , m_statusCode(std::move(statusCode))
    , m_error(std::move(error))
    , m_status(status) {}

namespace {

// The English default serves only as the raw message. detalleFuncion() reads the body for itself
// and finds an empty message there, so the default does not influence the user's sentence.
QString mensajeFuncion(const QByteArray &body) {
    const QString propio = respuestaFuncion(body).message;
    return propio.isEmpty() ? QStringLiteral("Edge Function returned a non-200 status code") : propio;
}

} // namespace

// Only the first 500 bytes of the body go into the log line, while m_body keeps all of it. The
// code is parsed from m_body because the parameter has been moved from, so m_body must be declared
// before m_code.
FunctionsException::FunctionsException(int status, QByteArray body)
    : SupabaseException(mensajeFuncion(body),
                        QStringLiteral("FunctionsException(status: %1, details: %2)")
                            .arg(QString::number(status), QString::fromUtf8(body.left(500))),
                        detalleFuncion(respuestaFuncion(body), status))
    , m_status(status)
    , m_body(std::move(body))
    , m_code(respuestaFuncion(m_body).code) {}

// The user's sentence depends on timedOut alone; the transport's message appears only in the raw
// text and the log line.
NetworkException::NetworkException(QString message, bool timedOut)
    : SupabaseException(message, QStringLiteral("NetworkException(message: %1)").arg(message),
                        timedOut ? kSinRespuesta : kSinConexion)
    , m_timedOut(timedOut) {}
