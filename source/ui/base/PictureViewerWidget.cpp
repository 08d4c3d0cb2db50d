/*
 * Keeps one rectangle, in widget coordinates, that says where and how large the picture is drawn,
 * and painting scales the whole pixmap into it. setPixmap computes the fitted size from the
 * widget's size at that moment, so the widget should have its size by then. That fitted size is
 * the base for the zoom limits and for the reset. Wheel and buttons both go through zoom, and
 * zooming and dragging end in placePicture, which corrects the position on each axis and requests
 * a repaint.
 */
#include "PictureViewerWidget.h"

#include "NlBaseResources.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>
#include <cmath>

PictureViewerWidget::PictureViewerWidget(QWidget* parent)
    : QWidget(parent)
{
    nlInitBaseResources();
    m_buttonHolder = new QWidget(this);
    m_buttonHolder->setFixedSize(154, 48);
    m_buttonHolder->setObjectName(QStringLiteral("PicViewDlgBtnHolder"));
    m_buttonHolder->setAttribute(Qt::WA_StyledBackground);
    // Lets eventFilter change the cursor over the button bar and keep its mouse presses from the
    // viewer.
    m_buttonHolder->installEventFilter(this);
    auto* layout = new QHBoxLayout(m_buttonHolder);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(16);
    // Holds the addresses of the button members, so the loop can create each button and store it
    // in its member.
    const struct {
        QPushButton** button;
        const char* name;
        int width;
    } buttons[] = {{&m_zoomInBtn, "PicViewDlgZoomInBtn", 20},
                   {&m_zoomOutBtn, "PicViewDlgZoomOutBtn", 20},
                   {&m_resetBtn, "PicViewDlgResetBtn", 26}};
    for (const auto& b : buttons) {
        auto* holder = new QWidget(m_buttonHolder);
        holder->setObjectName(QStringLiteral("PlaceHolder"));
        holder->setFixedSize(b.width, 20);
        layout->addWidget(holder);
        *b.button = new QPushButton(holder);
        (*b.button)->setFixedSize(b.width, 20);
        (*b.button)->setIconSize(QSize(b.width, 20));
        (*b.button)->installEventFilter(this);
        (*b.button)->setObjectName(QString::fromLatin1(b.name));
    }
    connect(m_zoomInBtn, &QPushButton::clicked, this, [this] { zoomIn(); });
    connect(m_zoomOutBtn, &QPushButton::clicked, this, [this] { zoomOut(); });
    connect(m_resetBtn, &QPushButton::clicked, this, [this] { resetZoom(); });
    installEventFilter(this);
}

QSize PictureViewerWidget::fitSize(const QSize& picture, const QSize& widget)
{
    QSize s = picture;
    if (s.isEmpty()) {
        return s;
    }
    // Limits the width first and then the height of the reduced size, which keeps the proportions:
    // 2000x1000 in an 800x300 widget becomes 800x400 and then 600x300. A picture that already fits
    // is not enlarged.
    if (s.width() > widget.width()) {
        s = QSize(widget.width(), static_cast<int>(std::lround(double(s.height()) * widget.width() / s.width())));
    }
    if (s.height() > widget.height() && s.height() > 0) {
        s = QSize(static_cast<int>(std::lround(double(s.width()) * widget.height() / s.height())), widget.height());
    }
    return s;
}

QSize PictureViewerWidget::zoomedSize(const QSize& current, const QSize& fitted, bool in)
{
    const double factor = in ? 1.05 : 0.95;
    QSize next(static_cast<int>(std::lround(current.width() * factor)),
               static_cast<int>(std::lround(current.height() * factor)));
    // When either side passes the limit, both are set from the fitted size, which keeps the
    // proportions. With a fitted size of 400x300, a step from 1560x1170 would give a width of
    // 1638, so the result is 1600x1200.
    if (in && (next.width() > 4 * fitted.width() || next.height() > 4 * fitted.height())) {
        next = fitted * 4;
    }
    if (!in && (next.width() < fitted.width() * 0.5 || next.height() < fitted.height() * 0.5)) {
        next = fitted * 0.5;
    }
    return next;
}

// A picture no larger than the widget is centred and p is ignored; a larger one is held so that it
// covers the widget. For widget 500 and extent 800, p = 20 gives 0, p = -400 gives -300, and p =
// -100 stays.
int PictureViewerWidget::placeAxis(int widget, int extent, int p)
{
    if (widget >= extent) {
        return (widget - extent) / 2;
    }
    if (p > 0) {
        return 0;
    }
    if (p + extent < widget) {
        return widget - extent;
    }
    return p;
}

void PictureViewerWidget::setPixmap(const QPixmap& picture)
{
    m_pixmap = picture;
    m_fittedSize = fitSize(picture.size(), size());
    m_drawRect = QRect(QPoint((width() - m_fittedSize.width()) / 2, (height() - m_fittedSize.height()) / 2),
                       m_fittedSize);
}

void PictureViewerWidget::setImage(const QString& path)
{
    // A file that cannot be loaded gives a null pixmap, which paintEvent does not draw.
    setPixmap(QPixmap(path));
}

void PictureViewerWidget::resetZoom()
{
    m_drawRect = QRect(QPoint((width() - m_fittedSize.width()) / 2, (height() - m_fittedSize.height()) / 2),
                       m_fittedSize);
    update();
}

void PictureViewerWidget::zoom(bool in)
{
    const QSize old = m_drawRect.size();
    const QSize next = zoomedSize(old, m_fittedSize, in);
    QPoint topLeft = m_drawRect.topLeft();
    // If the new size fits on both axes, placeAxis centres it whatever the corner is, so no shift
    // is needed.
    if (width() >= next.width() && height() >= next.height()) {
        m_drawRect.setSize(next);
        placePicture(topLeft);
        return;
    }
    const QSize diff = in ? next - old : old - next;
    // Shifting the corner by half the change keeps the picture's centre in place before the edge
    // correction: growing from 1000x800 to 1050x840 moves it 25 left and 20 up.
    const QPoint half(static_cast<int>(std::lround(diff.width() / 2.0)),
                      static_cast<int>(std::lround(diff.height() / 2.0)));
    topLeft += in ? -half : half;
    m_drawRect.setSize(next);
    placePicture(topLeft);
}

void PictureViewerWidget::zoomIn()
{
    zoom(true);
}

void PictureViewerWidget::zoomOut()
{
    zoom(false);
}

void PictureViewerWidget::placePicture(const QPoint& topLeft)
{
    m_drawRect.moveTopLeft(QPoint(placeAxis(width(), m_drawRect.width(), topLeft.x()),
                                  placeAxis(height(), m_drawRect.height(), topLeft.y())));
    update();
}

void PictureViewerWidget::enterEvent(QEvent* event)
{
    setCursor(Qt::OpenHandCursor);
    QWidget::enterEvent(event);
}

void PictureViewerWidget::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

void PictureViewerWidget::mousePressEvent(QMouseEvent* event)
{
    setCursor(Qt::ClosedHandCursor);
    m_pressPos = event->pos();
    m_pressTopLeft = m_drawRect.topLeft();
    QWidget::mousePressEvent(event);
}

void PictureViewerWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The offset is taken from the press and not from the previous move, so dragging past an edge
    // and back returns to the same place. This relies on mouse tracking being off, Qt's default,
    // so that moves arrive only while a button is held.
    placePicture(m_pressTopLeft + (event->pos() - m_pressPos));
}

void PictureViewerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    setCursor(Qt::OpenHandCursor);
    QWidget::mouseReleaseEvent(event);
}

void PictureViewerWidget::wheelEvent(QWheelEvent* event)
{
    // Each wheel event makes one zoom step, whatever the size of its delta.
    zoom(event->angleDelta().y() >= 0);
}

void PictureViewerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_pixmap.isNull()) {
        painter.drawPixmap(m_drawRect, m_pixmap);
    }
}

void PictureViewerWidget::showEvent(QShowEvent* event)
{
    // Done on showing, since the widget's final size is not known in the constructor.
    m_buttonHolder->move((width() - m_buttonHolder->width()) / 2, height() - m_buttonHolder->height() - 12);
    QWidget::showEvent(event);
}

bool PictureViewerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buttonHolder) {
        switch (event->type()) {
        case QEvent::Enter:
            // The bar sets no cursor of its own and inherits the viewer's, so the viewer's cursor
            // is the one to change.
            setCursor(Qt::ArrowCursor);
            break;
        case QEvent::Leave:
            setCursor(Qt::OpenHandCursor);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // Stops the event here; passed on to the viewer, a press on the bar would start a
            // drag.
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
