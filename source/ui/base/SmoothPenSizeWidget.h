#pragma once

#include <QSlider>
#include <QWidget>

class QLabel;
class QPushButton;

// The slider of the smoothing-pen bar: a click on the groove does not move
// the value; dragging the handle does. Every press also sends an event of
// type QEvent::User + 1 to the parent.
class MyCustomSlider : public QSlider
{
    Q_OBJECT

public:
    explicit MyCustomSlider(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The bar that sets the local-smoothing pen's size: a slider from 20 to 60
// between a minus and a plus button, the value shown above the handle.
class SmoothPenSizeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SmoothPenSizeWidget(QWidget* parent = nullptr);

    MyCustomSlider* slider() const { return m_slider; }
    QLabel* valueLabel() const { return m_valueLabel; }
    QPushButton* addButton() const { return m_addBtn; }
    QPushButton* subtractButton() const { return m_subtractBtn; }

signals:
    void sigValueChanged(int value);

public slots:
    void slotSliderValueChanged(int value);
    void slotAddBtnClicked();
    void slotsbutractBtnClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_subtractBtn = nullptr;
    QPushButton* m_addBtn = nullptr;
    MyCustomSlider* m_slider = nullptr;
    QLabel* m_valueLabel = nullptr;
};
