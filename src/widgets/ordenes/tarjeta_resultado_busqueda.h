#pragma once

#include "models/seguimiento_orden.h"
#include "platform/ui/page_task.h"

#include <QJsonObject>
#include <QLabel>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// One step of an order's progress: the connector from the step above, the round badge, the name and sentence.
class PasoSeguimientoWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor colorInsignia READ colorInsignia)
public:
    PasoSeguimientoWidget(const PasoSeguimiento &paso, int indice, bool anteriorCompletado, QWidget *parent = nullptr);

    const PasoSeguimiento &paso() const { return m_paso; }
    QColor colorInsignia() const;
    // None when the step draws no connector (the first step, and the special ones).
    std::optional<QColor> colorConector() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PasoSeguimiento m_paso;
    int m_indice;
    bool m_anteriorCompletado;
};

// The delivery photo under the last step: a 240 × 160 thumbnail with "Ampliar" and "Descargar", or the empty
// frame when the order has no photo address.
class FotoEntregaWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 15 * 1024 * 1024;

    explicit FotoEntregaWidget(QString direccion, QWidget *parent = nullptr);

    // The thumbnail's state, for the page and its tests.
    enum class Estado { SinFoto, Cargando, Cargada, Fallida };
    Estado estado() const { return m_estado; }

    void _mostrarImagenAmpliada();
    void _descargarImagen();

Q_SIGNALS:
    void estadoCambiado();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PageTask<> cargar();

    QString m_direccion;
    QPixmap m_foto;
    QLabel *m_miniatura = nullptr;
    Estado m_estado = Estado::SinFoto;
};

// The card of one order found by the search.
class TarjetaResultadoBusqueda : public QWidget {
    Q_OBJECT
public:
    TarjetaResultadoBusqueda(QJsonObject fila, std::optional<QString> telefonoEmpresa, QWidget *parent = nullptr);

    const QJsonObject &fila() const { return m_fila; }
    QList<PasoSeguimientoWidget *> pasos() const;
    FotoEntregaWidget *foto() const { return m_foto; }
    QWidget *ubicacion() const { return m_ubicacion; }

    // Redraws the steps with the company phone (the cancelled sentence carries it).
    void setTelefonoEmpresa(const std::optional<QString> &telefono);

private:
    void dibujarPasos();

    QJsonObject m_fila;
    std::optional<QString> m_telefono;
    QWidget *m_pasos;
    QVBoxLayout *m_pasosLayout;
    FotoEntregaWidget *m_foto = nullptr;
    QWidget *m_ubicacion = nullptr;
};
