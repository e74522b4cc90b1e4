#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Comparison operators of the table interface's filters.
enum class FilterOp { Eq, Neq, Gt, Gte, Lt, Lte, Like, Ilike, Is, In };

// "eq", "neq", … as the backend spells them.
QString filterOpName(FilterOp op);

// One condition of an "either of" filter (PostgrestFilterBuilder::or_), built from typed values: a caller
// never writes filter text. Conditions nest with and_() / or_() and are negated with negated().
//
//   .or_({Condition::ilike("nombre", "%" + text + "%"), Condition::eq("telefono", text)})
//   .or_({Condition::isNull("repartidor_nombre"), Condition::in("estado", {"POR ENVIAR", "ATRASADO"})})
class Condition {
public:
    static Condition eq(QString column, QVariant value) { return {std::move(column), FilterOp::Eq, std::move(value)}; }
    static Condition neq(QString column, QVariant value) {
        return {std::move(column), FilterOp::Neq, std::move(value)};
    }
    static Condition gt(QString column, QVariant value) { return {std::move(column), FilterOp::Gt, std::move(value)}; }
    static Condition gte(QString column, QVariant value) {
        return {std::move(column), FilterOp::Gte, std::move(value)};
    }
    static Condition lt(QString column, QVariant value) { return {std::move(column), FilterOp::Lt, std::move(value)}; }
    static Condition lte(QString column, QVariant value) {
        return {std::move(column), FilterOp::Lte, std::move(value)};
    }
    static Condition like(QString column, QString pattern) { return {std::move(column), FilterOp::Like, pattern}; }
    static Condition ilike(QString column, QString pattern) { return {std::move(column), FilterOp::Ilike, pattern}; }
    static Condition isNull(QString column) { return {std::move(column), FilterOp::Is, QVariant()}; }
    // `value` null, true or false.
    static Condition is(QString column, QVariant value) { return {std::move(column), FilterOp::Is, std::move(value)}; }
    static Condition in(QString column, QVariantList values) { return {std::move(column), FilterOp::In, values}; }
    static Condition compare(QString column, FilterOp op, QVariant value) {
        return {std::move(column), op, std::move(value)};
    }
    static Condition and_(QList<Condition> conditions) { return Condition(QStringLiteral("and"), conditions); }
    static Condition or_(QList<Condition> conditions) { return Condition(QStringLiteral("or"), conditions); }

    Condition negated() const {
        Condition c = *this;
        c.m_negated = !c.m_negated;
        return c;
    }

    // Its text inside an or=(…) / and(…) list, e.g. `nombre.ilike."%a,b%"` (not yet percent-encoded).
    QString encode() const;

private:
    Condition(QString column, FilterOp op, QVariant value)
        : m_column(std::move(column))
        , m_op(op)
        , m_value(std::move(value)) {}
    Condition(QString group, QList<Condition> children)
        : m_group(std::move(group))
        , m_children(std::move(children)) {}

    QString m_column;
    FilterOp m_op = FilterOp::Eq;
    QVariant m_value;
    QString m_group; // "and" / "or" for a nested group
    QList<Condition> m_children;
    bool m_negated = false;
};

namespace PostgrestEncoding {

// A value as the backend reads it: text as is, true/false, numbers, null, dates and times in ISO 8601 (with
// milliseconds, without converting the zone), uuids without braces.
QString valueText(const QVariant &value);
// An item inside in.(…) or or=(…): quoted (with \ before " and \) when it holds a character of the list
// syntax, blanks, is empty or is the text "null"; as is otherwise (a null value stays a bare null).
QString listItem(const QVariant &value);
// "(a,\"b,c\")" for in.
QString list(const QVariantList &values);
// The operator and value part of a filter parameter: "eq.5", "in.(1,2)", "is.null".
QString operand(FilterOp op, const QVariant &value);
// Column list with the blanks outside double quotes removed, as the SDKs send it.
QString cleanColumns(const QString &columns);

} // namespace PostgrestEncoding
