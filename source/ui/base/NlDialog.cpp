/*
 * Builds a frameless dialog that does its own moving, resizing and painting. Hovering and pressing
 * run updateRegion, which stores the part of the window under the cursor in m_region; a
 * left-button drag then moves or resizes by that stored value. The lock flags, set by the
 * fixed-size setters and setResizable, take resize regions out before they are stored. Sizes given
 * by callers mean the panel, and the shadow width is added on both sides.
 */
#include "NlDialog.h"

#include "LogRecord.h"
#include "NlBaseResources.h"
#include "NlShadowPanel.h"
#include "NlTitleBar.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Thickness of the band that resizes. In a 400 px wide window x 0 to 4 is the left edge and x 396
// to 399 the right one.
constexpr int kEdge = 5;
// Last y that still drags the window: below the top edge band, y 5 to 48 is the title region.
constexpr int kTitleStrip = 48;

} // namespace

NlDialog::NlDialog(QWidget* parent, Qt::WindowFlags titleButtons)
    : QDialog(parent, Qt::WindowFlags())
{
    nlInitBaseResources();
    // Replaces the whole flag set, so it runs before the dialog is shown; Qt hides a visible
    // window whose flags change.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);

    m_mainLayout = new QVBoxLayout;
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(m_shadowWidth, m_shadowWidth, m_shadowWidth, m_shadowWidth);

    m_titleBar = new NlTitleBar(this);
    m_titleBar->setMouseTracking(true);
    m_titleBar->setAttribute(Qt::WA_TranslucentBackground);
    connect(m_titleBar, &NlTitleBar::sigClose, this, &NlDialog::slotClose);
    connect(m_titleBar, &NlTitleBar::sigMinimize, this, &QWidget::showMinimized);
    connect(m_titleBar, &NlTitleBar::sigMaximize, this, [this]() {
        if (isMaximized()) {
            showNormal();
        } else {
            showMaximized();
        }
    });
    connect(m_titleBar, &NlTitleBar::sigHelp, this, &QWidget::close);

    m_contentWidget = new QWidget(this);
    // Tracking is needed on the child as well: without it, moves with no button held over the
    // content would not travel up to the dialog, and the cursor shape would go stale.
    m_contentWidget->setMouseTracking(true);
    m_contentWidget->setAttribute(Qt::WA_TranslucentBackground);

    m_mainLayout->addWidget(m_titleBar);
    m_mainLayout->addWidget(m_contentWidget);
    setLayout(m_mainLayout);

    m_titleButtons = titleButtons;
    m_titleBar->setButtons(titleButtons);
}

NlDialog::~NlDialog()
{
    NL_DEBUG << "~NlDialog end";
}

void NlDialog::setTitle(const QString& title)
{
    m_titleBar->setTitle(title);
}

// The content widget takes ownership of the layout. QWidget refuses a second layout while it has
// one, so call this once per dialog.
void NlDialog::setContentLayout(QLayout* layout)
{
    m_contentWidget->setLayout(layout);
}

void NlDialog::setSizeConstraint(QLayout::SizeConstraint constraint)
{
    m_mainLayout->setSizeConstraint(constraint);
}

void NlDialog::setTitleButtons(Qt::WindowFlags titleButtons)
{
    m_titleButtons = titleButtons;
    m_titleBar->setButtons(titleButtons);
}

Qt::WindowFlags NlDialog::titleButtons() const
{
    return m_titleButtons;
}

void NlDialog::setResizable(bool resizable)
{
    // After setFixedWidth, passing false adds just the height lock. Passing true writes false into
    // locks that are already false, so it changes nothing.
    if (!m_widthLocked) {
        m_widthLocked = !resizable;
    }
    if (!m_heightLocked) {
        m_heightLocked = !resizable;
    }
}

void NlDialog::setFixedWidth(int w)
{
    // A panel width of 300 gives a widget 310 px wide with the 5 px shadow. The QWidget:: prefix
    // is required, as the plain name would call this method again.
    QWidget::setFixedWidth(w + 2 * m_shadowWidth);
    m_widthLocked = true;
}

void NlDialog::setFixedHeight(int h)
{
    QWidget::setFixedHeight(h + 2 * m_shadowWidth);
    m_heightLocked = true;
}

void NlDialog::setFixedSize(int w, int h)
{
    QWidget::setFixedSize(w + 2 * m_shadowWidth, h + 2 * m_shadowWidth);
    m_widthLocked = true;
    m_heightLocked = true;
}

void NlDialog::setFixedSize(const QSize& size)
{
    // Goes through the two-number overload so that the shadow is added exactly once.
    setFixedSize(size.width(), size.height());
}

bool NlDialog::isWidthLocked() const
{
    return m_widthLocked;
}

bool NlDialog::isHeightLocked() const
{
    return m_heightLocked;
}

void NlDialog::setTitleHeight(int h)
{
    m_titleBar->setFixedHeight(h);
    // Buttons take two thirds of the height and the rest is split above and below: h = 48 gives 32
    // px buttons and 8 px margins. Fractions are cut off, so h = 40 gives 26 and 6.
    const float buttonSide = static_cast<float>(h) / 3.0f * 2.0f;
    const int side = static_cast<int>(buttonSide);
    m_titleBar->setButtonSize(side, side);
    const int vertical = static_cast<int>((static_cast<float>(h) - buttonSide) * 0.5f);
    if (QLayout* layout = m_titleBar->layout()) {
        const QMargins margins = layout->contentsMargins();
        layout->setContentsMargins(margins.left(), vertical, margins.right(), vertical);
    }
}

void NlDialog::setBorderRadius(int radius)
{
    m_radius = radius;
}

void NlDialog::setCloseOnSigClose(bool close)
{
    m_closeOnSigClose = close;
}

void NlDialog::slotClose()
{
    emit sigClose();
    // Read after the signal, so a directly connected handler can still call
    // setCloseOnSigClose(false) to keep the dialog open. Such a handler must not delete the
    // dialog.
    if (m_closeOnSigClose) {
        close();
    }
}

// Needs at least one flag bit and no FramelessWindowHint among the title bar's buttons. It gates
// resizing too, since mouseMoveEvent handles no drag when this is false.
bool NlDialog::isMovable() const
{
    const Qt::WindowFlags buttons = m_titleBar->buttons();
    return buttons && !buttons.testFlag(Qt::FramelessWindowHint);
}

void NlDialog::updateRegion(const QPoint& pos)
{
    const int x = pos.x();
    const int y = pos.y();
    const int w = width();
    const int h = height();

    int region = RegionNone;
    // Corners are tested before the plain edges they overlap; the other order would make them
    // unreachable.
    if (x < kEdge) {
        if (y < kEdge) {
            region = RegionTopLeft;
        } else if (y > h - kEdge) {
            region = RegionBottomLeft;
        } else {
            region = RegionLeft;
        }
    } else if (x > w - kEdge && y < kEdge) {
        region = RegionTopRight;
    } else if (x > w - kEdge && y > h - kEdge) {
        region = RegionBottomRight;
    } else if (x > w - kEdge) {
        region = RegionRight;
    } else if (y < kEdge) {
        region = RegionTop;
    } else if (y > h - kEdge) {
        region = RegionBottom;
    } else if (y <= kTitleStrip) {
        region = RegionTitle;
    }

    switch (region) {
    case RegionTopLeft:
    case RegionBottomLeft:
    case RegionTopRight:
    case RegionBottomRight:
        // A corner changes both directions, so one lock is enough to rule it out.
        if (m_widthLocked || m_heightLocked) {
            region = RegionNone;
        }
        break;
    case RegionLeft:
    case RegionRight:
        if (m_widthLocked) {
            region = RegionNone;
        }
        break;
    case RegionTop:
    case RegionBottom:
        if (m_heightLocked) {
            region = RegionNone;
        }
        break;
    default:
        break;
    }
    // A maximised window cannot be resized by its edges, but the title stays active because
    // dragging it restores the window.
    if (isMaximized() && region != RegionTitle) {
        region = RegionNone;
    }
    m_region = region;

    switch (region) {
    case RegionLeft:
    case RegionRight:
        setCursor(Qt::SizeHorCursor);
        break;
    case RegionTop:
    case RegionBottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case RegionTopLeft:
    case RegionBottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case RegionBottomLeft:
    case RegionTopRight:
        setCursor(Qt::SizeBDiagCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void NlDialog::mousePressEvent(QMouseEvent* event)
{
    if (!isMovable()) {
        return;
    }
    updateRegion(event->pos());
    m_pressed = true;
    // Offset of the grabbed point from the window's top left corner; the move in mouseMoveEvent
    // subtracts it.
    m_pressPos = event->pos();
    QWidget::mousePressEvent(event);
}

void NlDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    updateRegion(event->pos());
    QWidget::mouseReleaseEvent(event);
}

void NlDialog::mouseMoveEvent(QMouseEvent* event)
{
    // Without a left-button drag the region only follows the cursor. During a drag it is not
    // recomputed, so a resize keeps its edge even when the cursor runs ahead of it.
    if (!(event->buttons() & Qt::LeftButton) || !isMovable()) {
        updateRegion(event->pos());
        return;
    }

    if (m_region == RegionTitle) {
        if (isMaximized()) {
            // The restored window hangs centred under the cursor; it moves
            // from the next event on.
            showNormal();
            m_titleBar->toggleMaximizeButton();
            // The old offset was measured in the maximised window and may lie outside the smaller
            // one. A restored width of 600 and a 48 px title give (300, 24).
            m_pressPos = QPoint(width() / 2, m_titleBar->height() / 2);
        } else {
            // Keeps the grabbed point under the cursor: cursor at (500, 300), grabbed at (100,
            // 20), window at (400, 280).
            move(mapToGlobal(event->pos()) - m_pressPos);
            keepTitleOnScreen();
        }
    } else if (m_region != RegionNone) {
        resizeByRegion(mapToGlobal(event->pos()), event->pos());
    }
    QWidget::mouseMoveEvent(event);
}

// Lets the window go partly off screen as long as its title strip touches some screen's available
// area. Otherwise it is centred by the first screen's size: 600 x 400 on 1920 x 1080 lands at
// (660, 340), and a window taller than the screen starts at y 0.
void NlDialog::keepTitleOnScreen()
{
    QRect title = geometry();
    title.setHeight(m_titleBar->height());
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (title.intersects(screen->availableGeometry())) {
            return;
        }
    }
    if (screens.isEmpty()) {
        return;
    }
    const QSize screenSize = screens.first()->geometry().size();
    move((screenSize.width() - width()) / 2, qMax(0, (screenSize.height() - height()) / 2));
}

// Left and top follow the global cursor while the opposite edge stays put: with left 100 and width
// 300, a cursor at x 80 gives left 80 and width 320. Right and bottom leave the origin alone, so
// the local position is the new width or height.
void NlDialog::resizeByRegion(const QPoint& globalPos, const QPoint& pos)
{
    QRect rect = frameGeometry();
    switch (m_region) {
    case RegionLeft:
        rect.setLeft(globalPos.x());
        break;
    case RegionRight:
        rect.setWidth(pos.x());
        break;
    case RegionTop:
        rect.setTop(globalPos.y());
        break;
    case RegionBottom:
        rect.setHeight(pos.y());
        break;
    case RegionTopLeft:
        rect.setTopLeft(globalPos);
        break;
    case RegionBottomLeft:
        rect.setBottomLeft(globalPos);
        break;
    case RegionTopRight:
        rect.setTopRight(globalPos);
        break;
    case RegionBottomRight:
        rect.setBottomRight(globalPos);
        break;
    default:
        return;
    }
    setGeometry(rect);
}

void NlDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject the dialog on Escape, so the key must not reach it. Other keys do,
    // which keeps Enter working for the default button.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void NlDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (isMaximized()) {
        m_mainLayout->setContentsMargins(0, 0, 0, 0);
        painter.fillRect(rect(), QColor(0x47, 0x47, 0x47));
        return;
    }

    const int m = m_shadowWidth;
    // Margins follow the maximised state here, at each paint. QLayout returns early when they are
    // unchanged, so this does not cause endless repaints.
    m_mainLayout->setContentsMargins(m, m, m, m);
    paintShadowedPanel(painter, size(), m, QColor(0x47, 0x47, 0x47), m_radius, m_radius);
}
