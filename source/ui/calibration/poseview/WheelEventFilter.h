#pragma once

#include <QObject>

// Limits how far the mouse wheel turns back in the pose guidance view: it
// counts the wheel steps (a vertical angle delta of at least 8 either way)
// and swallows a backward step (negative delta) while the count is 0 or
// less, so the view zooms back no further than it zoomed in since the count
// was last reset. Smaller deltas and all other events pass uncounted.
class WheelEventFilter : public QObject
{
    Q_OBJECT

public:
    explicit WheelEventFilter(QObject* parent = nullptr);

    int stepCount() const { return m_stepCount; }
    void setStepCount(int count) { m_stepCount = count; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_stepCount = 0;
};
