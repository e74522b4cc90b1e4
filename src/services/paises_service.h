#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <qcoro/qcorotask.h>

// The backend's countries, provinces and municipalities (`paises`, `provincias`, `municipios`, read only) and a
// company's operating country (`tenants.pais_operacion`). Every operation logs its own failures and answers
// "Cuba" or an empty list instead of failing.
class PaisesService {
public:
    static inline const QString PaisPorDefecto = QStringLiteral("Cuba");

    // `pais_operacion` of the company; "Cuba" when it has none, when no such company exists and on any error.
    static QCoro::Task<QString> obtenerPaisOperacion(QString tenantId);
    // The operating country of the signed-in user's company; "Cuba" without a user, a company, or on error.
    static QCoro::Task<QString> obtenerPaisOperacionActual();
    // Names of the active provinces of the one active country of that name, Z to A; empty on any failure
    // (no such country, several, backend error).
    static QCoro::Task<QStringList> obtenerProvinciasPorPais(QString pais);
    // Names of the active municipalities of that province of that country, Z to A; empty on any failure.
    static QCoro::Task<QStringList> obtenerMunicipiosPorProvincia(QString pais, QString provincia);

    // The same two lists for a page that must tell a list the backend holds from one it could not read: no such
    // country or province (none, or several, of that name) is an empty list; any other failure says so in `error`
    // (what the user reads), and its empty list is none of the backend's.
    struct LecturaNombres {
        QStringList nombres;
        QString error;
        bool fallo() const { return !error.isEmpty(); }
    };
    static QCoro::Task<LecturaNombres> leerProvinciasPorPais(QString pais);
    static QCoro::Task<LecturaNombres> leerMunicipiosPorProvincia(QString pais, QString provincia);

    // The address pickers' rules, written once for every page that has them:
    // the page's operating country: "Cuba" without a company key, else obtenerPaisOperacion.
    static QCoro::Task<QString> cargarPaisOperacion(std::optional<QString> tenantId);
    // the provinces of the country, or the constant Cuban list when the backend has none for "Cuba".
    static QCoro::Task<QStringList> cargarProvinciasPorPais(QString pais);
    // the municipalities of a chosen province: empty without a country or province; the constant Cuban list when
    // the backend has none for "Cuba".
    static QCoro::Task<QStringList> cargarMunicipiosPorProvincia(std::optional<QString> pais, QString provincia);

    // The fallback of the two loads above, on the backend's answer in hand.
    static QStringList provinciasConRespaldo(const QString &pais, const QStringList &delBackend);
    static QStringList municipiosConRespaldo(const QString &pais, const QString &provincia,
                                             const QStringList &delBackend);
};
