#pragma once

// Driving the order forms' sections the way a user does (typing, tapping rows, switches and buttons).

#include "widgets/ordenes/selector_cliente.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QString>
#include <QTest>

namespace OrdenFormDriver {

// Replaces a field's text by typing, as a user would (every keystroke goes through the field's rules).
inline void escribir(QLineEdit *campo, const QString &texto) {
    campo->setFocus();
    campo->selectAll();
    QTest::keyClick(campo, Qt::Key_Backspace);
    QTest::keyClicks(campo, texto);
}

// Taps the search field (which opens the create page's list) and types `busqueda`.
inline void buscar(SelectorCliente *selector, const QString &busqueda) {
    QTest::mouseClick(selector->busqueda(), Qt::LeftButton);
    escribir(selector->busqueda(), busqueda);
}

// The names the picker's list offers now.
inline QStringList nombres(SelectorCliente *selector) {
    QStringList out;
    for (const QJsonObject &fila : selector->filtradas())
        out << fila.value(QStringLiteral("nombre")).toString();
    return out;
}

// Taps the row named `nombre` in the picker's list; false when the list does not show it.
inline bool elegir(SelectorCliente *selector, const QString &nombre) {
    QListView *lista = selector->lista();
    if (!lista->isVisible())
        return false;
    const auto &filas = selector->filtradas();
    for (int i = 0; i < filas.size(); ++i) {
        if (filas.at(i).value(QStringLiteral("nombre")).toString() != nombre)
            continue;
        const QModelIndex index = lista->model()->index(i, 0);
        lista->scrollTo(index);
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualRect(index).center());
        return true;
    }
    return false;
}

// Taps a button; radio buttons and switches on their mark, which stretched layouts may keep far from the centre.
inline void tocar(QAbstractButton *boton) {
    const bool marca = boton->inherits("QRadioButton") || boton->inherits("QCheckBox");
    QTest::mouseClick(boton, Qt::LeftButton, {},
                      marca ? QPoint(8, boton->height() / 2) : QPoint(boton->width() / 2, boton->height() / 2));
}

// Chooses the entry with `texto` in a drop-down as a user would pick it.
inline bool elegirEnLista(QComboBox *lista, const QString &texto) {
    const int index = lista->findText(texto);
    if (index < 0)
        return false;
    lista->setCurrentIndex(index);
    Q_EMIT lista->activated(index);
    return true;
}

} // namespace OrdenFormDriver
