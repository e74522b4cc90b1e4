#pragma once

#include <QString>
#include <QStringList>

// Constant country tables: dialling codes by Spanish country name, flags by two-letter code, and the two
// shipping rules of a destination country. Names and codes are matched exactly.
class PaisesProvinciasMunicipios {
public:
    // "+53" for "Cuba", "+1" for "Estados Unidos", ...; "+53" for a name the table lacks.
    static QString getCodigoTelefonoPorNombre(const QString &pais);
    // The flag emoji of a listed upper-case code ("CU"); "🌐" for any other code.
    static QString getBanderaPorCodigo(const QString &codigo);
    // Cuba needs a special licence.
    static bool tieneLicenciaEspecial(const QString &pais);
    // Sanctioned destinations: "Venezuela" alone.
    static bool esPaisSancionado(const QString &pais);
    // The 34 country names of the dialling-code table, in table order ("Cuba" first).
    static QStringList nombresPaises();
};
