#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QSize>

#include <vector>

class CalibBigCircleLabel;
class CircleLabel;

// The camera picture of a calibration page, scaled to the label, with the
// target marker (a circle or the board's dot grid), the circle around the
// detected board and a tip line on top. Callers speak in pixels of the
// picture as delivered; the label maps them to its own coordinates.
class CalibShowImg : public QLabel
{
    Q_OBJECT

public:
    explicit CalibShowImg(QWidget* parent = nullptr);

    void setImage(QPixmap image, QSize sourceSize);
    void setTargetVisible(bool visible);
    void setGridMode(bool gridMode);
    void setTargetRect(int x, int y, int width, int height);
    void setCirclePositions(const std::vector<QPoint>& positions);
    void setBoardFound(bool found);
    void setPassed(bool passed);
    void setError(bool error);
    void setDetectedPoints(const std::vector<QPoint>& points, int padWidth, int padHeight);
    void setDetectedAngle(float degrees);
    void setTargetAngle(float degrees);
    void setTipText(const QString& text);

    // The markers, for whoever needs to look at them.
    CircleLabel* targetCircle() const { return m_targetCircle; }
    CircleLabel* detectionCircle() const { return m_detectionCircle; }
    CalibBigCircleLabel* grid() const { return m_grid; }
    QLabel* tipLabel() const { return m_tipLabel; }
    QSize sourceSize() const { return m_sourceSize; }
    QSize displayedSize() const { return m_displayedSize; }

private:
    void updateTargetMarkers();
    void updateDetectedMarker();

    CircleLabel* m_targetCircle = nullptr;
    CircleLabel* m_detectionCircle = nullptr;
    CalibBigCircleLabel* m_grid = nullptr;
    QLabel* m_tipLabel = nullptr;
    QSize m_sourceSize{-1, -1};
    QSize m_displayedSize{-1, -1};
    bool m_targetVisible = false;
    bool m_gridMode = true;
    bool m_boardFound = false;
    bool m_translucentSet = false;
};
