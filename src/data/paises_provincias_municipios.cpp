/*
 * Answers questions about a country from fixed tables: its dialling code, its flag and whether a
 * special rule applies to it. The dialling table is keyed by Spanish name and also supplies the
 * list of countries, while the flag list is keyed by two-letter code. The two tables share no key,
 * so a new country has to be entered in each of them. Lookups that miss return a default instead
 * of reporting an error.
 */
#include "data/paises_provincias_municipios.h"

#include <QList>
#include <QPair>

namespace {

// Eleven rows share "+1", so a code cannot be turned back into one country. The row order is what
// nombresPaises shows.
const QList<QPair<QString, QString>> &codigosTelefono() {
    static const QList<QPair<QString, QString>> tabla = {
        {QStringLiteral("Cuba"), QStringLiteral("+53")},
        {QStringLiteral("México"), QStringLiteral("+52")},
        {QStringLiteral("Estados Unidos"), QStringLiteral("+1")},
        {QStringLiteral("Colombia"), QStringLiteral("+57")},
        {QStringLiteral("Argentina"), QStringLiteral("+54")},
        {QStringLiteral("Chile"), QStringLiteral("+56")},
        {QStringLiteral("Perú"), QStringLiteral("+51")},
        {QStringLiteral("Venezuela"), QStringLiteral("+58")},
        {QStringLiteral("Ecuador"), QStringLiteral("+593")},
        {QStringLiteral("España"), QStringLiteral("+34")},
        {QStringLiteral("República Dominicana"), QStringLiteral("+1")},
        {QStringLiteral("Panamá"), QStringLiteral("+507")},
        {QStringLiteral("Costa Rica"), QStringLiteral("+506")},
        {QStringLiteral("Guatemala"), QStringLiteral("+502")},
        {QStringLiteral("Honduras"), QStringLiteral("+504")},
        {QStringLiteral("Nicaragua"), QStringLiteral("+505")},
        {QStringLiteral("El Salvador"), QStringLiteral("+503")},
        {QStringLiteral("Belice"), QStringLiteral("+501")},
        {QStringLiteral("Jamaica"), QStringLiteral("+1")},
        {QStringLiteral("Haití"), QStringLiteral("+509")},
        {QStringLiteral("Trinidad y Tobago"), QStringLiteral("+1")},
        {QStringLiteral("Barbados"), QStringLiteral("+1")},
        {QStringLiteral("Bahamas"), QStringLiteral("+1")},
        {QStringLiteral("Uruguay"), QStringLiteral("+598")},
        {QStringLiteral("Paraguay"), QStringLiteral("+595")},
        {QStringLiteral("Bolivia"), QStringLiteral("+591")},
        {QStringLiteral("Brasil"), QStringLiteral("+55")},
        {QStringLiteral("Canadá"), QStringLiteral("+1")},
        {QStringLiteral("Puerto Rico"), QStringLiteral("+1")},
        {QStringLiteral("Islas Vírgenes"), QStringLiteral("+1")},
        {QStringLiteral("Aruba"), QStringLiteral("+297")},
        {QStringLiteral("Curazao"), QStringLiteral("+599")},
        {QStringLiteral("Islas Caimán"), QStringLiteral("+1")},
        {QStringLiteral("Bermudas"), QStringLiteral("+1")},
    };
    return tabla;
}

// Written in the same order as the names above, though no lookup depends on it.
const QStringList &codigosConBandera() {
    static const QStringList codigos = {
        QStringLiteral("CU"), QStringLiteral("MX"), QStringLiteral("US"), QStringLiteral("CO"), QStringLiteral("AR"),
        QStringLiteral("CL"), QStringLiteral("PE"), QStringLiteral("VE"), QStringLiteral("EC"), QStringLiteral("ES"),
        QStringLiteral("DO"), QStringLiteral("PA"), QStringLiteral("CR"), QStringLiteral("GT"), QStringLiteral("HN"),
        QStringLiteral("NI"), QStringLiteral("SV"), QStringLiteral("BZ"), QStringLiteral("JM"), QStringLiteral("HT"),
        QStringLiteral("TT"), QStringLiteral("BB"), QStringLiteral("BS"), QStringLiteral("UY"), QStringLiteral("PY"),
        QStringLiteral("BO"), QStringLiteral("BR"), QStringLiteral("CA"), QStringLiteral("PR"), QStringLiteral("VI"),
        QStringLiteral("AW"), QStringLiteral("CW"), QStringLiteral("KY"), QStringLiteral("BM"),
    };
    return codigos;
}

// The same text as the row for "Cuba", so a caller cannot tell a missing country from Cuba by the
// result.
const QString kCodigoPorDefecto = QStringLiteral("+53");
const QString kBanderaPorDefecto = QStringLiteral("🌐");

} // namespace

QString PaisesProvinciasMunicipios::getCodigoTelefonoPorNombre(const QString &pais) {
    for (const auto &entrada : codigosTelefono())
        if (entrada.first == pais)
            return entrada.second;
    return kCodigoPorDefecto;
}

QString PaisesProvinciasMunicipios::getBanderaPorCodigo(const QString &codigo) {
    // This test also protects the indexing below: a listed code has exactly two letters from A to
    // Z, so both characters exist and their offsets stay within 0 to 25.
    if (!codigosConBandera().contains(codigo))
        return kBanderaPorDefecto;
    // A flag is the pair of regional-indicator symbols of the code's two letters.
    const char32_t letras[2] = {char32_t(0x1F1E6 + (codigo[0].unicode() - u'A')),
                                char32_t(0x1F1E6 + (codigo[1].unicode() - u'A'))};
    // For "CU" the offsets are 2 and 20, giving U+1F1E8 and U+1F1FA. The length is passed because
    // the array has no terminator. Each symbol takes two UTF-16 units, so the returned string has
    // size 4.
    return QString::fromUcs4(letras, 2);
}

bool PaisesProvinciasMunicipios::tieneLicenciaEspecial(const QString &pais) {
    return pais == QLatin1String("Cuba");
}

// Independent of the dialling table: "Venezuela" keeps its row there and still appears in
// nombresPaises, so leaving it out is up to the caller.
bool PaisesProvinciasMunicipios::esPaisSancionado(const QString &pais) {
    static const QStringList sancionados = {QStringLiteral("Venezuela")};
    return sancionados.contains(pais);
}

QStringList PaisesProvinciasMunicipios::nombresPaises() {
    QStringList nombres;
    for (const auto &entrada : codigosTelefono())
        nombres.append(entrada.first);
    return nombres;
}
