#pragma once

#include <QLabel>
#include <functional>

// The application's one short-lived notice: a white rounded label laid over
// a widget for a given time, then hidden. There is only ever one toast; it
// is re-parented onto the widget it is shown over, dies with the last such
// widget, and instance() then makes a fresh one.
//
// Positions of showToast: 1 top centre, 2 left middle, 3 centre (top edge at
// half the parent's height), 4 bottom centre (5 px above the bottom edge),
// any other value top left.
class NlToast : public QLabel
{
    Q_OBJECT

public:
    ~NlToast() override;

    static NlToast* instance();

    // Does nothing when parent is null. The width is the text's width plus
    // 70, at most 700; longer texts wrap.
    static void showToast(const QString& text, QWidget* parent, int position = 3, int durationMs = 2000);

    // Centres the toast horizontally on a global point, with the width left
    // by the last showToast (700 at first). Does nothing when parent is null.
    static void showToastGlobal(const QString& text, QWidget* parent, const QPoint& globalPos,
                                int durationMs = 2000);

    static void setToastWidth(int width);

    // Where a toast over `parent` finally rests: the placement gets the
    // rectangle the position asked for (in the parent's coordinates) and
    // returns the one to take. A window that shows several notices at once
    // keeps them apart with it; an empty function leaves the toast as asked.
    using Placement = std::function<QRect(const QWidget* parent, const QRect& wanted)>;
    static void setPlacement(Placement placement);
    // The toast while one exists; null otherwise (instance() would make one).
    static NlToast* current();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    explicit NlToast(QWidget* parent = nullptr);

    // Steps common to both show functions; pos maps the toast's size to its
    // position inside the parent.
    void showOver(const QString& text, QWidget* parent, int durationMs,
                  const std::function<QPoint(const QSize&)>& pos);

    int m_timerId = 0;
};
