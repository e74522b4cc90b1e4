/*
 * Builds four dialogs from JSON rows: a user's name and role, an administrator's password, a push
 * broadcast and a telephone line. Each constructor gets its frame from
 * DialogosPlataforma::marco(), fills m.cuerpo with fields and m.botones with Cancelar and a
 * primary button; that button leads to submit(), and collected() reads the widgets back into a
 * plain struct. The edited data is only answered, not stored here; the exception is the
 * broadcast's two audience switches, which go to the preferences at each toggle. In the broadcast
 * dialog the attachment rows take their visibility from actualizarAdjunto().
 */
#include "widgets/plataforma/dialogos_consola.h"

#include "platform/preferences.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/ui/toggle_switch.h"
#include "services/plataforma/reglas_plataforma.h"
#include "services/service_text.h"
#include "widgets/plataforma/dialogos_empresa.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// DialogoUsuario fills its combo from this list and uses indexOf() on it as the combo index, so
// both must keep the same order. The names are in upper case because the stored role is
// upper-cased before it is looked up.
const QStringList kRoles{QStringLiteral("ADMINISTRADOR"), QStringLiteral("EMPLEADO"), QStringLiteral("REPARTIDOR")};

QLabel *seccion(QWidget *parent, const QString &t) {
    auto *label = new QLabel(t, parent);
    label->setStyleSheet(QStringLiteral("font-weight: bold; margin-top: 6px;"));
    return label;
}

// Appends a caption and a text box to `layout`, so the order of the calls is the order on screen.
QPlainTextEdit *areaTexto(QWidget *parent, QVBoxLayout *layout, const QString &etiqueta, int lineas,
                          const QString &pista) {
    layout->addWidget(new QLabel(etiqueta, parent));
    auto *edit = new QPlainTextEdit(parent);
    // The caption is a separate label with no buddy link to the box, so the box needs its own name
    // for screen readers.
    edit->setAccessibleName(etiqueta);
    edit->setPlaceholderText(pista);
    // Room for `lineas` lines of the box's font plus 16 px: at a line spacing of 17 px, 3 lines
    // give 67 px. Longer text scrolls inside the box.
    edit->setFixedHeight(QFontMetrics(edit->font()).lineSpacing() * lineas + 16);
    layout->addWidget(edit);
    return edit;
}

// A switch row: the label and, below it in grey, its subtitle.
QCheckBox *interruptor(QWidget *parent, QVBoxLayout *layout, const QString &etiqueta, const QString &subtitulo) {
    auto *caja = new ToggleSwitch(etiqueta, parent);
    caja->setAccessibleName(etiqueta);
    layout->addWidget(caja);
    // An empty subtitle adds no label, which would otherwise leave a blank row; DialogoVoip passes
    // {} for both of its switches.
    if (!subtitulo.isEmpty()) {
        auto *sub = new QLabel(subtitulo, parent);
        sub->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px; margin-left: 50px;"));
        layout->addWidget(sub);
    }
    return caja;
}

} // namespace

// ---- User ----

DialogoUsuario::DialogoUsuario(const QJsonObject &usuario, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dialogoEditarUsuario"));
    const DialogosPlataforma::Marco m = DialogosPlataforma::marco(
        this, QStringLiteral("Editar ") + ServiceText::ofColumn(usuario, "email"), 420, false);
    m_nombre = DialogosPlataforma::campo(this, m.cuerpo, QStringLiteral("Nombre"));
    m_nombre->setText(ServiceText::ofColumn(usuario, "nombre"));
    m.cuerpo->addWidget(new QLabel(QStringLiteral("Rol"), this));
    m_rol = new QComboBox(this);
    m_rol->setAccessibleName(QStringLiteral("Rol"));
    m_rol->addItems(kRoles);
    // Kept apart from the combo because collected() falls back on it when no role is chosen. Upper
    // case lets a stored "empleado" match kRoles.
    m_rolGuardado = ServiceText::ofColumn(usuario, "rol").toUpper();
    const QString preset =
        usuario.value(QLatin1String("rol")).isString() ? m_rolGuardado : QStringLiteral("ADMINISTRADOR");
    // A role that is missing, null or empty preselects ADMINISTRADOR. One outside kRoles, say
    // "AUDITOR", gives indexOf() -1, which leaves the combo with nothing chosen instead of showing
    // a role the user does not have.
    m_rol->setCurrentIndex(int(kRoles.indexOf(preset.isEmpty() ? QStringLiteral("ADMINISTRADOR") : preset)));
    m.cuerpo->addWidget(m_rol);
    auto *cancelar = DialogosPlataforma::botonPlano(this, QStringLiteral("Cancelar"));
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    m_guardar = DialogosPlataforma::boton(this, QStringLiteral("Guardar"), Palette::kNaranja600);
    Dialogs::setPrimary(m_guardar);
    connect(m_guardar, &QPushButton::clicked, this, [this] { submit(); });
    m.botones->addWidget(cancelar);
    m.botones->addWidget(m_guardar);
}

// With nothing chosen the combo's text is empty, so the stored role is answered instead: renaming
// a user whose role is "AUDITOR" gives back "AUDITOR", not an empty role.
DatosUsuario DialogoUsuario::collected() const {
    return {m_nombre->text().trimmed(), m_rol->currentIndex() >= 0 ? m_rol->currentText() : m_rolGuardado};
}

// ---- Administrator password ----

DialogoPassword::DialogoPassword(const QJsonObject &empresa, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dialogoCambiarPassword"));
    const DialogosPlataforma::Marco m = DialogosPlataforma::marco(
        this, QStringLiteral("Cambiar Contraseña - ") + ServiceText::ofColumn(empresa, "nombre"), 460, false);
    auto *linea =
        new QLabel(QStringLiteral("Ingrese la nueva contraseña para el usuario administrador de esta empresa:"), this);
    linea->setWordWrap(true);
    // The height of a wrapped label depends on its width, so the width is fixed at 412 px: the
    // dialog's 460 less 48.
    linea->setFixedWidth(460 - 48);
    m.cuerpo->addWidget(linea);
    m_nueva = DialogosPlataforma::campoPassword(this, m.cuerpo, QStringLiteral("Nueva Contraseña"));
    m_confirmacion = DialogosPlataforma::campoPassword(this, m.cuerpo, QStringLiteral("Confirmar Contraseña"));
    auto *info = new QFrame(this);
    info->setObjectName(QStringLiteral("cajaInformacion"));
    // The #cajaInformacion selector keeps the rule to this frame. A bare declaration would also
    // reach the labels inside, since child widgets inherit a parent's style sheet.
    info->setStyleSheet(QStringLiteral("#cajaInformacion { background: #E3F2FD; border-radius: 8px; }"));
    auto *infoLayout = new QVBoxLayout(info);
    // The account service sends no notice of a changed password, so none is promised.
    for (const QString &t :
         {QStringLiteral("ℹ️ Información:"), QStringLiteral("• La contraseña debe tener al menos 6 caracteres"),
          QStringLiteral("• Se aplicará al usuario administrador de la empresa")}) {
        auto *l = new QLabel(t, info);
        l->setStyleSheet(QStringLiteral("background: transparent;"));
        infoLayout->addWidget(l);
    }
    m.cuerpo->addWidget(info);
    auto *cancelar = DialogosPlataforma::botonPlano(this, QStringLiteral("Cancelar"));
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    m_cambiar = DialogosPlataforma::boton(this, QStringLiteral("Cambiar Contraseña"), Palette::kNaranja600);
    Dialogs::setPrimary(m_cambiar);
    connect(m_cambiar, &QPushButton::clicked, this, [this] { submit(); });
    m.botones->addWidget(cancelar);
    m.botones->addWidget(m_cambiar);
}

// The dialog itself neither compares the two texts nor measures them; both are answered, so that
// whoever receives the submission can. Blanks at either end are dropped and do not count as part
// of the password.
DatosPassword DialogoPassword::collected() const {
    return {m_nueva->text().trimmed(), m_confirmacion->text().trimmed()};
}

// ---- Broadcast ----

DialogoPush::DialogoPush(const QList<QJsonObject> &empresas, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dialogoEnviarPush"));
    const DialogosPlataforma::Marco m =
        DialogosPlataforma::marco(this, QStringLiteral("Enviar Notificación Push"), 550);
    DialogosPlataforma::cabeceraDeColor(this, Palette::kNaranja600, QStringLiteral("bell"));
    setMaximumHeight(700);
    QWidget *c = m.cuerpo->parentWidget();
    m.cuerpo->addWidget(seccion(c, QStringLiteral("Empresas Destinatarias")));
    auto *cajaEmpresas = new QFrame(c);
    cajaEmpresas->setObjectName(QStringLiteral("cajaEmpresas"));
    cajaEmpresas->setStyleSheet(QStringLiteral("#cajaEmpresas { border: 1px solid #E0E0E0; border-radius: 8px; }"));
    auto *empresasLayout = new QVBoxLayout(cajaEmpresas);
    m_todas = new QCheckBox(QStringLiteral("Marcar todas"), cajaEmpresas);
    empresasLayout->addWidget(m_todas);
    auto *divisor = new QFrame(cajaEmpresas);
    divisor->setFrameShape(QFrame::HLine);
    empresasLayout->addWidget(divisor);
    for (const QJsonObject &e : empresas) {
        const QString nombre = ServiceText::ofColumn(e, "nombre").isEmpty() ? QStringLiteral("Sin nombre")
                                                                            : ServiceText::ofColumn(e, "nombre");
        // A long name ends in "…" (whole in its tooltip) rather than widening the dialog's body past its edge.
        auto *casilla = new QCheckBox(cajaEmpresas);
        // The shortened text is for display only, so the full name also goes to the tooltip and
        // the accessible name.
        casilla->setText(casilla->fontMetrics().elidedText(nombre, Qt::ElideRight, 420));
        casilla->setToolTip(nombre);
        casilla->setAccessibleName(nombre);
        // Ties the box to its company: collected() reads the id from this property, not from the
        // text, which may be shortened or equal for two companies.
        casilla->setProperty("tenantId", ServiceText::ofColumn(e, "id"));
        empresasLayout->addWidget(casilla);
        m_casillas << casilla;
        connect(casilla, &QCheckBox::toggled, this, [this] {
            // "Marcar todas" follows the company boxes: of three, ticking the last one left ticks
            // it, and unticking any one clears it. The blocker keeps this derived change from
            // going out as a signal of m_todas.
            const QSignalBlocker bloqueo(m_todas);
            m_todas->setChecked(!m_casillas.isEmpty() && std::all_of(m_casillas.cbegin(), m_casillas.cend(),
                                                                     [](QCheckBox *c) { return c->isChecked(); }));
        });
    }
    // Connected to clicked, which setChecked() does not emit, so only a real click spreads to the
    // companies. With toggled, unticking one company would depend on the blocker above alone to
    // keep the others from being unticked as well.
    connect(m_todas, &QCheckBox::clicked, this, [this](bool marcar) {
        // Each setChecked() that changes a box runs that box's handler, which recomputes m_todas
        // midway: ticking three empty boxes leaves it unticked after the first and second. The
        // loop therefore uses `marcar`, the state at the click, and not the box's current one.
        for (QCheckBox *casilla : std::as_const(m_casillas))
            casilla->setChecked(marcar);
        const QSignalBlocker bloqueo(m_todas);
        // Settles the final state after the loop. With no companies listed the click has already
        // ticked the box, and this unticks it, so todasMarcadas cannot be true for an empty list.
        m_todas->setChecked(marcar && !m_casillas.isEmpty());
    });
    m.cuerpo->addWidget(cajaEmpresas);

    m.cuerpo->addWidget(seccion(c, QStringLiteral("Tipos de Destinatarios")));
    m_repartidores = interruptor(c, m.cuerpo, QStringLiteral("Repartidores"),
                                 QStringLiteral("Notificaciones para repartidores activos"));
    m_personal = interruptor(c, m.cuerpo, QStringLiteral("Administradores y Empleados"),
                             QStringLiteral("Notificaciones para administradores y empleados"));
    // Both switches start on when no preference is stored. They are set before the connects below,
    // so loading the values does not write them back.
    m_repartidores->setChecked(preferences().getBool(kPrefRepartidores, true));
    m_personal->setChecked(preferences().getBool(kPrefPersonal, true));
    // Saved at once and not on submit, so a changed audience is kept even if the dialog is then
    // cancelled.
    connect(m_repartidores, &QCheckBox::toggled, this, [](bool on) { preferences().setBool(kPrefRepartidores, on); });
    connect(m_personal, &QCheckBox::toggled, this, [](bool on) { preferences().setBool(kPrefPersonal, on); });

    m_titulo = DialogosPlataforma::campo(c, m.cuerpo, QStringLiteral("Título *"));
    m_titulo->setPlaceholderText(QStringLiteral("Ej: Nueva actualización disponible"));
    m_mensaje = areaTexto(c, m.cuerpo, QStringLiteral("Mensaje *"), 4, QStringLiteral("Escribe el mensaje..."));

    auto *tarjeta = new QFrame(c);
    tarjeta->setObjectName(QStringLiteral("tarjetaAdjunto"));
    tarjeta->setStyleSheet(QStringLiteral("#tarjetaAdjunto { background: #FAFAFA; border: 1px solid #E0E0E0; "
                                          "border-radius: 8px; }"));
    auto *adjuntoLayout = new QVBoxLayout(tarjeta);
    auto *cabeza = new QHBoxLayout;
    auto *clip = new QLabel(tarjeta);
    clip->setPixmap(Icons::crisp(QStringLiteral("attach"), QColor(0x61, 0x61, 0x61), 18, devicePixelRatioF()));
    cabeza->addWidget(clip);
    m_adjunto = new QCheckBox(QStringLiteral("Adjunto (Opcional)"), tarjeta);
    cabeza->addWidget(m_adjunto);
    cabeza->addStretch();
    adjuntoLayout->addLayout(cabeza);
    m_opcionesAdjunto = new QWidget(tarjeta);
    auto *opciones = new QVBoxLayout(m_opcionesAdjunto);
    opciones->setContentsMargins(0, 0, 0, 0);
    auto *tipos = new QHBoxLayout;
    m_tipoUrl = new QRadioButton(QStringLiteral("URL"), m_opcionesAdjunto);
    m_tipoArchivo = new QRadioButton(QStringLiteral("Archivo"), m_opcionesAdjunto);
    // Checked before its toggled signal is connected, because the handler ends in
    // actualizarAdjunto(), which uses rows that are not created yet at this point.
    m_tipoUrl->setChecked(true);
    // The group keeps exactly one of the two kinds checked, so the handler on m_tipoUrl alone sees
    // every change in either direction.
    auto *grupo = new QButtonGroup(this);
    grupo->addButton(m_tipoUrl);
    grupo->addButton(m_tipoArchivo);
    tipos->addWidget(m_tipoUrl);
    tipos->addWidget(m_tipoArchivo);
    tipos->addStretch();
    opciones->addLayout(tipos);
    m_filaUrl = new QWidget(m_opcionesAdjunto);
    auto *filaUrl = new QVBoxLayout(m_filaUrl);
    filaUrl->setContentsMargins(0, 0, 0, 0);
    m_url = DialogosPlataforma::campo(m_filaUrl, filaUrl, QStringLiteral("URL del enlace"));
    m_url->setPlaceholderText(QStringLiteral("https://ejemplo.com"));
    m_url->addAction(Icons::icon(QStringLiteral("link"), QColor(0x61, 0x61, 0x61), 18), QLineEdit::LeadingPosition);
    opciones->addWidget(m_filaUrl);
    m_seleccionarArchivo =
        DialogosPlataforma::boton(m_opcionesAdjunto, QStringLiteral("Seleccionar Archivo"), Palette::kAzul);
    opciones->addWidget(m_seleccionarArchivo);
    m_cajaArchivo = new QFrame(m_opcionesAdjunto);
    m_cajaArchivo->setObjectName(QStringLiteral("cajaArchivo"));
    m_cajaArchivo->setStyleSheet(QStringLiteral("#cajaArchivo { background: white; border: 1px solid #E0E0E0; "
                                                "border-radius: 6px; }"));
    auto *filaArchivo = new QHBoxLayout(m_cajaArchivo);
    auto *iconoArchivo = new QLabel(m_cajaArchivo);
    iconoArchivo->setPixmap(Icons::crisp(QStringLiteral("file"), Palette::kAzul, 18, devicePixelRatioF()));
    filaArchivo->addWidget(iconoArchivo);
    m_etiquetaArchivo = new QLabel(m_cajaArchivo);
    m_etiquetaArchivo->setObjectName(QStringLiteral("etiquetaArchivo"));
    filaArchivo->addWidget(m_etiquetaArchivo, 1);
    m_quitarArchivo =
        new QPushButton(Icons::icon(QStringLiteral("close"), Palette::kRojo, 16), QString(), m_cajaArchivo);
    m_quitarArchivo->setObjectName(QStringLiteral("quitarArchivo"));
    m_quitarArchivo->setFlat(true);
    m_quitarArchivo->setFixedSize(24, 24);
    filaArchivo->addWidget(m_quitarArchivo);
    opciones->addWidget(m_cajaArchivo);
    adjuntoLayout->addWidget(m_opcionesAdjunto);
    m.cuerpo->addWidget(tarjeta);
    m.cuerpo->addStretch();

    // Unticking the attachment drops both the link and the file, so ticking it again starts with
    // empty fields. The chosen kind, link or file, stays as it was.
    connect(m_adjunto, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) {
            m_url->clear();
            olvidarArchivo();
        }
        actualizarAdjunto();
    });
    // Changing the kind clears what was entered for the other one, so a link and a file are not
    // both left over from switching back and forth. Qt marks the newly chosen radio button before
    // the other emits toggled(false), so actualizarAdjunto() already reads the new state.
    connect(m_tipoUrl, &QRadioButton::toggled, this, [this](bool url) {
        if (url)
            olvidarArchivo();
        else
            m_url->clear();
        actualizarAdjunto();
    });
    connect(m_quitarArchivo, &QPushButton::clicked, this, [this] { olvidarArchivo(); });
    // The dialog does not pick or upload a file itself. It only passes the click on as a signal,
    // and the result comes back through setArchivo().
    connect(m_seleccionarArchivo, &QPushButton::clicked, this, &DialogoPush::seleccionarArchivoPulsado);

    auto *cancelar = DialogosPlataforma::botonPlano(this, QStringLiteral("Cancelar"));
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    m_enviar = DialogosPlataforma::boton(this, QStringLiteral("Enviar Push"), Palette::kNaranja600);
    Dialogs::setPrimary(m_enviar);
    connect(m_enviar, &QPushButton::clicked, this, [this] { submit(); });
    m.botones->addWidget(cancelar);
    m.botones->addWidget(m_enviar);
    // Gives the attachment rows their first visibility. It reads the check box, the radio button
    // and the four row widgets, so it has to come after all of them are created.
    actualizarAdjunto();
    resize(550, 700);
}

// The attachment fields are filled whether or not one is wanted: with the box unticked,
// tipoAdjunto is still "url" or "archivo". A receiver must look at `adjunto` first.
DatosPush DialogoPush::collected() const {
    DatosPush d;
    d.titulo = m_titulo->text().trimmed();
    d.mensaje = m_mensaje->toPlainText().trimmed();
    d.adjunto = m_adjunto->isChecked();
    d.tipoAdjunto = m_tipoArchivo->isChecked() ? QStringLiteral("archivo") : QStringLiteral("url");
    d.url = m_url->text().trimmed();
    d.archivoUrl = m_archivoUrl;
    d.archivoEtiqueta = m_archivoEtiqueta;
    d.repartidores = m_repartidores->isChecked();
    d.personal = m_personal->isChecked();
    for (QCheckBox *casilla : m_casillas) {
        const QString id = casilla->property("tenantId").toString();
        // Ids come in the order of the list, not of the ticking, and a company listed twice is
        // answered once.
        if (casilla->isChecked() && !d.empresas.contains(id))
            d.empresas << id;
    }
    d.todasMarcadas = m_todas->isChecked();
    return d;
}

// An upload has two steps here: first a progress label with an empty `url`, then the file's name
// with its address. A label without an address therefore means that the upload has not finished.
// Two empty strings forget the file.
void DialogoPush::setArchivo(const QString &etiqueta, const QString &url) {
    m_archivoEtiqueta = etiqueta;
    m_archivoUrl = url;
    // Cutting in the middle keeps the start of the name and its extension visible within 380 px.
    // The members keep the full text, which is what collected() answers.
    m_etiquetaArchivo->setText(QFontMetrics(m_etiquetaArchivo->font()).elidedText(etiqueta, Qt::ElideMiddle, 380));
    m_etiquetaArchivo->setToolTip(etiqueta);
    // Must follow the assignments above, since the choice between the button and the file box
    // depends on m_archivoEtiqueta.
    actualizarAdjunto();
}

// Shows at most one of three rows: the link field for a URL, the select button for a file with no
// label, or the file box once there is a label. The label counts from the start of an upload, so
// the select button is gone while "Subiendo..." shows and returns when the file is removed.
void DialogoPush::actualizarAdjunto() {
    const bool on = m_adjunto->isChecked();
    const bool archivo = m_tipoArchivo->isChecked();
    m_opcionesAdjunto->setVisible(on);
    m_filaUrl->setVisible(on && !archivo);
    m_seleccionarArchivo->setVisible(on && archivo && m_archivoEtiqueta.isEmpty());
    m_cajaArchivo->setVisible(on && archivo && !m_archivoEtiqueta.isEmpty());
}

// ---- Telephone line ----

DialogoVoip::DialogoVoip(const QJsonObject &empresa, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dialogoVoip"));
    // At most 85 % of the parent's window and never over 700 px: a 600 px window gives 510, a 1000
    // px one gives 700. window() is asked because `parent` may be a small widget inside that
    // window.
    const int ancho = parent ? std::min(700, int(parent->window()->width() * 0.85)) : 700;
    const DialogosPlataforma::Marco m =
        DialogosPlataforma::marco(this, QStringLiteral("Editar Configuración VoIP"), ancho);
    DialogosPlataforma::cabeceraDeColor(this, Palette::kAzul, QStringLiteral("edit"), true);
    // As tall as its fields up to 800, and never past its window (its body scrolls): 800 reached past a 700 px
    // window.
    const int alto = parent ? std::min(800, int(parent->window()->height() * 0.9)) : 800;
    // A 700 px window gives 630. The resize at the end of the constructor uses the same value, so
    // the dialog opens at its greatest height.
    setMaximumHeight(alto);
    QWidget *c = m.cuerpo->parentWidget();
    auto *linea =
        new QLabel(QStringLiteral("Editar configuración VoIP para ") + ServiceText::ofColumn(empresa, "nombre"), c);
    linea->setWordWrap(true);
    m.cuerpo->addWidget(linea);
    // Hands the field back so that it can wrap the call that creates it. The hint repeats the
    // caption, including any "(Opcional)".
    const auto conPista = [](QLineEdit *edit, const QString &nombre) {
        edit->setPlaceholderText(QStringLiteral("Ingresa ") + nombre);
        return edit;
    };
    const auto areaConPista = [&](const QString &nombre, int lineas) {
        return areaTexto(c, m.cuerpo, nombre, lineas, QStringLiteral("Ingresa ") + nombre);
    };
    m.cuerpo->addWidget(seccion(c, QStringLiteral("Número Telefónico")));
    m_numero = DialogosPlataforma::campo(c, m.cuerpo, QStringLiteral("Número Telefónico *"));
    m_numero->setPlaceholderText(QStringLiteral("+1234567890"));
    // The hint suggests a dialling keyboard on touch devices; it does not filter what is typed on
    // a physical keyboard or pasted.
    m_numero->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_numero->setText(ServiceText::ofColumn(empresa, "voip_numero_asignado"));
    m.cuerpo->addWidget(seccion(c, QStringLiteral("Configuración VoIP")));
    m_opciones = areaConPista(QStringLiteral("Opciones de Marcado"), 3);
    m_desvios = areaConPista(QStringLiteral("Desvíos de Llamada"), 2);
    m_bienvenida = areaConPista(QStringLiteral("Mensaje de Bienvenida"), 2);
    m_telefono1 =
        conPista(DialogosPlataforma::campo(c, m.cuerpo, QStringLiteral("Teléfono 1")), QStringLiteral("Teléfono 1"));
    m_telefono2 = conPista(DialogosPlataforma::campo(c, m.cuerpo, QStringLiteral("Teléfono 2 (Opcional)")),
                           QStringLiteral("Teléfono 2 (Opcional)"));
    m_telefono3 = conPista(DialogosPlataforma::campo(c, m.cuerpo, QStringLiteral("Teléfono 3 (Opcional)")),
                           QStringLiteral("Teléfono 3 (Opcional)"));
    m_implementaciones = areaConPista(QStringLiteral("Implementaciones Adicionales"), 3);
    m_rastreo = interruptor(c, m.cuerpo, QStringLiteral("Rastreo de Órdenes"), {});
    m_salidas = interruptor(c, m.cuerpo, QStringLiteral("Información de Salidas"), {});
    for (QLineEdit *t : {m_telefono1, m_telefono2, m_telefono3})
        t->setInputMethodHints(Qt::ImhDialableCharactersOnly);

    // Loading here and collected() go through the same struct, so a new setting needs its widget,
    // a line below and a line in collected(). When the row lacks the column, value() hands over an
    // undefined QJsonValue.
    const ReglasPlataforma::ConfiguracionVoip guardada =
        ReglasPlataforma::ConfiguracionVoip::fromJson(empresa.value(QLatin1String("voip_configuracion")));
    m_opciones->setPlainText(guardada.opcionesMarcado);
    m_desvios->setPlainText(guardada.desviosLlamada);
    m_bienvenida->setPlainText(guardada.mensajeBienvenida);
    m_telefono1->setText(guardada.telefono1);
    m_telefono2->setText(guardada.telefono2);
    m_telefono3->setText(guardada.telefono3);
    m_rastreo->setChecked(guardada.rastreoOrdenes);
    m_salidas->setChecked(guardada.informacionSalidas);
    m_implementaciones->setPlainText(guardada.implementacionesAdicionales);

    auto *cancelar = DialogosPlataforma::botonPlano(this, QStringLiteral("Cancelar"));
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    m_guardar = DialogosPlataforma::boton(this, QStringLiteral("Guardar Cambios"), Palette::kAzul);
    m_guardar->setIcon(Icons::icon(QStringLiteral("save"), Qt::white, 18));
    Dialogs::setPrimary(m_guardar);
    connect(m_guardar, &QPushButton::clicked, this, [this] {
        // A number of blanks alone counts as empty. Returning before submit() leaves the dialog
        // open with the other fields untouched and the cursor in the one to fill. No other field
        // is checked here.
        if (m_numero->text().trimmed().isEmpty()) {
            Dialogs::showCheck(this, QStringLiteral("El número telefónico es requerido"));
            m_numero->setFocus();
            return;
        }
        submit();
    });
    m.botones->addWidget(cancelar);
    m.botones->addWidget(m_guardar);
    resize(ancho, alto);
}

// Starts from a fresh struct, so the answer holds what the widgets show and nothing else is copied
// from the stored settings. Only the number is trimmed; the texts and the three telephones go in
// as typed.
DatosVoip DialogoVoip::collected() const {
    ReglasPlataforma::ConfiguracionVoip c;
    c.opcionesMarcado = m_opciones->toPlainText();
    c.desviosLlamada = m_desvios->toPlainText();
    c.mensajeBienvenida = m_bienvenida->toPlainText();
    c.telefono1 = m_telefono1->text();
    c.telefono2 = m_telefono2->text();
    c.telefono3 = m_telefono3->text();
    c.rastreoOrdenes = m_rastreo->isChecked();
    c.informacionSalidas = m_salidas->isChecked();
    c.implementacionesAdicionales = m_implementaciones->toPlainText();
    return {m_numero->text().trimmed(), c.toJson()};
}
