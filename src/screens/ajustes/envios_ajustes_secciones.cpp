/*
 * Builds section cards of the shipping settings page and keeps their widgets in step with the
 * settings held in memory. Control runs two ways: an edit in a widget writes m_config or
 * m_whatsapp and then calls editado(), while refrescar() pushes those values back into switches,
 * radio buttons, worked examples and code previews and decides which groups are visible. The
 * builders register their widgets under column or group names in shared tables, so they have to
 * run before refrescar() or control() is called. The self-service part also turns the company's
 * link into a code image, lays it out on an A4 sheet and sends it to the printer.
 */
#include "screens/ajustes/envios_ajustes_screen.h"

#include "platform/log.h"
#include "platform/pdf/document.h"
#include "platform/print_service.h"
#include "platform/qr_code.h"
#include "platform/settings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "screens/panel/page_registry.h"
#include "services/service_text.h"
#include "widgets/ajustes/ajustes_tiles.h"
#include "widgets/ajustes/qr_view.h"
#include "widgets/seccion_orden.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcAjustes)

namespace {

// Ink of the self-service code: imagenQr() paints the dark modules with it on white, so it must
// stay dark enough to be scanned from paper.
const QColor kTintaHoja(0x37, 0x47, 0x4F);

// The setting a switch of this page edits, by its column.
bool ConfiguracionEnvios::*booleano(const QString &columna) {
    // Yields a pointer to member, so one lookup by column name serves both the reading in
    // refrescar() and the writing in the switch handler. A column that is not in the table, or
    // whose member is not a bool, gives nullptr, and callers test for that before using it. A
    // column bound to a double, say, passes the name test but fails std::get_if.
    for (const ConfiguracionEnvios::Ajuste &a : ConfiguracionEnvios::ajustes()) {
        if (columna == QLatin1String(a.columna))
            if (const auto *puntero = std::get_if<bool ConfiguracionEnvios::*>(&a.miembro))
                return *puntero;
    }
    return nullptr;
}

// A box with a light background holding a worked example.
QLabel *cajaEjemplo(const QString &objectName, QWidget *parent, QVBoxLayout *destino) {
    // The label is returned empty and refrescar() supplies its text later. The box around it is
    // already placed in destino, so the caller has nothing to add and hiding the surrounding group
    // hides the example too.
    auto *caja = new RoundedCard(QColor(0xE3, 0xF2, 0xFD), 8, parent);
    auto *layout = new QVBoxLayout(caja);
    layout->setContentsMargins(14, 10, 14, 12);
    layout->setSpacing(4);
    layout->addWidget(AjustesUi::titulo(QStringLiteral("Ejemplo de cálculo:"), 10, caja));
    auto *texto = new QLabel(caja);
    texto->setObjectName(objectName);
    texto->setWordWrap(true);
    texto->setStyleSheet(QStringLiteral("color: #1565C0;"));
    layout->addWidget(texto);
    destino->addWidget(caja);
    return texto;
}

// A widget with a vertical layout and no margins, for a group of tiles shown or hidden together.
QWidget *grupo(const QString &objectName, QWidget *parent, QVBoxLayout **layout) {
    // The group comes back without a place in any outer layout: the caller must add it, and must
    // also enter it in m_dependientes if refrescar() is to toggle it by name. The inner layout is
    // handed back through the third argument, which is written at once and so cannot be null.
    auto *w = new QWidget(parent);
    w->setObjectName(objectName);
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(14);
    return w;
}

} // namespace

// ---- redraw ----

void EnviosAjustesScreen::refrescar() {
    // After a failed read only the failure shows: the switches would read as the company's values.
    m_vistas->setVisible(m_errorCarga.isEmpty());
    // A redraw in the middle of a save leaves the button alone, so it cannot re-enable it and let
    // a second save start. Otherwise the button is usable unless the stored values could not be
    // read.
    if (!m_guardando)
        m_guardar->setEnabled(m_errorCarga.isEmpty());
    // A column that booleano() cannot resolve is skipped and its switch stays as it was. The
    // amount, slider and text fields are not written in this method, so a redraw while the user
    // types does not replace the text under the cursor.
    for (auto it = m_interruptores.cbegin(); it != m_interruptores.cend(); ++it) {
        if (bool ConfiguracionEnvios::*puntero = booleano(it.key()))
            it.value()->fijar(m_config.*puntero);
    }
    // The WhatsApp flags live in m_whatsapp, not in m_config, hence their place outside the loop.
    // These pointers, like the previews and example labels below, are used without a null check,
    // so the sections must have been built first.
    m_whatsappEmisores->fijar(m_whatsapp.emisores);
    m_whatsappDestinatarios->fijar(m_whatsapp.destinatarios);
    {
        // Setting the buttons from stored values must not look like a user's choice, so their
        // signals are held until this block ends. The buttons are auto-exclusive: Qt ignores a
        // request to uncheck the checked one, and checking the other is what clears it. Going from
        // percentage to fixed, the first call changes nothing and the second flips both.
        const QSignalBlocker a(m_feePorcentaje);
        const QSignalBlocker b(m_feeFijo);
        m_feePorcentaje->setChecked(m_config.tipoFeeRemesa == ConfiguracionEnvios::kFeePorcentaje);
        m_feeFijo->setChecked(m_config.tipoFeeRemesa == ConfiguracionEnvios::kFeeFijo);
    }
    // A name without an entry is ignored silently, so a misspelt name shows up as a group that no
    // longer hides, not as a crash.
    const auto mostrar = [this](const char *nombre, bool visible) {
        if (QWidget *w = m_dependientes.value(QLatin1String(nombre)))
            w->setVisible(visible);
    };
    mostrar("rastreoDetalle", m_config.mostrarRastreoUsuarios);
    mostrar("librasDetalle", m_config.calculoAutomaticoPorLibras);
    // Groups nest, and a child marked visible stays off the screen until its parent is shown. With
    // the fee switch off and a percentage type, the percentage tile is marked visible here but
    // appears only once the fee switch is turned on.
    mostrar("feeDetalle", m_config.cobrarFeeRemesa);
    mostrar("feePorcentaje", m_config.tipoFeeRemesa == ConfiguracionEnvios::kFeePorcentaje);
    // Tests for "not percentage" and not for the fixed type, so exactly one of the two amount
    // tiles is marked visible even when the stored type is neither.
    mostrar("feeFijo", m_config.tipoFeeRemesa != ConfiguracionEnvios::kFeePorcentaje);
    mostrar("qrReciboDetalle", m_config.mostrarQrRecibo);
    mostrar("qr1Detalle", m_config.activarQr1Recibo);
    mostrar("qr2Detalle", m_config.activarQr2Recibo);
    // The previews follow the address and not the activation switch, which already governs the
    // group around them.
    mostrar("vistaPreviaQr1", !m_config.urlQr1Recibo.isEmpty());
    mostrar("vistaPreviaQr2", !m_config.urlQr2Recibo.isEmpty());
    mostrar("promocionalDetalle", m_config.mostrarTextoPromocionalRecibo);
    m_vistaQr1->setTexto(m_config.urlQr1Recibo);
    m_vistaQr2->setTexto(m_config.urlQr2Recibo);
    // Computed from the values held on the page, so the examples reflect edits that have not been
    // saved yet.
    m_ejemploLibras->setText(ejemploLibras(m_config.precioPorLibra, m_config.costoEnvio));
    m_ejemploFee->setText(ejemploFee(m_config.tipoFeeRemesa, m_config.porcentajeFeeRemesa, m_config.feeFijoRemesa));

    const QString recoger = QStringLiteral("\"Recoger en sucursal\"");
    // The subtitle also reports whether the rule can work. With the rule on and m_mastersActivos
    // at 0 it ends in the warning; with 3 it ends in "Repartidores Master activos: 3". With the
    // rule off the count is not consulted and the text says what turning it on would do.
    if (FilaInterruptor *soloMaster = m_interruptores.value(QStringLiteral("recoger_en_sucursal_solo_master"))) {
        if (!m_config.recogerEnSucursalSoloMaster)
            soloMaster->setSubtitulo(
                QStringLiteral(
                    "Si está activado, solo los repartidores Master podrán entregar órdenes marcadas como ") +
                recoger);
        else
            soloMaster->setSubtitulo(QStringLiteral("Las órdenes marcadas como ") + recoger +
                                     QStringLiteral(" solo pueden ser entregadas por repartidores Master. ") +
                                     (m_mastersActivos < 1
                                          ? QStringLiteral("⚠️ No hay repartidores Master activos")
                                          : QStringLiteral("Repartidores Master activos: %1").arg(m_mastersActivos)));
    }
    // The line is written only when there is an address, because an empty optional must not be
    // dereferenced; until then the whole box is hidden.
    m_cajaDireccion->setVisible(m_direccion.has_value());
    if (m_direccion)
        m_lineaDireccion->setText(m_direccion->enUnaLinea());

    // An id that is unset and one that is empty count the same. The code and the warning take
    // opposite values, so one of them is marked visible at a time, and the link is built only when
    // there is an id to put in it.
    const bool conEmpresa = m_tenantId && !m_tenantId->isEmpty();
    m_autoservicioConEmpresa->setVisible(conEmpresa);
    m_autoservicioSinEmpresa->setVisible(!conEmpresa);
    if (conEmpresa)
        m_qrAutoservicio->setTexto(enlaceAutoservicio(settings().webAppUrl, *m_tenantId));
}

// Resolves a column to the inner input widget, not to the tile around it. The switch table is
// tried first, then the WhatsApp pair, which that table does not contain, then the amounts and the
// fields held in members of their own. An unknown column gives nullptr, which the caller must
// expect.
QWidget *EnviosAjustesScreen::control(const QString &columna) const {
    if (FilaInterruptor *fila = m_interruptores.value(columna))
        return fila->interruptor();
    if (columna == QLatin1String("whatsapp_emisores"))
        return m_whatsappEmisores->interruptor();
    if (columna == QLatin1String("whatsapp_destinatarios"))
        return m_whatsappDestinatarios->interruptor();
    if (TileImporte *tile = importe(columna))
        return tile->campo();
    if (columna == QLatin1String("radio_entrega"))
        return m_radio->slider();
    if (columna == QLatin1String("intervalo_actualizacion"))
        return m_intervalo->slider();
    // Two buttons edit this single column, so the result depends on the current type: the fixed
    // button for kFeeFijo, the percentage button for any other value.
    if (columna == QLatin1String("tipo_fee_remesa"))
        return m_config.tipoFeeRemesa == ConfiguracionEnvios::kFeeFijo ? m_feeFijo : m_feePorcentaje;
    if (columna == QLatin1String("url_qr1_recibo"))
        return m_urlQr1->campo();
    if (columna == QLatin1String("url_qr2_recibo"))
        return m_urlQr2->campo();
    if (columna == QLatin1String("texto_qr1_recibo"))
        return m_textoQr1->campo();
    if (columna == QLatin1String("texto_qr2_recibo"))
        return m_textoQr2->campo();
    if (columna == QLatin1String("texto_promocional_recibo"))
        return m_promocional->campo();
    return nullptr;
}

// Matches on the object name of the tile's input field, so an amount is found only if that field
// is named after its column and the builder appended the tile to m_importes. The two builders
// below append two tiles each, few enough for a linear scan.
TileImporte *EnviosAjustesScreen::importe(const QString &columna) const {
    for (TileImporte *tile : m_importes)
        if (tile->campo()->objectName() == columna)
            return tile;
    return nullptr;
}

// ---- tiles ----

FilaInterruptor *EnviosAjustesScreen::_buildSwitchTile(const QString &columna, const QString &titulo,
                                                       const QString &descripcion, QWidget *parent) {
    // Makes one settings switch and wires it both ways: the table entry lets refrescar() and
    // control() find it, and its signal writes the setting. The row is not placed in a layout
    // here; the caller does that with the returned pointer.
    auto *fila = new FilaInterruptor(columna, titulo, descripcion, parent);
    QFont f = fila->tituloLabel()->font();
    f.setBold(true);
    fila->tituloLabel()->setFont(f);
    // A column can have one switch on the page: a second insert would replace the entry, and the
    // earlier switch would no longer be redrawn or found.
    m_interruptores.insert(columna, fila);
    // The first three columns go through setters because these options affect each other: the
    // captions of the print section say that the QR code and the full recipient data turn each
    // other off. Writing them through booleano() would bypass the setter. Columns without a branch
    // of their own are plain flags and take the generic path.
    connect(fila, &FilaInterruptor::cambiado, this, [this, columna](bool valor) {
        if (columna == QLatin1String("incluir_qr"))
            m_config.setIncluirQr(valor);
        else if (columna == QLatin1String("incluir_datos_destinatario"))
            m_config.setIncluirDatosDestinatario(valor);
        else if (columna == QLatin1String("incluir_solo_nombre_destinatario"))
            m_config.setIncluirSoloNombreDestinatario(valor);
        else if (columna == QLatin1String("recoger_en_sucursal_solo_master")) {
            // The coroutine started here takes over the change, so the handler returns without
            // writing the flag or calling editado() itself.
            _alCambiarSoloMaster(valor);
            return;
        } else if (bool ConfiguracionEnvios::*puntero = booleano(columna))
            m_config.*puntero = valor;
        // Comes after the write, so that editado() works with the new value.
        editado();
    });
    return fila;
}

// ---- sections ----

QWidget *EnviosAjustesScreen::_buildSeccionCalculoPorLibras(QWidget *parent) {
    auto *card = new SeccionAjustes(QStringLiteral("cardCalculoPorLibras"), QStringLiteral("scale"),
                                    QStringLiteral("Cálculo de Precio por Libras"), parent);
    card->agregar(_buildSwitchTile(
        QStringLiteral("calculo_automatico_por_libras"), QStringLiteral("Activar cálculo automático por libras"),
        QStringLiteral("El sistema calculará automáticamente el precio total basado en las libras ingresadas"), card));
    QVBoxLayout *detalle = nullptr;
    // Holds what matters only while the calculation is on. The key must be the very string
    // refrescar() passes to mostrar(); with another one the group would stay visible when the
    // switch is off.
    QWidget *grupoLibras = grupo(QStringLiteral("librasDetalle"), card, &detalle);
    m_dependientes.insert(QStringLiteral("librasDetalle"), grupoLibras);
    detalle->addWidget(AjustesUi::divisor(grupoLibras));
    auto *precio = new TileImporte(QStringLiteral("precio_por_libra"), QStringLiteral("Precio por libra"),
                                   QStringLiteral("Precio en dólares por cada libra (ej: 5)"), QStringLiteral("dollar"),
                                   grupoLibras);
    auto *costo = new TileImporte(QStringLiteral("costo_envio"), QStringLiteral("Costo de envío"),
                                  QStringLiteral("Costo fijo de envío/delivery en dólares (ej: 10)"),
                                  QStringLiteral("truck"), grupoLibras);
    m_importes << precio << costo;
    // An edit copies the tile's value into the settings and leaves the worked example alone, since
    // refrescar() rebuilds that from m_config.
    connect(precio, &TileImporte::editado, this, [this, precio] {
        m_config.precioPorLibra = precio->valor();
        editado();
    });
    connect(costo, &TileImporte::editado, this, [this, costo] {
        m_config.costoEnvio = costo->valor();
        editado();
    });
    detalle->addWidget(precio);
    detalle->addWidget(costo);
    m_ejemploLibras = cajaEjemplo(QStringLiteral("ejemploLibras"), grupoLibras, detalle);
    card->agregar(grupoLibras);
    return card;
}

// One choice of type governs two amounts. Both amount tiles exist all the time and keep their
// values, and refrescar() shows the one that fits tipoFeeRemesa, so switching from percentage to
// fixed and back does not lose the percentage.
QWidget *EnviosAjustesScreen::_buildSeccionFeeRemesa(QWidget *parent) {
    auto *card = new SeccionAjustes(QStringLiteral("cardFeeRemesa"), QStringLiteral("money"),
                                    QStringLiteral("Fee de Remesa"), parent);
    card->agregar(_buildSwitchTile(
        QStringLiteral("cobrar_fee_remesa"), QStringLiteral("Cobrar fee por remesa"),
        QStringLiteral("El sistema agregará un fee adicional cuando se incluya una remesa en la orden"), card));
    QVBoxLayout *detalle = nullptr;
    QWidget *grupoFee = grupo(QStringLiteral("feeDetalle"), card, &detalle);
    m_dependientes.insert(QStringLiteral("feeDetalle"), grupoFee);
    detalle->addWidget(AjustesUi::divisor(grupoFee));
    auto *tipos = new QHBoxLayout;
    // Sharing grupoFee as parent is what makes the two radio buttons exclude each other, as no
    // QButtonGroup is used. Giving them different parents would allow both to be checked.
    m_feePorcentaje = new QRadioButton(QStringLiteral("Por porcentaje"), grupoFee);
    m_feePorcentaje->setObjectName(QStringLiteral("feePorPorcentaje"));
    m_feeFijo = new QRadioButton(QStringLiteral("Precio fijo"), grupoFee);
    m_feeFijo->setObjectName(QStringLiteral("feePrecioFijo"));
    tipos->addWidget(m_feePorcentaje, 1);
    tipos->addWidget(m_feeFijo, 1);
    detalle->addLayout(tipos);
    const auto elegir = [this](const QString &tipo) {
        m_config.tipoFeeRemesa = tipo;
        editado();
    };
    // The clicked signal is not emitted by setChecked(), unlike toggled, so a redraw cannot write
    // the type back. Clicking the button that is already chosen just stores the same type again.
    connect(m_feePorcentaje, &QRadioButton::clicked, this, [elegir] { elegir(ConfiguracionEnvios::kFeePorcentaje); });
    connect(m_feeFijo, &QRadioButton::clicked, this, [elegir] { elegir(ConfiguracionEnvios::kFeeFijo); });

    auto *porcentaje =
        new TileImporte(QStringLiteral("porcentaje_fee_remesa"), QStringLiteral("Porcentaje de fee"),
                        QStringLiteral("Porcentaje a cobrar sobre el monto de la remesa (ej: 5 para 5%)"),
                        QStringLiteral("percent"), grupoFee);
    auto *fijo = new TileImporte(QStringLiteral("fee_fijo_remesa"), QStringLiteral("Fee fijo"),
                                 QStringLiteral("Cantidad fija en dólares a cobrar por cada remesa (ej: 2)"),
                                 QStringLiteral("dollar"), grupoFee);
    m_importes << porcentaje << fijo;
    // These two tiles are toggled directly, without a group around them, under the names
    // refrescar() uses for the fee type.
    m_dependientes.insert(QStringLiteral("feePorcentaje"), porcentaje);
    m_dependientes.insert(QStringLiteral("feeFijo"), fijo);
    connect(porcentaje, &TileImporte::editado, this, [this, porcentaje] {
        m_config.porcentajeFeeRemesa = porcentaje->valor();
        editado();
    });
    connect(fijo, &TileImporte::editado, this, [this, fijo] {
        m_config.feeFijoRemesa = fijo->valor();
        editado();
    });
    detalle->addWidget(porcentaje);
    detalle->addWidget(fijo);
    m_ejemploFee = cajaEjemplo(QStringLiteral("ejemploFee"), grupoFee, detalle);
    card->agregar(grupoFee);
    return card;
}

// Two kinds of setting meet in this card: the first two switches edit columns of m_config, while
// the WhatsApp box edits m_whatsapp, a separate structure that Instantanea keeps beside the
// settings.
QWidget *EnviosAjustesScreen::_buildSeccionNotificaciones(QWidget *parent) {
    auto *card = new SeccionAjustes(QStringLiteral("cardNotificaciones"), QStringLiteral("bell"),
                                    QStringLiteral("Notificaciones"), parent);
    card->agregar(_buildSwitchTile(
        QStringLiteral("notificaciones_emisores"), QStringLiteral("Notificaciones para emisores"),
        QStringLiteral("Los emisores reciben correos electrónicos sobre el estado de sus órdenes"), card));
    card->agregar(_buildSwitchTile(
        QStringLiteral("notificaciones_repartidores"), QStringLiteral("Notificaciones para repartidores"),
        QStringLiteral("Cuando se crea una orden, la app del repartidor sonará y mostrará una notificación en el icono "
                       "de la app y en la barra de notificaciones del teléfono: \"Nueva orden creada\""),
        card));
    card->agregar(_buildWhatsAppTile(card));
    return card;
}

QWidget *EnviosAjustesScreen::_buildWhatsAppTile(QWidget *parent) {
    auto *caja = new RoundedCard(QColor(0xF1, 0xF8, 0xE9), 10, parent);
    caja->setObjectName(QStringLiteral("cajaWhatsApp"));
    caja->setBorder(QColor(0xC5, 0xE1, 0xA5));
    auto *layout = new QVBoxLayout(caja);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(AjustesUi::simbolo(QStringLiteral("whatsapp"), AjustesUi::kVerdeWhatsApp, 24, caja));
    cabecera->addWidget(AjustesUi::titulo(QStringLiteral("Notificaciones por WhatsApp"), 11, caja), 1);
    layout->addLayout(cabecera);
    layout->addWidget(AjustesUi::divisor(caja));
    // Builds one row; the pointer to member says which of the two flags it edits, so both rows
    // share one handler. They do not use _buildSwitchTile(), which would enter them in
    // m_interruptores and look their names up among the settings columns. The handler copies
    // campo, because the arguments of this lambda are gone by the time the signal fires.
    const auto fila = [this, caja, layout](const QString &nombre, const QString &titulo, const QString &linea,
                                           bool EmpresaService::InterruptoresWhatsApp::*campo) {
        auto *f = new FilaInterruptor(nombre, titulo, linea, caja);
        f->setContentsMargins(16, 0, 0, 0);
        connect(f, &FilaInterruptor::cambiado, this, [this, campo](bool valor) {
            m_whatsapp.*campo = valor;
            editado();
        });
        layout->addWidget(f);
        return f;
    };
    m_whatsappEmisores = fila(QStringLiteral("whatsapp_emisores"), QStringLiteral("WhatsApp a Emisores"),
                              QStringLiteral("Enviar notificaciones por WhatsApp a los emisores"),
                              &EmpresaService::InterruptoresWhatsApp::emisores);
    m_whatsappDestinatarios = fila(QStringLiteral("whatsapp_destinatarios"), QStringLiteral("WhatsApp a Destinatarios"),
                                   QStringLiteral("Enviar notificaciones por WhatsApp a los destinatarios"),
                                   &EmpresaService::InterruptoresWhatsApp::destinatarios);
    return caja;
}

QWidget *EnviosAjustesScreen::_buildSeccionImpresion(QWidget *parent) {
    auto *card = new SeccionAjustes(QStringLiteral("cardImpresion"), QStringLiteral("print"),
                                    QStringLiteral("Configuración de Impresión"), parent);
    // Each row is column, title and caption. The columns are ASCII, but the texts hold accented
    // letters and need fromUtf8(): read as Latin-1, the two bytes of "ó" would come out as two
    // characters. A new row needs a column that booleano() resolves, or its switch would change no
    // setting.
    const QList<std::array<const char *, 3>> filas{
        {"incluir_qr", "Incluir código QR",
         "Genera un código QR con toda la información de la orden (desactiva datos del destinatario)"},
        {"incluir_datos_destinatario", "Incluir datos del destinatario",
         "Muestra nombre, teléfono y dirección completa del destinatario (desactiva código QR)"},
        {"incluir_solo_nombre_destinatario", "Incluir solo nombre del destinatario",
         "Muestra únicamente el nombre completo del destinatario (puede usarse junto con QR)"},
        {"incluir_numero_orden", "Incluir número de orden", "Muestra el número de orden en la etiqueta"},
        {"incluir_logo_empresa", "Incluir logo de la empresa", "Muestra el logo de la empresa logueada"},
        {"incluir_numero_bultos", "Incluir número de bultos", "Muestra un icono con la cantidad de bultos de la orden"},
        {"incluir_nombre_empresa", "Incluir nombre de la empresa", "Muestra el nombre de la empresa registrada"},
        {"incluir_repartidor_asignado", "Incluir repartidor asignado",
         "Muestra el nombre del repartidor asignado a la orden"},
    };
    for (const auto &[columna, titulo, linea] : filas)
        card->agregar(
            _buildSwitchTile(QString::fromLatin1(columna), QString::fromUtf8(titulo), QString::fromUtf8(linea), card));
    return card;
}

QWidget *EnviosAjustesScreen::_buildSeccionRastreo(QWidget *parent) {
    auto *card = new SeccionAjustes(QStringLiteral("cardRastreo"), QStringLiteral("my_location"),
                                    QStringLiteral("Rastreo de Órdenes"), parent);
    card->agregar(_buildSwitchTile(QStringLiteral("mostrar_rastreo_usuarios"),
                                   QStringLiteral("Mostrar página de rastreo a usuarios"),
                                   QStringLiteral("Los usuarios pueden rastrear sus órdenes en tiempo real"), card));
    QVBoxLayout *detalle = nullptr;
    QWidget *grupoRastreo = grupo(QStringLiteral("rastreoDetalle"), card, &detalle);
    m_dependientes.insert(QStringLiteral("rastreoDetalle"), grupoRastreo);
    // Lives in the detail group, so it is out of reach while the tracking page is off. Hiding it
    // does not change its stored value.
    detalle->addWidget(_buildSwitchTile(QStringLiteral("rastreo_tiempo_real"), QStringLiteral("Rastreo en tiempo real"),
                                        QStringLiteral("Actualización continua de la ubicación del repartidor"),
                                        grupoRastreo));
    m_intervalo = new TileDeslizador(
        QStringLiteral("intervalo_actualizacion"), QStringLiteral("Intervalo de actualización"),
        QStringLiteral("Frecuencia de actualización del rastreo (segundos)"), 300,
        [](double v) { return QString::number(std::lround(v)) + QStringLiteral("s"); }, grupoRastreo);
    // Stores the value with the same rounding the label uses, so the seconds shown are the seconds
    // kept: 29.6 reads "30s" and is stored as 30.
    connect(m_intervalo, &TileDeslizador::movido, this, [this](double valor) {
        m_config.intervaloActualizacion = int(std::lround(valor));
        editado();
    });
    detalle->addWidget(m_intervalo);
    card->agregar(grupoRastreo);
    return card;
}

// The three criteria do not exclude each other: turning one on leaves the other two flags as they
// were, so all three can be on together, and the card sets no precedence among them.
QWidget *EnviosAjustesScreen::_buildSeccionPrioridad(QWidget *parent) {
    auto *card = new SeccionAjustes(QStringLiteral("cardPrioridad"), QStringLiteral("priority"),
                                    QStringLiteral("Prioridad de Órdenes"), parent);
    card->agregar(_buildSwitchTile(
        QStringLiteral("prioridad_urgentes"), QStringLiteral("Priorizar órdenes urgentes"),
        QStringLiteral("Los repartidores deben entregar primero las órdenes marcadas como urgentes"), card));
    card->agregar(_buildSwitchTile(QStringLiteral("ordenar_por_fecha"), QStringLiteral("Ordenar por fecha de creación"),
                                   QStringLiteral("Las órdenes más antiguas se entregan primero"), card));
    card->agregar(_buildSwitchTile(QStringLiteral("ordenar_por_distancia"), QStringLiteral("Ordenar por distancia"),
                                   QStringLiteral("Las órdenes más cercanas se entregan primero"), card));
    return card;
}

QWidget *EnviosAjustesScreen::_buildSeccionEntrega(QWidget *parent) {
    auto *card = new SeccionAjustes(QStringLiteral("cardEntrega"), QStringLiteral("check_circle"),
                                    QStringLiteral("Configuración de Entrega"), parent);
    card->agregar(_buildSwitchTile(
        QStringLiteral("confirmacion_entrega"), QStringLiteral("Confirmación de entrega obligatoria"),
        QStringLiteral("El repartidor debe confirmar la entrega antes de marcar como completada"), card));
    card->agregar(_buildSwitchTile(QStringLiteral("foto_entrega_obligatoria"),
                                   QStringLiteral("Foto de entrega obligatoria"),
                                   QStringLiteral("El repartidor debe tomar una foto como prueba de entrega"), card));
    card->agregar(
        _buildSwitchTile(QStringLiteral("firma_digital"), QStringLiteral("Firma digital"),
                         QStringLiteral("Solicitar firma digital del destinatario (Sin implementar firma aún)"), card));
    return card;
}

QWidget *EnviosAjustesScreen::_buildSeccionGeolocalizacion(QWidget *parent) {
    auto *card = new SeccionAjustes(QStringLiteral("cardGeolocalizacion"), QStringLiteral("location"),
                                    QStringLiteral("Geolocalización"), parent);
    card->agregar(
        _buildSwitchTile(QStringLiteral("geolocalizacion_obligatoria"), QStringLiteral("Geolocalización obligatoria"),
                         QStringLiteral("El repartidor debe activar la ubicación para recibir órdenes"), card));
    m_radio = new TileDeslizador(
        QStringLiteral("radio_entrega"), QStringLiteral("Radio de entrega"),
        QStringLiteral("Distancia máxima desde el punto de entrega para marcar como entregado (metros)"), 500,
        [](double v) { return QString::number(std::lround(v)) + QStringLiteral("m"); }, card);
    // Unlike the tracking interval, the radius is kept as the double the slider reports, and
    // rounding happens only in the label: 120.4 would read "120m" and be stored as 120.4.
    connect(m_radio, &TileDeslizador::movido, this, [this](double valor) {
        m_config.radioEntrega = valor;
        editado();
    });
    card->agregar(m_radio);
    return card;
}

// ---- self-service link and receipt codes ----

QWidget *EnviosAjustesScreen::_buildSeccionQRAutoservicio(QWidget *parent) {
    // Both states of this card, the code with its buttons and the warning, are built up front,
    // because the company id can arrive after the widgets exist. refrescar() then switches between
    // them without rebuilding the card.
    auto *card = new SeccionAjustes(QStringLiteral("cardQrAutoservicio"), QStringLiteral("qr"),
                                    QStringLiteral("QR de Autoservicio"), parent);
    auto *info = new QHBoxLayout;
    info->addWidget(AjustesUi::simbolo(QStringLiteral("info"), AjustesUi::kAzul, 18, card), 0, Qt::AlignTop);
    info->addWidget(
        AjustesUi::nota(QStringLiteral("Los clientes pueden escanear este QR para crear órdenes de forma autónoma."),
                        card),
        1);
    // The note is a layout and not a widget, so it goes straight into the card's content layout.
    card->contenido()->addLayout(info);

    m_autoservicioSinEmpresa = new QWidget(card);
    m_autoservicioSinEmpresa->setObjectName(QStringLiteral("autoservicioSinEmpresa"));
    auto *aviso = new QHBoxLayout(m_autoservicioSinEmpresa);
    aviso->setContentsMargins(0, 0, 0, 0);
    aviso->addWidget(AjustesUi::simbolo(QStringLiteral("warning"), AjustesUi::kRojo, 18, m_autoservicioSinEmpresa));
    auto *textoAviso =
        new QLabel(QStringLiteral("No se pudo identificar la empresa. Recarga la página."), m_autoservicioSinEmpresa);
    textoAviso->setStyleSheet(QStringLiteral("color: #E53935;"));
    aviso->addWidget(textoAviso, 1);
    card->agregar(m_autoservicioSinEmpresa);

    QVBoxLayout *con = nullptr;
    // This group and the warning are held in members instead of m_dependientes, since their
    // visibility depends on the company id and not on a setting.
    m_autoservicioConEmpresa = grupo(QStringLiteral("autoservicioConEmpresa"), card, &con);
    // Created without a link; refrescar() fills it in once a company id is known.
    m_qrAutoservicio = new QrView(200, m_autoservicioConEmpresa);
    m_qrAutoservicio->setObjectName(QStringLiteral("qrAutoservicio"));
    con->addWidget(m_qrAutoservicio, 0, Qt::AlignHCenter);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *imprimir = new QPushButton(Icons::icon(QStringLiteral("print"), Qt::white, 18), QStringLiteral("Imprimir QR"),
                                     m_autoservicioConEmpresa);
    imprimir->setObjectName(QStringLiteral("imprimirQr"));
    imprimir->setStyleSheet(AjustesUi::estiloBoton(AjustesUi::kAzul));
    auto *probar = new QPushButton(Icons::icon(QStringLiteral("open_in_new"), Qt::white, 18),
                                   QStringLiteral("Probar Formulario"), m_autoservicioConEmpresa);
    probar->setObjectName(QStringLiteral("probarFormulario"));
    probar->setStyleSheet(AjustesUi::estiloBoton(AjustesUi::kVerde));
    botones->addWidget(imprimir);
    botones->addWidget(probar);
    botones->addStretch();
    con->addLayout(botones);
    // The link is built again at the moment of the click, from the current id and web address, and
    // not taken from the code on screen. The test protects the dereference of the optional.
    connect(imprimir, &QPushButton::clicked, this, [this] {
        if (m_tenantId)
            _imprimirQR(enlaceAutoservicio(settings().webAppUrl, *m_tenantId));
    });
    connect(probar, &QPushButton::clicked, this, [this] { _probarFormulario(); });
    card->agregar(m_autoservicioConEmpresa);
    return card;
}

// Puts the self-service form on top of this page, using the navigator the page belongs to. The
// form is created inside the application from the company id, so the link carried by the code is
// not followed. Without a navigator or an id the click does nothing.
void EnviosAjustesScreen::_probarFormulario() {
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_tenantId)
        return;
    navigator->push(PageRegistry::createAutoservicio(*m_tenantId));
}

// Correction level M lets a partly smudged print still be read, at the cost of some capacity. A
// text that does not encode gives a null image, which _imprimirQR() tests before it lays out the
// sheet.
QImage EnviosAjustesScreen::imagenQr(const QString &enlace) {
    const std::optional<QrCode> codigo = QrCode::encode(enlace, QrCode::Ecc::M);
    if (!codigo)
        return {};
    return codigo->toImage(300, kTintaHoja, Qt::white, 4);
}

namespace {

// The A4 sheet: the title, the code in a black frame and the line under it, centred on the page.
Doc::Page paginaQr(const QImage &qr) {
    // The frame is 300 pt wide with 2 pt of padding on each side, which leaves 300 - 2 - 2 = 296
    // pt, the size given to the image below. Change these figures together, or the code no longer
    // matches its frame.
    Doc::BoxStyle marco;
    marco.border = Qt::black;
    marco.borderWidth = 2;
    marco.width = 300;
    marco.height = 300;
    marco.padding = QMarginsF(2, 2, 2, 2);
    Doc::Page pagina;
    // A4 in points, 72 to the inch: 210 / 25.4 * 72 = 595.28, and 297 mm gives 841.89. The margin
    // comes to 56.69 pt, leaving about 481.9 pt of width, enough for the 300 pt frame.
    pagina.size = QSizeF(595.28, 841.89);
    const qreal margen = 20.0 / 25.4 * 72.0; // 2 cm
    pagina.margins = QMarginsF(margen, margen, margen, margen);
    pagina.fillHeight = true;
    // The flexible spaces at both ends share the leftover height, so title, code and caption stay
    // together as one block with fixed gaps of 40 and 20 pt between them.
    pagina.content = Doc::column(
        {Doc::flexSpace(), Doc::text(QStringLiteral("QR de Autoservicio"), Doc::style(24, true), Qt::AlignHCenter),
         Doc::gap(40), Doc::box(Doc::image(qr, QSizeF(296, 296), Doc::Fit::Contain, 0, true), marco), Doc::gap(20),
         Doc::text(QStringLiteral("Escanea este código para crear una orden"), Doc::style(14), Qt::AlignHCenter),
         Doc::flexSpace()},
        Doc::Cross::Center);
    return pagina;
}

} // namespace

// Uses the same page function as _imprimirQR(), so these bytes and the printed sheet share one
// layout; a change to the sheet belongs in paginaQr().
QByteArray EnviosAjustesScreen::hojaQr(const QImage &qr) {
    return Doc::toPdf({paginaQr(qr)}, QStringLiteral("QR de Autoservicio"));
}

// The link is taken by value because a coroutine keeps its parameters in its frame: the button
// handler passes a temporary, and a reference to it would dangle after a suspension. While the
// page lives, a code that cannot be made, a standard exception and a normal end all finish by
// emitting impresionTerminada(), so a listener is not left waiting.
PageTask<> EnviosAjustesScreen::_imprimirQR(QString enlace) {
    ProgressDialog *progreso = ProgressDialog::showOver(this);
    const QImage imagen = imagenQr(enlace);
    // Closed before the result is examined, so that neither the failure message nor the printing
    // starts with the progress dialog still up.
    progreso->finish();
    if (imagen.isNull()) {
        mensaje(QStringLiteral("Error generando QR: el enlace no cabe en un código QR"), AjustesUi::kRojo, 3000);
        Q_EMIT impresionTerminada();
        co_return;
    }
    try {
        const Doc::Page pagina = paginaQr(imagen);
        PrintRequest pedido(QStringLiteral("QR de Autoservicio"), QStringLiteral("Imprimir QR de Autoservicio"));
        // The PDF, the page size and the paint callback all come from the same pagina, so the
        // sheet is the same whichever of them the print service uses.
        pedido.pdf = Doc::toPdf({pagina}, pedido.jobName);
        // An empty result means no document was made; throwing leaves the block before printPdf()
        // is called with it.
        if (pedido.pdf.isEmpty())
            throw PrintError("no se pudo generar el documento");
        pedido.pageSizePt = pagina.size;
        // Captures its own copy of the page, so the callback does not depend on this coroutine's
        // local variables when it runs.
        pedido.paintPage = [pagina](QPainter &painter, qreal unidadesPorPunto) {
            pagina.paint(painter, unidadesPorPunto);
        };
        // The request is moved away here and must not be read afterwards. Awaiting inside the try
        // brings a failure during printing to the same handler as one while the document is made.
        co_await printService().printPdf(this, std::move(pedido));
    } catch (const std::exception &e) {
        Log::error(lcAjustes(), QStringLiteral("Error al imprimir el QR: ") + ServiceText::forLog(e));
        mensaje(QStringLiteral("Error al imprimir: ") + ServiceText::forUser(e), AjustesUi::kRojo, 3000);
    }
    Q_EMIT impresionTerminada();
}

// Three levels of visibility nest in this card: the main switch shows the details, each activation
// switch shows its own code's fields, and a non-empty address shows that code's preview. With the
// main switch on, QR 1 active and its address empty, the two fields appear without a preview.
// Hiding a level leaves the values in m_config untouched.
QWidget *EnviosAjustesScreen::_buildSeccionQRRecibo(QWidget *parent) {
    auto *card = new SeccionAjustes(QStringLiteral("cardQrRecibo"), QStringLiteral("qr_scanner"),
                                    QStringLiteral("Configuración de QR en Recibos"), parent);
    card->agregar(_buildSwitchTile(
        QStringLiteral("mostrar_qr_recibo"), QStringLiteral("Mostrar QR en el recibo"),
        QStringLiteral("Activa o desactiva la visualización del código QR en los recibos impresos para clientes"),
        card));
    QVBoxLayout *detalle = nullptr;
    QWidget *grupoRecibo = grupo(QStringLiteral("qrReciboDetalle"), card, &detalle);
    m_dependientes.insert(QStringLiteral("qrReciboDetalle"), grupoRecibo);
    detalle->addWidget(AjustesUi::divisor(grupoRecibo));
    auto *activar = new QHBoxLayout;
    activar->setSpacing(20);
    activar->addWidget(_buildSwitchTile(QStringLiteral("activar_qr1_recibo"), QStringLiteral("Activar QR 1"),
                                        QStringLiteral("Primer código QR personalizado"), grupoRecibo),
                       1);
    activar->addWidget(_buildSwitchTile(QStringLiteral("activar_qr2_recibo"), QStringLiteral("Activar QR 2"),
                                        QStringLiteral("Segundo código QR personalizado"), grupoRecibo),
                       1);
    detalle->addLayout(activar);

    // One custom code: its address, its caption and, while the address is not empty, its preview.
    const auto codigo = [this, grupoRecibo, detalle](int n, const QString &ruta, TileTexto **url, TileTexto **texto,
                                                     QrView **vista) {
        // The number n becomes part of the object and group names, which have to come out as the
        // literals refrescar() uses: n = 1 gives "qr1Detalle" and "vistaPreviaQr1". The tiles and
        // the preview go back through the pointer arguments into the members that refrescar() and
        // control() read.
        QVBoxLayout *cuerpo = nullptr;
        QWidget *g = grupo(QStringLiteral("qr%1Detalle").arg(n), grupoRecibo, &cuerpo);
        m_dependientes.insert(QStringLiteral("qr%1Detalle").arg(n), g);
        // Fills the first marker of the hint below, and the path fills the second: n = 1 gives
        // "primer" with "/app", n = 2 gives "segundo" with "/tienda". Any n other than 1 reads as
        // the second code.
        const QString ordinal = n == 1 ? QStringLiteral("primer") : QStringLiteral("segundo");
        *url = new TileTexto(QStringLiteral("url_qr%1_recibo").arg(n), QStringLiteral("URL del QR %1").arg(n),
                             QStringLiteral("Introduce la URL que se codificará en el %1 QR (ej: "
                                            "https://www.tuempresa.com%2)")
                                 .arg(ordinal, ruta),
                             QStringLiteral("link"), QStringLiteral("https://www.tuempresa.com%1").arg(ruta), g);
        (*url)->campo()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        *texto = new TileTexto(
            QStringLiteral("texto_qr%1_recibo").arg(n), QStringLiteral("Texto/Nombre del QR %1").arg(n),
            QStringLiteral("Texto que aparecerá debajo del QR %1 (ej: Android, iOS, Tienda, etc.)").arg(n),
            QStringLiteral("text"), QString(), g);
        cuerpo->addWidget(*url);
        cuerpo->addWidget(*texto);
        auto *previa = new RoundedCard(QColor(0xFA, 0xFA, 0xFA), 8, g);
        previa->setObjectName(QStringLiteral("vistaPreviaQr%1").arg(n));
        previa->setBorder(QColor(0xE0, 0xE0, 0xE0));
        auto *previaLayout = new QVBoxLayout(previa);
        previaLayout->addWidget(AjustesUi::titulo(QStringLiteral("Vista previa QR %1:").arg(n), 10, previa));
        *vista = new QrView(150, previa);
        (*vista)->setObjectName(QStringLiteral("qr%1Recibo").arg(n));
        previaLayout->addWidget(*vista, 0, Qt::AlignHCenter);
        // Registering the preview apart from its group lets an emptied address hide the picture
        // while the fields stay in place for a new one.
        m_dependientes.insert(QStringLiteral("vistaPreviaQr%1").arg(n), previa);
        cuerpo->addWidget(previa);
        detalle->addWidget(g);
    };
    // The paths are sample text for the address tile and are not added to what the user enters.
    codigo(1, QStringLiteral("/app"), &m_urlQr1, &m_textoQr1, &m_vistaQr1);
    codigo(2, QStringLiteral("/tienda"), &m_urlQr2, &m_textoQr2, &m_vistaQr2);
    // These handlers are connected outside the lambda because each writes a different member. The
    // text is stored as the signal delivers it, and refrescar() draws the preview from that stored
    // value.
    connect(m_urlQr1, &TileTexto::editado, this, [this](const QString &t) {
        m_config.urlQr1Recibo = t;
        editado();
    });
    connect(m_urlQr2, &TileTexto::editado, this, [this](const QString &t) {
        m_config.urlQr2Recibo = t;
        editado();
    });
    connect(m_textoQr1, &TileTexto::editado, this, [this](const QString &t) {
        m_config.textoQr1Recibo = t;
        editado();
    });
    connect(m_textoQr2, &TileTexto::editado, this, [this](const QString &t) {
        m_config.textoQr2Recibo = t;
        editado();
    });

    detalle->addWidget(AjustesUi::divisor(grupoRecibo));
    detalle->addWidget(_buildSwitchTile(
        QStringLiteral("mostrar_texto_promocional_recibo"), QStringLiteral("Mostrar texto promocional"),
        QStringLiteral("Activa o desactiva el texto promocional al final del recibo"), grupoRecibo));
    m_promocional = new TileTextoArea(
        QStringLiteral("texto_promocional_recibo"), QStringLiteral("Texto promocional"),
        QStringLiteral("Texto que aparecerá al final del recibo (puede incluir información de la tienda, app, etc.)"),
        QStringLiteral("Escribe el texto promocional aquí..."), grupoRecibo);
    // The text area is registered directly, with no group of its own. It sits inside the receipt
    // group, so it appears only when both the main receipt switch and the promotional switch are
    // on.
    m_dependientes.insert(QStringLiteral("promocionalDetalle"), m_promocional);
    connect(m_promocional, &TileTextoArea::editado, this, [this](const QString &t) {
        m_config.textoPromocionalRecibo = t;
        editado();
    });
    detalle->addWidget(m_promocional);
    card->agregar(grupoRecibo);
    return card;
}
