#pragma once

#include "CalibWidgetRules.h"

#include <QLabel>
#include <QPoint>

#include <vector>

// The dots of the board's circle pattern, white, green when passed and red
// on error.
class CalibBigCircleLabel : public QLabel
{
public:
    explicit CalibBigCircleLabel(QWidget* parent = nullptr);

    // Each point is (column, row) of one board circle; replaces the last list.
    void setCirclePositions(const std::vector<QPoint>& positions);
    void setPassed(bool passed);
    void setError(bool error);

    bool isPassed() const { return m_passed; }
    bool isError() const { return m_error; }
    const calibwidgets::DotGrid& grid() const { return m_grid; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_passed = false;
    bool m_error = false;
    calibwidgets::DotGrid m_grid;
};
