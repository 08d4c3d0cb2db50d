/*
 * Builds a frameless main window whose title row is an ordinary widget placed in a tool bar, and
 * makes that row behave like a native title bar. An event filter on the row and the menu bar turns
 * mouse events into a drag anchor, and dragTo() uses that anchor and the WindowDrag arithmetic to
 * move or restore the window. The window state drives the rest: changeEvent() keeps the maximise
 * icon in step with it, and paintEvent() renews the rounded mask. The resources must be registered
 * before the title row or the style sheet is used.
 */
#include "NlMainWindowBase.h"

#include "WindowDrag.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

// Stays outside any namespace because Q_INIT_RESOURCE declares an external function, which inside
// a namespace would name another symbol and fail to link.
static void initMainWindowBaseResources()
{
    Q_INIT_RESOURCE(mainwindowbase);
}

namespace {

constexpr int kCornerRadius = 4;

const char* const kMaxNormalIcon = ":/res/svg/max_normal.svg";
const char* const kMaxMaxIcon = ":/res/svg/max_max.svg";

} // namespace

NlMainWindowBase::NlMainWindowBase(QWidget* parent)
    : QMainWindow(parent)
{
    initMainWindowBaseResources();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    auto* version = new QLabel(versionTitle(), this);
    version->setStyleSheet(QStringLiteral("QLabel{background-color: transparent;}"));

    m_topLeftBar = new QToolBar(this);
    m_topLeftBar->setObjectName(QStringLiteral("topLeftBar"));
    // Its entries are never folded away behind an extension button.
    m_topLeftBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    // The menus stay in the title row: a desktop-wide menu bar would take
    // them out of the window.
    m_menuBar = new QMenuBar(this);
    m_menuBar->setNativeMenuBar(false);
    m_menuBar->show();
    // With the filter, empty space on the menu bar drags the window just as the title row does.
    m_menuBar->installEventFilter(this);

    auto* left = new QHBoxLayout;
    left->setContentsMargins(24, 6, 0, 6);
    left->setSpacing(0);
    left->addWidget(version);
    left->addSpacing(24);
    left->addWidget(m_topLeftBar);
    left->addSpacing(12);
    left->addWidget(m_menuBar);

    m_mainTitleLabel = new QLabel(this);
    m_mainTitleLabel->setObjectName(QStringLiteral("mainTitleLabel"));
    m_mainTitleLabel->setAlignment(Qt::AlignCenter);
    m_mainTitleLabel->setText(QString());
    // The label follows the window title, so callers only use setWindowTitle().
    connect(this, &QWidget::windowTitleChanged, this, [this](const QString& title) {
        m_mainTitleLabel->setText(title);
        m_mainTitleLabel->adjustSize();
    });

    m_systemBar = new QToolBar(this);
    m_systemBar->setObjectName(QStringLiteral("systemBar"));
    m_systemBar->setIconSize(QSize(24, 24));
    QAction* minimise = m_systemBar->addAction(QIcon(QStringLiteral(":/res/svg/minimize.svg")), QString());
    minimise->setObjectName(QStringLiteral("minimizeAction"));
    connect(minimise, &QAction::triggered, this, &QWidget::showMinimized);
    m_maxButton = new QToolButton(m_systemBar);
    m_maxButton->setObjectName(QStringLiteral("maximizeButton"));
    m_maxButton->setIcon(QIcon(QString::fromLatin1(kMaxNormalIcon)));
    m_maxButton->setIconSize(QSize(24, 24));
    connect(m_maxButton, &QToolButton::clicked, this, &NlMainWindowBase::toggleMaximised);
    m_systemBar->addWidget(m_maxButton);
    QAction* close = m_systemBar->addAction(QIcon(QStringLiteral(":/res/svg/close.svg")), QString());
    close->setObjectName(QStringLiteral("closeAction"));
    connect(close, &QAction::triggered, this, &QWidget::close);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("titleBar"));
    m_titleBar->installEventFilter(this);
    auto* row = new QHBoxLayout(m_titleBar);
    row->setContentsMargins(0, 0, 24, 0);
    row->setSpacing(0);
    // Both sides get stretch 1 and the title 0, so the spare width is split evenly and the title
    // stays near the centre.
    row->addLayout(left, 1);
    row->addWidget(m_mainTitleLabel, 0);
    row->addWidget(m_systemBar, 1, Qt::AlignRight);

    // A tool bar holds the title row so that the main window lays it out above its other tool
    // bars; the break after it sends later ones to the next line.
    auto* holder = new QToolBar(this);
    holder->setFloatable(false);
    holder->setMovable(false);
    holder->addWidget(m_titleBar);
    addToolBar(Qt::TopToolBarArea, holder);
    addToolBarBreak(Qt::TopToolBarArea);
}

NlMainWindowBase::~NlMainWindowBase() = default;

QString NlMainWindowBase::versionTitle()
{
    return QStringLiteral("Nalo Scan %1.%2.%3 Tovani")
        .arg(NALOSCAN_VERSION_MAJOR)
        .arg(NALOSCAN_VERSION_MINOR)
        .arg(NALOSCAN_VERSION_PATCH);
}

QString NlMainWindowBase::styleSheetFragment()
{
    // This function is static and may run before a window exists, so it registers the resources
    // itself.
    initMainWindowBaseResources();
    QFile file(QStringLiteral(":/naloscan5/res/skin/mainwindowbase.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Only the pixels painted with color1 belong to the region; the bitmap starts as color0, so the
// corners outside the arcs stay cut off.
QRegion NlMainWindowBase::windowMask(const QSize& size, bool maximised)
{
    if (maximised || size.isEmpty()) {
        return {};
    }
    QBitmap bitmap(size);
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRect(QPoint(0, 0), size), kCornerRadius, kCornerRadius, Qt::AbsoluteSize);
    painter.end();
    return QRegion(bitmap);
}

void NlMainWindowBase::toggleMaximised()
{
    // The state is a set of flags, so the bit is tested instead of comparing the whole value.
    if (windowState() & Qt::WindowMaximized) {
        showNormal();
    } else {
        showMaximized();
    }
}

// Tracks the drag but passes each event on to the base class, so the menus keep working. The menu
// bar counts only while none of its entries is active; otherwise the mouse belongs to that entry.
bool NlMainWindowBase::eventFilter(QObject* watched, QEvent* event)
{
    const bool fromTitle = watched == m_titleBar;
    const bool fromMenu = watched == m_menuBar && m_menuBar->activeAction() == nullptr;
    if (fromTitle || fromMenu) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            toggleMaximised();
            // Clearing the anchor keeps a small move after the double-click from starting a drag.
            m_dragAnchor = QPoint();
            break;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_dragAnchor = static_cast<QMouseEvent*>(event)->globalPos();
            }
            break;
        case QEvent::MouseMove:
            // A move event reports the held buttons through buttons(); button() is empty for it.
            if (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) {
                dragTo(static_cast<QMouseEvent*>(event)->globalPos());
            }
            break;
        case QEvent::MouseButtonRelease:
            m_dragAnchor = QPoint();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Does nothing until the threshold is passed. A window in the normal state is then moved; in
// another state, such as maximised, it is restored first and placed under the grabbed side.
void NlMainWindowBase::dragTo(const QPoint& cursor)
{
    if (!WindowDrag::exceedsThreshold(m_dragAnchor, cursor)) {
        return;
    }
    if (windowState() == Qt::WindowNoState) {
        // The window manager moves the window where it can (it also works
        // where a client may not place its own window); otherwise the
        // window follows the cursor itself.
        QWindow* handle = windowHandle();
        if (handle != nullptr && handle->startSystemMove()) {
            // The window manager now owns the drag, so further move events must find no anchor.
            m_dragAnchor = QPoint();
            return;
        }
        // Each step moves by the distance since the last anchor: from (100, 100) to (110, 104)
        // shifts the window by 10 and 4, and (110, 104) becomes the anchor.
        move(pos() + (cursor - m_dragAnchor));
        m_dragAnchor = cursor;
        return;
    }
    // Read before showNormal(), which changes both values.
    const QPoint maxPos = pos();
    const int maxWidth = width();
    m_dragAnchor = cursor;
    showNormal();
    // The short delay lets the restored size take effect, so width() inside the lambda is the
    // restored width. With this as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(1, this, [this, maxPos, maxWidth, cursor] {
        move(WindowDrag::restoredPosition(maxPos, maxWidth, cursor.x(), width()));
    });
}

void NlMainWindowBase::updateMaxIcon()
{
    if (m_maxButton != nullptr) {
        const bool maximised = windowState() & Qt::WindowMaximized;
        m_maxButton->setIcon(QIcon(QString::fromLatin1(maximised ? kMaxMaxIcon : kMaxNormalIcon)));
    }
}

void NlMainWindowBase::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // Drawing the widget primitive lets a style sheet paint the window's background.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.end();

    // Setting a mask repaints, so it is set only when the shape changes.
    const bool maximised = windowState() & Qt::WindowMaximized;
    if (!m_maskSet || m_maskSize != size() || m_maskMaximised != maximised) {
        // The new values are stored before the mask is set, so the repaint it causes finds them
        // current and does not set it again.
        m_maskSet = true;
        m_maskSize = size();
        m_maskMaximised = maximised;
        const QRegion mask = windowMask(size(), maximised);
        if (mask.isEmpty()) {
            clearMask();
        } else {
            setMask(mask);
        }
    }
    QMainWindow::paintEvent(event);
}

void NlMainWindowBase::resizeEvent(QResizeEvent* event)
{
    qDebug() << "resizeEvent: " << geometry();
    QMainWindow::resizeEvent(event);
}

void NlMainWindowBase::closeEvent(QCloseEvent* event)
{
    // Brings the window back to the normal state before the base class handles the close.
    showNormal();
    QMainWindow::closeEvent(event);
}

// State changes from the button, a double-click, a drag or the window manager all arrive here, so
// the icon is updated in one place.
void NlMainWindowBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        qDebug() << "changeEvent: " << windowState();
        updateMaxIcon();
    }
    QMainWindow::changeEvent(event);
}
