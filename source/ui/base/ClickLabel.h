#pragma once

#include <QLabel>

// A label that reports the release of any mouse button on it.
class ClickLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickLabel(QWidget* parent = nullptr);

signals:
    void sigClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
