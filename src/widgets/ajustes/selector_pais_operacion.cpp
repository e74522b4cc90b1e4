/*
 * Shows a picker of operating countries with a note below it for a sanctioned or a licensed one.
 * setPaises stores the list and fills the model in the same order, so a row of the picker is also
 * an index into m_paises. The choice itself is kept by name in m_pais, and both a user's pick and
 * setPais end in mostrarEstado, which derives the frame colour and the notes from it. A user's
 * pick alone sends paisElegido, also for a sanctioned country: refusing it is up to the receiver.
 * A click on the licence note sends licenciaTocada.
 */
#include "widgets/ajustes/selector_pais_operacion.h"

#include "platform/ui/cards.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "widgets/ajustes/ajustes_tiles.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The mark has a role of its own because a combo box draws an icon stored under DecorationRole in
// its closed state too.
constexpr int kRolMarca = Qt::UserRole + 1;
constexpr int kAltoMenu = 300;

// Menu items draw their mark (warning, verified) after the name; the closed picker shows flag and name only.
class DelegadoPais : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Runs for each menu item before it is drawn. Items without a mark keep the standard options;
    // for the others the icon is placed to the right of the text at 16 by 16, the size setPaises
    // makes it.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant marca = index.data(kRolMarca);
        if (!marca.isValid())
            return;
        option->icon = marca.value<QIcon>();
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationPosition = QStyleOptionViewItem::Right;
        option->decorationSize = QSize(16, 16);
    }
};

QString estiloCombo(bool rojo) {
    return rojo ? Theme::dropDown(QColor(0xE5, 0x39, 0x35), 2) : Theme::dropDown();
}

// Makes the card with its symbol and returns it with a QHBoxLayout set, to which the caller adds
// the text. The constructor casts the layout back to that type, so another kind of layout here
// would make the cast give null.
RoundedCard *notaPais(const QString &objectName, const QColor &color, const QString &icono, QWidget *parent) {
    auto *caja = new RoundedCard(QColor(color.red(), color.green(), color.blue(), 26), 8, parent);
    caja->setObjectName(objectName);
    caja->setBorder(color);
    auto *fila = new QHBoxLayout(caja);
    fila->setContentsMargins(10, 8, 10, 8);
    fila->setSpacing(8);
    fila->addWidget(AjustesUi::simbolo(icono, color, 20, caja), 0, Qt::AlignTop);
    return caja;
}

} // namespace

SelectorPaisOperacion::SelectorPaisOperacion(QWidget *parent)
    : QWidget(parent)
    , m_modelo(new QStandardItemModel(this)) {
    setObjectName(QStringLiteral("selectorPaisOperacion"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *etiqueta = new QLabel(QStringLiteral("País de Operación *"), this);
    etiqueta->setStyleSheet(QStringLiteral("font-weight: 600;"));
    etiqueta->setWordWrap(true);
    layout->addWidget(etiqueta);

    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("paisOperacion"));
    m_combo->setModel(m_modelo);
    // setItemDelegate does not take ownership; the delegate is deleted with the combo because it
    // is its child.
    m_combo->setItemDelegate(new DelegadoPais(m_combo));
    m_combo->setPlaceholderText(QStringLiteral("País donde realizas envíos (no donde radicas)"));
    // The view's window is the popup, so this limits the menu and not the closed picker. It works
    // together with the row limit below: at 30 pixels a row, 12 rows would need 360, and the cap
    // of 300 wins.
    m_combo->view()->window()->setMaximumHeight(kAltoMenu);
    m_combo->setMaxVisibleItems(12);
    m_combo->setStyleSheet(estiloCombo(false));
    // The long hint and names are cut rather than widening the form past a narrow window.
    m_combo->setMinimumWidth(120);
    // Reacts to the user's picks, since activated is not sent for a selection made by code. The
    // row is checked against m_paises before it is used as an index, and the state is updated
    // before the signal goes out, so a receiver sees the notes already matching the choice.
    connect(m_combo, &QComboBox::activated, this, [this](int fila) {
        if (fila < 0 || fila >= m_paises.size())
            return;
        m_pais = m_paises.at(fila).nombre;
        mostrarEstado();
        Q_EMIT paisElegido(m_pais);
    });
    layout->addWidget(m_combo);

    auto *explicacion = new QLabel(
        QStringLiteral("Este es el país donde tu empresa realiza envíos. Ej: Si envías a Brasil, selecciona Brasil."),
        this);
    explicacion->setWordWrap(true);
    explicacion->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
    layout->addWidget(explicacion);

    m_notaSancion = notaPais(QStringLiteral("notaSancion"), AjustesUi::kRojo, QStringLiteral("warning"), this);
    auto *textoSancion =
        new QLabel(QStringLiteral("Este país está prohibido por las sanciones de Estados Unidos. No se "
                                  "permite operar nuestro software en este país."),
                   m_notaSancion);
    textoSancion->setWordWrap(true);
    textoSancion->setStyleSheet(QStringLiteral("color: #C62828;"));
    qobject_cast<QHBoxLayout *>(m_notaSancion->layout())->addWidget(textoSancion, 1);
    layout->addWidget(m_notaSancion);

    m_notaLicencia = notaPais(QStringLiteral("notaLicencia"), AjustesUi::kVerde, QStringLiteral("verified"), this);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto *tituloLicencia = AjustesUi::titulo(QStringLiteral("Cuba - Licencia OFAC Aplicable"), 10, m_notaLicencia);
    tituloLicencia->setStyleSheet(QStringLiteral("color: #2E7D32;"));
    textos->addWidget(tituloLicencia);
    auto *textoLicencia =
        new QLabel(QStringLiteral("Cuba está sancionado por OFAC, pero existe una excepción para servicios logísticos "
                                  "bajo licencia de ayuda humanitaria. Toque para más información."),
                   m_notaLicencia);
    textoLicencia->setWordWrap(true);
    textoLicencia->setStyleSheet(QStringLiteral("color: #2E7D32; font-size: 11px;"));
    textos->addWidget(textoLicencia);
    auto *filaLicencia = qobject_cast<QHBoxLayout *>(m_notaLicencia->layout());
    filaLicencia->addLayout(textos, 1);
    filaLicencia->addWidget(AjustesUi::simbolo(QStringLiteral("info"), AjustesUi::kVerde, 18, m_notaLicencia));
    m_notaLicencia->setCursor(Qt::PointingHandCursor);
    // The card has no click signal, so its mouse events are watched in eventFilter.
    m_notaLicencia->installEventFilter(this);
    layout->addWidget(m_notaLicencia);

    // Hides both notes and sets the plain frame, as no country is chosen yet.
    mostrarEstado();
}

// Replaces the list and keeps the chosen country, which may have been set before the list arrived.
// For example, setPais with a name on an empty list selects no row but remembers the name, and the
// call at the end here then finds its row.
void SelectorPaisOperacion::setPaises(const QList<PaisOperacion> &paises) {
    m_paises = paises;
    m_modelo->clear();
    const QIcon advertencia = Icons::icon(QStringLiteral("warning"), AjustesUi::kRojo, 16);
    const QIcon verificado = Icons::icon(QStringLiteral("verified"), AjustesUi::kVerde, 16);
    for (const PaisOperacion &p : paises) {
        auto *item = new QStandardItem(p.bandera() + QStringLiteral("  ") + p.nombre);
        item->setEditable(false);
        // The sanction is tested first, so a country that also has licenciaEspecial gets the
        // warning and not the verified mark.
        if (p.regla() == PaisOperacion::Regla::Sancionado) {
            item->setForeground(AjustesUi::kRojo);
            QFont negrita = m_combo->font();
            negrita.setBold(true);
            item->setFont(negrita);
            item->setData(advertencia, kRolMarca);
        } else if (p.licenciaEspecial) {
            item->setData(verificado, kRolMarca);
        }
        m_modelo->appendRow(item);
    }
    // Rebuilding the model loses the combo's selection, so it is restored by name; a name the new
    // list lacks leaves the picker on its hint.
    setPais(m_pais);
}

void SelectorPaisOperacion::setPais(const QString &nombre) {
    m_pais = nombre;
    // Stays -1, meaning no selection, when the name is not in the list; with duplicate names the
    // first row wins.
    int fila = -1;
    for (int i = 0; i < m_paises.size(); ++i)
        if (m_paises.at(i).nombre == nombre) {
            fila = i;
            break;
        }
    // Blocks the combo's signals until the end of the method, so that code listening for index
    // changes does not take this for a user's choice.
    const QSignalBlocker bloqueo(m_combo);
    m_combo->setCurrentIndex(fila);
    mostrarEstado();
}

// Works from m_pais and m_paises rather than from the combo's row, so it must run after either
// changes. A name that is not found counts as Libre, which gives the plain frame and no note. The
// two notes are never shown together, because they depend on different values of the same rule.
void SelectorPaisOperacion::mostrarEstado() {
    const std::optional<PaisOperacion> entrada = PaisOperacionService::buscar(m_paises, m_pais);
    const auto regla = entrada ? entrada->regla() : PaisOperacion::Regla::Libre;
    m_marcoRojo = regla == PaisOperacion::Regla::Sancionado;
    m_combo->setStyleSheet(estiloCombo(m_marcoRojo));
    m_notaSancion->setVisible(m_marcoRojo);
    m_notaLicencia->setVisible(regla == PaisOperacion::Regla::Licenciado);
}

// A click on the note's texts arrives here too, because a plain QLabel ignores mouse events and
// they pass to its parent, the card. The left button's release is consumed once it is reported;
// other events go on to the base class.
bool SelectorPaisOperacion::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_notaLicencia && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Q_EMIT licenciaTocada();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
