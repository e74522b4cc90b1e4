/*
 * Creates a throwaway PostgreSQL database, runs SQL files in it through the psql program and drops
 * it at the end. Creating and dropping go through the "postgres" database, because a database
 * cannot be dropped from a connection to itself. Both the connection data and the program's folder
 * come from the environment.
 */
#include "support/base_de_migraciones.h"

#include "support/child_process.h"
#include "support/test_backend.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtDebug>

// The name goes unquoted into the SQL, where PostgreSQL folds it to lower case, but psql's -d
// takes it literally. That is why the token is lowered, and why the prefix must be lower case and
// a plain identifier too.
BaseDeMigraciones::BaseDeMigraciones(const QString &prefijo)
    : m_nombre(prefijo + TestBackend::randomToken(10).toLower()) {
    m_ok = psql(QStringLiteral("postgres"), {QStringLiteral("-c"), QStringLiteral("create database ") + m_nombre});
}

BaseDeMigraciones::~BaseDeMigraciones() {
    // Only a database this object created is dropped. "with (force)" ends connections still open
    // to it, which would otherwise make the drop fail.
    if (m_ok)
        psql(QStringLiteral("postgres"),
             {QStringLiteral("-c"), QStringLiteral("drop database ") + m_nombre + QStringLiteral(" with (force)")});
}

bool BaseDeMigraciones::psql(const QString &db, const QStringList &args, QString *salida) {
    const TestBackend &backend = TestBackend::instance();
    const QString bin = qEnvironmentVariable("PG_BIN", "/usr/lib/postgresql/15/bin") + QStringLiteral("/psql");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c client_min_messages=warning"));
    p.setProcessEnvironment(env);
    // -X skips the user's psqlrc, so personal settings cannot change the output. Without
    // ON_ERROR_STOP psql goes on after a failed statement in a script and still exits with 0,
    // which would count as success here.
    p.start(bin, QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                             QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
                             backend.env(QStringLiteral("QUENZAR_PG_HOST")), QStringLiteral("-p"),
                             backend.env(QStringLiteral("QUENZAR_PG_PORT")), QStringLiteral("-U"),
                             backend.env(QStringLiteral("QUENZAR_PG_USER")), QStringLiteral("-d"), db} +
                     args);
    QString informe;
    if (!esperarFinDeProceso(p, &informe)) {
        qWarning().noquote() << informe;
        return false;
    }
    if (salida)
        *salida = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

QStringList BaseDeMigraciones::archivos(const QString &carpeta) {
    QStringList out;
    const QDir dir(qEnvironmentVariable("QUENZAR_SOURCE_DIR") + QStringLiteral("/backend/") + carpeta);
    // The order is by text, not by number: "10_b.sql" comes before "9_a.sql".
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        out << dir.filePath(name);
    return out;
}

QStringList BaseDeMigraciones::aplicar(const QStringList &rutas) const {
    QStringList fallidos;
    // A failed file is rolled back whole by -1, and the loop goes on with the files after it.
    for (const QString &ruta : rutas)
        if (!psql({QStringLiteral("-1"), QStringLiteral("-f"), ruta}))
            fallidos << QFileInfo(ruta).fileName();
    return fallidos;
}
