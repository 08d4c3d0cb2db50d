#pragma once

#include <QCursor>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <functional>
#include <map>
#include <string>

// Shows one live camera picture, rotated by the scanner's mounting angle
// and scaled to the widget. With metering on, a click chooses the square the
// camera's automatic exposure measures; it is drawn over the picture and
// reported in pixels of the full camera image through sigSetROIRect.
// With metering off an optional centre cross is drawn.
//
// The rotation comes from the scanner's properties (key 2, degrees as text)
// and the full image size from the digital zoom of the camera pictures;
// the owner points the two sources at the camera manager. Without them the
// rotation is 0 and the zoom 1.
class CameraDataShow : public QLabel
{
    Q_OBJECT

public:
    using PropertiesSource = std::function<std::map<int, std::string>()>;
    using ZoomSource = std::function<float()>;

    explicit CameraDataShow(QWidget* parent = nullptr);
    ~CameraDataShow() override;

    void setScannerPropertiesSource(PropertiesSource source);
    void setZoomRatioSource(ZoomSource source);

    // Click-to-meter mode; switching it on reports the current square.
    void setMeteringEnabled(bool on);
    // keep = false: greys the picture out and forgets the square until the
    // next picture; keep = true does nothing.
    void clearDisplay(bool keep);
    void setShowCross(bool on);
    // While off, incoming pictures are ignored and the last one stays.
    void setDisplayEnabled(bool on);
    bool displayEnabled() const { return m_displayEnabled; }
    // Off when the scanner goes away: greys the picture out, and pictures
    // still on their way from the stream are dropped until it is back on.
    void setSourceConnected(bool on);

public slots:
    void slotDisplayFrame(QPixmap pixmap);

signals:
    // rect in pixels of the unrotated full camera image; width and height
    // the full image size in the orientation shown; rotation in degrees.
    void sigSetROIRect(QRect rect, int width = 0, int height = 0, int rotation = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int readRotation() const;
    float zoomRatio() const;
    // Source pixels per widget pixel of the picture as shown.
    float sourceScale() const;
    bool onPicture(const QPoint& pos) const;
    int halfSide() const;
    void placeRoi(int x, int y, int halfSide);
    void reportRoi(bool rememberCentre);
    void showHint();

    QPixmap m_pixmap;
    QRect m_roiRect;
    bool m_showCross = false;
    int m_rotation = 0;
    QCursor m_handCursor;
    bool m_displayEnabled = true;
    bool m_sourceConnected = true;
    QPoint m_imageOffset{0, 0};
    QSize m_sourceSize{0, 0};
    bool m_resetRoi = true;
    bool m_reapplyRoi = false;
    QPoint m_roiCentre{0, 0};
    bool m_meteringEnabled = false;
    bool m_tipShown = false;
    QTimer m_resizeTimer;

    bool m_fittedToHeight = false;
    PropertiesSource m_propertiesSource;
    ZoomSource m_zoomSource;
};
