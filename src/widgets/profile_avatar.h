#pragma once

#include "platform/ui/page_task.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// A person's circular picture: the photo at `fotoUrl` when it is a usable web address, otherwise (and while
// the photo loads, or when it fails) the initial of the name on a coloured disc. Never fails its caller.
class ProfileAvatar : public QWidget {
    Q_OBJECT
public:
    static inline const QColor kVerde = QColor(0x4C, 0xAF, 0x50);

    ProfileAvatar(std::optional<QString> fotoUrl, QString nombre, qreal radius = 20, QColor backgroundColor = kVerde,
                  QColor textColor = Qt::white, qreal fontSize = 16, QWidget *parent = nullptr);

    // Present, not blank, and starting with "http://" or "https://" as given (a leading blank makes it unusable).
    static bool fotoUsable(const std::optional<QString> &fotoUrl);
    // The first character of the trimmed name in upper case; "U" for a blank name.
    static QString inicial(const QString &nombre);
    // The first user-perceived character of `text` in upper case (a letter with a combining accent, or a
    // surrogate pair, stays whole); empty for an empty text.
    static QString primeraLetra(const QString &text);
    // A disc of `background` filling `rect` with `letter` centred in bold at `fontPx` pixels.
    static void pintarInicial(QPainter &painter, const QRectF &rect, const QColor &background, const QString &letter,
                              const QColor &textColor, qreal fontPx);

    // Whether the photo (rather than the initial disc) is on screen.
    bool muestraFoto() const { return !m_foto.isNull(); }
    QString letra() const { return m_letra; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PageTask<> _cargarFoto(QString url);

    QString m_letra;
    qreal m_radius;
    QColor m_background;
    QColor m_textColor;
    qreal m_fontSize;
    QPixmap m_foto;
};
