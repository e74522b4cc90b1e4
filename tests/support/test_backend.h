#pragma once

#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The local backend of this test run (the CTest fixture "backend"; mark the test file with
// "// quenzar-test: backend"). Reads the fixture's env file, points the process's deployment settings at it,
// and sets up data directly: each test makes its own company, so tests never see each other's rows.
// Plain Qt Network and QPSQL only; independent of the program's own backend client.
class TestBackend {
public:
    // The fixture of this run; available() is false (and problem() says why) without one.
    static TestBackend &instance();
    bool available() const { return m_problem.isEmpty(); }
    QString problem() const { return m_problem; }

    QString url() const { return m_env.value("QUENZAR_BACKEND_URL"); }
    QString anonKey() const { return m_env.value("QUENZAR_ANON_KEY"); }
    QString serviceRoleKey() const { return m_env.value("QUENZAR_SERVICE_ROLE_KEY"); }
    QString jwtSecret() const { return m_env.value("QUENZAR_JWT_SECRET"); }
    QString dataDir() const { return m_env.value("QUENZAR_DATA_DIR"); }
    // Any value of the fixture's env file (QUENZAR_PG_PORT, …), for tests that open connections of their own.
    QString env(const QString &key) const { return m_env.value(key); }

    // Makes the process's DeploymentSettings point at this backend (address and public key).
    void applySettings() const;

    struct Company {
        QString id;
        QString nombre;
        QString slug;
        QString emailDomain; // users made for this company get addresses here
    };
    struct CompanyOptions {
        QString nombre; // default "Empresa <random>"
        bool activo = true;
        bool withSettings = true;    // one configuracion_envios row
        QVariantMap tenantColumns;   // more tenants columns (pais_operacion, logo_url …)
        QVariantMap settingsColumns; // more configuracion_envios columns
    };
    Company createCompany(const CompanyOptions &options);
    Company createCompany() { return createCompany(CompanyOptions{}); }

    struct User {
        QString authId;    // auth user id (what sessions carry as "sub")
        QString usuarioId; // usuarios.id ("" without a usuarios row)
        QString email;
        QString password;
        QString rol;
        QString tenantId;
        QString nombre;
    };
    struct UserOptions {
        QString rol;           // "ADMINISTRADOR", "EMPLEADO", "REPARTIDOR", "SUPER_ADMIN" or "" (no role)
        QString tenantId;      // "" for a user without a company
        QString nombre;        // default from the role
        QString email;         // default <role>-<random>@<company domain>
        QString password;      // default: generated
        bool confirmed = true; // false: sign-in answers "Email not confirmed"
        bool withUsuarioRow = true;
        QVariantMap extra; // more usuarios columns (tipo_repartidor, cuenta_suspendida …)
    };
    User createUser(const UserOptions &options);
    // A user of `company` with role `rol`.
    User createUser(const Company &company, const QString &rol);

    // A session for the user, from the auth API: {access_token, refresh_token, expires_at, user}. Empty on failure.
    QJsonObject signIn(const QString &email, const QString &password) const;

    // SQL as the database superuser (row rules do not apply). `?` placeholders, values bound; without values the
    // text runs unprepared, so DDL works too.
    QList<QVariantMap> query(const QString &sql, const QVariantList &params = {}, QString *error = nullptr) const;
    // Without values, a text of several statements runs as one transaction and fails as a whole when any of them
    // fails.
    bool exec(const QString &sql, const QVariantList &params = {}, QString *error = nullptr) const;
    // Whether the notice row `id` of notificaciones_repartidores is marked read.
    bool noticeRead(const QString &id) const;
    // The superuser's connection that query() and exec() use.
    QSqlDatabase connection() const;
    // An open PostgreSQL connection's libpq handle (a PGconn *), or null.
    static void *libpqHandle(const QSqlDatabase &db);

    // Notices a notice function ("send-order-email", "send-order-whatsapp") accepted and delivered for
    // `tenantId`, oldest first: {payload (the request body as the record keeps it: the program's keys, each
    // bounded), auth_user_id, destino, created_at}.
    QList<QJsonObject> functionCalls(const QString &function, const QString &tenantId) const;
    // The same for every call the function accepted, whatever came of its delivery: what the program asked for.
    // The outcome is the function's, bound by its own time for the outside service; a test of the program's calls
    // reads these, and the delivery itself from `deliveredMails`.
    QList<QJsonObject> functionRequests(const QString &function, const QString &tenantId) const;
    // Messages the mail and WhatsApp stand-ins took for `tenantId` ("mail:email_masivo", "whatsapp:en_reparto",
    // …), oldest first: {email, payload}.
    QList<QJsonObject> deliveredMails(const QString &channel, const QString &tenantId) const;
    // Auth mails ("recover", "signup") sent to `email`, oldest first.
    QList<QJsonObject> authMails(const QString &kind, const QString &email) const;

    // Makes a server function answer `status` (after `delayMs`) for calls about `tenantId` ("*" for every
    // company); hang = never answer.
    void setFunctionBehaviour(const QString &function, const QString &tenantId, int status, int delayMs = 0,
                              bool hang = false) const;
    void clearFunctionBehaviour(const QString &function, const QString &tenantId) const;
    // Makes the mail ("mail") or WhatsApp ("whatsapp") stand-in answer `status` for messages of `tenantId`;
    // 0 restores it.
    void setOutsideService(const QString &service, const QString &tenantId, int status) const;
    // After the admin user creation makes an account at `emailDomain`, its answer fails with `status` (0: not)
    // or comes `delayMs` late; both 0 restore it.
    void setAccountCreationFault(const QString &emailDomain, int status, int delayMs = 0) const;
    // Joins of channels whose topic contains `topicPart` get no reply ("withhold") or an error reply ("error");
    // an empty mode restores normal joins.
    void setChannelJoin(const QString &topicPart, const QString &mode) const;
    // Sign-ups of addresses at `emailDomain` are confirmed at once (true) or wait for the e-mail (false).
    void setSignupAutoconfirm(const QString &emailDomain, bool autoconfirm) const;

    static QString randomToken(int length = 10);

private:
    TestBackend();
    QMap<QString, QString> m_env;
    QString m_problem;
};
