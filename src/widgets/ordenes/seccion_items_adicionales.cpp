/*
 * Shows one card for each extra item in the form state and writes the edits back to that item.
 * refrescar() compares the items' kinds with those the cards were built for: a difference rebuilds
 * all the cards through construir(), otherwise only changed values are written into the existing
 * fields. Each card's handlers capture the item's position, so cards and items must stay in the
 * same order. Edits that affect the price end in notificarEntradaPrecio(), while adding an item
 * only calls notificar() and renaming one sends no notice.
 */
#include "widgets/ordenes/seccion_items_adicionales.h"

#include "models/precio_envio.h"
#include "platform/ui/icons.h"
#include "widgets/orden_form_estado.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

SeccionItemsAdicionales::SeccionItemsAdicionales(OrdenFormEstado *estado, QWidget *parent)
    : SeccionOrden(estado, QStringLiteral("Items Adicionales"), QStringLiteral("label"), parent) {
    setObjectName(QStringLiteral("seccionItemsAdicionales"));
    contenido()->addWidget(FormularioOrden::etiqueta(
        QStringLiteral("Agregue productos con precios personalizados (por libra o precio fijo)"), this));
    m_lista = new QVBoxLayout;
    m_lista->setSpacing(10);
    contenido()->addLayout(m_lista);
    m_agregar = new QPushButton(Icons::icon(QStringLiteral("add"), QColor(0x19, 0x76, 0xD2), 18),
                                QStringLiteral("Agregar Item"), this);
    m_agregar->setObjectName(QStringLiteral("agregarItem"));
    m_agregar->setCursor(Qt::PointingHandCursor);
    auto *fila = new QHBoxLayout;
    fila->addWidget(m_agregar);
    fila->addStretch();
    contenido()->addLayout(fila);
    connect(m_agregar, &QPushButton::clicked, this, [this] {
        // A new item adds nothing to the price, so the price is not worked out again.
        this->estado()->items.append(ItemAdicional{});
        this->estado()->notificar();
    });
    refrescar();
}

// Zero, negative and NaN amounts all fail the test and give an empty text, which lets the field's
// placeholder show.
QString SeccionItemsAdicionales::textoImporte(double valor) {
    return valor > 0 ? textoNumero(valor) : QString();
}

void SeccionItemsAdicionales::refrescar() {
    QStringList tipos;
    for (const ItemAdicional &item : std::as_const(estado()->items))
        tipos.append(item.tipo);
    // The list of kinds stands for the whole layout: its length gives the number of cards and each
    // entry decides a card's fields. Removing one of two "LB" items leaves one entry against two,
    // so the cards are rebuilt even though the remaining kind is the same.
    if (tipos != m_tipos) {
        construir();
        return;
    }
    // Same cards: only values that differ from what a field reads are written back (a field being typed in,
    // such as "12.", keeps its text).
    for (int i = 0; i < m_tarjetas.size(); ++i) {
        // The index is valid because equal kind lists mean equal lengths, and construir() adds to
        // m_tarjetas and m_tipos together.
        const ItemAdicional &item = estado()->items.at(i);
        const Tarjeta &t = m_tarjetas.at(i);
        FormularioOrden::fijarTexto(t.nombre, item.nombre);
        // A card has either the two per-pound fields or the fixed-price field; the pointers of the
        // other kind are null and are skipped.
        auto sincronizar = [](QLineEdit *campo, double valor) {
            if (!campo)
                return;
            // An empty or unreadable field counts as 0, so a stored 0 leaves it untouched. The
            // exact comparison of doubles works for typed input because the stored value came from
            // parsing the same text.
            const double leido = leerNumeroTexto(campo->text()).value_or(0.0);
            if (leido != valor)
                FormularioOrden::fijarTexto(campo, textoImporte(valor));
        };
        sincronizar(t.precioPorLibra, item.precioPorLibra);
        sincronizar(t.peso, item.peso);
        sincronizar(t.precioFijo, item.precioFijo);
    }
}

// Replaces every card. The rebuild can be set off by a control inside a card, such as its delete
// button, so the old card has to outlive that control's signal; deleteLater() keeps it alive until
// control returns to the event loop, and hide() takes it off the screen meanwhile.
void SeccionItemsAdicionales::construir() {
    for (const Tarjeta &t : std::as_const(m_tarjetas)) {
        t.tarjeta->hide();
        t.tarjeta->deleteLater();
    }
    // The old pointers must go now, since their cards are already due for deletion.
    m_tarjetas.clear();
    m_tipos.clear();
    for (int i = 0; i < estado()->items.size(); ++i) {
        m_tarjetas.append(nuevaTarjeta(i));
        m_tipos.append(estado()->items.at(i).tipo);
    }
}

// Builds the card of one item, fills its fields and only then connects them, so the initial texts
// do not reach the handlers that write to the state. The item is held by reference, so the list
// must not change while the card is being built.
SeccionItemsAdicionales::Tarjeta SeccionItemsAdicionales::nuevaTarjeta(int index) {
    using namespace FormularioOrden;
    const ItemAdicional &item = estado()->items.at(index);
    Tarjeta t;
    auto *tarjeta = new RoundedCard(QColor(0xFA, 0xFA, 0xFA), 10, this);
    tarjeta->setObjectName(QStringLiteral("itemAdicional%1").arg(index));
    tarjeta->setBorder(QColor(0xE0, 0xE0, 0xE0));
    t.tarjeta = tarjeta;
    auto *layout = new QVBoxLayout(tarjeta);
    layout->setContentsMargins(12, 10, 12, 12);

    auto *cabecera = new QHBoxLayout;
    t.nombre = campo(tarjeta, QStringLiteral("itemNombre"), QStringLiteral("Ej: TV 32\""), QStringLiteral("label"));
    t.nombre->setText(item.nombre);
    cabecera->addWidget(conEtiqueta(QStringLiteral("Nombre del Item"), t.nombre, tarjeta), 1);
    t.eliminar = new QPushButton(tarjeta);
    t.eliminar->setObjectName(QStringLiteral("itemEliminar"));
    t.eliminar->setToolTip(QStringLiteral("Eliminar item"));
    t.eliminar->setIcon(Icons::icon(QStringLiteral("delete"), QColor(0xE5, 0x39, 0x35), 20));
    t.eliminar->setFlat(true);
    cabecera->addWidget(t.eliminar, 0, Qt::AlignBottom);
    layout->addLayout(cabecera);

    t.tipo = new QComboBox(tarjeta);
    t.tipo->setObjectName(QStringLiteral("itemTipo"));
    // The kind's code travels as item data and is what the handler stores; the label is only for
    // display.
    t.tipo->addItem(QStringLiteral("Por Libra"), ItemAdicional::TipoLibra);
    t.tipo->addItem(QStringLiteral("Precio Fijo"), ItemAdicional::TipoPrecioFijo);
    t.tipo->setCurrentIndex(item.tipo == ItemAdicional::TipoPrecioFijo ? 1 : 0);
    layout->addWidget(conEtiqueta(QStringLiteral("Tipo de Precio"), t.tipo, tarjeta));

    // Creates one amount field, fills it and adds it with its label to the given row. Captures by
    // reference are fine here because the lambda is used only during this call.
    auto importe = [&](const QString &nombre, const QString &etiquetaTexto, const QString &hint, double valor,
                       QBoxLayout *donde) {
        QLineEdit *edit = campo(tarjeta, nombre, hint);
        edit->setText(textoImporte(valor));
        limitarAImporte(edit);
        donde->addWidget(conEtiqueta(etiquetaTexto, edit, tarjeta), 1);
        return edit;
    };
    auto *precios = new QHBoxLayout;
    if (item.tipo == ItemAdicional::TipoLibra) {
        t.precioPorLibra = importe(QStringLiteral("itemPrecioPorLibra"), QStringLiteral("Precio por Libra (USD)"),
                                   QStringLiteral("Ej: 10.00"), item.precioPorLibra, precios);
        t.peso = importe(QStringLiteral("itemPeso"), QStringLiteral("Peso (lb)"), QStringLiteral("Ej: 25.5"), item.peso,
                         precios);
    } else {
        t.precioFijo = importe(QStringLiteral("itemPrecioFijo"), QStringLiteral("Precio Fijo (USD)"),
                               QStringLiteral("Ej: 100.00"), item.precioFijo, precios);
    }
    layout->addLayout(precios);
    m_lista->addWidget(tarjeta);
    tarjeta->show();

    // Handlers find their item by position at the time of the change; the cards are rebuilt when positions move.
    connect(t.nombre, &QLineEdit::textChanged, this, [this, index, edit = t.nombre] {
        // A card waiting for deletion can still hold a position past the end of the list; its edit
        // is then dropped.
        if (index < estado()->items.size())
            estado()->items[index].nombre = edit->text(); // the name does not change the price
    });
    connect(t.eliminar, &QPushButton::clicked, this, [this, index] {
        if (index >= estado()->items.size())
            return;
        // Removing item 0 of three moves the others to 0 and 1 while their cards still hold 1 and
        // 2. The shorter list of kinds makes the next refrescar() rebuild them with the right
        // positions.
        estado()->items.removeAt(index);
        estado()->notificarEntradaPrecio();
    });
    connect(t.tipo, &QComboBox::activated, this, [this, index, combo = t.tipo](int) {
        if (index >= estado()->items.size())
            return;
        // Only the kind changes here. The amounts entered for the previous kind stay in the item,
        // and the changed kind makes refrescar() rebuild the cards with the other fields.
        estado()->items[index].tipo = combo->currentData().toString();
        estado()->notificarEntradaPrecio();
    });
    // The pointer to member lets one handler serve the three amounts.
    auto alCambiar = [this, index](QLineEdit *edit, double ItemAdicional::*campoItem) {
        connect(edit, &QLineEdit::textChanged, this, [this, index, edit, campoItem] {
            if (index >= estado()->items.size())
                return;
            const double valor = leerNumeroTexto(edit->text()).value_or(0.0);
            // Compares values, not texts: going from "12.5" to "12.50" changes no amount and so
            // asks for no new price.
            if (estado()->items[index].*campoItem == valor)
                return;
            estado()->items[index].*campoItem = valor;
            estado()->notificarEntradaPrecio();
        });
    };
    // The price per pound and the weight are created together, so testing one pointer covers both.
    if (t.precioPorLibra) {
        alCambiar(t.precioPorLibra, &ItemAdicional::precioPorLibra);
        alCambiar(t.peso, &ItemAdicional::peso);
    } else {
        alCambiar(t.precioFijo, &ItemAdicional::precioFijo);
    }
    return t;
}
