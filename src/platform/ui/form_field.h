#pragma once

#include <QLineEdit>
#include <QWidget>

#include <functional>

class QLabel;
class QAction;

// A labelled text field with its own error line, as the forms of the program use them. The check runs only
// when validate() is called (a form checks its fields when its button is pressed, not while typing).
class FormField : public QWidget {
    Q_OBJECT
public:
    // Answers the error text for a value, or an empty text when the value is fine.
    using Validator = std::function<QString(const QString &)>;

    FormField(const QString &label, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setText(const QString &text) { m_edit->setText(text); }
    void setValidator(Validator validator) { m_validator = std::move(validator); }

    // Runs the validator, shows or clears the error line; true when the value is fine.
    bool validate();
    void setError(const QString &error);
    QString error() const;

    // A password field with an eye button that shows or hides the text. Starts hidden.
    void makePasswordField();
    bool isTextHidden() const { return m_edit->echoMode() == QLineEdit::Password; }
    QAction *visibilityAction() const { return m_eye; }

private:
    void updateEye();

    QLabel *m_label;
    QLineEdit *m_edit;
    QLabel *m_error;
    QAction *m_eye = nullptr;
    Validator m_validator;
};
