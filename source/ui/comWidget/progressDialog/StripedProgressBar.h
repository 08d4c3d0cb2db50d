#pragma once

#include <QProgressBar>

// A progress bar with slanted light stripes over its chunk that move a
// little at every repaint of any striped bar.
class StripedProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit StripedProgressBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
