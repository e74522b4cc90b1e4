#pragma once

#include "platform/ui/page_task.h"
#include "services/clientes/clientes_service.h"
#include "widgets/clientes/clientes_table_model.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BotonEspera;
class ClientesTableDelegate;
class DetalleCliente;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

// The texts by which the senders and the recipients lists differ.
struct TextosClientes {
    QString objectName;    // the page's name ("EmisoresScreen")
    QString titulo;        // "Gestión de Emisores"
    QString crear;         // the form button while the form is hidden: "Crear Emisor"
    QString pistaBusqueda; // the search field's hint
    QString singular;      // " emisor" of the count line
    QString finalPlural;   // "es" appended to it unless the count is 1
    QString sinRegistros;  // "No hay emisores registrados"
    QString sinResultados; // "No se encontraron emisores"
    QString errorCargar;   // "Error al cargar emisores: "
    QString exitoCrear;    // "Emisor creado exitosamente"
    QString errorCrear;    // "Error al crear emisor: "

    // Deleting one row.
    QString preguntaEliminar;  // "¿Estás seguro de que quieres eliminar este emisor?"
    QString tituloEnUso;       // "Emisor en Uso"
    QString textoEnUso;        // "Este emisor está siendo usado actualmente en "
    QString rechazoPorUso;     // "No se puede eliminar este emisor porque …"
    QString exitoEliminar;     // "Emisor eliminado exitosamente"
    QString errorEliminar;     // "Error al eliminar emisor: "
    QString errorVerificarUso; // "Error al verificar uso del emisor: "

    // Deleting the selection.
    QString tituloEliminarVarios; // "Confirmar eliminación"
    std::function<QString(int)> preguntaEliminarVarios;
    std::function<QString(int)> exitoEliminarVarios;
    QString errorEliminarVarios; // "Error al eliminar emisores: "
    QString sinSeleccion;        // the error of an empty selection; empty: the button does nothing then
    QString todosEnUso;          // every selected row is named by orders
    QString rechazoVariosPorUso; // an order came to name a chosen row between the check and the delete

    bool formularioOcultaLista = false; // the create form takes the list's place while shown
    bool recargarTrasDetalle = false;   // the list loads again after the detail; otherwise the detail's saves
                                        // go into their row
};

// A company's customers list: the header with the selection badge, bulk delete and the form button, the live
// search, the count line, the create form of the page, and the table with its tick boxes, eye and bin buttons.
// Every row of the company is loaded (in pages), searched in memory on every keystroke, and deleted within the
// company: one row after a usage check, the selection in one request with its confirmation counting what will
// really go. The senders and recipients pages are this list with their own form fields, checks and detail.
class PaginaClientes : public QWidget {
    Q_OBJECT
public:
    PaginaClientes(TablaCliente tabla, TextosClientes textos, QList<ColumnaCliente> columnas,
                   QStringList camposBusqueda, QWidget *parent = nullptr);

    // What a write says when the page knows no company.
    static inline const QString kSinEmpresa = QStringLiteral("Error: No se pudo identificar la empresa");

    const std::optional<QString> &tenantId() const { return m_tenantId; }
    bool ocupado() const { return m_ocupado; }
    bool formularioVisible() const { return m_formularioVisible; }
    bool seleccionarTodo() const { return m_seleccionarTodo; }
    ClientesTableModel *modelo() const { return m_modelo; }
    QTableView *tabla() const { return m_tabla; }
    ClientesTableDelegate *delegado() const { return m_delegado; }
    QLineEdit *busqueda() const { return m_busqueda; }
    QLabel *lineaConteo() const { return m_conteo; }
    QLabel *insignia() const { return m_insignia; }
    QCheckBox *casillaTodos() const { return m_casillaTodos; }
    QPushButton *botonFormulario() const { return m_botonFormulario; }
    QPushButton *botonEliminarSeleccionados() const { return m_eliminarSeleccionados; }
    QPushButton *botonLimpiarBusqueda() const { return m_limpiar; }
    BotonEspera *botonCrear() const { return m_crear; }
    QLabel *textoVacio() const { return m_vacio; }

    // The count line's text for `n` shown rows.
    QString textoConteo(int n) const;

    // The page's operations, public for the tests that drive them like the table's buttons do.
    PageTask<> _cargarLista();
    PageTask<> _eliminar(QString id);
    PageTask<> _eliminarSeleccionados();
    void _toggleSelect(const QString &id);
    void _toggleSelectAll(bool valor);

Q_SIGNALS:
    // A list load ended (also a failed one).
    void listaCargada();
    // A create, update or delete ended, whatever its outcome.
    void escrituraTerminada();

protected:
    // The page's create form, built by the subclass; shown under the count line while the form flag is set. Each
    // time it opens it shows its top with `primerCampo` focused, whatever was scrolled or focused before.
    void setFormulario(QWidget *formulario, QWidget *primerCampo);
    void mostrarFormulario(bool visible);
    // The form's last row, added to `layout`: "Cancelar" and the create button `objectName`, which runs crear().
    void agregarBotonesFormulario(QWidget *tarjeta, QVBoxLayout *layout, const QString &objectName);
    // The create button: the page's checks, then guardarNuevo() with the row they made.
    virtual PageTask<> crear() = 0;
    // Empties the form's fields.
    virtual void _resetForm() = 0;
    // The form's "Cancelar": hides the form.
    virtual void cancelarFormulario();
    // Stores a new row that passed the page's checks (the create button already waits): then the form empties and
    // hides and the list loads again, or the error shows.
    PageTask<> guardarNuevo(QJsonObject fila);
    void setCreando(bool creando);
    // After the company step, before the first load (the recipients page's operating country).
    virtual PageTask<> despuesDeEmpresa();
    // The detail page of a row.
    virtual DetalleCliente *nuevoDetalle(QJsonObject fila) = 0;
    void setOcupado(bool ocupado);
    void _showErrorDialog(const QString &texto);
    void mostrarExito(const QString &texto);

    TablaCliente m_tablaCliente;
    TextosClientes m_textos;
    std::optional<QString> m_tenantId;

private:
    PageTask<> _loadCurrentTenantId();
    PageTask<> abrirDetalle(QJsonObject fila);
    void _filtrar();
    void actualizarCabecera();
    void mostrarContenido();
    void colocarCasillaTodos();

    bool m_ocupado = false;
    bool m_formularioVisible = false;
    bool m_seleccionarTodo = false;
    bool m_eliminandoVarios = false;

    ClientesTableModel *m_modelo;
    ClientesTableDelegate *m_delegado;
    QVBoxLayout *m_layout;
    QLabel *m_insignia;
    QPushButton *m_eliminarSeleccionados;
    QPushButton *m_botonFormulario;
    QLineEdit *m_busqueda;
    QLabel *m_conteo;
    class FittedScrollArea *m_formulario = nullptr;
    QWidget *m_primerCampo = nullptr;
    BotonEspera *m_crear = nullptr;
    QWidget *m_tarjetaLista;
    QStackedWidget *m_contenido;
    QTableView *m_tabla;
    QCheckBox *m_casillaTodos;
    QLabel *m_vacio;
    QPushButton *m_limpiar;
};
