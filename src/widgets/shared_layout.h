#pragma once

#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/completion.h"
#include "platform/ui/page_task.h"

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcShell)

class CompanyAvatar;
class NotificacionPushDialog;
class QLabel;
class QScrollArea;
class RealtimeChannel;
class SidebarMenuItem;
struct PostgresChangePayload;

// The administrator shell: the frame around every page of company administrators and employees. A dark
// sidebar (product block, the twelve sections, sign-out), a header with the company's logo and name and the
// user's e-mail, and `child` below it. `currentRoute` selects the menu entry with that key; pages that frame
// themselves may pass a key that selects none ("crear_orden", "empleado_ordenes", "historial",
// "pagos_repartidores", "ajustes").
//
// Each shell loads its own user data, checks that the company is active, keeps the unread-chat and
// pending-payment badge counts live through its channels, and looks for broadcast notices to the company's
// staff 1500 ms after its user data. A section switch replaces the whole page, shell included, so all of this
// starts again; a shell closes its channels when it goes away. Only the shell on screen looks for notices: one
// under a page opened over it (a detail with its own shell) looks when it is shown again, so one notice never
// opens twice, stacked.
class SharedLayout : public QWidget {
    Q_OBJECT
public:
    struct MenuEntry {
        QString route;
        QString title;
        QString icon; // symbol name (assets/icons)
    };

    SharedLayout(QWidget *child, QString currentRoute, QWidget *parent = nullptr);
    ~SharedLayout() override;

    // The twelve sections, in menu order.
    static const QList<MenuEntry> &menuTable();
    // The sections only administrators may open.
    static bool isEmployeeBarredRoute(const QString &route);
    // The product logo of the sidebar from `assetPath`, or the orange square with a rider when the asset
    // cannot be loaded.
    static QPixmap productLogo(const QString &assetPath, qreal devicePixelRatio = 1.0);

    // How long after a change of a payment request the pending count reloads (ms); negative: no reload.
    static int demoraRecargaSolicitud(const PostgresChangePayload &payload);

    static inline const QString kMensajeRestringido =
        QStringLiteral("No tienes acceso a esta sección. Solo los administradores pueden acceder.");

    const QString &currentRoute() const { return m_currentRoute; }
    QWidget *child() const { return m_child; }
    SidebarMenuItem *menuItem(const QString &route) const;
    int mensajesNoLeidos() const { return m_mensajesNoLeidos; }
    int solicitudesPendientes() const { return m_solicitudesPendientes; }
    const std::optional<QString> &tenantId() const { return m_tenantId; }
    const std::optional<QString> &userRole() const { return m_userRole; }
    const std::optional<QString> &companyName() const { return m_companyName; }
    const std::optional<QString> &userEmail() const { return m_userEmail; }

    // True when the role is "EMPLEADO" and `route` is barred; false while the role is unknown.
    bool _isRouteRestrictedForEmployee(const QString &route) const;
    // Shows the page of `route` in place of every page of the window (see the rules in the source), once an open
    // settings page with unsaved changes has been answered.
    PageTask<> _navigateToScreen(QString route);
    // Opens the sign-out dialog, once an open settings page with unsaved changes has been answered.
    PageTask<> _logout();

Q_SIGNALS:
    // The header's user data is set (also after a failed read).
    void datosUsuarioCargados();
    // A reload of a badge count finished (the value may be unchanged).
    void mensajesNoLeidosCargados(int count);
    void solicitudesPendientesCargadas(int count);
    // A broadcast notice dialog was opened.
    void notificacionPushMostrada(const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *buildHeader();
    // Scrolls the menu where the shell before this one had it, then as little as brings the chosen entry into
    // view (a new shell's menu started at its top, and below 800 px the chosen entry was out of sight).
    void mostrarEntradaElegida();
    void refreshMenu();
    void refreshHeader();
    void showRestrictedMessage();

    // Whether this shell's page was opened over another page of the window (a detail over its list).
    bool abiertaSobreOtra() const;
    // Asks the open settings page about its unsaved changes (save, undo or stay); false: the user stays.
    PageTask<bool> puedeDejarAjustes();
    PageTask<> _loadUserData();
    PageTask<> _verificarEstadoEmpresa();
    PageTask<> _cargarMensajesNoLeidos();
    PageTask<> _cargarSolicitudesPagoPendientes();
    void _suscribirseANotificaciones();
    void _suscribirseANotificacionesPagos();
    void onSolicitudPagoCambiada(const PostgresChangePayload &payload);
    void _suscribirseANotificacionesPush();
    PageTask<> _verificarNotificacionesPush();
    // The notice check when this shell is on screen; otherwise once it is shown again.
    void verificarAvisosAlMostrarse();
    // The look asked for while another ran or a notice was open, once.
    void buscarAvisoSiSePidio();
    void _mostrarModalNotificacionPush(const QString &id, const QString &titulo, const QString &mensaje,
                                       const QJsonObject &notificacion);
    void cerrarSesionConfirmada(class QDialog *dialog);
    void setUserData(std::optional<QString> email, std::optional<QString> companyName, std::optional<QString> logoUrl);
    void closeChannel(QPointer<RealtimeChannel> &channel);

    // State, in the order the shell keeps it.
    std::optional<QString> m_userEmail;
    std::optional<QString> m_companyName;
    std::optional<QString> m_logoUrl;
    int m_mensajesNoLeidos = 0;
    bool m_contandoMensajes = false;
    bool m_contarOtraVez = false;
    int m_solicitudesPendientes = 0;
    QPointer<RealtimeChannel> m_canalMensajes;
    QPointer<RealtimeChannel> m_canalPagos;
    QPointer<RealtimeChannel> m_canalPush;
    bool m_avisosPendientes = false;
    bool m_buscandoAviso = false;      // a look for notices is on its way
    bool m_buscarAvisoOtraVez = false; // another look was asked for meanwhile
    QPointer<NotificacionPushDialog> m_avisoAbierto;
    std::optional<QString> m_userRole;
    std::optional<QString> m_tenantId;

    QString m_currentRoute;
    QWidget *m_child;
    QList<SidebarMenuItem *> m_menuItems;
    QScrollArea *m_menu = nullptr;
    int m_menuDesplazado = 0;  // where the menu stood in the shell this one replaced
    bool m_menuMovido = false; // the user scrolled this menu himself: it stays where he left it
    CompanyAvatar *m_avatar = nullptr;
    QLabel *m_companyLabel = nullptr;
    QLabel *m_emailLabel = nullptr;
    // Completed once the user data (and with it the role) is set, or given up.
    Completion<bool> m_datosUsuario;
};
