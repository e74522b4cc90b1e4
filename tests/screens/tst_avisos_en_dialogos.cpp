// quenzar-test: backend
// Every dialog of the program that says inside it what went wrong (Dialogs::showCheck: its own checks, its step's
// refusals) shows a long message whole, above whole fields and buttons, in the smallest window of the form it
// opens in. The window grew only to its layout's minimum, which counts a wrapped message as one line: the message
// took its two or three lines from the fields above it, which lost their lower edges ("Crear Emisor" at 1100 ×
// 750). Where the dialog's body scrolls, the message and the button Return presses stay in sight under it ("Imprimir
// Etiqueta" scrolled both with its body, below a short window's edge).
#include "models/orden.h"
#include "models/pago_repartidor.h"
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/signature_pad.h"
#include "platform/ui/dialogs.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "services/repartidor/pagos_repartidor_service.h"
#include "support/app_harness.h"
#include "support/orden_de_prueba.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"
#include "widgets/ajustes/dialogo_sucursal.h"
#include "widgets/ordenes/dialogo_crear_destinatario.h"
#include "widgets/ordenes/dialogo_crear_emisor.h"
#include "widgets/ordenes/orden_print_modal.h"
#include "widgets/ordenes/recibo_print_modal.h"
#include "widgets/ordenes/salidas_programadas_calendar.h"
#include "widgets/pagos/dialogos_pago.h"
#include "widgets/plataforma/dialogos_consola.h"
#include "widgets/plataforma/dialogos_empresa.h"
#include "widgets/repartidor/dialogos_perfil.h"
#include "widgets/soporte/dialogo_crear_ticket.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// What a dialog may be told: the no-connection sentence after the action's name, two lines on a desktop's dialog
// and three on a phone's.
const QString kMensaje = QStringLiteral("Error al guardar los cambios: No hay conexión con el servidor. Revisa tu "
                                        "conexión a internet e inténtalo de nuevo.");

struct Caso {
    AppForm forma;
    // The dialog over `ventana`.
    std::function<QDialog *(QWidget *ventana)> crear;
    // Whether what it shows first has come (its loads ended); a dialog without loads is ready at once.
    std::function<bool(QDialog *)> listo;
};

const QJsonObject kEmpresa{{"id", "5b1f6a2e-8c3d-4e7f-9a0b-1c2d3e4f5a6b"},
                           {"nombre", "Envíos Caribe"},
                           {"slug", "envios-caribe"},
                           {"email", "admin@caribe.example"}};

bool sinCargas(QDialog *) {
    return true;
}

// Every dialog that shows a check message, by the name a row gives it.
QMap<QString, Caso> casos(const QString &tenantId, const QString &usuarioId) {
    QMap<QString, Caso> c;
    const auto escritorio = [&c](const QString &nombre, std::function<QDialog *(QWidget *)> crear,
                                 std::function<bool(QDialog *)> listo = sinCargas) {
        c.insert(nombre, {AppForm::Desktop, std::move(crear), std::move(listo)});
    };
    const auto telefono = [&c](const QString &nombre, std::function<QDialog *(QWidget *)> crear) {
        c.insert(nombre, {AppForm::Phone, std::move(crear), sinCargas});
    };
    escritorio(QStringLiteral("Crear Emisor"), [](QWidget *v) { return new DialogoCrearEmisor(std::nullopt, v); });
    escritorio(QStringLiteral("Crear Destinatario"), [](QWidget *v) {
        return new DialogoCrearDestinatario(
            VarianteDialogoDestinatario::crear({QStringLiteral("La Habana"), QStringLiteral("Granma")}, std::nullopt),
            std::nullopt, v);
    });
    escritorio(QStringLiteral("Sucursal"), [](QWidget *v) {
        return new DialogoSucursal(DialogoSucursal::Modo::Agregar, {QStringLiteral("Florida")}, v);
    });
    escritorio(QStringLiteral("Editar Usuario"), [](QWidget *v) {
        return new DialogoUsuario(
            QJsonObject{{"email", "rosa@caribe.example"}, {"nombre", "Rosa"}, {"rol", "EMPLEADO"}}, v);
    });
    escritorio(QStringLiteral("Contraseña de empresa"), [](QWidget *v) { return new DialogoPassword(kEmpresa, v); });
    escritorio(QStringLiteral("Enviar Push"), [](QWidget *v) { return new DialogoPush({kEmpresa}, v); });
    escritorio(QStringLiteral("VoIP"), [](QWidget *v) { return new DialogoVoip(kEmpresa, v); });
    escritorio(QStringLiteral("Crear Empresa"),
               [](QWidget *v) { return new DialogoEmpresa(DialogoEmpresa::Modo::Crear, {}, v); });
    escritorio(QStringLiteral("Editar Empresa"),
               [](QWidget *v) { return new DialogoEmpresa(DialogoEmpresa::Modo::Editar, kEmpresa, v); });
    escritorio(QStringLiteral("Cambiar Logo"),
               [](QWidget *v) { return new DialogoLogo(kEmpresa.value("id").toString(), QString(), v); });
    escritorio(QStringLiteral("Crear Ticket"), [](QWidget *v) { return new DialogoCrearTicket(v); });
    escritorio(QStringLiteral("Editar Cantidad"), [](QWidget *v) {
        SolicitudPago s;
        s.id = QStringLiteral("9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d");
        s.repartidorNombre = QStringLiteral("Carlos Repartidor");
        s.monto = Money::fromCents(12500);
        s.moneda = QStringLiteral("CUP");
        return new DialogoEditarCantidad(v, s);
    });
    escritorio(
        QStringLiteral("Imprimir Etiqueta"), [](QWidget *v) { return new OrdenPrintModal(ordenDePrueba(), v); },
        [](QDialog *d) { return !static_cast<OrdenPrintModal *>(d)->cargando(); });
    escritorio(
        QStringLiteral("Imprimir Recibo"), [](QWidget *v) { return new ReciboPrintModal(ordenDePrueba(), v); },
        [](QDialog *d) {
            auto *r = static_cast<ReciboPrintModal *>(d);
            return !r->cargando() && r->preciosCargados() && r->configuracionQRCargada();
        });
    escritorio(
        QStringLiteral("Salidas Programadas"),
        [tenantId, usuarioId](QWidget *v) { return new SalidasProgramadasCalendar(tenantId, usuarioId, v); },
        [](QDialog *d) { return !static_cast<SalidasProgramadasCalendar *>(d)->cargando(); });
    telefono(QStringLiteral("Firma"), [](QWidget *v) {
        auto *controlador = new SignaturePadController(v);
        return new FirmaDialogWidget(
            v, controlador, QStringLiteral("3f2a8c1e-5b7d-4e9a-9c2b-1d4e6f8a0b3c"), true, [](QString) {},
            FirmaDialogWidget::SubirFirma{}, []() -> std::optional<QString> { return std::nullopt; });
    });
    telefono(QStringLiteral("Cambiar Contraseña"), [](QWidget *v) { return new DialogoCambiarContrasena(v); });
    telefono(QStringLiteral("Solicitar Pago"), [](QWidget *v) {
        return new DialogoSolicitarPago(
            2,
            {{QStringLiteral("a1"), QStringLiteral("1001"), QStringLiteral("Ana"), QStringLiteral("Luis")},
             {QStringLiteral("a2"), QStringLiteral("1002"), QStringLiteral("Pedro"), QStringLiteral("María")}},
            v);
    });
    // A notice with its attachment, whose failure to open shows inside it.
    telefono(QStringLiteral("Aviso"), [](QWidget *v) {
        auto *d = new MessageDialog(v, QStringLiteral("Nueva ruta de entrega"),
                                    QStringLiteral("A partir del lunes las entregas de Marianao salen del almacén "
                                                   "central a las 8:00."));
        auto *adjunto = new QPushButton(QStringLiteral("Ver Enlace"), d);
        if (auto *layout = qobject_cast<QVBoxLayout *>(d->layout()))
            layout->insertWidget(layout->indexOf(d->messageLabel()) + 1, adjunto);
        d->addButton(QStringLiteral("Cerrar"), QDialog::Accepted, true);
        return d;
    });
    return c;
}

QRect en(const QWidget *w, const QWidget *ventana) {
    return QRect(w->mapTo(ventana, QPoint(0, 0)), w->size());
}

QString nombre(const QWidget *w) {
    QString texto;
    if (auto *l = qobject_cast<const QLabel *>(w))
        texto = l->text();
    else if (auto *b = qobject_cast<const QAbstractButton *>(w))
        texto = b->text();
    return QStringLiteral("%1 \"%2\" «%3»").arg(w->metaObject()->className(), w->objectName(), texto.left(40));
}

// What the dialog shows that the user reads or uses: texts, buttons and fields (a field's own parts with it).
bool seLee(const QWidget *w) {
    if (auto *l = qobject_cast<const QLabel *>(w))
        return !l->text().isEmpty();
    if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w) ||
        qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QTextEdit *>(w) ||
        qobject_cast<const QPlainTextEdit *>(w))
        return true;
    return qobject_cast<const QLineEdit *>(w) && !qobject_cast<const QComboBox *>(w->parentWidget()) &&
           !qobject_cast<const QAbstractSpinBox *>(w->parentWidget());
}

// Fields and buttons squeezed below the height they need, and what the dialog shows lying over something else it
// shows: the message's lines taken from the fields above it.
QStringList encimados(QDialog *d) {
    QStringList faltas;
    QList<QWidget *> vistos;
    const auto hijos = d->findChildren<QWidget *>();
    for (QWidget *w : hijos)
        if (w->isVisible() && w->window() == d && !w->size().isEmpty() && seLee(w))
            vistos << w;
    for (QWidget *w : std::as_const(vistos)) {
        // A box that scrolls may give way; a one-line field or a button may not.
        const bool entero = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                            qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w);
        if (entero && !qobject_cast<QLineEdit *>(w->parentWidget()) && w->height() < w->minimumSizeHint().height())
            faltas << QStringLiteral("%1 is %2 px high and needs %3")
                          .arg(nombre(w))
                          .arg(w->height())
                          .arg(w->minimumSizeHint().height());
    }
    for (qsizetype i = 0; i < vistos.size(); ++i)
        for (qsizetype j = i + 1; j < vistos.size(); ++j) {
            QWidget *a = vistos.at(i);
            QWidget *b = vistos.at(j);
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect ra = Ui::shownPart(a);
            const QRect rb = Ui::shownPart(b);
            if (ra.intersects(rb))
                faltas << QStringLiteral("%1 at %2,%3 %4×%5 overlaps %6 at %7,%8 %9×%10")
                              .arg(nombre(a))
                              .arg(ra.x())
                              .arg(ra.y())
                              .arg(ra.width())
                              .arg(ra.height())
                              .arg(nombre(b))
                              .arg(rb.x())
                              .arg(rb.y())
                              .arg(rb.width())
                              .arg(rb.height());
        }
    return faltas;
}

} // namespace

class TestAvisosEnDialogos : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    TestBackend::Company m_empresa;
    TestBackend::User m_admin;

private Q_SLOTS:
    void initTestCase() {
        prepararEscritorio();
        m_empresa = backend.createCompany();
        m_admin = backend.createUser(m_empresa, Rol::Administrador);
        QVERIFY(signInClient(m_admin.email, m_admin.password));
    }

    // Each dialog in the smallest window of its form, and in a window 100 px shorter than the dialog is there with
    // its message: one whose fields and message need more than the window reaches past it (inside its screen)
    // rather than cut the message or squeeze its fields.
    void elMensajeYLosCamposSeVenEnteros_data() {
        QTest::addColumn<QString>("dialogo");
        QTest::addColumn<QSize>("ventana");
        QTest::addColumn<bool>("corta"); // the window then made 100 px shorter than the dialog
        const auto todos = casos(QString(), QString());
        for (auto it = todos.cbegin(); it != todos.cend(); ++it) {
            const QSize ventana = it->forma == AppForm::Phone ? WindowFit::kPhoneSmallest : WindowFit::kDesktopSmallest;
            QTest::addRow("%s, %dx%d", qPrintable(it.key()), ventana.width(), ventana.height())
                << it.key() << ventana << false;
            QTest::addRow("%s, a window shorter than it", qPrintable(it.key())) << it.key() << ventana << true;
        }
    }
    void elMensajeYLosCamposSeVenEnteros() {
        QFETCH(QString, dialogo);
        QFETCH(QSize, ventana);
        QFETCH(bool, corta);
        const Caso caso = casos(m_empresa.id, m_admin.usuarioId).value(dialogo);
        setAppForm(caso.forma);
        QWidget window;
        if (QScreen *screen =
                WindowFit::screenSized(caso.forma == AppForm::Phone ? WindowFit::kPhone : WindowFit::kDesktop)) {
            window.setScreen(screen);
            window.move(screen->geometry().topLeft());
        }
        window.resize(ventana);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEsperaLarga));
        // The dialog over the window, its loads ended, then told the message.
        const auto abrir = [&]() -> QDialog * {
            QDialog *d = caso.crear(&window);
            d->show();
            if (!QTest::qWaitForWindowExposed(d, kEsperaLarga) ||
                !QTest::qWaitFor([&] { return caso.listo(d); }, kEsperaLarga) || !waitForLayout()) {
                delete d;
                return nullptr;
            }
            Dialogs::showCheck(d, kMensaje);
            return waitForLayout() ? d : nullptr;
        };
        QDialog *d = abrir();
        QVERIFY(d);
        if (corta) {
            const int alto = d->frameGeometry().height();
            delete d;
            window.resize(ventana.width(), alto - 100);
            QVERIFY(waitForLayout());
            d = abrir();
            QVERIFY(d);
        }

        Pictures::keep(d, QStringLiteral("aviso %1").arg(QString::fromUtf8(QTest::currentDataTag())));
        QStringList faltas = WindowFit::dialogProblems(d);
        // Taller than its window, it may reach past it (inside its screen, which dialogProblems holds it to).
        if (corta)
            faltas.removeIf([](const QString &f) { return f.contains(QLatin1String("reaches past its window")); });
        faltas << encimados(d);
        // The message, and the button Return presses, whole in sight: inside the dialog and not scrolled out of a box
        // (the label's dialog scrolled both with its body, below a short window's edge).
        auto *aviso = d->findChild<QLabel *>(QStringLiteral("dialogCheck"));
        QVERIFY(aviso && aviso->isVisible());
        for (const QWidget *w : {static_cast<QWidget *>(aviso), static_cast<QWidget *>(Dialogs::primaryOf(d))})
            if (w && !Ui::inSight(w))
                faltas << QStringLiteral("%1 at %2,%3 %4×%5 shows only %6,%7 %8×%9 of the dialog %10×%11")
                              .arg(nombre(w))
                              .arg(en(w, d).x())
                              .arg(en(w, d).y())
                              .arg(w->width())
                              .arg(w->height())
                              .arg(Ui::shownPart(w).x())
                              .arg(Ui::shownPart(w).y())
                              .arg(Ui::shownPart(w).width())
                              .arg(Ui::shownPart(w).height())
                              .arg(d->width())
                              .arg(d->height());
        QVERIFY2(faltas.isEmpty(), qPrintable(faltas.join(QStringLiteral("\n"))));
        delete d;
    }
};

int main(int argc, char **argv) {
    WindowFit::useFormScreens(WindowFit::kDesktop);
    QApplication app(argc, argv);
    prepareTestApplication();
    TestAvisosEnDialogos test;
    return testApplicationResult(QTest::qExec(&test, argc, argv));
}

#include "tst_avisos_en_dialogos.moc"
