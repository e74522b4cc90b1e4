#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The body of a staff member's detail page: a progress indicator while busy, else a centred scrolling column
// at most 600 wide that starts with the avatar (and its camera button) and the "Información Personal" fields.
// The page adds what follows to `columna()`.
class HojaDetalle : public QWidget {
    Q_OBJECT
public:
    explicit HojaDetalle(QWidget *parent = nullptr);

    void setOcupado(bool ocupado);
    QVBoxLayout *columna() const { return m_columna; }
    QWidget *marcoAvatar() const { return m_marcoAvatar; }
    QPushButton *foto() const { return m_foto; }
    QLineEdit *nombre() const { return m_nombre; }
    QLineEdit *email() const { return m_email; }
    QLineEdit *telefono() const { return m_telefono; }
    QPlainTextEdit *direccion() const { return m_direccion; }
    // Puts `avatar` in the frame (the earlier one goes), under the camera button.
    void ponerAvatar(QWidget *avatar);

private:
    QStackedWidget *m_pila;
    QVBoxLayout *m_columna;
    QWidget *m_marcoAvatar;
    QPushButton *m_foto;
    QLineEdit *m_nombre;
    QLineEdit *m_email;
    QLineEdit *m_telefono;
    QPlainTextEdit *m_direccion;
};

// A card that answers a press anywhere but on its buttons.
class TarjetaTocable : public QWidget {
    Q_OBJECT
public:
    TarjetaTocable(std::function<void()> alTocar, QWidget *parent);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_alTocar;
};
