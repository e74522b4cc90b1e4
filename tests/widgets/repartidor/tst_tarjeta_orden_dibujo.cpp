// The board's order cards as a phone draws them: no icon or badge lies over a text, at every phone width from 360
// to 412 px (on a 412 px phone the signature mark was drawn over the "E" of "URGENTE" of an urgent order that
// needs a signature, a remittance and a payment). What the list really paints is read from the paint device that
// keeps where each picture and each run of text went (support/drawn_texts.h).
#include "models/orden_valores.h"
#include "support/drawn_texts.h"
#include "support/test_app.h"
#include "widgets/repartidor/orden_card_delegate.h"
#include "widgets/repartidor/ordenes_repartidor_model.h"

#include <QListView>

namespace {

const QDateTime kAhora(QDate(2025, 3, 7), QTime(12, 0));

Orden ordenDeTablero(const QString &numero, const QString &estado) {
    Orden o;
    o.id = QStringLiteral("o-") + numero;
    o.numeroOrden = numero;
    o.estado = estado;
    o.emisor = QStringLiteral("Luis Gómez");
    o.receptor = QStringLiteral("Rosa Díaz");
    o.fechaCreacion = kAhora;
    o.fechaEntrega = kAhora.addDays(3);
    o.cantidadBultos = 2;
    return o;
}

QString donde(const QRectF &r) {
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestTarjetaOrdenDibujo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ningunIconoNiChapaCubreUnTexto_data() {
        QTest::addColumn<int>("ventana"); // the phone's width; the board's list is 24 px narrower (its margins)
        QTest::addColumn<QList<Orden>>("ordenes");
        QTest::addColumn<bool>("maestro");

        // Every mark on an urgent order: the card of #1004.
        Orden todas = ordenDeTablero(QStringLiteral("1004"), EstadoOrden::EnReparto);
        todas.esUrgente = true;
        todas.requiereFirma = true;
        todas.tieneRemesa = true;
        todas.requierePago = true;
        todas.montoCobrar = Money::fromCents(12550);
        // A long number, overdue (the "ATRASADO" chip), all marks.
        Orden atrasada = todas;
        atrasada.id = QStringLiteral("o-2");
        atrasada.numeroOrden = QStringLiteral("100045");
        atrasada.fechaEntrega = kAhora.addDays(-2);
        // The longest state with the marks but not urgent.
        Orden lista = ordenDeTablero(QStringLiteral("77"), EstadoOrden::ListoParaRecoger);
        lista.requiereFirma = true;
        lista.tieneRemesa = true;
        // Another courier's order seen by a master courier: the ownership line under the header.
        Orden ajena = todas;
        ajena.id = QStringLiteral("o-4");
        ajena.repartidor = QStringLiteral("Maximiliano Fernández de la Caridad");
        const QList<Orden> ordenes{todas, atrasada, lista, ajena};
        for (int ventana : {360, 375, 393, 412}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(ventana))) << ventana << ordenes << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 px, master courier").arg(ventana)))
                << ventana << ordenes << true;
        }
    }

    void ningunIconoNiChapaCubreUnTexto() {
        QFETCH(int, ventana);
        QFETCH(QList<Orden>, ordenes);
        QFETCH(bool, maestro);
        // The board's list, as the board sets it up.
        QListView lista;
        lista.setFrameShape(QFrame::NoFrame);
        lista.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        lista.setUniformItemSizes(false);
        lista.setResizeMode(QListView::Adjust);
        lista.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lista.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        OrdenesRepartidorModel modelo;
        ContextoTarjeta contexto;
        contexto.esRepartidorMaster = maestro;
        contexto.nombreRepartidor = QStringLiteral("Ana");
        modelo.setOrdenes(ordenes, contexto, kAhora);
        OrdenCardDelegate delegado;
        lista.setModel(&modelo);
        lista.setItemDelegate(&delegado);
        lista.resize(ventana - 24, 4000);
        lista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lista));
        QTRY_VERIFY(lista.visualRect(modelo.index(int(ordenes.size()) - 1, 0)).bottom() > 0);

        struct Trazo {
            QRectF donde;
            QString texto; // empty for a picture
        };
        const DrawnTexts::Picture dibujo = DrawnTexts::record(&lista);
        QList<Trazo> textos, iconos;
        for (const DrawnTexts::Run &run : dibujo.runs)
            if (!run.text.trimmed().isEmpty())
                textos.append({run.rect, run.text});
        for (const DrawnTexts::Cover &cover : dibujo.covers)
            if (cover.picture)
                iconos.append({cover.rect, QString()});
        QVERIFY2(textos.size() > 20 && iconos.size() > 10,
                 qPrintable(QStringLiteral("%1 texts, %2 pictures").arg(textos.size()).arg(iconos.size())));
        QStringList encima;
        const auto solapan = [](const QRectF &a, const QRectF &b) {
            const QRectF comun = a & b;
            return comun.width() > 1 && comun.height() > 1;
        };
        for (const Trazo &icono : std::as_const(iconos))
            for (const Trazo &texto : std::as_const(textos))
                if (solapan(icono.donde, texto.donde))
                    encima << QStringLiteral("a picture at %1 over \"%2\" at %3")
                                  .arg(donde(icono.donde), texto.texto, donde(texto.donde));
        for (qsizetype i = 0; i < textos.size(); ++i)
            for (qsizetype j = i + 1; j < textos.size(); ++j)
                if (solapan(textos[i].donde, textos[j].donde))
                    encima << QStringLiteral("\"%1\" at %2 over \"%3\" at %4")
                                  .arg(textos[i].texto, donde(textos[i].donde), textos[j].texto,
                                       donde(textos[j].donde));
        QVERIFY2(encima.isEmpty(), qPrintable(encima.join(QLatin1Char('\n'))));
    }
};

QUENZAR_TEST_MAIN(TestTarjetaOrdenDibujo)
#include "tst_tarjeta_orden_dibujo.moc"
