#pragma once

#include <QProxyStyle>

// Clips every tool tip to a rectangle with corners rounded by 5 pixels, and
// menus with see-through corners (their rounded panel over a translucent
// window) to one rounded by 6 pixels, the menus' radius, where the desktop
// shows see-through parts black (no compositor); everything else is the
// wrapped style's.
class CustomToolTipStyle : public QProxyStyle
{
public:
    static constexpr qreal kCornerRadius = 5.0;
    static constexpr qreal kMenuCornerRadius = 6.0;

    explicit CustomToolTipStyle(QStyle* style = nullptr);
    ~CustomToolTipStyle() override;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
