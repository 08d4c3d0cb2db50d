/*
 * Shows a modal panel whose bar advances by its own timer, since the wait it covers reports no
 * progress to it. start() sets text, title bar and bar and starts the timer; onTick moves the bar
 * until the tick rule tells it to halt; finish() stops the timer and hides the panel. A halted bar
 * does not close the panel, so start() needs a matching finish().
 */
#include "CalibWaitConnectWidget.h"

#include "CalibDialogRules.h"

#include "LogRecord.h"
#include "WidgetTitleBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

CalibWaitConnectWidget::CalibWaitConnectWidget(QWidget* parent)
    : QWidget(parent)
{
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_ShowModal);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedWidth(calibdialogs::kWaitConnectWidth);
    initUi();
}

CalibWaitConnectWidget::~CalibWaitConnectWidget()
{
    NL_DEBUG << "~CalibWaitConnectWidget end";
}

void CalibWaitConnectWidget::initUi()
{
    titleBar = new WidgetTitleBar(this);
    titleBar->setFixedHeight(50);
    titleBar->setMaxBtnHidden(true);
    titleBar->setHideBtnHidden(true);

    infoLabel = new QLabel(this);
    infoLabel->setObjectName(QStringLiteral("calibWaitConnectInfoLabel"));
    infoLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    progressBar = new QSlider(Qt::Horizontal, this);
    progressBar->setObjectName(QStringLiteral("calibWaitConnectSlider"));
    progressBar->setRange(0, 100);
    progressBar->setEnabled(false);
    progressBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    // Created once and stopped; start() sets it going and its interval stays the same for later
    // runs.
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("calibWaitConnectTimer"));
    timer->setInterval(calibdialogs::kConnectTickMs);
    connect(timer, &QTimer::timeout, this, &CalibWaitConnectWidget::onTick);

    auto* textRow = new QHBoxLayout;
    textRow->addSpacing(15);
    textRow->addWidget(infoLabel, 0, Qt::AlignCenter);
    textRow->addSpacing(15);

    auto* barRow = new QHBoxLayout;
    barRow->addSpacing(15);
    barRow->addWidget(progressBar, 0, Qt::AlignCenter);
    barRow->addSpacing(15);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(1, 1, 1, 4);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(titleBar);
    mainLayout->addSpacing(16);
    mainLayout->addLayout(textRow, 1);
    mainLayout->addSpacing(16);
    mainLayout->addLayout(barRow, 1);
    mainLayout->addStretch();

    // The close button is only passed on: this class neither hides the panel nor stops the timer
    // on it, so the receiver decides what closing means.
    connect(titleBar, &WidgetTitleBar::sigClose, this, &CalibWaitConnectWidget::sigClose);
}

void CalibWaitConnectWidget::start(bool entering)
{
    if (entering) {
        titleBar->show();
        titleBar->setTitle(calibdialogs::connectTitle());
        titleBar->showCloseBtn();
    } else {
        titleBar->hide();
    }
    infoLabel->setText(calibdialogs::connectText(entering));
    // The bar goes back to 0 before the timer starts, because onTick computes the next value from
    // the current one. Starting a timer that still runs restarts its interval.
    progressBar->setValue(0);
    NL_INFO << "timer start";
    timer->start();
    show();
}

void CalibWaitConnectWidget::finish()
{
    NL_INFO << "timer stop";
    // Stopping a timer that has already halted does nothing, so finish() works before and after
    // the bar has reached its halt.
    timer->stop();
    hide();
}

int CalibWaitConnectWidget::progress() const
{
    return progressBar->value();
}

void CalibWaitConnectWidget::onTick()
{
    progressBar->setValue(calibdialogs::connectTick(progressBar->value()));
    // Tests the value the slider holds after clamping to 0 to 100, not the computed one, so the
    // halt agrees with what the bar shows.
    if (calibdialogs::connectTickStops(progressBar->value())) {
        NL_INFO << "timer stop";
        timer->stop();
    }
}
