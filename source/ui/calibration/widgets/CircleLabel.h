#pragma once

#include <QColor>
#include <QLabel>

// A round marker over the camera picture: a ring with a translucent fill and
// a cross through its centre turned by an angle, in a pass or a fail colour.
class CircleLabel : public QLabel
{
public:
    explicit CircleLabel(QWidget* parent = nullptr);

    void setColors(const QColor& passColor, const QColor& failColor);
    void setPassed(bool passed);
    bool isPassed() const { return m_passed; }
    void setAngle(float degrees);
    float angle() const { return m_angle; }
    QColor currentColor() const { return m_passed ? m_passColor : m_failColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_passColor{QStringLiteral("#73c900")};
    QColor m_failColor{QStringLiteral("#EE5657")};
    float m_angle = 0.0F;
    bool m_passed = false;
};
