#pragma once

#include <QWidget>

class QDoubleSpinBox;
class QLabel;

// A single-value slider drawn as a rounded bar with an icon handle and a
// spin box beside it; ten internal steps per shown unit.
class ExposureSlider : public QWidget
{
    Q_OBJECT

public:
    explicit ExposureSlider(int unused = 0, QWidget* parent = nullptr);

    // Moves the value to lo.
    void setRange(int lo, int hi);
    void setMinimum(int lo);
    void setMaximum(int hi);
    // Clamps into the range, shows the value without a signal, returns it.
    int setValue(int value);
    int value() const;
    int minimum() const;
    int maximum() const;
    void setEnable(bool enabled);
    bool isEnable() const { return m_enabled; }

    QDoubleSpinBox* spinBox() const { return m_spin; }
    QWidget* track() const { return m_track; }

    // Raw value for position x on a track of width w; the range's minimum
    // when the range or the track is empty.
    static int rawAt(double x, int trackWidth, int rawMin, int rawMax);

signals:
    void valueChanged(int value);

public slots:
    void slotDoubleSpinBoxValChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void jumpTo(int x);
    void showHandleIcon();

    QLabel* m_handle = nullptr;
    QWidget* m_track = nullptr;
    QDoubleSpinBox* m_spin = nullptr;
    int m_thickness = 8;
    bool m_enabled = true;
    bool m_hovering = false;
    bool m_dragging = false;
    int m_raw = 0;
    int m_rawMin = 0;
    int m_rawMax = 0;
    int m_scale = 10;
    int m_singleStep = 1;
};
