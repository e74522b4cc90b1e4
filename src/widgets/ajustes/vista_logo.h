#pragma once

#include "platform/ui/page_task.h"

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <QWidget>

// A company's logo in a square box with rounded corners: the picture just picked when there is one, else the
// picture at the logo address, else (also when neither can be shown) a company-building symbol.
class VistaLogo : public QWidget {
    Q_OBJECT
public:
    enum class Muestra {
        Simbolo,  // the building symbol
        Elegida,  // the picked picture
        Guardada, // the picture at the logo address
    };
    Q_ENUM(Muestra)

    VistaLogo(int lado, QWidget *parent = nullptr);

    void setLogo(const QByteArray &elegida, const QString &url);
    Muestra muestra() const { return m_muestra; }

Q_SIGNALS:
    // The picture at the address arrived (or could not be had).
    void logoCargado();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PageTask<> cargar(QString url, int generacion);

    int m_lado;
    Muestra m_muestra = Muestra::Simbolo;
    QPixmap m_imagen;
    int m_generacion = 0;
};
