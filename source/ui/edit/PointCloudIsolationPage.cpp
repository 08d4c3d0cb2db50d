/*
 * Turns one percentage on the page into a detection of isolated points and, later, a deletion.
 * Detect reads the rate, takes radius and angle from the configuration and hands all three to the
 * document by way of runDetection. Apply passes the base class a deletion operation without
 * reading the rate again, so a rate changed after a detection has no effect until Detect runs once
 * more.
 */
#include "PointCloudIsolationPage.h"

#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloScanConfig.h"
#include "NlVolatileButton.h"
#include "WidgetProcess.h"

#include <QLabel>
#include <QPushButton>

namespace {
const QString kPcIsolationDefault = QStringLiteral("default");
} // namespace

PointCloudIsolationPage::PointCloudIsolationPage(NaloFrame* frame, QWidget* parent)
    : DetectPageBase(frame, parent, QStringLiteral("icon_function_pointisolated_normal.svg"),
                     QStringLiteral("pointcloudisolationpage"), detectrules::DetectPage::PointCloudIsolation)
{
    RowOptions options;
    options.spinBoxWidth = 0;
    m_rate = addParamRow(options);
    m_rate.control->setControlsEnabled(true);
    addDetectApplyButtons(12);
    // addParamRow above fills m_rate, so the reset button exists by the time it is connected.
    connect(m_rate.reset, &QPushButton::clicked, this, &PointCloudIsolationPage::slotIsolationRateResetBtnClicked);
    connect(detectButton(), &QPushButton::clicked, this, &PointCloudIsolationPage::slotDetectBtnClicked);
    connect(detectApplyButton(), &QPushButton::clicked, this, &PointCloudIsolationPage::slotApplyBtnClicked);
    finishSetup();
}

void PointCloudIsolationPage::initValues()
{
    WidgetProcess* rate = m_rate.control;
    rate->setUpperLimit(detectrules::kIsolationRateUpper);
    rate->setLowerLimit(detectrules::kIsolationRateLower);
    rate->setSingleStep(detectrules::kIsolationRateStep);
    // The start value goes through the reset slot, so the page's first value and its reset value
    // have one source.
    slotIsolationRateResetBtnClicked();
    rate->setDecimals(detectrules::kIsolationRateDecimals);
    rate->setSuffix(QStringLiteral("%"));
}

void PointCloudIsolationPage::slotIsolationRateResetBtnClicked()
{
    m_rate.control->setValue(
        NaloScanConfig::getPointCloudIsolatedProportion(kPcIsolationDefault, detectrules::kIsolationRateFallback));
}

void PointCloudIsolationPage::slotDetectBtnClicked()
{
    // On false nothing is read from the configuration and no operation is built.
    if (!startPointCloudDetection("PointCloudIsolationPage::slotDetectBtnClicked()")) {
        return;
    }
    // Radius and angle have no control on this page; they are read anew for each detection, each
    // with its own fallback.
    const int radius = NaloScanConfig::getPointCloudIsolatedRadius(kPcIsolationDefault, detectrules::kIsolationRadiusFallback);
    const int angle = NaloScanConfig::getPointCloudIsolatedAngle(kPcIsolationDefault, detectrules::kIsolationAngleFallback);
    const float ratio = detectrules::isolationRatio(m_rate.control->value());
    NL_INFO << "PointCloudIsolationPage detect, ratio " << ratio << ", neighbours " << radius << ", angle " << angle;
    Operation operation;
    operation.title = tr("孤立项检测");
    setDetectionTexts(operation, tr("孤立项检测成功"), tr("孤立项检测失败"));
    // The three numbers are captured by value, so the task does not depend on the control or on
    // this function's locals.
    operation.run = [ratio, radius, angle](NaloDocument& d, CommonProcessDialog*) {
        return d.detectPointCloudIsolation(ratio, radius, angle);
    };
    runDetection(operation);
}

void PointCloudIsolationPage::slotApplyBtnClicked()
{
    runApply(deletionOperation(tr("孤立项应用"), false));
}

void PointCloudIsolationPage::retranslatePage()
{
    titleLabel()->setText(tr("孤立项"));
    m_rate.caption->setText(tr("孤立率"));
}
