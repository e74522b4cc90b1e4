// No page hands a user the backend's own text: every statement of src/screens, src/widgets and src/app that shows
// something (a bar, a dialog, a check inside a dialog, a label) takes a failure's detail from ServiceText::forUser
// or the exception's detalle(), never from what is kept for the log (forLog, registro, the backend's message, a
// function's body, what()). The watch of tests/support/raw_text.h sees what the suite's pages really show; this
// reads the paths no test walks.
#include "support/test_app.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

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
                       "information|confirm|mensaje)\\s*\\("));
    static const QRegularExpression crudo(QStringLiteral(
        "(\\bforLog\\s*\\(|[.>]registro\\b|[.>]message\\s*\\(\\s*\\)|[.>]body\\s*\\(\\s*\\)|[.>]what\\s*\\(\\s*\\))"));
    const QString codigo = sinComentariosNiTextos(fuente);
    QList<Hallazgo> out;
    qsizetype inicio = 0;
    for (qsizetype i = 0; i <= codigo.size(); ++i) {
        if (i < codigo.size() && codigo.at(i) != u';' && codigo.at(i) != u'{' && codigo.at(i) != u'}')
            continue;
        const QString sentencia = codigo.mid(inicio, i - inicio);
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
        inicio = i + 1;
    }
    return out;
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

    void noPageShowsTheTextKeptForTheLog() {
        const QString raiz = qEnvironmentVariable("QUENZAR_SOURCE_DIR");
        QVERIFY2(!raiz.isEmpty(), "QUENZAR_SOURCE_DIR is not set (run through ctest)");
        QStringList fallos;
        int leidos = 0;
        for (const QString &carpeta :
             {QStringLiteral("/src/screens"), QStringLiteral("/src/widgets"), QStringLiteral("/src/app")}) {
            QDirIterator it(raiz + carpeta, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                QVERIFY(f.open(QIODevice::ReadOnly));
                ++leidos;
                for (const Hallazgo &h : hallazgos(f.fileName().mid(raiz.size() + 1), QString::fromUtf8(f.readAll())))
                    fallos << QStringLiteral("%1:%2: %3").arg(h.archivo).arg(h.linea).arg(h.sentencia.left(200));
            }
        }
        QVERIFY2(leidos > 100, qPrintable(QString::number(leidos)));
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(u'\n')));
    }
};

QUENZAR_TEST_MAIN(TestTextosDeFallo)
#include "tst_textos_de_fallo.moc"
