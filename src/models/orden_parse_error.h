#pragma once

#include <QString>

#include <stdexcept>

// An `ordenes` row that cannot be read into an `Orden`: a value of the wrong kind in one column. Callers that
// read one row catch it as a failed read; list readers drop the row and keep the others.
class OrdenParseError : public std::runtime_error {
public:
    OrdenParseError(const QString &column, const QString &reason)
        : std::runtime_error((column + QStringLiteral(": ") + reason).toStdString())
        , m_column(column)
        , m_reason(reason) {}

    // The column whose value could not be read, e.g. "cantidad_bultos".
    const QString &column() const { return m_column; }
    const QString &reason() const { return m_reason; }
    QString text() const { return QString::fromStdString(what()); }

private:
    QString m_column;
    QString m_reason;
};
