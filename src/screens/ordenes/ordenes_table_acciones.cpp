// The bulk actions of the orders table: the choice of an action and its value, and the four runs (state, courier
// or collector, delivery date, delete) over the selected orders.
#include "screens/ordenes/ordenes_table_screen.h"

#include "models/fecha_iso.h"
#include "models/orden_valores.h"
#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "screens/ordenes/ordenes_table_dialogos.h"
#include "services/configuracion_service.h"
#include "services/decision_orden.h"
#include "services/escritura_orden_service.h"
#include "services/notificacion_repartidor_service.h"
#include "services/ordenes/avisos_estado_service.h"
#include "services/ordenes/cambio_ajeno.h"
#include "services/service_text.h"
#include "widgets/ordenes/calendario_fecha_entrega.h"

#include <QLoggingCategory>
#include <QSet>

// Turns the ticked rows of the orders table into one backend write per order. Choosing an action
// stores it with its value in members, _ejecutarAccion checks both and narrows the selection, and
// the matching coroutine then handles the orders one after another behind a shared progress
// dialog. Each write carries the row as it stood when ticked (m_vistas), so an order changed since
// is left alone and listed instead. Runs must pair _empezarLote with _terminarLote, then reload
// the table, clear the selection and report, in that order. Since the page stays live during every
// wait, runs copy what they need before waiting.
Q_DECLARE_LOGGING_CATEGORY(lcOrdenesTabla)

OrdenesTableScreen::TiposSeleccion OrdenesTableScreen::_tiposSeleccion() const {
    // A set, so only the distinct types count: three shipments give size 1, two shipments and a
    // pickup give size 2.
    QSet<QString> tipos;
    // Taken once and kept until the method ends, because orden may point into this list.
    const QList<Orden> filtradas = _ordenesFiltradas();
    // The loaded orders are asked first and the filtered list second. An id found in neither adds
    // no type, so it can't make a selection count as mixed.
    for (const QString &id : m_modelo->seleccion()) {
        const Orden *orden = m_modelo->ordenPorId(id);
        if (!orden) {
            for (const Orden &o : filtradas) {
                if (o.id == id) {
                    orden = &o;
                    break;
                }
            }
        }
        if (orden)
            tipos.insert(orden->tipoEfectivo());
    }
    // With nothing ticked, or nothing found, the set is empty and both flags stay false: callers
    // then treat the selection as shipments.
    TiposSeleccion resultado;
    resultado.soloRecogidas = tipos.size() == 1 && tipos.contains(TipoOrden::Recogida);
    resultado.mezclada = tipos.size() > 1;
    return resultado;
}

// Splits the selection, in its own order, into the ids a run may change and the delivered orders
// it must leave out. With a, b and c ticked and b delivered, it returns a and c and puts "#" plus
// b's number in excluidas.
QStringList OrdenesTableScreen::_idsModificables(QStringList *excluidas) const {
    QStringList ids;
    QStringList fuera;
    const QList<Orden> &ordenes = m_modelo->ordenes();
    for (const QString &id : m_modelo->seleccion()) {
        const Orden *orden = m_modelo->ordenPorId(id);
        if (!orden && !ordenes.isEmpty())
            orden = &ordenes.first();
        if (orden && orden->estado == EstadoOrden::Entregado)
            fuera << QStringLiteral("#") + _numeroDe(id);
        else
            ids.append(id);
    }
    // The caller's list is replaced, not added to. Callers that don't report the excluded orders
    // pass nullptr.
    if (excluidas)
        *excluidas = fuera;
    return ids;
}

// The order number for messages. An order that is no longer loaded is named by its id, so a
// message can still point to it.
QString OrdenesTableScreen::_numeroDe(const QString &id) const {
    const Orden *orden = m_modelo->ordenPorId(id);
    return orden ? orden->numeroOrden : id;
}

// Brings m_vistas in line with the selection: one row per ticked order, as it was read when it was
// ticked. The runs hold their writes to these rows, so they must not follow later reloads.
void OrdenesTableScreen::_tomarVistas() {
    const QStringList &seleccion = m_modelo->seleccion();
    // erase returns the next iterator, so the loop advances in only one of the two branches.
    // Dropping unticked orders here means that an order ticked again later gets the row as read by
    // then.
    for (auto it = m_vistas.begin(); it != m_vistas.end();)
        it = m_modelo->estaSeleccionada(it.key()) ? std::next(it) : m_vistas.erase(it);
    // A row already held is not replaced by a newer one from m_leidas; otherwise a reload would
    // pass another user's change off as something this user had seen. An id without a read row
    // gets no entry, and the runs handle that case.
    for (const QString &id : seleccion)
        if (!m_vistas.contains(id) && m_leidas.contains(id))
            m_vistas.insert(id, m_leidas.value(id));
}

// The entry for one order that a run left unchanged. Without a current row to compare (conFila
// false) it is the number alone, since comparing with an empty object would report differences
// that nobody made.
QString OrdenesTableScreen::_noHecha(const QString &id, const QJsonObject &vista, const QJsonObject &ahora,
                                     bool conFila) const {
    if (!conFila)
        return QStringLiteral("#") + _numeroDe(id);
    return _noHechaDesde(id, vista, ahora);
}

// Adds in brackets what CambioAjeno finds different between the row as ticked and the row as it
// stands: "#1042 (...)". When it finds nothing to name, only the number remains.
QString OrdenesTableScreen::_noHechaDesde(const QString &id, const QJsonObject &leida, const QJsonObject &ahora) const {
    const QString numero = QStringLiteral("#") + _numeroDe(id);
    const QString que = CambioAjeno::que(leida, ahora);
    return que.isEmpty() ? numero : numero + QStringLiteral(" (") + que + QStringLiteral(")");
}

// The text starts with a line break because callers append it to their result message. An empty
// list gives an empty string, so it can be appended without a check.
QString OrdenesTableScreen::_informeNoHechas(const QStringList &ordenes) {
    if (ordenes.isEmpty())
        return {};
    return QStringLiteral("\n⚠️ %1 orden(es) no se modificaron porque otro usuario las cambió o eliminó: %2")
        .arg(ordenes.size())
        .arg(ordenes.join(QStringLiteral(", ")));
}

// ---------------------------------------------------------------------------------------------------------------
// Choosing the action and its value

void OrdenesTableScreen::_seleccionarAccion(const QString &accion) {
    // The selector's task is not awaited: this returns while a dialog may still be open, and the
    // choice arrives later through the members.
    _abrirSelector(accion);
}

// Takes the action by value because a coroutine outlives the call that started it: a reference
// could dangle after the first wait.
PageTask<> OrdenesTableScreen::_abrirSelector(QString accion) {
    // Deleting is the one action allowed on a mix of shipments and pickups. The refusal comes
    // before any member is touched, so the action and value chosen earlier stay in force. With
    // nothing ticked the check is skipped and an action can be chosen first.
    if (!m_modelo->seleccion().isEmpty() && accion != AccionEliminar && _tiposSeleccion().mezclada) {
        co_await _mostrarDialogoTiposMezclados();
        co_return;
    }
    // The action is stored before its value is asked for, and all three values are dropped, so a
    // value picked for an earlier action can't be run with this one. If the user then closes the
    // selector, the action stays without a value and _ejecutarAccion asks for it.
    m_accionSeleccionada = accion;
    m_fechaSeleccionada.reset();
    m_estadoSeleccionado.reset();
    m_personaSeleccionada.reset();
    _actualizarBarraAcciones();
    if (accion == AccionFecha)
        co_await _mostrarSelectorFecha();
    else if (accion == AccionEstado)
        co_await _mostrarSelectorEstado();
    else if (accion == AccionRepartidor || accion == AccionRecolector)
        co_await _mostrarSelectorRepartidor();
}

// Only informs: the dialog's result is not used, and the caller ends after it.
PageTask<> OrdenesTableScreen::_mostrarDialogoTiposMezclados() {
    co_await Dialogs::open(OrdenesTablaDialogos::tiposMezclados(this));
}

PageTask<> OrdenesTableScreen::_mostrarSelectorFecha() {
    // One reading of the clock serves all the limits, so they agree: from now to 365 days ahead,
    // opening on the chosen date or, without one, on this time tomorrow (24 * 3600 = 86400
    // seconds).
    const QDateTime ahora = appClock().now();
    const bool recogidas = _tiposSeleccion().soloRecogidas;
    const std::optional<QDateTime> dia = co_await mostrarCalendarioFechaEntrega(
        this, ahora, m_fechaSeleccionada.value_or(ahora.addSecs(24 * 3600)), ahora.addDays(365), m_tenantId,
        recogidas ? QStringLiteral("Seleccionar Fecha de Recogida") : QStringLiteral("Seleccionar Fecha de Entrega"));
    // A calendar closed without a date changes nothing.
    if (!dia)
        co_return;
    m_fechaSeleccionada = *dia;
    _actualizarBarraAcciones();
}

PageTask<> OrdenesTableScreen::_mostrarSelectorEstado() {
    // Checked here as well as in _abrirSelector, because this selector depends on there being a
    // single type: soloRecogidas decides what the dialog is told.
    const TiposSeleccion tipos = _tiposSeleccion();
    if (tipos.mezclada) {
        _mostrarMensaje(
            QStringLiteral("⚠️ No puedes editar en masa órdenes de diferentes tipos (envío y recogida). "
                           "Por favor, selecciona solo órdenes del mismo tipo."));
        co_return;
    }
    // Starts false for an empty selection; the loop alone would leave it true with no order to
    // back it. One order that isn't collected at a branch, or isn't loaded, is enough to make it
    // false.
    bool todasEnSucursal = !m_modelo->seleccion().isEmpty();
    for (const QString &id : m_modelo->seleccion()) {
        const Orden *orden = m_modelo->ordenPorId(id);
        if (!orden || !orden->recogerEnSucursal) {
            todasEnSucursal = false;
            break;
        }
    }
    const std::optional<QString> estado =
        co_await Dialogs::ask(new SelectorEstadoDialog(tipos.soloRecogidas, todasEnSucursal, this));
    if (!estado)
        co_return;
    m_estadoSeleccionado = *estado;
    _actualizarBarraAcciones();
}

// Fills m_repartidores for the selector. Without a company or when the read fails, the list keeps
// what it held, so the selector may open with the couriers of an earlier load.
PageTask<> OrdenesTableScreen::_cargarRepartidoresParaSelector() {
    if (!m_tenantId)
        co_return;
    try {
        // The null test is needed besides the equality: in SQL a null tipo_repartidor equals
        // nothing, so users without a subtype would drop out of the list.
        const QJsonArray filas = co_await supabase()
                                     .from(QStringLiteral("usuarios"))
                                     .select(QStringLiteral("id, nombre, email, rol, foto_perfil, tipo_repartidor"))
                                     .eq(QStringLiteral("tenant_id"), *m_tenantId)
                                     .eq(QStringLiteral("rol"), Rol::Repartidor)
                                     .or_({Condition::isNull(QStringLiteral("tipo_repartidor")),
                                           Condition::eq(QStringLiteral("tipo_repartidor"), Rol::Repartidor)});
        m_repartidores = filas;
    } catch (const std::exception &e) {
        // Only logged. The caller gets no sign of the failure and goes on with the list it has.
        Log::error(lcOrdenesTabla(), QStringLiteral("Error al cargar repartidores: %1").arg(ServiceText::forLog(e)));
    }
}

// Offers collectors or couriers according to the type of the ticked orders, not the action's name,
// and stores the chosen person's name, which is also what the run writes to the order.
PageTask<> OrdenesTableScreen::_mostrarSelectorRepartidor() {
    const bool recolectores = _tiposSeleccion().soloRecogidas;
    QJsonArray personas;
    if (recolectores) {
        // For collectors a missing company or a failed read ends the selector with a message:
        // their list is local and has no earlier load to fall back on, unlike the couriers' in
        // m_repartidores.
        if (!m_tenantId) {
            _mostrarMensaje(QStringLiteral("Error: No se pudo obtener el ID de la empresa"));
            co_return;
        }
        try {
            personas = co_await supabase()
                           .from(QStringLiteral("usuarios"))
                           .select(QStringLiteral("id, nombre, email, rol, foto_perfil, tipo_repartidor"))
                           .eq(QStringLiteral("tenant_id"), *m_tenantId)
                           .eq(QStringLiteral("rol"), Rol::Repartidor)
                           .eq(QStringLiteral("tipo_repartidor"), QStringLiteral("RECOLECTOR"));
        } catch (const std::exception &e) {
            _mostrarMensaje(QStringLiteral("Error al cargar recolectores: ") + ServiceText::forUser(e));
            co_return;
        }
    } else {
        co_await _cargarRepartidoresParaSelector();
        personas = m_repartidores;
    }
    const std::optional<QJsonObject> persona =
        co_await Dialogs::ask(new SelectorPersonaDialog(recolectores, personas, this));
    if (!persona)
        co_return;
    // A name that isn't a string counts as no choice, and _ejecutarAccion will ask for a person.
    // An empty string does count as a choice: the run writes it and notifies nobody.
    const QJsonValue nombre = persona->value(QLatin1String("nombre"));
    m_personaSeleccionada = nombre.isString() ? std::optional<QString>(nombre.toString()) : std::nullopt;
    _actualizarBarraAcciones();
}

// ---------------------------------------------------------------------------------------------------------------
// Running the action

void OrdenesTableScreen::_ejecutarAccion() {
    // Starts the run for the chosen action. The runs dereference m_fechaSeleccionada,
    // m_estadoSeleccionado and m_personaSeleccionada without a test of their own, so the checks in
    // this method are their precondition.
    if (m_modelo->seleccion().isEmpty() || !m_accionSeleccionada) {
        _mostrarMensaje(QStringLiteral("Por favor selecciona órdenes y una acción"));
        return;
    }
    QStringList excluidas;
    const QStringList ids = _idsModificables(&excluidas);
    // The excluded orders are named even though the run goes on with the rest, because narrowing
    // the selection below takes them out of it.
    if (!excluidas.isEmpty())
        _mostrarError(QStringLiteral("⚠️ %1 orden(es) entregada(s) fueron excluidas de la acción: %2")
                          .arg(excluidas.size())
                          .arg(excluidas.join(QStringLiteral(", "))));
    if (ids.isEmpty()) {
        _mostrarError(QStringLiteral("No hay órdenes seleccionadas que se puedan modificar"));
        return;
    }
    // The narrowed selection goes back to the model before the types are worked out and a run
    // starts. The delete run depends on this: it takes the selection as it is and doesn't filter
    // delivered orders itself.
    m_modelo->setSeleccion(ids);
    const QString accion = *m_accionSeleccionada;
    const bool soloRecogidas = _tiposSeleccion().soloRecogidas;
    // Deleting needs no value, so it starts at once; its confirmation is asked inside the run. No
    // run is awaited here.
    if (accion == AccionEliminar) {
        _eliminarOrdenesSeleccionadas();
    } else if (accion == AccionFecha) {
        if (!m_fechaSeleccionada)
            _mostrarMensaje(soloRecogidas ? QStringLiteral("Por favor selecciona una fecha de recogida")
                                          : QStringLiteral("Por favor selecciona una fecha de entrega"));
        else
            _cambiarFechaEntrega();
    } else if (accion == AccionEstado) {
        if (!m_estadoSeleccionado)
            _mostrarMensaje(QStringLiteral("Por favor selecciona un estado"));
        else
            _cambiarEstadoOrdenes();
    } else if (accion == AccionRepartidor || accion == AccionRecolector) {
        if (!m_personaSeleccionada)
            _mostrarMensaje(accion == AccionRepartidor ? QStringLiteral("Por favor selecciona un repartidor")
                                                       : QStringLiteral("Por favor selecciona un recolector"));
        else
            _cambiarRepartidor();
    }
}

// Opens a batch. Each call needs one _terminarLote, or m_lotesEnCurso never returns to zero and
// the progress dialog and the echo counts are never cleared.
void OrdenesTableScreen::_empezarLote(const QString &texto, int total) {
    ++m_lotesEnCurso;
    // A batch that starts while the dialog is up takes it over with its own text and total instead
    // of opening a second one.
    if (!m_progreso) {
        m_progreso = ProgressDialog::showOver(this, texto);
        m_progreso->setObjectName(QStringLiteral("progresoLote"));
    }
    m_progreso->setText(texto);
    m_progreso->setProgress(0, total);
    Q_EMIT progresoLote(0, total);
}

// hechas counts the orders dealt with, including those skipped or refused, so the bar can reach
// its end even if nothing was written.
void OrdenesTableScreen::_avanzarLote(int hechas, int total) {
    // The signal goes out before the dialog is tested, so listeners follow the progress even when
    // there is no dialog.
    Q_EMIT progresoLote(hechas, total);
    if (!m_progreso)
        return;
    m_progreso->setText(QStringLiteral("Procesando órdenes: %1 de %2").arg(hechas).arg(total));
    m_progreso->setProgress(hechas, total);
}

void OrdenesTableScreen::_terminarLote() {
    // Held at zero, so an unmatched call can't make the count negative and keep the next batch
    // from being seen as the last.
    m_lotesEnCurso = std::max(0, m_lotesEnCurso - 1);
    // Only the last open batch closes the dialog: with two running, the first to end takes the
    // count from 2 to 1 and leaves it up.
    if (m_lotesEnCurso == 0) {
        m_cargaTrasLote = false;
        if (m_progreso)
            m_progreso->finish();
        // Echoes that never came (a lost event) must not swallow later changes of those orders.
        ClockTimer::singleShot(std::chrono::seconds(15), this, [this] {
            // Tested again when the timer fires, because a batch may have started within those 15
            // seconds and still be waiting for its echoes. Its own end sets another timer.
            if (m_lotesEnCurso == 0)
                m_ecos.clear();
        });
    }
}

// Takes back one expected echo of an order whose write changed nothing. A count of 2 becomes 1 and
// stays; a count of 1 becomes 0 and its entry goes. An id without an entry is ignored.
void OrdenesTableScreen::_quitarEco(const QString &id) {
    if (auto eco = m_ecos.find(id); eco != m_ecos.end() && --eco.value() <= 0)
        m_ecos.erase(eco);
}

// Resets the page after a run that went through. The flags say which value the run used up; the
// selection and the action are cleared in every case, so the same run can't be repeated by
// accident.
void OrdenesTableScreen::_limpiarTrasLote(bool fecha, bool estado, bool persona) {
    m_modelo->setSeleccion({});
    m_todasSeleccionadas = false;
    m_accionSeleccionada.reset();
    if (fecha)
        m_fechaSeleccionada.reset();
    if (estado)
        m_estadoSeleccionado.reset();
    if (persona)
        m_personaSeleccionada.reset();
    // Both refreshes come after the resets because they are to show the cleared state.
    _actualizarFiltros();
    _actualizarBarraAcciones();
}

PageTask<bool> OrdenesTableScreen::_mostrarConfirmacionEntregado() {
    const int codigo = co_await Dialogs::open(OrdenesTablaDialogos::confirmacionEntregado(this));
    // Closing the dialog in any way other than accepting it counts as a no.
    co_return codigo == QDialog::Accepted;
}

PageTask<> OrdenesTableScreen::_cambiarEstadoOrdenes() {
    // Copied now: the confirmation and the writes wait, and a new choice in the bar meanwhile
    // resets or replaces the member.
    const QString nuevoEstado = *m_estadoSeleccionado;
    const QString tenantId = m_tenantId.value_or(QString());
    QStringList excluidas;
    const QStringList ids = _idsModificables(&excluidas);
    if (!excluidas.isEmpty())
        _mostrarError(QStringLiteral("⚠️ %1 orden(es) entregada(s) no se pueden modificar: %2")
                          .arg(excluidas.size())
                          .arg(excluidas.join(QStringLiteral(", "))));
    if (ids.isEmpty()) {
        _mostrarError(QStringLiteral("No hay órdenes seleccionadas que se puedan modificar"));
        co_return;
    }
    // Asked before the batch opens, so a no leaves no progress dialog to close, writes nothing and
    // keeps the selection and the state as chosen.
    if (nuevoEstado == EstadoOrden::Entregado) {
        const bool seguir = co_await _mostrarConfirmacionEntregado();
        if (!seguir)
            co_return;
    }

    _empezarLote(QStringLiteral("Cambiando estado de las órdenes"), int(ids.size()));
    // What each order showed when it was ticked: the writes expect it. The table may load again under the question.
    const QHash<QString, QJsonObject> vistas = m_vistas;
    // The stored orders and their senders are read a hundred at a time before the writes (for the notices); each
    // write still applies only while the order holds what its row showed when it was ticked, so a change made
    // since is reported, not undone.
    QHash<QString, Orden> guardadas;
    // The raw rows are kept beside the parsed orders because the comparison in _noHecha works on
    // JSON columns.
    QHash<QString, QJsonObject> filas;
    QStringList emisores;
    // With 250 ids the reads start at 0, 100 and 200, and mid returns the remaining 50 for the
    // last. A failed read is logged and the others still go ahead; its orders are missing from
    // guardadas and end up in the list of those not done.
    for (qsizetype desde = 0; desde < ids.size(); desde += 100) {
        try {
            const QJsonArray leidas = co_await supabase()
                                          .from(QStringLiteral("ordenes"))
                                          .select(QStringLiteral("*"))
                                          .in(QStringLiteral("id"), ids.mid(desde, 100))
                                          .eq(QStringLiteral("tenant_id"), tenantId);
            for (const QJsonValue &v : leidas) {
                Orden orden = Orden::fromJson(v.toObject());
                emisores << orden.emisor;
                filas.insert(orden.id, v.toObject());
                guardadas.insert(orden.id, std::move(orden));
            }
        } catch (const std::exception &e) {
            Log::error(lcOrdenesTabla(),
                       QStringLiteral("Error leyendo las órdenes a cambiar: %1").arg(ServiceText::forLog(e)));
        }
    }
    // The senders' contacts are fetched once for the whole batch, before the loop, so that telling
    // a sender needs no further lookup for each order.
    const QHash<QString, AvisosEstadoService::Contacto> contactos =
        co_await AvisosEstadoService::contactosEmisores(emisores, tenantId);
    int contador = 0;
    QStringList noHechas;
    for (int i = 0; i < ids.size(); ++i) {
        const QString &id = ids.at(i);
        try {
            const auto encontrada = guardadas.constFind(id);
            if (encontrada == guardadas.cend()) {
                // Gone, in another company, or its read failed.
                Log::error(lcOrdenesTabla(), QStringLiteral("La orden %1 no se pudo leer").arg(id));
                noHechas << _noHecha(id, {}, {}, false);
                _avanzarLote(i + 1, int(ids.size()));
                continue;
            }
            // This reference stays valid across the waits below because guardadas is local and
            // isn't changed after the reads.
            const Orden &guardada = encontrada.value();
            const AvisosEstadoService::Contacto contacto = contactos.value(guardada.emisor);
            // The row as it was ticked; an order the table had not loaded then is judged by what was just read.
            const QJsonObject vista = vistas.value(id, filas.value(id));
            const QJsonObject valores{{QStringLiteral("estado"), nuevoEstado}};
            if (guardada.estado == EstadoOrden::Entregado) {
                // Delivered meanwhile: it takes no part in a bulk change.
                noHechas << _noHecha(id, vista, filas.value(id), true);
            } else if (guardada.estado == nuevoEstado) {
                // Already there: nothing to write and nothing to tell anyone.
                ++contador;
            } else {
                // Noted before the write: the change event can arrive while the coroutine still
                // waits for the answer. If the write turns out not to have applied, the note is
                // taken back.
                _anotarEco(id);
                const EscrituraOrden escrita = co_await EscrituraOrdenService::escribir(
                    id, tenantId, DecisionOrden::esperado(DecisionOrden::Escritura::Estado, vista, valores), valores);
                if (!escrita.escrita()) {
                    _quitarEco(id);
                    // Only a Movida result brings a current row to compare with, so only then does
                    // the entry say what changed.
                    noHechas << _noHecha(id, vista, escrita.fila,
                                         escrita.resultado == EscrituraOrden::Resultado::Movida);
                } else {
                    ++contador;
                    // The courier hears of the order only when it enters PorEnviar, has someone
                    // assigned and the company has courier notices switched on. estaAsignado must
                    // come first, since the optional is dereferenced below.
                    if (nuevoEstado == EstadoOrden::PorEnviar && RepartidorOrden::estaAsignado(guardada.repartidor)) {
                        const bool avisar = co_await ConfiguracionService::instance().notificacionesHabilitadas(
                            QStringLiteral("repartidores"), tenantId);
                        if (avisar)
                            co_await NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
                                id, *guardada.repartidor, NotificacionRepartidorService::Duplicados::Escribir);
                    }
                    // guardada was read before the write and still carries the old state, so the
                    // notice is made from a copy with the new one.
                    Orden copia = guardada;
                    copia.estado = nuevoEstado;
                    AvisosEstadoService::enviarAvisosCambioEstado(copia, contacto.email, contacto.telefono, tenantId);
                }
            }
        } catch (const std::exception &e) {
            _quitarEco(id);
            // One order's failure doesn't end this run: it is logged, listed and followed by the
            // next order. The courier and date runs stop at their first exception instead.
            Log::error(
                lcOrdenesTabla(),
                QStringLiteral("Error actualizando el estado de la orden %1: %2").arg(id, ServiceText::forLog(e)));
            noHechas << _noHecha(id, {}, {}, false);
        }
        _avanzarLote(i + 1, int(ids.size()));
    }
    _terminarLote();
    co_await _cargarOrdenes();
    _limpiarTrasLote(false, true, false);
    // The count includes the orders that already had the chosen state, though nothing was written
    // for them.
    _mostrarResultado(QStringLiteral("Estado actualizado en %1 órdenes").arg(contador), _informeNoHechas(noHechas));
}

PageTask<> OrdenesTableScreen::_cambiarRepartidor() {
    const QString persona = *m_personaSeleccionada;
    const QString tenantId = m_tenantId.value_or(QString());
    const QStringList ids = _idsModificables(nullptr);
    if (ids.isEmpty()) {
        _mostrarError(QStringLiteral("No hay órdenes seleccionadas que se puedan modificar"));
        co_return;
    }
    // The first order only sets the wording of the batch's messages. Whether a collector or a
    // courier is notified is decided for each order in the loop.
    const Orden *primera = m_modelo->ordenPorId(ids.first());
    const bool loteRecogidas = primera && primera->esRecogida();
    // A copy, because _tomarVistas prunes and fills m_vistas as the selection changes, which can
    // happen while this run waits.
    const QHash<QString, QJsonObject> vistas = m_vistas;

    _empezarLote(loteRecogidas ? QStringLiteral("Asignando recolector") : QStringLiteral("Asignando repartidor"),
                 int(ids.size()));
    int contador = 0;
    QStringList noHechas;
    QStringList enCamino; // out with the courier or collector who carries them: not taken from him in bulk
    bool fallo = false;
    QString causa; // what the user reads of the failure that stopped the run
    for (int i = 0; i < ids.size(); ++i) {
        const QString &id = ids.at(i);
        // Looked up anew on each turn, because the table may have loaded again during the waits of
        // the orders before.
        const Orden *cargada = m_modelo->ordenPorId(id);
        const auto vista = vistas.constFind(id);
        if (!cargada || vista == vistas.cend()) {
            // Not shown when it was ticked, or gone since: nothing the user saw to hold the write to.
            noHechas << _noHecha(id, {}, {}, false);
            _avanzarLote(i + 1, int(ids.size()));
            continue;
        }
        // Copied out of the model before the first wait: a reload during the write could leave
        // cargada pointing at an order that no longer exists, and the number and the earlier
        // courier are still needed afterwards.
        const Orden orden = *cargada;
        // The courier and the state come from the row as ticked, the same one the write is held
        // to. If A is out with an order and B is chosen, the order is set aside with A's name; if
        // A is chosen again, it passes.
        const QString visto = ServiceText::ofValue(vista->value(QLatin1String("repartidor_nombre")));
        if (EstadoOrden::enManosDelRepartidor(ServiceText::ofValue(vista->value(QLatin1String("estado")))) &&
            visto != persona) {
            // He carries it: a bulk change would leave it on his board while crediting its delivery to another.
            enCamino << QStringLiteral("#%1 (%2)").arg(orden.numeroOrden, RepartidorOrden::paraMostrar(visto));
            _avanzarLote(i + 1, int(ids.size()));
            continue;
        }
        const QJsonObject valores{{QStringLiteral("repartidor_nombre"), persona}};
        try {
            // Only while it still stands as its row showed when it was ticked.
            _anotarEco(id);
            const EscrituraOrden escrita = co_await EscrituraOrdenService::escribir(
                id, tenantId, DecisionOrden::esperado(DecisionOrden::Escritura::Repartidor, *vista, valores), valores);
            if (!escrita.escrita()) {
                _quitarEco(id);
                noHechas << _noHecha(id, *vista, escrita.fila, escrita.resultado == EscrituraOrden::Resultado::Movida);
            } else {
                ++contador;
                // Nobody is notified when the name is empty or when the order already had this
                // person, so running the same assignment twice doesn't announce it twice.
                if (!persona.isEmpty() && orden.repartidor.value_or(QString()) != persona) {
                    if (orden.esRecogida())
                        co_await NotificacionRepartidorService::enviarNotificacionPushRecolectorAsignado(id, persona);
                    else
                        co_await NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
                            id, persona, NotificacionRepartidorService::Duplicados::Escribir);
                }
            }
        } catch (const std::exception &e) {
            _quitarEco(id);
            Log::error(
                lcOrdenesTabla(),
                QStringLiteral("Error asignando la orden %1: %2").arg(orden.numeroOrden, ServiceText::forLog(e)));
            // Ends the loop at this order: those before it keep their new courier and those after
            // it aren't tried. The cause names the order, so the user can see where the run
            // stopped.
            fallo = true;
            causa = QStringLiteral("#") + orden.numeroOrden + QStringLiteral(": ") + ServiceText::forUser(e);
            break;
        }
        _avanzarLote(i + 1, int(ids.size()));
    }
    // Reached after a break too, so the batch is closed whether or not the run failed.
    _terminarLote();
    // A run that stopped half-way reloads too: the orders it wrote and others' changes it held back show.
    co_await _cargarOrdenes();
    if (fallo) {
        _mostrarError((loteRecogidas ? QStringLiteral("Error al asignar recolector")
                                     : QStringLiteral("Error al asignar repartidor")) +
                      (causa.isEmpty() ? QString() : QStringLiteral(": ") + causa));
        // Returns without _limpiarTrasLote, so this path clears neither the action nor the chosen
        // person.
        co_return;
    }
    _limpiarTrasLote(false, false, true);
    // Two separate lists: orders changed or gone since they were ticked, and orders left with the
    // person who is carrying them. Either may be empty and adds nothing then.
    QString problemas = _informeNoHechas(noHechas);
    if (!enCamino.isEmpty())
        problemas +=
            (loteRecogidas ? QStringLiteral("\n⚠️ %1 orden(es) no se reasignaron porque su recolector ya va "
                                            "por ellas: %2. Cámbialas una a una desde Editar Orden.")
                           : QStringLiteral("\n⚠️ %1 orden(es) no se reasignaron porque su repartidor las "
                                            "lleva en reparto: %2. Cámbialas una a una desde Editar Orden."))
                .arg(enCamino.size())
                .arg(enCamino.join(QStringLiteral(", ")));
    _mostrarResultado((loteRecogidas ? QStringLiteral("Recolector asignado en %1 orden(es)")
                                     : QStringLiteral("Repartidor asignado en %1 orden(es)"))
                          .arg(contador),
                      problemas);
}

PageTask<> OrdenesTableScreen::_cambiarFechaEntrega() {
    const QDateTime fecha = *m_fechaSeleccionada;
    const QString tenantId = m_tenantId.value_or(QString());
    const QStringList ids = _idsModificables(nullptr);
    if (ids.isEmpty()) {
        _mostrarError(QStringLiteral("No hay órdenes seleccionadas que se puedan modificar"));
        co_return;
    }
    // Read once for the whole batch, so that every order is judged against the same moment however
    // long the writes take.
    const QDateTime ahora = appClock().now();
    // A date equal to the present moment is not ahead.
    const bool adelante = fecha > ahora;
    const QHash<QString, QJsonObject> vistas = m_vistas;
    _empezarLote(QStringLiteral("Cambiando fecha de entrega"), int(ids.size()));
    int contador = 0;
    QStringList noHechas;
    bool fallo = false;
    QString causa; // what the user reads of the failure that stopped the run
    for (int i = 0; i < ids.size(); ++i) {
        const QString &id = ids.at(i);
        // Built again for each order because some also get a state; a shared object would carry
        // that state over to the next order.
        QJsonObject valores{{QStringLiteral("fecha_entrega"), FechaIso::format(fecha)}};
        const Orden *cargada = m_modelo->ordenPorId(id);
        // With a date ahead, an order that has left the table stops the run here. With a date that
        // isn't ahead, the same order passes this test and is only listed by the next one.
        if (adelante && !cargada) {
            fallo = true;
            causa = QStringLiteral("#") + _numeroDe(id) + QStringLiteral(": ya no está en la tabla");
            break;
        }
        const auto vista = vistas.constFind(id);
        if (!cargada || vista == vistas.cend()) {
            // It left the table since it was selected: there is nothing it showed to hold the write to.
            noHechas << _noHecha(id, {}, {}, false);
            _avanzarLote(i + 1, int(ids.size()));
            continue;
        }
        // A late order given a date ahead waits again (the state as its row showed it when ticked).
        if (const std::optional<QString> estado = EstadoOrden::trasNuevaFecha(
                ServiceText::ofValue(vista->value(QLatin1String("estado"))), cargada->tipoOrden, fecha, ahora))
            valores.insert(QStringLiteral("estado"), *estado);
        try {
            // Only while it holds the date and the state its row showed when it was ticked.
            _anotarEco(id);
            // valores goes into both the expectation and the write, after any state has been
            // added, so the two match. cargada isn't used after this wait, which is why no copy of
            // the order is made here.
            const EscrituraOrden escrita = co_await EscrituraOrdenService::escribir(
                id, tenantId, DecisionOrden::esperado(DecisionOrden::Escritura::Fecha, *vista, valores), valores);
            if (!escrita.escrita()) {
                _quitarEco(id);
                noHechas << _noHecha(id, *vista, escrita.fila, escrita.resultado == EscrituraOrden::Resultado::Movida);
            } else {
                ++contador;
            }
        } catch (const std::exception &e) {
            _quitarEco(id);
            Log::error(lcOrdenesTabla(),
                       QStringLiteral("Error cambiando la fecha de la orden %1: %2").arg(id, ServiceText::forLog(e)));
            fallo = true;
            // The number is looked up again instead of read through cargada, which may be stale
            // after the wait.
            causa = QStringLiteral("#") + _numeroDe(id) + QStringLiteral(": ") + ServiceText::forUser(e);
            break;
        }
        _avanzarLote(i + 1, int(ids.size()));
    }
    _terminarLote();
    co_await _cargarOrdenes();
    // As in the courier run, a failure leaves the action and the chosen date uncleared and reports
    // only the cause.
    if (fallo) {
        _mostrarError(QStringLiteral("Error al actualizar fecha de entrega") +
                      (causa.isEmpty() ? QString() : QStringLiteral(": ") + causa));
        co_return;
    }
    _limpiarTrasLote(true, false, false);
    _mostrarResultado(QStringLiteral("Fecha de entrega actualizada en %1 órdenes").arg(contador),
                      _informeNoHechas(noHechas));
}

PageTask<> OrdenesTableScreen::_eliminarOrdenesSeleccionadas() {
    // A copy of the selection, so the orders deleted are the ones counted in the question,
    // whatever is ticked or unticked while it is open.
    const QStringList ids = m_modelo->seleccion();
    if (ids.isEmpty()) {
        _mostrarMensaje(QStringLiteral("No hay órdenes seleccionadas para eliminar"));
        co_return;
    }
    // What each row showed when it was ticked (its delivered orders were just left out by the run); the table may
    // load again while the question is open.
    const QHash<QString, QJsonObject> vistas = m_vistas;
    const int codigo = co_await Dialogs::open(OrdenesTablaDialogos::confirmacionEliminarLote(int(ids.size()), this));
    if (codigo != QDialog::Accepted)
        co_return;
    const QString tenantId = m_tenantId.value_or(QString());
    _empezarLote(QStringLiteral("Eliminando órdenes"), int(ids.size()));
    int eliminadas = 0;
    QStringList fallidas;
    QStringList noHechas;
    for (int i = 0; i < ids.size(); ++i) {
        const QString &id = ids.at(i);
        const Orden *cargada = m_modelo->ordenPorId(id);
        // Kept as a string before the wait because the log and the lists need it afterwards, when
        // cargada may no longer be valid.
        const QString numero = cargada ? cargada->numeroOrden : id;
        const auto vista = vistas.constFind(id);
        if (!cargada || vista == vistas.cend()) {
            // It left the table since it was selected: nothing is asked of the backend for it.
            fallidas << numero;
            _avanzarLote(i + 1, int(ids.size()));
            continue;
        }
        try {
            // Only while it stands as its row showed: one delivered, collected, cancelled, paid, given to another
            // courier or priced anew since is not the order the user chose to delete.
            const EscrituraOrden eliminada = co_await EscrituraOrdenService::eliminar(
                id, tenantId, DecisionOrden::esperado(DecisionOrden::Escritura::Eliminacion, *vista, {}));
            // Movida means that the order is still there but differs from the ticked row, so it is
            // listed with what changed. SinFila means no row was deleted and counts as a failure.
            // Anything else is a deletion.
            if (eliminada.resultado == EscrituraOrden::Resultado::Movida) {
                noHechas << _noHechaDesde(id, *vista, eliminada.fila);
            } else if (eliminada.resultado == EscrituraOrden::Resultado::SinFila) {
                Log::warning(lcOrdenesTabla(), QStringLiteral("La orden %1 no se eliminó (ninguna fila)").arg(numero));
                fallidas << numero;
            } else {
                ++eliminadas;
            }
        } catch (const std::exception &e) {
            Log::error(lcOrdenesTabla(),
                       QStringLiteral("Error eliminando la orden %1: %2").arg(numero, ServiceText::forLog(e)));
            // A failed deletion doesn't stop the run; the remaining orders are still tried.
            fallidas << numero;
        }
        _avanzarLote(i + 1, int(ids.size()));
    }
    _terminarLote();
    co_await _cargarOrdenes();
    // Of the four runs only this one asks for this load too, and it doesn't wait for it before
    // reporting.
    _cargarRecaudacionActual();
    // All flags are false because deleting uses no date, state or person; the selection and the
    // action are still cleared.
    _limpiarTrasLote(false, false, false);
    // Worded here instead of through _informeNoHechas, whose text speaks of orders not modified.
    const QString dejadas =
        noHechas.isEmpty()
            ? QString()
            : QStringLiteral("\n⚠️ %1 orden(es) no se eliminaron porque otro usuario las cambió: %2")
                  .arg(noHechas.size())
                  .arg(noHechas.join(QStringLiteral(", ")));
    // Four endings, by whether anything failed and whether anything was deleted. Of five orders,
    // three deleted, one changed by someone else and one failed give "3 eliminada(s), 1 con
    // error(es)" with the failed number, followed by the line for the changed one.
    if (fallidas.isEmpty() && eliminadas == 0)
        _mostrarError(QStringLiteral("No se eliminó ninguna orden.") + dejadas);
    else if (fallidas.isEmpty())
        _mostrarResultado(QStringLiteral("✅ %1 orden(es) eliminada(s) exitosamente").arg(eliminadas), dejadas);
    else if (eliminadas == 0)
        _mostrarError(QStringLiteral("❌ Error al eliminar todas las órdenes. Verifica permisos y relaciones.") +
                      dejadas);
    else
        _mostrarError(QStringLiteral("⚠️ %1 eliminada(s), %2 con error(es): %3")
                          .arg(eliminadas)
                          .arg(fallidas.size())
                          .arg(fallidas.join(QStringLiteral(", "))) +
                      dejadas);
}
