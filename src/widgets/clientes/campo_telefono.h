#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

// A phone input as the customers pages draw it: a caption, the dialling code in a grey box joined to a field
// that takes digits only (typed or pasted text keeps its digits, cut to the longest phone), and under it a help
// line, a counter, and a line for the rule's verdict. A stored text put in by setText is shown as it is (blanks
// and all) until the user edits it.
class CampoTelefono : public QWidget {
    Q_OBJECT
public:
    CampoTelefono(const QString &objectName, const QString &etiqueta, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &texto);

    void setCodigo(const QString &codigo);
    QString codigo() const;
    // 0: no limit. With `contador`, "n/max" shows under the field.
    void setMaxDigitos(int maximo, bool contador = false);
    // The grey help line under the field (wraps to two lines); empty hides it.
    void setAyuda(const QString &ayuda);
    // A red message under the field; empty hides it.
    void setError(const QString &error);
    QString error() const;
    // The recipient form's verdict: green "válido" text and frame, or the grey hint and an orange frame while
    // the field has focus. An empty text hides the line.
    void setVeredicto(const QString &texto, bool valido);
    QLabel *veredicto() const { return m_veredicto; }

Q_SIGNALS:
    // The user changed the text (not setText).
    void editado(const QString &texto);

private:
    void sanear(const QString &texto);
    void actualizarContador();
    void pintarMarco();

    QLabel *m_codigo;
    QLineEdit *m_edit;
    QLabel *m_ayuda;
    QLabel *m_contador;
    QLabel *m_error;
    QLabel *m_veredicto;
    int m_maximo = 0;
    bool m_valido = false;
    bool m_conVeredicto = false;
};
