#pragma once

#include <QProxyStyle>

// Clips every tool tip to a rectangle with corners rounded by 5 pixels;
// everything else is the wrapped style's.
class CustomToolTipStyle : public QProxyStyle
{
public:
    static constexpr qreal kCornerRadius = 5.0;

    explicit CustomToolTipStyle(QStyle* style = nullptr);
    ~CustomToolTipStyle() override;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
