#pragma once

#include "NlProcessDialog.h"

#include <QRect>
#include <QVector>

class QVBoxLayout;

// The endless progress dialog: a text and a painted bar on which a red
// segment runs at 200 pixels a second and wraps round the track's end.
// Fixed 372 x 120 (382 x 130 with the shadow band), no close button; the
// caller closes it when its work ends.
class CommonLoopProcessDialog : public NlProcessDialog
{
    Q_OBJECT

public:
    CommonLoopProcessDialog(const QString& title, const QString& text, QWidget* parent = nullptr);
    ~CommonLoopProcessDialog() override;

    // Only repaints: the animation runs whether or not a progress function
    // is set.
    void updateProgress(int value) override;

protected:
    void paintEvent(QPaintEvent* event) override;

    // The one or two rectangles of the moving segment of the given length
    // starting offset pixels into a track of trackLength pixels that begins
    // at trackX; the part past the track's end continues at its start.
    static QVector<QRect> segmentRects(int offset, int segmentLength, int trackLength, int trackX, int y);

private:
    QVBoxLayout* m_contentLayout = nullptr;
    QString m_text;
    int m_offset = 0;
    qint64 m_lastPaintMs = 0;
    int m_segmentLength = 70;
    int m_trackLength = 0;
    int m_shadowWidth = 6;
};
