#pragma once

#include <QFrame>

class QLabel;

// A thin vertical separator between groups of function items that can
// carry a small arrow label below its top edge.
class NlFuncArrowLabel : public QFrame
{
    Q_OBJECT

public:
    explicit NlFuncArrowLabel(QWidget* parent = nullptr, bool showArrow = false);

    void setArrowDisabled(bool disabled);
    void setArrowOffset(int offset) { m_arrowOffset = offset; }
    int arrowOffset() const { return m_arrowOffset; }
    QLabel* arrow() const { return m_arrow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* m_arrow = nullptr;
    int m_arrowOffset = 0;
    bool m_showArrow = false;
};
