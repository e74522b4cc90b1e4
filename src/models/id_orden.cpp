/*
 * Accepts a text only when the whole of it is a hyphenated UUID, in either letter case.
 */
#include "models/id_orden.h"

#include <QRegularExpression>

namespace IdOrden {

bool esValido(const QString &texto) {
    static const QRegularExpression forma(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    // In the pattern `$` also matches before a final newline, so the length check keeps such a
    // text out.
    return texto.size() == 36 && forma.match(texto).hasMatch();
}

} // namespace IdOrden
