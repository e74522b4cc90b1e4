// No page hands a user the backend's own text: every statement of src/screens, src/widgets and src/app that shows
// something (a bar, a dialog, a check inside a dialog, a label, a tool tip, a text field) takes a failure's detail
// from ServiceText::forUser or the exception's detalle(), never from what is kept for the log (forLog, registro,
// the backend's message, a function's body, what()). Nor does any part of the program wrap a library's own text
// (Qt's errorString(), a driver's lastError(), strerror) in what it hands on: such a text is named only in a log
// line, so an exception or a result a page shows later never carries it. The watch of tests/support/raw_text.h
// sees what the suite's pages really show; this reads the paths no test walks.
#include "support/test_app.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The text with its comments and the contents of its string and character literals blanked (line breaks kept), so
// a ";" or a name inside them is not read as code.
QString sinComentariosNiTextos(const QString &fuente) {
    QString out = fuente;
    enum { Codigo, Linea, Bloque, Texto, Caracter } estado = Codigo;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        const QChar sig = i + 1 < out.size() ? out.at(i + 1) : QChar();
        switch (estado) {
        case Codigo:
            if (c == u'/' && sig == u'/')
                estado = Linea;
            else if (c == u'/' && sig == u'*')
                estado = Bloque;
            else if (c == u'"')
                estado = Texto;
            else if (c == u'\'')
                estado = Caracter;
            break;
        case Linea:
            if (c == u'\n')
                estado = Codigo;
            else
                out[i] = u' ';
            break;
        case Bloque:
            if (c == u'*' && sig == u'/') {
                out[i] = out[i + 1] = u' ';
                ++i;
                estado = Codigo;
            } else if (c != u'\n') {
                out[i] = u' ';
            }
            break;
        case Texto:
        case Caracter:
            if (c == u'\\') {
                out[i] = u' ';
                if (i + 1 < out.size() && out.at(i + 1) != u'\n')
                    out[++i] = u' ';
            } else if (c == (estado == Texto ? u'"' : u'\'')) {
                estado = Codigo;
            } else if (c != u'\n') {
                out[i] = u' ';
            }
            break;
        }
    }
    return out;
}

// Calls `f(inicio, fin, sentencia)` for each statement of `codigo` (the text between two of ";", "{" and "}").
template <typename F> void porSentencia(const QString &codigo, F &&f) {
    qsizetype inicio = 0;
    for (qsizetype i = 0; i <= codigo.size(); ++i) {
        if (i < codigo.size() && codigo.at(i) != u';' && codigo.at(i) != u'{' && codigo.at(i) != u'}')
            continue;
        f(inicio, i, codigo.mid(inicio, i - inicio));
        inicio = i + 1;
    }
}

struct Hallazgo {
    QString archivo;
    int linea;
    QString sentencia;
};

// The statements of `fuente` that show something and hold a text kept for the log.
QList<Hallazgo> hallazgos(const QString &archivo, const QString &fuente) {
    static const QRegularExpression muestra(
        QStringLiteral("\\b(SnackBar::show|SnackBar::showProgress|_mostrarMensaje|_mostrarError|_mostrarFallo|"
                       "_showErrorDialog|_showSuccessDialog|showCheck|terminar|terminarCon|setText|setToolTip|"
                       "setPlaceholderText|setPlainText|information|confirm|mensaje|mostrar)\\s*\\("));
    static const QRegularExpression crudo(QStringLiteral(
        "(\\bforLog\\s*\\(|[.>]registro\\b|[.>]message\\s*\\(\\s*\\)|[.>]body\\s*\\(\\s*\\)|[.>]what\\s*\\(\\s*\\))"));
    const QString codigo = sinComentariosNiTextos(fuente);
    QList<Hallazgo> out;
    porSentencia(codigo, [&](qsizetype inicio, qsizetype, const QString &sentencia) {
        // Inside the arguments of a call that shows something.
        for (auto m = muestra.globalMatch(sentencia); m.hasNext();) {
            const QRegularExpressionMatch llamada = m.next();
            qsizetype fin = llamada.capturedEnd();
            for (int nivel = 1; fin < sentencia.size() && nivel > 0; ++fin)
                nivel += sentencia.at(fin) == u'(' ? 1 : sentencia.at(fin) == u')' ? -1 : 0;
            const QString argumentos = sentencia.mid(llamada.capturedEnd(), fin - llamada.capturedEnd());
            const qsizetype enArgumentos = argumentos.indexOf(crudo);
            if (enArgumentos < 0)
                continue;
            const qsizetype donde = inicio + llamada.capturedEnd() + enArgumentos;
            out.append({archivo, int(codigo.left(donde).count(u'\n')) + 1, sentencia.simplified()});
            break;
        }
    });
    return out;
}

// The statements of `fuente` that name a library's own text outside a log line.
QList<Hallazgo> textosDeBiblioteca(const QString &archivo, const QString &fuente) {
    static const QRegularExpression biblioteca(
        QStringLiteral("([.>]errorString\\s*\\(|[.>]lastError\\s*\\(|\\bstrerror\\s*\\(|\\bqt_error_string\\s*\\()"));
    static const QRegularExpression registro(QStringLiteral("\\bLog::\\w+\\s*\\("));
    // The parts loader's reason, which loadPartModule only logs.
    static const QRegularExpression soloRegistro(QStringLiteral("^\\s*\\*problem\\s*="));
    const QString codigo = sinComentariosNiTextos(fuente);
    QList<Hallazgo> out;
    porSentencia(codigo, [&](qsizetype inicio, qsizetype, const QString &sentencia) {
        const qsizetype donde = sentencia.indexOf(biblioteca);
        if (donde >= 0 && !sentencia.contains(registro) && !sentencia.contains(soloRegistro))
            out.append({archivo, int(codigo.left(inicio + donde).count(u'\n')) + 1, sentencia.simplified()});
    });
    return out;
}

// The sentences of `fuente` that name what only the program knows: a column or a key ("sin tenant_id",
// "(auth_id)"), a table or a script ("salidas_programadas", "fix_trigger.sql"), or a failure's bare code
// ("(código 5)", "error de la fuente (3)"). A user can act on none of them. A sentence is a text with two plain
// words in a row, so a column list ("id, tenant_id"), a key or an SQL statement (its words in capitals) is not
// one, nor is a deployment setting's failure, which names the key and variable its reader must set; log lines are
// not read.
QList<Hallazgo> nombresInternos(const QString &archivo, const QString &fuente) {
    static const QRegularExpression registro(
        QStringLiteral("\\b(Log::\\w+|q(Debug|Info|Warning|Critical)|qFatal)\\s*\\("));
    static const QRegularExpression frase(QStringLiteral("(^|[^\\w])[a-záéíóúñ]{2,} [a-záéíóúñ]{2,}([^\\w]|$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sql(
        QStringLiteral("\\b[A-Z]{2,} [A-Z]{2,}\\b|\\b(SELECT|INSERT|UPDATE|DELETE|FROM|WHERE|PRAGMA)\\b"));
    static const QRegularExpression nombre(QStringLiteral("\\b[a-z][a-z0-9]*(_[a-z0-9]+)+\\b"));
    static const QRegularExpression codigoSuelto(QStringLiteral("\\(código\\b|\\berror\\b[^()]*\\(%\\d+\\)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    // A deployment setting's key and variable are what its reader must write (the settings file's failures).
    static const QRegularExpression ajuste(QStringLiteral("\\bQUENZAR_[A-Z_]+\\b"));
    const QString codigo = sinComentariosNiTextos(fuente);
    QList<Hallazgo> out;
    porSentencia(codigo, [&](qsizetype inicio, qsizetype fin, const QString &sentencia) {
        if (sentencia.contains(registro))
            return;
        // Each text of the statement, read from the source (blanking kept every position).
        for (qsizetype j = inicio; j < fin; ++j) {
            if (codigo.at(j) != u'"')
                continue;
            qsizetype cierre = j + 1;
            while (cierre < fin && codigo.at(cierre) != u'"')
                ++cierre;
            const QString texto = fuente.mid(j + 1, cierre - j - 1);
            const bool nombra =
                texto.contains(frase) && !texto.contains(sql) && !texto.contains(ajuste) && texto.contains(nombre);
            if (nombra || texto.contains(codigoSuelto))
                out.append({archivo, int(codigo.left(j).count(u'\n')) + 1, texto});
            j = cierre;
        }
    });
    return out;
}

// Every source under `carpetas` of the checkout but those under `fuera`, read by `leer`; each finding as
// "file:line: statement".
QStringList leerFuentes(const QStringList &carpetas, const QStringList &fuera,
                        QList<Hallazgo> (*leer)(const QString &, const QString &), int *leidos) {
    const QString raiz = qEnvironmentVariable("QUENZAR_SOURCE_DIR");
    QStringList fallos;
    for (const QString &carpeta : carpetas) {
        QDirIterator it(raiz + carpeta, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString ruta = it.next();
            const QString relativa = ruta.mid(raiz.size());
            if (std::any_of(fuera.cbegin(), fuera.cend(), [&](const QString &f) { return relativa.startsWith(f); }))
                continue;
            QFile f(ruta);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            ++*leidos;
            for (const Hallazgo &h : leer(relativa.mid(1), QString::fromUtf8(f.readAll())))
                fallos << QStringLiteral("%1:%2: %3").arg(h.archivo).arg(h.linea).arg(h.sentencia.left(200));
        }
    }
    return fallos;
}

} // namespace

class TestTextosDeFallo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The reading itself: what it must find and what it must let pass.
    void theReadingFindsWhatItShould_data() {
        QTest::addColumn<QString>("fuente");
        QTest::addColumn<int>("encontrados");
        QTest::newRow("the exception's own what()")
            << "void f() { try { g(); } catch (const std::exception &e) {\n"
               "  SnackBar::show(this, QStringLiteral(\"Error al guardar: \") + e.what(), SnackKind::Error); } }"
            << 1;
        QTest::newRow("the text for the log, over two lines")
            << "void f() {\n  _mostrarMensaje(QStringLiteral(\"Error al cargar: \") +\n"
               "                  ServiceText::forLog(e));\n}"
            << 1;
        QTest::newRow("a service's whole text") << "void f() { Dialogs::showCheck(this, r.registro); }" << 1;
        QTest::newRow("the backend's message") << "void f() { _showErrorDialog(e.message()); }" << 1;
        QTest::newRow("the user's detail") << "void f() { _mostrarMensaje(\"Error al x: \" + ServiceText::forUser(e)); "
                                              "m_label->setText(r.error); Dialogs::showCheck(this, f.detalle); }"
                                           << 0;
        QTest::newRow("the log") << "void f() { Log::error(lcX(), \"Error: \" + ServiceText::forLog(e)); }" << 0;
        QTest::newRow("names in comments and texts")
            << "void f() {\n  // SnackBar::show(this, e.what());\n  _mostrarMensaje(\"forLog(e) registro\");\n}" << 0;
        QTest::newRow("a rule that reads the whole text")
            << "void f() { if (esRechazo(r.registro)) _mostrarMensaje(r.error); }" << 0;
    }
    void theReadingFindsWhatItShould() {
        QFETCH(QString, fuente);
        QFETCH(int, encontrados);
        QCOMPARE(hallazgos(QStringLiteral("x.cpp"), fuente).size(), encontrados);
    }

    // The reading of library texts: wrapped in an exception, kept for a result or shown, it is found; in a log
    // line (over several lines too) it is not.
    void theLibraryReadingFindsWhatItShould_data() {
        QTest::addColumn<QString>("fuente");
        QTest::addColumn<int>("encontrados");
        QTest::newRow("wrapped in an exception")
            << "void f() { if (!r.read()) throw ImagePickerError(\n"
               "  QStringLiteral(\"no se pudo leer la imagen: %1\").arg(r.errorString()).toStdString()); }"
            << 1;
        QTest::newRow("kept for a result") << "R f() { if (!a.open()) { const QString e = a.errorString();\n"
                                              "  co_return fallo(Destino::Local, e); } }"
                                           << 1;
        QTest::newRow("a driver's text")
            << "void f() { if (!q.exec()) throw OfflineStorageError(q.lastError().text().toStdString()); }" << 1;
        QTest::newRow("shown at once") << "void f() { m_label->setToolTip(f->errorString()); }" << 1;
        QTest::newRow("the log") << "void f() { if (!a.open()) {\n  Log::error(lcX(),\n"
                                    "    QStringLiteral(\"No se pudo: %1\").arg(a.errorString()));\n"
                                    "  throw FalloPropio(\"no se pudo leer la foto\"); } }"
                                 << 0;
        QTest::newRow("named in a comment or a text")
            << "void f() {\n  // a.errorString() stays in the log\n  g(\"errorString()\");\n}" << 0;
    }
    void theLibraryReadingFindsWhatItShould() {
        QFETCH(QString, fuente);
        QFETCH(int, encontrados);
        QCOMPARE(textosDeBiblioteca(QStringLiteral("x.cpp"), fuente).size(), encontrados);
    }

    // The reading of internal names: a sentence that names a column, a table or a bare code is found wherever it is
    // kept, shown, thrown or handed back; the same names in a query, a column list, a log line or a key are not.
    void theNamesReadingFindsWhatItShould_data() {
        QTest::addColumn<QString>("fuente");
        QTest::addColumn<int>("encontrados");
        QTest::newRow("a column in a check") << "void f() { Dialogs::showCheck(this, QStringLiteral(\"Error: No se "
                                                "puede crear emisor sin tenant_id\")); }"
                                             << 1;
        QTest::newRow("a column in a bar, over two lines")
            << "void f() {\n  SnackBar::show(this,\n    QStringLiteral(\"No se puede cargar: tenant_id es null\"),\n"
               "    SnackKind::Error, 4s);\n}"
            << 1;
        QTest::newRow("a bare code thrown") << "void f() { throw PositionError(\n"
                                               "  QStringLiteral(\"error de la fuente (%1)\").arg(int(e))); }"
                                            << 1;
        QTest::newRow("a code in a store's failure")
            << "E f() { return CredentialStoreError(QStringLiteral(\"%1 (código %2)\").arg(c).arg(n)); }" << 1;
        QTest::newRow("a table in a handed-back text")
            << "QString f() { co_return QStringLiteral(\"Verifica la tabla salidas_programadas. \"); }" << 1;
        QTest::newRow("an error field") << "void f() { r.error = QStringLiteral(\"sin cuenta (auth_id) aún\"); }" << 1;
        QTest::newRow("a table in a kept sentence")
            << "const QString kError = QStringLiteral(\"La tabla salidas_programadas no existe.\");" << 1;
        QTest::newRow("a column in a description")
            << "void f() { tile(QStringLiteral(\"no se aplicará el cargo (costo_envio) a las órdenes\")); }" << 1;
        QTest::newRow("statements and column lists")
            << "void f() { q.exec(QStringLiteral(\"CREATE TABLE IF NOT EXISTS pending_photos (id TEXT)\"));\n"
               "  s.select(QStringLiteral(\"latitude, longitude, ubicacion_timestamp\")); }"
            << 0;
        QTest::newRow("a count is not a code")
            << "void f() { b->setText(QStringLiteral(\"Guardar (%1)\").arg(n)); }" << 0;
        QTest::newRow("queries, keys and logs")
            << "void f() { auto r = co_await supabase().from(\"ordenes\").select(\"id, tenant_id\")"
               ".eq(QStringLiteral(\"tenant_id\"), t);\n"
               "  Log::error(lcX(), QStringLiteral(\"Error al obtener tenant_id: %1\").arg(e));\n"
               "  SnackBar::show(this, QStringLiteral(\"Guardado\"), SnackKind::Success, 3s, "
               "QStringLiteral(\"check_circle\")); }"
            << 0;
        QTest::newRow("a sentence without names")
            << "void f() { _mostrarMensaje(QStringLiteral(\"Error: tu usuario no tiene una empresa asignada.\")); }"
            << 0;
    }
    void theNamesReadingFindsWhatItShould() {
        QFETCH(QString, fuente);
        QFETCH(int, encontrados);
        const QList<Hallazgo> h = nombresInternos(QStringLiteral("x.cpp"), fuente);
        QStringList textos;
        for (const Hallazgo &x : h)
            textos << x.sentencia;
        QVERIFY2(h.size() == encontrados, qPrintable(textos.join(u'\n')));
    }

    // No text the program shows or hands on names a column, a key, a table or a bare code: each says what is wrong
    // and what the user can do. The backend client and the network module keep the backend's words for the log.
    void noShownTextNamesWhatOnlyTheProgramKnows() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QUENZAR_SOURCE_DIR"),
                 "QUENZAR_SOURCE_DIR is not set (run through ctest)");
        int leidos = 0;
        const QStringList fallos = leerFuentes({QStringLiteral("/src")},
                                               {QStringLiteral("/src/net/"), QStringLiteral("/src/platform/supabase/")},
                                               nombresInternos, &leidos);
        QVERIFY2(leidos > 300, qPrintable(QString::number(leidos)));
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(u'\n')));
    }

    void noPageShowsTheTextKeptForTheLog() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QUENZAR_SOURCE_DIR"),
                 "QUENZAR_SOURCE_DIR is not set (run through ctest)");
        int leidos = 0;
        const QStringList fallos =
            leerFuentes({QStringLiteral("/src/screens"), QStringLiteral("/src/widgets"), QStringLiteral("/src/app")},
                        {}, hallazgos, &leidos);
        QVERIFY2(leidos > 100, qPrintable(QString::number(leidos)));
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(u'\n')));
    }

    // Every part of the program but the backend client and the network module, whose exceptions keep the whole
    // answer for the log and tell users a sentence chosen by kind (SupabaseException::detalle).
    void noLibraryTextLeavesTheLog() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QUENZAR_SOURCE_DIR"),
                 "QUENZAR_SOURCE_DIR is not set (run through ctest)");
        int leidos = 0;
        const QStringList fallos = leerFuentes({QStringLiteral("/src")},
                                               {QStringLiteral("/src/net/"), QStringLiteral("/src/platform/supabase/")},
                                               textosDeBiblioteca, &leidos);
        QVERIFY2(leidos > 300, qPrintable(QString::number(leidos)));
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(u'\n')));
    }
};

QUENZAR_TEST_MAIN(TestTextosDeFallo)
#include "tst_textos_de_fallo.moc"
