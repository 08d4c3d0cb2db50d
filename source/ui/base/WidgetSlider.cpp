/*
 * Wraps a QSlider and keeps a small label with the current value next to its handle. A value
 * change of the slider reaches onValueChanged, which sizes and moves the label, writes the number
 * and then passes the change on as valueChanged. A resize places the label again, since its
 * position depends on the width of the control.
 */
#include "WidgetSlider.h"

#include "NlBaseResources.h"

#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

WidgetSlider::WidgetSlider(QWidget* parent)
    : QWidget(parent)
{
    build();
}

WidgetSlider::WidgetSlider(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_orientation(orientation)
{
    build();
}

void WidgetSlider::build()
{
    nlInitBaseResources();
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(38);
    setStyleSheet(QStringLiteral("background: transparent;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);
    m_slider = new QSlider(m_orientation, this);
    m_slider->setObjectName(QStringLiteral("WidgetSlider"));
    m_slider->setRange(0, 100);
    layout->addWidget(m_slider, 0, Qt::AlignBottom);
    m_tips = new QLabel(this);
    m_tips->setObjectName(QStringLiteral("WidgetSliderTips"));
    m_tips->setAlignment(Qt::AlignCenter);
    m_tips->setFixedSize(24, 16);
    m_tips->setStyleSheet(QStringLiteral("background: #292929;"));
    m_tips->setText(QString::number(m_slider->value()));
    // The connection is made by name, so onValueChanged must stay a slot with one int parameter; a
    // mismatch shows only at run time.
    connect(m_slider, SIGNAL(valueChanged(int)), this, SLOT(onValueChanged(int)));
}

void WidgetSlider::setRange(int min, int max)
{
    m_slider->setRange(min, max);
    // A page step is a tenth of the range, rounded up: 0 to 25 gives 3, and 0 to 5 still gives 1.
    m_slider->setPageStep(static_cast<int>(std::ceil(static_cast<float>(max - min) / 10.0f)));
}

void WidgetSlider::setMinimum(double min)
{
    m_slider->setMinimum(static_cast<int>(min));
}

void WidgetSlider::setMaximum(double max)
{
    m_slider->setMaximum(static_cast<int>(max));
}

void WidgetSlider::setValue(int value)
{
    m_slider->setValue(value);
}

void WidgetSlider::setEnabled(bool enabled)
{
    m_slider->setEnabled(enabled);
    m_tips->setEnabled(enabled);
}

// The label travels over controlWidth - 25 and is then held inside the right edge. At width 200
// and half range this gives 184 * 0.5 - 4.5 = 87.5, cut to 87; at full range 175, or 160 for a
// label 40 wide.
int WidgetSlider::tipsX(int controlWidth, int labelWidth, int value, int minimum, int maximum)
{
    const float ratio = maximum > minimum ? static_cast<float>(value - minimum) / static_cast<float>(maximum - minimum)
                                          : 0.0f;
    const float x = (controlWidth - 16) * ratio - 9 * ratio;
    return static_cast<int>(std::min(static_cast<float>(controlWidth - labelWidth), x));
}

void WidgetSlider::placeTips()
{
    // The text comes from the slider, because onValueChanged calls this before it writes the new
    // number into the label.
    const QString text = QString::number(m_slider->value());
    // Measured in the label's styled font, also before it was first shown.
    m_tips->ensurePolished();
    m_tips->setFixedWidth(std::max(24, m_tips->fontMetrics().boundingRect(text).width() + 16));
    m_tips->move(tipsX(width(), m_tips->width(), m_slider->value(), m_slider->minimum(), m_slider->maximum()),
                 m_tips->y());
}

void WidgetSlider::onValueChanged(int value)
{
    placeTips();
    m_tips->setText(QString::number(value));
    emit valueChanged(value);
}

void WidgetSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTips();
}
