/*
 * Runs overlap detection with a distance derived from the cloud's point pitch. initValues computes
 * limits and value from the pitch and stores the value in the configuration, and the reset slot
 * reads it back from there, so the two share it through that entry. Detect hands the distance to
 * the document, while Apply runs a deletion that does not read the distance again.
 */
#include "PointCloudOverlapPage.h"

#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloScanConfig.h"
#include "NlVolatileButton.h"
#include "WidgetProcess.h"

#include <QLabel>
#include <QPushButton>

namespace {
const QString kOverlapDefault = QStringLiteral("default");
} // namespace

PointCloudOverlapPage::PointCloudOverlapPage(NaloFrame* frame, QWidget* parent)
    : DetectPageBase(frame, parent, QStringLiteral("icon_function_retest_normal.svg"),
                     QStringLiteral("pointcloudoverlappage"), detectrules::DetectPage::PointCloudOverlap)
{
    m_distance = addParamRow();
    addDetectApplyButtons(12);
    connect(m_distance.reset, &QPushButton::clicked, this, &PointCloudOverlapPage::slotDistResetBtnClicked);
    connect(detectButton(), &QPushButton::clicked, this, &PointCloudOverlapPage::slotDetectBtnClicked);
    connect(detectApplyButton(), &QPushButton::clicked, this, &PointCloudOverlapPage::slotApplyBtnClicked);
    finishSetup();
}

void PointCloudOverlapPage::initValues()
{
    NaloDocument* document = currentDocument();
    // Without a document the pitch is 0.0, so overlapDistance has to accept zero as input.
    const double pitch = document != nullptr ? document->pointPitch() : 0.0;
    const detectrules::OverlapDistance d = detectrules::overlapDistance(pitch);
    WidgetProcess* distance = m_distance.control;
    distance->setUpperLimit(d.upper);
    distance->setLowerLimit(d.lower);
    distance->setSingleStep(d.step);
    distance->setDecimals(d.decimals);
    distance->setValue(d.value);
    // Stored last, and from the control rather than from d.value, so that the configuration holds
    // the number the control really took. This replaces the entry's earlier value at every
    // refresh.
    NaloScanConfig::setOverlapDetectionSpacing(kOverlapDefault, distance->value());
}

void PointCloudOverlapPage::slotDistResetBtnClicked()
{
    m_distance.control->setValue(NaloScanConfig::getOverlapDetectionSpacing(kOverlapDefault, 0.0));
}

void PointCloudOverlapPage::slotDetectBtnClicked()
{
    if (!startPointCloudDetection("PointCloudOverlapPage::slotDetectBtnClicked()")) {
        return;
    }
    const double distance = m_distance.control->value();
    NL_INFO << "PointCloudOverlapPage detect, distance " << distance;
    Operation operation;
    operation.title = tr("重叠检测 1");
    setDetectionTexts(operation, tr("重叠检测成功"), tr("重叠检测失败"));
    // The distance is captured by value, so moving the control later does not change a detection
    // already started.
    operation.run = [distance](NaloDocument& d, CommonProcessDialog*) { return d.detectOverlap(distance); };
    runDetection(operation);
}

void PointCloudOverlapPage::slotApplyBtnClicked()
{
    runApply(deletionOperation(tr("重叠应用"), false));
}

void PointCloudOverlapPage::retranslatePage()
{
    titleLabel()->setText(tr("重叠检测 1"));
    m_distance.caption->setText(tr("重叠距离（mm）"));
}
