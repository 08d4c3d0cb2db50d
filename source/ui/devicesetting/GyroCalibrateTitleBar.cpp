/*
 * Builds the title label and two icon buttons, passes the button clicks on as signals and moves
 * the parent widget while the bar is dragged. The bar does not change the window's state itself:
 * its owner handles sigMaxOrNormal and must call setRestoreIcon or setMaximizeIcon to keep the
 * icon in step. A drag runs through press, move and release, which share m_pressed and
 * m_lastGlobalPos.
 */
#include "GyroCalibrateTitleBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

GyroCalibrateTitleBar::GyroCalibrateTitleBar(const QString& title, QWidget* parent)
    : QFrame(parent)
    , m_title(title)
{
    m_titleLabel = new QLabel(title, this);
    m_titleLabel->setObjectName(QStringLiteral("gyroTitleLabel"));
    m_maxButton = new QPushButton(this);
    m_maxButton->setObjectName(QStringLiteral("gyroMaxmizeBtn"));
    m_maxButton->setFixedSize(20, 20);
    m_maxButton->setStyleSheet(buttonLook(QStringLiteral("maximize2")));
    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("gyroCloseBtn"));
    m_closeButton->setFixedSize(20, 20);
    m_closeButton->setStyleSheet(buttonLook(QStringLiteral("close2")));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(m_titleLabel);
    layout->addStretch();
    layout->addWidget(m_maxButton);
    layout->addSpacing(8);
    layout->addWidget(m_closeButton);

    connect(m_maxButton, &QPushButton::clicked, this, &GyroCalibrateTitleBar::sigMaxOrNormal);
    connect(m_closeButton, &QPushButton::clicked, this, &GyroCalibrateTitleBar::sigClose);
}

// The name goes into all three rules, so an icon family needs three pictures: "close2" uses
// close2.png, close2_hover.png and close2_press.png.
QString GyroCalibrateTitleBar::buttonLook(const QString& icon)
{
    return QStringLiteral("QPushButton { background-color: transparent; border-image: url(:/res/icon/button/%1.png);}"
                          "             QPushButton:hover { background-color: transparent; border-image: "
                          "url(:/res/icon/button/%1_hover.png);}             QPushButton:pressed { "
                          "background-color: transparent; border-image: url(:/res/icon/button/%1_press.png);}")
        .arg(icon);
}

void GyroCalibrateTitleBar::setTitle(const QString& title)
{
    m_title = title;
    m_titleLabel->setText(title);
}

void GyroCalibrateTitleBar::setRestoreIcon()
{
    m_maxButton->setStyleSheet(buttonLook(QStringLiteral("restore2")));
}

void GyroCalibrateTitleBar::setMaximizeIcon()
{
    m_maxButton->setStyleSheet(buttonLook(QStringLiteral("maximize2")));
}

void GyroCalibrateTitleBar::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    // Global coordinates are needed because the bar travels with the window, which would shift
    // local ones during the drag.
    m_lastGlobalPos = event->globalPos();
    QFrame::mousePressEvent(event);
}

void GyroCalibrateTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed) {
        if (QWidget* window = parentWidget()) {
            window->move(window->pos() + (event->globalPos() - m_lastGlobalPos));
        }
        // Stored after each move so that the next one adds only new travel: from 500 to 510 moves
        // the window by 10, then 515 by 5, not 15.
        m_lastGlobalPos = event->globalPos();
    }
    QFrame::mouseMoveEvent(event);
}

void GyroCalibrateTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
}
