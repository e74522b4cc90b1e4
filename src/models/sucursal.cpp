/*
 * Builds the one-line address of a branch from its JSON row, turning each field into text before
 * deciding whether to print it.
 */
#include "models/sucursal.h"

#include <QStringList>

namespace Sucursal {

QString direccionEnUnaLinea(const QJsonObject &sucursal) {
    QStringList partes;
    for (const char *campo : {"direccion", "municipio", "provincia", "pais"}) {
        const QJsonValue valor = sucursal.value(QLatin1String(campo));
        // Null and absent fields become empty and drop out; a number goes through QVariant and is
        // printed as text.
        const QString texto = valor.isString()                        ? valor.toString()
                              : valor.isNull() || valor.isUndefined() ? QString()
                                                                      : valor.toVariant().toString();
        if (!texto.isEmpty())
            partes << texto;
    }
    return partes.isEmpty() ? QStringLiteral("Dirección no especificada") : partes.join(QStringLiteral(", "));
}

} // namespace Sucursal
