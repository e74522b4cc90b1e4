/*
 * Shows a courier's inbox in three tabs, for orders, payments and general notices, each with a
 * badge counting unread rows. The constructor builds the tabs, then the signed-in user is matched
 * to a row in usuarios, which decides the table, key column and tenant used by later queries. A
 * load reads the notices into three member lists and _redibujar rebuilds the widgets from them.
 * Clicking a row opens the order or a dialog, marks the notice as read and reloads, so the
 * database remains the source of what is shown.
 */
#include "screens/repartidor/notificaciones_repartidor_screen.h"

#include "models/orden.h"
#include "models/usuario.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "platform/ui/wrapped_rows.h"
#include "screens/panel/page_registry.h"
#include "services/service_text.h"
#include "widgets/barra_pagina.h"
#include "widgets/repartidor/adjunto_aviso.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCentro, "quenzar.courier.inbox")

namespace {

// Serves order states and payment labels alike, so both kinds of card share one set of colours.
// Any other value, the empty label included, gets the grey info symbol.
std::pair<QColor, QString> estilo(const QString &valor) {
    if (valor == QStringLiteral("ACEPTADO"))
        return {Palette::kVerde, QStringLiteral("check_circle")};
    if (valor == QStringLiteral("RECHAZADO") || valor == QStringLiteral("CANCELADA"))
        return {Palette::kRojoError, QStringLiteral("cancel")};
    if (valor == QStringLiteral("POR ENVIAR"))
        return {Palette::kNaranja, QStringLiteral("truck")};
    if (valor == QStringLiteral("EN TRANSITO"))
        return {Palette::kAzul500, QStringLiteral("truck")};
    return {Palette::kGrisTexto, QStringLiteral("info")};
}

// Turns a notice type into the word estilo knows, so PAGO_CANCELADO must come out as CANCELADA to
// get the red symbol. An unlisted type gives an empty text.
QString etiquetaPago(const QString &tipo) {
    if (tipo == QStringLiteral("PAGO_ACEPTADO"))
        return QStringLiteral("ACEPTADO");
    if (tipo == QStringLiteral("PAGO_RECHAZADO"))
        return QStringLiteral("RECHAZADO");
    if (tipo == QStringLiteral("PAGO_CANCELADO"))
        return QStringLiteral("CANCELADA");
    return {};
}

const QColor kIconoPestana(0x37, 0x47, 0x4F);
constexpr QSize kLienzoPestana(36, 24);

// A tab's symbol with its counter badge at the upper right: a white number on orange.
QIcon iconoConInsignia(const QString &icono, int cuenta) {
    // The pixmap has twice the logical size, 72 by 48 pixels for 36 by 24 units, which keeps it
    // sharp on dense screens. The coordinates below are in logical units.
    constexpr qreal dpr = 2.0;
    QPixmap lienzo(kLienzoPestana * dpr);
    lienzo.setDevicePixelRatio(dpr);
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(QRect(4, 4, 20, 20), Icons::crisp(icono, kIconoPestana, 20, dpr));
    if (cuenta > 0) {
        QFont f = p.font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        const QString numero = QString::number(cuenta);
        // The badge is at least 14 wide, a circle with its radius of 7, and widens with the number
        // plus 6 of padding.
        const int ancho = std::max(14, QFontMetrics(f).horizontalAdvance(numero) + 6);
        // The left edge is normally 14, but moves left when the badge would leave the canvas: a
        // width of 26 gives min(14, 36 - 26) = 10, so it ends exactly at 36.
        const QRectF insignia(std::min(14, kLienzoPestana.width() - ancho), 0, ancho, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::kNaranja);
        p.drawRoundedRect(insignia, 7, 7);
        p.setPen(Qt::white);
        p.drawText(insignia, Qt::AlignCenter, numero);
    }
    // Ends painting before the icon takes the pixmap, which the painter would otherwise still
    // hold.
    p.end();
    return QIcon(lienzo);
}

// A card's symbol; an unread one carries the orange dot at its upper right.
QIcon iconoDeTarjeta(const QString &icono, const QColor &color, bool leida) {
    constexpr qreal dpr = 2.0;
    QPixmap lienzo = Icons::crisp(icono, color, 36, dpr);
    if (!leida) {
        // The painter lives only in this block, so it has finished before the pixmap goes into the
        // icon.
        QPainter p(&lienzo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(Palette::kNaranja);
        // The dot spans 25 to 35 and its 1.5 outline adds 0.75 on each side, so it reaches 35.75
        // and still fits the 36-unit symbol.
        p.drawEllipse(QRectF(25, 1, 10, 10));
    }
    return QIcon(lienzo);
}

QWidget *vacio(const QString &icono, const QString &titulo, const QString &linea, QWidget *parent) {
    auto *w = new QWidget(parent);
    auto *v = new QVBoxLayout(w);
    auto *ic = new QLabel(w);
    ic->setPixmap(Icons::pixmap(icono, QColor(0xBD, 0xBD, 0xBD), 72));
    auto *t = new QLabel(titulo, w);
    t->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold; color: #757575;"));
    auto *l = new QLabel(linea, w);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    // This stretch and the one after the text share the spare height equally, which keeps the
    // block in the middle of the tab.
    v->addStretch();
    v->addWidget(ic, 0, Qt::AlignCenter);
    v->addWidget(t, 0, Qt::AlignCenter);
    v->addWidget(l);
    v->addStretch();
    return w;
}

} // namespace

NotificacionesRepartidorScreen::NotificacionesRepartidorScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("NotificacionesRepartidorScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#NotificacionesRepartidorScreen { background: #F5F5F5; }"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *bar = barraPagina(this, QStringLiteral("Notificaciones"));
    root->addWidget(bar);

    // Page 0 is the spinner and page 1 the tabs; _redibujar selects them by these numbers, so the
    // order of the two addWidget calls matters.
    m_cuerpo = new QStackedWidget(this);
    auto *spinnerHost = new QWidget(m_cuerpo);
    auto *sv = new QVBoxLayout(spinnerHost);
    sv->addWidget(new Spinner(spinnerHost), 0, Qt::AlignCenter);
    m_cuerpo->addWidget(spinnerHost);
    m_tabs = new QTabWidget(m_cuerpo);
    m_tabs->setObjectName(QStringLiteral("pestanas"));
    const struct {
        QString nombre, icono, vacioIcono, vacioTitulo, vacioLinea;
    } tabs[] = {
        {QStringLiteral("Órdenes"), QStringLiteral("truck"), QStringLiteral("truck"),
         QStringLiteral("No hay órdenes nuevas"), QStringLiteral("Las nuevas órdenes asignadas aparecerán aquí")},
        {QStringLiteral("Pagos"), QStringLiteral("credit_card"), QStringLiteral("credit_card"),
         QStringLiteral("No hay notificaciones de pagos"),
         QStringLiteral("Las notificaciones de pagos aceptados, rechazados o cancelados aparecerán aquí")},
        {QStringLiteral("General"), QStringLiteral("bell"), QStringLiteral("bell"),
         QStringLiteral("No hay notificaciones generales"),
         QStringLiteral("Las notificaciones push enviadas desde el administrador aparecerán aquí")},
    };
    // The index fixes the meaning of a tab everywhere in this class: 0 orders, 1 payments, 2
    // general. The array of lists in _redibujar and the counters in m_noLeidas follow the same
    // order.
    for (int i = 0; i < 3; ++i) {
        // Inside each tab, widget 0 is the list and widget 1 the empty notice. lista() and
        // _redibujar rely on that order.
        auto *pagina = new QStackedWidget(m_tabs);
        auto *lista = new QListWidget(pagina);
        lista->setObjectName(QStringLiteral("lista_") + tabs[i].nombre);
        lista->setSpacing(4);
        lista->setIconSize(QSize(36, 36));
        lista->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; }"
                                            " QListWidget::item { border-radius: 10px; padding: 10px; }"));
        WrappedRows::apply(lista, 10);
        // The row was stored on the item by _redibujar. It is handed on by value, because the
        // reload that follows a click clears the list and deletes the item.
        connect(lista, &QListWidget::itemClicked, this, [this, i](QListWidgetItem *item) {
            const QJsonObject row = item->data(Qt::UserRole).toJsonObject();
            if (i == 0)
                _abrirOrden(row);
            else
                _mostrarDetalleNotificacion(row, i == 1);
        });
        pagina->addWidget(lista);
        auto *v = vacio(tabs[i].vacioIcono, tabs[i].vacioTitulo, tabs[i].vacioLinea, pagina);
        v->setObjectName(QStringLiteral("vacio_") + tabs[i].nombre);
        pagina->addWidget(v);
        m_paginas << pagina;
        m_tabs->addTab(pagina, iconoConInsignia(tabs[i].icono, 0), tabs[i].nombre);
        // Keeps the symbol's name with the tab, so _redibujar can paint the icon again with a new
        // count. The tab has to exist first, hence after addTab.
        m_tabs->tabBar()->setTabData(i, tabs[i].icono);
    }
    m_tabs->setIconSize(kLienzoPestana);
    m_cuerpo->addWidget(m_tabs);
    root->addWidget(m_cuerpo, 1);
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            [this](AppLifecycleState s) { didChangeAppLifecycleState(s); });
    // Needs all three pages in m_paginas, so it can run only after the loop above.
    _redibujar();
    _obtenerRepartidorId();
}

// Valid for tabs 0 to 2 once the constructor has filled m_paginas.
QListWidget *NotificacionesRepartidorScreen::lista(int tab) const {
    return qobject_cast<QListWidget *>(m_paginas.at(tab)->widget(0));
}

// Collectors and couriers have separate notice tables, each with its own owner column. A query
// must take tabla() and clave() together, or it would filter on the other table's column.
QString NotificacionesRepartidorScreen::tabla() const {
    return m_esRecolector ? QStringLiteral("notificaciones_recolectores")
                          : QStringLiteral("notificaciones_repartidores");
}

QString NotificacionesRepartidorScreen::clave() const {
    return m_esRecolector ? QStringLiteral("recolector_id") : QStringLiteral("repartidor_id");
}

void NotificacionesRepartidorScreen::didChangeAppLifecycleState(AppLifecycleState state) {
    // Notices may have arrived while the app was in the background. Before the user row is found
    // there is nobody to query for, and the lookup starts the first load itself.
    if (state == AppLifecycleState::Resumed && m_repartidorId)
        _cargarNotificaciones();
}

// Finds the user's row by auth_id and, failing that, by email. It goes on to load the notices only
// when it has both an id and a name; otherwise it stops the spinner and leaves the lists as they
// are.
PageTask<> NotificacionesRepartidorScreen::_obtenerRepartidorId() {
    const std::optional<User> user = supabase().auth().currentUser();
    if (!user) {
        m_cargando = false;
        _redibujar();
        co_return;
    }
    std::optional<QString> nombre;
    try {
        const std::optional<QJsonObject> row = co_await supabase()
                                                   .from(QStringLiteral("usuarios"))
                                                   .select(QStringLiteral("id, nombre, tipo_repartidor, tenant_id"))
                                                   .eq(QStringLiteral("auth_id"), user->id)
                                                   .maybeSingle();
        if (row) {
            m_repartidorId = ServiceText::ofColumn(*row, "id");
            nombre = textoOpcional(row->value(QStringLiteral("nombre")));
            m_esRecolector = ServiceText::ofColumn(*row, "tipo_repartidor") == QStringLiteral("RECOLECTOR");
            m_tenantId = textoOpcional(row->value(QStringLiteral("tenant_id")));
        }
    } catch (const std::exception &e) {
        // A failed read is only logged, so control falls through to the lookup by email, just as
        // when no row was found.
        Log::warning(lcCentro(), QStringLiteral("Usuario no encontrado por auth_id: %1").arg(ServiceText::forLog(e)));
    }
    if (!m_repartidorId && !user->email.isEmpty()) {
        try {
            const std::optional<QJsonObject> row = co_await supabase()
                                                       .from(QStringLiteral("usuarios"))
                                                       .select(QStringLiteral("id, nombre, tenant_id"))
                                                       .eq(QStringLiteral("email"), user->email)
                                                       .maybeSingle();
            if (row) {
                m_repartidorId = ServiceText::ofColumn(*row, "id");
                nombre = textoOpcional(row->value(QStringLiteral("nombre")));
                m_tenantId = textoOpcional(row->value(QStringLiteral("tenant_id")));
            }
        } catch (const std::exception &e) {
            Log::warning(lcCentro(), QStringLiteral("Usuario no encontrado por email: %1").arg(ServiceText::forLog(e)));
        }
    }
    // The name is required as well as the id, because _cargarNotificaciones refuses to query while
    // m_nombreRepartidor is empty.
    if (m_repartidorId && nombre) {
        m_nombreRepartidor = nombre;
        co_await _cargarNotificaciones();
    } else {
        m_cargando = false;
        _redibujar();
    }
}

// Runs the three queries in turn, collecting into local variables, and replaces the member lists
// only at the end. The guard comes first because tabla(), clave() and the filters make sense only
// for a known user.
PageTask<> NotificacionesRepartidorScreen::_cargarNotificaciones() {
    if (!m_repartidorId || m_nombreRepartidor.value_or(QString()).isEmpty()) {
        m_cargando = false;
        _redibujar();
        co_return;
    }
    m_cargando = true;
    // Draws once with m_cargando set, which brings up the spinner while the queries wait.
    _redibujar();
    try {
        // Only unread order notices are asked for, so an order leaves this tab at the first reload
        // after it is marked. The payment and general queries have no such filter and keep read
        // notices in their tabs.
        const QJsonArray avisosOrden =
            co_await supabase()
                .from(tabla())
                .select(QStringLiteral("id, tipo, titulo, mensaje, created_at, leida, "
                                       "orden_id, numero_orden"))
                .eq(clave(), *m_repartidorId)
                .in(QStringLiteral("tipo"), QStringList{QStringLiteral("nueva_orden"), QStringLiteral("ORDEN_NUEVA")})
                .eq(QStringLiteral("leida"), false)
                .order(QStringLiteral("created_at"), false)
                .limit(100);
        QList<QJsonObject> ordenes;
        for (const QJsonValue &v : avisosOrden) {
            const QJsonObject aviso = v.toObject();
            const QString ordenId = ServiceText::ofColumn(aviso, "orden_id");
            // A notice without an order id has nothing to join. Without a tenant every notice is
            // passed over, as the order query must be limited to one, and the tab stays empty.
            if (ordenId.isEmpty() || !m_tenantId)
                continue;
            // Each notice costs one request, sent one after another, up to 100 of them. The inner
            // try limits a failure to its own order: it is logged and the loop goes on.
            try {
                const std::optional<QJsonObject> orden =
                    co_await supabase()
                        .from(QStringLiteral("ordenes"))
                        .select(QStringLiteral("id, numero_orden, descripcion, direccion_destino, provincia_destino, "
                                               "municipio_destino, estado, fecha_creacion, emisor_nombre, "
                                               "destinatario_nombre"))
                        .eq(QStringLiteral("id"), ordenId)
                        .eq(QStringLiteral("tenant_id"), *m_tenantId)
                        .maybeSingle();
                if (!orden)
                    continue;
                // The entry is the order's row with the notice's fields added under a prefix. Both
                // rows have an id, so without the prefix the notice would overwrite the id that
                // _abrirOrden uses to fetch the order.
                QJsonObject entrada = *orden;
                entrada.insert(QStringLiteral("notificacion_id"), aviso.value(QStringLiteral("id")));
                entrada.insert(QStringLiteral("notificacion_leida"), aviso.value(QStringLiteral("leida")));
                entrada.insert(QStringLiteral("notificacion_created_at"), aviso.value(QStringLiteral("created_at")));
                ordenes << entrada;
            } catch (const std::exception &e) {
                Log::warning(lcCentro(),
                             QStringLiteral("No se pudo leer la orden %1: %2").arg(ordenId, ServiceText::forLog(e)));
            }
        }
        const QJsonArray pagos = co_await supabase()
                                     .from(tabla())
                                     .select(QStringLiteral("id, tipo, titulo, mensaje, created_at, leida"))
                                     .eq(clave(), *m_repartidorId)
                                     .in(QStringLiteral("tipo"),
                                         QStringList{QStringLiteral("PAGO_ACEPTADO"), QStringLiteral("PAGO_RECHAZADO"),
                                                     QStringLiteral("PAGO_CANCELADO")})
                                     .order(QStringLiteral("created_at"), false)
                                     .limit(100);
        const QJsonArray generales =
            co_await supabase()
                .from(tabla())
                .select(QStringLiteral("id, tipo, titulo, mensaje, created_at, leida, ") + clave() +
                        QStringLiteral(", tiene_adjunto, tipo_adjunto, url_adjunto, archivo_url, archivo_nombre"))
                .eq(clave(), *m_repartidorId)
                .eq(QStringLiteral("tipo"), QStringLiteral("general"))
                .order(QStringLiteral("created_at"), false)
                .limit(100);
        // Nothing is awaited from here to the end of the block, so the three lists change
        // together. An error in any of the outer queries skips this part and the earlier lists
        // stay on screen.
        m_notificacionesOrdenes = ordenes;
        m_notificacionesPagos.clear();
        for (const QJsonValue &v : pagos)
            m_notificacionesPagos << v.toObject();
        m_notificacionesGenerales.clear();
        for (const QJsonValue &v : generales)
            m_notificacionesGenerales << v.toObject();
    } catch (const std::exception &e) {
        Log::error(lcCentro(), QStringLiteral("Error al cargar notificaciones: %1").arg(ServiceText::forLog(e)));
    }
    // Reached after success and failure alike, so the spinner ends either way. The counter
    // therefore counts finished attempts, not successful ones; a call stopped by the guard at the
    // top is not counted.
    m_cargando = false;
    ++m_cargasTerminadas;
    _redibujar();
}

// Rebuilds the three lists from the member lists, along with the unread counts, and is called
// after each change to m_cargando or the data. It asks the database for nothing.
void NotificacionesRepartidorScreen::_redibujar() {
    m_cuerpo->setCurrentIndex(m_cargando ? 0 : 1);
    const QDateTime now = appClock().now();
    const QList<QJsonObject> *listas[] = {&m_notificacionesOrdenes, &m_notificacionesPagos, &m_notificacionesGenerales};
    for (int i = 0; i < 3; ++i) {
        QListWidget *l = lista(i);
        // Deletes the old items, so no pointer to an item may be kept across a redraw.
        l->clear();
        int noLeidas = 0;
        for (const QJsonObject &row : *listas[i]) {
            auto *item = new QListWidgetItem(l);
            item->setData(Qt::UserRole, row);
            QString cuerpo;
            // Lines of the row held to a number of wrapped lines (0: whole), one per line of `cuerpo`.
            QVariantList lineas;
            QColor color;
            QString icono;
            bool leida;
            if (i == 0) {
                // In an order entry the read flag belongs to the notice and has the prefixed name
                // given to it on loading.
                leida = esVerdadero(row.value(QStringLiteral("notificacion_leida")));
                std::tie(color, icono) = estilo(ServiceText::ofColumn(row, "estado"));
                QStringList destino;
                for (const char *k : {"provincia_destino", "municipio_destino"})
                    if (!ServiceText::ofColumn(row, k).isEmpty())
                        destino << ServiceText::ofColumn(row, k);
                // From here on, cuerpo and lineas must grow in step, one number for each line of
                // text. An order with a destination ends with 0, 2, 0 and one without with 0, 0.
                cuerpo = tituloOrden(row);
                lineas << 0;
                if (!destino.isEmpty()) {
                    // simplified() folds any line break inside the place names, which would
                    // otherwise add a line without its number and shift the limits of those after
                    // it.
                    cuerpo += QStringLiteral("\n📍 ") + destino.join(QStringLiteral(", ")).simplified();
                    lineas << 2;
                }
                cuerpo += QStringLiteral("\n") + ServiceText::ofColumn(row, "estado") + QStringLiteral(" · ") +
                          formatearFecha(row.value(QStringLiteral("fecha_creacion")), now);
                lineas << 0;
            } else {
                leida = esVerdadero(row.value(QStringLiteral("leida")));
                // The label serves twice: estilo picks the colour by it, and it is added to the
                // last line of the card.
                const QString etiqueta = i == 1 ? etiquetaPago(ServiceText::ofColumn(row, "tipo")) : QString();
                std::tie(color, icono) =
                    i == 1 ? estilo(etiqueta) : std::pair(Palette::kNaranja, QStringLiteral("bell"));
                cuerpo =
                    ServiceText::ofColumn(
                        row, "titulo", i == 1 ? QStringLiteral("Notificación de pago") : QStringLiteral("Notificación"))
                        .simplified();
                lineas << 0;
                // The amount gets a line only if one was found. Such a card has title, amount,
                // message and date, so lineas holds 0, 0, 2, 0; without it the list is 0, 2, 0.
                if (i == 1 && !montoDeMensaje(ServiceText::ofColumn(row, "mensaje")).isEmpty()) {
                    cuerpo += QStringLiteral("\n") + montoDeMensaje(ServiceText::ofColumn(row, "mensaje"));
                    lineas << 0;
                }
                // Two lines at most, however long or however many lines it was written in; the dialog shows it whole.
                cuerpo += QStringLiteral("\n") + ServiceText::ofColumn(row, "mensaje").simplified() +
                          QStringLiteral("\n") + formatearFecha(row.value(QStringLiteral("created_at")), now);
                lineas << 2 << 0;
                // Joined to the date's line without a line break, so lineas needs no further
                // number.
                if (i == 1)
                    cuerpo += QStringLiteral(" · ") + etiqueta;
            }
            if (!leida)
                ++noLeidas;
            item->setText(cuerpo);
            item->setData(WrappedRows::kParagraphLinesRole, lineas);
            item->setIcon(iconoDeTarjeta(icono, color, leida));
            QFont f = l->font();
            f.setBold(!leida);
            item->setFont(f);
            item->setBackground(leida ? QColor(Qt::white) : QColor(0xE3, 0xF2, 0xFD));
        }
        // An empty list gives way to the notice built by vacio.
        m_paginas.at(i)->setCurrentIndex(listas[i]->isEmpty() ? 1 : 0);
        // Painting an icon is needed only when the number on it changes, so redraws with the same
        // count leave the tab alone.
        if (m_noLeidas[i] != noLeidas) {
            m_noLeidas[i] = noLeidas;
            m_tabs->setTabIcon(i, iconoConInsignia(m_tabs->tabBar()->tabData(i).toString(), noLeidas));
        }
    }
}

// Marks one notice as read, and only if it belongs to this user. Errors are logged and not passed
// on, so the callers carry on whether or not the mark was stored.
PageTask<> NotificacionesRepartidorScreen::_marcarLeida(QString id) {
    try {
        // The update asks for the ids of the rows it changed. An empty answer means that no row
        // matched, which would otherwise pass unnoticed because it is not an error.
        const QJsonArray rows = co_await supabase()
                                    .from(tabla())
                                    .update({{QStringLiteral("leida"), true}})
                                    .eq(QStringLiteral("id"), id)
                                    .eq(clave(), m_repartidorId.value_or(QString()))
                                    .select(QStringLiteral("id"));
        if (rows.isEmpty())
            Log::warning(lcCentro(), QStringLiteral("La notificación %1 no se marcó como leída").arg(id));
    } catch (const std::exception &e) {
        Log::warning(lcCentro(), QStringLiteral("No se pudo marcar la notificación: %1").arg(ServiceText::forLog(e)));
    }
}

// Marks the notice, reads the order in full, shows its page and then reloads. The entry is taken
// by value since it must last through all these waits.
PageTask<> NotificacionesRepartidorScreen::_abrirOrden(QJsonObject entrada) {
    const QString avisoId = ServiceText::ofColumn(entrada, "notificacion_id");
    if (!avisoId.isEmpty())
        co_await _marcarLeida(avisoId);
    try {
        // The entry holds only the columns the card needs and may be out of date, so the whole
        // order is read again, limited to the user's tenant.
        const QJsonObject row = co_await supabase()
                                    .from(QStringLiteral("ordenes"))
                                    .select(QStringLiteral("*"))
                                    .eq(QStringLiteral("id"), ServiceText::ofColumn(entrada, "id"))
                                    .eq(QStringLiteral("tenant_id"), m_tenantId.value_or(QString()))
                                    .single();
        const Orden orden = Orden::fromJson(row);
        Navigator *navigator = Navigator::of(this);
        if (!navigator)
            co_return;
        co_await navigator->push(PageRegistry::createDetalleOrden(orden));
    } catch (const std::exception &e) {
        SnackBar::show(this, QStringLiteral("Error al cargar la orden: ") + ServiceText::forUser(e), SnackKind::Error);
        co_return;
    }
    // Runs after the wait on the order's page, so the tab drops the notice just marked and picks
    // up a state changed in the meantime.
    co_await _cargarNotificaciones();
}

// Builds the dialog for a payment or general notice, waits for it to close and only then marks the
// notice as read.
PageTask<> NotificacionesRepartidorScreen::_mostrarDetalleNotificacion(QJsonObject row, bool pago) {
    const QString titulo = ServiceText::ofColumn(
        row, "titulo", pago ? QStringLiteral("Notificación de Pago") : QStringLiteral("Notificación"));
    auto *dialog = new MessageDialog(this, titulo, ServiceText::ofColumn(row, "mensaje"));
    dialog->setObjectName(pago ? QStringLiteral("detallePago") : QStringLiteral("detalleGeneral"));
    auto *layout = qobject_cast<QVBoxLayout *>(dialog->layout());
    auto *fecha = new QLabel(formatearFecha(row.value(QStringLiteral("created_at")), appClock().now()), dialog);
    fecha->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    // The date goes in at the message's own position, which pushes the message down by one. The
    // button below therefore asks for the index again: with the message at 1, the date takes 1,
    // the message moves to 2 and the button goes to 3.
    if (layout)
        layout->insertWidget(layout->indexOf(dialog->messageLabel()), fecha);
    // Only general notices can have an attachment; the payment query does not read these columns.
    const bool adjunto = !pago && esVerdadero(row.value(QStringLiteral("tiene_adjunto")));
    if (adjunto) {
        const QString tipo = ServiceText::ofColumn(row, "tipo_adjunto");
        const bool url = tipo == QStringLiteral("url");
        // Any other attachment type gets no button, and the dialog shows only its text.
        if (url || tipo == QStringLiteral("archivo")) {
            const QString direccion =
                url ? ServiceText::ofColumn(row, "url_adjunto") : ServiceText::ofColumn(row, "archivo_url");
            const QString error =
                url ? QStringLiteral("Error al abrir enlace: ") : QStringLiteral("Error al descargar archivo: ");
            auto *b = new QPushButton(url ? QStringLiteral("Ver Enlace")
                                          : QStringLiteral("Descargar ") +
                                                ServiceText::ofColumn(row, "archivo_nombre", QStringLiteral("Archivo")),
                                      dialog);
            b->setStyleSheet(QStringLiteral("QPushButton { background: #4CAF50; color: white; border: none;"
                                            " border-radius: 8px; padding: 8px; font-weight: bold; }"));
            // The texts are captured by copy because the click comes after this block's variables
            // are gone. With the dialog as context, the connection ends when the dialog does.
            connect(b, &QPushButton::clicked, dialog,
                    [dialog, direccion, error] { abrirAdjuntoAviso(dialog, direccion, error); });
            if (layout)
                layout->insertWidget(layout->indexOf(dialog->messageLabel()) + 1, b);
        }
    }
    dialog->addButton(pago || adjunto ? QStringLiteral("Cerrar") : QStringLiteral("Aceptar"), QDialog::Accepted, true);
    co_await Dialogs::openDismissible(dialog);
    const QString id = ServiceText::ofColumn(row, "id");
    // A notice already read, or one without an id, needs neither the update nor the reload.
    if (!esVerdadero(row.value(QStringLiteral("leida"))) && !id.isEmpty()) {
        co_await _marcarLeida(id);
        co_await _cargarNotificaciones();
    }
}

QString NotificacionesRepartidorScreen::montoDeMensaje(const QString &mensaje) {
    static const QRegularExpression patron(QStringLiteral("[\\$CUP]?([\\d,]+\\.?\\d*)"));
    const QRegularExpressionMatch m = patron.match(mensaje);
    if (!m.hasMatch())
        return {};
    // The currency comes from the whole message, not from the text beside the number: a dollar
    // sign or "USD" anywhere means dollars, and everything else is taken as CUP.
    if (mensaje.contains(QLatin1Char('$')) || mensaje.contains(QStringLiteral("USD")))
        return QStringLiteral("$") + m.captured(1) + QStringLiteral(" USD");
    return m.captured(1) + QStringLiteral(" CUP");
}

// Words the first line of an order card by the order's current state, not by the notice's type, so
// a notice of a new order reads differently once the order is in transit.
QString NotificacionesRepartidorScreen::tituloOrden(const QJsonObject &entrada) {
    const QString numero = ServiceText::ofColumn(entrada, "numero_orden", QStringLiteral("N/A"));
    const QString estado = ServiceText::ofColumn(entrada, "estado");
    if (estado == QStringLiteral("POR ENVIAR"))
        return QStringLiteral("Nueva orden asignada: #") + numero;
    if (estado == QStringLiteral("EN TRANSITO"))
        return QStringLiteral("Orden en tránsito: #") + numero;
    return QStringLiteral("Orden: #") + numero;
}

// Words a date relative to now, which is passed in so that all rows of one redraw are measured
// against the same moment. A value that is not a string, null included, or that does not parse
// gives a fixed text.
QString NotificacionesRepartidorScreen::formatearFecha(const QJsonValue &fecha, const QDateTime &now) {
    if (!fecha.isString())
        return QStringLiteral("Fecha no disponible");
    const QDateTime d = QDateTime::fromString(fecha.toString(), Qt::ISODateWithMs);
    if (!d.isValid())
        return QStringLiteral("Fecha no disponible");
    const qint64 secs = d.secsTo(now);
    // Whole periods of 24 hours, not calendar days. An event 30 hours old is 108000 / 86400 = 1
    // and reads "Ayer", while one from yesterday evening, 20 hours ago, gives 0 and reads "Hace 20
    // h".
    const qint64 dias = secs / 86400;
    if (dias != 0) {
        if (dias == 1)
            return QStringLiteral("Ayer");
        if (dias < 7)
            return QStringLiteral("Hace %1 días").arg(dias);
        // From seven days on the date itself is shown. A text without a zone is parsed as local
        // time and keeps its day; one with a zone is shown by its UTC day, so 23:30 at offset
        // -05:00 falls on the next date.
        const QDate dia = d.timeSpec() == Qt::LocalTime ? d.date() : d.toUTC().date();
        return QStringLiteral("%1/%2/%3").arg(dia.day()).arg(dia.month()).arg(dia.year());
    }
    // Less than a day is left here, and integer division drops the rest: 5400 seconds give "Hace 1
    // h", 150 give "Hace 2 min" and 45 give "Hace unos momentos".
    if (secs / 3600 != 0)
        return QStringLiteral("Hace %1 h").arg(secs / 3600);
    if (secs / 60 == 0)
        return QStringLiteral("Hace unos momentos");
    return QStringLiteral("Hace %1 min").arg(secs / 60);
}
