/*
 * Shows a small form for an order number and a recipient province, and opens the loading page with
 * whatever was filled in. The constructor builds the widgets, connects the button and then fills
 * the province list, leaving it with nothing chosen. A click reads both inputs at that moment; no
 * copy of them is kept, so the widgets themselves are the form's state. The search goes ahead when
 * at least one criterion is present, and otherwise an error message appears and the page stays as
 * it is.
 */
#include "screens/ordenes/buscar_orden_screen.h"

#include "platform/ui/cards.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/pantalla_carga_busqueda.h"
#include "widgets/shared_layout.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *etiquetaBusqueda(const QString &texto, QWidget *parent) {
    auto *l = new QLabel(texto, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

BuscarOrdenScreen::BuscarOrdenScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("BuscarOrdenScreen"));
    auto *contenido = new QWidget;
    auto *columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(24, 24, 24, 24);
    columna->setSpacing(12);

    auto *titulo = new QLabel(QStringLiteral("Buscar Orden"), contenido);
    titulo->setObjectName(QStringLiteral("tituloPagina"));
    QFont tf = titulo->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.6);
    titulo->setFont(tf);
    auto *subtitulo = new QLabel(QStringLiteral("Introduzca los datos de la orden para buscar"), contenido);
    subtitulo->setStyleSheet(QStringLiteral("color: #616161;"));

    auto *tarjeta = new RoundedCard(Qt::white, 12, contenido);
    tarjeta->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *form = new QVBoxLayout(tarjeta);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(8);
    m_numero = new QLineEdit(tarjeta);
    m_numero->setObjectName(QStringLiteral("numeroOrden"));
    m_numero->setPlaceholderText(QStringLiteral("Ej: #1001"));
    m_numero->setMinimumHeight(36);
    m_provincia = new QComboBox(tarjeta);
    m_provincia->setObjectName(QStringLiteral("provincia"));
    m_provincia->setPlaceholderText(QStringLiteral("Seleccione una provincia"));
    m_provincia->setMinimumHeight(36);
    m_buscar = new QPushButton(QStringLiteral("Buscar Órdenes"), tarjeta);
    m_buscar->setObjectName(QStringLiteral("buscarOrdenes"));
    // Inside a QDialog an auto-default button can be pressed by Return, so this is switched off to
    // leave the click as the trigger.
    m_buscar->setAutoDefault(false);
    m_buscar->setMinimumHeight(44);
    m_buscar->setStyleSheet(QStringLiteral("QPushButton { background: #43A047; color: white; border-radius: 8px;"
                                           " font-weight: bold; }"));
    form->addWidget(etiquetaBusqueda(QStringLiteral("Número de Orden"), tarjeta));
    form->addWidget(m_numero);
    form->addSpacing(8);
    form->addWidget(etiquetaBusqueda(QStringLiteral("Provincia del Destinatario"), tarjeta));
    form->addWidget(m_provincia);
    form->addSpacing(16);
    form->addWidget(m_buscar);

    columna->addWidget(titulo);
    columna->addWidget(subtitulo);
    columna->addSpacing(8);
    auto *centro = new QVBoxLayout;
    addCenteredCard(centro, tarjeta, 600);
    columna->addLayout(centro);
    columna->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SharedLayout(contenido, QStringLiteral("buscar_orden"), this));

    connect(m_buscar, &QPushButton::clicked, this, &BuscarOrdenScreen::_buscarOrdenes);
    _cargarProvincias();
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid for callers. Its order is the order shown in the combo box.
const QStringList &BuscarOrdenScreen::provincias() {
    static const QStringList lista{QStringLiteral("Pinar del Río"),  QStringLiteral("Artemisa"),
                                   QStringLiteral("La Habana"),      QStringLiteral("Mayabeque"),
                                   QStringLiteral("Matanzas"),       QStringLiteral("Cienfuegos"),
                                   QStringLiteral("Villa Clara"),    QStringLiteral("Sancti Spíritus"),
                                   QStringLiteral("Ciego de Ávila"), QStringLiteral("Camagüey"),
                                   QStringLiteral("Las Tunas"),      QStringLiteral("Granma"),
                                   QStringLiteral("Holguín"),        QStringLiteral("Santiago de Cuba"),
                                   QStringLiteral("Guantánamo"),     QStringLiteral("Isla de la Juventud")};
    return lista;
}

// Adding items to an empty combo box selects the first one. Going back to index -1 shows the
// placeholder and, for _buscarOrdenes, means that no province was chosen; without it each search
// would be limited to "Pinar del Río".
void BuscarOrdenScreen::_cargarProvincias() {
    m_provincia->addItems(provincias());
    m_provincia->setCurrentIndex(-1);
}

void BuscarOrdenScreen::_mostrarMensaje() {
    SnackBar::show(this, QStringLiteral("Por favor, ingrese al menos un criterio de búsqueda"), SnackKind::Error);
}

// Spaces around the number are dropped first, so a field of blanks counts as empty. For example, "
// #1001 " with no province searches for "#1001" and nullopt, while "   " with no province only
// shows the message.
void BuscarOrdenScreen::_buscarOrdenes() {
    const QString numero = m_numero->text().trimmed();
    // The index decides, not the text: -1 becomes nullopt, which keeps "no province" distinct from
    // an empty string.
    const std::optional<QString> provincia =
        m_provincia->currentIndex() >= 0 ? std::optional<QString>(m_provincia->currentText()) : std::nullopt;
    if (numero.isEmpty() && !provincia) {
        _mostrarMensaje();
        return;
    }
    // Without a navigator around the page the search does nothing.
    if (Navigator *nav = Navigator::of(this))
        nav->push(new PantallaCargaBusqueda(numero, provincia));
}
