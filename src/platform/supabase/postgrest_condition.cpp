/*
 * Turns typed values and conditions into the filter text of the table interface. Two contexts need
 * different text: operand() writes the whole value of one query parameter, where a comma is plain
 * text, while listItem() and Condition::encode() write into comma-separated lists, where such
 * characters must be quoted. Both start from valueText(). The results are not percent-encoded;
 * that happens when the request is sent.
 */
#include "platform/supabase/postgrest_condition.h"

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>
#include <QUuid>

QString filterOpName(FilterOp op) {
    switch (op) {
    case FilterOp::Eq:
        return QStringLiteral("eq");
    case FilterOp::Neq:
        return QStringLiteral("neq");
    case FilterOp::Gt:
        return QStringLiteral("gt");
    case FilterOp::Gte:
        return QStringLiteral("gte");
    case FilterOp::Lt:
        return QStringLiteral("lt");
    case FilterOp::Lte:
        return QStringLiteral("lte");
    case FilterOp::Like:
        return QStringLiteral("like");
    case FilterOp::Ilike:
        return QStringLiteral("ilike");
    case FilterOp::Is:
        return QStringLiteral("is");
    case FilterOp::In:
        return QStringLiteral("in");
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // about a new operator that has no case.
    return {};
}

namespace PostgrestEncoding {

QString valueText(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QUuid:
        return value.toUuid().toString(QUuid::WithoutBraces);
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest digits that read back as the same double: 0.1 gives "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        // Other JSON values are unwrapped to a plain variant and go through this function again,
        // so a JSON true becomes "true".
        return json.isString() ? json.toString() : valueText(json.toVariant());
    }
    default:
        return value.toString();
    }
}

QString listItem(const QVariant &value) {
    const QString text = valueText(value);
    static const QString special = QStringLiteral(",.:()\"\\");
    // A bare null in a list may be read as SQL NULL; the caller's text "null" is text.
    bool needsQuotes = text.isEmpty() || (value.isValid() && !value.isNull() &&
                                          text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0);
    for (const QChar c : text) {
        if (special.contains(c) || c.isSpace()) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return text;
    QString escaped = text;
    // Backslashes first: the other way round, those added before the quotes would be doubled too.
    // The text a"b becomes "a\"b".
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString list(const QVariantList &values) {
    QStringList items;
    items.reserve(values.size());
    for (const QVariant &v : values)
        items << listItem(v);
    return QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString operand(FilterOp op, const QVariant &value) {
    if (op == FilterOp::In)
        return QStringLiteral("in.") + list(value.toList());
    // Not quoted, unlike in a list: eq with the text a,b gives eq.a,b here but eq."a,b" in
    // Condition::encode().
    return filterOpName(op) + QLatin1Char('.') + valueText(value);
}

QString cleanColumns(const QString &columns) {
    QString out;
    out.reserve(columns.size());
    bool quoted = false;
    for (const QChar c : columns) {
        if (c.isSpace() && !quoted)
            continue;
        // Each double quote flips the state, so id, "Mi col" becomes id,"Mi col" and the blank
        // inside the name stays.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        out += c;
    }
    return out;
}

} // namespace PostgrestEncoding

QString Condition::encode() const {
    const QString prefix = m_negated ? QStringLiteral("not.") : QString();
    // A group name marks a nested group; its negation goes in front, as in not.or(a.eq.1,b.eq.2),
    // while that of a single condition goes after the column, as in a.not.eq.1.
    if (!m_group.isEmpty()) {
        QStringList parts;
        for (const Condition &c : m_children)
            parts << c.encode();
        return prefix + m_group + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // The operand of Is stays bare because it is a keyword; listItem() would quote the text
    // "null".
    const QString value = m_op == FilterOp::In   ? PostgrestEncoding::list(m_value.toList())
                          : m_op == FilterOp::Is ? PostgrestEncoding::valueText(m_value)
                                                 : PostgrestEncoding::listItem(m_value);
    return m_column + QLatin1Char('.') + prefix + filterOpName(m_op) + QLatin1Char('.') + value;
}
