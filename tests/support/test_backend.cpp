/*
 * Lets tests prepare and inspect a local backend, mostly by SQL over one shared PostgreSQL
 * connection. The constructor reads the backend's address and database from an env file and keeps
 * a problem text instead of stopping; later calls rely on those values and have database() open
 * the connection when needed. Companies come before their users, whose rows and e-mail domain are
 * built from the company's id. Reads go through query(), while exec() tells whether a statement
 * worked. Faults and delays are switched on by writing rows to local_backend.control, and they
 * last until a later call replaces or deletes them. signIn() is the one call here that goes over
 * HTTP.
 */
#include "support/test_backend.h"

#include "platform/settings.h"
#include "support/wait_bounds.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QUuid>

#include <libpq-fe.h>

namespace {

// Qt keeps connections by name, so this one name makes all calls share a connection. Qt also ties
// a connection to the thread that created it.
const QString kConnection = QStringLiteral("test-backend");

// Answers the shared connection, opening it if needed. A failed open is not reported here: the
// connection comes back closed, and callers test isOpen() or get the error from their statement.
QSqlDatabase database(const QMap<QString, QString> &env) {
    if (QSqlDatabase::contains(kConnection)) {
        // Fetching by name also tries to reopen a closed connection with the parameters it already
        // has; only if that fails are they set again below.
        QSqlDatabase db = QSqlDatabase::database(kConnection);
        if (db.isOpen())
            return db;
    }
    // An existing name is reused, because addDatabase() under the same name would drop the old
    // connection and any query still using it. The false holds back opening until the parameters
    // are set.
    QSqlDatabase db = QSqlDatabase::contains(kConnection)
                          ? QSqlDatabase::database(kConnection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kConnection);
    db.setHostName(env.value("QUENZAR_PG_HOST"));
    db.setPort(env.value("QUENZAR_PG_PORT").toInt());
    db.setDatabaseName(env.value("QUENZAR_PG_DATABASE"));
    db.setUserName(env.value("QUENZAR_PG_USER"));
    db.open();
    return db;
}

// Fills names, placeholders and values in one pass over the map, in key order, so the n-th of each
// belong together. Columns nombre and activo give "activo", "nombre" with ?, ? and the value of
// activo first.
QString columnList(const QVariantMap &columns, QStringList *placeholders, QVariantList *values) {
    QStringList names;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        // Quoted as an SQL identifier, with inner quotes doubled: a"b becomes "a""b".
        names << QLatin1Char('"') + QString(it.key()).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                     QLatin1Char('"');
        // Lists and maps are sent as compact JSON text and cast to jsonb by the server. Just these
        // two types are matched; a QStringList has a type of its own and is bound unchanged.
        if (it.value().metaType().id() == QMetaType::QVariantList ||
            it.value().metaType().id() == QMetaType::QVariantMap) {
            *placeholders << QStringLiteral("?::jsonb");
            *values << QString::fromUtf8(QJsonDocument::fromVariant(it.value()).toJson(QJsonDocument::Compact));
        } else {
            *placeholders << QStringLiteral("?");
            *values << it.value();
        }
    }
    return names.join(QLatin1String(", "));
}

// Inserts one row and answers its id ("" on failure).
QString insertRow(const TestBackend &backend, const QString &table, const QVariantMap &columns) {
    QStringList placeholders;
    QVariantList values;
    const QString names = columnList(columns, &placeholders, &values);
    // The table name goes in as it stands, unlike the quoted columns, and the table must have an
    // id column. Passing the three texts to one arg() call replaces them together, so a "%1"
    // inside a column name is not taken for a marker.
    const auto rows = backend.query(QStringLiteral("insert into public.%1 (%2) values (%3) returning id::text")
                                        .arg(table, names, placeholders.join(QLatin1String(", "))),
                                    values);
    return rows.isEmpty() ? QString() : rows.first().value("id").toString();
}

// Only delivery users get a random suffix, which tells several in one company apart; the other
// roles share a fixed name. An empty or unknown role falls to the last line.
QString defaultName(const QString &rol) {
    if (rol == QLatin1String("ADMINISTRADOR"))
        return QStringLiteral("Administrador de Prueba");
    if (rol == QLatin1String("EMPLEADO"))
        return QStringLiteral("Empleado de Prueba");
    if (rol == QLatin1String("REPARTIDOR"))
        return QStringLiteral("Repartidor ") + TestBackend::randomToken(4);
    if (rol == QLatin1String("SUPER_ADMIN"))
        return QStringLiteral("Administrador de la Plataforma");
    return QStringLiteral("Usuario de Prueba");
}

} // namespace

// Built on the first call, so the env file is read once per process and a later change to the
// variable has no effect.
TestBackend &TestBackend::instance() {
    static TestBackend backend;
    return backend;
}

// Whatever goes wrong ends up in m_problem, and the object exists all the same. The checks run
// from file to address to database, so the text names the first obstacle.
TestBackend::TestBackend() {
    const QString path = qEnvironmentVariable("QUENZAR_BACKEND_ENV");
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        m_problem = QStringLiteral("no local backend: the env file \"%1\" is missing (run the test through ctest, "
                                   "which starts the fixture \"backend\")")
                        .arg(path);
        return;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Splits at the first "=", so a value may hold more of them: A=b=c gives A the value b=c.
        // Lines without "=" or with nothing before it are skipped, and trimming the value removes
        // a carriage return.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            m_env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
    }
    if (url().isEmpty() || anonKey().isEmpty())
        m_problem = QStringLiteral("the env file \"%1\" has no backend address or key").arg(path);
    else if (!database(m_env).isOpen())
        m_problem = QStringLiteral("the backend database cannot be reached: ") + database(m_env).lastError().text();
}

// Starts from the current settings, so fields not set here keep their values.
void TestBackend::applySettings() const {
    DeploymentSettings s = settings();
    s.backendUrl = url();
    s.anonKey = anonKey();
    // The program's limits are for a network; here they follow the suite's scale like every bound of a test, so a
    // load the suite allows never runs a request out first (a 50 MB upload took longer than 30 s on a busy run).
    s.requestTimeoutMs = s.functionsTimeoutMs = enEscala(30000);
    setSettings(s);
}

// Draws from 32 characters, lower-case letters and digits without l, o, 0 and 1, so a token fits
// in slugs and e-mail addresses as it is. Eight characters give 2^40 combinations.
QString TestBackend::randomToken(int length) {
    static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
    QString out;
    // sizeof counts the closing NUL, hence the minus one: bounded(32) gives indexes 0 to 31.
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(int(sizeof(kAlphabet) - 1))]);
    return out;
}

// A notice that does not exist, or a query that failed, reads as false just like an unread one,
// since value(0) of an empty list is an empty map.
bool TestBackend::noticeRead(const QString &id) const {
    return query(QStringLiteral("select leida from notificaciones_repartidores where id = ?::uuid"), {id})
        .value(0)
        .value("leida")
        .toBool();
}

// Parameters are bound to the "?" marks by position. An empty list means either no rows or a
// failure; pass `error` to tell them apart. It is written only on failure, so it should start out
// empty.
QList<QVariantMap> TestBackend::query(const QString &sql, const QVariantList &params, QString *error) const {
    QList<QVariantMap> rows;
    QSqlQuery q(database(m_env));
    // Has to be set before the statement runs. The rows are read once, front to back, and copied
    // into maps.
    q.setForwardOnly(true);
    bool ok = false;
    if (params.isEmpty()) {
        ok = q.exec(sql); // unprepared, so statements PREPARE refuses (DDL such as CREATE POLICY) run too
    } else {
        ok = q.prepare(sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        // After a failed prepare the statement is not run, so lastError() still holds the reason
        // the prepare gave.
        ok = ok && q.exec();
    }
    if (!ok) {
        if (error)
            *error = q.lastError().text();
        else
            qWarning("TestBackend: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return rows;
    }
    while (q.next()) {
        QVariantMap row;
        const QSqlRecord rec = q.record();
        // Rows are keyed by column name, so of two columns with the same name the later one wins;
        // give them different aliases in the SQL.
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i), q.value(i));
        rows << row;
    }
    return rows;
}

// Copies of a QSqlDatabase share one connection, so closing the returned one closes it for this
// class too, until the next call opens it again.
QSqlDatabase TestBackend::connection() const {
    return database(m_env);
}

// Answers null for a closed connection or a driver whose handle is of another type. The handle
// stays the driver's: a caller must not finish it, nor keep it once the connection closes.
void *TestBackend::libpqHandle(const QSqlDatabase &db) {
    const QVariant handle = db.isOpen() ? db.driver()->handle() : QVariant();
    // The driver's own name for it, as its struct's tag or its typedef.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    // The variant holds the pointer itself, so constData() is the address of a pointer and needs
    // one more dereference.
    return *static_cast<PGconn *const *>(handle.constData());
}

// Text without parameters goes straight to libpq and may hold several statements. With parameters,
// or without a libpq handle, it goes through query(). Both paths leave their failure in `e`, and
// an empty `e` means success.
bool TestBackend::exec(const QString &sql, const QVariantList &params, QString *error) const {
    QString e;
    auto *connection = params.isEmpty() ? static_cast<PGconn *>(libpqHandle(database(m_env))) : nullptr;
    if (connection) {
        // The driver reads only the first statement's result, so a text of several statements whose later one
        // failed (taking the whole text back with it) passed as done: libpq stops at the failure and reports it.
        PGresult *result = PQexec(connection, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        // Returned rows and an empty text count as success along with a finished command; any
        // other status is a failure.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
            // The message belongs to the result, so it is copied before PQclear() frees it. An
            // empty one gets a text of its own, or the failure would pass as success below.
            e = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            if (e.isEmpty())
                e = QStringLiteral("the statement failed");
        }
        PQclear(result);
    } else {
        // Handing over `e` keeps query() from printing its own warning, so a failure is reported
        // once.
        query(sql, params, &e);
    }
    if (!e.isEmpty()) {
        if (error)
            *error = e;
        else
            qWarning("TestBackend: %s: %s", qPrintable(sql), qPrintable(e));
        return false;
    }
    return true;
}

// The slug is random even when the name is given, so two companies may share a name without
// sharing a slug. If the insert fails, the company comes back with an empty id, which is what a
// caller should check.
TestBackend::Company TestBackend::createCompany(const CompanyOptions &options) {
    Company c;
    const QString token = randomToken(8);
    c.nombre = options.nombre.isEmpty() ? QStringLiteral("Empresa ") + token : options.nombre;
    c.slug = QStringLiteral("empresa-") + token;
    // The caller's columns go in first, so nombre, slug and activo from the options replace the
    // same keys there.
    QVariantMap columns = options.tenantColumns;
    columns.insert("nombre", c.nombre);
    columns.insert("slug", c.slug);
    columns.insert("activo", options.activo);
    c.id = insertRow(*this, QStringLiteral("tenants"), columns);
    if (c.id.isEmpty())
        return c;
    // An id starting 1a2b3c4d gives 1a2b3c4d.empresa.test. createUser() derives the same domain
    // from the tenant id, so the two must change together.
    c.emailDomain = c.id.left(8) + QStringLiteral(".empresa.test");
    if (options.withSettings) {
        QVariantMap settingsColumns = options.settingsColumns;
        settingsColumns.insert("tenant_id", c.id);
        // The answer is not looked at: a failure here is printed as a warning and the company is
        // still returned.
        insertRow(*this, QStringLiteral("configuracion_envios"), settingsColumns);
    }
    return c;
}

// Writes the sign-in account first, because the usuarios row refers to it by auth_id. An empty
// authId means the account failed; an empty usuarioId means the second row failed or was not asked
// for.
TestBackend::User TestBackend::createUser(const UserOptions &options) {
    User u;
    u.rol = options.rol;
    u.tenantId = options.tenantId;
    u.nombre = options.nombre.isEmpty() ? defaultName(options.rol) : options.nombre;
    const QString domain =
        options.tenantId.isEmpty() ? QStringLiteral("plataforma.test") : options.tenantId.left(8) + ".empresa.test";
    // A REPARTIDOR of company 1a2b3c4d… gets repartidor-<8 random
    // characters>@1a2b3c4d.empresa.test; without a role the address starts with "usuario".
    u.email = options.email.isEmpty() ? (options.rol.isEmpty() ? QStringLiteral("usuario") : options.rol.toLower()) +
                                            QLatin1Char('-') + randomToken(8) + QLatin1Char('@') + domain
                                      : options.email;
    u.password = options.password.isEmpty() ? QStringLiteral("Clave-") + randomToken(10) : options.password;
    // The database hashes the password with bcrypt at cost 4, the lowest it takes, which keeps
    // creating many users quick. For an unconfirmed user the case has no else, so
    // email_confirmed_at stays null.
    const auto auth = query(QStringLiteral("insert into auth.users (email, encrypted_password, email_confirmed_at) "
                                           "values (?, crypt(?, gen_salt('bf', 4)), case when ? then now() end) "
                                           "returning id::text"),
                            {u.email, u.password, options.confirmed});
    if (auth.isEmpty())
        return u;
    u.authId = auth.first().value("id").toString();
    if (!options.withUsuarioRow)
        return u;
    QVariantMap columns = options.extra;
    // Set after the caller's extra columns, so these keys win over the same ones there.
    columns.insert("auth_id", u.authId);
    columns.insert("email", u.email);
    columns.insert("nombre", u.nombre);
    // A null variant typed as text is bound as SQL NULL, where an empty QString could arrive as an
    // empty string. The tenant below is handled the same way.
    columns.insert("rol", options.rol.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(options.rol));
    columns.insert("tenant_id",
                   options.tenantId.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(options.tenantId));
    u.usuarioId = insertRow(*this, QStringLiteral("usuarios"), columns);
    return u;
}

// A SUPER_ADMIN belongs to no company, so the one given is ignored and the address falls under
// plataforma.test.
TestBackend::User TestBackend::createUser(const Company &company, const QString &rol) {
    UserOptions o;
    o.rol = rol;
    o.tenantId = rol == QLatin1String("SUPER_ADMIN") ? QString() : company.id;
    return createUser(o);
}

// Blocks in a local event loop until the answer or the time limit. A refused sign-in, a network
// error, a timeout and an answer that is no JSON object all give an empty object.
QJsonObject TestBackend::signIn(const QString &email, const QString &password) const {
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(url() + QStringLiteral("/auth/v1/token?grant_type=password")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("apikey", anonKey().toUtf8());
    QNetworkReply *reply = nam.post(
        request, QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer still pending when the function returns
    // goes with it instead of firing on a dead loop.
    QTimer::singleShot(kEsperaLarga, &loop, &QEventLoop::quit);
    loop.exec();
    // After a timeout the reply is unfinished, with no error set yet, so both conditions are
    // needed.
    const QJsonObject session = reply->isFinished() && reply->error() == QNetworkReply::NoError
                                    ? QJsonDocument::fromJson(reply->readAll()).object()
                                    : QJsonObject();
    reply->deleteLater();
    return session;
}

namespace {

// Shared by functionCalls() and functionRequests(), which differ only in deliveredOnly. Records
// come in id order, and one without a user has an empty auth_user_id.
QList<QJsonObject> noticeRecords(const TestBackend &backend, const QString &function, const QString &tenantId,
                                 bool deliveredOnly) {
    QList<QJsonObject> out;
    // The third parameter switches the state filter: true makes "not ?" false, leaving only
    // 'enviado' rows, while false lets every state through. Comparing the tenant as text means a
    // value that is no uuid finds nothing instead of raising an error.
    for (const QVariantMap &row :
         backend.query(QStringLiteral("select payload::text, coalesce(usuario_auth_id::text, '') as auth_user_id, "
                                      "destino, auth.iso(created_at) as created_at from public.avisos_enviados where "
                                      "funcion = ? and tenant_id::text = ? and (estado = 'enviado' or not ?) "
                                      "order by id"),
                       {function, tenantId, deliveredOnly})) {
        out << QJsonObject{{"payload", QJsonDocument::fromJson(row.value("payload").toString().toUtf8()).object()},
                           {"auth_user_id", row.value("auth_user_id").toString()},
                           {"destino", row.value("destino").toString()},
                           {"created_at", row.value("created_at").toString()}};
    }
    return out;
}

} // namespace

// Only records whose state is 'enviado'.
QList<QJsonObject> TestBackend::functionCalls(const QString &function, const QString &tenantId) const {
    return noticeRecords(*this, function, tenantId, true);
}

// Records in any state, so a failed notice shows up here and not in functionCalls().
QList<QJsonObject> TestBackend::functionRequests(const QString &function, const QString &tenantId) const {
    return noticeRecords(*this, function, tenantId, false);
}

QList<QJsonObject> TestBackend::deliveredMails(const QString &channel, const QString &tenantId) const {
    QList<QJsonObject> out;
    for (const QVariantMap &row : query(QStringLiteral("select email, payload::text from local_backend.outbox where "
                                                       "channel = ? and tenant_id = ? order by id"),
                                        {channel, tenantId}))
        out << QJsonObject{{"email", row.value("email").toString()},
                           {"payload", QJsonDocument::fromJson(row.value("payload").toString().toUtf8()).object()}};
    return out;
}

// Looks in the same outbox as deliveredMails(), by address instead of company and ignoring case;
// kind "x" reads channel "auth:x". Each entry is the payload itself, without the address around
// it.
QList<QJsonObject> TestBackend::authMails(const QString &kind, const QString &email) const {
    QList<QJsonObject> out;
    for (const QVariantMap &row :
         query(QStringLiteral("select payload::text from local_backend.outbox where channel = ? and lower(email) = "
                              "lower(?) order by id"),
               {QStringLiteral("auth:") + kind, email}))
        out << QJsonDocument::fromJson(row.value("payload").toString().toUtf8()).object();
    return out;
}

// Keeps one row per function and company. A second call replaces the whole setting, so status,
// delay and hang must all be given each time. A failed write is only printed as a warning.
void TestBackend::setFunctionBehaviour(const QString &function, const QString &tenantId, int status, int delayMs,
                                       bool hang) const {
    const QJsonObject setting{{"status", status}, {"delay_ms", delayMs}, {"hang", hang}};
    exec(QStringLiteral("insert into local_backend.control (kind, scope, setting) values (?, ?, ?::jsonb) "
                        "on conflict (kind, scope) do update set setting = excluded.setting"),
         {QStringLiteral("function:") + function, tenantId,
          QString::fromUtf8(QJsonDocument(setting).toJson(QJsonDocument::Compact))});
}

// Deletes the row under the same kind and scope; with none there, nothing happens.
void TestBackend::clearFunctionBehaviour(const QString &function, const QString &tenantId) const {
    exec(QStringLiteral("delete from local_backend.control where kind = ? and scope = ?"),
         {QStringLiteral("function:") + function, tenantId});
}

// Status 0 removes the setting; any other value is stored in place of the previous one.
void TestBackend::setOutsideService(const QString &service, const QString &tenantId, int status) const {
    if (status == 0) {
        exec(QStringLiteral("delete from local_backend.control where kind = ? and scope = ?"),
             {QStringLiteral("outside:") + service, tenantId});
        return;
    }
    // jsonb_build_object() accepts any type, so PostgreSQL cannot work out a bare parameter's type
    // and refuses the statement; the ::int settles it. The casts in the functions below are there
    // for the same reason.
    exec(QStringLiteral("insert into local_backend.control (kind, scope, setting) values (?, ?, "
                        "jsonb_build_object('status', ?::int)) on conflict (kind, scope) do update set setting = "
                        "excluded.setting"),
         {QStringLiteral("outside:") + service, tenantId, status});
}

// Only both values at zero remove the fault: status 0 with a delay of 2000 is stored as a delay
// alone. The domain is lower-cased for writing and deleting alike, so both reach the same row.
void TestBackend::setAccountCreationFault(const QString &emailDomain, int status, int delayMs) const {
    if (status == 0 && delayMs == 0) {
        exec(QStringLiteral("delete from local_backend.control where kind = 'auth:admin_create' and scope = ?"),
             {emailDomain.toLower()});
        return;
    }
    exec(QStringLiteral("insert into local_backend.control (kind, scope, setting) values ('auth:admin_create', ?, "
                        "jsonb_build_object('status', ?::int, 'delay_ms', ?::int)) on conflict (kind, scope) do "
                        "update set setting = excluded.setting"),
         {emailDomain.toLower(), status, delayMs});
}

// An empty mode removes the setting. The topic part is stored exactly as given, without a change
// of case, so clearing it takes the same spelling.
void TestBackend::setChannelJoin(const QString &topicPart, const QString &mode) const {
    if (mode.isEmpty()) {
        exec(QStringLiteral("delete from local_backend.control where kind = 'realtime:join' and scope = ?"),
             {topicPart});
        return;
    }
    exec(QStringLiteral("insert into local_backend.control (kind, scope, setting) values ('realtime:join', ?, "
                        "jsonb_build_object('mode', ?::text)) on conflict (kind, scope) do update set setting = "
                        "excluded.setting"),
         {topicPart, mode});
}

// Both values are stored: false writes a row saying so and does not remove an earlier setting, as
// zero or an empty mode does above.
void TestBackend::setSignupAutoconfirm(const QString &emailDomain, bool autoconfirm) const {
    exec(QStringLiteral("insert into local_backend.control (kind, scope, setting) values ('auth:signup', ?, "
                        "jsonb_build_object('autoconfirm', ?::boolean)) on conflict (kind, scope) do update set "
                        "setting = excluded.setting"),
         {emailDomain.toLower(), autoconfirm});
}
