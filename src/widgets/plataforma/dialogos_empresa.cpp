/*
 * Builds the platform console's dialogs for creating or editing a company, changing its logo and
 * deleting it. marco lays out the shared frame of title, body, check message and button row;
 * campo, campoPassword, boton and botonPlano make the parts the constructors put into it. The
 * company and deletion dialogs only gather and gate input, and the caller acts on the answer. The
 * logo dialog does work of its own: coroutines load the current logo, pick a picture and upload
 * it, sharing m_elegida, m_subiendo and m_url so that a late result doesn't undo a newer choice.
 */
#include "widgets/plataforma/dialogos_empresa.h"

#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/network_image.h"
#include "platform/ui/palette.h"
#include "platform/ui/spinner.h"
#include "services/empresa_service.h"
#include "services/plataforma/reglas_plataforma.h"
#include "services/service_text.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcDialogosEmpresa, "quenzar.plataforma.dialogos")

namespace {

QLabel *notaEmpresa(QWidget *parent, const QString &texto) {
    auto *label = new QLabel(texto, parent);
    label->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
    return label;
}

QLabel *encabezadoEmpresa(QWidget *parent, const QString &texto) {
    auto *label = new QLabel(texto, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QFrame *divisor(QWidget *parent) {
    auto *linea = new QFrame(parent);
    linea->setFrameShape(QFrame::HLine);
    linea->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return linea;
}

} // namespace

namespace DialogosPlataforma {

// Installs the dialog's top-level layout, so it runs once per dialog and before anything else is
// laid out in it. The title, check message and buttons sit directly in that layout; with
// desplazable only the body scrolls between them, so a long form never pushes the buttons out of
// reach. The returned pointers belong to the dialog's object tree, not to the caller.
Marco marco(QDialog *dialogo, const QString &titulo, int ancho, bool desplazable) {
    // A name set by the caller beforehand is kept, which is why the constructors here call
    // setObjectName before marco.
    if (dialogo->objectName().isEmpty())
        dialogo->setObjectName(QStringLiteral("dialogoPlataforma"));
    Dialogs::applyCardLook(dialogo);
    dialogo->setWindowTitle(titulo);
    dialogo->setFixedWidth(ancho);
    auto *layout = new QVBoxLayout(dialogo);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    // A title from data (a company's name, a user's address) ends in "…" where the dialog's width cuts it.
    auto *cabeza = new ElidedLabel(dialogo);
    cabeza->setText(titulo);
    // cabeceraDeColor finds the title by this object name, so the two strings must stay equal.
    cabeza->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = cabeza->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    cabeza->setFont(f);
    layout->addWidget(cabeza);
    QWidget *contenido = dialogo;
    QVBoxLayout *cuerpo = nullptr;
    if (desplazable) {
        auto *scroll = new QScrollArea(dialogo);
        // The body widget follows the width of the scroll area, which is what allows the
        // horizontal bar to be switched off without cutting fields.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        contenido = new QWidget(scroll);
        contenido->setObjectName(QStringLiteral("cuerpoDialogo"));
        // The selector by object name keeps the white background on the body itself; a bare rule
        // would cascade to the fields and labels inside it.
        contenido->setStyleSheet(QStringLiteral("#cuerpoDialogo { background: white; }"));
        scroll->setWidget(contenido);
        cuerpo = new QVBoxLayout(contenido);
        // The 8 pixels on the right keep the fields clear of the vertical scroll bar.
        cuerpo->setContentsMargins(0, 0, 8, 0);
        // Stretch 1 gives the scrolling body the spare height, while title, message and buttons
        // keep their own.
        layout->addWidget(scroll, 1);
    } else {
        // This layout gets no widget of its own: addLayout places it in the dialog's layout, so
        // what goes into it becomes a child of the dialog.
        cuerpo = new QVBoxLayout;
        layout->addLayout(cuerpo);
    }
    cuerpo->setSpacing(6);
    // Placed between body and buttons, outside the scroll area, so a message shown here is visible
    // wherever the body is scrolled to.
    layout->addWidget(Dialogs::checkLabel(dialogo));
    auto *botones = new QHBoxLayout;
    // The leading stretch pushes the buttons that callers add later to the right edge.
    botones->addStretch();
    layout->addLayout(botones);
    return {dialogo, cuerpo, botones};
}

// Works on a dialog already built by marco: it needs the title label and the vertical layout made
// there, and leaves the dialog untouched when either is missing. The existing title label is moved
// into the bar rather than copied, so its text, bold font and object name carry over.
void cabeceraDeColor(QDialog *dialogo, const QColor &color, const QString &icono, bool conCerrar) {
    auto *cabeza = dialogo->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    auto *layout = qobject_cast<QVBoxLayout *>(dialogo->layout());
    if (!cabeza || !layout)
        return;
    auto *barra = new QFrame(dialogo);
    barra->setObjectName(QStringLiteral("cabeceraDialogo"));
    barra->setStyleSheet(QStringLiteral("#cabeceraDialogo { background: %1; border-radius: 8px; }").arg(color.name()));
    auto *fila = new QHBoxLayout(barra);
    fila->setContentsMargins(12, 8, 8, 8);
    auto *simbolo = new QLabel(barra);
    simbolo->setPixmap(Icons::crisp(icono, Qt::white, 22, dialogo->devicePixelRatioF()));
    fila->addWidget(simbolo);
    // The swap comes before the title changes parent. replaceWidget finds the title by its place
    // in the dialog's layout, and a widget loses that place when it leaves the dialog, so in the
    // other order the bar would never be inserted.
    layout->replaceWidget(cabeza, barra);
    cabeza->setParent(barra);
    cabeza->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Stretch 1 lets the title fill the bar between the icon and the close button, which therefore
    // sits at the right edge.
    fila->addWidget(cabeza, 1);
    if (conCerrar) {
        auto *cerrar = new QToolButton(barra);
        cerrar->setObjectName(QStringLiteral("botonCerrarDialogo"));
        cerrar->setIcon(Icons::icon(QStringLiteral("close"), Qt::white, 20));
        cerrar->setToolTip(QStringLiteral("Cerrar"));
        cerrar->setAccessibleName(QStringLiteral("Cerrar"));
        cerrar->setAutoRaise(true);
        cerrar->setCursor(Qt::PointingHandCursor);
        QObject::connect(cerrar, &QToolButton::clicked, dialogo, &QDialog::reject);
        fila->addWidget(cerrar);
    }
}

// Appends label, field and optional note to the layout in that order, then a 4 pixel gap that sets
// one group apart from the next. The parent must be the widget the layout belongs to;
// DialogoEmpresa takes it from the body layout for this reason.
QLineEdit *campo(QWidget *parent, QVBoxLayout *layout, const QString &etiqueta, const QString &textoNota) {
    auto *label = new QLabel(etiqueta, parent);
    layout->addWidget(label);
    auto *edit = new QLineEdit(parent);
    edit->setAccessibleName(etiqueta);
    edit->setMinimumHeight(34);
    label->setBuddy(edit);
    layout->addWidget(edit);
    if (!textoNota.isEmpty())
        layout->addWidget(notaEmpresa(parent, textoNota));
    layout->addSpacing(4);
    return edit;
}

// Builds on campo and adds a trailing action that switches the echo mode. The echo mode is the
// only record of whether the text is hidden; icon and property are derived from it after each
// switch.
QLineEdit *campoPassword(QWidget *parent, QVBoxLayout *layout, const QString &etiqueta, const QString &textoNota) {
    QLineEdit *edit = campo(parent, layout, etiqueta, textoNota);
    edit->setEchoMode(QLineEdit::Password);
    auto *ojo = new QAction(edit);
    ojo->setObjectName(QStringLiteral("passwordVisibility"));
    edit->addAction(ojo, QLineEdit::TrailingPosition);
    // Both pointers can be captured plainly: the action is a child of the field and the connection
    // below uses the field as its context, so neither outlives the other's use.
    auto actualizar = [edit, ojo] {
        // An open eye while the text is hidden, a crossed-out eye while it is shown.
        const bool oculto = edit->echoMode() == QLineEdit::Password;
        ojo->setIcon(
            Icons::icon(oculto ? QStringLiteral("eye") : QStringLiteral("eye_off"), QColor(0x60, 0x7D, 0x8B), 20));
        ojo->setProperty("showsOpenEye", oculto);
    };
    QObject::connect(ojo, &QAction::triggered, edit, [edit, actualizar] {
        edit->setEchoMode(edit->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
        actualizar();
    });
    // The first call gives the action its icon, which otherwise would appear only after the first
    // press.
    actualizar();
    return edit;
}

// The disabled rule is needed because the plain background rule applies in every state: without it
// a disabled button would keep its colour and look ready to press.
QPushButton *boton(QWidget *parent, const QString &texto, const QColor &color) {
    auto *b = new QPushButton(texto, parent);
    b->setMinimumHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; border: none; "
                                    "border-radius: 6px; padding: 0 16px; } QPushButton:disabled { background: "
                                    "#BDBDBD; }")
                         .arg(color.name()));
    return b;
}

QPushButton *botonPlano(QWidget *parent, const QString &texto) {
    auto *b = new QPushButton(texto, parent);
    b->setMinimumHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    return b;
}

} // namespace DialogosPlataforma

// Both modes share the contact fields and differ in the block after the divider. Pointers of the
// other mode's fields stay null, as the header initialises them, so code that uses m_slug, the
// m_admin fields or the new password fields must know the mode or test for null.
DialogoEmpresa::DialogoEmpresa(Modo modo, const QJsonObject &empresa, QWidget *parent)
    : QDialog(parent)
    , m_modo(modo) {
    setObjectName(modo == Modo::Crear ? QStringLiteral("dialogoCrearEmpresa") : QStringLiteral("dialogoEditarEmpresa"));
    const DialogosPlataforma::Marco m = DialogosPlataforma::marco(
        this,
        modo == Modo::Crear ? QStringLiteral("Crear Nueva Empresa")
                            : QStringLiteral("Editar: ") + ServiceText::ofColumn(empresa, "nombre"),
        520);
    // The body scrolls here, so this is the widget inside the scroll area. Fields parented to the
    // dialog instead would not start out in the widget that their layout manages.
    QWidget *c = m.cuerpo->parentWidget() ? m.cuerpo->parentWidget() : this;
    const bool crear = modo == Modo::Crear;
    m_nombre = DialogosPlataforma::campo(c, m.cuerpo, crear ? QStringLiteral("Nombre *") : QStringLiteral("Nombre"));
    if (crear)
        m_slug = DialogosPlataforma::campo(c, m.cuerpo, QStringLiteral("Slug *"), QStringLiteral("Ej: mi-empresa"));
    m_email = DialogosPlataforma::campo(c, m.cuerpo, QStringLiteral("Email"));
    m_telefono = DialogosPlataforma::campo(c, m.cuerpo, QStringLiteral("Teléfono"));
    m_logoUrl = DialogosPlataforma::campo(c, m.cuerpo, QStringLiteral("URL del Logo"));
    m.cuerpo->addWidget(new QLabel(QStringLiteral("Notas"), c));
    m_notas = new QPlainTextEdit(c);
    m_notas->setAccessibleName(QStringLiteral("Notas"));
    // Room for three lines of text plus 16 pixels for frame and margins: with a line spacing of 17
    // that is 17 * 3 + 16 = 67 pixels.
    m_notas->setFixedHeight(QFontMetrics(m_notas->font()).lineSpacing() * 3 + 16);
    m.cuerpo->addWidget(m_notas);
    m.cuerpo->addSpacing(8);
    m.cuerpo->addWidget(divisor(c));
    if (crear) {
        m.cuerpo->addWidget(encabezadoEmpresa(c, QStringLiteral("Administrador de la Empresa")));
        m_adminEmail = DialogosPlataforma::campo(c, m.cuerpo, QStringLiteral("Email del Administrador *"),
                                                 QStringLiteral("Se usará para iniciar sesión"));
        m_adminPassword = DialogosPlataforma::campoPassword(
            c, m.cuerpo, QStringLiteral("Contraseña del Administrador *"), QStringLiteral("Mínimo 6 caracteres"));
        m_adminNombre = DialogosPlataforma::campo(c, m.cuerpo, QStringLiteral("Nombre del Administrador *"));
        // The slug follows every change of the name, also over one typed by hand.
        connect(m_nombre, &QLineEdit::textChanged, this,
                [this](const QString &nombre) { m_slug->setText(ReglasPlataforma::slugDesdeNombre(nombre)); });
    } else {
        m.cuerpo->addWidget(encabezadoEmpresa(c, QStringLiteral("Cambiar Contraseña del Administrador")));
        // The dialog opens before the administrator is known: this line says what the look-up found.
        m_estadoAdministrador = new QLabel(c);
        m_estadoAdministrador->setObjectName(QStringLiteral("estadoAdministrador"));
        m_estadoAdministrador->setWordWrap(true);
        m.cuerpo->addWidget(m_estadoAdministrador);
        // No value yet means the look-up is running, so the line starts with the searching text.
        // The label must exist by now, since setAdministrador does nothing without it.
        setAdministrador(std::nullopt);
        m_nuevaPassword =
            DialogosPlataforma::campoPassword(c, m.cuerpo, QStringLiteral("Nueva Contraseña"),
                                              QStringLiteral("Dejar vacío si no desea cambiar la contraseña"));
        m_repetirPassword = DialogosPlataforma::campoPassword(c, m.cuerpo, QStringLiteral("Repetir Contraseña"),
                                                              QStringLiteral("Confirme la nueva contraseña"));
        // Editing fills the fields from the company's row. The link from name to slug is made only
        // in creation, so setting the name here changes no other field.
        m_nombre->setText(ServiceText::ofColumn(empresa, "nombre"));
        m_email->setText(ServiceText::ofColumn(empresa, "email_contacto"));
        m_telefono->setText(ServiceText::ofColumn(empresa, "telefono"));
        m_logoUrl->setText(ServiceText::ofColumn(empresa, "logo_url"));
        m_notas->setPlainText(ServiceText::ofColumn(empresa, "notas"));
    }
    // Takes up leftover height at the end of the body, so the fields stay together at the top when
    // the dialog is taller than they need.
    m.cuerpo->addStretch();
    auto *cancelar = DialogosPlataforma::botonPlano(this, QStringLiteral("Cancelar"));
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    m_aceptar = crear ? DialogosPlataforma::boton(this, QStringLiteral("Crear Empresa"), Palette::kVerde600)
                      : DialogosPlataforma::boton(this, QStringLiteral("Guardar Cambios"), Palette::kNaranja600);
    Dialogs::setPrimary(m_aceptar);
    connect(m_aceptar, &QPushButton::clicked, this, [this] { submit(); });
    m.botones->addWidget(cancelar);
    m.botones->addWidget(m_aceptar);
    // marco has already fixed the width at 520, so in effect this sets the starting height.
    resize(520, 640);
}

// A field the current mode did not create is null and reads as an empty text, so one method serves
// both modes. Trimming covers the passwords too: " abc123 " is collected as "abc123". Nothing is
// checked here, not even that the two new passwords match.
CamposEmpresa DialogoEmpresa::collected() const {
    const auto de = [](const QLineEdit *campo) { return campo ? campo->text().trimmed() : QString(); };
    // The values are matched to CamposEmpresa by position. All its members are QString, so a
    // changed order here or in the struct still compiles and silently puts texts into the wrong
    // fields.
    return {de(m_nombre),        de(m_slug).toLower(), de(m_email),
            de(m_telefono),      de(m_logoUrl),        m_notas->toPlainText().trimmed(),
            de(m_adminEmail),    de(m_adminPassword),  de(m_adminNombre),
            de(m_nuevaPassword), de(m_repetirPassword)};
}

// Can be called repeatedly as the look-up advances, each call replacing text and colour. In
// creation there is no such label and the call has no effect.
void DialogoEmpresa::setAdministrador(const std::optional<AdministradorEmpresa> &administrador) {
    if (!m_estadoAdministrador)
        return;
    // These starting values stand for a look-up still running. A found administrator changes only
    // the text and keeps the grey; no administrator turns it orange and a failure red.
    QString texto = QStringLiteral("Buscando el administrador de la empresa...");
    QString color = QStringLiteral("#757575");
    if (administrador) {
        switch (administrador->estado) {
        case AdministradorEmpresa::Estado::Encontrado:
            texto = QStringLiteral("Administrador: ") + administrador->email;
            break;
        case AdministradorEmpresa::Estado::Ninguno:
            texto = QStringLiteral("Esta empresa no tiene usuario administrador: la contraseña no se puede cambiar.");
            color = QStringLiteral("#E65100");
            break;
        case AdministradorEmpresa::Estado::Fallo:
            texto = QStringLiteral("No se pudo buscar el administrador: ") + administrador->error;
            color = QStringLiteral("#C62828");
            break;
        }
    }
    m_estadoAdministrador->setText(texto);
    m_estadoAdministrador->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(color));
}

// Opens with the business icon, then starts loading the current logo if there is one. Saving stays
// disabled until an upload of this dialog yields an address, so the current logo alone can't be
// submitted.
DialogoLogo::DialogoLogo(const QString &tenantId, const QString &logoActual, QWidget *parent)
    : QDialog(parent)
    , m_tenantId(tenantId) {
    setObjectName(QStringLiteral("dialogoCambiarLogo"));
    const DialogosPlataforma::Marco m = DialogosPlataforma::marco(this, QStringLiteral("Cambiar Logo"), 360, false);
    m_seleccionar =
        DialogosPlataforma::boton(this, QStringLiteral("Seleccionar desde Galería"), QColor(0x19, 0x76, 0xD2));
    m_seleccionar->setIcon(Icons::icon(QStringLiteral("image"), Qt::white, 18));
    m.cuerpo->addWidget(m_seleccionar);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("vistaPreviaLogo"));
    // The same 120 pixels are passed to roundedCover wherever a picture is set, so the two sizes
    // must change together.
    m_preview->setFixedSize(120, 120);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background: #F5F5F5; border-radius: 12px;"));
    m.cuerpo->addWidget(m_preview, 0, Qt::AlignHCenter);
    // The spinner of a running upload and the upload's outcome take turns in one place under the preview, as tall
    // as the taller of them from the start: the dialog keeps its height while it works, and only a failure's
    // message (above the buttons) adds to it, until it goes.
    auto *pie = new QWidget(this);
    m_pie = new QStackedLayout(pie);
    m_pie->setContentsMargins(0, 0, 0, 0);
    // The pages go in in the order of the header's enum: empty 0, spinner 1, outcome 2.
    // setCurrentIndex is called with those constants, so a page inserted or moved here needs the
    // same change there.
    m_pie->addWidget(new QWidget(pie));
    auto *conSpinner = new QWidget(pie);
    auto *centro = new QHBoxLayout(conSpinner);
    centro->setContentsMargins(0, 0, 0, 0);
    centro->addWidget(new Spinner(conSpinner, 24), 0, Qt::AlignCenter);
    m_pie->addWidget(conSpinner);
    m_estado = new QLabel(pie);
    m_estado->setObjectName(QStringLiteral("estadoSubida"));
    m_estado->setAlignment(Qt::AlignCenter);
    m_estado->setStyleSheet(QStringLiteral("color: #2E7D32;"));
    m_pie->addWidget(m_estado);
    m.cuerpo->addWidget(pie);
    auto *cancelar = DialogosPlataforma::botonPlano(this, QStringLiteral("Cancelar"));
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    m_guardar = DialogosPlataforma::boton(this, QStringLiteral("Guardar"), Palette::kVerde600);
    m_guardar->setEnabled(false);
    m.botones->addWidget(cancelar);
    m.botones->addWidget(m_guardar);
    Dialogs::setPrimary(m_guardar);
    connect(m_seleccionar, &QPushButton::clicked, this, [this] { seleccionar(); });
    connect(m_guardar, &QPushButton::clicked, this, [this] {
        // Repeats at the click the rule that the enabled state expresses: an empty address is
        // never submitted.
        if (!m_url.isEmpty())
            submit();
    });

    // The icon goes in before the load starts, because the load finishes later and sets a picture
    // only on success.
    mostrarIcono();
    if (!logoActual.isEmpty())
        cargarLogoActual(logoActual);
}

// The address is taken by value on purpose: the coroutine resumes after the constructor has
// returned, when a reference to its argument could be dangling.
PageTask<> DialogoLogo::cargarLogoActual(QString url) {
    const NetworkImage imagen = co_await NetworkImage::load(QUrl(url));
    // A picture picked meanwhile stays; one that cannot be had leaves the business icon.
    if (imagen.ok() && !m_elegida)
        m_preview->setPixmap(roundedCover(imagen.pixmap, 120, 12, devicePixelRatioF()));
}

// One press runs from picking to the upload's outcome. Every way out after the first check emits
// seleccionTerminada once, so a listener can rely on it for a cancelled choice, a failed pick, and
// an upload that worked or failed.
PageTask<> DialogoLogo::seleccionar() {
    // A call during an upload ends silently; the running one emits the signal when it is done.
    if (m_subiendo)
        co_return;
    std::optional<QByteArray> bytes;
    try {
        // A picture from the gallery is decoded and encoded again (JPEG): what is stored is an image, whatever
        // the file held.
        bytes = co_await imagePicker().pickJpeg(this, ImageSource::Gallery,
                                                {.maxWidth = 800, .maxHeight = 800, .quality = 85});
    } catch (const std::exception &e) {
        // Log and dialog get different renderings of the same exception, one made for the log and
        // one for the user.
        Log::error(lcDialogosEmpresa(),
                   QStringLiteral("Error al seleccionar la imagen: %1").arg(ServiceText::forLog(e)));
        // Takes away the success line of an earlier upload, which would otherwise stand next to
        // the error message.
        m_pie->setCurrentIndex(kPieVacio);
        Dialogs::showCheck(this, QStringLiteral("Error al seleccionar la imagen: ") + ServiceText::forUser(e));
        Q_EMIT seleccionTerminada();
        co_return;
    }
    // No bytes and no exception means nothing was picked: preview, stored address and any earlier
    // outcome stay as they were.
    if (!bytes) {
        Q_EMIT seleccionTerminada();
        co_return;
    }
    // The preview changes before the upload starts, so the picked picture is visible while the
    // spinner runs.
    setImagen(*bytes);
    Dialogs::showCheck(this, {});
    setSubiendo(true);
    const EmpresaService::LogoSubido subido = co_await EmpresaService::subirLogo(m_tenantId, *bytes);
    // Must come before the outcome is shown: setSubiendo(false) switches the place under the
    // preview to its empty page, and called later it would hide the success line.
    setSubiendo(false);
    if (subido.ok()) {
        m_url = subido.url;
        m_guardar->setEnabled(true);
        m_estado->setText(QStringLiteral("Imagen subida exitosamente"));
        m_pie->setCurrentIndex(kPieEstado);
    } else {
        // An earlier upload of this dialog still stands: "Guardar" stores that one.
        Dialogs::showCheck(this, QStringLiteral("Error subiendo imagen: ") + subido.error);
    }
    Q_EMIT seleccionTerminada();
}

void DialogoLogo::mostrarIcono() {
    m_preview->setPixmap(Icons::crisp(QStringLiteral("business"), QColor(0x9E, 0x9E, 0x9E), 40, devicePixelRatioF()));
}

// m_elegida records whether the bytes could be decoded, not merely that something was picked.
// While it is true, cargarLogoActual discards its result, so a slow download of the old logo can't
// cover the picture just picked; with undecodable bytes the icon returns and the old logo may
// still appear.
void DialogoLogo::setImagen(const QByteArray &bytes) {
    QPixmap imagen;
    m_elegida = imagen.loadFromData(bytes);
    if (m_elegida)
        m_preview->setPixmap(roundedCover(imagen, 120, 12, devicePixelRatioF()));
    else
        mostrarIcono();
}

// Keeps flag, button and spinner in step, so m_subiendo should be changed only through here. Both
// directions replace the page under the preview, and thus also clear an earlier outcome.
void DialogoLogo::setSubiendo(bool subiendo) {
    m_subiendo = subiendo;
    m_seleccionar->setEnabled(!subiendo);
    m_seleccionar->setText(subiendo ? QStringLiteral("Subiendo...") : QStringLiteral("Seleccionar desde Galería"));
    m_pie->setCurrentIndex(subiendo ? kPieSpinner : kPieVacio);
}

// Only asks: accept() is the whole result, and the deletion itself is left to whoever opened the
// dialog. The delete button follows the typed text, compared with m_palabra.
DialogoEliminarEmpresa::DialogoEliminarEmpresa(const QJsonObject &empresa, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dialogoEliminarEmpresa"));
    const DialogosPlataforma::Marco m =
        DialogosPlataforma::marco(this, QStringLiteral("⚠️ Confirmar Eliminación"), 460, false);
    const QString nombre = ServiceText::ofColumn(empresa, "nombre");
    auto *pregunta = new QLabel(QStringLiteral("¿Eliminar la empresa \"%1\"?\n\nEsto eliminará Usuarios, Órdenes, "
                                               "Emisores, Destinatarios y Conversaciones asociadas.")
                                    .arg(nombre),
                                this);
    pregunta->setObjectName(QStringLiteral("preguntaEliminar"));
    pregunta->setWordWrap(true);
    // The 48 are the left and right margins of 24 that marco sets, leaving 460 - 48 = 412 pixels.
    pregunta->setFixedWidth(460 - 48); // wrapped at the dialog's width, so its height is measured there
    m.cuerpo->addWidget(pregunta);
    // A company without a slug is confirmed by its name. If both are empty, m_palabra is empty too
    // and the button never becomes enabled, since an untouched field would otherwise already
    // match.
    m_palabra = ServiceText::ofColumn(empresa, "slug").isEmpty() ? nombre : ServiceText::ofColumn(empresa, "slug");
    auto *instruccion =
        new QLabel(QStringLiteral("Para confirmar, escribe el slug de la empresa: %1").arg(m_palabra), this);
    instruccion->setWordWrap(true);
    instruccion->setFixedWidth(460 - 48);
    instruccion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m.cuerpo->addSpacing(8);
    m.cuerpo->addWidget(instruccion);
    m_confirmacion = new QLineEdit(this);
    m_confirmacion->setObjectName(QStringLiteral("confirmacionSlug"));
    m_confirmacion->setMinimumHeight(34);
    m.cuerpo->addWidget(m_confirmacion);
    auto *cancelar = DialogosPlataforma::botonPlano(this, QStringLiteral("Cancelar"));
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    m_eliminar = DialogosPlataforma::boton(this, QStringLiteral("Eliminar Permanentemente"), Palette::kRojo);
    m_eliminar->setEnabled(false);
    // The comparison is exact, with no trimming or change of case: for "mi-empresa", neither
    // "Mi-Empresa" nor "mi-empresa " enables the button. Each edit is checked anew, so altering a
    // matching text disables it again.
    connect(m_confirmacion, &QLineEdit::textChanged, this,
            [this](const QString &t) { m_eliminar->setEnabled(!m_palabra.isEmpty() && t == m_palabra); });
    connect(m_eliminar, &QPushButton::clicked, this, [this] {
        // The text is compared once more at the click, so accept() depends on the field's content
        // and not only on the button's state.
        if (m_confirmacion->text() == m_palabra && !m_palabra.isEmpty())
            accept();
    });
    Dialogs::setPrimary(m_eliminar);
    m.botones->addWidget(cancelar);
    m.botones->addWidget(m_eliminar);
}
