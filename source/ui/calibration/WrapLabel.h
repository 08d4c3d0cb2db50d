#pragma once

#include <QWidget>

class QLabel;

// A holder of one word-wrapping label that always takes the holder's whole
// size, so the text wraps at the holder's width whatever the layout gives
// the label.
class WrapLabel : public QWidget
{
    Q_OBJECT

public:
    explicit WrapLabel(QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_label = nullptr;
};
