#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

// The painted progress row of the capture page: one arrow-shaped segment per
// calibration step, coloured done, current or still to come. Done steps show a
// check icon, the others their names. It takes no input.
class CalibStepBar : public QWidget
{
public:
    explicit CalibStepBar(QWidget* parent = nullptr);
    ~CalibStepBar() override;

    void setStepCount(int count);
    int stepCount() const { return m_stepCount; }
    void setGap(int gap);
    int gap() const { return m_gap; }
    void setCurrentStep(int key);
    int currentStep() const { return m_currentStep; }
    void setStepText(int key, const QString& text);
    QString stepText(int key) const;
    // Keys in display order, left to right; does not repaint by itself.
    void setStepOrder(std::vector<int> order);
    const std::vector<int>& stepOrder() const { return m_stepOrder; }
    const std::map<int, QString>& stepTexts() const { return m_stepTexts; }

    void setFutureColor(const QColor& color);
    void setDoneColor(const QColor& color);
    void setCurrentColor(const QColor& color);
    void setFutureTextColor(const QColor& color);
    void setCurrentTextColor(const QColor& color);
    void setFutureFont(const QFont& font);
    void setCurrentFont(const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void storeColor(QColor& member, const QColor& color);
    void storeFont(QFont& member, const QFont& font);

    int m_stepCount = 1;
    int m_gap = 1;
    int m_currentStep = 0;
    std::map<int, QString> m_stepTexts;
    QColor m_futureColor{0x50, 0x50, 0x50};
    QColor m_doneColor{0x7D, 0xB3, 0x36};
    QColor m_currentColor{0xFF, 0x50, 0x50};
    QColor m_futureTextColor{0xAA, 0xAA, 0xAA};
    QColor m_currentTextColor{0xFF, 0xFF, 0xFF};
    QFont m_futureFont;
    QFont m_currentFont;
    std::vector<int> m_stepOrder;
};
