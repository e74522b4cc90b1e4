/*
 * Checks, explains and converts phone numbers by country. Recipient phones are reduced to digits
 * inside the check, whereas the sender check expects digits from its caller. Each rule has its
 * texts in separate methods that repeat the same country branches, so a changed length must be
 * changed in the check, the refusal text, the hint and longitudMaxima together. paraGuardar joins
 * code and digits for storage, and the nacional methods take them apart again for display. No
 * method keeps state.
 */
#include "data/reglas_telefono.h"

namespace {

// No country matches no name, so every rule then falls through to its general case. The literal is
// read as UTF-8 because names such as "México" carry accents.
bool es(const std::optional<QString> &pais, const char *nombre) {
    return pais && *pais == QString::fromUtf8(nombre);
}

bool esNorteamerica(const std::optional<QString> &pais) {
    return es(pais, "Estados Unidos") || es(pais, "Canadá");
}

} // namespace

QString ReglasTelefono::soloDigitos(const QString &telefono) {
    QString digitos;
    digitos.reserve(telefono.size());
    // Compares with the ASCII range because QChar::isDigit would also accept the digits of other
    // scripts.
    for (const QChar c : telefono)
        if (c >= u'0' && c <= u'9')
            digitos.append(c);
    return digitos;
}

int ReglasTelefono::longitudMaxima(const std::optional<QString> &pais) {
    return es(pais, "Cuba") || es(pais, "Uruguay") ? 8 : 10;
}

bool ReglasTelefono::esValidoDestinatario(const std::optional<QString> &pais, const QString &telefono) {
    const QString digitos = soloDigitos(telefono);
    const qsizetype n = digitos.size();
    if (n == 0)
        return false;
    // "5234-5678" has 8 digits and passes as a mobile; "5234567" is refused for its leading 5,
    // while "7234567" passes as a landline.
    if (es(pais, "Cuba"))
        return digitos.startsWith(u'5') ? n == 8 : (n == 7 || n == 8);
    if (es(pais, "Uruguay"))
        return n == 8;
    if (esNorteamerica(pais) || es(pais, "México"))
        return n == 10;
    return n >= 7 && n <= 10;
}

QString ReglasTelefono::motivoInvalidoDestinatario(const std::optional<QString> &pais) {
    if (es(pais, "Cuba"))
        return QStringLiteral("Para Cuba: celulares 8 dígitos iniciando en 5; fijos 7–8 dígitos.");
    if (es(pais, "Uruguay"))
        return QStringLiteral("Para Uruguay: 8 dígitos.");
    // Reading *pais is valid here, since these tests hold only when a country is present.
    if (esNorteamerica(pais) || es(pais, "México"))
        return QStringLiteral("Para ") + *pais + QStringLiteral(": 10 dígitos.");
    return QStringLiteral("Por favor ingresa un número de teléfono válido para ") +
           (pais ? *pais : QStringLiteral("el país seleccionado")) + u'.';
}

QString ReglasTelefono::mensajeInvalidoDestinatario(const std::optional<QString> &pais) {
    return PrefijoInvalido + motivoInvalidoDestinatario(pais);
}

QString ReglasTelefono::avisoCampoDestinatario(const std::optional<QString> &pais) {
    if (es(pais, "Cuba"))
        return QStringLiteral("Celular: 8 dígitos inicia en 5. Fijo: 7–8 dígitos.");
    if (es(pais, "Uruguay"))
        return QStringLiteral("Teléfono: 8 dígitos.");
    if (esNorteamerica(pais) || es(pais, "México"))
        return QStringLiteral("Teléfono: 10 dígitos.");
    return QStringLiteral("Ingresa un número de teléfono válido.");
}

// No value means the phone passes. Length is the text's full size, so a separator left in would be
// counted as a digit.
std::optional<QString> ReglasTelefono::validarTelefonoEmisor(const std::optional<QString> &pais,
                                                             const QString &digitos) {
    // An empty phone is not refused here, whatever the country.
    if (digitos.isEmpty())
        return std::nullopt;
    const qsizetype n = digitos.size();
    if (esNorteamerica(pais)) {
        // Length comes first, so the message about a leading 0 or 1 is seen only with exactly 10
        // digits, as in "0123456789".
        if (n != 10)
            return QStringLiteral("El teléfono debe tener exactamente 10 dígitos");
        if (digitos.startsWith(u'0') || digitos.startsWith(u'1'))
            return QStringLiteral("El número no puede empezar con 0 o 1");
        return std::nullopt;
    }
    if (es(pais, "México"))
        return n == 10 ? std::nullopt
                       : std::optional<QString>(QStringLiteral("El teléfono debe tener exactamente 10 dígitos"));
    if (es(pais, "Uruguay"))
        return n == 8 ? std::nullopt
                      : std::optional<QString>(QStringLiteral("El teléfono debe tener exactamente 8 dígitos"));
    if (es(pais, "Cuba")) {
        if (digitos.startsWith(u'5'))
            return n == 8 ? std::nullopt : std::optional<QString>(QStringLiteral("Celular: debe tener 8 dígitos"));
        return n == 7 || n == 8 ? std::nullopt : std::optional<QString>(QStringLiteral("Fijo: debe tener 7-8 dígitos"));
    }
    return std::nullopt;
}

QString ReglasTelefono::ayudaTelefonoEmisor(const std::optional<QString> &pais) {
    if (esNorteamerica(pais))
        return QStringLiteral("Ingresa 10 dígitos (sin espacios ni guiones)");
    if (es(pais, "México"))
        return QStringLiteral("Ingresa 10 dígitos");
    if (es(pais, "Uruguay"))
        return QStringLiteral("Ingresa 8 dígitos");
    if (es(pais, "Cuba"))
        return QStringLiteral("Celular: 8 dígitos inicia en 5. Fijo: 7–8 dígitos.");
    return QStringLiteral("Ingresa el número de teléfono");
}

bool ReglasTelefono::esValidoSieteADiez(const QString &telefono) {
    const qsizetype n = soloDigitos(telefono).size();
    return n >= 7 && n <= 10;
}

bool ReglasTelefono::tieneDiezDigitos(const QString &telefono) {
    return soloDigitos(telefono).size() == 10;
}

// Only the phone is filtered; the code is kept as given. "+53" and "5234-5678" become
// "+5352345678".
QString ReglasTelefono::paraGuardar(const QString &codigoPais, const QString &telefono) {
    return codigoPais + soloDigitos(telefono);
}

QString ReglasTelefono::sinCodigoPais(const QString &digitos, const QString &codigoPais) {
    QString codigo = codigoPais;
    if (codigo.startsWith(u'+'))
        codigo.remove(0, 1);
    // "5352345678" with "+53" becomes "52345678". The size test keeps a text equal to the code,
    // such as "53", from turning into an empty one.
    if (!codigo.isEmpty() && digitos.startsWith(codigo) && digitos.size() > codigo.size())
        return digitos.mid(codigo.size());
    return digitos;
}

QString ReglasTelefono::nacionalEmisor(const QString &guardado, const QString &codigoPais) {
    if (!codigoPais.isEmpty() && guardado.startsWith(codigoPais))
        return guardado.mid(codigoPais.size());
    // Catches phones stored without the plus sign: "13055550123" with "+1" gives "3055550123".
    const QString digitosCodigo = soloDigitos(codigoPais);
    if (!digitosCodigo.isEmpty() && guardado.startsWith(digitosCodigo))
        return guardado.mid(digitosCodigo.size());
    // Reached when other characters stand in front of the code: "(53) 52345678" is reduced to
    // digits first and then gives "52345678".
    return sinCodigoPais(soloDigitos(guardado), codigoPais);
}

// Unlike the sender version, it cuts the code only when it is stored exactly as given:
// "5352345678" with "+53" comes back whole.
QString ReglasTelefono::nacionalDestinatario(const QString &guardado, const QString &codigoPais) {
    if (!codigoPais.isEmpty() && guardado.startsWith(codigoPais))
        return guardado.mid(codigoPais.size());
    return soloDigitos(guardado);
}
