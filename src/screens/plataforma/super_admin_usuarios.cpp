// The users area of the console and its other dialogs: a company's users, the administrator's password, the
// push broadcast and the company's telephone line.
#include "models/usuario.h"
#include "screens/plataforma/super_admin_dashboard_screen.h"

#include "platform/clock.h"
#include "platform/file_picker.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/cuentas_service.h"
#include "services/lectura_paginada.h"
#include "services/plataforma/escritura_por_clave.h"
#include "services/plataforma/reglas_plataforma.h"
#include "services/service_text.h"
#include "widgets/plataforma/dialogos_consola.h"
#include "widgets/plataforma/dialogos_empresa.h"
#include "widgets/plataforma/empresas_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

Q_DECLARE_LOGGING_CATEGORY(lcPlataforma)

namespace {

// The users of a role in the ticked companies (every company when none is ticked). Hundreds of ticked companies
// would outgrow the address of one read: they are read in groups, or, when every listed company is ticked, all at
// once without a filter, keeping only the listed companies' users.
QCoro::Task<QJsonArray> usuariosConRol(QString rol, QString columnas, QStringList empresas, bool todasMarcadas) {
    // Builds a fresh query on each call, since the readers below call it again for further groups
    // or pages. A null grupo means no company filter.
    const auto consulta = [rol, columnas](const QStringList *grupo) {
        PostgrestFilterBuilder c =
            supabase().from(QStringLiteral("usuarios")).select(columnas).eq(QStringLiteral("rol"), rol);
        if (grupo)
            c.in(QStringLiteral("tenant_id"), *grupo);
        // A fixed order on id gives consecutive requests the same sequence, so a read split into
        // pages neither repeats nor skips rows because of ordering.
        return c.order(QStringLiteral("id"), true);
    };
    // With 3 of 40 companies ticked the filtered branch runs. With all 40 ticked, or none, the
    // read goes without a filter, and only the all-ticked case is sifted afterwards.
    if (!empresas.isEmpty() && !todasMarcadas)
        co_return co_await leerPorGrupos([consulta](const QStringList &grupo) { return consulta(&grupo); }, empresas);
    const QJsonArray filas = co_await leerEnPaginas([consulta] { return consulta(nullptr); });
    if (empresas.isEmpty())
        co_return filas;
    // A set keeps the check on each user cheap however long the company list is. A user whose
    // tenant_id is null reads as an empty string and so matches no real company id.
    const QSet<QString> marcadas(empresas.cbegin(), empresas.cend());
    QJsonArray listadas;
    for (const QJsonValue &fila : filas) {
        if (marcadas.contains(fila.toObject().value(QLatin1String("tenant_id")).toString()))
            listadas.append(fila);
    }
    co_return listadas;
}

// Shared by the edit and the delete of a user. Both look the row up by auth_id because
// _cargarUsuarios selects that column and not id, so the rows held in m_usuarios carry no id.
const QString kUsuarios = QStringLiteral("usuarios");
const QString kAuthId = QStringLiteral("auth_id");
const QString kSinCuenta = QStringLiteral("el usuario no tiene cuenta de acceso");

// Text of one table cell. A null or missing column shows "-", while a column holding an empty
// string stays blank, so the two can be told apart on screen.
QString celda(const QJsonObject &fila, const char *columna) {
    const QString t = ServiceText::ofValue(fila.value(QLatin1String(columna)));
    return fila.value(QLatin1String(columna)).isNull() || fila.value(QLatin1String(columna)).isUndefined()
               ? QStringLiteral("-")
               : t;
}

// Flat icon button for the actions column. It has no text of its own, so the tooltip doubles as
// the accessible name that screen readers announce.
QToolButton *botonIcono(QWidget *parent, const QString &icono, const QColor &color, const QString &tooltip) {
    auto *b = new QToolButton(parent);
    b->setIcon(Icons::icon(icono, color, 20));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// One broadcast notice for one recipient; a refused call is logged and counts as not created.
QCoro::Task<bool> insertarAviso(QJsonObject args, QJsonObject usuario, bool esRepartidor) {
    // args is a copy taken by value, so filling in the recipient here leaves the caller's base
    // arguments untouched for the next user.
    args.insert(QStringLiteral("p_tenant_id"), usuario.value(QLatin1String("tenant_id")));
    // For staff the argument is sent as an explicit null instead of being left out, so the call
    // has the same set of names for both kinds of recipient.
    args.insert(QStringLiteral("p_repartidor_id"),
                esRepartidor ? usuario.value(QLatin1String("id")) : QJsonValue(QJsonValue::Null));
    try {
        co_await supabase().rpc(QStringLiteral("insertar_notificacion_push"), args);
        co_return true;
    } catch (const std::exception &e) {
        Log::warning(lcPlataforma(), QStringLiteral("Notificación no creada para %1: %2")
                                         .arg(usuario.value(QLatin1String("id")).toString(), ServiceText::forLog(e)));
        co_return false;
    }
}

} // namespace

// Builds the company selector, the reload button and a stack of three pages. It loads nothing
// itself: actualizarSelectorEmpresa fills the selector, and a choice or a click on reload starts
// _cargarUsuarios.
QWidget *SuperAdminDashboardScreen::_buildUsuariosContent() {
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("areaUsuarios"));
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(20, 16, 20, 16);
    auto *cabecera = new QHBoxLayout;
    auto *empresa = new QLabel(QStringLiteral("Empresa:"), area);
    empresa->setStyleSheet(QStringLiteral("font-weight: bold;"));
    cabecera->addWidget(empresa);
    m_selectorEmpresa = new QComboBox(area);
    m_selectorEmpresa->setObjectName(QStringLiteral("selectorEmpresa"));
    m_selectorEmpresa->setPlaceholderText(QStringLiteral("Seleccionar empresa"));
    m_selectorEmpresa->setMinimumWidth(280);
    cabecera->addWidget(m_selectorEmpresa);
    auto *recargar = new QPushButton(Icons::icon(QStringLiteral("refresh"), QColor(0x42, 0x42, 0x42), 18),
                                     QStringLiteral("Recargar"), area);
    recargar->setObjectName(QStringLiteral("botonRecargarUsuarios"));
    cabecera->addWidget(recargar);
    cabecera->addStretch();
    layout->addLayout(cabecera);
    // activated fires when the user picks an item, even the one already chosen, and not when code
    // moves the index, so refilling the selector does not start a load.
    connect(m_selectorEmpresa, &QComboBox::activated, this, [this](int i) {
        const QString id = m_selectorEmpresa->itemData(i).toString();
        m_empresaSeleccionada = id;
        _cargarUsuarios(id);
    });
    // Without an argument the load uses the company already selected, and does nothing while none
    // has been chosen.
    connect(recargar, &QPushButton::clicked, this, [this] { _cargarUsuarios(); });

    // The order in which pages are added matters, because mostrarUsuarios switches by number: 0 is
    // the wait, 1 the empty notice, 2 the table. A new page belongs at the end, or those numbers
    // must change too.
    m_cajaUsuarios = new QStackedWidget(area);
    auto *espera = new QWidget(m_cajaUsuarios);
    auto *esperaLayout = new QVBoxLayout(espera);
    esperaLayout->addWidget(new Spinner(espera), 0, Qt::AlignCenter);
    m_cajaUsuarios->addWidget(espera);
    auto *vacia = new QLabel(QStringLiteral("No hay usuarios en esta empresa"), m_cajaUsuarios);
    vacia->setObjectName(QStringLiteral("sinUsuarios"));
    vacia->setAlignment(Qt::AlignCenter);
    vacia->setStyleSheet(QStringLiteral("color: #757575; font-size: 15px;"));
    m_cajaUsuarios->addWidget(vacia);
    m_tablaUsuarios = new TableClearOfButton(0, 4, m_cajaUsuarios);
    m_tablaUsuarios->setObjectName(QStringLiteral("tablaUsuarios"));
    m_tablaUsuarios->setHorizontalHeaderLabels(
        {QStringLiteral("Nombre"), QStringLiteral("Email"), QStringLiteral("Rol"), QStringLiteral("Acciones")});
    m_tablaUsuarios->verticalHeader()->hide();
    m_tablaUsuarios->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tablaUsuarios->setSelectionMode(QAbstractItemView::NoSelection);
    m_tablaUsuarios->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tablaUsuarios->horizontalHeader()->setStretchLastSection(true);
    m_tablaUsuarios->setStyleSheet(QStringLiteral("QTableWidget { background: white; border: 1px solid #E0E0E0; "
                                                  "border-radius: 8px; }"));
    m_cajaUsuarios->addWidget(m_tablaUsuarios);
    m_cajaUsuarios->setCurrentIndex(1);
    layout->addWidget(m_cajaUsuarios, 1);
    return area;
}

// Refills the selector from the model and restores the choice by company id, not by position,
// since positions shift when companies are added, removed or reordered.
void SuperAdminDashboardScreen::actualizarSelectorEmpresa() {
    // clear() and the first addItem() both move the current index. Blocking signals hides those
    // passing states from listeners until the function returns.
    const QSignalBlocker bloqueo(m_selectorEmpresa);
    m_selectorEmpresa->clear();
    for (const QJsonObject &e : m_modelo->empresas()) {
        const QString nombre = ServiceText::ofColumn(e, "nombre");
        m_selectorEmpresa->addItem(nombre.isEmpty() ? QStringLiteral("Empresa") : nombre,
                                   ServiceText::ofColumn(e, "id"));
    }
    // A selected company that left the list (deleted) shows no item; loads still use its id.
    m_selectorEmpresa->setCurrentIndex(m_empresaSeleccionada ? m_selectorEmpresa->findData(*m_empresaSeleccionada)
                                                             : -1);
}

// Loads the users of the given company, or of the selected one when none is given, and shows them.
// It passes through mostrarUsuarios twice: first for the wait, then for the result.
PageTask<> SuperAdminDashboardScreen::_cargarUsuarios(std::optional<QString> tenantId) {
    const std::optional<QString> empresaId = tenantId ? tenantId : m_empresaSeleccionada;
    if (!empresaId || empresaId->isEmpty())
        co_return;
    // Numbers this load so that a late reply can be recognised. If company A starts load 1 and
    // company B starts load 2 before A answers, A resumes with carga 1 against a counter of 2 and
    // stops.
    const quint64 carga = ++m_cargaUsuarios;
    m_cargandoUsuarios = true;
    // The old rows go before the read starts, so a failed load ends on the empty page and not on
    // the users of the previous company.
    m_usuarios.clear();
    mostrarUsuarios();
    QString error;
    QJsonArray filas;
    try {
        const QString id = *empresaId;
        // Names can repeat, so id breaks the ties; without it, users with equal names could change
        // places between two pages. The lambda holds its own copy of the id because it is called
        // again for later pages.
        filas = co_await leerEnPaginas([id] {
            return supabase()
                .from(QStringLiteral("usuarios"))
                .select(QStringLiteral("auth_id, email, nombre, rol, tenant_id"))
                .eq(QStringLiteral("tenant_id"), id)
                .order(QStringLiteral("nombre"), true)
                .order(QStringLiteral("id"), true);
        });
    } catch (const std::exception &e) {
        // The text is kept until after the check on the load number, so the failure of a
        // superseded load shows no message.
        error = ServiceText::forUser(e);
    }
    // The reply of a company no longer chosen is dropped.
    if (carga != m_cargaUsuarios)
        co_return;
    // Cleared only by the latest load. A superseded one reaching this point would take the spinner
    // away while the newer read is still running.
    m_cargandoUsuarios = false;
    if (error.isEmpty())
        m_usuarios = filasDe(filas);
    mostrarUsuarios();
    if (!error.isEmpty())
        _mostrarMensaje(QStringLiteral("Error al cargar usuarios: ") + error);
    // Sent after success and after failure alike, but not for a superseded load nor when there was
    // no company to load.
    emit usuariosCargados();
}

// Brings the stack in line with m_cargandoUsuarios and m_usuarios. It reads nothing from the
// server, so whoever changes either member has to call it afterwards.
void SuperAdminDashboardScreen::mostrarUsuarios() {
    if (m_cargandoUsuarios) {
        m_cajaUsuarios->setCurrentIndex(0);
        return;
    }
    // Dropping to zero rows discards the old items together with their button widgets, so no
    // button from an earlier list survives into the new one.
    m_tablaUsuarios->setRowCount(0);
    if (m_usuarios.isEmpty()) {
        m_cajaUsuarios->setCurrentIndex(1);
        return;
    }
    m_tablaUsuarios->setRowCount(int(m_usuarios.size()));
    for (int i = 0; i < m_usuarios.size(); ++i) {
        // Each button's handler captures this copy of the row, so it acts on the user it was drawn
        // for even after m_usuarios has been cleared or reloaded.
        const QJsonObject usuario = m_usuarios[i];
        m_tablaUsuarios->setItem(i, 0, new QTableWidgetItem(celda(usuario, "nombre")));
        m_tablaUsuarios->setItem(i, 1, new QTableWidgetItem(celda(usuario, "email")));
        m_tablaUsuarios->setItem(i, 2, new QTableWidgetItem(celda(usuario, "rol")));
        auto *acciones = new QWidget(m_tablaUsuarios);
        auto *fila = new QHBoxLayout(acciones);
        fila->setContentsMargins(4, 0, 4, 0);
        QToolButton *editar =
            botonIcono(acciones, QStringLiteral("edit"), Palette::kNaranja600, QStringLiteral("Editar"));
        QToolButton *reset = botonIcono(acciones, QStringLiteral("lock_reset"), QColor(0x42, 0x42, 0x42),
                                        QStringLiteral("Resetear contraseña (email)"));
        QToolButton *eliminar =
            botonIcono(acciones, QStringLiteral("delete"), Palette::kRojo, QStringLiteral("Eliminar de esta tabla"));
        fila->addWidget(editar);
        fila->addWidget(reset);
        fila->addWidget(eliminar);
        fila->addStretch();
        connect(editar, &QToolButton::clicked, this, [this, usuario] { _mostrarDialogoEditarUsuario(usuario); });
        connect(reset, &QToolButton::clicked, this,
                [this, usuario] { _resetearPassword(ServiceText::ofColumn(usuario, "email")); });
        connect(eliminar, &QToolButton::clicked, this, [this, usuario] { _eliminarUsuarioTabla(usuario); });
        // The table takes ownership of the widget and deletes it when its row goes, which is why
        // nothing here frees the buttons.
        m_tablaUsuarios->setCellWidget(i, 3, acciones);
    }
    m_tablaUsuarios->resizeColumnsToContents();
    m_cajaUsuarios->setCurrentIndex(2);
}

// Opens the user dialog with _guardarUsuario as its saving step. Only a completed save gets past
// the check below; closing the dialog leaves the table as it is, without a new read.
PageTask<> SuperAdminDashboardScreen::_mostrarDialogoEditarUsuario(QJsonObject usuario) {
    const auto guardado = co_await Dialogs::ask(
        new DialogoUsuario(usuario, this),
        [this, usuario](DatosUsuario datos) { return _guardarUsuario(datos, usuario); }, Dialogs::TapOutside::Closes);
    if (!guardado)
        co_return;
    terminarCon(QStringLiteral("Usuario actualizado"));
    // Called without a company, so it refreshes the one selected at this moment, which is the
    // table on screen.
    _cargarUsuarios();
}

// Saving step of the user dialog. It returns a text to show when the write fails, or nullopt when
// it is done; the other steps in this file answer in the same way.
PageTask<std::optional<QString>> SuperAdminDashboardScreen::_guardarUsuario(DatosUsuario datos, QJsonObject usuario) {
    // Only nombre and rol are written; the email and the company stay as they were. One text
    // covers a user without auth_id, the other a row that is gone or could not be changed.
    const Fallo fallo =
        co_await escribirPorClave({kUsuarios, kAuthId, ServiceText::ofColumn(usuario, "auth_id"),
                                   QJsonObject{{"nombre", datos.nombre}, {"rol", datos.rol}}, kSinCuenta,
                                   QStringLiteral("el usuario ya no existe o no se pudo modificar")});
    if (!fallo.isEmpty())
        co_return QStringLiteral("Error: ") + fallo.detalle;
    co_return std::nullopt;
}

PageTask<> SuperAdminDashboardScreen::_resetearPassword(QString email) {
    // A user without an email has nowhere to receive the link, so the click ends here with no
    // request and no message.
    if (email.trimmed().isEmpty())
        co_return;
    try {
        co_await supabase().auth().resetPasswordForEmail(email);
    } catch (const std::exception &e) {
        terminarCon(QStringLiteral("Error al solicitar restablecimiento: ") + ServiceText::forUser(e));
        co_return;
    }
    terminarCon(QStringLiteral("Se envió un enlace de restablecimiento a ") + email);
}

// Removes the user's row from the table after a confirmation. The access account itself stays, as
// the question tells the administrator.
PageTask<> SuperAdminDashboardScreen::_eliminarUsuarioTabla(QJsonObject usuario) {
    const bool si =
        co_await Dialogs::confirm(this, QStringLiteral("Eliminar Usuario"),
                                  QStringLiteral("¿Eliminar a %1 de la tabla usuarios? (No elimina el Auth)")
                                      .arg(ServiceText::ofColumn(usuario, "email")),
                                  QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), true);
    if (!si)
        co_return;
    // nullopt stands where _guardarUsuario passes the new column values: with nothing to write,
    // the same helper deletes the row with this key.
    const Fallo fallo =
        co_await escribirPorClave({kUsuarios, kAuthId, ServiceText::ofColumn(usuario, "auth_id"), std::nullopt,
                                   kSinCuenta, QStringLiteral("el usuario ya no existe o no se pudo eliminar")});
    if (!fallo.isEmpty()) {
        terminarCon(QStringLiteral("Error al eliminar: ") + fallo.detalle);
        co_return;
    }
    terminarCon(QStringLiteral("Usuario eliminado de la tabla"));
    _cargarUsuarios();
}

// ---- The administrator's password ----

PageTask<> SuperAdminDashboardScreen::_mostrarDialogoCambiarPassword(QJsonObject fila) {
    // The administrator's address, for the message: found by the step.
    auto email = std::make_shared<QString>();
    // The step runs as a separate coroutine, so the address travels through a shared pointer that
    // both hold. _cambiarPassword fills it just before reporting success, so it is set by the time
    // the message below reads it.
    const auto cambiada = co_await Dialogs::ask(
        new DialogoPassword(fila, this),
        [this, fila, email](DatosPassword datos) { return _cambiarPassword(datos, fila, email); },
        Dialogs::TapOutside::Closes);
    if (!cambiada)
        co_return;
    terminarCon(QStringLiteral("Contraseña actualizada exitosamente para ") + *email);
}

// Checks what was typed first, then finds the company's administrator, then changes the password.
// A mistake in the form is therefore answered without any request to the server.
PageTask<std::optional<QString>> SuperAdminDashboardScreen::_cambiarPassword(DatosPassword datos, QJsonObject fila,
                                                                             std::shared_ptr<QString> email) {
    const QString nueva = datos.nueva;
    if (nueva.isEmpty())
        co_return QStringLiteral("La contraseña no puede estar vacía");
    // Counts UTF-16 units: "12345" is turned down and "123456" goes through. An empty password was
    // already answered above with its own text.
    if (nueva.size() < 6)
        co_return QStringLiteral("La contraseña debe tener al menos 6 caracteres");
    if (nueva != datos.confirmacion)
        co_return QStringLiteral("Las contraseñas no coinciden");
    const QString tenantId = ServiceText::ofColumn(fila, "id");
    // Stays empty both when the company has no id and when no administrator row is found, and the
    // two cases end in the same message.
    std::optional<QJsonObject> admin;
    Fallo fallo;
    if (!tenantId.isEmpty()) {
        try {
            const QJsonArray filas = co_await supabase()
                                         .from(QStringLiteral("usuarios"))
                                         .select(QStringLiteral("id, auth_id, email"))
                                         .eq(QStringLiteral("tenant_id"), tenantId)
                                         .eq(QStringLiteral("rol"), Rol::Administrador)
                                         .limit(1);
            if (!filas.isEmpty())
                admin = filas.first().toObject();
        } catch (const std::exception &e) {
            fallo = Fallo::de(e);
        }
    }
    // Checked before admin, because a failed read also leaves admin empty and would otherwise be
    // reported as a company without an administrator.
    if (!fallo.isEmpty())
        co_return ReglasPlataforma::mensajeErrorContrasena(fallo);
    if (!admin)
        co_return QStringLiteral("No se encontró usuario administrador para esta empresa");
    if (!supabase().auth().currentUser())
        co_return QStringLiteral("No hay usuario autenticado");
    // The account service receives the id column of the usuarios row, not its auth_id, along with
    // the role used to find that row.
    const ResultadoCuenta r =
        co_await CuentasService::cambiarContrasena(ServiceText::ofColumn(*admin, "id"), nueva, Rol::Administrador);
    // The service reports failure in its result. Packing its two fields into a Fallo lets this
    // case share its wording function with the failed read above.
    if (!r.ok)
        co_return ReglasPlataforma::mensajeErrorContrasena({r.error, r.registro});
    *email = ServiceText::ofColumn(*admin, "email");
    co_return std::nullopt;
}

// ---- Broadcast ----

PageTask<> SuperAdminDashboardScreen::_mostrarDialogoEnviarPush() {
    auto *dialogo = new DialogoPush(m_modelo->empresas(), this);
    // The upload runs apart from the question below, and the dialog can be closed while a file is
    // being picked or sent. The guarded pointer turns null then, and _subirArchivo tests it after
    // each wait.
    QPointer<DialogoPush> ref(dialogo);
    connect(dialogo, &DialogoPush::seleccionarArchivoPulsado, this, [this, ref] { _subirArchivo(ref); });
    // Filled by _enviarPush with the summary of what was created, and read here only once the step
    // has succeeded.
    auto resumen = std::make_shared<QString>();
    const auto enviada = co_await Dialogs::ask(
        dialogo, [this, resumen](DatosPush datos) { return _enviarPush(datos, resumen); }, Dialogs::TapOutside::Closes);
    if (!enviada)
        co_return;
    terminarCon(*resumen);
}

// Picks a file, uploads it and hands its public address to the push dialog. Errors appear in the
// dialog while it is open and in a snack bar on the page once it has closed.
PageTask<> SuperAdminDashboardScreen::_subirArchivo(QPointer<DialogoPush> dialogo) {
    std::optional<PickedFile> archivo;
    try {
        archivo = co_await filePicker().pickFile(this);
    } catch (const std::exception &e) {
        const QString mensaje = QStringLiteral("Error al seleccionar archivo: ") + ServiceText::forUser(e);
        if (dialogo)
            Dialogs::showCheck(dialogo, mensaje);
        else
            SnackBar::show(this, mensaje, SnackKind::Error, 4s);
        co_return;
    }
    // Either the user picked nothing or the dialog closed meanwhile, so there is no notice to
    // attach a file to.
    if (!archivo || !dialogo)
        co_return;
    // The empty address with a "Subiendo" label is how _enviarPush recognises an upload in
    // progress and asks the user to wait, so the wording here and the test there must change
    // together.
    dialogo->setArchivo(QStringLiteral("Subiendo %1...").arg(archivo->name), {});
    // Keeps a second upload from starting on top of this one; the button comes back below on
    // success and on failure.
    dialogo->botonSeleccionarArchivo()->setEnabled(false);
    const QString objeto = ReglasPlataforma::nombreObjetoAdjunto(appClock().nowMsecsSinceEpoch(), archivo->name);
    const QString tipo = archivo->mimeType.isEmpty() ? QStringLiteral("application/octet-stream") : archivo->mimeType;
    QString url;
    Fallo error;
    // Remembers the case for later, because a coroutine cannot co_await inside a catch handler:
    // the second upload has to start after the try block has ended.
    bool sinBucket = false;
    try {
        co_await supabase()
            .storage()
            .from(QStringLiteral("adjuntos-notificaciones"))
            .upload(objeto, archivo->bytes, tipo);
        url = supabase().storage().from(QStringLiteral("adjuntos-notificaciones")).getPublicUrl(objeto);
    } catch (const StorageException &e) {
        error = Fallo::de(e);
        sinBucket = ReglasPlataforma::esBucketInexistente(e.status(), e.error() + u' ' + e.message());
    } catch (const std::exception &e) {
        error = Fallo::de(e);
    }
    if (sinBucket) {
        // The second place, used only where the first bucket does not exist.
        error = Fallo();
        // The same object name goes under a folder called like the missing bucket, so an object
        // named X is stored in empresas as adjuntos-notificaciones/X.
        const QString respaldo = QStringLiteral("adjuntos-notificaciones/") + objeto;
        try {
            co_await supabase().storage().from(QStringLiteral("empresas")).upload(respaldo, archivo->bytes, tipo);
            url = supabase().storage().from(QStringLiteral("empresas")).getPublicUrl(respaldo);
        } catch (const std::exception &e) {
            error = Fallo::de(e);
        }
    }
    // Tested again because the dialog may have closed during either upload. On failure the file is
    // forgotten, so the dialog does not keep the "Subiendo" label set above.
    if (dialogo) {
        dialogo->botonSeleccionarArchivo()->setEnabled(true);
        if (error.isEmpty())
            dialogo->setArchivo(archivo->name, url);
        else
            dialogo->olvidarArchivo();
    }
    if (error.isEmpty())
        SnackBar::show(this, QStringLiteral("✅ Archivo \"%1\" subido correctamente").arg(archivo->name),
                       SnackKind::Success, 2s);
    else if (dialogo)
        Dialogs::showCheck(dialogo, ReglasPlataforma::mensajeErrorSubida(error));
    else
        SnackBar::show(this, ReglasPlataforma::mensajeErrorSubida(error), SnackKind::Error, 5s);
    // Marks the end of an upload, whether it worked or not. The early returns above, for a failed
    // or cancelled pick, do not send it.
    emit operacionTerminada();
}

// Sending step of the push dialog: checks the form, confirms a broadcast to every company, then
// reads the recipients role by role and creates one notice for each.
PageTask<std::optional<QString>> SuperAdminDashboardScreen::_enviarPush(DatosPush d, std::shared_ptr<QString> resumen) {
    const QString titulo = d.titulo;
    const QString mensaje = d.mensaje;
    const bool adjunto = d.adjunto;
    const QString tipo = d.tipoAdjunto;
    const QString enlace = d.url;
    const bool repartidores = d.repartidores;
    const bool personal = d.personal;
    if (titulo.isEmpty() || mensaje.isEmpty())
        co_return QStringLiteral("Título y mensaje son obligatorios");
    if (adjunto && tipo == QLatin1String("url") && enlace.isEmpty())
        co_return QStringLiteral("⚠️ Debes ingresar una URL válida");
    if (adjunto && tipo == QLatin1String("archivo") && d.archivoUrl.isEmpty())
        co_return d.archivoEtiqueta.contains(QLatin1String("Subiendo"))
            ? QStringLiteral("⏳ Espera a que termine la subida del archivo")
            : QStringLiteral("⚠️ Debes seleccionar y subir un archivo primero");
    if (!repartidores && !personal)
        co_return QStringLiteral("⚠️ Debes seleccionar al menos un tipo de destinatario");
    const QStringList empresas = d.empresas;
    if (empresas.isEmpty()) {
        // No company ticked reaches every company's users: said before anything is sent.
        const bool todas = co_await Dialogs::confirm(
            this, QStringLiteral("Enviar a todas las empresas"),
            QStringLiteral("No marcaste ninguna empresa: la notificación llegará a los usuarios de todas las empresas. "
                           "¿Deseas continuar?"),
            QStringLiteral("Enviar a todas"), QStringLiteral("Cancelar"));
        if (!todas)
            co_return QString(); // stays open, nothing to mend
    }
    // The arguments common to all recipients. insertarAviso adds the company and the driver to its
    // own copy, and the attachment keys are present only when there is an attachment.
    QJsonObject base{{"p_titulo", titulo}, {"p_mensaje", mensaje}, {"p_tipo", "general"}, {"p_tiene_adjunto", adjunto}};
    if (adjunto) {
        base.insert(QStringLiteral("p_tipo_adjunto"), tipo);
        if (tipo == QLatin1String("url")) {
            base.insert(QStringLiteral("p_url_adjunto"), enlace);
        } else {
            base.insert(QStringLiteral("p_archivo_url"), d.archivoUrl);
            base.insert(QStringLiteral("p_archivo_nombre"), d.archivoEtiqueta);
        }
    }
    const bool todasMarcadas = d.todasMarcadas;
    const auto leer = [empresas, todasMarcadas](const QString &rol, const QString &columnas) {
        return usuariosConRol(rol, columnas, empresas, todasMarcadas);
    };
    // Counted apart because the summary reports drivers and staff separately. Only notices that
    // were really created add to them.
    int creadasRepartidores = 0;
    int creadasPersonal = 0;
    QString fallo;
    // Only a failed read ends the sending, since insertarAviso catches its own errors. If 12
    // driver notices exist when the staff read fails, those 12 remain and the step returns the
    // error, not a summary.
    try {
        if (repartidores) {
            const QJsonArray filas =
                co_await leer(QStringLiteral("REPARTIDOR"), QStringLiteral("id, nombre, tenant_id"));
            for (const QJsonValue &v : filas) {
                if (co_await insertarAviso(base, v.toObject(), true))
                    ++creadasRepartidores;
            }
        }
        if (personal) {
            // usuariosConRol matches a single role, so staff takes two reads, and the notices of
            // the first role are created before the second is read.
            for (const QString &rol : {QStringLiteral("ADMINISTRADOR"), QStringLiteral("EMPLEADO")}) {
                const QJsonArray filas = co_await leer(rol, QStringLiteral("id, nombre, tenant_id, email, rol"));
                for (const QJsonValue &v : filas) {
                    // A staff notice carries no driver id, so the company is the only thing that
                    // says where it goes; a user without one is skipped and not counted.
                    if (v.toObject().value(QLatin1String("tenant_id")).toString().isEmpty())
                        continue;
                    if (co_await insertarAviso(base, v.toObject(), false))
                        ++creadasPersonal;
                }
            }
        }
    } catch (const std::exception &e) {
        fallo = ServiceText::forUser(e);
    }
    if (!fallo.isEmpty())
        co_return QStringLiteral("Error al enviar notificación: ") + fallo;
    *resumen = ReglasPlataforma::resumenPush(repartidores, personal, creadasRepartidores, creadasPersonal);
    co_return std::nullopt;
}

// ---- Telephone line ----

PageTask<> SuperAdminDashboardScreen::_editarConfiguracionVoip(QJsonObject fila) {
    const auto guardada = co_await Dialogs::ask(
        new DialogoVoip(fila, this), [this, fila](DatosVoip datos) { return _guardarVoip(datos, fila); },
        Dialogs::TapOutside::Closes);
    if (!guardada)
        co_return;
    terminarCon(QStringLiteral("Configuración VoIP actualizada exitosamente para ") +
                ServiceText::ofColumn(fila, "nombre"));
    // Reads the companies again so that the list, and the dialog if it is opened once more, work
    // from the saved line and not from the old row.
    co_await _cargarTenants();
}

// Saving step of the telephone dialog. Both columns are written together on the company's row, so
// the number and its settings cannot end up saved one without the other.
PageTask<std::optional<QString>> SuperAdminDashboardScreen::_guardarVoip(DatosVoip datos, QJsonObject fila) {
    const Fallo fallo = co_await escribirPorClave(
        {QStringLiteral("tenants"), QStringLiteral("id"), ServiceText::ofColumn(fila, "id"),
         QJsonObject{{"voip_numero_asignado", datos.numero}, {"voip_configuracion", datos.configuracion}},
         QStringLiteral("la empresa no tiene id"), QStringLiteral("la empresa ya no existe o no se pudo modificar")});
    if (!fallo.isEmpty())
        co_return QStringLiteral("Error al actualizar la configuración: ") + fallo.detalle;
    co_return std::nullopt;
}
