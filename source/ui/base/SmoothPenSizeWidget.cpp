/*
 * Lets the user pick a pen size from 20 to 60 with a slider or two step buttons. The slider holds
 * the only copy of the value: the buttons just move it, and its valueChanged signal leads to the
 * slot that redraws the number label and emits sigValueChanged. The same slot runs on each show,
 * because the label is placed by hand from the handle's position.
 */
#include "SmoothPenSizeWidget.h"

#include "NlBaseResources.h"
#include "NlFuncArrowLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

MyCustomSlider::MyCustomSlider(QWidget* parent)
    : QSlider(parent)
{
}

void MyCustomSlider::mousePressEvent(QMouseEvent* event)
{
    // The base class may move the value when the groove is pressed, so the old value is kept and
    // put back. Listeners can therefore hear two changes for one press, such as 40 to 41 and back
    // to 40.
    const int kept = value();
    QSlider::mousePressEvent(event);
    setValue(kept);
    if (parentWidget()) {
        // sendEvent() delivers before it returns, so an event on the stack is enough.
        QEvent notice(static_cast<QEvent::Type>(QEvent::User + 1));
        QApplication::sendEvent(parentWidget(), &notice);
    }
}

SmoothPenSizeWidget::SmoothPenSizeWidget(QWidget* parent)
    : QWidget(parent)
{
    nlInitBaseResources();
    // A plain QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setWindowFlags(Qt::FramelessWindowHint);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setObjectName(QStringLiteral("smoothPenSizeWidget"));
    m_subtractBtn = new QPushButton(this);
    m_subtractBtn->setFixedSize(16, 16);
    m_subtractBtn->setObjectName(QStringLiteral("smoothPenSubtractBtn"));
    m_addBtn = new QPushButton(this);
    m_addBtn->setFixedSize(16, 16);
    m_addBtn->setObjectName(QStringLiteral("smoothPenAddBtn"));
    m_slider = new MyCustomSlider(this);
    m_slider->setObjectName(QStringLiteral("smoothPenSlider"));
    m_slider->setOrientation(Qt::Horizontal);
    m_slider->setRange(20, 60);
    // Nothing is connected to the slider yet, so the starting value emits no sigValueChanged; the
    // first show does.
    m_slider->setValue(40);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("smootPenSliderWidget"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setFixedSize(224, 50);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacerItem(new QSpacerItem(1, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* low = new QLabel(QStringLiteral("20"), panel);
    auto* high = new QLabel(QStringLiteral("60"), panel);
    low->setStyleSheet(QStringLiteral("color:#8C8C8C;font-size:14px;"));
    high->setStyleSheet(QStringLiteral("color:#8C8C8C;font-size:14px;"));
    row->addSpacing(6);
    row->addWidget(low);
    row->addSpacing(8);
    m_slider->setParent(panel);
    row->addWidget(m_slider);
    row->addSpacing(8);
    row->addWidget(high);
    row->addSpacing(6);
    column->addLayout(row);
    // The label is in no layout; slotSliderValueChanged() sizes and moves it.
    m_valueLabel = new QLabel(panel);

    // Each call makes a new one-pixel line with 8 pixels free above and below. The returned box
    // has no parent until addLayout() takes it over.
    auto separator = [this] {
        auto* box = new QVBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->addSpacing(8);
        auto* line = new NlFuncArrowLabel(this, false);
        line->setFixedWidth(1);
        box->addWidget(line);
        box->addSpacing(8);
        return box;
    };
    layout->addSpacing(10);
    layout->addWidget(m_subtractBtn);
    layout->addSpacing(10);
    layout->addLayout(separator());
    layout->addWidget(panel);
    layout->addLayout(separator());
    layout->addSpacing(10);
    layout->addWidget(m_addBtn);
    layout->addSpacing(10);
    // The width is the sum of the row: 10 + 16 + 10 + 1 + 224 + 1 + 10 + 16 + 10 = 298. A change
    // to a button, a gap or the panel has to be carried over here.
    setFixedSize(298, 50);

    connect(m_slider, SIGNAL(valueChanged(int)), this, SLOT(slotSliderValueChanged(int)));
    connect(m_addBtn, SIGNAL(clicked()), this, SLOT(slotAddBtnClicked()));
    connect(m_subtractBtn, SIGNAL(clicked()), this, SLOT(slotsbutractBtnClicked()));
    setCursor(Qt::PointingHandCursor);
}

void SmoothPenSizeWidget::slotSliderValueChanged(int value)
{
    QStyleOptionSlider option;
    // initFrom() copies only the general widget state, and QSlider's own initStyleOption() is
    // protected, so the slider fields are filled in one by one. The style computes the handle's
    // rectangle from them.
    option.initFrom(m_slider);
    option.orientation = m_slider->orientation();
    option.minimum = m_slider->minimum();
    option.maximum = m_slider->maximum();
    option.sliderPosition = m_slider->sliderPosition();
    option.sliderValue = m_slider->value();
    option.singleStep = m_slider->singleStep();
    option.pageStep = m_slider->pageStep();
    option.upsideDown = m_slider->invertedAppearance();
    const QRect handle = m_slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, m_slider);
    const QPoint p = mapFromGlobal(m_slider->mapToGlobal(QPoint(0, 0)));
    m_valueLabel->setText(QString::number(value) + QStringLiteral("px"));
    const int w = m_valueLabel->fontMetrics().horizontalAdvance(m_valueLabel->text());
    // The new text can be wider or narrower (the label has no layout to resize it), so it is
    // fitted before it is moved.
    m_valueLabel->adjustSize();
    m_valueLabel->move(handle.x() + w / 2, p.y() - 27);
    emit sigValueChanged(value);
}

void SmoothPenSizeWidget::slotAddBtnClicked()
{
    // Moving the slider is enough: its signal updates the label and tells the listeners. At 60
    // nothing happens and nothing is emitted.
    if (m_slider->value() < m_slider->maximum()) {
        m_slider->setValue(m_slider->value() + 1);
    }
}

void SmoothPenSizeWidget::slotsbutractBtnClicked()
{
    if (m_slider->value() > m_slider->minimum()) {
        m_slider->setValue(m_slider->value() - 1);
    }
}

void SmoothPenSizeWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The slider has its final geometry only once the bar is laid out, so the label is placed
    // here. As a side effect every show emits sigValueChanged, even with an unchanged value.
    slotSliderValueChanged(m_slider->value());
}
