#pragma once

#include "platform/completion.h"
#include "platform/ui/list_clear_of_button.h"
#include "platform/ui/page_task.h"
#include "platform/ui/table_clear_of_button.h"
#include "services/plataforma/administrador_empresa.h"
#include "widgets/plataforma/dialogos_consola.h"
#include "widgets/plataforma/dialogos_empresa.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class EmpresasModel;
class QButtonGroup;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class SidebarMenuItem;
class TarjetaEmpresaDelegate;

// The platform administrator's console and start page: its own frame (sidebar with the areas companies, users of
// one company and support desk; top bar; "Enviar Push"; sign-out) over every company. Each passing message, a
// success or a failure, is a plain bar (`_mostrarMensaje`).
class SuperAdminDashboardScreen : public QWidget {
    Q_OBJECT
public:
    enum class AdminMenu { empresas, usuarios, soporte };
    Q_ENUM(AdminMenu)

    explicit SuperAdminDashboardScreen(QWidget *parent = nullptr);
    ~SuperAdminDashboardScreen() override;

    AdminMenu area() const { return m_area; }
    bool cargandoEmpresas() const { return m_cargandoEmpresas; }
    const QList<QJsonObject> &empresas() const;
    EmpresasModel *modelo() const { return m_modelo; }
    ListClearOfButton *lista() const { return m_lista; }
    const std::optional<QString> &empresaSeleccionada() const { return m_empresaSeleccionada; }
    const QList<QJsonObject> &usuarios() const { return m_usuarios; }
    bool cargandoUsuarios() const { return m_cargandoUsuarios; }
    QPushButton *botonPush() const { return m_botonPush; }
    QComboBox *selectorEmpresa() const { return m_selectorEmpresa; }
    QTableWidget *tablaUsuarios() const { return m_tablaUsuarios; }
    // The widget the current area shows.
    QWidget *contenido() const;

    // Runs a card menu entry ("editar", "activar", "desactivar", "editar_voip", "cambiar_logo", "cambiar_password",
    // "ver_detalles", "eliminar") for the company `id` as loaded; any other value does nothing.
    void _handleMenuAction(const QString &valor, const QString &id);
    // The menu entries a company's card offers, in order: (value, label).
    static QList<std::pair<QString, QString>> entradasMenu(const QJsonObject &empresa);

Q_SIGNALS:
    // A companies load ended (whatever its outcome).
    void empresasCargadas();
    void usuariosCargados();
    // A write of the console (or its dialog's check) ended, whatever its outcome.
    void operacionTerminada();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Frame (10.101).
    QWidget *_buildSidebar();
    QWidget *_buildTopBar();
    void seleccionarArea(AdminMenu area);
    void mostrarArea();
    PageTask<> _cerrarSesion();
    void _mostrarMensaje(const QString &texto);
    // The end of a console operation: its message, then operacionTerminada.
    void terminarCon(const QString &mensaje);

    // Companies (10.102).
    QWidget *_buildEmpresasContent();
    PageTask<> _cargarTenants();
    void actualizarEmpresas();
    void _mostrarMenu(const QString &id, const QPoint &global);
    void _abrirUsuariosDe(const QString &id);
    void _mostrarDetallesTenant(QJsonObject empresa);
    std::optional<QJsonObject> empresa(const QString &id) const;
    PageTask<> cargarLogo(QString url);

    // Creation and editing. The steps of the dialogs (`_crearTenant`, `_guardarTenant`, ...) write what the dialog
    // collected and answer a refusal, which the dialog shows, or nothing when done.
    PageTask<> _mostrarDialogoCrearTenant();
    PageTask<std::optional<QString>> _crearTenant(CamposEmpresa datos);
    PageTask<> _mostrarDialogoEditarTenant(QJsonObject empresa);
    // Shows in the open edit dialog what the look-up of the administrator found.
    PageTask<> mostrarAdministrador(QPointer<DialogoEmpresa> dialogo, Completion<AdministradorEmpresa> administrador);
    PageTask<std::optional<QString>> _guardarTenant(CamposEmpresa datos, QJsonObject empresa,
                                                    Completion<AdministradorEmpresa> administrador,
                                                    std::shared_ptr<QString> sinCambiarContrasena);

    // Activation, deletion, logo.
    PageTask<> _toggleActivarTenant(QJsonObject empresa);
    PageTask<> _confirmarEliminarTenant(QJsonObject empresa);
    PageTask<> _mostrarDialogoCambiarLogo(QJsonObject empresa);
    PageTask<std::optional<QString>> _guardarLogo(QString tenantId, QString url);

    // Users and the other dialogs.
    QWidget *_buildUsuariosContent();
    PageTask<> _cargarUsuarios(std::optional<QString> tenantId = std::nullopt);
    void mostrarUsuarios();
    void actualizarSelectorEmpresa();
    PageTask<> _mostrarDialogoEditarUsuario(QJsonObject usuario);
    PageTask<std::optional<QString>> _guardarUsuario(DatosUsuario datos, QJsonObject usuario);
    PageTask<> _resetearPassword(QString email);
    PageTask<> _eliminarUsuarioTabla(QJsonObject usuario);
    PageTask<> _mostrarDialogoCambiarPassword(QJsonObject empresa);
    PageTask<std::optional<QString>> _cambiarPassword(DatosPassword datos, QJsonObject empresa,
                                                      std::shared_ptr<QString> email);
    PageTask<> _mostrarDialogoEnviarPush();
    PageTask<std::optional<QString>> _enviarPush(DatosPush datos, std::shared_ptr<QString> resumen);
    PageTask<> _subirArchivo(QPointer<class DialogoPush> dialogo);
    PageTask<> _editarConfiguracionVoip(QJsonObject empresa);
    PageTask<std::optional<QString>> _guardarVoip(DatosVoip datos, QJsonObject empresa);

    // State (shared by the areas).
    bool m_cargandoEmpresas = true;
    AdminMenu m_area = AdminMenu::empresas;
    std::optional<QString> m_empresaSeleccionada;
    QList<QJsonObject> m_usuarios;
    bool m_cargandoUsuarios = false;
    quint64 m_cargaEmpresas = 0; // the newest companies load; an older one that ends later is dropped
    quint64 m_cargaUsuarios = 0;

    // Frame.
    SidebarMenuItem *m_itemEmpresas;
    SidebarMenuItem *m_itemUsuarios;
    SidebarMenuItem *m_itemSoporte;
    QLabel *m_titulo;
    QStackedWidget *m_contenido;
    QWidget *m_espera;
    QWidget *m_soporte = nullptr;
    QPushButton *m_botonPush;

    // Companies area.
    QPointer<DialogoEmpresa> m_dialogoEdicion; // one edit dialog at a time
    QWidget *m_areaEmpresas;
    EmpresasModel *m_modelo;
    TarjetaEmpresaDelegate *m_delegado;
    ListClearOfButton *m_lista;
    QStackedWidget *m_cajaLista;
    QLabel *m_totalEmpresas;
    QLabel *m_totalActivas;
    QLabel *m_totalInactivas;
    QButtonGroup *m_chips;

    // Users area.
    QWidget *m_areaUsuarios;
    QComboBox *m_selectorEmpresa;
    QStackedWidget *m_cajaUsuarios;
    TableClearOfButton *m_tablaUsuarios;
};
