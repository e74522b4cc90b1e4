#pragma once

#include <QJsonValue>
#include <QString>

#include <exception>

// Every failure of the backend client is one of these. Each carries two texts:
// - detalle() (also what()): what a user reads after "Error al <acción>: ": a Spanish sentence that says what
//   happened and what to do (too large and the limit, not allowed, no connection, …). A Spanish sentence the
//   backend wrote for users (a refusal of the project's functions and triggers: "… no se creó nada", "El ticket ya
//   no está pendiente de aceptación") is kept as it came; the backend's other words, its codes and the exception's
//   own form never reach it.
// - registro(): the whole answer (the kind, the backend's message and its code, like the official SDKs print their
//   errors), for the log and for the rules that look for the backend's words or codes. Never shown to a user.
class SupabaseException : public std::exception {
public:
    const char *what() const noexcept override { return m_what.constData(); }
    const QString &detalle() const { return m_detalle; }
    const QString &registro() const { return m_registro; }
    // The backend's own message (or the transport's) without decoration: for rules, never shown.
    const QString &message() const { return m_message; }

    // The sentences shared by every kind of failure.
    static const QString kSinConexion;
    static const QString kSinRespuesta;
    static const QString kSinPermiso;
    static const QString kSesionVencida;
    static const QString kDemasiadas;
    static const QString kFalloServidor;
    static const QString kGeneral;

protected:
    SupabaseException(QString message, QString registro, QString detalle);

private:
    QString m_message;
    QString m_registro;
    QString m_detalle;
    QByteArray m_what;
};

// The authentication service refused a request. `code` is the backend's error code ("invalid_credentials",
// "email_not_confirmed", "refresh_token_not_found", …; empty when it sent none), `status` the HTTP status.
class AuthException : public SupabaseException {
public:
    AuthException(QString message, QString code, int status);
    const QString &code() const { return m_code; }
    int status() const { return m_status; }

private:
    QString m_code;
    int m_status;
};

// The table interface refused a request: PostgreSQL's SQLSTATE ("23505", "42501") or a PostgREST code
// ("PGRST116" when a single-row read found 0 or several rows), its message, details and hint (null when absent).
class PostgrestException : public SupabaseException {
public:
    PostgrestException(QString code, QString message, QJsonValue details, QJsonValue hint, int status);
    const QString &code() const { return m_code; }
    const QJsonValue &details() const { return m_details; }
    const QJsonValue &hint() const { return m_hint; }
    int status() const { return m_status; }

    // What a user reads for a refusal of this SQLSTATE or PostgREST code (empty when the code says nothing of its
    // own): the one table the table interface and the server functions share.
    static QString detalleDeCodigo(const QString &code);

private:
    QString m_code;
    QJsonValue m_details;
    QJsonValue m_hint;
    int m_status;
};

// The storage service refused a request. `statusCode` is the body's code ("404", "409", or a name such as
// "NoSuchKey"), which is the real outcome: storage answers most refusals with HTTP 400. `status` 0: no request
// was made (a local file that cannot be read).
class StorageException : public SupabaseException {
public:
    StorageException(QString message, QString statusCode, QString error, int status);
    const QString &statusCode() const { return m_statusCode; }
    const QString &error() const { return m_error; }
    int status() const { return m_status; }

    // What every bucket of the project takes at most (file_size_limit in backend/migrations/0200_storage_buckets.sql;
    // the hosted service's own default too): what a user is told when a file is larger.
    static constexpr qint64 kTamanoMaximo = 50LL * 1024 * 1024;

private:
    QString m_statusCode;
    QString m_error;
    int m_status;
};

// A server function answered with anything but status 200. `body` is what it returned (the project's functions
// answer {"success": false, "error": <message>, "code": <code>}): for the log and the rules, never shown.
class FunctionsException : public SupabaseException {
public:
    FunctionsException(int status, QByteArray body);
    int status() const { return m_status; }
    const QByteArray &body() const { return m_body; }
    // The function's own code and message, when its body has them.
    const QString &code() const { return m_code; }

private:
    int m_status;
    QByteArray m_body;
    QString m_code;
};

// No answer: the backend could not be reached, the connection broke, or the call's time limit passed.
class NetworkException : public SupabaseException {
public:
    explicit NetworkException(QString message, bool timedOut = false);
    bool timedOut() const { return m_timedOut; }

private:
    bool m_timedOut;
};
