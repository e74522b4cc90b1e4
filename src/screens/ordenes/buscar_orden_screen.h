#pragma once

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

// The order search form of the shell's "buscar_orden" section: an order number and/or a recipient province.
// The search pushes the loading page over it, so it shows again with its inputs when the results close. Only the
// button searches: Return in the form does not.
class BuscarOrdenScreen : public QWidget {
    Q_OBJECT
public:
    explicit BuscarOrdenScreen(QWidget *parent = nullptr);

    // The fixed provinces of the list, in their order.
    static const QStringList &provincias();

    QLineEdit *campoNumero() const { return m_numero; }
    QComboBox *listaProvincias() const { return m_provincia; }

    void _buscarOrdenes();

private:
    void _cargarProvincias();
    void _mostrarMensaje();

    QLineEdit *m_numero;
    QComboBox *m_provincia;
    QPushButton *m_buscar;
};
