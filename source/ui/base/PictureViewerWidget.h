#pragma once

#include <QPixmap>
#include <QRect>
#include <QWidget>

class QPushButton;

// Shows one picture, first fitted into the widget, zoomed between half and
// four times that size with the wheel or three floating buttons, and
// dragged with the mouse. Along each axis the picture stays centred while
// smaller than the widget and leaves no gap at either edge while larger.
class PictureViewerWidget : public QWidget
{
public:
    explicit PictureViewerWidget(QWidget* parent = nullptr);

    void setPixmap(const QPixmap& picture);
    void setImage(const QString& path);
    void zoomIn();
    void zoomOut();
    void resetZoom();
    void placePicture(const QPoint& topLeft);

    QRect drawRect() const { return m_drawRect; }
    QSize fittedSize() const { return m_fittedSize; }
    QWidget* buttonHolder() const { return m_buttonHolder; }

    // The picture's size after fitting into a widget of the given size.
    static QSize fitSize(const QSize& picture, const QSize& widget);
    // The size after one zoom step (factor 1.05 or 0.95) within the limits
    // of four and half times the fitted size.
    static QSize zoomedSize(const QSize& current, const QSize& fitted, bool in);
    // Position along one axis for a picture of extent `extent` placed at p
    // in a widget of extent `widget`.
    static int placeAxis(int widget, int extent, int p);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void zoom(bool in);

    QPixmap m_pixmap;
    QRect m_drawRect;
    QSize m_fittedSize;
    QPoint m_pressPos;
    QPoint m_pressTopLeft;
    QWidget* m_buttonHolder = nullptr;
    QPushButton* m_zoomInBtn = nullptr;
    QPushButton* m_zoomOutBtn = nullptr;
    QPushButton* m_resetBtn = nullptr;
};
