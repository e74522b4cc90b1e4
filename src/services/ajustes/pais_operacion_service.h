#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// A country a company may choose to ship to, with the two sanction flags of its `paises` row.
struct PaisOperacion {
    enum class Regla {
        Libre,      // nothing to say
        Sancionado, // under sanctions without a licence: never the operating country
        Licenciado, // under sanctions with a special licence: the company confirms it holds it
    };

    QString nombre;                // Spanish name, the value stored in `tenants.pais_operacion`
    QString codigo;                // two-letter code; empty in the built-in list
    std::optional<QString> id;     // the `paises` key; none in the built-in list
    bool sancionado = false;       // only a stored true counts
    bool licenciaEspecial = false; // only a stored true counts

    Regla regla() const;
    // The flag of the code ("🌐" without one).
    QString bandera() const;
};

// The operating-country choice of the company profile page: the countries offered, and what follows a change.
class PaisOperacionService {
public:
    // The active `paises` rows, Z to A; the built-in list when they cannot be read. Never fails.
    static QCoro::Task<QList<PaisOperacion>> cargarPaises();
    // The 34 names of the country tables, in their order, with the built-in rules: Venezuela sanctioned, Cuba
    // sanctioned under a licence (so its licence is confirmed also when the backend's list is out of reach).
    static QList<PaisOperacion> listaRespaldo();
    // The first entry of that name.
    static std::optional<PaisOperacion> buscar(const QList<PaisOperacion> &paises, const QString &nombre);

    // Every courier and collector of the company is assigned every active province of `pais` (names Z to A
    // joined by ","; null when it has none), in one update; nothing changes when `pais` is not an active
    // country. None when done, else the failure's text.
    static QCoro::Task<std::optional<QString>> actualizarProvinciasRepartidores(QString tenantId, QString pais);
};
