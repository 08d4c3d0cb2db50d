/*
 * Holds the panel's two colours, which the paint event reads and setColors replaces.
 */
#pragma once

#include <QColor>
#include <QWidget>

// A translucent panel with rounded corners and a thin outline.
class RoundedTransparentWidget : public QWidget
{
public:
    explicit RoundedTransparentWidget(QWidget* parent = nullptr);

    void setColors(const QColor& fill, const QColor& border);
    QColor fillColor() const { return m_fillColor; }
    QColor borderColor() const { return m_borderColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fillColor{255, 135, 55, 30};
    // Painting sets the outline's alpha to 255, so another alpha given here changes nothing on
    // screen.
    QColor m_borderColor{249, 126, 44, 255};
};
