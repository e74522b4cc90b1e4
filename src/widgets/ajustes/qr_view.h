#pragma once

#include "platform/qr_code.h"

#include <QString>
#include <QWidget>

#include <optional>

// A QR code of a text drawn on screen: black square modules on white (error correction M), `lado` logical pixels
// square with a thin frame. Shows nothing inside the frame while the text is empty or does not encode.
class QrView : public QWidget {
    Q_OBJECT
public:
    explicit QrView(int lado, QWidget *parent = nullptr);

    void setTexto(const QString &texto);
    const QString &texto() const { return m_texto; }
    bool tieneCodigo() const { return m_codigo.has_value(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_texto;
    std::optional<QrCode> m_codigo;
};
