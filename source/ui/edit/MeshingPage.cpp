/*
 * Turns the point cloud into a mesh at a chosen level and keeps that level in step with the
 * document, the configuration and the edge length on show. readLevels takes the document's
 * recommended and highest level, picks the one to show and stores it; later changes of the control
 * go through slotMeshingValueChanged to the same configuration entry. On apply, batch mode passes
 * the level to the batch run; otherwise doTriMeshMeshing copies the widget values, runs the
 * operation and saves the project on success. m_settingLevels separates the page's own changes
 * from the user's.
 */
#include "MeshingPage.h"

#include "AppContext.h"
#include "CommonProcessDialog.h"
#include "LogRecord.h"
#include "MeshingRules.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NlDefaultButton.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "SwitchButton.h"
#include "UtilModel.h"
#include "WidgetProcess.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <chrono>
#include <string>

namespace {

// Two entries of the same configuration value: "default" receives the document's recommended level
// and serves the reset button, "current" holds the level in use. Mixing them up would make reset
// return the user's own choice.
const QString kMeshingDefault = QStringLiteral("default");
const QString kMeshingCurrent = QStringLiteral("current");

constexpr int kMeshingSliderWidth = 180;
constexpr int kMeshingSpinBoxWidth = 55;

} // namespace

MeshingPage::MeshingPage(NaloFrame* frame, QWidget* parent)
    : EditPageBase(frame, parent, QStringLiteral("icon_function_net_normal.svg"), QStringLiteral("meshingpage"))
{
    initUi();
    initConnections();
    finishSetup();
}

MeshingPage::~MeshingPage() = default;

// ---- building

void MeshingPage::initUi()
{
    QVBoxLayout* panel = panelLayout();
    panel->setContentsMargins(16, 16, 16, 16);
    panel->setSpacing(0);

    // Quality: caption and reset, the edge length it gives, the control.
    auto* qualityRow = new QHBoxLayout();
    qualityRow->setContentsMargins(0, 0, 0, 0);
    qualityRow->setSpacing(2);
    m_qualityCaption = makeCaption();
    m_qualityReset = makeResetButton();
    qualityRow->addWidget(m_qualityCaption);
    qualityRow->addSpacing(8);
    qualityRow->addWidget(m_qualityReset);
    qualityRow->addSpacing(8);
    qualityRow->addStretch();
    panel->addLayout(qualityRow);

    auto* edgeRow = new QHBoxLayout();
    edgeRow->setContentsMargins(0, 0, 0, 0);
    edgeRow->setSpacing(2);
    QWidget* panelWidget = parameterPanel();
    m_edgeLengthCaption = new QLabel(panelWidget);
    m_edgeLengthValue = new QLabel(panelWidget);
    // Closes the bracket that retranslatePage opens in the caption, so the three labels read as
    // one text, such as "(caption: 0.2 mm)". Changing one side means changing the other.
    m_edgeLengthUnit = new QLabel(QStringLiteral("mm)"), panelWidget);
    for (QLabel* label : {m_edgeLengthCaption, m_edgeLengthValue, m_edgeLengthUnit}) {
        label->setObjectName(QStringLiteral("editMeshEdgeLengthLabel"));
        edgeRow->addWidget(label);
    }
    edgeRow->addStretch();
    panel->addSpacing(8);
    panel->addLayout(edgeRow);

    m_quality = makeControl(kMeshingSliderWidth, kMeshingSpinBoxWidth);
    panel->addSpacing(12);
    panel->addWidget(m_quality);
    // This row is laid out by hand instead of through addParamRow, so it has to be registered with
    // the base class explicitly.
    registerRow(ParamRow{qualityRow, m_qualityCaption, m_qualityReset, m_quality, true});

    // Automatic hole filling and its largest hole, as a share of the area.
    auto* fillRow = new QHBoxLayout();
    fillRow->setContentsMargins(0, 0, 0, 0);
    fillRow->setSpacing(0);
    m_fillHolesCaption = new QLabel(panelWidget);
    m_fillHolesCaption->setObjectName(QStringLiteral("fillHolesLable"));
    m_fillHolesSwitch = new SwitchButton(panelWidget);
    m_fillHolesSwitch->setObjectName(QStringLiteral("fillHolesSwitchBtn"));
    m_fillHolesSwitch->setFixedSize(28, 16);
    m_fillHolesSwitch->setChoose(false);
    fillRow->addWidget(m_fillHolesCaption);
    fillRow->addStretch();
    fillRow->addWidget(m_fillHolesSwitch);
    panel->addSpacing(20);
    panel->addLayout(fillRow);

    auto* ratioRow = new QHBoxLayout();
    ratioRow->setContentsMargins(0, 0, 0, 0);
    ratioRow->setSpacing(0);
    m_ratioCaption = new QLabel(panelWidget);
    m_ratioCaption->setObjectName(QStringLiteral("fillHolesRatioLabel"));
    m_ratioReset = makeResetButton();
    m_ratioReset->setObjectName(QStringLiteral("fillHolesRatioResetBtn"));
    ratioRow->addWidget(m_ratioCaption);
    ratioRow->addSpacing(10);
    ratioRow->addWidget(m_ratioReset);
    ratioRow->addStretch();
    panel->addSpacing(20);
    panel->addLayout(ratioRow);

    m_ratio = makeControl(kMeshingSliderWidth, kMeshingSpinBoxWidth);
    m_ratio->setAttribute(Qt::WA_LayoutUsesWidgetRect, false);
    panel->addSpacing(12);
    panel->addWidget(m_ratio);
    registerRow(ParamRow{ratioRow, m_ratioCaption, m_ratioReset, m_ratio, true});
    // Matches the switch, which starts off: the ratio has no use until hole filling is turned on.
    // slotAutoFillHole changes these same three widgets later.
    m_ratioCaption->setEnabled(false);
    m_ratioReset->setEnabled(false);
    m_ratio->setControlsEnabled(false);

    panel->addSpacing(20);
    addApplyButton(true);
}

void MeshingPage::initConnections()
{
    connect(applyButton(), &QPushButton::clicked, this, &MeshingPage::slotApply);
    connect(m_qualityReset, &QPushButton::clicked, this, &MeshingPage::slotResetQuality);
    connect(m_fillHolesSwitch, &QPushButton::clicked, this, &MeshingPage::slotAutoFillHole);
    connect(m_ratioReset, &QPushButton::clicked, this, &MeshingPage::slotResetFillHolesRatio);
    connect(m_quality, &WidgetProcess::sigValueChanged, this, &MeshingPage::slotMeshingValueChanged);
    followCurrentNode();
    followModelTableMode();
}

void MeshingPage::retranslatePage()
{
    titleLabel()->setText(tr("构网"));
    m_qualityCaption->setText(tr("质量"));
    m_edgeLengthCaption->setText(QStringLiteral("(") + tr("网格边长") + QStringLiteral(":"));
    m_fillHolesCaption->setText(tr("自动补洞"));
    m_ratioCaption->setText(tr("比率"));
}

// ---- values

void MeshingPage::initValues()
{
    readLevels(false);
}

// Works without a document too: the levels then stay 0 and hasDocument tells initialLevel so. The
// configured level is read before the control is touched and the entry is rewritten at the end, so
// the choice rests on what was stored before.
void MeshingPage::readLevels(bool preferRecommended)
{
    NaloDocument* document = currentDocument();
    meshingrules::LevelInputs in;
    in.hasDocument = document != nullptr;
    in.preferRecommended = preferRecommended;
    double level = 0.0;
    double maxLevel = 0.0;
    if (document != nullptr) {
        document->meshingLevel(level, maxLevel);
        // Keeps the recommended level as the default, which is where slotResetQuality finds it.
        NaloScanConfig::setMeshingLevel(kMeshingDefault, level);
        if (level <= 1.0) {
            NL_INFO << "getMeshingLevel meshingLevel <= 1, is :" << level;
        }
        std::string serial;
        std::string patterns;
        if (const std::shared_ptr<nl::ProjectNode> node = document->projectNode()) {
            node->getProperty(nl::PropertyId::ScannerSn, serial);
            // A return of 0 means the property was read. Data scanned with a line pattern shows
            // the recommended level even if the caller did not ask for it.
            if (node->getProperty(nl::PropertyId::ScanPattern, patterns) == 0
                && meshingrules::hasLinePattern(QString::fromStdString(patterns))) {
                in.preferRecommended = true;
            }
        }
        // The document's own maximum is only an input here; the scanner model found from the
        // serial number can change it. Without a project node the serial stays empty.
        maxLevel = meshingrules::levelMaximum(util::modelIndexFromSerial(serial), maxLevel);
    }
    in.recommended = level;
    in.upper = maxLevel;
    in.lower = meshingrules::kLowestLevel;
    // Falls back to the recommended level when no current level is stored.
    in.configured = NaloScanConfig::getMeshingLevel(kMeshingCurrent, level);
    NL_INFO << "meshingLevel:" << level << " meshValue:" << in.configured << " meshMax:" << in.upper
            << " meshMin:" << in.lower;
    const meshingrules::LevelChoice choice = meshingrules::initialLevel(in);
    {
        // Limits and value set here are the page's doing: the control's
        // changes store nothing until the choice below is stored.
        QScopedValueRollback<bool> guard(m_settingLevels, true);
        m_quality->setUpperLimit(in.upper);
        m_quality->setLowerLimit(in.lower);
        m_quality->setSingleStep(meshingrules::kLevelStep);
        m_quality->setDecimals(meshingrules::kLevelDecimals);
        m_quality->setValue(choice.shown);
    }
    // Stores the level as the spin box shows it, after rounding to its decimals, and not
    // choice.shown itself. When the shown level should not count as the current one, 0.0 is stored
    // in its place, and the next readLevels gets that as the configured level.
    NaloScanConfig::setMeshingLevel(kMeshingCurrent, choice.currentIsShown ? shownQuality() : 0.0);
    showEdgeLength(shownQuality());

    m_ratio->setUpperLimit(meshingrules::kHighestRatio);
    m_ratio->setLowerLimit(meshingrules::kLowestRatio);
    m_ratio->setSingleStep(1);
    // The ratio comes from the configured default on every call, so a ratio the user set earlier
    // does not survive a new reading of the levels.
    m_ratio->setValue(NaloScanConfig::getMeshingProportion(kMeshingDefault, meshingrules::kDefaultRatio));
    m_ratio->setSuffix(QStringLiteral("%"));
}

// Asks the document which point pitch the level stands for. With no document there is nothing to
// compute from, so the text is emptied instead of keeping the previous model's length.
void MeshingPage::showEdgeLength(double level)
{
    NaloDocument* document = currentDocument();
    if (document == nullptr) {
        m_edgeLengthValue->clear();
        return;
    }
    double pitch = 0.0;
    document->meshingPitchForLevel(level, pitch);
    m_edgeLengthValue->setText(meshingrules::edgeLengthText(pitch));
}

void MeshingPage::slotMeshingValueChanged(double value)
{
    // Changes made inside readLevels end here. Without this check, setting new limits could
    // overwrite the stored current level with an intermediate value.
    if (m_settingLevels) {
        return;
    }
    NaloScanConfig::setMeshingLevel(kMeshingCurrent, value);
    showEdgeLength(value);
}

// A fused cloud is new data, so the level chosen for the earlier cloud is passed over in favour of
// the recommended one.
void MeshingPage::slotPCFuseApplySuccess()
{
    readLevels(true);
}

void MeshingPage::slotResetQuality()
{
    m_quality->setValue(NaloScanConfig::getMeshingLevel(kMeshingDefault, meshingrules::kResetLevel));
    // Stored and shown explicitly, so the result does not depend on the control reporting a
    // change, for instance when it already had the default value. It also stores the rounded value
    // from the spin box.
    NaloScanConfig::setMeshingLevel(kMeshingCurrent, shownQuality());
    showEdgeLength(shownQuality());
}

void MeshingPage::slotResetFillHolesRatio()
{
    m_ratio->setValue(NaloScanConfig::getMeshingProportion(kMeshingDefault, meshingrules::kDefaultRatio));
}

void MeshingPage::slotAutoFillHole()
{
    // The click does not flip the switch by itself here; the slot does it and then reads the new
    // state, so on and off follow from the switch and not from a separate flag.
    m_fillHolesSwitch->setChoose(!m_fillHolesSwitch->choose());
    const bool on = m_fillHolesSwitch->choose();
    m_ratioCaption->setEnabled(on);
    m_ratioReset->setEnabled(on);
    m_ratio->setControlsEnabled(on);
}

// ---- applying

double MeshingPage::shownQuality() const
{
    // The spin box holds the value on show; the control's own value may
    // still be the unrounded one it was set to.
    if (const QDoubleSpinBox* spin = m_quality->doubleSpin()) {
        return spin->value();
    }
    return m_quality->value();
}

double MeshingPage::chosenQuality() const
{
    if (QDoubleSpinBox* spin = m_quality->doubleSpin()) {
        // Makes the spin box take over text still being typed. If 3.5 was typed over 2.0 without
        // leaving the field, a plain read could still give 2.0.
        spin->interpretText();
    }
    return shownQuality();
}

double MeshingPage::chosenRatio() const
{
    if (QDoubleSpinBox* spin = m_ratio->doubleSpin()) {
        spin->interpretText();
        return spin->value();
    }
    return m_ratio->value();
}

void MeshingPage::slotApply()
{
    if (isBatchMode()) {
        // The batch gets the quality level from this page. The hole-filling switch and its ratio
        // are not passed on in this branch.
        BatchParams params;
        params.fuseType = 2;
        params.meshLevel = chosenQuality();
        runBatch(2, params);
        return;
    }
    doTriMeshMeshing();
}

// Returns true only when the operation succeeded, and the project is saved only then. It returns
// true as well when there is no project manager to save with.
bool MeshingPage::doTriMeshMeshing()
{
    NaloDocument* document = currentDocument();
    if (document == nullptr) {
        NL_WARN << "The document is null when MeshingPage::doTriMeshMeshing()";
    } else if (document->hasTriMesh()) {
        // Just a notice that the existing mesh will be replaced; it asks nothing, and the meshing
        // goes on.
        emit sigKeyTip(tr("正在覆盖已编辑的网格模型"));
    }
    // Read on the GUI thread; the task reads no widget.
    const float quality = static_cast<float>(chosenQuality());
    const bool needFillHole = m_fillHolesSwitch->choose();
    // The control shows a percentage, while the document takes an area ratio, so the value is
    // converted before it is captured.
    const float maxHoleAreaRatio = meshingrules::holeAreaRatio(chosenRatio());

    Operation operation;
    operation.title = tr("构网");
    operation.successText = tr("构网成功");
    operation.failureText = tr("构网失败");
    operation.run = [quality, needFillHole, maxHoleAreaRatio](NaloDocument& doc, CommonProcessDialog* dialog) {
        const int estimate = static_cast<int>(doc.estimateMeshTime(quality, doc.pointCount()));
        // The progress is shared by all documents, as it is read and reset through static calls.
        // It is reset before the dialog gets its progress function, so the dialog does not begin
        // with the end value of an earlier run.
        NaloDocument::resetPostProcessProgress();
        // The steady clock is not affected by changes to the system time, so the elapsed time
        // cannot jump.
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        NL_INFO << " meshingTime:" << estimate;
        // Captures copies, because estimate and start are locals of the running task while the
        // dialog keeps the function and calls it for updates.
        dialog->setProgressFunc([dialog, estimate, start]() {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
            // Whole seconds, with the fraction cut off: with an estimate of 90 and 25.9 seconds
            // elapsed, 65 remain. Past the estimate the number turns negative, for example -10
            // after 100 seconds, and is passed on like that.
            const int remaining = estimate - static_cast<int>(elapsed);
            dialog->setTipText(tr("预估剩余时间") + NaloUtil::remainingTimeText(remaining), true);
            const int progress = NaloDocument::postProcessProgress();
            if (progress == 100) {
                NL_INFO << "MeshingPage triMeshMeshing progress is 100";
            }
            return progress;
        });
        NL_INFO << "MeshingPage triMeshMeshing start, quality is " << quality
                << ", needFileHole: " << (needFillHole ? "true" : "false")
                << ", maxHoleAreaRatio: " << maxHoleAreaRatio;
        // Blocks until the mesh is done, while the progress function reports from the shared
        // counter. The code returned here becomes the result of the operation.
        const int code = doc.meshing(quality, needFillHole, maxHoleAreaRatio);
        NL_INFO << "MeshingPage triMeshMeshing end";
        return code;
    };
    if (!runOperation(operation)) {
        return false;
    }
    if (NaloProjectManager* manager = appctx::currentProjectManager()) {
        manager->saveProject();
    }
    return true;
}
