/*
 * Shows a line of text and a bar that moves only when the owner calls setProgress; no timer runs
 * here. The owner calls showWithText, then setProgress as the work goes on, and hides the panel
 * itself. The slider is the one place the progress value is stored.
 */
#include "CalibWaitCheckWidget.h"

#include "CalibDialogRules.h"
#include "CalibPageRules.h"

#include "LogRecord.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

CalibWaitCheckWidget::CalibWaitCheckWidget(QWidget* parent)
    : BaseWidget(parent)
{
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_ShowModal);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(calibdialogs::kWaitCheckWidth, calibdialogs::kWaitCheckHeight);
    setObjectName(QStringLiteral("calibWaitCheckWidget"));
    initUi();
}

CalibWaitCheckWidget::~CalibWaitCheckWidget()
{
    NL_DEBUG << "~CalibWaitCheckWidget end";
}

void CalibWaitCheckWidget::initUi()
{
    infoLabel = new QLabel(this);
    infoLabel->setObjectName(QStringLiteral("calibWaitCheckInfoLabel"));
    progressBar = new QSlider(Qt::Horizontal, this);
    progressBar->setObjectName(QStringLiteral("calibWaitCheckSlider"));
    // The slider clamps to this range: setProgress(130) stores 100 and setProgress(-5) stores 0,
    // so progress() stays within it.
    progressBar->setRange(0, 100);
    // Keeps the user from dragging the bar; setValue still works on a disabled slider.
    progressBar->setEnabled(false);

    auto* textRow = new QHBoxLayout;
    textRow->setContentsMargins(24, 32, 0, 0);
    textRow->addWidget(infoLabel, 1, Qt::AlignCenter);

    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(24, 0, 24, 32);
    barRow->addWidget(progressBar, 1, Qt::AlignVCenter); // the bar spans the panel

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addLayout(textRow);
    mainLayout->addSpacing(32);
    mainLayout->addLayout(barRow);
    mainLayout->addStretch();

    infoLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    infoLabel->setFixedHeight(24);
    infoLabel->setText(calibdialogs::waitCheckDefaultText());

    progressBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CalibWaitCheckWidget::showWithText(const QString& text)
{
    // Reset before the panel is shown, so the end value of an earlier run does not appear first.
    progressBar->setValue(0);
    infoLabel->setText(text);
    // Done on each showing, as the parent may have moved or changed size since. Without a parent
    // the panel keeps its position.
    centreOnParent();
    show();
}

void CalibWaitCheckWidget::setProgress(int value)
{
    progressBar->setValue(value);
}

int CalibWaitCheckWidget::progress() const
{
    return progressBar->value();
}

void CalibWaitCheckWidget::centreOnParent()
{
    QWidget* owner = parentWidget();
    if (!owner) {
        return;
    }
    // A child panel lies over its parent's own area; a panel that is a
    // window of its own over the parent's place on the screen.
    QRect area = owner->rect();
    if (isWindow()) {
        area.moveTopLeft(owner->mapToGlobal(QPoint(0, 0)));
    }
    // For a child panel the area starts at (0, 0); for a window whose parent lies at (200, 100) on
    // the screen it starts there, and the centring offset is added to it.
    move(area.topLeft() + calibpages::centredPosition(area.size(), frameGeometry().size()));
}
