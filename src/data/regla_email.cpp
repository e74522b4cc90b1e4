#include "data/regla_email.h"

#include <QRegularExpression>

namespace ReglaEmail {

bool valida(const QString &email) {
    // backend/functions/_shared/backend.ts holds the same pattern for the account functions.
    static const QRegularExpression patron(QStringLiteral(
        "\\A[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@"
        "[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+"
        "\\z"));
    return email.size() <= 254 && patron.match(email).hasMatch();
}

} // namespace ReglaEmail
