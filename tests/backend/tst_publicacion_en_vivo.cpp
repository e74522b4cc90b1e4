// quenzar-test: backend
// Every table the program listens to is in the realtime publication the migrations make. The local gateway feeds
// every table whatever the publication says; the hosted service sends changes of published tables alone, so a
// table left out of it (the couriers' positions, a chat's messages) gets no live change there, with every test
// green here. The tables listened to are read from the program's own sources: the table of each
// onPostgresChanges call in src/, a name written in the call or a text constant or variable it names.
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

struct Escucha {
    QString donde; // file:line
    QSet<QString> tablas;
};

// The arguments of the call whose "(" stands at `abre`, split at its own commas.
QStringList argumentos(const QString &texto, qsizetype abre) {
    QStringList args;
    QString actual;
    int hondura = 0;
    bool enTexto = false;
    for (qsizetype i = abre + 1; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (enTexto) {
            actual += c;
            if (c == QLatin1Char('\\') && i + 1 < texto.size())
                actual += texto.at(++i);
            else if (c == QLatin1Char('"'))
                enTexto = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            enTexto = true;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++hondura;
        } else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (hondura == 0) {
                args << actual.trimmed();
                return args;
            }
            --hondura;
        } else if (c == QLatin1Char(',') && hondura == 0) {
            args << actual.trimmed();
            actual.clear();
            continue;
        }
        actual += c;
    }
    return args;
}

class Fuentes {
public:
    explicit Fuentes(const QString &raiz) {
        QDirIterator it(raiz, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString ruta = it.next();
            QFile f(ruta);
            if (f.open(QIODevice::ReadOnly))
                m_textos.insert(QDir(raiz).relativeFilePath(ruta), sinComentarios(QString::fromUtf8(f.readAll())));
        }
    }

    bool vacias() const { return m_textos.isEmpty(); }

    // Every onPostgresChanges call but the client's own declaration and definition.
    QList<Escucha> escuchas(QStringList *sinResolver) const {
        QList<Escucha> out;
        static const QRegularExpression llamada(QStringLiteral("\\bonPostgresChanges\\s*\\("));
        for (auto it = m_textos.cbegin(); it != m_textos.cend(); ++it) {
            const QString &texto = it.value();
            auto m = llamada.globalMatch(texto);
            while (m.hasNext()) {
                const QRegularExpressionMatch hallada = m.next();
                const qsizetype abre = hallada.capturedEnd() - 1;
                const QStringList args = argumentos(texto, abre);
                const QString donde = it.key() + QLatin1Char(':') +
                                      QString::number(texto.left(hallada.capturedStart()).count(QLatin1Char('\n')) + 1);
                // The declaration and the definition name the parameter's type.
                if (args.value(1).startsWith(QLatin1String("const QString")))
                    continue;
                Escucha e{donde, {}};
                nombres(it.key(), texto, abre, args.value(1), 0, &e.tablas);
                if (e.tablas.isEmpty())
                    *sinResolver << donde + QStringLiteral(": ") + args.value(1);
                else
                    out << e;
            }
        }
        return out;
    }

private:
    // Comments go, texts stay (a table name is never in a comment's place).
    static QString sinComentarios(const QString &texto) {
        QString out;
        out.reserve(texto.size());
        bool enTexto = false;
        for (qsizetype i = 0; i < texto.size(); ++i) {
            const QChar c = texto.at(i);
            if (enTexto) {
                out += c;
                if (c == QLatin1Char('\\') && i + 1 < texto.size())
                    out += texto.at(++i);
                else if (c == QLatin1Char('"'))
                    enTexto = false;
            } else if (c == QLatin1Char('"')) {
                enTexto = true;
                out += c;
            } else if (texto.mid(i, 2) == QLatin1String("//")) {
                while (i < texto.size() && texto.at(i) != QLatin1Char('\n'))
                    ++i;
                out += QLatin1Char('\n');
            } else if (texto.mid(i, 2) == QLatin1String("/*")) {
                const qsizetype fin = texto.indexOf(QLatin1String("*/"), i + 2);
                for (qsizetype j = i; j < (fin < 0 ? texto.size() : fin + 2); ++j)
                    if (texto.at(j) == QLatin1Char('\n'))
                        out += QLatin1Char('\n');
                i = fin < 0 ? texto.size() : fin + 1;
            } else {
                out += c;
            }
        }
        return out;
    }

    // The table names an expression may take: its texts, and those of the text variables and constants it names
    // (the last definition before `hasta` in its own file, else one in any file).
    void nombres(const QString &archivo, const QString &texto, qsizetype hasta, const QString &expresion, int nivel,
                 QSet<QString> *out) const {
        static const QRegularExpression literal(QStringLiteral("\"([a-z_]+)\""));
        static const QRegularExpression identificador(QStringLiteral("\\b([A-Za-z_]\\w*)\\b(?!\\s*\\()"));
        auto literales = literal.globalMatch(expresion);
        while (literales.hasNext())
            out->insert(literales.next().captured(1));
        if (nivel > 3)
            return;
        QString sinTextos = expresion;
        sinTextos.replace(QRegularExpression(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\"")), QStringLiteral("\"\""));
        auto ids = identificador.globalMatch(sinTextos);
        while (ids.hasNext()) {
            const QString id = ids.next().captured(1);
            QString definicion = definicionEn(texto.left(hasta), id);
            qsizetype donde = hasta;
            QString archivoDef = archivo;
            if (definicion.isNull()) {
                for (auto it = m_textos.cbegin(); it != m_textos.cend() && definicion.isNull(); ++it) {
                    definicion = definicionEn(it.value(), id);
                    archivoDef = it.key();
                    donde = it.value().size();
                }
            }
            if (!definicion.isNull())
                nombres(archivoDef, m_textos.value(archivoDef), donde, definicion, nivel + 1, out);
        }
    }

    // The expression a text variable or constant named `id` is given where `texto` defines it last; null when it
    // defines none.
    static QString definicionEn(const QString &texto, const QString &id) {
        const QRegularExpression definicion(
            QStringLiteral("\\bQString\\s+%1\\s*(?:=|\\{|\\()([^;]*);").arg(QRegularExpression::escape(id)));
        QString ultima;
        auto m = definicion.globalMatch(texto);
        while (m.hasNext())
            ultima = m.next().captured(1);
        return ultima;
    }

    QHash<QString, QString> m_textos; // path under src/ → text without comments
};

} // namespace

class TestPublicacionEnVivo : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    void everyTableListenedToIsPublished() {
        const Fuentes fuentes(qEnvironmentVariable("QUENZAR_SOURCE_DIR") + QStringLiteral("/src"));
        QVERIFY2(!fuentes.vacias(), "the program's sources are not found (QUENZAR_SOURCE_DIR)");
        QStringList sinResolver;
        const QList<Escucha> escuchas = fuentes.escuchas(&sinResolver);
        QVERIFY2(sinResolver.isEmpty(), qPrintable(QStringLiteral("cannot tell which table these listen to:\n") +
                                                   sinResolver.join(QLatin1Char('\n'))));
        QVERIFY2(!escuchas.isEmpty(), "no onPostgresChanges call found in the sources");

        QSet<QString> publicadas;
        for (const QVariantMap &fila :
             backend.query(QStringLiteral("select tablename from pg_publication_tables where pubname = "
                                          "'supabase_realtime' and schemaname = 'public'")))
            publicadas.insert(fila.value("tablename").toString());
        QVERIFY2(!publicadas.isEmpty(), "the publication supabase_realtime holds no table");

        QStringList faltan;
        for (const Escucha &e : escuchas)
            for (const QString &tabla : e.tablas)
                if (!publicadas.contains(tabla))
                    faltan << QStringLiteral("%1 (listened to at %2)").arg(tabla, e.donde);
        faltan.sort();
        QVERIFY2(faltan.isEmpty(), qPrintable(QStringLiteral("tables listened to but not in the publication "
                                                             "supabase_realtime:\n") +
                                              faltan.join(QLatin1Char('\n'))));
    }
};

QUENZAR_TEST_MAIN(TestPublicacionEnVivo)
#include "tst_publicacion_en_vivo.moc"
