#pragma once

#include <QWidget>

class NlSlider;
class QDoubleSpinBox;
class QSpinBox;
class QVBoxLayout;

// A parameter control: a slider (in thousandths of the value) followed by
// a floating-point (type 0) or integer (type 1) spin box, both showing one
// value between a lower and an upper limit, with an optional bubble under
// the slider that marks a value. A control built with step 0 stays empty.
class WidgetProcess : public QWidget
{
    Q_OBJECT

public:
    WidgetProcess(QWidget* parent, double value, double step, double upper, double lower);

    void setValue(double value);
    // The value as the spin box of the current type shows it.
    double value() const;
    void setUpperLimit(double upper);
    void setLowerLimit(double lower);
    void setSingleStep(double step);
    void setDecimals(int decimals);
    void setSuffix(const QString& suffix);
    void setSpinBoxType(int type);
    void setControlsEnabled(bool enabled);
    void setSliderWidth(int width);
    void setSpinBoxWidth(int width);
    void setSliderVisible(bool visible);
    void focusSlider();
    bool hasSpinFocus() const;
    void setLabelText(const QString& text);
    void setMarkedValue(double value);
    void setHighlighted(bool highlighted);

    NlSlider* slider() const { return m_slider; }
    QDoubleSpinBox* doubleSpin() const { return m_doubleSpin; }
    QSpinBox* intSpin() const { return m_intSpin; }
    double markedValue() const { return m_markedValue; }
    QString bubbleText() const;

    // A value in thousandths, rounded to the nearest.
    static int toThousandths(double value);
    // A slider position snapped to the step when 0 < step < 1 (half up).
    static int snapThousandths(int v, double step);
    // Left edge of a bubble of width w centred over the marked value, kept
    // inside the slider's span [sliderX, sliderX + sliderWidth].
    static int bubbleX(int sliderX, int sliderWidth, double ratio, int w);

signals:
    void sigValueChanged(double value);
    void sigValueChangedEnd(double value);
    void sigSliderPressed();
    void sigSliderReleased();

public slots:
    void slotSpinValueChanged(int value);
    void slotSpinValueChanged(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onSliderMoved(int v);
    double clamped(double value) const;
    double asShown(double value) const;

    NlSlider* m_slider = nullptr;
    QDoubleSpinBox* m_doubleSpin = nullptr;
    QSpinBox* m_intSpin = nullptr;
    QVBoxLayout* m_layout = nullptr;
    double m_upper = 0;
    double m_lower = 0;
    double m_value = 0;
    double m_step = 0;
    int m_spinBoxType = 0;
    bool m_controlsEnabled = false;
    bool m_highlighted = false;
    QString m_labelText;
    double m_markedValue = 0;
};
