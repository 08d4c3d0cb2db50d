#pragma once

#include <QWidget>

// A plain widget that paints its style-sheet background and border, so that
// the style sheet addresses pages and panels deriving from it like any
// built-in widget.
class BaseWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BaseWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
