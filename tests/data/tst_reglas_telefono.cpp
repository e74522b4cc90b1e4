#include "data/reglas_telefono.h"
#include "support/test_app.h"

namespace {
// Lets a text column express a missing country, which the rules take as nullopt and not as an
// empty string. The second branch spells out the optional because nullopt and a QString have no
// common type for the conditional operator.
std::optional<QString> pais(const QString &nombre) {
    return nombre == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(nombre);
}
} // namespace

class TestReglasTelefono : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows sit on both sides of each limit. Cuba depends on the first digit: with a 5 it takes
    // exactly 8 digits, while the landlines here, starting with 7, take 7 or 8. Uruguay takes 8;
    // Estados Unidos, Canadá and México take 10; other countries, or none, fall under a general
    // rule of 7 to 10.
    void recipientRuleByCountry_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("telefono");
        QTest::addColumn<bool>("valid");
        QTest::newRow("Cuba mobile") << "Cuba"
                                     << "51234567" << true;
        // The blank and the dash are dropped before counting, which leaves 51234567: eight digits
        // starting with 5.
        QTest::newRow("Cuba mobile with blanks and code sign") << "Cuba"
                                                               << "5 123-4567" << true;
        // Seven digits would do for a landline, but the leading 5 makes this a mobile, which needs
        // eight.
        QTest::newRow("Cuba mobile too short") << "Cuba"
                                               << "5123456" << false;
        QTest::newRow("Cuba mobile too long") << "Cuba"
                                              << "512345678" << false;
        QTest::newRow("Cuba landline 7") << "Cuba"
                                         << "7123456" << true;
        QTest::newRow("Cuba landline 8") << "Cuba"
                                         << "78123456" << true;
        QTest::newRow("Cuba landline 6") << "Cuba"
                                         << "712345" << false;
        QTest::newRow("Cuba landline 9") << "Cuba"
                                         << "781234567" << false;
        QTest::newRow("Cuba empty") << "Cuba"
                                    << "" << false;
        // Nothing is left once the letters are dropped, so this ends like the empty phone.
        QTest::newRow("Cuba letters only") << "Cuba"
                                           << "abc" << false;
        QTest::newRow("Uruguay 8") << "Uruguay"
                                   << "91234567" << true;
        QTest::newRow("Uruguay 7") << "Uruguay"
                                   << "9123456" << false;
        QTest::newRow("Estados Unidos 10") << "Estados Unidos"
                                           << "(305) 555-0100" << true;
        // The leading 1 is not taken off as a dialling code; it counts as the eleventh digit and
        // the number is refused.
        QTest::newRow("Estados Unidos 11") << "Estados Unidos"
                                           << "13055550100" << false;
        QTest::newRow("Canadá 10") << "Canadá"
                                   << "4165550100" << true;
        QTest::newRow("México 9") << "México"
                                  << "551234567" << false;
        QTest::newRow("México 10") << "México"
                                   << "5512345678" << true;
        QTest::newRow("Colombia 7") << "Colombia"
                                    << "1234567" << true;
        QTest::newRow("Colombia 10") << "Colombia"
                                     << "3001234567" << true;
        QTest::newRow("Colombia 6") << "Colombia"
                                    << "123456" << false;
        QTest::newRow("Colombia 11") << "Colombia"
                                     << "30012345678" << false;
        QTest::newRow("no country 8") << "<none>"
                                      << "12345678" << true;
        // Seven digits fail México's rule of 10 but pass the general one, so a country name
        // spelled differently silently gets the looser check.
        QTest::newRow("Mexico without accent is another country") << "Mexico"
                                                                  << "1234567" << true;
    }
    void recipientRuleByCountry() {
        QFETCH(QString, country);
        QFETCH(QString, telefono);
        QFETCH(bool, valid);
        QCOMPARE(ReglasTelefono::esValidoDestinatario(pais(country), telefono), valid);
    }

    // The first text is the full error message, the second the shorter hint for the field.
    // Countries with a rule of their own state the digits wanted; the others get a general
    // sentence.
    void recipientMessages_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("Cuba") << "Cuba"
                              << "Teléfono inválido. Para Cuba: celulares 8 dígitos iniciando en 5; fijos 7–8 dígitos."
                              << "Celular: 8 dígitos inicia en 5. Fijo: 7–8 dígitos.";
        QTest::newRow("Uruguay") << "Uruguay"
                                 << "Teléfono inválido. Para Uruguay: 8 dígitos."
                                 << "Teléfono: 8 dígitos.";
        QTest::newRow("Estados Unidos") << "Estados Unidos"
                                        << "Teléfono inválido. Para Estados Unidos: 10 dígitos."
                                        << "Teléfono: 10 dígitos.";
        QTest::newRow("Canadá") << "Canadá"
                                << "Teléfono inválido. Para Canadá: 10 dígitos."
                                << "Teléfono: 10 dígitos.";
        QTest::newRow("México") << "México"
                                << "Teléfono inválido. Para México: 10 dígitos."
                                << "Teléfono: 10 dígitos.";
        QTest::newRow("Colombia") << "Colombia"
                                  << "Teléfono inválido. Por favor ingresa un número de teléfono válido para Colombia."
                                  << "Ingresa un número de teléfono válido.";
        // With no country to name, the message speaks of the selected country, while the hint is
        // the same as Colombia's.
        QTest::newRow("none")
            << "<none>"
            << "Teléfono inválido. Por favor ingresa un número de teléfono válido para el país seleccionado."
            << "Ingresa un número de teléfono válido.";
    }
    void recipientMessages() {
        QFETCH(QString, country);
        QFETCH(QString, mensaje);
        QFETCH(QString, aviso);
        QCOMPARE(ReglasTelefono::mensajeInvalidoDestinatario(pais(country)), mensaje);
        // Ties two functions together: the reason must be the full message without its opening
        // "Teléfono inválido. ", so a change of wording has to be made in both.
        QCOMPARE(QStringLiteral("Teléfono inválido. ") + ReglasTelefono::motivoInvalidoDestinatario(pais(country)),
                 mensaje);
        QCOMPARE(ReglasTelefono::avisoCampoDestinatario(pais(country)), aviso);
        // Comparing the two booleans checks both directions: Cuba's message must have the dash in
        // "7–8", and the others must not.
        QVERIFY(mensaje.contains(QChar(0x2013)) == (country == QLatin1String("Cuba"))); // en dash, Cuba only
    }

    // The limits agree with the longest numbers recipientRuleByCountry accepts: 8 for Cuba and
    // Uruguay, 10 for the rest. España has no rule of its own in these tables and gets the same 10
    // as no country.
    void longestPhoneByCountry_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("longitud");
        QTest::newRow("Cuba") << "Cuba" << 8;
        QTest::newRow("Uruguay") << "Uruguay" << 8;
        QTest::newRow("Estados Unidos") << "Estados Unidos" << 10;
        QTest::newRow("España") << "España" << 10;
        QTest::newRow("none") << "<none>" << 10;
    }
    void longestPhoneByCountry() {
        QFETCH(QString, country);
        QFETCH(int, longitud);
        QCOMPARE(ReglasTelefono::longitudMaxima(pais(country)), longitud);
    }

    // Unlike the recipient's rule, this one says what is wrong, and it has no general rule to fall
    // back on: a country without its own rule accepts whatever is typed.
    void senderRuleByCountry_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("digitos");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("US valid") << "Estados Unidos"
                                  << "3055550100"
                                  << "";
        QTest::newRow("US nine digits") << "Estados Unidos"
                                        << "305555010"
                                        << "El teléfono debe tener exactamente 10 dígitos";
        // Ten digits, so the length is right and only the leading 1 is at fault.
        QTest::newRow("US starts with 1") << "Estados Unidos"
                                          << "1305555010"
                                          << "El número no puede empezar con 0 o 1";
        QTest::newRow("Canadá starts with 0") << "Canadá"
                                              << "0165550100"
                                              << "El número no puede empezar con 0 o 1";
        // The ban on a leading 0 or 1 covers Estados Unidos and Canadá; México shares their length
        // of 10 but not this limit.
        QTest::newRow("México starts with 1 is fine") << "México"
                                                      << "1512345678"
                                                      << "";
        QTest::newRow("México 8") << "México"
                                  << "55123456"
                                  << "El teléfono debe tener exactamente 10 dígitos";
        QTest::newRow("Uruguay 9") << "Uruguay"
                                   << "912345678"
                                   << "El teléfono debe tener exactamente 8 dígitos";
        // The first digit picks the message as well as the length: 5 leads to the mobile text, the
        // 7 of the next row to the landline one.
        QTest::newRow("Cuba mobile 7") << "Cuba"
                                       << "5123456"
                                       << "Celular: debe tener 8 dígitos";
        // This text has a plain hyphen in "7-8", where the recipient's messages have an en dash.
        // The comparison is exact, so the two must not be mixed up.
        QTest::newRow("Cuba landline 6") << "Cuba"
                                         << "712345"
                                         << "Fijo: debe tener 7-8 dígitos";
        QTest::newRow("Cuba landline 7") << "Cuba"
                                         << "7123456"
                                         << "";
        // A single digit passes here, though the recipient's rule wants at least seven for
        // Colombia.
        QTest::newRow("other country has no rule") << "Colombia"
                                                   << "1"
                                                   << "";
        QTest::newRow("no country has no rule") << "<none>"
                                                << "12"
                                                << "";
        // Emptiness is not an error to this function; a form that requires the sender's phone has
        // to check for that itself.
        QTest::newRow("empty phone passes") << "Estados Unidos"
                                            << ""
                                            << "";
    }
    void senderRuleByCountry() {
        QFETCH(QString, country);
        QFETCH(QString, digitos);
        QFETCH(QString, error);
        const auto result = ReglasTelefono::validarTelefonoEmisor(pais(country), digitos);
        // An accepted phone comes back as nullopt, which value_or turns into the empty string the
        // table uses for "accepted". Qt treats a null and an empty QString as equal.
        QCOMPARE(result.value_or(QString()), error);
    }

    // Estados Unidos and México both want 10 digits, yet only the former's line adds the note on
    // blanks and hyphens, so the text can't be derived from the length alone.
    void senderHelpLines() {
        QCOMPARE(ReglasTelefono::ayudaTelefonoEmisor(QStringLiteral("Estados Unidos")),
                 QStringLiteral("Ingresa 10 dígitos (sin espacios ni guiones)"));
        QCOMPARE(ReglasTelefono::ayudaTelefonoEmisor(QStringLiteral("México")), QStringLiteral("Ingresa 10 dígitos"));
        QCOMPARE(ReglasTelefono::ayudaTelefonoEmisor(QStringLiteral("Uruguay")), QStringLiteral("Ingresa 8 dígitos"));
        QCOMPARE(ReglasTelefono::ayudaTelefonoEmisor(std::nullopt), QStringLiteral("Ingresa el número de teléfono"));
    }

    // The stored form is the dialling code, plus sign included, followed by the digits of the
    // phone: "+53" and "5 123 4567" become "+5351234567".
    void normalisesForStorage_data() {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("telefono");
        QTest::addColumn<QString>("guardado");
        QTest::newRow("Cuba") << "+53"
                              << "5 123 4567"
                              << "+5351234567";
        QTest::newRow("United States") << "+1"
                                       << "(305) 555-0100"
                                       << "+13055550100";
        QTest::newRow("letters dropped") << "+598"
                                         << "tel. 91234567"
                                         << "+59891234567";
    }
    void normalisesForStorage() {
        QFETCH(QString, codigo);
        QFETCH(QString, telefono);
        QFETCH(QString, guardado);
        QCOMPARE(ReglasTelefono::paraGuardar(codigo, telefono), guardado);
    }

    // Takes the code off the front of a string of digits. The code may be given with or without
    // its plus, while the digits never carry one, so the plus has to be ignored when comparing.
    void cutsTheDiallingCode_data() {
        QTest::addColumn<QString>("digitos");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("local");
        QTest::newRow("code in front") << "5351234567"
                                       << "+53"
                                       << "51234567";
        // Cutting here would leave nothing, so digits that are no more than the code stay as they
        // are.
        QTest::newRow("code only is kept") << "53"
                                           << "+53"
                                           << "53";
        QTest::newRow("no code") << "51234567"
                                 << "+53"
                                 << "51234567";
        QTest::newRow("code without plus") << "13055550100"
                                           << "1"
                                           << "3055550100";
        // The whole code is cut, whatever its length: 598 goes and 91234567 stays.
        QTest::newRow("three-digit code") << "59891234567"
                                          << "+598"
                                          << "91234567";
        QTest::newRow("empty") << ""
                               << "+53"
                               << "";
    }
    void cutsTheDiallingCode() {
        QFETCH(QString, digitos);
        QFETCH(QString, codigo);
        QFETCH(QString, local);
        QCOMPARE(ReglasTelefono::sinCodigoPais(digitos, codigo), local);
    }

    // What a detail page's phone field shows of a stored phone, so that it can show the dialling code beside it.
    void shownWithoutTheCode_data() {
        // Both parties lose a code written with its plus. They differ when the code's digits stand
        // there without one: the sender's function cuts them, the recipient's keeps them.
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("emisor");
        QTest::addColumn<QString>("destinatario");
        QTest::newRow("code with plus") << "+13055550100"
                                        << "+1"
                                        << "3055550100"
                                        << "3055550100";
        // For the recipient the 1 stays, because without a plus it could belong to the number. The
        // result has 11 digits, which the recipient's rule refuses for Estados Unidos.
        QTest::newRow("code digits without plus") << "13055550100"
                                                  << "+1"
                                                  << "3055550100"
                                                  << "13055550100";
        QTest::newRow("bare national number") << "3055550100"
                                              << "+1"
                                              << "3055550100"
                                              << "3055550100";
        // With no "+1" in front the phone is reduced to its digits, and as they don't start with 1
        // there is nothing for the sender's function to cut.
        QTest::newRow("punctuation dropped") << "(305) 555-0100"
                                             << "+1"
                                             << "3055550100"
                                             << "3055550100";
        // Once "+1" is matched, the remainder is returned untouched, leading blank included. The
        // recipient's rule drops the blanks itself and still counts ten digits.
        QTest::newRow("blanks after the code stay for the rule") << "+1 305 555 0100"
                                                                 << "+1"
                                                                 << " 305 555 0100"
                                                                 << " 305 555 0100";
        QTest::newRow("Cuban mobile") << "+5352001001"
                                      << "+53"
                                      << "52001001"
                                      << "52001001";
        // A Cuban mobile may begin with the code's digits: only the sender's rule (as the page has it) cuts them.
        QTest::newRow("Cuban number beginning with 53") << "53123456"
                                                        << "+53"
                                                        << "123456"
                                                        << "53123456";
        // The stored code is not the one asked for, so only the plus is lost and the foreign 1
        // stays in front for both parties.
        QTest::newRow("another country's code") << "+13055550100"
                                                << "+53"
                                                << "13055550100"
                                                << "13055550100";
        QTest::newRow("empty") << ""
                               << "+53"
                               << ""
                               << "";
    }
    void shownWithoutTheCode() {
        QFETCH(QString, guardado);
        QFETCH(QString, codigo);
        QFETCH(QString, emisor);
        QFETCH(QString, destinatario);
        QCOMPARE(ReglasTelefono::nacionalEmisor(guardado, codigo), emisor);
        QCOMPARE(ReglasTelefono::nacionalDestinatario(guardado, codigo), destinatario);
    }

    // These checks take no country. The first accepts 7 to 10 digits, and the rows test both ends
    // and one step beyond each; the second accepts exactly 10.
    void fixedLengthRules() {
        QVERIFY(ReglasTelefono::esValidoSieteADiez(QStringLiteral("1234567")));
        // Fourteen characters but ten digits: the limit applies to what is left without the
        // dashes.
        QVERIFY(ReglasTelefono::esValidoSieteADiez(QStringLiteral("12-34-56-78-90")));
        QVERIFY(!ReglasTelefono::esValidoSieteADiez(QStringLiteral("123456")));
        QVERIFY(!ReglasTelefono::esValidoSieteADiez(QStringLiteral("12345678901")));
        QVERIFY(ReglasTelefono::tieneDiezDigitos(QStringLiteral("(305) 555-0100")));
        QVERIFY(!ReglasTelefono::tieneDiezDigitos(QStringLiteral("305555010")));
        // Only the plus sign is lost from the code, not its digits, so 53 stays at the front of
        // the result.
        QCOMPARE(ReglasTelefono::soloDigitos(QStringLiteral("+53 (5) 12-34")), QStringLiteral("5351234"));
    }
};

// The moc output included below defines the meta-object that Q_OBJECT declares, so it has to
// follow the class.
QUENZAR_TEST_MAIN(TestReglasTelefono)
#include "tst_reglas_telefono.moc"
