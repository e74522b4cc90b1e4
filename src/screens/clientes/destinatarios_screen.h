#pragma once

#include "widgets/clientes/pagina_clientes.h"

#include <optional>

class CampoTelefono;
class QLineEdit;
class QPlainTextEdit;
class SelectorUbicacion;

// The company's recipients: every row, newest first, with the live search over name, e-mail, phone, municipality,
// province and company, the create form (the phone by the rule of the company's operating country, stored behind
// its dialling code; province and municipality from the pickers), delete after the usage check, the bulk delete
// of the selection, and the recipient detail, whose saved values the list shows without loading again.
class DestinatariosScreen : public PaginaClientes {
    Q_OBJECT
public:
    explicit DestinatariosScreen(QWidget *parent = nullptr);

    const std::optional<QString> &paisOperacion() const { return m_paisOperacion; }
    QString codigoPais() const;
    bool telefonoValido() const { return m_telefonoValido; }

    QLineEdit *nombre() const { return m_nombre; }
    QLineEdit *email() const { return m_email; }
    CampoTelefono *telefono() const { return m_telefono; }
    QLineEdit *empresa() const { return m_empresa; }
    QPlainTextEdit *direccion() const { return m_direccion; }
    SelectorUbicacion *ubicacion() const { return m_ubicacion; }
    QLineEdit *consejo() const { return m_consejo; }
    QLineEdit *notas() const { return m_notas; }

    bool _isValidPhone(const QString &telefono) const;
    QString _getPhoneValidationMessage() const;
    PageTask<> _createDestinatario();
    void _resetForm() override;

Q_SIGNALS:
    // The operating country and its provinces are loaded.
    void paisCargado();

protected:
    PageTask<> crear() override { return _createDestinatario(); }
    void cancelarFormulario() override;
    PageTask<> despuesDeEmpresa() override;
    DetalleCliente *nuevoDetalle(QJsonObject fila) override;

private:
    QWidget *construirFormulario();
    void alEditarTelefono(const QString &texto);

    std::optional<QString> m_paisOperacion;
    bool m_telefonoValido = false;

    QLineEdit *m_nombre;
    QLineEdit *m_email;
    CampoTelefono *m_telefono;
    QLineEdit *m_empresa;
    QPlainTextEdit *m_direccion;
    SelectorUbicacion *m_ubicacion;
    QLineEdit *m_consejo;
    QLineEdit *m_notas;
};
