#pragma once

#include <QString>

// The key of an order (`ordenes.id`) as the backend makes it: a UUID, 8-4-4-4-12 hexadecimal digits. Only a
// text of this shape names storage objects and local files, or reaches the order read of a scanned code, so a
// crafted key ("../x", "a/b", a long text) never becomes part of a path, an object name or a query.
namespace IdOrden {
bool esValido(const QString &texto);
} // namespace IdOrden
