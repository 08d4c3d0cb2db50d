/*
 * Couples a slider with two spin boxes, one for decimals and one for whole numbers, of which the
 * type number picks the active one. The slider counts in thousandths, since it holds only
 * integers. A slider move is snapped to the step and written to the active spin box; that box's
 * signal then stores the value, moves the slider to match and emits sigValueChanged. Qt signals
 * only real changes, which ends the circle. A separate marked value is painted as a bubble under
 * the slider.
 */
#include "WidgetProcess.h"

#include "NlSlider.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

int WidgetProcess::toThousandths(double value)
{
    // Rounding matters: 1.005 * 1000 is slightly below 1005 in binary, and a plain cast would give
    // 1004.
    return static_cast<int>(std::lround(value * 1000.0));
}

int WidgetProcess::snapThousandths(int v, double step)
{
    // Only steps between 0 and 1 are snapped; the negated test also turns away NaN.
    if (!(step > 0 && step < 1)) {
        return v;
    }
    const int s = toThousandths(step);
    // A step below 0.0005 rounds to 0 thousandths, and the remainder below would divide by zero.
    if (s <= 0) {
        return v;
    }
    const int r = v % s;
    // The grid starts at zero, not at the lower limit. With step 0.1, s is 100: 3749 leaves 49 and
    // goes down to 3700, while 3750 leaves 50 and goes up to 3800.
    return r < s / 2 ? v - r : v + (s - r);
}

int WidgetProcess::bubbleX(int sliderX, int sliderWidth, double ratio, int w)
{
    // Centres the bubble on the marked spot, then pushes it back inside the slider. With a slider
    // at 0, 72 wide, and a bubble of 40, ratio 0.5 gives 16, ratio 0 gives -20 and becomes 0, and
    // ratio 1 gives 52 and becomes 32.
    int x = static_cast<int>(sliderX + sliderWidth * ratio - w / 2);
    if (x < sliderX) {
        x = sliderX;
    } else if (x + w > sliderX + sliderWidth) {
        x = sliderX + sliderWidth - w;
    }
    return x;
}

WidgetProcess::WidgetProcess(QWidget* parent, double value, double step, double upper, double lower)
    : QWidget(parent)
    , m_upper(upper)
    , m_lower(lower)
    , m_value(value)
    , m_step(step)
{
    // A step of 0 makes a widget without any controls, which is why the other methods test the
    // pointers before they use them.
    if (step == 0) {
        return;
    }
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_layout->addLayout(row);
    m_layout->addStretch();

    m_slider = new NlSlider(this);
    m_slider->setFixedWidth(72);
    m_slider->setOrientation(Qt::Horizontal);
    m_slider->setMaximum(toThousandths(upper));
    m_slider->setMinimum(toThousandths(lower));
    m_slider->setSingleStep(toThousandths(step));
    m_slider->setValue(toThousandths(value));
    row->addWidget(m_slider);
    // Lets eventFilter() see the slider's wheel events first.
    m_slider->installEventFilter(this);

    m_intSpin = new QSpinBox(this);
    m_intSpin->setFixedSize(70, 20);
    m_intSpin->setValue(static_cast<int>(value));
    m_intSpin->setSingleStep(static_cast<int>(step));
    m_intSpin->setMaximum(static_cast<int>(upper));
    m_intSpin->setMinimum(static_cast<int>(lower));
    m_intSpin->setContextMenuPolicy(Qt::NoContextMenu);
    m_intSpin->hide();
    row->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    row->addWidget(m_intSpin);
    connect(m_intSpin, SIGNAL(valueChanged(int)), this, SLOT(slotSpinValueChanged(int)));

    m_doubleSpin = new QDoubleSpinBox(this);
    // Fixes the decimal separator to a point, whatever the system's language.
    m_doubleSpin->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    row->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    m_doubleSpin->setFixedSize(70, 20);
    m_doubleSpin->setValue(value);
    m_doubleSpin->setSingleStep(step);
    m_doubleSpin->setMaximum(upper);
    m_doubleSpin->setMinimum(lower);
    m_doubleSpin->setContextMenuPolicy(Qt::NoContextMenu);
    m_doubleSpin->setDecimals(0);
    row->addWidget(m_doubleSpin);
    connect(m_doubleSpin, SIGNAL(valueChanged(double)), this, SLOT(slotSpinValueChanged(double)));

    // Each control is connected after it has received its first value, so construction runs none
    // of the slots.
    connect(m_slider, &QSlider::valueChanged, this, &WidgetProcess::onSliderMoved, Qt::DirectConnection);
    connect(m_slider, &NlSlider::sigSliderPressed, this, [this] {
        // Taking the focus away from a spin box matters here: onSliderMoved() leaves a focused box
        // alone, so dragging would otherwise not change the value.
        m_slider->setFocus();
        emit sigSliderPressed();
    });
    connect(m_slider, &NlSlider::sigSliderReleased, this, &WidgetProcess::sigSliderReleased);
    setControlsEnabled(true);
}

double WidgetProcess::clamped(double value) const
{
    if (value > m_upper) {
        value = m_upper;
    }
    if (value < m_lower) {
        value = m_lower;
    }
    return value;
}

double WidgetProcess::asShown(double value) const
{
    // The value is what the spin box of the current type shows: its owner
    // reads value() and must get the number the user sees, not one the
    // spin box rounded away (3.77 showing as 3.8).
    if (m_spinBoxType == 0 && m_doubleSpin) {
        const double scale = std::pow(10.0, m_doubleSpin->decimals());
        // Rounding can step over a limit, so the clamp comes last: with one decimal and an upper
        // limit of 2.75, 2.75 rounds to 2.8 and is brought back to 2.75.
        return clamped(std::round(value * scale) / scale);
    }
    if (m_spinBoxType == 1 && m_intSpin) {
        // Cuts toward zero as the int casts elsewhere do, so 3.9 reads as 3.
        return clamped(std::trunc(value));
    }
    return value;
}

double WidgetProcess::value() const
{
    return asShown(m_value);
}

void WidgetProcess::setValue(double value)
{
    m_value = clamped(value);
    if (m_slider) {
        // If this moves the slider, the change runs on through onSliderMoved() to the active spin
        // box, so setting a value from code can also emit sigValueChanged. A spin box that has the
        // focus keeps its text.
        m_slider->setValue(toThousandths(m_value));
    }
}

void WidgetProcess::setUpperLimit(double upper)
{
    // Stored first, because a lower maximum can move the slider at once, and a listener that then
    // calls value() is clamped to the new limit.
    m_upper = upper;
    if (m_slider) {
        m_slider->setMaximum(toThousandths(upper));
    }
    if (m_doubleSpin) {
        m_doubleSpin->setMaximum(upper);
    }
    if (m_intSpin) {
        m_intSpin->setMaximum(static_cast<int>(upper));
    }
}

void WidgetProcess::setLowerLimit(double lower)
{
    m_lower = lower;
    if (m_slider) {
        m_slider->setMinimum(toThousandths(lower));
    }
    if (m_doubleSpin) {
        m_doubleSpin->setMinimum(lower);
    }
    if (m_intSpin) {
        m_intSpin->setMinimum(static_cast<int>(lower));
    }
}

void WidgetProcess::setSingleStep(double step)
{
    m_step = step;
    if (m_slider) {
        m_slider->setSingleStep(toThousandths(step));
        // With an equal page step, paging moves the slider by one step too.
        m_slider->setPageStep(toThousandths(step));
    }
    if (m_doubleSpin) {
        m_doubleSpin->setSingleStep(step);
    }
    if (m_intSpin) {
        m_intSpin->setSingleStep(static_cast<int>(step));
    }
}

void WidgetProcess::setDecimals(int decimals)
{
    if (m_doubleSpin) {
        m_doubleSpin->setDecimals(decimals);
    }
}

void WidgetProcess::setSuffix(const QString& suffix)
{
    if (m_doubleSpin) {
        m_doubleSpin->setSuffix(suffix);
    }
    if (m_intSpin) {
        m_intSpin->setSuffix(suffix);
    }
}

void WidgetProcess::setSpinBoxType(int type)
{
    // The type also decides which spin box slot is listened to and how value() rounds. A number
    // other than 0 and 1 leaves both boxes as visible as they were.
    m_spinBoxType = type;
    if (!m_doubleSpin || !m_intSpin) {
        return;
    }
    if (type == 0) {
        m_doubleSpin->show();
        m_intSpin->hide();
    } else if (type == 1) {
        m_doubleSpin->hide();
        m_intSpin->show();
    }
}

void WidgetProcess::setControlsEnabled(bool enabled)
{
    m_controlsEnabled = enabled;
    // The casts give the list a single element type, which the loop needs to deduce it.
    for (QWidget* w : {static_cast<QWidget*>(m_doubleSpin), static_cast<QWidget*>(m_intSpin),
                       static_cast<QWidget*>(m_slider)}) {
        if (w) {
            w->setEnabled(enabled);
        }
    }
}

void WidgetProcess::setSliderWidth(int width)
{
    if (m_slider) {
        m_slider->setFixedWidth(width);
    }
}

void WidgetProcess::setSpinBoxWidth(int width)
{
    if (m_doubleSpin) {
        m_doubleSpin->setFixedWidth(width);
    }
    if (m_intSpin) {
        m_intSpin->setFixedWidth(width);
    }
}

void WidgetProcess::setSliderVisible(bool visible)
{
    if (m_slider) {
        m_slider->setVisible(visible);
    }
}

void WidgetProcess::focusSlider()
{
    if (m_slider) {
        m_slider->setFocus();
    }
}

bool WidgetProcess::hasSpinFocus() const
{
    if (m_spinBoxType == 0) {
        return m_doubleSpin && m_doubleSpin->hasFocus();
    }
    if (m_spinBoxType == 1) {
        return m_intSpin && m_intSpin->hasFocus();
    }
    return false;
}

void WidgetProcess::setLabelText(const QString& text)
{
    m_labelText = text;
    update();
}

void WidgetProcess::setMarkedValue(double value)
{
    // Affects only the bubble; the slider and the value stay as they are.
    m_markedValue = clamped(value);
    update();
}

void WidgetProcess::setHighlighted(bool highlighted)
{
    if (highlighted != m_highlighted) {
        m_highlighted = highlighted;
        update();
    }
}

void WidgetProcess::onSliderMoved(int v)
{
    v = snapThousandths(v, m_step);
    // A focused box is skipped so that typing is not overwritten. With step 0.1 and two decimals,
    // a typed 3.77 moves the slider to 3770, which snaps to 3800 and would turn the text into
    // 3.80.
    if (m_doubleSpin && !m_doubleSpin->hasFocus() && m_spinBoxType == 0) {
        m_doubleSpin->setValue(v / 1000.0);
    }
    if (m_intSpin && !m_intSpin->hasFocus() && m_spinBoxType == 1) {
        // Integer division drops the fraction: 3750 becomes 3.
        m_intSpin->setValue(v / 1000);
    }
}

void WidgetProcess::slotSpinValueChanged(double value)
{
    // The inactive box can signal as well, for example when a new limit moves its value, and must
    // not replace the value.
    if (!m_slider || m_spinBoxType != 0) {
        return;
    }
    m_value = value;
    m_slider->setValue(toThousandths(value));
    // Moving the slider can snap the box and run this slot again inside the call, so the member is
    // emitted and not the argument, which may be outdated by now.
    emit sigValueChanged(m_value);
}

void WidgetProcess::slotSpinValueChanged(int value)
{
    if (!m_slider || m_spinBoxType != 1) {
        return;
    }
    m_value = value;
    m_slider->setValue(toThousandths(value));
    emit sigValueChanged(m_value);
}

bool WidgetProcess::eventFilter(QObject* watched, QEvent* event)
{
    // While a spin box has the focus, onSliderMoved() would not pass the wheel's change on, and
    // the slider would drift from the value. Returning true swallows the event.
    if (watched == m_slider && event->type() == QEvent::Wheel
        && ((m_doubleSpin && m_doubleSpin->hasFocus()) || (m_intSpin && m_intSpin->hasFocus()))) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString WidgetProcess::bubbleText() const
{
    QString text;
    if (m_spinBoxType == 0 && m_doubleSpin) {
        text = QString::number(m_markedValue, 'f', m_doubleSpin->decimals()) + m_doubleSpin->suffix();
    } else if (m_spinBoxType == 1 && m_intSpin) {
        text = QString::number(static_cast<int>(m_markedValue)) + m_intSpin->suffix();
    } else {
        // For other types there is no box to take decimals or a suffix from, so six significant
        // digits are used.
        text = QString::number(m_markedValue, 'g', 6);
    }
    if (!m_labelText.isEmpty()) {
        text = m_labelText + QLatin1Char(' ') + text;
    }
    return text;
}

void WidgetProcess::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_highlighted || !m_slider || !m_slider->isVisible()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double span = m_upper - m_lower;
    // Equal limits would divide by zero; the bubble then sits at the left end.
    const double ratio = span > 0 ? (m_markedValue - m_lower) / span : 0.0;
    const QRect r = m_slider->geometry();
    const QString text = bubbleText();
    const QFontMetrics metrics = painter.fontMetrics();
    const int w = metrics.horizontalAdvance(text) + 16;
    const int h = metrics.height();
    const int x = bubbleX(r.x(), r.width(), ratio, w);
    // Children are drawn over their parent, so the bubble is placed 6 pixels below the slider,
    // where the slider cannot cover it.
    const int y = r.y() + r.height() + 6;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(61, 61, 61, 255));
    painter.drawRoundedRect(QRectF(x, y, w, 24), 4, 4, Qt::AbsoluteSize);
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(14);
    painter.setFont(font);
    // drawText() takes the baseline. With a height of 16 and a descent of 4, it lies 20 - 4 = 16
    // below the bubble's top, which leaves 4 pixels above and below the line in the 24 available.
    painter.drawText(x + 8, y + (h + 24) / 2 - metrics.descent(), text);
}
