#pragma once

#include <QString>
#include <QStringList>

class TestBackend;

// A database of its own on the suite's server (the CTest fixture "backend"), where a test applies the project's
// migrations as a deployment does, each file in one transaction and in name order, with what it likes between
// them; nothing another test reads is touched. Dropped with the object.
class BaseDeMigraciones {
public:
    explicit BaseDeMigraciones(const QString &prefijo);
    ~BaseDeMigraciones();
    BaseDeMigraciones(const BaseDeMigraciones &) = delete;
    BaseDeMigraciones &operator=(const BaseDeMigraciones &) = delete;

    bool ok() const { return m_ok; }
    QString nombre() const { return m_nombre; }

    // psql on database `db` of the suite's server, stopping at the first error; true when it ended well, with
    // what it printed in `salida` (unaligned, tuples only). Its errors go to the test's output.
    static bool psql(const QString &db, const QStringList &args, QString *salida = nullptr);
    bool psql(const QStringList &args, QString *salida = nullptr) const { return psql(m_nombre, args, salida); }
    // The .sql files of backend/<carpeta>, in name order.
    static QStringList archivos(const QString &carpeta);
    // Applies each file in a transaction of its own; answers the names of those that failed.
    QStringList aplicar(const QStringList &rutas) const;

private:
    QString m_nombre;
    bool m_ok = false;
};
