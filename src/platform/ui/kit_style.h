#pragma once

#include <QProxyStyle>

// The toolkit's Fusion style with the program's hover look for buttons that show their frame only under the mouse
// (auto-raise tool buttons, the back arrows and edit or save actions of the title bars): a light wash of their
// own content's colour, as in the phone's design language, where Fusion paints its pale button panel, under which
// a white icon on a coloured bar vanished. Whatever the bar's colour, the icon keeps nearly all its contrast.
class KitStyle : public QProxyStyle {
    Q_OBJECT
public:
    KitStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
