/*
 * Drives the search for isolated parts of the mesh from one percentage control and hands their
 * deletion to the base class. The detect button is a toggle: slotCheck starts a detection with the
 * current rate, or drops the result when there already is one. Whether a result exists is kept by
 * the base class and asked through isDetected(), so the page's own state is just the rate row.
 */
#include "MeshIsolatedPage.h"

#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloScanConfig.h"
#include "NlVolatileButton.h"
#include "WidgetProcess.h"

#include <QLabel>
#include <QPushButton>

namespace {
const QString kMeshIsolatedDefault = QStringLiteral("default");
} // namespace

MeshIsolatedPage::MeshIsolatedPage(NaloFrame* frame, QWidget* parent)
    : DetectPageBase(frame, parent, QStringLiteral("icon_function_netisolated_normal.svg"),
                     QStringLiteral("meshisolatepage"), detectrules::DetectPage::MeshIsolated)
{
    RowOptions options;
    options.spinBoxWidth = 0;
    m_rate = addParamRow(options);
    m_rate.control->setControlsEnabled(true);
    addDetectApplyButtons(10);
    connect(m_rate.reset, &QPushButton::clicked, this, &MeshIsolatedPage::slotResetIsolatedRate);
    connect(detectButton(), &QPushButton::clicked, this, &MeshIsolatedPage::slotCheck);
    connect(detectApplyButton(), &QPushButton::clicked, this, &MeshIsolatedPage::slotApply);
    // Comes after the row is built and connected, because initValues and retranslatePage both use
    // the widgets in m_rate.
    finishSetup();
}

void MeshIsolatedPage::initValues()
{
    WidgetProcess* rate = m_rate.control;
    rate->setUpperLimit(detectrules::kIsolationRateUpper);
    rate->setLowerLimit(detectrules::kIsolationRateLower);
    rate->setSingleStep(detectrules::kIsolationRateStep);
    slotResetIsolatedRate();
    rate->setDecimals(detectrules::kIsolationRateDecimals);
    rate->setSuffix(QStringLiteral("%"));
}

// Takes the rate stored in the configuration under "default", or the fallback constant handed
// along with the request. initValues calls it too, so the starting value and the reset value are
// the same.
void MeshIsolatedPage::slotResetIsolatedRate()
{
    m_rate.control->setValue(
        NaloScanConfig::getMeshIsolatedProportion(kMeshIsolatedDefault, detectrules::kIsolationRateFallback));
}

void MeshIsolatedPage::slotCheck()
{
    // A press while a result exists cancels it and starts nothing new. The state change is
    // reported even when there is no document left to clear.
    if (isDetected()) {
        if (NaloDocument* document = currentDocument()) {
            document->clearDetectResult();
        }
        react(detectrules::DetectEvent::DetectCancelled);
        return;
    }
    endSelection();
    const float ratio = detectrules::isolationRatio(m_rate.control->value());
    NL_INFO << "MeshIsolatedPage detect, ratio " << ratio;
    Operation operation;
    operation.title = tr("孤立项检测");
    setDetectionTexts(operation, tr("孤立项检测成功"), tr("孤立项检测失败"));
    // The ratio is captured by value, so moving the control later does not alter the detection
    // that was started.
    operation.run = [ratio](NaloDocument& document, CommonProcessDialog*) {
        return document.detectTriMeshIsolation(ratio);
    };
    runDetection(operation);
}

void MeshIsolatedPage::slotApply()
{
    runApply(deletionOperation(tr("孤立项应用"), true));
}

void MeshIsolatedPage::retranslatePage()
{
    titleLabel()->setText(tr("孤立项"));
    m_rate.caption->setText(tr("孤立率"));
}
