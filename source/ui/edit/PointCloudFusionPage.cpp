/*
 * Lets the user fuse the frames of a scan into a point cloud and afterwards run that fusion again
 * with optimisation. Both buttons go through runFusion(), which packs the work into an Operation,
 * while batch mode only hands the settings on. A successful fusion writes its settings to the
 * project node, and the optimisation reads them back from there rather than from the controls. A
 * cancel reaches the running task through m_cancelled and an abort on the document. The pitch
 * limits, the remembered pitch and the optimise button are refreshed from the current document by
 * initPageValues().
 */
#include "PointCloudFusionPage.h"

#include "AlgoParameters.h"
#include "AppContext.h"
#include "CommonProcessDialog.h"
#include "EditParamStore.h"
#include "FusionRules.h"
#include "LogRecord.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NlTipButton.h"
#include "NlVolatileButton.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "ScanPointCloudOptimizeCommand.h"
#include "SwitchButton.h"
#include "WidgetProcess.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>
#include <string>

namespace {

constexpr int kFusionTipWidth = 350;

void applyFusionVisibility(QWidget* widget, fusionrules::Visibility visibility)
{
    // Keep leaves the widget as it is, so a rule without an opinion does not undo an earlier Show
    // or Hide.
    if (visibility != fusionrules::Visibility::Keep) {
        widget->setVisible(visibility == fusionrules::Visibility::Show);
    }
}

// Reads a node property as text. Without a node the text is empty and read is set to false, so a
// caller that must tell an empty property from one that could not be read passes read.
std::string fusionNodeText(const std::shared_ptr<nl::ProjectNode>& node, int id, bool* read = nullptr)
{
    std::string text;
    const bool ok = node && node->getProperty(id, text) == 0;
    if (read != nullptr) {
        *read = ok;
    }
    return text;
}

} // namespace

PointCloudFusionPage::PointCloudFusionPage(NaloFrame* frame, QWidget* parent)
    : EditPageBase(frame, parent, QStringLiteral("icon_function_pointcloud_normal.svg"),
                   QStringLiteral("pointcloudfusionpage"))
{
    // The panels come first because the connections below need the widgets they create.
    buildModePanel();
    buildParameterPanel();

    connect(m_fineOption, &QRadioButton::clicked, this, &PointCloudFusionPage::slotFusionModeClicked);
    connect(m_standardOption, &QRadioButton::clicked, this, &PointCloudFusionPage::slotFusionModeClicked);
    connect(m_pitchReset, &QPushButton::clicked, this, &PointCloudFusionPage::slotDotPitchResetBtn);
    connect(m_diameterReset, &QPushButton::clicked, this, &PointCloudFusionPage::slotDiameterResetBtn);
    connect(applyButton(), &QPushButton::clicked, this, &PointCloudFusionPage::slotApplyBtnClicked);
    connect(m_clearHoleSwitch, &QPushButton::clicked, this, &PointCloudFusionPage::slotClearHoleClicked);
    connect(m_optimizeButton, &QPushButton::clicked, this, &PointCloudFusionPage::slotOptimizeBtnClicked);
    followCurrentNode();
    followModelTableMode();
    if (QWidget* window = appctx::mainWindow()) {
        // By signature: the main window is reached only through the context.
        if (window->metaObject()->indexOfSignal("sigEnterBatchProcess()") >= 0) {
            // A connection by name is resolved at run time, and Qt prints a warning when the
            // signal does not exist. Asking the meta object first lets the page run under a main
            // window without batch signals.
            connect(window, SIGNAL(sigEnterBatchProcess()), this, SLOT(slotEnterBatchProcess()));
        }
        if (window->metaObject()->indexOfSignal("sigExitBatchProcess()") >= 0) {
            connect(window, SIGNAL(sigExitBatchProcess()), this, SLOT(slotExitBatchProcess()));
        }
    }
    finishSetup();
    // After the first values: from here on every shown pitch is remembered.
    connect(m_pitchControl, &WidgetProcess::sigValueChanged, this, &PointCloudFusionPage::slotDotPitchValueChanged);
}

PointCloudFusionPage::~PointCloudFusionPage() = default;

// ---- building

nl::NlTipButton* PointCloudFusionPage::makeTipButton(QWidget* parent)
{
    // The texts are set by retranslatePage.
    auto* tip = new nl::NlTipButton(QString(), QString(), QString(), parent, kFusionTipWidth, 1, 0, 0, true);
    tip->setFixedSize(14, 14);
    tip->setObjectName(QStringLiteral("objectHelpButton"));
    return tip;
}

void PointCloudFusionPage::buildModePanel()
{
    // The fusion mode stays hidden: the page fuses finely unless the
    // standard option is chosen.
    m_modePanel = new QWidget(this);
    m_modePanel->setObjectName(QStringLiteral("pointCloudFusionBottomWidget"));
    m_modePanel->setContentsMargins(0, 0, 0, 0);
    m_modePanel->hide();
    auto* layout = new QVBoxLayout(m_modePanel);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* captionRow = new QHBoxLayout();
    captionRow->setSpacing(0);
    m_modeCaption = new QLabel(m_modePanel);
    m_modeCaption->setObjectName(QStringLiteral("fusionDotPitchLabel"));
    m_modeTip = makeTipButton(m_modePanel);
    captionRow->addWidget(m_modeCaption);
    captionRow->addWidget(m_modeTip);
    captionRow->addStretch();
    layout->addLayout(captionRow);
    layout->addSpacing(18);
    m_fineOption = new QRadioButton(m_modePanel);
    layout->addWidget(m_fineOption);
    layout->addSpacing(14);
    m_standardOption = new QRadioButton(m_modePanel);
    layout->addWidget(m_standardOption);
    // Both radio buttons have the same parent, so Qt keeps them exclusive: checking one unchecks
    // the other. That is why fuseType() needs to look at the standard option only.
    m_fineOption->setChecked(true);

    mainLayout()->setSpacing(0);
    // Inserting at the index of the parameter panel places the mode panel directly above it.
    mainLayout()->insertWidget(mainLayout()->indexOf(parameterPanel()), m_modePanel);
}

void PointCloudFusionPage::buildParameterPanel()
{
    QVBoxLayout* panel = panelLayout();
    panel->setContentsMargins(16, 8, 16, 16);
    panel->setSpacing(20);

    // Dot pitch: caption, tip, reset, then the control with the "推荐"
    // bubble.
    ParamRow pitch;
    pitch.row = new QHBoxLayout();
    pitch.row->setSpacing(10);
    m_pitchCaption = pitch.caption = makeCaption();
    m_pitchTip = makeTipButton(parameterPanel());
    m_pitchReset = pitch.reset = makeResetButton();
    pitch.row->addWidget(m_pitchCaption);
    pitch.row->addWidget(m_pitchTip);
    pitch.row->addWidget(m_pitchReset);
    pitch.row->addStretch();
    m_pitchControl = pitch.control = makeControl();
    m_pitchControl->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    // This height leaves room for the bubble. initPageValues() sets the height again for each new
    // current model, since not every pitch gets a mark.
    m_pitchControl->setFixedHeight(fusionrules::kMarkedPitchHeight);
    m_pitchControl->setHighlighted(true);
    panel->addLayout(pitch.row);
    panel->addWidget(m_pitchControl);
    registerRow(pitch);

    // Marker holes: the switch, then the diameter shown while it is on.
    m_markerHolePanel = new QWidget(parameterPanel());
    m_markerHolePanel->setObjectName(QStringLiteral("pointCloudFusionBottomWidget"));
    auto* holes = new QVBoxLayout(m_markerHolePanel);
    holes->setContentsMargins(0, 8, 0, 0);
    holes->setSpacing(16);
    auto* switchRow = new QHBoxLayout();
    m_clearHoleCaption = makeCaption();
    m_clearHoleSwitch = new SwitchButton(m_markerHolePanel);
    m_clearHoleSwitch->setObjectName(QStringLiteral("textureButton"));
    m_clearHoleSwitch->setFixedSize(28, 16);
    m_clearHoleSwitch->setChoose(false);
    switchRow->addWidget(m_clearHoleCaption);
    switchRow->addStretch();
    switchRow->addWidget(m_clearHoleSwitch);
    holes->addLayout(switchRow);

    ParamRow diameter;
    diameter.row = new QHBoxLayout();
    diameter.row->setSpacing(10);
    m_diameterCaption = diameter.caption = makeCaption();
    m_diameterReset = diameter.reset = makeResetButton();
    diameter.row->addWidget(m_diameterCaption);
    diameter.row->addWidget(m_diameterReset);
    diameter.row->addStretch();
    m_diameterControl = diameter.control = new WidgetProcess(m_markerHolePanel, fusionrules::kDiameter,
                                                             fusionrules::kDiameterStep, fusionrules::kHighestDiameter,
                                                             fusionrules::kLowestDiameter);
    m_diameterControl->setSliderWidth(180);
    m_diameterControl->setSingleStep(fusionrules::kDiameterStep);
    m_diameterControl->setDecimals(1);
    m_diameterControl->setSpinBoxWidth(60);
    m_diameterControl->setFixedHeight(24);
    m_diameterControl->setValue(fusionrules::kDiameter);
    holes->addLayout(diameter.row);
    holes->addWidget(m_diameterControl);
    registerRow(diameter);
    // The diameter row starts hidden to match the switch, which starts off. slotClearHoleClicked()
    // shows and hides these three widgets together, so a widget added to the row has to be added
    // in both places.
    m_diameterCaption->hide();
    m_diameterReset->hide();
    m_diameterControl->hide();
    m_markerHolePanel->hide();
    panel->addWidget(m_markerHolePanel);

    addApplyButton();

    // The optimisation: offered once a scan has been fused.
    m_optimizeArea = new QWidget(parameterPanel());
    m_optimizeArea->setObjectName(QStringLiteral("optimizeWidget"));
    auto* optimize = new QVBoxLayout(m_optimizeArea);
    optimize->setContentsMargins(0, 0, 0, 0);
    optimize->setSpacing(16);
    auto* line = new QFrame(m_optimizeArea);
    line->setObjectName(QStringLiteral("editPageSplitLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    optimize->addWidget(line);
    auto* optimizeRow = new QHBoxLayout();
    optimizeRow->setSpacing(0);
    m_optimizeCaption = new QLabel(m_optimizeArea);
    m_optimizeCaption->setObjectName(QStringLiteral("fusionDotPitchLabel"));
    m_optimizeTip = makeTipButton(m_optimizeArea);
    optimizeRow->addWidget(m_optimizeCaption);
    optimizeRow->addSpacing(10);
    optimizeRow->addWidget(m_optimizeTip);
    optimizeRow->addStretch();
    optimize->addLayout(optimizeRow);
    m_optimizeButton = new NlVolatileButton(m_optimizeArea);
    optimize->addWidget(m_optimizeButton);
    // Nothing is known about a document yet, so the button starts disabled. updateOptimizeBtn() or
    // a successful fusion enables it later.
    setOptimizeButtonOffered(false);
    panel->addWidget(m_optimizeArea);
}

// The builders create their labels and tips without text and this method fills them in, so it can
// run again for another language without rebuilding the page. It needs both panels to exist.
void PointCloudFusionPage::retranslatePage()
{
    titleLabel()->setText(tr("点云融合"));
    m_modeCaption->setText(tr("融合方式"));
    m_fineOption->setText(tr("精细融合"));
    m_standardOption->setText(tr("标准"));
    m_pitchCaption->setText(tr("点距") + QStringLiteral(" (mm)"));
    m_clearHoleCaption->setText(tr("自动清除标记点孔洞"));
    m_diameterCaption->setText(tr("孔洞直径调节"));
    m_optimizeCaption->setText(tr("融合优化"));
    m_optimizeButton->setText(tr("优化"));
    m_pitchControl->setLabelText(tr("推荐"));
    m_modeTip->setTipContent(tr("融合方式"),
                             tr("高级是指拟合融合，融合时间较长，输出的点云拓扑质量较好。适用于具有不规则表面或较高细节"
                                "要求的模型。标准是指体素融合，融合时间较短。适用于点云数据较大或需要进行快速处理的场景"),
                             tr("查看使用手册>"), kFusionTipWidth);
    m_pitchTip->setTipContent(tr("点距"), tr("点距提示"), tr("查看使用手册>"), kFusionTipWidth);
    m_optimizeTip->setTipContent(tr("融合优化"),
                                 tr("对于具有复杂几何特征的物体，通过融合优化可以显著提升细节表现。而对于平面或薄壁等几何"
                                    "特征较少的物体，如果优化后效果不佳，建议撤销该操作"),
                                 QString(), kFusionTipWidth);
}

// ---- values

int PointCloudFusionPage::fuseType() const
{
    return fusionrules::fuseTypeFor(m_standardOption->isChecked());
}

ScanDocument* PointCloudFusionPage::currentScanDocument()
{
    // The result is null both without a document and with a document of another kind, so callers
    // test for null before they use it.
    return dynamic_cast<ScanDocument*>(currentDocument());
}

void PointCloudFusionPage::initValues()
{
    initPageValues(false);
}

void PointCloudFusionPage::currentModelChanged()
{
    // Only a change of the current model applies the pitch anew. The other two callers pass false,
    // which refreshes limits and visibility but does not load the remembered pitch over the one
    // being shown.
    initPageValues(true);
}

void PointCloudFusionPage::modelDataChanged(ModelDataType /*type*/)
{
    initPageValues(false);
}

void PointCloudFusionPage::initPageValues(bool resetValues)
{
    NaloDocument* document = currentDocument();
    auto* scan = dynamic_cast<ScanDocument*>(document);
    // Pitch limits are asked for only when the scan still has its original point data. Otherwise
    // recommended and smallest stay 0, and the lower limit of the control becomes 0 as well.
    const bool hasOrigin = scan != nullptr && scan->hasOriginPointCloud();
    double recommended = 0.0;
    double smallest = 0.0;
    if (hasOrigin) {
        double second = 0.0;
        scan->pointPitchLimits(recommended, second);
        // The smallest pitch depends on the fusion type, which is why slotFusionModeClicked() asks
        // for it again when the option changes.
        smallest = scan->smallestFusePitch(fuseType());
    }
    const bool isScan = document != nullptr && document->documentType() == 0;
    applyFusionVisibility(m_markerHolePanel, fusionrules::markerHolePanel(document != nullptr, isScan, hasOrigin,
                                                                          scan != nullptr ? scan->scanMode() : 0));

    m_pitchControl->setUpperLimit(fusionrules::kHighestPitch);
    m_pitchControl->setLowerLimit(smallest);
    m_pitchControl->setSingleStep(fusionrules::kPitchStep);
    m_pitchControl->setDecimals(fusionrules::kPitchDecimals);

    bool linePattern = false;
    if (document != nullptr) {
        const std::shared_ptr<nl::ProjectNode> node = document->projectNode();
        // patternRead separates a node without a recorded pattern from one whose pattern is empty.
        // Only a pattern that was really read can count as a line pattern.
        bool patternRead = false;
        const QString patterns =
            QString::fromStdString(fusionNodeText(node, nl::PropertyId::ScanPattern, &patternRead));
        const QString scanMode = QString::fromStdString(fusionNodeText(node, nl::PropertyId::ScanMode));
        linePattern = patternRead && fusionrules::hasLinePattern(patterns);
        const fusionrules::Visibility area = fusionrules::optimizeArea(true, patternRead, patterns, scanMode);
        applyFusionVisibility(m_optimizeArea, area);
        // The button state is looked up only when the area is to be shown. Without a document this
        // whole block is skipped and both the area and the button stay as they were.
        if (area == fusionrules::Visibility::Show) {
            updateOptimizeBtn();
        }
    }

    // Read before the control is given its new value below: once the page is set up, a change of
    // the control is stored as "current" by slotDotPitchValueChanged() and would replace the
    // remembered pitch.
    const double remembered = NaloScanConfig::getFuseSpacing(QStringLiteral("current"), recommended);
    if (resetValues) {
        // This is the value slotDotPitchResetBtn() returns to, so the reset button follows the
        // recommendation for the current model.
        NaloScanConfig::setFuseSpacing(QStringLiteral("default"), recommended);
        NL_INFO << "pointPitch:" << recommended << " pointValue:" << remembered
                << " pointMax:" << fusionrules::kHighestPitch << " pointMin:" << smallest;
        const fusionrules::PitchControl shown =
            fusionrules::pitchControl(recommended, smallest, remembered, linePattern);
        // The mark is moved only when there is one, but the highlight and the height are set in
        // both cases. Otherwise the bubble and the extra height of the previous model would remain
        // for a model without a mark.
        if (shown.marked) {
            m_pitchControl->setMarkedValue(shown.mark);
        }
        m_pitchControl->setHighlighted(shown.marked);
        m_pitchControl->setFixedHeight(shown.height);
        m_pitchControl->setValue(shown.value);
    }
    // Called directly, not as a reaction to a click: it stores the fusion type and lifts a pitch
    // that lies below the smallest one of this document. It runs in both cases because the
    // document's data may have changed the limit.
    slotFusionModeClicked();
}

void PointCloudFusionPage::slotFusionModeClicked()
{
    const int type = fuseType();
    // Stored before the check below, so the choice is kept even when no scan is open.
    EditParamStore::setValue(EditParamStore::kFusionType, type);
    ScanDocument* scan = currentScanDocument();
    if (scan == nullptr || !scan->hasOriginPointCloud()) {
        return;
    }
    const double smallest = scan->smallestFusePitch(type);
    // The value is raised before the limit is set. With 0.05 shown and a smallest pitch of 0.1,
    // the control goes to 0.1 first and then gets 0.1 as its lower limit; a pitch of 0.2 is left
    // alone.
    if (m_pitchControl->value() < smallest) {
        m_pitchControl->setValue(smallest);
    }
    m_pitchControl->setLowerLimit(smallest);
}

void PointCloudFusionPage::slotDotPitchValueChanged(double value)
{
    NaloScanConfig::setFuseSpacing(QStringLiteral("current"), value);
}

void PointCloudFusionPage::slotDotPitchResetBtn()
{
    // The default is the recommended pitch stored at the last change of model; kResetPitch is
    // passed along for the case that none has been stored.
    m_pitchControl->setValue(NaloScanConfig::getFuseSpacing(QStringLiteral("default"), fusionrules::kResetPitch));
}

void PointCloudFusionPage::slotDiameterResetBtn()
{
    m_diameterControl->setValue(fusionrules::kDiameter);
}

void PointCloudFusionPage::slotClearHoleClicked()
{
    // The switch does not turn itself over on a click, so the new state is worked out here and
    // written back. The diameter keeps its value while hidden and is there again when the switch
    // is turned on.
    const bool on = !m_clearHoleSwitch->choose();
    m_clearHoleSwitch->setChoose(on);
    m_diameterCaption->setVisible(on);
    m_diameterReset->setVisible(on);
    m_diameterControl->setVisible(on);
}

// ---- the optimisation button

void PointCloudFusionPage::setOptimizeButtonOffered(bool offered)
{
    // The look and the enabled state are changed together here, so the button cannot look offered
    // while it is disabled. Change them only through this method.
    m_optimizeButton->setButtonType(offered ? 0 : 1);
    m_optimizeButton->setEnabled(offered);
}

void PointCloudFusionPage::updateOptimizeBtn()
{
    ScanDocument* scan = currentScanDocument();
    // The property holds "1" after a fusion by the apply button and "0" after an optimisation.
    // Since it lives in the project node, the offer belongs to the document and not to the page.
    const std::string offered = scan != nullptr ? fusionNodeText(scan->projectNode(), nl::PropertyId::CanFuseOptimize)
                                                : std::string();
    switch (fusionrules::optimizeButton(isBatchMode(), scan != nullptr, offered)) {
    case fusionrules::OptimizeButton::Plain:
        setOptimizeButtonOffered(false);
        break;
    case fusionrules::OptimizeButton::Accent:
        setOptimizeButtonOffered(true);
        break;
    // The button is left in its last state; only the log tells that there was nothing to decide
    // on.
    case fusionrules::OptimizeButton::Keep:
        NL_WARN << "The document is null when PointCloudFusionPage::updateOptimizeBtn()";
        break;
    }
}

void PointCloudFusionPage::slotEnterBatchProcess()
{
    setOptimizeButtonOffered(false);
}

void PointCloudFusionPage::slotExitBatchProcess()
{
    // The state is worked out again from the current document instead of being restored, because
    // another document may have become current during the batch.
    updateOptimizeBtn();
}

// ---- fusion

CommonProcessDialog* PointCloudFusionPage::makeFusionDialog(const QString& title)
{
    // The page is the parent, but both callers delete the dialog themselves once the fusion has
    // returned. The cancel slot finds the dialog through sender(), so the button has to stay
    // connected directly to it.
    auto* dialog = new CommonProcessDialog(0, title, processingText(), tr("取消"), QString(), this);
    connect(dialog, &CommonProcessDialog::sigRightBtnClick, this, &PointCloudFusionPage::slotCancelBtnClicked);
    return dialog;
}

bool PointCloudFusionPage::runFusion(CommonProcessDialog* dialog, const QString& title, bool isStandard, double pitch,
                                     float clipMarkSize, bool isOptimize)
{
    const AlgoParameters algo = NaloScanConfig::readAlgoParameters();
    const int type = isStandard ? fusionrules::kStandardFusion : fusionrules::kFineFusion;
    NL_INFO << "Begin to fuse point cloud, dotPitch: " << pitch << ", fuseType: " << type
            << ", clipMarkRadius: " << clipMarkSize;
    // Must be cleared before each run. A flag left over from an earlier cancel would make the task
    // below give up before it starts fusing.
    m_cancelled = false;
    // A cancel counts only when the fusion failed: one that came too late to
    // stop it leaves a finished fusion, reported as such.
    auto fused = std::make_shared<std::atomic<bool>>(false);

    Operation operation;
    operation.title = title;
    operation.successText = tr("点云融合成功");
    operation.failureText = tr("点云融合失败");
    operation.endSelection = false;
    // Both lambdas share the result through fused. A cancel followed by a failed fusion counts as
    // cancelled, a cancel followed by a finished one does not, and a failure without a cancel is
    // an ordinary failure.
    operation.cancelled = [this, fused] { return m_cancelled.load() && !fused->load(); };
    // The settings are captured by value, so changing a control or the configuration while the
    // task runs has no effect on it. The document comes in as an argument and is cast again here.
    operation.run = [this, fused, algo, type, pitch, clipMarkSize, isOptimize](NaloDocument& document,
                                                                                CommonProcessDialog* progress) -> int {
        auto* scan = dynamic_cast<ScanDocument*>(&document);
        if (scan == nullptr) {
            return -1;
        }
        // The estimate goes to the log only and does not influence the progress shown.
        const float estimate = scan->estimateFuseTime(static_cast<float>(pitch), type);
        NL_INFO << "estimateTime cloudFusionTime:" << static_cast<int>(estimate);
        // slotCancelBtnClicked() clears the closable and cancelable flags, and this function acts
        // on them at each poll: first the buttons are disabled, then repainting stops. It uses
        // scan and progress as plain pointers, so both must outlive the polling.
        progress->setProgressFunc([scan, progress] {
            if (!progress->isClosable()) {
                progress->setButtonsEnabled(false);
            }
            if (!progress->isCancelable()) {
                progress->setUpdatesEnabled(false);
            }
            return scan->fuseProgress();
        });
        // A cancel before the fusion started: the engine would not hear an
        // abort that comes before its job.
        if (m_cancelled.load()) {
            return -1;
        }
        const int scanMode = scan->scanMode();
        NL_INFO << "point cloud fuse with scan mode: " << scanMode;
        // The size actually used depends on the scan mode. It stays local to the task, so the
        // caller goes on to store the size it passed in.
        const float clip = fusionrules::fusionClipMarkSize(scanMode, clipMarkSize);
        const bool ok = scan->fusePointCloud(pitch, false, type, clip, algo.extractCredibleRatio,
                                             algo.extractPointFrameCount, algo.extractIsolation, isOptimize);
        // Stored before the task returns, so that the cancelled check already sees the outcome
        // when the operation is judged.
        fused->store(ok);
        return ok ? 0 : -1;
    };
    const bool ok = runOperation(operation, dialog);
    // Emitted before the callers write their node properties and save the project. A directly
    // connected receiver therefore still finds the old values there.
    if (ok) {
        emit sigApplySuccess();
    }
    return ok;
}

void PointCloudFusionPage::slotApplyBtnClicked()
{
    const double pitch = m_pitchControl->value();
    const int type = fuseType();
    const float clipMarkSize =
        fusionrules::clipMarkSize(m_clearHoleSwitch->choose(), m_diameterControl->value());

    // In batch mode the current document is not touched: the same control values go into
    // BatchParams, and no hints, node properties or export guide follow from here.
    if (isBatchMode()) {
        const AlgoParameters algo = NaloScanConfig::readAlgoParameters();
        NL_INFO << "Begin to fuse point cloud, dotPitch: " << pitch << ", fuseType: " << type
                << ", clipMarkRadius: " << clipMarkSize;
        BatchParams params;
        params.fuseType = type;
        params.dotPitch = pitch;
        params.meshLevel = -1.0;
        params.clipMarkRadius = clipMarkSize;
        params.credibleRatio = algo.extractCredibleRatio;
        params.extractPointFrameCount = algo.extractPointFrameCount;
        params.extractIsolation = algo.extractIsolation;
        runBatch(1, params);
        return;
    }

    ScanDocument* scan = currentScanDocument();
    if (scan == nullptr) {
        NL_WARN << "The document is null when PointCloudFusionPage::slotApply()";
        return;
    }
    // Only a hint: the fusion goes ahead with the pitch the user chose.
    if (fusionrules::warnSmallPitch(type, scan->isPointPitchBelowDeviceLimit(pitch))) {
        QString tip = tr("当前设置点距过小，会导致处理时间长");
        // A translation may or may not mention the pitch. Calling arg() on a text without a place
        // marker would make Qt print a warning, hence the check.
        if (tip.contains(QLatin1String("%1"))) {
            tip = tip.arg(pitch);
        }
        emit sigKeyTip(tip);
    }
    // This too only informs the user. The existing cloud is not kept for undo on this path, unlike
    // in slotOptimizeBtnClicked().
    if (scan->hasPointCloud()) {
        emit sigKeyTip(tr("正在覆盖已编辑的点云模型"));
    }

    const QString title = tr("点云融合");
    CommonProcessDialog* dialog = makeFusionDialog(title);
    if (runFusion(dialog, title, type == fusionrules::kStandardFusion, pitch, clipMarkSize, false)) {
        // Written only after success, so a failed or cancelled fusion leaves the settings of the
        // previous one in place. slotOptimizeBtnClicked() reads the type and the marker size back
        // in order to repeat the fusion.
        if (const std::shared_ptr<nl::ProjectNode> node = scan->projectNode()) {
            node->setProperty(nl::PropertyId::FuseType, std::to_string(type));
            node->setProperty(nl::PropertyId::ClipMarkerRatio,
                              fusionrules::clipMarkerRatioText(clipMarkSize).toStdString());
            node->setProperty(nl::PropertyId::CanFuseOptimize, "1");
        }
        setOptimizeButtonOffered(true);
        // Saved after the properties are set, so that the stored project includes them.
        if (NaloProjectManager* manager = appctx::currentProjectManager()) {
            manager->saveProject();
        }
    }
    // Reached after success, failure and cancel alike. A cancel may have turned the waiting
    // display on, so it is turned off before the dialog goes.
    dialog->setWaitingVisible(false);
    delete dialog;
    emit sigShowManualExportGuide();
}

void PointCloudFusionPage::slotCancelBtnClicked()
{
    // sender() is set only while the slot runs because of a signal. In a direct call the dialog is
    // null, and the abort still goes out without touching any dialog.
    auto* dialog = qobject_cast<CommonProcessDialog*>(sender());
    ScanDocument* scan = currentScanDocument();
    NL_INFO << "set abort fuse point cloud," << "progress:" << (scan != nullptr ? scan->fuseProgress() : 0);
    if (dialog != nullptr) {
        // Done before the events are processed below, so that a second click already waiting in
        // the queue meets disabled buttons instead of entering this slot again.
        dialog->setClosable(false);
        dialog->setButtonsEnabled(false);
    }
    QCoreApplication::processEvents();
    // The flag is raised before the abort. A task that has not begun fusing finds it at its own
    // check, and one already at work is told to stop by abortRegistration().
    m_cancelled = true;
    if (dialog != nullptr) {
        dialog->setWaitingVisible(true);
        dialog->setCancelable(false);
    }
    if (scan != nullptr) {
        scan->abortRegistration();
    }
    NL_INFO << "abort fuse point cloud," << "set end;";
}

// ---- the optimisation

void PointCloudFusionPage::slotOptimizeBtnClicked()
{
    ScanDocument* scan = currentScanDocument();
    if (scan == nullptr) {
        NL_WARN << "The document is null when PointCloudFusionPage::slotOptimizeBtnClicked()";
        return;
    }
    const std::shared_ptr<nl::ProjectNode> node = scan->projectNode();
    // The settings come from the last recorded fusion. Moving the pitch control or the marker
    // switch since then does not change what is optimised.
    const fusionrules::LastFusion last = fusionrules::lastFusion(fusionNodeText(node, nl::PropertyId::PointPitch),
                                                                 fusionNodeText(node, nl::PropertyId::FuseType),
                                                                 fusionNodeText(node, nl::PropertyId::ClipMarkerRatio));
    const QString title = tr("融合优化");
    CommonProcessDialog* dialog = makeFusionDialog(title);
    // Taken before the run because the fusion replaces the document's cloud. The shared pointer
    // keeps the old cloud alive, and the undo command below receives it.
    const std::shared_ptr<DIZ::PointCloud> before = scan->pointCloud();
    if (runFusion(dialog, title, last.isStandard(), last.pitch, last.clipMarkSize, true)) {
        if (node) {
            // Marks this fusion as already optimised. The next successful fusion by the apply
            // button sets the property to "1" again.
            node->setProperty(nl::PropertyId::CanFuseOptimize, "0");
        }
        if (NaloProjectManager* manager = appctx::currentProjectManager()) {
            manager->saveProject();
        }
        // One undo step: the document's fusion installed the new cloud
        // without a command of its own.
        scan->pushPointCloudCommandObject(
            new ScanPointCloudOptimizeCommand(scan, before, scan->pointCloud(), -1, -1));
    }
    dialog->setWaitingVisible(false);
    delete dialog;
}
