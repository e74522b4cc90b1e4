#pragma once

#include <QWidget>

#include <functional>

// The prominent disclosure shown once before the system is asked for location permission: what the courier's
// position is used for, and one way forward, "Continuar" (the back action does nothing here). Closes itself
// with the answer true, once, after storing the preference; then calls `onContinuar`.
class AvisoUbicacionDestacadoScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kPreferencia = QStringLiteral("aviso_ubicacion_destacado_visto");

    explicit AvisoUbicacionDestacadoScreen(std::function<void()> onContinuar, QWidget *parent = nullptr);

private:
    void continuar();

    std::function<void()> m_onContinuar;
    bool m_cerrada = false;
};
