// quenzar-test: backend
// A page's header row in two parts (HeaderRow: its lead, a title and a search field that takes what is left, and
// its actions) is tried around the width where its parts just fit side by side, their gap included: one pixel
// short of it the actions stand under the lead, from it on beside it, and at each width every part shows whole
// inside the window, none over another and nothing scrolled sideways. Every page with such a header has rows.
#include "models/usuario.h"
#include "platform/ui/header_row.h"
#include "support/app_harness.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"
#include "widgets/shell_pages.h"

#include <QAbstractButton>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace {

QRect enVentanaDe(const QWidget *w) {
    return QRect(w->mapTo(w->window(), QPoint()), w->size());
}

QString describir(const QWidget *w) {
    const QRect r = enVentanaDe(w);
    return QStringLiteral("%1 at x %2..%3, y %4..%5")
        .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
        .arg(r.left())
        .arg(r.right())
        .arg(r.top())
        .arg(r.bottom());
}

} // namespace

class TestCabeceras : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    void init() { prepararEscritorio(); }

    void theActionsWrapWhereTheyNoLongerFit_data() {
        QTest::addColumn<QString>("ruta");   // the shell's route key of the page
        QTest::addColumn<int>("diferencia"); // the header's width less the width its parts need side by side
        for (const char *ruta : {"ordenes"}) {
            QTest::addRow("%s, one pixel short", ruta) << QString::fromLatin1(ruta) << -1;
            QTest::addRow("%s, just wide enough", ruta) << QString::fromLatin1(ruta) << 0;
            QTest::addRow("%s, one pixel more", ruta) << QString::fromLatin1(ruta) << 1;
        }
    }
    void theActionsWrapWhereTheyNoLongerFit() {
        QFETCH(QString, ruta);
        QFETCH(int, diferencia);
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        QVERIFY(signInClient(admin.email, admin.password));
        AppHarness app;
        QWidget *ventana = app.window();
        ventana->resize(1280, 800);
        app.start(ShellPages::pageForRoute(ruta));
        ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(ventana, kEsperaLarga));
        QTRY_VERIFY_WITH_TIMEOUT(ventana->findChild<HeaderRow *>(), kEsperaLarga);
        // What the header holds is read (a total in the lead, say) before its parts are measured.
        QVERIFY(waitUntilClientIdle());
        QVERIFY(layoutSettles(ventana));
        auto *cabecera = ventana->findChild<HeaderRow *>();
        QVERIFY(cabecera->layout() && cabecera->layout()->count() == 2);
        QWidget *guia = cabecera->layout()->itemAt(0)->widget();
        QWidget *acciones = cabecera->layout()->itemAt(1)->widget();
        QVERIFY(guia && acciones);
        QVERIFY2(!cabecera->stacked(), "the header wraps in the default window already");

        // The width its parts need side by side: the lead at its narrowest, the gap, the actions whole.
        const int necesario = std::max(guia->minimumSizeHint().width(), guia->minimumWidth()) +
                              cabecera->layout()->spacing() + acciones->sizeHint().width();
        const int ancho = necesario + diferencia;
        ventana->resize(ventana->width() + ancho - cabecera->width(), ventana->height());
        QVERIFY(layoutSettles(ventana));
        const QString caso = QStringLiteral("window %1 wide, the header's parts need %2 beside each other: ")
                                 .arg(ventana->width())
                                 .arg(necesario);
        QVERIFY2(cabecera->width() == ancho,
                 qPrintable(caso + QStringLiteral("the header is %1 wide where the window leaves it %2")
                                       .arg(cabecera->width())
                                       .arg(ancho)));

        for (QWidget *p = cabecera->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p))
                QVERIFY2(area->horizontalScrollBar()->maximum() == 0, qPrintable(caso + "the page scrolls sideways"));

        // Every part whole, inside the header and the window, none over another.
        QList<QWidget *> partes;
        for (QWidget *w : guia->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                partes << w;
        for (QAbstractButton *b : acciones->findChildren<QAbstractButton *>())
            if (b->isVisible())
                partes << b;
        QVERIFY(partes.size() > 2);
        const QRect enCabecera = enVentanaDe(cabecera);
        for (QWidget *w : std::as_const(partes)) {
            const QRect r = enVentanaDe(w);
            QVERIFY2(
                enCabecera.contains(r) && ventana->rect().contains(r),
                qPrintable(
                    caso + describir(w) +
                    QStringLiteral(" lies past the header (x %1..%2)").arg(enCabecera.left()).arg(enCabecera.right())));
            const int minimo = qobject_cast<QAbstractButton *>(w)
                                   ? w->sizeHint().width()
                                   : std::max(w->minimumSizeHint().width(), w->minimumWidth());
            QVERIFY2(w->width() >= minimo,
                     qPrintable(caso + describir(w) + QStringLiteral(" is squeezed below %1").arg(minimo)));
            for (QWidget *otra : std::as_const(partes))
                if (otra != w && !otra->isAncestorOf(w) && !w->isAncestorOf(otra))
                    QVERIFY2(!r.intersects(enVentanaDe(otra)),
                             qPrintable(caso + describir(w) + QStringLiteral(" lies over ") + describir(otra)));
        }

        // Beside the lead while they fit, their gap included; under it one pixel short of that.
        const bool debajo = enVentanaDe(acciones).top() > enVentanaDe(guia).bottom();
        QVERIFY2(debajo == (diferencia < 0),
                 qPrintable(caso + (debajo ? QStringLiteral("the actions stand under the lead")
                                           : QStringLiteral("the actions stand beside the lead"))));
    }
};

QUENZAR_TEST_MAIN(TestCabeceras)
#include "tst_cabeceras.moc"
