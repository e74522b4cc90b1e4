#pragma once

#include <QString>

#include <optional>

// Phone rules by operating country (a Spanish country name, compared exactly; none while a page has not loaded
// it). The forms keep the digits only and store the country's dialling code in front of them.
class ReglasTelefono {
public:
    // Opens every refusal of a recipient phone.
    static inline const QString PrefijoInvalido = QStringLiteral("Teléfono inválido. ");

    // The digits 0-9 of the text, in order; everything else dropped.
    static QString soloDigitos(const QString &telefono);

    // Longest phone of the country, in digits: 8 for "Cuba" and "Uruguay", 10 for any other and for none.
    static int longitudMaxima(const std::optional<QString> &pais);

    // Recipient rule, on the text's digits: "Cuba" 8 digits beginning with 5 (mobile) or 7-8 others (landline);
    // "Uruguay" 8; "Estados Unidos", "Canadá", "México" 10; any other country or none 7 to 10. No digits: invalid.
    static bool esValidoDestinatario(const std::optional<QString> &pais, const QString &telefono);
    // What follows PrefijoInvalido when the recipient rule refuses a phone.
    static QString motivoInvalidoDestinatario(const std::optional<QString> &pais);
    // PrefijoInvalido + motivoInvalidoDestinatario.
    static QString mensajeInvalidoDestinatario(const std::optional<QString> &pais);
    // The line under a recipient phone field while the rule refuses it.
    static QString avisoCampoDestinatario(const std::optional<QString> &pais);

    // Sender rule (sender detail page), on the digits of a phone that is not empty: the refusal text, or none
    // when the phone passes. Countries outside the table have no rule.
    static std::optional<QString> validarTelefonoEmisor(const std::optional<QString> &pais, const QString &digitos);
    // The help line under a sender phone field.
    static QString ayudaTelefonoEmisor(const std::optional<QString> &pais);

    // 7 to 10 digits whatever the country (quick-create recipient dialog of the edit page).
    static bool esValidoSieteADiez(const QString &telefono);
    // Exactly 10 digits (senders of the self-service form and of pickups).
    static bool tieneDiezDigitos(const QString &telefono);

    // What is stored: the dialling code ("+53") directly followed by the phone's digits.
    static QString paraGuardar(const QString &codigoPais, const QString &telefono);
    // The digits without the dialling code: when they begin with the code (its "+" left out) and are longer than
    // it, the code is cut off the front; otherwise they are returned unchanged.
    static QString sinCodigoPais(const QString &digitos, const QString &codigoPais);

    // What a sender's phone field shows of a stored phone: the rest after the code ("+1"), else after the code's
    // digits ("1"), else the stored digits without a leading copy of the code's digits. A stored text with blanks
    // after its code keeps them, so the field's rule sees it as typed.
    static QString nacionalEmisor(const QString &guardado, const QString &codigoPais);
    // What a recipient's phone field shows: the rest after the code, else the stored digits.
    static QString nacionalDestinatario(const QString &guardado, const QString &codigoPais);
};
