#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class RoundedCard;

// The rows a customer picker offers: a title and an optional second line per row.
class FilasClienteModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int SubtituloRole = Qt::UserRole + 1;

    FilasClienteModel(std::function<QString(const QJsonObject &)> subtitulo, QObject *parent = nullptr);
    void setFilas(QList<QJsonObject> filas);
    const QList<QJsonObject> &filas() const { return m_filas; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<QJsonObject> m_filas;
    std::function<QString(const QJsonObject &)> m_subtitulo;
};

// How one picker of the order forms looks and behaves.
struct VarianteSelectorCliente {
    enum class Lista {
        AlTocar, // the create page: tapping the search field opens the list, a choice closes it
        Siempre, // the edit page: the list stands under the field while nothing is chosen
    };

    QString nombre; // object names: <nombre>Busqueda, <nombre>Lista, <nombre>Agregar, <nombre>Quitar
    QString titulo;
    QString icono;
    QString hint;
    QString hintConFoco; // what the field says while it has the focus (the hint is then its caption); none: hint
    QString textoAgregar;
    int anchoBusqueda = 350;
    int altoMaxLista = 180;
    Lista lista = Lista::AlTocar;
    bool vaciarBusquedaAlElegir = false; // a choice empties the search field
    bool soloCajaConSeleccion = false;   // while chosen: only the chosen box (no search, list or add button)
    QString textoBuscar;            // a button before the add button that opens and closes the list; none when empty
    QString textoBuscarOtro;        // while chosen: a button under the box that does what textoBuscar does
    int anchoCaja = 0;              // the chosen box's and the list's width at most (0: anchoBusqueda)
    bool listaVaciaVisible = false; // an open list with no matching row shows as an empty box
    bool limpiarBusqueda = false;   // a clear button in the search field while it holds text
    QColor colorQuitar = QColor(0x61, 0x61, 0x61); // the chosen box's close mark
    // Whether a row matches the search text (lower-cased, untrimmed; never empty here).
    std::function<bool(const QJsonObject &, const QString &)> coincide;
    // The second line of a row, empty for none.
    std::function<QString(const QJsonObject &)> subtitulo;
    // A small grey line under the chosen row's name; none when empty or unset.
    std::function<QString(const QJsonObject &)> detalleElegido;

    // The create page's pickers: `nombre`, `telefono`, `email` or `direccion` contain the text; e-mail below.
    static VarianteSelectorCliente crearEmisor();
    static VarianteSelectorCliente crearDestinatario();
    // The edit page's pickers.
    static VarianteSelectorCliente editarEmisor();       // `nombre`, `email` or `telefono`; phone below
    static VarianteSelectorCliente editarDestinatario(); // `nombre`, `direccion` or `telefono`; address below
    // The pickup page's sender picker: `nombre`, `email` or `telefono`; "telefono - email" below; the list is
    // opened and closed by its buttons.
    static VarianteSelectorCliente recogidaEmisor();
};

// A customer picker of the order forms: a search field over the company's rows (kept in memory and searched on
// the device), the chosen row in a green box with a close mark, and an add button for the quick-create dialog.
// The picker shows; the page keeps the choice (seleccionCambiada / setSeleccion).
class SelectorCliente : public QWidget {
    Q_OBJECT
public:
    explicit SelectorCliente(VarianteSelectorCliente variante, QWidget *parent = nullptr);

    // The company's rows. The list shows all of them, whatever the search field holds, until its text changes
    // again (for the Siempre variant the search text applies at once).
    void setFilas(const QList<QJsonObject> &filas);
    void setSeleccion(const std::optional<QJsonObject> &fila);
    // The rows the list offers now.
    const QList<QJsonObject> &filtradas() const;
    bool listaAbierta() const { return m_abierta; }
    // Opens or closes the list (it shows only while nothing is chosen).
    void setListaAbierta(bool abierta);

    QLineEdit *busqueda() const { return m_busqueda; }
    QListView *lista() const { return m_lista; }
    QPushButton *agregar() const { return m_agregar; }
    QPushButton *buscarBoton() const { return m_buscar; }
    QPushButton *buscarOtro() const { return m_buscarOtro; }

Q_SIGNALS:
    void seleccionCambiada(const std::optional<QJsonObject> &fila);
    void agregarSolicitado();
    // The list was opened or closed by one of the variant's search buttons, or opened by Return in the field.
    void buscarSolicitado();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void filtrar();
    void actualizarVista();
    void elegir(const QModelIndex &index);

    VarianteSelectorCliente m_variante;
    QList<QJsonObject> m_filas;
    std::optional<QJsonObject> m_seleccion;
    bool m_abierta = false;

    QLineEdit *m_busqueda;
    QListView *m_lista;
    FilasClienteModel *m_modelo;
    RoundedCard *m_caja;
    ElidedLabel *m_nombreElegido;
    ElidedLabel *m_detalleElegido;
    QPushButton *m_quitar;
    QPushButton *m_agregar;
    QPushButton *m_buscar = nullptr;
    QPushButton *m_buscarOtro = nullptr;
};
