/*
 * Smooths the cloud with a neighbour count and an iteration count taken from two rows. Both rows
 * get their values through their reset slots, which read the configured default and clamp it
 * before it reaches the control. Apply turns both values into whole numbers and passes copies to
 * the task.
 */
#include "PointCloudSmoothPage.h"

#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloScanConfig.h"
#include "NlDefaultButton.h"
#include "PointCloudPageRules.h"
#include "WidgetProcess.h"

#include <QLabel>
#include <QPushButton>

namespace {
const QString kDefault = QStringLiteral("default");
} // namespace

PointCloudSmoothPage::PointCloudSmoothPage(NaloFrame* frame, QWidget* parent)
    : EditPageBase(frame, parent, QStringLiteral("icon_function_pointsmooth_normal.svg"),
                   QStringLiteral("pointcloudsmoothpage"))
{
    m_radius = addParamRow();
    m_repeat = addParamRow();
    addApplyButton();
    connect(m_radius.reset, &QPushButton::clicked, this, &PointCloudSmoothPage::slotFactorResetBtnClicked);
    connect(m_repeat.reset, &QPushButton::clicked, this, &PointCloudSmoothPage::slotTimesResetBtnClicked);
    connect(applyButton(), &QPushButton::clicked, this, &PointCloudSmoothPage::slotApplyBtnClicked);
    // Neither the current model nor its data is followed: the values stay.
    finishSetup();
}

void PointCloudSmoothPage::initValues()
{
    // In both rows the limits are set before the value, so that the value meets the range it was
    // clamped for.
    applyLimits(m_radius.control, pcrules::kSmoothRadius);
    slotFactorResetBtnClicked();
    applyLimits(m_repeat.control, pcrules::kSmoothIterations);
    slotTimesResetBtnClicked();
}

void PointCloudSmoothPage::slotFactorResetBtnClicked()
{
    m_radius.control->setValue(pcrules::shownSmoothRadius(
        NaloScanConfig::getPointCloudSmoothRadius(kDefault, pcrules::kSmoothRadiusFallback)));
}

void PointCloudSmoothPage::slotTimesResetBtnClicked()
{
    // Clamped to 1 to 50: a configured 60 shows as 50, and 0 shows as 1.
    m_repeat.control->setValue(pcrules::shownSmoothIterations(
        NaloScanConfig::getPointCloudSmoothIterations(kDefault, pcrules::kSmoothIterationsFallback)));
}

void PointCloudSmoothPage::slotApplyBtnClicked()
{
    // Read here, on the GUI thread; the task only uses its copies.
    const int neighbours = editrules::iterationCount(m_radius.control->value());
    // The same conversion serves the radius above, since that too is a whole count, of neighbours,
    // and not a length.
    const int iterations = editrules::iterationCount(m_repeat.control->value());
    NL_INFO << "PointCloudSmoothPage smooth, neighbours " << neighbours << ", iterations " << iterations;
    Operation operation;
    operation.title = tr("平滑");
    operation.successText = tr("平滑处理成功");
    operation.failureText = tr("平滑处理失败");
    operation.run = [neighbours, iterations](NaloDocument& document, CommonProcessDialog*) {
        return document.smoothPointCloud(neighbours, iterations);
    };
    // The result is not used: the values stay after success and failure alike, so a second click
    // smooths again with the same settings.
    runOperation(operation);
}

void PointCloudSmoothPage::retranslatePage()
{
    titleLabel()->setText(tr("平滑"));
    m_radius.caption->setText(tr("平滑半径"));
    m_repeat.caption->setText(tr("重复次数"));
}
