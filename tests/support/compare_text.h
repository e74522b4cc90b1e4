#pragma once

// What QCOMPARE prints of the program's own values when they differ. QtTest prints a value it has no text for as
// nothing ("Compared values are not the same") and a list's differing entry as "<null>", so a failed compare of a
// receipt's lines or of two amounts said only that they differ. Every test sees these through support/test_app.h;
// QtTest finds them by argument-dependent lookup, as it does any `toString` beside its type.
//
// A class of the program (not Qt's, not the standard library's) prints, in this order: through its own printer
// below; as its JSON (`toJson()`); as its text (`toString()`); else a compare of it does not compile, naming the
// type, so a new type compared in a test gets its printer here rather than printing nothing. A type declared in a
// namespace is looked up in that namespace: its printer is declared there (SeguimientoOrden::Coordenada below).

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest/qtestcase.h>

#include <concepts>
#include <optional>
#include <string_view>
#include <type_traits>

struct ConfiguracionEnvios;
class MontosPorMoneda;
class Money;
class Peso;
struct ConfiguracionPrecios;
struct CuadroPrecios;
struct LineaDesglose;
struct OpcionesEtiqueta;
struct PasoSeguimiento;
struct PrioridadTablero;
struct Tesela;

// A type in a namespace of the program is found in its own namespace; the generic printer below does not reach it.
namespace SeguimientoOrden {
struct Coordenada;
char *toString(const Coordenada &value);
} // namespace SeguimientoOrden

namespace CompareText {

// The type's name as the compiler spells it ("Money", "MontosPorMoneda::Total", "QString", "std::optional<…>").
template <typename T> constexpr std::string_view typeName() {
    constexpr std::string_view whole = __PRETTY_FUNCTION__;
    constexpr std::string_view marker = "T = ";
    constexpr auto from = whole.find(marker) + marker.size();
    constexpr auto to = whole.find_first_of(";]", from);
    return whole.substr(from, to - from);
}

// A class of the program: not Qt's (every Qt class is named Q and a capital), not in a namespace of a library.
template <typename T> constexpr bool isProgramClass() {
    if constexpr (!std::is_class_v<T>) {
        return false;
    } else {
        constexpr std::string_view name = typeName<T>();
        if (name.size() > 1 && name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z')
            return false;
        for (const std::string_view library : {"std::", "QCoro::", "QtPrivate::", "QTest::", "(anonymous"})
            if (name.substr(0, library.size()) == library)
                return false;
        return true;
    }
}

template <typename T>
concept ProgramClass = isProgramClass<T>();

// Prints itself: as its JSON, or as its text.
template <typename T>
concept PrintsItself = requires(const T &value) {
    value.toJson();
}
|| requires(const T &value) {
    { value.toString() } -> std::convertible_to<QString>;
};

char *text(const QString &value);
// `object` as compact JSON, without the members it holds as `usual` does (then said so).
char *json(const QJsonObject &object, const QJsonObject &usual);

} // namespace CompareText

// A value's text as QtTest prints it, where the printers here take part.
template <typename T> QString compareTextOf(const T &value);

// Optional values, of the program's classes and of Qt's (Qt 6.4 prints none).
template <typename T> char *toString(const std::optional<T> &value) {
    return CompareText::text(value ? QStringLiteral("optional(") + compareTextOf(*value) + QLatin1Char(')')
                                   : QStringLiteral("nullopt"));
}

char *toString(const Money &value);
char *toString(const Peso &value);
char *toString(const MontosPorMoneda &value);
char *toString(const LineaDesglose &value);
char *toString(const CuadroPrecios &value);
char *toString(const ConfiguracionEnvios &value);
char *toString(const ConfiguracionPrecios &value);
char *toString(const PasoSeguimiento &value);
char *toString(const PrioridadTablero &value);
char *toString(const OpcionesEtiqueta &value);
char *toString(const Tesela &value);

template <CompareText::ProgramClass T>
requires CompareText::PrintsItself<T>
char *toString(const T &value) {
    if constexpr (requires { value.toJson(); }) {
        // A record of many fields (an order) is told by those it does not hold as a new one does: QtTest cuts its
        // report at a thousand characters, past which the field that differed could be.
        if constexpr (std::is_default_constructible_v<T>)
            return CompareText::json(value.toJson(), T().toJson());
        else
            return CompareText::json(value.toJson(), {});
    } else {
        return CompareText::text(value.toString());
    }
}

// A class of the program that neither has a printer above nor prints itself: QCOMPARE would print nothing of it, so
// comparing it does not compile ("call to deleted function toString" names the type). Give it a printer above.
template <CompareText::ProgramClass T>
requires(!CompareText::PrintsItself<T>) char *toString(const T &value) = delete;

// Lists of the program's classes (Qt prints a list only where it prints its entries).
template <CompareText::ProgramClass T> char *toString(const QList<T> &values) {
    QStringList entries;
    for (const T &value : values)
        entries << compareTextOf(value);
    return CompareText::text(QStringLiteral("QList(") + entries.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

template <typename T> QString compareTextOf(const T &value) {
    using ::toString;
    using QTest::toString;
    char *raw = toString(value);
    const QString out = raw ? QString::fromUtf8(raw) : QStringLiteral("<no text>");
    delete[] raw;
    return out;
}
