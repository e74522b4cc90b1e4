// The board's order cards as a phone draws them: no icon or badge lies over a text, at every phone width from 360
// to 412 px (on a 412 px phone the signature mark was drawn over the "E" of "URGENTE" of an urgent order that
// needs a signature, a remittance and a payment). What the list really paints is read from a paint device that
// keeps where each picture and each run of text went.
#include "models/orden_valores.h"
#include "support/test_app.h"
#include "widgets/repartidor/orden_card_delegate.h"
#include "widgets/repartidor/ordenes_repartidor_model.h"

#include <QListView>
#include <QPaintEngine>
#include <QPaintEngineState>
#include <QPainterPath>

namespace {

struct Trazo {
    QRectF donde;
    QString texto; // empty for a picture
};

// A paint engine that draws nothing and keeps the place of every picture and every run of text.
class MotorQueAnota final : public QPaintEngine {
public:
    MotorQueAnota()
        : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transformacion = state.transform();
    }
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override {
        trazos.append({m_transformacion.mapRect(r), QString()});
    }
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {
        trazos.append({m_transformacion.mapRect(r), QString()});
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override {
        const QRectF r(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        trazos.append({m_transformacion.mapRect(r), item.text()});
    }
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }

    QList<Trazo> trazos;

private:
    QTransform m_transformacion;
};

class LienzoQueAnota final : public QPaintDevice {
public:
    explicit LienzoQueAnota(QSize size)
        : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_motor; }
    const QList<Trazo> &trazos() const { return m_motor.trazos; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QSize m_size;
    mutable MotorQueAnota m_motor;
};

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

        LienzoQueAnota lienzo(lista.viewport()->size());
        lista.viewport()->render(&lienzo);
        QList<Trazo> textos, iconos;
        for (const Trazo &t : lienzo.trazos())
            (t.texto.trimmed().isEmpty() ? iconos : textos).append(t);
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
