#pragma once

#include <QSlider>

// A slider that jumps to the clicked place (a press and release without a
// drag) and reports press and release.
class NlSlider : public QSlider
{
    Q_OBJECT

public:
    explicit NlSlider(QWidget* parent = nullptr);
    NlSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Value under position x of a slider of the given width.
    static int valueAt(int minimum, int maximum, double x, int width);

signals:
    void sigSliderPressed();
    void sigSliderReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_dragged = false;
};
