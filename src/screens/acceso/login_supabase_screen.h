#pragma once

#include "platform/ui/cards.h"
#include "platform/ui/page_task.h"

#include <QDialog>
#include <QWidget>

class FormField;
class QLabel;
class QCheckBox;
class QPushButton;
class Spinner;
struct Usuario;

// The e-mail and password sign-in page. It signs the user in, keeps or forgets the credentials as he chose,
// reads his user row and his company, refuses the roles this form of the program does not serve, and opens the
// company-suspended page, the platform administrator's dashboard or the role routing page.
class LoginSupabaseScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginSupabaseScreen(QWidget *parent = nullptr);

    // The e-mail check of the form: the error text, or empty when `email` is accepted.
    static QString emailError(const QString &email);
    static QString passwordError(const QString &password);

    // True from "INICIAR SESIÓN" until the sign-in has ended here (an error or a refusal shown) or the page has
    // been replaced by the next one.
    bool isBusy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startLoadingCredentials();
    PageTask<> _loadSavedCredentials();
    PageTask<> _saveCredentials(QString email, QString password);
    PageTask<> _login();
    // Path A/B share the steps after the user row: company check, form refusals and the way on.
    PageTask<bool> companyIsSuspended(Usuario usuario);
    PageTask<bool> refuseWrongForm(QString role);
    void _showErrorDialog(const QString &message, const QString &title = QStringLiteral("Error de Login"));
    PageTask<> _mostrarModalInicioSistema(QString nombreEmpresa, QString logoUrl);
    void setBusy(bool busy);
    void replaceWith(QWidget *next);

    FormField *m_email;
    FormField *m_password;
    QCheckBox *m_remember;
    QPushButton *m_loginButton;
    Spinner *m_buttonSpinner;
    DiagonalGradient m_background;
    bool m_busy = false;
    bool m_credentialsAsked = false;
};

// The start notice: the company's logo (or its initial on a dark tile), its name and a progress line. The user
// cannot close it; the sign-in closes it after three seconds.
class InicioSistemaDialog : public QDialog {
    Q_OBJECT
public:
    InicioSistemaDialog(QWidget *parent, const QString &nombre);
    // The letter on the tile ("" for an empty name, or once the logo is shown).
    QString initial() const { return m_initial; }
    void showLogo(const QPixmap &logo);
    // Fetches the logo at `url` and shows it in place of the initial, if the dialog is still open by then.
    PageTask<> loadLogo(QString url);
    void finish();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showInitial(const QString &nombre);

    QLabel *m_logo;
    QString m_initial;
    bool m_closing = false;
};
