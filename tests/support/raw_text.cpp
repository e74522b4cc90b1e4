#include "support/raw_text.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTest>

bool pareceTextoCrudo(const QString &texto) {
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
                                    QStringLiteral("Invalid login credentials")};
    for (const QString &marca : marcas)
        if (texto.contains(marca))
            return true;
    return false;
}

namespace {

QStringList &vistos() {
    static QStringList lista;
    return lista;
}

bool g_esperados = false;

class VigiaTextosCrudos : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint)
            return false;
        const auto *label = qobject_cast<const QLabel *>(watched);
        if (!label || !pareceTextoCrudo(label->text()))
            return false;
        const char *funcion = QTest::currentTestFunction();
        const QString donde = funcion ? QString::fromLatin1(funcion) : QStringLiteral("(fuera de una prueba)");
        const QString visto = donde + QStringLiteral(": ") + label->text();
        if (vistos().contains(visto))
            return false;
        vistos() << visto;
        if (!g_esperados)
            qWarning("Texto del servidor mostrado a un usuario en %s: %s", qPrintable(donde),
                     qPrintable(label->text()));
        // Once per test function: its result says where it happened.
        if (funcion && !g_esperados && m_fallada != donde) {
            m_fallada = donde;
            QTest::qFail("a label shows the backend's own text", __FILE__, __LINE__);
        }
        return false;
    }

private:
    QString m_fallada;
};

} // namespace

void vigilarTextosCrudos() {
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
    return qtestResult ? qtestResult : 1;
}
