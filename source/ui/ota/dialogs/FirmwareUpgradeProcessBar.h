#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// The bar of the firmware upgrade pages: a grey groove with a red bar,
// either a percentage (with its number beside it) or, in loop mode, a
// segment that runs along the groove while the bar is visible (a repaint
// every 20 ms moves it on by 5 pixels).
class FirmwareUpgradeProcessBar : public QWidget
{
    Q_OBJECT

public:
    explicit FirmwareUpgradeProcessBar(QWidget* parent = nullptr);

    // Painting uses only the upper bound.
    void setBounds(int lower, int upper);
    // Stores the value and shows it as "<value>%"; the next repaint draws it.
    void setValue(int value);
    // Percent mode: the value; loop mode: the running offset in pixels.
    int value() const { return m_value; }
    // Loop mode draws 388 pixels of groove, percent mode 310.
    void setLoopMode(bool loop);
    bool isLoopMode() const { return m_loop; }
    int grooveWidth() const { return m_width; }
    QString valueText() const;
    bool isRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_lower = 0;
    int m_upper = 100;
    int m_value = 0;
    int m_segment = 100;
    int m_width = 310;
    bool m_loop = false;
    QTimer* m_timer = nullptr;
    QLabel* m_label = nullptr;
};
