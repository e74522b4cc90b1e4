// The staff's chat list repainted as a burst of messages leaves it: every visible conversation unread, with its
// courier's initial, name, address, state tag, time and preview. Prints the median time of one repaint of the whole
// list (938x657, as the chat page shows it on the desktop form: seven rows and part of an eighth) and, for scale,
// of the same list with each row of the same height drawn by Qt's own delegate (its name as one line of text).
// The backend's delivery is in bench_chat_soporte; this is the drawing alone, steady enough to compare builds.
// Run: bench_lista_conversaciones [repaints]
#include "widgets/soporte/lista_conversaciones.h"

#include "bench_support.h"
#include "services/chat_soporte_service.h"
#include "services/soporte/conversaciones_soporte_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdio>

namespace {

QList<ConversacionChat> conversaciones(int n, bool noLeidas) {
    QList<ConversacionChat> lista;
    for (int i = 0; i < n; ++i) {
        ConversacionChat c;
        c.id = QStringLiteral("c%1").arg(i);
        c.estado = ChatSoporte::kAbierta;
        c.ultimoMensajeFecha = QDateTime(QDate(2026, 12, 1), QTime(10, i % 60), Qt::UTC);
        PersonaChat p;
        p.nombre = QStringLiteral("Repartidor número %1 de la zona norte").arg(i);
        p.email = QStringLiteral("repartidor%1@empresa-de-envios.com").arg(i);
        c.repartidor = p;
        c.ultimoMensaje = QStringLiteral("Mensaje %1: ya voy en camino con el paquete, llego en diez minutos").arg(i);
        if (noLeidas)
            c.noLeidos = {QStringLiteral("m%1").arg(i)};
        lista << c;
    }
    return lista;
}

// Qt's own row, as tall as the chat's.
class FilaPlana : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        return {option.rect.width(), 92};
    }
};

double medianRepaint(QWidget &list, int repaints) {
    QImage target(list.size(), QImage::Format_ARGB32_Premultiplied);
    list.render(&target); // fonts and icons loaded
    QList<double> ms;
    for (int i = 0; i < repaints; ++i) {
        QElapsedTimer timer;
        timer.start();
        list.render(&target);
        ms << timer.nsecsElapsed() / 1e6;
    }
    return bench::percentile(ms, 0.5);
}

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repaints = argc > 1 ? std::max(5, atoi(argv[1])) : 200;
    std::printf("chat list repaint, median of %d (938x657)\n", repaints);
    for (const bool noLeidas : {true, false}) {
        ListaConversaciones lista;
        lista.resize(938, 657);
        lista.modelo()->setEntradas(conversaciones(50, noLeidas));
        lista.show();
        QApplication::processEvents();
        const double propio = medianRepaint(lista, repaints);
        lista.setItemDelegate(new FilaPlana(&lista));
        const double plano = medianRepaint(lista, repaints);
        std::printf("  %s: %.2f ms; Qt's plain rows %.2f ms; ratio %.2fx\n", noLeidas ? "unread" : "read", propio,
                    plano, propio / plano);
    }
    return 0;
}
