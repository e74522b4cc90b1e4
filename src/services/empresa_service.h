#pragma once

#include "models/empresa.h"

#include <QByteArray>
#include <QJsonObject>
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

// One read of a company's row, with what happened.
struct LecturaEmpresa {
    std::optional<Empresa> empresa; // none: no such row (or the row rules hide it), or the read failed
    QString error;                  // set when the read failed
    bool fallo() const { return !error.isEmpty(); }
};

// The main address of a company, as the settings page shows it and the main branch copies it.
struct DireccionPrincipal {
    QString direccion; // empty when the company has none
    QString pais;      // `pais_direccion_principal`, "Estados Unidos" when missing
    QString provincia;
    QString municipio;
    QString zipCode;

    // The non-empty of address, municipality, province, "ZIP: " + code and country, joined with ", ";
    // "No configurada" when none is left.
    QString enUnaLinea() const;
};

// What the company profile page writes of its company: the profile columns (Empresa::columnasPerfil). The
// optional texts are written as null when absent.
struct PerfilEmpresa {
    QString nombre;
    std::optional<QString> telefono;
    std::optional<QString> direccion;
    QString paisDireccionPrincipal;
    std::optional<QString> provincia;
    std::optional<QString> municipio;
    std::optional<QString> zipCode;
    std::optional<QString> emailContacto;
    std::optional<QString> sitioWeb;
    std::optional<QString> descripcion;
    std::optional<QString> logoUrl;
    QString paisOperacion;

    QJsonObject aFila() const;
};

// Reads and writes of a company's `tenants` row, by the reading rules of Empresa. Never throws: failures are
// logged and answered as the operation says.
class EmpresaService {
public:
    // The row with `id` = `tenantId`, `columnas` of it (all by default).
    static QCoro::Task<LecturaEmpresa> leer(QString tenantId, QString columnas = QStringLiteral("*"));

    // The contact columns; none when there is no such row (or the row rules hide it) or the read fails.
    static QCoro::Task<std::optional<DatosEmpresa>> leerDatos(QString tenantId);

    // The two WhatsApp audience switches; both on when the company has none stored. A failed read says so in
    // `error` (what the user reads), and its switches are no stored values: a page must not save them.
    struct InterruptoresWhatsApp {
        bool emisores = true;
        bool destinatarios = true;
    };
    struct LecturaWhatsApp {
        InterruptoresWhatsApp valores;
        QString error;
        bool fallo() const { return !error.isEmpty(); }
    };
    static QCoro::Task<LecturaWhatsApp> leerWhatsApp(QString tenantId);
    // Writes both switches. None when the row took them; otherwise the failure's text (a write that answers no
    // row was refused by the row rules).
    static QCoro::Task<std::optional<QString>> guardarWhatsApp(QString tenantId, InterruptoresWhatsApp valores);

    // Writes the profile columns. None when the row took them; otherwise the failure's text (a write that
    // answers no row was refused by the row rules).
    static QCoro::Task<std::optional<QString>> guardarPerfil(QString tenantId, PerfilEmpresa perfil);

    // A new logo stored in the bucket "empresas" (each upload a new object; older ones stay): its public address,
    // or why it failed. The company's own profile page and the platform console upload through here.
    struct LogoSubido {
        QString url;
        QString error;
        bool ok() const { return error.isEmpty(); }
    };
    static QCoro::Task<LogoSubido> subirLogo(QString tenantId, QByteArray jpeg);
    // The logo's object: "<company>/logos/logo_<company>_<ms since 1970>.jpg", inside the company's folder as the
    // storage rules ask; empty for a key that is not a UUID, so no key ever makes another folder.
    static QString objetoLogo(const QString &tenantId, qint64 ms);

    // The company's main address: none when there is no such row (or the row rules hide it); a failed read says
    // so in `error` (what the user reads).
    struct LecturaDireccion {
        std::optional<DireccionPrincipal> direccion;
        QString error;
        bool fallo() const { return !error.isEmpty(); }
    };
    static QCoro::Task<LecturaDireccion> leerDireccionPrincipal(QString tenantId);
};
