#pragma once

#include <QJsonValue>
#include <QString>

#include <exception>

// Every failure of the backend client is one of these. Their text() (also what()) is what a page shows after
// "Error al <acción>: " or "Error inesperado: ", and what the pages' keyword rules read ("42501", "policy",
// "foreign key", "network", …), so it names the kind, the backend's message and its code, like the official
// SDKs print their errors.
class SupabaseException : public std::exception {
public:
    const char *what() const noexcept override { return m_what.constData(); }
    const QString &text() const { return m_text; }
    // The backend's own message (or the transport's) without decoration.
    const QString &message() const { return m_message; }

protected:
    SupabaseException(QString message, QString text);

private:
    QString m_message;
    QString m_text;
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

private:
    QString m_code;
    QJsonValue m_details;
    QJsonValue m_hint;
    int m_status;
};

// The storage service refused a request. `statusCode` is the body's code ("404", "409", or a name such as
// "NoSuchKey"), which is the real outcome: storage answers most refusals with HTTP 400.
class StorageException : public SupabaseException {
public:
    StorageException(QString message, QString statusCode, QString error, int status);
    const QString &statusCode() const { return m_statusCode; }
    const QString &error() const { return m_error; }
    int status() const { return m_status; }

private:
    QString m_statusCode;
    QString m_error;
    int m_status;
};

// A server function answered with anything but status 200. `body` is what it returned.
class FunctionsException : public SupabaseException {
public:
    FunctionsException(int status, QByteArray body);
    int status() const { return m_status; }
    const QByteArray &body() const { return m_body; }

private:
    int m_status;
    QByteArray m_body;
};

// No answer: the backend could not be reached, the connection broke, or the call's time limit passed.
class NetworkException : public SupabaseException {
public:
    explicit NetworkException(QString message, bool timedOut = false);
    bool timedOut() const { return m_timedOut; }

private:
    bool m_timedOut;
};
