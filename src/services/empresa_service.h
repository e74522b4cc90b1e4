#pragma once

#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// What printed documents and the search results show of a company: its `tenants` row's contact columns.
struct DatosEmpresa {
    std::optional<QString> nombre;        // `nombre`
    std::optional<QString> logoUrl;       // `logo_url`
    std::optional<QString> direccion;     // `direccion`
    std::optional<QString> telefono;      // `telefono`
    std::optional<QString> emailContacto; // `email_contacto`
    std::optional<QString> sitioWeb;      // `sitio_web`: free text, possibly without a scheme
};

// Reads of a company's `tenants` row. Never throws: failures are logged and answered with nothing.
class EmpresaService {
public:
    // The row with `id` = `tenantId`; none when there is no such row (or the row rules hide it) or the read fails.
    static QCoro::Task<std::optional<DatosEmpresa>> leerDatos(QString tenantId);
};
