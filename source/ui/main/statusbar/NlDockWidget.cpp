/*
 * Holds a panel in a dock and steers a separate checkable button that lies over the main window.
 * The constructor ties the button's clicks to the panel's visibility and watches the central
 * widget, whose resize and language events re-place the button and renew its tooltip. Showing or
 * hiding the dock does the same to the button. The central widget must be set on the main window
 * before a dock is built, since it is looked up only once.
 */
#include "NlDockWidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

NlDockWidget::NlDockWidget(QWidget* content, int side, QMainWindow* mainWindow)
    : QDockWidget(mainWindow)
    , m_side(side)
{
    // An empty widget takes the place of the native title bar, and with it the close and float
    // buttons.
    setTitleBarWidget(new QWidget(this));
    setFloating(false);
    m_central = mainWindow != nullptr ? mainWindow->centralWidget() : nullptr;
    if (m_central != nullptr) {
        m_central->installEventFilter(this);
    } else {
        qWarning() << "NlDockWidget: the main window has no central widget yet";
    }
    setWidget(content);

    m_button = new QPushButton(QString(), mainWindow);
    m_button->setAttribute(Qt::WA_TranslucentBackground);
    m_button->setCheckable(true);
    m_button->setChecked(true);
    m_button->setFixedSize(20, 52);
    m_button->hide();
    if (content != nullptr) {
        // clicked comes only from the user, while toggled below also follows setChecked. Checking
        // the button from code therefore changes the tooltip but not the panel.
        connect(m_button, &QPushButton::clicked, content, &QWidget::setVisible);
    }
    connect(m_button, &QPushButton::toggled, this, &NlDockWidget::updateToolTip);
    if (side == Left) {
        m_button->setObjectName(QStringLiteral("leftPanelExpandBtn"));
    } else if (side == Right) {
        m_button->setObjectName(QStringLiteral("rightPanelExpandBtn"));
    }
    placeButton();
    updateToolTip();
}

// If the main window destroyed its child button first, the QPointer is null and the delete does
// nothing.
NlDockWidget::~NlDockWidget()
{
    // The button lives on the main window; it goes with its dock.
    delete m_button.data();
}

QPoint NlDockWidget::expandButtonPosition(int side, const QRect& central, const QSize& button)
{
    // A central view at (100, 40) of 800 x 600 and a 20 x 52 button give y = 40 + 300 - 26 = 314,
    // with x = 100 on the left or 100 + 800 - 20 = 880 on the right.
    const int y = central.y() + central.height() / 2 - button.height() / 2;
    int x = 0;
    if (side == Left) {
        x = central.x();
    } else if (side == Right) {
        x = central.x() + central.width() - button.width();
    }
    return {x, y};
}

void NlDockWidget::placeButton()
{
    if (m_button == nullptr || m_central == nullptr) {
        return;
    }
    m_button->move(expandButtonPosition(m_side, m_central->geometry(), m_button->size()));
}

void NlDockWidget::updateToolTip()
{
    if (m_button == nullptr) {
        return;
    }
    m_button->setToolTip(m_button->isChecked() ? QCoreApplication::translate("NlDockWidget", "收起")
                                               : QCoreApplication::translate("NlDockWidget", "展开"));
}

bool NlDockWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_central) {
        if (event->type() == QEvent::Resize) {
            placeButton();
        } else if (event->type() == QEvent::LanguageChange) {
            updateToolTip();
        }
    }
    // The event is only observed; the central widget still gets it unless the base class filters
    // it.
    return QDockWidget::eventFilter(watched, event);
}

void NlDockWidget::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    // QDockWidget paints with a painter of its own, and a widget can have only one active at a
    // time, so this one ends first.
    painter.end();
    QDockWidget::paintEvent(event);
}

void NlDockWidget::showEvent(QShowEvent* event)
{
    if (m_button != nullptr) {
        m_button->show();
        // The button overlaps its sibling, the central widget, and must be on top to be seen and
        // clicked.
        m_button->raise();
    }
    QDockWidget::showEvent(event);
}

void NlDockWidget::hideEvent(QHideEvent* event)
{
    if (m_button != nullptr) {
        m_button->hide();
    }
    QDockWidget::hideEvent(event);
}
