// The switch reads without colour: a white knob at the left when off and at the right when on, over a track
// that is green on and grey off; a tap anywhere on it, text included, turns it.
#include "platform/ui/toggle_switch.h"
#include "support/test_app.h"

#include <QSignalSpy>

class TestToggleSwitch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void elPomoDiceElEstado_data() {
        QTest::addColumn<QString>("texto");
        QTest::newRow("alone") << QString();
        QTest::newRow("with its text") << QStringLiteral("Rastreo de Órdenes");
    }

    void elPomoDiceElEstado() {
        QFETCH(QString, texto);
        QWidget host;
        auto *s = new ToggleSwitch(texto, &host);
        s->move(10, 10);
        s->resize(s->sizeHint());
        host.resize(300, 60);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host, kEsperaLarga));
        QSignalSpy cambios(s, &QCheckBox::toggled);

        const auto mirar = [&](bool on) {
            const QImage img = s->grab().toImage();
            const QRect knob = s->knobRect();
            const QRect track = s->trackRect();
            QCOMPARE(img.pixelColor(knob.center()), QColor(Qt::white));
            // The knob sits on the side of the state, the track's other end shows the state's colour.
            QVERIFY(on ? knob.center().x() > track.center().x() : knob.center().x() < track.center().x());
            const QPoint otroLado(on ? track.left() + 6 : track.right() - 6, track.center().y());
            const QColor fondo = img.pixelColor(otroLado);
            if (on)
                QVERIFY2(fondo.green() > 140 && fondo.red() < 100, qPrintable(fondo.name()));
            else
                QVERIFY2(qAbs(fondo.red() - fondo.green()) < 8 && fondo.red() > 160 && fondo.red() < 220,
                         qPrintable(fondo.name()));
        };
        mirar(false);
        // The far end of the widget (its text, when it has one) takes the tap too.
        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() - 3, s->height() / 2));
        QVERIFY(s->isChecked());
        QCOMPARE(cambios.size(), 1);
        mirar(true);
        QTest::mouseClick(s, Qt::LeftButton, {}, s->knobRect().center());
        QVERIFY(!s->isChecked());
        mirar(false);
    }
};

QUENZAR_TEST_MAIN(TestToggleSwitch)
#include "tst_toggle_switch.moc"
