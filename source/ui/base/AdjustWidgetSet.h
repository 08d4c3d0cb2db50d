#pragma once

#include <QWidget>

// A two-handle range slider with a smallest gap between its handles; the
// range ends and both handle values are drawn as text.
class AdjustWidgetSet : public QWidget
{
    Q_OBJECT

public:
    explicit AdjustWidgetSet(QWidget* parent = nullptr);

    // The setters store and repaint; they neither clamp nor check the gap.
    void setLowValue(int value);
    void setHighValue(int value);
    void setMinValue(int value);
    void setMaxValue(int value);
    void setMinGap(int gap);
    void setEnable(bool enabled);

    int lowValue() const { return m_low; }
    int highValue() const { return m_high; }

    // Geometry for a widget of width w. An empty range (maximum <= minimum)
    // puts every value at the left end and maps every position to minimum.
    static float xOf(int value, int minimum, int maximum, int w);
    static int valueAtX(int x, int minimum, int maximum, int w);
    // The high value's label goes below the track when the handles are
    // less than 20 px apart.
    static bool highLabelBelow(float xLow, float xHigh) { return xLow + 15 > xHigh - 5; }

signals:
    void sigValueChanged(int low, int high);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hitsHandle(const QPoint& p, int value) const;

    int m_low = 230;
    int m_high = 630;
    int m_min = 120;
    int m_max = 1400;
    int m_gap = 200;
    bool m_dragLow = false;
    bool m_dragHigh = false;
    bool m_enabled = true;
};
