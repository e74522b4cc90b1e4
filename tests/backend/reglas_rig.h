#pragma once

#include "gateway_http.h"
#include "support/test_backend.h"

#include <QMap>

// Two companies, their users by a short name and each one's access token: what the row-rule tests send crafted
// requests with.
struct ReglasRig {
    TestBackend &backend = TestBackend::instance();
    TestBackend::Company empresa, otra;
    QMap<QString, TestBackend::User> usuarios;
    QMap<QString, QString> tokens;

    QString rest(const QString &pathAndQuery) const { return backend.url() + "/rest/v1/" + pathAndQuery; }
    // The headers of `quien`'s requests, answered with the rows they reached.
    QList<QPair<QByteArray, QByteArray>> como(const QString &quien) const {
        auto h = callerHeaders(backend.anonKey(), tokens.value(quien));
        h << qMakePair(QByteArray("Prefer"), QByteArray("return=representation"));
        return h;
    }
    // The first column of the first row, or empty.
    QString uno(const QString &sql, const QVariantList &params = {}) const {
        const auto rows = backend.query(sql, params);
        return rows.isEmpty() ? QString() : rows.first().first().toString();
    }
    // Signs every user in; false names the first who could not.
    bool entrarTodos(QString *fallido) {
        for (auto it = usuarios.cbegin(); it != usuarios.cend(); ++it) {
            tokens[it.key()] = backend.signIn(it->email, it->password).value("access_token").toString();
            if (tokens[it.key()].isEmpty()) {
                *fallido = it.key();
                return false;
            }
        }
        return true;
    }
};
