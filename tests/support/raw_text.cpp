/*
 * Finds raw error texts by the markers they contain and checks, through an event filter on the
 * whole application, whether a widget being painted shows one. A new find goes into a list shared
 * by the whole program, under the name of the running test function, and fails that function
 * unless such texts are expected. The list outlives the single tests, so at the end it can still
 * turn a passing run into a failing exit code. The QApplication must exist before the watch is
 * installed.
 */
#include "support/raw_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

bool pareceTextoCrudo(const QString &texto) {
    // The backend's and the backend client's words, and the texts Qt and the system give of their own failures
    // (QFile, QImageReader, QTemporaryDir, the camera: errorString() and strerror), in any letter case.
    static const QStringList marcas{QStringLiteral("Exception("),
                                    QStringLiteral("statusCode"),
                                    QStringLiteral("code:"),
                                    QStringLiteral("PGRST"),
                                    QStringLiteral("violates "),
                                    QStringLiteral("duplicate key"),
                                    QStringLiteral("permission denied"),
                                    QStringLiteral("row-level security"),
                                    QStringLiteral("Payload too large"),
                                    QStringLiteral("maximum allowed size"),
                                    QStringLiteral("Connection refused"),
                                    QStringLiteral("Edge Function"),
                                    QStringLiteral("JSON object requested"),
                                    QStringLiteral("Invalid login credentials"),
                                    QStringLiteral("No such file"),
                                    QStringLiteral("Is a directory"),
                                    QStringLiteral("Not a directory"),
                                    QStringLiteral("No space left"),
                                    QStringLiteral("Read-only file system"),
                                    QStringLiteral("Unsupported image format"),
                                    QStringLiteral("File not found"),
                                    QStringLiteral("Unknown error"),
                                    QStringLiteral("Unable to "),
                                    QStringLiteral("Could not "),
                                    QStringLiteral("Cannot "),
                                    QStringLiteral("Failed to "),
                                    QStringLiteral("not supported"),
                                    QStringLiteral("resource busy"),
                                    QStringLiteral("is in use")};
    // A marker counts anywhere in the text, even inside a longer word: "Barcode: 7" matches
    // through "code:". A new marker must therefore not occur in the program's own texts.
    for (const QString &marca : marcas)
        if (texto.contains(marca, Qt::CaseInsensitive))
            return true;
    return false;
}

namespace {

// Returned by reference: the filter appends to this one list and olvidarTextosCrudos() empties it
// in place.
QStringList &vistos() {
    static QStringList lista;
    return lista;
}

// Read at the moment of painting. A text recorded while this is set still counts in
// resultadoConTextosCrudos() until the list is cleared.
bool g_esperados = false;

// The raw text a widget being painted shows, if any: a label's text, a text field's text or hint, a button's text,
// and any widget's tool tip (a multi-line field paints through its viewport).
QString textoCrudo(const QWidget *w) {
    if (!w)
        return {};
    if (const QWidget *padre = w->parentWidget();
        padre && (qobject_cast<const QPlainTextEdit *>(padre) || qobject_cast<const QTextEdit *>(padre)))
        w = padre;
    // The tool tip is checked as soon as its widget paints, without waiting for the mouse to rest
    // on it.
    QStringList textos{w->toolTip()};
    if (const auto *label = qobject_cast<const QLabel *>(w))
        textos << label->text();
    else if (const auto *campo = qobject_cast<const QLineEdit *>(w))
        textos << campo->text() << campo->placeholderText();
    else if (const auto *area = qobject_cast<const QPlainTextEdit *>(w))
        textos << area->toPlainText() << area->placeholderText();
    else if (const auto *editor = qobject_cast<const QTextEdit *>(w))
        textos << editor->toPlainText() << editor->placeholderText();
    else if (const auto *boton = qobject_cast<const QAbstractButton *>(w))
        textos << boton->text();
    // Only the first hit is reported, and the tool tip comes before the widget's own text.
    for (const QString &texto : std::as_const(textos))
        if (pareceTextoCrudo(texto))
            return texto;
    return {};
}

class VigiaTextosCrudos : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint)
            return false;
        // Paint events also reach objects that are not widgets, such as a QWindow; the cast then
        // gives null and textoCrudo() an empty string.
        const QString crudo = textoCrudo(qobject_cast<const QWidget *>(watched));
        if (crudo.isEmpty())
            return false;
        // Null while no test function runs. Such a text is still recorded, but only the exit code
        // can fail for it.
        const char *funcion = QTest::currentTestFunction();
        const QString donde = funcion ? QString::fromLatin1(funcion) : QStringLiteral("(fuera de una prueba)");
        const QString visto = donde + QStringLiteral(": ") + crudo;
        // Widgets repaint often, so a text is reported once per test function; the same text in
        // another function is a new entry. One recorded while expected also stays silent in that
        // function until the list is cleared.
        if (vistos().contains(visto))
            return false;
        vistos() << visto;
        if (!g_esperados)
            qWarning("Texto del servidor mostrado a un usuario en %s: %s", qPrintable(donde), qPrintable(crudo));
        // Once per test function: its result says where it happened.
        if (funcion && !g_esperados && m_fallada != donde) {
            // A second, different raw text in the same function is still recorded and warned
            // about, but does not fail it again.
            m_fallada = donde;
            QTest::qFail("a widget shows a backend's or a library's own text", __FILE__, __LINE__);
        }
        // The filter only looks on: returning true would keep the widget from painting.
        return false;
    }

private:
    QString m_fallada;
};

} // namespace

void vigilarTextosCrudos() {
    // The application owns the filter, which so lasts as long as it does. Without a QApplication
    // the cast gives null and nothing is watched.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->installEventFilter(new VigiaTextosCrudos(app));
}

QStringList textosCrudosVistos() {
    return vistos();
}

void esperarTextosCrudos(bool esperados) {
    g_esperados = esperados;
}

void olvidarTextosCrudos() {
    vistos().clear();
}

int resultadoConTextosCrudos(int qtestResult) {
    if (vistos().isEmpty())
        return qtestResult;
    fprintf(stderr, "FAIL: textos del servidor mostrados a un usuario:\n");
    for (const QString &visto : vistos())
        fprintf(stderr, "  %s\n", qPrintable(visto));
    // QtTest's own failure code is kept: with one text seen, 0 becomes 1 and 3 stays 3.
    return qtestResult ? qtestResult : 1;
}
