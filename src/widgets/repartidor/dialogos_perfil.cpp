/*
 * Builds two form dialogs by inserting captions, fields and message labels into the layout
 * MessageDialog has set up, just below its message label. Each constructor then rewires its submit
 * button so that a click runs the form's own checks first and calls submit() only when they pass.
 * collected() reads the answer straight from the fields, so it relies on those checks having
 * accepted the same text.
 */
#include "widgets/repartidor/dialogos_perfil.h"

#include "platform/ui/icons.h"
#include "platform/ui/wrapped_rows.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A field's caption with the red mark of a required one.
QLabel *requerido(const QString &texto, QWidget *parent) {
    // The label is rendered as HTML, so the caption is escaped first; otherwise a "<" or "&" in it
    // would be taken as markup.
    auto *label = new QLabel(texto.toHtmlEscaped() + QStringLiteral("<span style='color:red'>*</span>"), parent);
    label->setTextFormat(Qt::RichText);
    return label;
}

} // namespace

DialogoCambiarContrasena::DialogoCambiarContrasena(QWidget *parent)
    : MessageDialog(parent, QStringLiteral("Cambiar Contraseña"), QString()) {
    setObjectName(QStringLiteral("dialogoContrasena"));
    setDismissible(false);
    auto *layout = qobject_cast<QVBoxLayout *>(this->layout());
    // Rows go in right after the message label, and `at` moves on by one for each widget. With the
    // label at index 1, the first field takes 2 to 4 (caption, field, error), the second 5 to 7,
    // the third 8 to 10, and the check label lands at 11.
    int at = layout ? layout->indexOf(messageLabel()) + 1 : 0;
    auto campo = [&](const QString &nombre, const QString &label, QLabel **error) {
        auto *l = new QLabel(label, this);
        auto *e = new QLineEdit(this);
        e->setObjectName(nombre);
        e->setEchoMode(QLineEdit::Password);
        // The eye shows whether the text is shown: open while it is, crossed out while hidden.
        auto *ojo = e->addAction(Icons::icon(QStringLiteral("eye_off"), QColor(0x75, 0x75, 0x75), 20),
                                 QLineEdit::TrailingPosition);
        ojo->setObjectName(nombre + QStringLiteral("Ojo"));
        ojo->setToolTip(QStringLiteral("Mostrar contraseña"));
        // The field is the context object, so the connection ends with it. `mostrar` is the state
        // being entered: the first click finds Password, switches to Normal, shows the open eye
        // and offers to hide the text again.
        QObject::connect(ojo, &QAction::triggered, e, [e, ojo] {
            const bool mostrar = e->echoMode() == QLineEdit::Password;
            e->setEchoMode(mostrar ? QLineEdit::Normal : QLineEdit::Password);
            ojo->setIcon(
                Icons::icon(mostrar ? QStringLiteral("eye") : QStringLiteral("eye_off"), QColor(0x75, 0x75, 0x75), 20));
            ojo->setToolTip(mostrar ? QStringLiteral("Ocultar contraseña") : QStringLiteral("Mostrar contraseña"));
        });
        *error = new QLabel(this);
        (*error)->setObjectName(nombre + QStringLiteral("Error"));
        (*error)->setStyleSheet(QStringLiteral("color: #E53935; font-size: 11px;"));
        (*error)->hide();
        if (layout) {
            layout->insertWidget(at++, l);
            layout->insertWidget(at++, e);
            layout->insertWidget(at++, *error);
        }
        return e;
    };
    m_actual = campo(QStringLiteral("actual"), QStringLiteral("Contraseña Actual"), &m_errorActual);
    m_nueva = campo(QStringLiteral("nueva"), QStringLiteral("Nueva Contraseña"), &m_errorNueva);
    m_confirmar = campo(QStringLiteral("confirmar"), QStringLiteral("Confirmar Nueva Contraseña"), &m_errorConfirmar);
    // The message text is empty here; the label only served to find the insertion point, so its
    // row is hidden.
    messageLabel()->hide();
    if (layout)
        layout->insertWidget(at, Dialogs::checkLabel(this));
    addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
    QPushButton *enviar = addButton(QStringLiteral("Cambiar Contraseña"), -1, true);
    // The submit button checks and submits; only the step's success closes the dialog.
    enviar->disconnect();
    connect(enviar, &QPushButton::clicked, this, &DialogoCambiarContrasena::comprobar);
}

// Fills all three messages in one pass, so the user sees every problem at once. Nothing is
// trimmed: spaces count as part of a password.
void DialogoCambiarContrasena::comprobar() {
    auto mostrar = [](QLabel *l, const QString &t) {
        l->setText(t);
        l->setVisible(!t.isEmpty());
    };
    const QString a = m_actual->text(), n = m_nueva->text(), c = m_confirmar->text();
    mostrar(m_errorActual, a.isEmpty() ? QStringLiteral("La contraseña actual es requerida") : QString());
    // Empty is tested before length so that a blank field gets its own message. "abc12" (5) is
    // refused and "abc123" (6) passes. The repeated password needs no length test because it must
    // equal this one.
    mostrar(m_errorNueva, n.isEmpty()    ? QStringLiteral("La nueva contraseña es requerida")
                          : n.size() < 6 ? QStringLiteral("La contraseña debe tener al menos 6 caracteres")
                                         : QString());
    mostrar(m_errorConfirmar, c.isEmpty() ? QStringLiteral("Por favor confirma la nueva contraseña")
                              : c != n    ? QStringLiteral("Las contraseñas no coinciden")
                                          : QString());
    // isVisible() also needs the dialog itself to be on screen, so this test depends on
    // comprobar() running from a click in the shown dialog.
    if (m_errorActual->isVisible() || m_errorNueva->isVisible() || m_errorConfirmar->isVisible())
        return;
    submit();
}

// The repeated password is left out: comprobar() has already required it to equal the new one.
CambioContrasena DialogoCambiarContrasena::collected() const {
    return {m_actual->text(), m_nueva->text()};
}

DialogoSolicitarPago::DialogoSolicitarPago(int cuenta, const QList<OrdenElegible> &elegibles, QWidget *parent)
    : MessageDialog(parent, QStringLiteral("Solicitar Pago"),
                    cuenta ? QStringLiteral("Total de órdenes entregadas: %1").arg(cuenta)
                           : QStringLiteral("Total de órdenes entregadas: 0 (puedes solicitar pago "
                                            "por kilómetros recorridos)")) {
    setObjectName(QStringLiteral("dialogoSolicitarPago"));
    setDismissible(false);
    auto *layout = qobject_cast<QVBoxLayout *>(this->layout());
    int at = layout ? layout->indexOf(messageLabel()) + 1 : 0;
    auto poner = [&](QWidget *w) {
        if (layout)
            layout->insertWidget(at++, w);
    };
    if (!elegibles.isEmpty()) {
        poner(new QLabel(QStringLiteral("Órdenes incluidas en esta solicitud:"), this));
        auto *lista = new QListWidget(this);
        lista->setObjectName(QStringLiteral("ordenesIncluidas"));
        lista->setMaximumHeight(200);
        WrappedRows::apply(lista);
        // The three values go into one arg() call, which replaces the markers in a single pass, so
        // a "%1" inside a name stays as it is.
        for (const OrdenElegible &o : elegibles)
            lista->addItem(QStringLiteral("✔ Orden #%1\n%2 → %3").arg(o.numero, o.emisor, o.receptor));
        poner(lista);
    }
    poner(requerido(QStringLiteral("Monto a solicitar: "), this));
    m_monto = new QLineEdit(this);
    m_monto->setObjectName(QStringLiteral("monto"));
    m_monto->setPlaceholderText(QStringLiteral("Ej: 30.00"));
    poner(m_monto);
    poner(requerido(QStringLiteral("Kilómetros recorridos: "), this));
    m_km = new QLineEdit(this);
    m_km->setObjectName(QStringLiteral("kilometros"));
    m_km->setPlaceholderText(QStringLiteral("Ej: 150.5"));
    poner(m_km);
    poner(new QLabel(QStringLiteral("Moneda:"), this));
    auto *monedas = new QWidget(this);
    auto *mh = new QHBoxLayout(monedas);
    for (const QString &m : {QStringLiteral("CUP"), QStringLiteral("USD")}) {
        auto *chip = new QPushButton(m, monedas);
        chip->setObjectName(QStringLiteral("moneda_") + m);
        chip->setCheckable(true);
        chip->setAutoExclusive(true);
        // m_moneda starts as CUP, so that chip begins checked and the member is right even if no
        // chip is clicked. The exclusivity works among buttons of one parent, hence the separate
        // `monedas` widget.
        chip->setChecked(m == m_moneda);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { background: #EEEEEE; border-radius: 14px; padding: 6px 16px; }"
                           " QPushButton:checked { background: #FF9800; color: white; }"));
        connect(chip, &QPushButton::clicked, this, [this, m] { m_moneda = m; });
        mh->addWidget(chip);
    }
    poner(monedas);
    poner(Dialogs::checkLabel(this));
    addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
    QPushButton *enviar = addButton(QStringLiteral("Solicitar Pago"), -1, true);
    // Drops whatever is connected to the button so far, so that a click runs only the checks below
    // and an invalid form goes no further.
    enviar->disconnect();
    connect(enviar, &QPushButton::clicked, this, [this] {
        if (!PagosRepartidorService::numeroPositivo(m_monto->text())) {
            Dialogs::showCheck(this, QStringLiteral("Por favor ingresa un monto válido"));
            return;
        }
        if (!PagosRepartidorService::numeroPositivo(m_km->text())) {
            Dialogs::showCheck(this, QStringLiteral("Por favor ingresa los kilómetros recorridos"));
            return;
        }
        submit();
    });
}

PedidoPago DialogoSolicitarPago::collected() const {
    // This is the same parser the checks use, so after a submitting click both values are present;
    // the 0 only stands for text that is not a positive number.
    return {m_moneda, PagosRepartidorService::numeroPositivo(m_monto->text()).value_or(0),
            PagosRepartidorService::numeroPositivo(m_km->text()).value_or(0)};
}
