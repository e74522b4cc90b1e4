#pragma once

#include <QString>
#include <QWidget>

#include "platform/ui/page_task.h"

#include <optional>

class QLabel;
class QPlainTextEdit;
class QToolButton;
class Spinner;

enum class ImageSource;

// Asks where a photo comes from: "Tomar foto" or "Elegir de galería" (and "Cancelar" when `conCancelar`); none
// when the sheet is closed without a choice.
PageTask<std::optional<ImageSource>> elegirOrigenFoto(QWidget *parent, bool conCancelar);

// The input bar of the chat's conversation views: a green camera button, the message field that grows with its
// text, and a blue send button that shows a small white spinner while a photo is sent (it stays pressable).
// With a photo chosen, a strip above shows it with "Foto seleccionada" and a red cross that drops it.
class CompositorChat : public QWidget {
    Q_OBJECT
public:
    // `enterEnvia`: Enter sends (Shift+Enter starts a new line); otherwise Enter starts a new line and
    // Ctrl+Enter sends.
    explicit CompositorChat(bool enterEnvia, QWidget *parent = nullptr);

    QString texto() const;
    void setTexto(const QString &texto);
    // The photo waiting to be sent (a local file), or none.
    const std::optional<QString> &foto() const { return m_foto; }
    void setFoto(std::optional<QString> archivo);
    void setEnviando(bool enviando);
    bool enviando() const { return m_enviando; }

    QPlainTextEdit *campo() const { return m_campo; }

Q_SIGNALS:
    void enviar();
    void elegirFoto();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ajustarAltura();

    bool m_enterEnvia;
    std::optional<QString> m_foto;
    bool m_enviando = false;
    QWidget *m_tira;
    QLabel *m_miniatura;
    QPlainTextEdit *m_campo;
    QToolButton *m_enviar;
    Spinner *m_spinner;
};
