#pragma once

#include "platform/ui/page_task.h"

#include <QDialog>

class QPushButton;

// The background-location notice: asks the courier to accept location use while the app is closed and
// prepares him for the system's "always" choice. Neither the back action nor a tap outside closes it; the first
// press of either button counts (both then read "Cerrando...").
class AvisoUbicacionSegundoPlanoDialog : public QDialog {
    Q_OBJECT
public:
    explicit AvisoUbicacionSegundoPlanoDialog(QWidget *parent = nullptr);
    bool procesando() const { return m_procesando; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void responder(bool aceptado);

    bool m_procesando = false;
    bool m_cerrando = false;
    QPushButton *m_rechazar;
    QPushButton *m_aceptar;
};

class AvisoUbicacionSegundoPlanoScreen {
public:
    static inline const QString kPreferencia = QStringLiteral("aviso_ubicacion_segundo_plano_visto");
    // Shows the dialog over `pagina` unless it was accepted before; true only when it was shown now and accepted
    // (the acceptance is then stored).
    static PageTask<bool> mostrarSiNecesario(QWidget *pagina);
};
