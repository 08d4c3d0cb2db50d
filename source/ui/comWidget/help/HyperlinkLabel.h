#pragma once

#include <QLabel>

// A white text label that behaves like a link while clickable: lighter
// under the mouse, a pointing-hand cursor, and clicked() on a left release.
class HyperlinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit HyperlinkLabel(QWidget* parent = nullptr);

    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }

signals:
    void clicked();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_clickable = true;
};
