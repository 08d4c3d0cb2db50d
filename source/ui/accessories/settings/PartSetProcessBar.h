#pragma once

#include <QString>
#include <QWidget>

// The horizontal value bar of the turntable control panels (turn speed, tilt
// angle): a groove with a draggable handle, the value above the handle and a
// caption under each end. Dragging the handle reports every value it passes;
// a release anywhere on the bar sets the value there. The owner sets the end
// values (either may be the larger), the captions and the value.
class PartSetProcessBar : public QWidget
{
    Q_OBJECT

public:
    // showFill draws the groove left of the handle in red; the value reads
    // "%1" with plainNumber, else "%1°" with degreeUnit, else "%1s/r".
    PartSetProcessBar(QString leftText, QString rightText, bool showFill, bool degreeUnit,
                      QWidget* parent = nullptr, bool plainNumber = false);

    void setLeftValue(int value);
    void setRightValue(int value);
    int leftValue() const { return m_leftValue; }
    int rightValue() const { return m_rightValue; }
    // Sets the value without emitting sigValueChanged.
    void setValue(int value);
    int value() const { return m_value; }
    // Kept for the owner; drawing and the mouse do not use it.
    void setStep(int step) { m_step = step; }
    int step() const { return m_step; }
    void setLeftText(const QString& text);
    void setRightText(const QString& text);
    bool isDragging() const { return m_dragging; }

signals:
    // Every move while dragging and every release, changed or not.
    void sigValueChanged(int value);
    // Every release, after sigValueChanged.
    void sigMouseRelease();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_leftValue = 0;
    int m_rightValue = 20;
    int m_value = 10;
    int m_step = 1;
    QString m_rightText;
    QString m_leftText;
    bool m_dragging = false;
    bool m_showFill;
    bool m_degreeUnit;
    bool m_plainNumber;
};
