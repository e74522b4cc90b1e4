#pragma once

#include "widgets/clientes/pagina_clientes.h"

class CampoTelefono;
class QLineEdit;
class QPlainTextEdit;

// The company's senders: every row, newest first, with the live search over name, e-mail, phone and company, the
// inline create form (a United States phone of 10 digits stored without its code), delete after the usage check,
// the bulk delete of the selection, and the sender detail, after which the list loads again.
class EmisoresScreen : public PaginaClientes {
    Q_OBJECT
public:
    explicit EmisoresScreen(QWidget *parent = nullptr);

    QLineEdit *nombre() const { return m_nombre; }
    QLineEdit *email() const { return m_email; }
    CampoTelefono *telefono() const { return m_telefono; }
    QLineEdit *empresa() const { return m_empresa; }
    QPlainTextEdit *direccion() const { return m_direccion; }
    QLineEdit *municipio() const { return m_municipio; }
    QLineEdit *provinciaEstado() const { return m_provinciaEstado; }
    QLineEdit *zipCode() const { return m_zipCode; }
    QLineEdit *pais() const { return m_pais; }

    PageTask<> _createEmisor();

protected:
    PageTask<> crear() override { return _createEmisor(); }
    void _resetForm() override;
    DetalleCliente *nuevoDetalle(QJsonObject fila) override;

private:
    QWidget *construirFormulario();

    QLineEdit *m_nombre;
    QLineEdit *m_email;
    CampoTelefono *m_telefono;
    QLineEdit *m_empresa;
    QPlainTextEdit *m_direccion;
    QLineEdit *m_municipio;
    QLineEdit *m_provinciaEstado;
    QLineEdit *m_zipCode;
    QLineEdit *m_pais;
};
