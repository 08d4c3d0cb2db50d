#pragma once

#include <QWidget>

class QLabel;
class QSlider;

// A 38 px high slider from 0 to 100 whose value rides along in a small
// rounded label above the handle.
class WidgetSlider : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetSlider(QWidget* parent = nullptr);
    WidgetSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    void setRange(int min, int max);
    void setMinimum(double min);
    void setMaximum(double max);
    void setValue(int value);
    void setEnabled(bool enabled);

    QSlider* slider() const { return m_slider; }
    QLabel* tips() const { return m_tips; }

    // Left edge of the value label of width labelWidth on a control of the
    // given width; an empty range puts it at the left end.
    static int tipsX(int controlWidth, int labelWidth, int value, int minimum, int maximum);

signals:
    void valueChanged(int value);

public slots:
    void onValueChanged(int value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void placeTips();

    QSlider* m_slider = nullptr;
    Qt::Orientation m_orientation = Qt::Horizontal;
    QLabel* m_tips = nullptr;
};
