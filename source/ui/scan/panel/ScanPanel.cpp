/*
 * Builds the side panel of the scan mode and keeps it in step with the scanner, the open project
 * and the main window. initUi creates the widgets and has retranslateUi fill in their texts;
 * initConnections then wires them, partly through connectByName, which records a pair it cannot
 * connect instead of failing. The combos carry their settings as item data, which the getters and
 * the settings record use in place of positions. enter and exit bracket a stay in the scan mode.
 * An empty connected serial stands for no scanner, and the destructor waits for settings still
 * being pushed.
 */
#include "ScanPanel.h"

#include "AdjustWidgetSet.h"
#include "AppContext.h"
#include "CameraManager.h"
#include "ComboBoxButton.h"
#include "HelpBrowser.h"
#include "IViewContainer.h"
#include "IconButton.h"
#include "LogRecord.h"
#include "MainActionIds.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "NaloUtil.h"
#include "NlComboBox.h"
#include "NlDialog.h"
#include "NlIconMenu.h"
#include "NlTipButton.h"
#include "ScanManager.h"
#include "ScanPanelLook.h"
#include "ScanPanelRules.h"
#include "ScanSettingRules.h"
#include "ScanSettingsPush.h"
#include "SwitchButton.h"
#include "UtilModel.h"
#include "WidgetProcess.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// Width of the panel while its content fits. When the vertical scroll bar is needed,
// initConnections adds the bar's width to it, so the content keeps its 320 pixels.
constexpr int kScanPanelWidth = 320;
constexpr int kScanPanelTipWidth = 350;
const char* const kScanPanelNoDevicePicture = ":/res/icon/tip/connectTip.png";
// updateConnectTip switches between the two looks below: the large one for the frame rate during a
// preview, the smaller one for the connection text.
const char* const kScanPanelFpsTipStyle = "QLabel{background-color: #3d3d3d; color: #FFFFFF; font-size: 32px;font-weight: bold;}";
const char* const kScanPanelTextTipStyle =
    "QLabel{background-color: #3d3d3d; color: #FFFFFF; font-size: 22px;font-weight: bold;}";

// A help button of the panel: tip width 350, shown next to the button.
nl::NlTipButton* makePanelHelpButton(const QString& name, QWidget* parent)
{
    // Title, text and link stay empty here. retranslateTips fills them for all the help buttons,
    // so a language change has a single place to go through.
    auto* b = new nl::NlTipButton(QString(), QString(), QString(), parent, kScanPanelTipWidth, 1, 0, 0, true);
    b->setObjectName(name);
    b->setFixedSize(14, 14);
    return b;
}

QLabel* makePanelLabel(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

QLabel* makePanelSplitLine(const QString& name, QWidget* parent)
{
    auto* l = makePanelLabel(name, parent);
    l->setFixedHeight(1);
    return l;
}

SwitchButton* makePanelSwitch(const QString& name, const QSize& size, QWidget* parent)
{
    auto* s = new SwitchButton(parent);
    s->setObjectName(name);
    s->setFixedSize(size);
    return s;
}

nl::NlComboBox* makePanelSettingCombo(QWidget* parent)
{
    auto* c = new nl::NlComboBox(parent);
    // 256 is the panel width of 320 less the margins of 32 on the left and right of the settings
    // block. A change to one of these numbers has to be carried over to the others.
    c->setFixedSize(256, 30);
    return c;
}

// A help button in a vertical layout without margins, so that it sits in
// the middle of its caption line.
QVBoxLayout* panelHelpColumn(QWidget* button)
{
    auto* v = new QVBoxLayout;
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(button);
    return v;
}

// An empty serial gives -1 instead of being looked up, so callers may pass connectedSerial() on
// without checking whether a scanner is there.
int panelModelIndex(const QString& serial)
{
    return serial.isEmpty() ? -1 : util::modelIndexFromSerial(serial.toStdString());
}

} // namespace

// ---- construction

ScanPanel::ScanPanel(NaloFrame* frame, std::weak_ptr<ScanManager> manager, ActionLookup actions, QWidget* parent)
    : QScrollArea(parent)
    , m_actions(std::move(actions))
    , m_scanManager(std::move(manager))
    , workFrame(frame)
{
    grayFactorTimer.setSingleShot(true);

    // With a resizable widget the scroll area sizes scrollContent to its viewport. Otherwise the
    // content would keep its own size whatever the panel's width.
    setWidgetResizable(true);
    scrollContent = new QWidget(this);
    scrollContent->setObjectName(QStringLiteral("scanPanelContentWidget"));
    setWidget(scrollContent);
    auto* scrollLayout = new QVBoxLayout(scrollContent);
    scrollLayout->setContentsMargins(0, 0, 0, 0);
    scrollLayout->setSpacing(0);

    partManagement = PartManagement::instance();

    // The order matters: initConnections dereferences the widgets made by initUi, and it also
    // needs partManagement, which is fetched just above.
    initUi();
    initConnections();
    // The push object lives on this thread: made here, never from a worker
    // that asks for it in the middle of a pattern change.
    settingsPusher();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // These rows start disabled whether a scanner is connected or not. The branch below then deals
    // with the combos and the texture row through setSettingsEnabled.
    setClearPlaneRowEnabled(false);
    setCubeFilterRowEnabled(false);
    distanceWidget->setEnable(false);
    distanceLabel->setEnabled(false);
    distanceHelp->setEnabled(false);

    // A scanner may have been connected before this panel existed, and its connect signal is not
    // repeated for a new receiver. The constructor therefore asks for the serial and runs the
    // ready step itself.
    const QString serial = connectedSerial();
    if (!serial.isEmpty()) {
        setSettingsEnabled(true);
        devicePicturePath = NaloScanGlobal::devicePictureFromSerial(serial);
        onDeviceReady();
    } else {
        setSettingsEnabled(false);
        devicePicturePath = QString::fromLatin1(kScanPanelNoDevicePicture);
        setDisconnectedLook();
    }

    if (auto m = scanManager()) {
        m->initScanManager(workFrame);
    }
    setDisButtonState();
    // Set last on purpose: initUi already calls retranslateUi during construction, and as long as
    // this is false that call leaves the status bar alone.
    m_built = true;
}

ScanPanel::~ScanPanel()
{
    // A settings push on a worker always ends before the panel goes.
    settingsFuture.cancel();
    // cancel is no more than a request, and a job that is already running may go on to its end.
    // Waiting here keeps it from working on a panel that is being destroyed.
    settingsFuture.waitForFinished();
    if (m_settingsPush != nullptr) {
        m_settingsPush->wait();
    }
    if (deviceImageTimer != nullptr) {
        deviceImageTimer->stop();
        delete deviceImageTimer;
        deviceImageTimer = nullptr;
    }
    if (cameraCheckTimer != nullptr) {
        if (cameraCheckTimer->isActive()) {
            NL_INFO << "timer stop";
            cameraCheckTimer->stop();
        }
        delete cameraCheckTimer;
        cameraCheckTimer = nullptr;
    }
    // The loop runs over the addresses of the members and not over copies of the pointers, so the
    // members themselves are set to null after the delete.
    for (QTimer** t : {&fpsTimer, &deviceTempTimer}) {
        if (*t != nullptr) {
            (*t)->stop();
            delete *t;
            *t = nullptr;
        }
    }
    // stabilizerTracking is a child of the panel and goes with it.
    qDebug() << "~ScanPanel end";
}

// Builds the panel from top to bottom; the order in which rows are added to the content layout is
// their order on screen. The helper methods add their rows to the same layout, so moving a call
// moves its row. Widgets are created without texts, and retranslateUi supplies these at the end.
void ScanPanel::initUi()
{
    contentWidget = new QWidget(scrollContent);
    contentWidget->setObjectName(QStringLiteral("scanContentWidget"));
    contentWidget->setFixedWidth(kScanPanelWidth);
    auto* content = new QVBoxLayout(contentWidget);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    initConnectionTip();
    content->addSpacing(24);
    content->addWidget(connectionHolder);
    content->addSpacing(24);

    // Scan buttons: preview/cancel, start/continue, end.
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 0, 16, 16);
    buttonRow->setSpacing(13);

    auto* previewColumn = new QVBoxLayout;
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(8);
    // Preview and cancel share one place of 88 by 40 pixels: page 0 is the preview button, page 1
    // the cancel button. retranslateUi looks at the current page to choose the caption, so the
    // caption has to be renewed when the page changes.
    previewStack = new QStackedWidget(contentWidget);
    previewStack->setContentsMargins(0, 0, 0, 0);
    previewStack->setStyleSheet(QStringLiteral("background-color: transparent;"));
    previewButton = makePanelSwitch(QStringLiteral("scanpPreviewBtn"), QSize(88, 40), previewStack);
    cancelButton = makePanelSwitch(QStringLiteral("scanCancelBtn"), QSize(88, 40), previewStack);
    previewButton->setProperty("type", QStringLiteral("normal"));
    previewStack->addWidget(previewButton);
    previewStack->addWidget(cancelButton);
    previewStack->setCurrentIndex(0);
    previewStack->setFixedSize(88, 40);
    previewCaption = makePanelLabel(QStringLiteral("scanpPreviewTip"), contentWidget);
    previewCaption->setAlignment(Qt::AlignCenter);
    previewColumn->addWidget(previewStack);
    previewColumn->addWidget(previewCaption);

    startCaption = makePanelLabel(QStringLiteral("scanpStartTip"), contentWidget);
    startCaption->setAlignment(Qt::AlignCenter);
    continueCaption = makePanelLabel(QStringLiteral("scanpStartTip"), contentWidget);
    continueCaption->setAlignment(Qt::AlignCenter);
    // Start and continue, with their captions, sit in the same column. The continue caption is
    // hidden at first so that the two captions do not stand below each other.
    continueCaption->hide();
    // This has to come before the column is filled, because startButton and continueButton are
    // created in it.
    initScanButtons();
    auto* startColumn = new QVBoxLayout;
    startColumn->setContentsMargins(0, 0, 0, 0);
    startColumn->setSpacing(8);
    startColumn->addWidget(startButton);
    startColumn->addWidget(continueButton);
    startColumn->addWidget(startCaption);
    startColumn->addWidget(continueCaption);

    auto* endColumn = new QVBoxLayout;
    endColumn->setContentsMargins(0, 0, 0, 0);
    endColumn->setSpacing(8);
    endButton = makePanelSwitch(QStringLiteral("scanpEndBtn"), QSize(88, 40), contentWidget);
    endButton->setChoose(true);
    endButton->setEnabled(true);
    endCaption = makePanelLabel(QStringLiteral("scanpEndTip"), contentWidget);
    endCaption->setAlignment(Qt::AlignCenter);
    endColumn->addWidget(endButton);
    endColumn->addWidget(endCaption);
    // Return and Enter while a preview runs (the scan control sets them).
    endAction = new QAction(this);
    addAction(endAction);

    for (QWidget* w : std::initializer_list<QWidget*>{previewButton, cancelButton, endButton, previewCaption,
                                                        startCaption, continueCaption, endCaption}) {
        // The layout is told to use the full widget rectangle instead of the one reduced by the
        // style, so the spacings given here hold as written on platforms whose style adds its own
        // margins.
        w->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    }
    buttonRow->addLayout(previewColumn);
    buttonRow->addLayout(startColumn);
    buttonRow->addLayout(endColumn);
    content->addLayout(buttonRow);

    scanSplit = makePanelSplitLine(QStringLiteral("scanSplit"), contentWidget);
    content->addWidget(scanSplit);

    // Expected point spacing (shown for some scanners and patterns).
    pointSpacingHolder = new QWidget(contentWidget);
    pointSpacingHolder->setObjectName(QStringLiteral("hideSurfaceProcessHolder"));
    auto* spacingLayout = new QVBoxLayout(pointSpacingHolder);
    spacingLayout->setContentsMargins(16, 16, 16, 16);
    spacingLayout->setSpacing(10);
    auto* spacingCaption = new QHBoxLayout;
    pointSpacingLabel = makePanelLabel(QStringLiteral("scanDeleteLabel"), pointSpacingHolder);
    pointSpacingHelp = makePanelHelpButton(QStringLiteral("pointDistanceHelpButton"), pointSpacingHolder);
    spacingCaption->addWidget(pointSpacingLabel);
    spacingCaption->addWidget(pointSpacingHelp);
    spacingCaption->addStretch();
    spacingLayout->addLayout(spacingCaption);
    pointSpacingSlider = new WidgetProcess(pointSpacingHolder, 30, 1, 60, 0);
    pointSpacingSlider->setObjectName(QStringLiteral("hideSufaceFactorProcess"));
    pointSpacingSlider->setSpinBoxType(0);
    pointSpacingSlider->setSliderWidth(200);
    pointSpacingSlider->setSpinBoxWidth(80);
    pointSpacingSlider->setFixedHeight(24);
    pointSpacingSlider->setUpperLimit(2);
    pointSpacingSlider->setLowerLimit(0.15);
    pointSpacingSlider->setSingleStep(0.05);
    // Two decimals are needed for the step of 0.05: with one decimal, neither the lower limit of
    // 0.15 nor each second step could be shown.
    pointSpacingSlider->setDecimals(2);
    pointSpacingSlider->setSuffix(QStringLiteral("mm"));
    pointSpacingSlider->setValue(0.3);
    pointSpacingSlider->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    spacingLayout->addWidget(pointSpacingSlider);
    pointSpacingHolder->hide();
    content->addWidget(pointSpacingHolder);

    initSceneSettings(content);
    content->addSpacing(4);
    initTextureRow(content);

    auto* splitBox = new QVBoxLayout;
    splitBox->setContentsMargins(0, 20, 0, 0);
    textureSplit = makePanelSplitLine(QStringLiteral("scanSetSplit"), contentWidget);
    splitBox->addWidget(textureSplit);
    content->addLayout(splitBox);

    // Bounding-box clipping (hidden until a scanner offers it).
    auto* cubeRow = new QHBoxLayout;
    cubeRow->setContentsMargins(0, 0, 0, 0);
    cubeRow->setSpacing(10);
    cubeFilterLabel = makePanelLabel(QStringLiteral("scanCubeFilterLabel"), contentWidget);
    cubeFilterResetButton = new QPushButton(contentWidget);
    cubeFilterResetButton->setObjectName(QStringLiteral("scanCubeFilterResetBtn"));
    cubeFilterHelpButton = new QPushButton(contentWidget);
    cubeFilterHelpButton->setObjectName(QStringLiteral("scanCubeFilterHelpButton"));
    cubeFilterHelpButton->setFixedSize(14, 14);
    cubeFilterButton = makePanelSwitch(QStringLiteral("scanCubeFilterButton"), QSize(28, 16), contentWidget);
    cubeRow->addWidget(cubeFilterLabel);
    cubeRow->addWidget(cubeFilterResetButton);
    cubeRow->addWidget(cubeFilterHelpButton);
    cubeRow->addStretch();
    cubeRow->addWidget(cubeFilterButton);
    for (QWidget* w : std::initializer_list<QWidget*>{cubeFilterLabel, cubeFilterResetButton, cubeFilterHelpButton,
                                                        cubeFilterButton}) {
        w->hide();
    }
    content->addLayout(cubeRow);

    planeBlock = new QWidget(contentWidget);
    planeBlock->setObjectName(QStringLiteral("hideSurfaceWidget"));
    auto* planeLayout = new QVBoxLayout(planeBlock);
    planeLayout->setContentsMargins(0, 0, 0, 0);
    planeLayout->setSpacing(0);
    initClearPlaneRow(planeLayout);
    content->addWidget(planeBlock);

    // Capture distance.
    auto* distanceCaption = new QHBoxLayout;
    distanceCaption->setContentsMargins(16, 20, 15, 20);
    distanceCaption->setSpacing(10);
    distanceLabel = makePanelLabel(QStringLiteral("scanAdjustLabel"), contentWidget);
    distanceLabel->setWordWrap(true);
    distanceHelp = makePanelHelpButton(QStringLiteral("adjustHelpButton"), contentWidget);
    distanceCaption->addWidget(distanceLabel);
    distanceCaption->addLayout(panelHelpColumn(distanceHelp));
    distanceCaption->addStretch();
    content->addLayout(distanceCaption);
    auto* distanceRow = new QHBoxLayout;
    distanceRow->setContentsMargins(0, 0, 0, 0);
    distanceWidget = new AdjustWidgetSet(contentWidget);
    distanceWidget->setFixedSize(310, 65);
    distanceWidget->setEnable(true);
    distanceRow->addWidget(distanceWidget);
    distanceRow->addSpacing(4);
    content->addLayout(distanceRow);

    content->addSpacing(20);
    otherSplit = makePanelSplitLine(QStringLiteral("otherSplit"), contentWidget);
    content->addWidget(otherSplit);
    content->addSpacing(20);

    auto* instructionBox = new QVBoxLayout;
    instructionBox->setContentsMargins(16, 0, 16, 16);
    instructionLabel = makePanelLabel(QStringLiteral("editPageInstructionLabel"), contentWidget);
    instructionBox->addWidget(instructionLabel);
    content->addLayout(instructionBox);
    auto* helpBox = new QVBoxLayout;
    helpBox->setContentsMargins(16, 5, 16, 5);
    helpBox->setSpacing(2);
    helpBrowser = new HelpBrowser(contentWidget);
    helpBox->addWidget(helpBrowser);
    content->addLayout(helpBox);
    content->addStretch();

    // The cast holds because the constructor gave scrollContent a QVBoxLayout before it called
    // initUi. The stretch added below takes the spare height, so the content stays at the top.
    auto* scrollLayout = static_cast<QVBoxLayout*>(scrollContent->layout());
    scrollLayout->addWidget(contentWidget);
    scrollLayout->addStretch();

    // This comes last because retranslateUi writes to widgets from all the sections above, nearly
    // all of them without a null check.
    retranslateUi();
}

// Builds the top line with the connection text, the tutorial button, the temperature row and the
// device name. The temperature row and the device part exist from the start but are hidden, so
// later code can fill and show them without building anything.
void ScanPanel::initConnectionTip()
{
    connectionHolder = new QWidget(contentWidget);
    connectionHolder->setObjectName(QStringLiteral("ScanConnectionHolder"));
    connectionHolder->setMinimumHeight(42);
    // The holder may grow from 42, the height of the tip label alone, to 70. The extra 28 pixels
    // leave room for the column's spacing of 4 and a temperature row of up to 24.
    connectionHolder->setMaximumHeight(70);
    auto* row = new QHBoxLayout(connectionHolder);
    row->setContentsMargins(16, 0, 20, 0);
    row->setSpacing(0);

    auto* tipColumn = new QVBoxLayout;
    tipColumn->setContentsMargins(0, 0, 0, 0);
    tipColumn->setSpacing(4);
    auto* tipLine = new QHBoxLayout;
    tipLine->setContentsMargins(0, 0, 0, 0);
    connectTipLabel = makePanelLabel(QStringLiteral("scanpConnectTip"), connectionHolder);
    connectTipLabel->setFixedHeight(42);
    tutorialHolder = new QWidget(connectionHolder);
    tutorialHolder->setObjectName(QStringLiteral("PlaceHolder"));
    tutorialHolder->setFixedSize(20, 20);
    tutorialButton = new QPushButton(tutorialHolder);
    tutorialButton->setObjectName(QStringLiteral("ConnectTutorialBtn"));
    tutorialButton->setFixedSize(20, 20);
    tipLine->addWidget(connectTipLabel);
    tipLine->addWidget(tutorialHolder);
    tipColumn->addLayout(tipLine);

    tempRow = new QWidget(connectionHolder);
    tempRow->setObjectName(QStringLiteral("PlaceHolder"));
    auto* tempLayout = new QHBoxLayout(tempRow);
    tempLayout->setContentsMargins(0, 0, 0, 0);
    tempLayout->setSpacing(10);
    tempCaptionLabel = makePanelLabel(QStringLiteral("devTemp"), tempRow);
    tempValueLabel = makePanelLabel(QStringLiteral("devTemp"), tempRow);
    tempValueLabel->setText(QStringLiteral("--"));
    tempLayout->addWidget(tempCaptionLabel);
    tempLayout->addWidget(tempValueLabel);
    tempLayout->addStretch();
    tempRow->hide();
    tipColumn->addWidget(tempRow);
    row->addLayout(tipColumn);
    row->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));

    deviceHolder = new QWidget(connectionHolder);
    deviceHolder->setObjectName(QStringLiteral("ConnectDevHolder"));
    deviceHolder->setFixedHeight(32);
    auto* deviceRow = new QHBoxLayout(deviceHolder);
    deviceRow->setContentsMargins(12, 0, 12, 0);
    deviceRow->setSpacing(4);
    connectTypeLabel = makePanelLabel(QStringLiteral("ConnectTypeLab"), deviceHolder);
    connectTypeLabel->setFixedSize(24, 24);
    deviceNameLabel = makePanelLabel(QStringLiteral("ConnectDevNameLab"), deviceHolder);
    deviceNameLabel->setProperty("type", QStringLiteral("normal"));
    deviceRow->addWidget(connectTypeLabel);
    deviceRow->addWidget(deviceNameLabel);
    deviceHolder->hide();
    row->addWidget(deviceHolder);

    // This fills the stored text and not the label. The label gets it from retranslateUi, and
    // updateConnectTip falls back on it when no preview is active.
    connectTipText = tr("未连接...");
}

// Creates the start and continue buttons and the two entries of the menu that both share. The
// entries have to exist before initScanMenu adds them, and activeScanAction is set before the look
// of the start button is updated.
void ScanPanel::initScanButtons()
{
    auto makeScanButton = [this] {
        auto* b = new ComboBoxButton(0, contentWidget);
        b->setFixedSize(88, 40);
        // The main part of 68 and the arrow part of 20 add up to the fixed width of 88.
        b->setCtrlSize(68, 40);
        b->setComboSize(20, 40);
        b->setCtrlIconSize(QSize(28, 28));
        return b;
    };
    startButton = makeScanButton();
    continueButton = makeScanButton();

    // The action and its button are handed back through references to the pointer members, so one
    // lambda can set up both pairs.
    auto makeEntry = [this](const QString& name, QWidgetAction*& entry, QPushButton*& button) {
        entry = new QWidgetAction(this);
        button = new QPushButton;
        button->setObjectName(name);
        button->setFixedHeight(28);
        // The button supplies the look alone. It lets mouse events through to the menu below it,
        // so that the menu triggers the action; otherwise the button would take the click and the
        // menu's triggered signal would not come.
        button->setAttribute(Qt::WA_TransparentForMouseEvents);
        entry->setDefaultWidget(button);
    };
    makeEntry(QStringLiteral("SerialScanBtn"), continuousEntry, continuousEntryButton);
    makeEntry(QStringLiteral("SingleShotScanBtn"), singleShotEntry, singleShotEntryButton);
    // Continuous scanning is the mode at the start. isContinuousMode and isSingleShotMode compare
    // this pointer with the two entries, so it must point to one of them for either to be true.
    activeScanAction = continuousEntry;
    initScanMenu();
    updateStartButtonLook();
}

// Builds the title row with the expand switch and, below it, the block with pattern, turntable
// line, accuracy, alignment and object. The texture row is a separate widget outside this block,
// which is why expanding and collapsing has to handle both.
void ScanPanel::initSceneSettings(QVBoxLayout* content)
{
    sceneTitleRow = new QWidget(contentWidget);
    sceneTitleRow->setObjectName(QStringLiteral("scanExpandWid"));
    auto* titleLayout = new QHBoxLayout(sceneTitleRow);
    titleLayout->setContentsMargins(16, 16, 16, 0);
    sceneTitleLabel = makePanelLabel(QStringLiteral("scanSceneTitle"), sceneTitleRow);
    expandButton = makePanelSwitch(QStringLiteral("scanSetExpandBtn"), QSize(16, 16), sceneTitleRow);
    expandButton->setChoose(true);
    // The focus is passed on to the panel, so clicking the expand switch does not leave the
    // keyboard focus on it.
    expandButton->setFocusProxy(this);
    titleLayout->addWidget(sceneTitleLabel);
    titleLayout->addStretch();
    titleLayout->addWidget(expandButton);
    content->addWidget(sceneTitleRow);

    settingsBlock = new QWidget(contentWidget);
    settingsBlock->setObjectName(QStringLiteral("scanWidget"));
    auto* block = new QVBoxLayout(settingsBlock);
    block->setContentsMargins(32, 12, 32, 12);
    block->setSpacing(8);

    auto captionLine = [](int top) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, top, 0, 0);
        line->setSpacing(10);
        return line;
    };

    // Scan pattern.
    auto* patternLine = captionLine(12);
    patternLabel = makePanelLabel(QStringLiteral("scanPrecisionLabel"), settingsBlock);
    patternHelp = makePanelHelpButton(QStringLiteral("scanmodelHelpButton"), settingsBlock);
    patternLine->addWidget(patternLabel);
    patternLine->addLayout(panelHelpColumn(patternHelp));
    patternLine->addStretch();
    block->addLayout(patternLine);
    patternCombo = makePanelSettingCombo(settingsBlock);
    block->addWidget(patternCombo);

    // Automatic turntable photography settings (the whole line acts as its button).
    // The caption lines take the panel's ground from the style sheet: a ground
    // of their own would reach every child and cover the captions' rules.
    turntableRow = new QWidget(settingsBlock);
    auto* turntableLayout = new QHBoxLayout(turntableRow);
    turntableLayout->setContentsMargins(0, 0, 5, 0);
    turntableLayout->setSpacing(8);
    turntableLabel = makePanelLabel(QStringLiteral("scanTurntableLabel"), turntableRow);
    // A longer translation wraps beside the button instead of being cut; the
    // caption takes the line's room up to the button.
    turntableLabel->setWordWrap(true);
    turntableSetButton = new IconButton(QStringLiteral("startScannerSetBtn"), QString(), QStringLiteral("#FFFFFF"),
                                        QStringLiteral("#CCCCCC"), QStringLiteral("#CCCCCC"),
                                        QStringLiteral(":/res/svg/icon_start_setting_normal.svg"),
                                        QStringLiteral(":/res/svg/icon_start_setting_hover.svg"),
                                        QStringLiteral(":/res/svg/icon_start_setting_click.svg"), turntableRow, true);
    turntableSetButton->setObjectName(QStringLiteral("startScannerSetBtn"));
    turntableSetButton->setIconSize(16);
    turntableSetButton->setFixedSize(50, 16);
    turntableLayout->addWidget(turntableLabel, 1);
    turntableLayout->addStretch();
    turntableLayout->addWidget(turntableSetButton);
    // The row's mouse events arrive in eventFilter, which passes hover and clicks on to the
    // button.
    turntableRow->installEventFilter(this);
    turntableRow->hide();
    block->addWidget(turntableRow);

    // Accuracy (kept hidden; its combo keeps the selected entry).
    precisionBlock = new QWidget(settingsBlock);
    precisionBlock->setObjectName(QStringLiteral("precisionWidget"));
    auto* precisionLayout = new QVBoxLayout(precisionBlock);
    precisionLayout->setContentsMargins(0, 0, 0, 0);
    precisionLayout->setSpacing(8);
    auto* accuracyLine = captionLine(12);
    accuracyLabel = makePanelLabel(QStringLiteral("scanPrecisionLabel"), precisionBlock);
    accuracyHelp = makePanelHelpButton(QStringLiteral("precisionHelpButton"), precisionBlock);
    accuracyLine->addWidget(accuracyLabel);
    accuracyLine->addWidget(accuracyHelp);
    accuracyLine->addStretch();
    precisionLayout->addLayout(accuracyLine);
    accuracyCombo = makePanelSettingCombo(precisionBlock);
    precisionLayout->addWidget(accuracyCombo);
    precisionBlock->hide();
    block->addWidget(precisionBlock);

    // Alignment.
    alignmentBlock = new QWidget(settingsBlock);
    alignmentBlock->setObjectName(QStringLiteral("modelWdiget"));
    auto* alignmentLayout = new QVBoxLayout(alignmentBlock);
    alignmentLayout->setContentsMargins(0, 0, 0, 0);
    alignmentLayout->setSpacing(8);
    alignmentLayout->addSpacing(8);
    auto* alignmentLine = captionLine(0);
    alignmentLabel = makePanelLabel(QStringLiteral("scanModelLabel"), alignmentBlock);
    alignmentHelp = makePanelHelpButton(QStringLiteral("objectHelpButton"), alignmentBlock);
    alignmentLine->addWidget(alignmentLabel);
    alignmentLine->addWidget(alignmentHelp);
    alignmentLine->addStretch();
    alignmentLayout->addLayout(alignmentLine);
    auto* alignmentComboLine = new QHBoxLayout;
    alignmentComboLine->setSpacing(10);
    alignmentCombo = makePanelSettingCombo(alignmentBlock);
    alignmentComboLine->addWidget(alignmentCombo);
    alignmentLayout->addLayout(alignmentComboLine);
    block->addWidget(alignmentBlock);
    block->addSpacing(8);

    // Scan object.
    objectRow = new QWidget(settingsBlock);
    auto* objectLine = new QHBoxLayout(objectRow);
    objectLine->setContentsMargins(0, 0, 0, 0);
    objectLine->setSpacing(8);
    objectLabel = makePanelLabel(QStringLiteral("scanObjectLabel"), objectRow);
    objectHelp = makePanelHelpButton(QStringLiteral("objectHelpButton"), objectRow);
    objectHelp->hide();
    objectLine->addWidget(objectLabel);
    objectLine->addWidget(objectHelp);
    objectLine->addStretch();
    block->addWidget(objectRow);
    objectCombo = makePanelSettingCombo(settingsBlock);
    block->addWidget(objectCombo);
    content->addWidget(settingsBlock);

    // The entries a panel starts with; the settings rebuild them per scanner.
    const struct
    {
        nl::NlComboBox* combo;
        ComboKind kind;
        std::initializer_list<int> data;
    } initial[] = {
        {patternCombo, ComboKind::Pattern, {0, 1, 4}},
        {accuracyCombo, ComboKind::Accuracy, {1, 0, 2}},
        {alignmentCombo, ComboKind::Alignment, {0, 1}},
        {objectCombo, ComboKind::Object, {0, 4, 1, 2, 3}},
    };
    // The positions are not the settings: the third pattern has the data 4, and the first accuracy
    // has the data 1, so index 0 selects accuracy 1. The loop runs before initConnections, so
    // filling and selecting do not set off the panel's slots.
    for (const auto& c : initial) {
        for (int data : c.data) {
            c.combo->addItemWithMark(comboEntryText(c.kind, data), data);
        }
        c.combo->setCurrentIndex(0);
        // The filter drops wheel events on the combos, see eventFilter. A combo added to the panel
        // needs an entry in that comparison as well as this call.
        c.combo->installEventFilter(this);
    }
}

void ScanPanel::initTextureRow(QVBoxLayout* content)
{
    textureRow = new QWidget(contentWidget);
    textureRow->setObjectName(QStringLiteral("textureSwitchHolder"));
    textureRow->setFixedHeight(45);
    auto* row = new QHBoxLayout(textureRow);
    row->setContentsMargins(32, 0, 32, 0);
    row->setSpacing(0);
    textureLabel = makePanelLabel(QStringLiteral("scanTextureLabel"), textureRow);
    // The help button and the switch are placed in holders of their own fixed size instead of
    // going into the row directly. The row lays out the holders, and the children keep their place
    // at the holders' top left corner.
    auto* helpHolder = new QWidget(textureRow);
    helpHolder->setObjectName(QStringLiteral("PlaceHolder"));
    helpHolder->setFixedSize(14, 14);
    textureHelp = makePanelHelpButton(QStringLiteral("textureHelpButton"), helpHolder);
    auto* switchHolder = new QWidget(textureRow);
    switchHolder->setObjectName(QStringLiteral("PlaceHolder"));
    switchHolder->setFixedSize(28, 16);
    textureButton = makePanelSwitch(QStringLiteral("textureButton"), QSize(28, 16), switchHolder);
    textureButton->setChoose(false);
    row->addWidget(textureLabel);
    row->addSpacing(8);
    row->addWidget(helpHolder);
    row->addStretch();
    row->addWidget(switchHolder);
    content->addWidget(textureRow);
}

// Builds the switch line for plane removal and the ratio slider below it. The slider is built but
// takes no room: its holder has the height 0 and the slider itself is hidden. It still carries a
// value, which scanSettingsRecord reads.
void ScanPanel::initClearPlaneRow(QVBoxLayout* block)
{
    auto* line = new QWidget(planeBlock);
    line->setStyleSheet(QStringLiteral("background: #3C3C3C;"));
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(16, 16, 16, 16);
    lineLayout->setSpacing(0);
    clearPlaneLabel = makePanelLabel(QStringLiteral("scanDeleteLabel"), line);
    clearPlaneHelp = makePanelHelpButton(QStringLiteral("deleteHelpButton"), line);
    clearPlaneButton = makePanelSwitch(QStringLiteral("deleteButton"), QSize(28, 16), line);
    lineLayout->addWidget(clearPlaneLabel);
    lineLayout->addSpacing(8);
    lineLayout->addWidget(clearPlaneHelp);
    lineLayout->addStretch();
    lineLayout->addWidget(clearPlaneButton);
    block->addWidget(line);

    planeRatioHolder = new QWidget(planeBlock);
    planeRatioHolder->setObjectName(QStringLiteral("hideSurfaceProcessHolder"));
    planeRatioHolder->setFixedHeight(0);
    auto* ratioLayout = new QHBoxLayout(planeRatioHolder);
    ratioLayout->setContentsMargins(16, 0, 0, 16);
    ratioLayout->setSpacing(0);
    planeRatioSlider = new WidgetProcess(planeRatioHolder, 30, 1, 60, 0);
    planeRatioSlider->setObjectName(QStringLiteral("hideSufaceFactorProcess"));
    planeRatioSlider->setSpinBoxType(1);
    planeRatioSlider->setSliderWidth(216);
    planeRatioSlider->setSpinBoxWidth(60);
    planeRatioSlider->setFixedHeight(24);
    planeRatioSlider->setUpperLimit(100);
    planeRatioSlider->setLowerLimit(0);
    planeRatioSlider->setSingleStep(1);
    planeRatioSlider->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    // Called after the limits are set, so the value is entered into a slider that already runs
    // from 0 to 100.
    lockPlaneRatioToConfig();
    planeRatioSlider->setSuffix(QStringLiteral("%"));
    planeRatioSlider->hide();
    ratioLayout->addWidget(planeRatioSlider);
    block->addWidget(planeRatioHolder);

    auto* splitBox = new QVBoxLayout;
    splitBox->setSpacing(0);
    planeSplit = makePanelSplitLine(QStringLiteral("scanSetSplit"), planeBlock);
    splitBox->addWidget(planeSplit);
    block->addLayout(splitBox);
}

void ScanPanel::lockPlaneRatioToConfig()
{
    // The stored ratio (0..1, 0.9 when absent) is written back so that the
    // key exists after the first start.
    const double ratio = NaloScanConfig::getPlanarFiltraionRatio(0.9);
    NaloScanConfig::setPlanarFiltraionRatio(ratio);
    // The configuration holds a fraction and the slider shows percent: 0.9 becomes 90.
    planeRatioSlider->setValue(ratio * 100.0);
}

// ---- connections

bool ScanPanel::connectByName(QObject* sender, const char* signal, QObject* receiver, const char* method)
{
    // SIGNAL and SLOT put one code character in front of the signature. Adding 1 skips it, for the
    // text here and for the lookups below, which expect the bare signature.
    const QString text = QStringLiteral("%1 -> %2").arg(QString::fromLatin1(signal + 1), QString::fromLatin1(method + 1));
    // A missing object is an expected case, for instance without a camera manager. Callers may
    // therefore pass null pointers without a check; the pair is listed in m_unmadeConnections and
    // nothing is connected.
    if (sender == nullptr || receiver == nullptr) {
        m_unmadeConnections << text;
        return false;
    }
    // The meta object stores signatures in normalised form, without the spaces after commas.
    // Without this step, a signature written with such spaces would not be found although the
    // method exists.
    const QByteArray sig = QMetaObject::normalizedSignature(signal + 1);
    const QByteArray slot = QMetaObject::normalizedSignature(method + 1);
    const bool haveSignal = sender->metaObject()->indexOfSignal(sig.constData()) >= 0;
    // indexOfMethod also finds signals, so a signal may be the receiving end, as with
    // sigContinueScan, which is passed on to the window's signal of the same name.
    const bool haveMethod = receiver->metaObject()->indexOfMethod(slot.constData()) >= 0;
    if (!haveSignal || !haveMethod) {
        m_unmadeConnections << text;
        NL_INFO << "ScanPanel: connection not made, " << text.toStdString();
        return false;
    }
    // The connect call gets the strings with their code character, because the string form of
    // connect tells signals from slots by it.
    return static_cast<bool>(QObject::connect(sender, signal, receiver, method));
}

// Wires the buttons, combos, actions and services to the panel. It must run once: connections made
// a second time would call their slots twice. Actions, camera, scan manager and frame may be null;
// typed connections are guarded by a check, while connectByName deals with null itself.
void ScanPanel::initConnections()
{
    CameraManager* camera = cameraManager();
    QWidget* window = appctx::mainWindow();
    auto scan = scanManager();
    QAction* preview = action(nlaction::ACTION_SCAN_PREVIEW);
    QAction* start = action(nlaction::ACTION_SCAN_START);
    QAction* end = action(nlaction::ACTION_SCAN_END);
    QAction* cancel = action(nlaction::ACTION_SCAN_CANCEL);
    QAction* goOn = action(nlaction::ACTION_SCAN_CONTINUE);
    QAction* kindSwitch = action(nlaction::ACTION_SCAN_SWITCH);
    QAction* undo = action(nlaction::ACTION_EDIT_UNDO);

    // 1: the content never lies under the vertical scroll bar (L1).
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int min, int max) {
        // A range from 0 to 0 means that everything fits and the bar is gone, giving 320. Any
        // other range adds the bar's preferred width, so a bar of 12 pixels would give 332.
        setFixedWidth(min == 0 && max == 0 ? kScanPanelWidth : kScanPanelWidth + verticalScrollBar()->sizeHint().width());
    });
    connectByName(camera, SIGNAL(sigScannerKeyStatusChanged()), this, SLOT(slotScannerKeyStatusChanged()));
    connect(previewButton, &QPushButton::clicked, this, &ScanPanel::slotPreviewBtnClicked);
    if (preview != nullptr) {
        connect(preview, &QAction::triggered, this, &ScanPanel::slotPreviewActionTriggered);
        connect(preview, &QAction::changed, this, &ScanPanel::slotPreviewActionChanged);
    }
    connect(cancelButton, &QPushButton::clicked, this, &ScanPanel::slotCancelBtnClicked);
    if (cancel != nullptr) {
        connect(cancel, &QAction::triggered, this, &ScanPanel::slotCancelActionTriggered);
        connect(cancel, &QAction::changed, this, &ScanPanel::slotCancelActionChanged);
    }
    connect(startButton, &ComboBoxButton::sigCtrlBtnClicked, this, &ScanPanel::slotStartScanBtnClicked);
    connect(startButton, &ComboBoxButton::sigArrowBtnClicked, this, &ScanPanel::slotScanBtnArrowClicked);
    if (start != nullptr) {
        connect(start, &QAction::triggered, this, &ScanPanel::slotStartScanActionTriggered);
        connect(start, &QAction::changed, this, &ScanPanel::slotStartScanActionChanged);
    }
    connect(continueButton, &ComboBoxButton::sigCtrlBtnClicked, this, &ScanPanel::slotContinueScanBtnClicked);
    connect(continueButton, &ComboBoxButton::sigArrowBtnClicked, this, &ScanPanel::slotScanBtnArrowClicked);
    if (goOn != nullptr) {
        connect(goOn, &QAction::triggered, this, &ScanPanel::slotContinueScanActionTriggered);
        connect(goOn, &QAction::changed, this, &ScanPanel::slotContinueScanActionChanged);
    }
    connect(endButton, &QPushButton::clicked, this, &ScanPanel::slotEndScanBtnClicked);
    if (end != nullptr) {
        connect(end, &QAction::triggered, this, &ScanPanel::slotEndScanActionTriggered);
        connect(end, &QAction::changed, this, &ScanPanel::slotEndScanActionChanged);
    }
    // 20: Return and Enter act exactly like a click on the end button (L2).
    connect(endAction, &QAction::triggered, endAction, [this] { endButton->animateClick(100); });
    // 21: expand and collapse the settings (L3).
    connect(expandButton, &QPushButton::clicked, expandButton, [this] {
        // The switch does not change its own state on a click here, so the handler reads the old
        // state, inverts it and writes it back before it shows or hides the rows.
        const bool expanded = !expandButton->choose();
        expandButton->setChoose(expanded);
        expandButton->setToolTip(expanded ? tr("收起") : tr("展开"));
        previewStack->hide();
        settingsBlock->setVisible(expanded);
        textureRow->setVisible(expanded);
        previewStack->show();
    });
    connectByName(partManagement, SIGNAL(sigPressBtn(char)), this, SLOT(slotPartBtnClicked(char)));
    // 23: the stabiliser's depth tracking follows the depth frames.
    initStabilizerTracking(camera);
    connectByName(patternCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(slotScanPatternComboBoxChanged(int)));
    // Both accuracy slots hang on the index change, so a selection made by code reaches both, in
    // the order of these two lines. The alignment combo below differs: its second slot uses
    // activated, which comes from a choice by the user and not from code.
    connectByName(accuracyCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(slotPrecisionComboBoxChanged(int)));
    connectByName(accuracyCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(slotPrecisionComboBoxActivated(int)));
    connectByName(objectCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(slotObjectComboBoxChanged(int)));
    // The window is known here as a plain QWidget, so its own signals and slots can be reached by
    // name alone. A renamed method is therefore not noticed by the compiler; it shows up in the
    // list of unmade connections.
    connectByName(turntableSetButton, SIGNAL(sigClicked()), window, SLOT(slotPartSetAutoClicked()));
    connectByName(alignmentCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(slotModelComboBoxChanged(int)));
    connectByName(alignmentCombo, SIGNAL(activated(int)), this, SLOT(slotModelComboBoxActivated(int)));
    connect(textureButton, &QPushButton::clicked, this, &ScanPanel::slotChangeColorModel);
    // 32: the crop box shown or hidden (L4).
    connect(cubeFilterButton, &QPushButton::clicked, cubeFilterButton, [this] {
        const bool on = !cubeFilterButton->choose();
        cubeFilterButton->setChoose(on);
        // The view is asked for at each click and not kept, and a missing frame or view leaves
        // just the switch changed.
        if (IViewContainer* view = workFrame != nullptr ? workFrame->mainView() : nullptr) {
            view->setCubeFilterVisible(on);
        }
    });
    // 33: the crop box back to its default (L5).
    connect(cubeFilterResetButton, &QPushButton::clicked, cubeFilterResetButton, [this] {
        if (IViewContainer* view = workFrame != nullptr ? workFrame->mainView() : nullptr) {
            view->updateCubeFilter();
        }
    });
    // 34: the crop box's own help page (L6).
    connect(cubeFilterHelpButton, &QPushButton::clicked, cubeFilterHelpButton, [this] { showCubeFilterHelp(); });
    // 35: plane removal (L7).
    connect(clearPlaneButton, &QPushButton::clicked, clearPlaneButton, [this] { toggleClearPlane(); });
    connect(planeRatioSlider, &WidgetProcess::sigValueChanged, this, &ScanPanel::slotHideSufaceFactorValueChanged);
    connect(distanceWidget, &AdjustWidgetSet::sigValueChanged, this, &ScanPanel::slotAdjustDistanceChanged);
    if (camera != nullptr) {
        connect(camera, &CameraManager::sigScannerConnect, this, &ScanPanel::slotScannerConnect);
        connect(camera, &CameraManager::sigScannerDisconnect, this, &ScanPanel::slotScannerDisconnect);
        connect(camera, &CameraManager::sigStartStream, this, &ScanPanel::slotStartStream);
        connect(camera, &CameraManager::sigStopStream, this, &ScanPanel::slotStopStream);
    }
    if (scan) {
        // Connecting through the raw pointer does not keep the scan manager alive. Qt drops these
        // connections when either side is destroyed.
        connect(scan.get(), &ScanManager::sigScanFrameCount, this, &ScanPanel::slotSetScanTipFrames);
        connect(scan.get(), &ScanManager::sigGoOnScan, this, &ScanPanel::slotGoOnScan);
        connect(scan.get(), &ScanManager::sigCamStab, this, &ScanPanel::slotCamStab);
    }
    if (workFrame != nullptr) {
        connect(workFrame, &NaloFrame::sigWorkModeChanging, this, &ScanPanel::slotWorkModeChanging);
        connect(workFrame, &NaloFrame::sigWorkModeChanged, this, &ScanPanel::slotWorkModeChanged);
    }
    connectByName(window, SIGNAL(sigModelChanged(std::shared_ptr<nl::ProjectNode>)), this,
                  SLOT(slotModelChanged(std::shared_ptr<nl::ProjectNode>)));
    connectByName(this, SIGNAL(sigContinueScan()), window, SIGNAL(sigContinueScan()));
    connectByName(camera, SIGNAL(sigScannerConnectting(QString, QString, ConnectMode, QString, QString)), this,
                  SLOT(slotScannerConnectting(QString, QString, ConnectMode, QString, QString)));
    connect(tutorialButton, &QPushButton::clicked, this, &ScanPanel::slotConnectTutorialBtnClicked);
    connectByName(window, SIGNAL(sigBackToScanMode()), this, SLOT(enter()));
    if (kindSwitch != nullptr) {
        connect(kindSwitch, &QAction::triggered, this, &ScanPanel::slotScanSwitchActionTriggered);
    }
    connectByName(undo, SIGNAL(triggered()), this, SLOT(slotUndo()));
    IViewContainer* mainView = workFrame != nullptr ? workFrame->mainView() : nullptr;
    connectByName(mainView != nullptr ? mainView->widget() : nullptr, SIGNAL(sigCameraSceneSwitchBtnClicked(bool)),
                  this, SLOT(slotCameraSceneSwitchBtnClicked()));
    connectByName(window, SIGNAL(sigFrameMarkerImported()), this, SLOT(slotFrameMarkerImported()));
    connectByName(window, SIGNAL(sigReadyScan(bool)), this, SLOT(slotReadyScanBaseMarker(bool)));
    connect(&grayFactorTimer, &QTimer::timeout, this, &ScanPanel::slotSetGrayFactorTimeout);
    connectByName(partManagement, SIGNAL(sigTurntableFinished()), this, SLOT(slotAutoTurnFinished()));
    connectByName(partManagement,
                  SIGNAL(sigPartDevDisconnect(QString, QString, PartManagement::AccessoriesType)), this,
                  SLOT(slotPartDisconnect(QString, QString, PartManagement::AccessoriesType)));
    connectByName(this, SIGNAL(sigEnterAutoShot()), window, SLOT(slotEnterAutoShot()));
    connectByName(this, SIGNAL(sigExitAutoShot()), window, SLOT(slotExitAutoShot()));
    connectByName(this, SIGNAL(sigResetScanScene()), this, SLOT(slotResetScanScene()));
    connectByName(this, SIGNAL(sigSwitchToCrossLineFrameWork()), this, SLOT(slotSwitchToCrossLineFrameWork()));
}

// ---- services

QAction* ScanPanel::action(int id) const
{
    // A lookup passed to the constructor takes the place of the application's own actions
    // entirely; there is no fallback for an id it does not know. Callers have to expect null.
    return m_actions ? m_actions(id) : appctx::mainAction(id);
}

// The scan manager's camera manager comes first, the application's one is the fallback. The scan
// manager may be gone or have no camera manager, and both cases end in the fallback.
CameraManager* ScanPanel::cameraManager() const
{
    if (auto m = scanManager()) {
        if (m->cameraManager() != nullptr) {
            return m->cameraManager();
        }
    }
    return appctx::cameraManager();
}

// Gives the serial of the device at index 0, or an empty string without a camera manager. The
// panel uses the empty string as its sign for no scanner, so the two cases need no separate
// handling.
QString ScanPanel::connectedSerial() const
{
    CameraManager* camera = cameraManager();
    return camera != nullptr ? QString::fromStdString(camera->getConnectedSerial(0)) : QString();
}

// ---- the least panel's scan driver

void ScanPanel::setScanDriver(ScanDriver driver)
{
    m_driver = std::move(driver);
}

// For start and continue this gives the main part of the split button, not the arrow. An id that
// is not one of the five scan actions gives null.
QPushButton* ScanPanel::scanButton(int actionId) const
{
    switch (actionId) {
    case nlaction::ACTION_SCAN_PREVIEW:
        return previewButton;
    case nlaction::ACTION_SCAN_START:
        return startButton->ctrlButton();
    case nlaction::ACTION_SCAN_END:
        return endButton;
    case nlaction::ACTION_SCAN_CANCEL:
        return cancelButton;
    case nlaction::ACTION_SCAN_CONTINUE:
        return continueButton->ctrlButton();
    default:
        return nullptr;
    }
}

QStringList ScanPanel::unmadeConnections() const
{
    return m_unmadeConnections;
}

// ---- scan work mode

void ScanPanel::enter()
{
    NL_INFO << "ScanPanel::enter start";
    lowPerfTipShown = false;
    // Cleared before updateConnectTip, which reads it: the tip then shows the connection text and
    // not the frame rate of an earlier preview.
    previewActive = false;
    updateConnectTip();
    auto scan = scanManager();
    // The scan manager is told in any case, before the check for a scanner. Without one, the panel
    // then just disables its buttons and settings.
    if (scan) {
        scan->enterScanPanel();
    }
    if (connectedSerial().isEmpty()) {
        NL_INFO << "ScanPanel::enter, camera is not ready";
        setDisButtonState();
        setSettingsEnabled(false);
    } else {
        NL_INFO << "ScanPanel::enter, camera is ready";
        // Connected on the start page, or stopped by a return home: the
        // preview of this mode needs the stream.
        ensureScannerStream();
        setSettingsEnabled(true);
        // The framework entry has no fixed position: it is at index 2 for the patterns 0 and 4 and
        // at index 1 for the others. With pattern 1, index 1 is therefore the framework choice,
        // while with pattern 0 the same index is not.
        const int alignmentIndex = alignmentCombo->currentIndex();
        const bool frameworkAlignment =
            (scanPattern != 0 && scanPattern != 4 && alignmentIndex == 1) ||
            ((scanPattern == 0 || scanPattern == 4) && alignmentIndex == 2);
        const bool keepCurrent = workMode == 4 || frameworkAlignment;
        // Work mode 4 and framework alignment keep the settings on screen when the mode is entered
        // again. A new project overrides this, so its own scene is loaded once, and the flag is
        // cleared after that.
        if (newProjectPending || !keepCurrent) {
            loadSceneFromProject();
            newProjectPending = false;
        }
        // The camera views load their own settings from the open project.
    }
    NL_INFO << "ScanPanel::enter end";
}

void ScanPanel::exit()
{
    NL_INFO << "ScanPanel::exit start";
    // The frame-rate and camera checks end with the scan mode: while the
    // scanner is let go below, no frame arrives, and that is no camera fault.
    stopFpsAndCameraCheck();
    // The callback is optional, so a panel without a connected host skips it.
    if (m_controlHost.scanNoneStateChanged) {
        m_controlHost.scanNoneStateChanged(true);
    }
    runLeaveScanModeTask();
    emit sigHideLowFerforTips();
    showStartCaption();
    // The request to continue a scan is kept both here and in the scan manager. Both are cleared,
    // so that leaving the mode does not leave half a request behind.
    continueScanPending = false;
    if (auto scan = scanManager()) {
        scan->m_goOnScan = false; // the continue-scan request
    }
    NL_INFO << "ScanPanel::exit end";
}

// ---- row states

void ScanPanel::setSettingsEnabled(bool on)
{
    // Enables the combos together with their captions, apart from the pattern's caption and help
    // button, which are not in either list. The texture row goes through its own method, and
    // sigSetScanTypeEnable passes the same state on to its receivers.
    for (QWidget* w : std::initializer_list<QWidget*>{patternCombo, accuracyCombo, objectCombo, alignmentCombo}) {
        w->setEnabled(on);
    }
    setTextureEnabled(on);
    for (QWidget* w : std::initializer_list<QWidget*>{accuracyLabel, accuracyHelp, objectLabel, objectHelp,
                                                        alignmentLabel, alignmentHelp}) {
        w->setEnabled(on);
    }
    emit sigSetScanTypeEnable(on);
}

// Registration state 2 keeps the row disabled even when it is asked to be on. The ratio follows a
// further rule: it is open while plane removal is off, the same rule toggleClearPlane applies by
// passing the old state of the switch.
void ScanPanel::setClearPlaneRowEnabled(bool on)
{
    const bool enabled = on && registState != 2;
    clearPlaneButton->setEnabled(enabled);
    clearPlaneLabel->setEnabled(enabled);
    clearPlaneHelp->setEnabled(enabled);
    updatePlaneRatioEnabled(on && !clearPlaneButton->choose());
}

// The alignment data 1 and 2 keep the ratio closed whatever the caller asks for. An alignment
// combo without a current entry gives -1 and does not close it. The result depends on the
// alignment at the time of the call, so it has to be worked out again after a change there.
void ScanPanel::updatePlaneRatioEnabled(bool on)
{
    const int data = getAlignmentData();
    planeRatioHolder->setEnabled(on && data != 1 && data != 2);
}

// Disabling the row also hides the crop box in the view, because the user could no longer reach
// the switch to do so. Enabling it does not bring the box back.
void ScanPanel::setCubeFilterRowEnabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{cubeFilterButton, cubeFilterLabel, cubeFilterHelpButton,
                                                        cubeFilterResetButton}) {
        w->setEnabled(on);
    }
    if (!on && workFrame != nullptr && workFrame->mainView() != nullptr) {
        workFrame->mainView()->setCubeFilterVisible(false);
    }
}

// Collapses the settings and takes away the way back: the title row that holds the expand switch
// is hidden and the switch is disabled. Whoever calls this has to show the rows and enable the
// switch again when the settings are needed.
void ScanPanel::collapseSettings()
{
    expandButton->setChoose(false);
    expandButton->setToolTip(tr("展开"));
    settingsBlock->hide();
    textureRow->hide();
    sceneTitleRow->hide();
    scanSplit->hide();
    expandButton->setEnabled(false);
}

// Shows the frame rate during a preview and the stored connection text otherwise. Since
// connectTipText is left untouched by the frame rate, the right text is there again when the
// preview ends. Call it after a change to previewActive, fpsText or connectTipText.
void ScanPanel::updateConnectTip()
{
    if (previewActive) {
        connectTipLabel->setStyleSheet(QString::fromLatin1(kScanPanelFpsTipStyle));
        connectTipLabel->setText(QStringLiteral("%1 fps").arg(fpsText, 0, QLatin1Char(' ')));
    } else {
        connectTipLabel->setStyleSheet(QString::fromLatin1(kScanPanelTextTipStyle));
        connectTipLabel->setText(connectTipText);
    }
}

// One menu serves the arrows of both the start and the continue button. The chosen entry arrives
// through the menu's triggered signal.
void ScanPanel::initScanMenu()
{
    scanMenu = new NlIconMenu(this);
    scanMenu->addWidgetAction(continuousEntry);
    scanMenu->addWidgetAction(singleShotEntry);
    // The translucent background set below needs a frameless window on some platforms, Windows
    // among them, so the two belong together.
    scanMenu->setWindowFlags(scanMenu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    scanMenu->setAttribute(Qt::WA_TranslucentBackground);
    connect(scanMenu, &QMenu::triggered, this, &ScanPanel::slotScanMenuTriggered);
}

// Selects accuracy 1, framework alignment and object 0 for global marker work, provided the
// alignment combo offers an entry with the data 2. Without that entry the buttons and settings are
// disabled and the registration state becomes 1. In both cases the visible rows are refreshed and
// listeners are told, after the state has been set.
void ScanPanel::applyGlobalMarkerPreset()
{
    const bool offered = alignmentCombo->findData(2) >= 0;
    if (offered) {
        selectAccuracyData(1);
        selectAlignmentData(2);
        selectObjectData(0);
        NaloProjectManager* library = appctx::globalMarkerProjectManager();
        // A missing library manager counts as an empty library, and the null check has to stay
        // first because the second half uses the pointer.
        const bool libraryEmpty = library == nullptr || NaloUtil::isProjectEmpty(library->project());
        if (libraryEmpty) {
            setNewBtnState(3);
        } else {
            // With a filled library, connection state 4 gives button state 2 and any other
            // connection state gives 3. An empty library gives 3 in each case.
            setNewBtnState(connectState == 4 ? 2 : 3);
        }
        setScanBtnState(1);
        registState = 3;
    } else {
        setDisButtonState();
        registState = 1;
    }
    setSettingsEnabled(offered);
    refreshSettingsVisibility();
    emit sigUpdateScanSettingsUI();
}

// Moves the alignment from data 2 back to 0, and that just for a connected scanner with model
// index 22. The refresh and the signal follow in any case, so callers can rely on the rows being
// up to date afterwards.
void ScanPanel::resetFrameworkAlignment()
{
    const QString serial = connectedSerial();
    if (!serial.isEmpty() && panelModelIndex(serial) == 22 && getAlignmentData() == 2) {
        selectAlignmentData(0);
    }
    refreshSettingsVisibility();
    emit sigUpdateScanSettingsUI();
}

// Flips plane removal and carries the new state to three places: the scan parameter, the project's
// saved scene and the ratio row. With the switch off before, the scan gets "1", the project stores
// true and the ratio is closed. A missing scan manager or project skips its own part and not the
// others.
void ScanPanel::toggleClearPlane()
{
    const bool old = clearPlaneButton->choose();
    clearPlaneButton->setChoose(!old);
    if (auto scan = scanManager()) {
        scan->setScanParam(QStringLiteral("clip_plane"), old ? QStringLiteral("0") : QStringLiteral("1"), 0x40000, 0);
    }
    NaloProjectManager* projects = appctx::currentProjectManager();
    if (auto project = projects != nullptr ? projects->project() : nullptr) {
        project->setScanSceneBool("clearPlane", !old);
        project->saveScanScene();
    }
    // The old state is the wanted value here: if removal was on, it is off now, and the ratio may
    // be changed.
    updatePlaneRatioEnabled(old);
}

// ---- settings read by others

bool ScanPanel::readCurrentSettings(int& pattern, int& accuracy, int& alignment, int& object) const
{
    const nl::NlComboBox* combos[] = {patternCombo, accuracyCombo, alignmentCombo, objectCombo};
    int* out[] = {&pattern, &accuracy, &alignment, &object};
    // The loop stops at the first combo without a current entry. Outputs before it are already
    // written by then: if the alignment has no entry, pattern and accuracy hold new values and the
    // other two their old ones. A caller must not use any of them after false.
    for (int i = 0; i < 4; ++i) {
        if (combos[i]->currentIndex() < 0) {
            return false;
        }
        *out[i] = combos[i]->currentData().toInt();
    }
    return true;
}

namespace {

// Gives -1 for a combo without a current entry. Reading the data directly would give 0 in that
// case, which is a valid setting, for instance the first alignment.
int panelCurrentItemData(const QComboBox* combo)
{
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : -1;
}

} // namespace

int ScanPanel::getAccuracyData() const
{
    return panelCurrentItemData(accuracyCombo);
}

int ScanPanel::getObjectData() const
{
    return panelCurrentItemData(objectCombo);
}

int ScanPanel::getAlignmentData() const
{
    return panelCurrentItemData(alignmentCombo);
}

void ScanPanel::getDistanceLimits(int& low, int& high) const
{
    low = distanceWidget->lowValue();
    high = distanceWidget->highValue();
}

QVariantMap ScanPanel::scanSettingsRecord() const
{
    // The entries' item data, as the project's scan scene keeps them: the
    // combos are refilled per scanner and pattern, so positions would name
    // other settings elsewhere. A combo without a current entry is left out.
    QVariantMap record;
    const struct
    {
        const char* key;
        int data;
    } entries[] = {
        {"scanAcc", getAccuracyData()},
        {"scanMode", getAlignmentData()},
        {"scanObject", getObjectData()},
    };
    for (const auto& e : entries) {
        // The getters give -1 for a combo without a current entry, so this test is what leaves the
        // key out of the record.
        if (e.data >= 0) {
            record.insert(QString::fromLatin1(e.key), e.data);
        }
    }
    record.insert(QStringLiteral("hasColor"), textureButton->choose());
    record.insert(QStringLiteral("clearPlane"), clearPlaneButton->choose());
    // This is the slider's percent value, for example 90, and not the fraction 0.9 that the
    // configuration keeps.
    record.insert(QStringLiteral("hideSurfaceFactor"), planeRatioSlider->value());
    record.insert(QStringLiteral("scanningDistanceLow"), distanceWidget->lowValue());
    record.insert(QStringLiteral("scanningDistanceHigh"), distanceWidget->highValue());
    return record;
}

void ScanPanel::applyScanSettings(const QVariantMap& record)
{
    applyScanScene(record);
}

// Blocks the calling thread until a settings job and the push object have finished. The destructor
// makes the same two waits, so a further way of pushing settings would have to be added in both
// places.
void ScanPanel::waitForParamUpdate()
{
    settingsFuture.waitForFinished();
    if (m_settingsPush != nullptr) {
        m_settingsPush->wait();
    }
}

bool ScanPanel::isTextureEnabled() const
{
    return textureButton->choose();
}

bool ScanPanel::isClearPlaneEnabled() const
{
    return clearPlaneButton->choose();
}

bool ScanPanel::isContinuousMode() const
{
    return activeScanAction == continuousEntry;
}

bool ScanPanel::isSingleShotMode() const
{
    return activeScanAction == singleShotEntry;
}

// Gives the combo of a kind so that code such as retranslateComboEntries can loop over the kinds.
// A value outside the four cases gives null.
nl::NlComboBox* ScanPanel::combo(ComboKind kind) const
{
    switch (kind) {
    case ComboKind::Pattern:
        return patternCombo;
    case ComboKind::Accuracy:
        return accuracyCombo;
    case ComboKind::Alignment:
        return alignmentCombo;
    case ComboKind::Object:
        return objectCombo;
    }
    return nullptr;
}

QString ScanPanel::comboEntryText(ComboKind kind, int data, int modelIndex)
{
    // The texts the settings fill the combos with, so that an entry reads
    // the same whether it was filled or retranslated.
    switch (kind) {
    case ComboKind::Pattern:
        return scansettings::patternText(data);
    case ComboKind::Accuracy:
        // The accuracy texts alone depend on the scanner model. For the other kinds modelIndex has
        // no effect, and callers without a model can leave it out.
        return scansettings::accuracyText(data, modelIndex);
    case ComboKind::Alignment:
        return scansettings::alignmentText(data);
    case ComboKind::Object:
        return scansettings::objectText(data);
    }
    return {};
}

// ---- help

void ScanPanel::showTutorialPage(HelpBrowser* browser, const QString& topic)
{
    // A missing page leaves the browser empty.
    browser->setSource(QUrl::fromUserInput(NaloScanGlobal::tutorialPagePath(topic)));
}

// Shows the help page in a dialog of its own and returns when the user closes it, because exec
// runs its own event loop until then.
void ScanPanel::showCubeFilterHelp()
{
    NlDialog dialog(nullptr, Qt::Dialog | Qt::WindowCloseButtonHint);
    dialog.setTitle(tr("包围盒裁剪使用说明"));
    auto* layout = new QVBoxLayout;
    auto* browser = new HelpBrowser(this);
    showTutorialPage(browser, QStringLiteral("cubefilterpage"));
    layout->addWidget(browser);
    dialog.setContentLayout(layout);
    dialog.exec();
    // Deleting the browser takes it out of its parent's list of children, so the dialog, destroyed
    // at the end of the method, does not delete it a second time.
    delete browser;
}

// ---- events

bool ScanPanel::eventFilter(QObject* watched, QEvent* event)
{
    const bool isCombo = watched == patternCombo || watched == accuracyCombo || watched == objectCombo ||
                         watched == alignmentCombo;
    // A wheel turn over a combo is dropped here. Someone scrolling through the panel would
    // otherwise change a scan setting in passing.
    if (isCombo && event->type() == QEvent::Wheel) {
        return true;
    }
    if (watched == turntableRow && turntableRow != nullptr) {
        switch (event->type()) {
        case QEvent::Enter: {
            turntableRow->setCursor(Qt::PointingHandCursor);
            // The button does not see the mouse entering the row around it, so it gets an event of
            // its own and can show its hover look. sendEvent delivers at once and does not take
            // ownership, which is why an event on the stack is enough.
            QEvent enterEvent(QEvent::Enter);
            QCoreApplication::sendEvent(turntableSetButton, &enterEvent);
            break;
        }
        case QEvent::Leave: {
            turntableRow->setCursor(Qt::ArrowCursor);
            QEvent leaveEvent(QEvent::Leave);
            QCoreApplication::sendEvent(turntableSetButton, &leaveEvent);
            break;
        }
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                // The row emits the button's own signal, so a click anywhere on the line reaches
                // the slot connected to the button. Returning true ends the handling of this
                // press; other mouse buttons go on to the base class.
                emit turntableSetButton->sigClicked();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void ScanPanel::changeEvent(QEvent* event)
{
    // The check comes first because retranslateUi writes to widgets that initUi has to have made.
    // The base class gets the event in any case.
    if (event->type() == QEvent::LanguageChange && contentWidget != nullptr) {
        retranslateUi();
    }
    QScrollArea::changeEvent(event);
}

void ScanPanel::slotDeleteAct(QString name, std::shared_ptr<void> node)
{
    Q_UNUSED(name);
    Q_UNUSED(node);
}

// ---- texts

void ScanPanel::retranslateUi()
{
    // 1. The preview caption and the preview button's look.
    // The framework look ("type" framework) is the scan control's point-cloud
    // scan on framework points.
    const bool previewShown = previewStack->currentWidget() == previewButton;
    // The page in view decides before the button's type: while the cancel button is shown the
    // caption reads cancel, even if the preview button has the framework type.
    const bool framework = previewButton->property("type").toString() == QLatin1String("framework");
    previewCaption->setText(!previewShown ? tr("取消") : (framework ? tr("扫描点云") : tr("新建")));
    // The button's look depends on its type property, and a style sheet does not follow a property
    // change until the widget is polished again.
    scanpanel::repolish(previewButton);

    // 2. Captions and labels.
    startCaption->setText(tr("开始"));
    continueCaption->setText(tr("续扫"));
    endCaption->setText(tr("结束"));
    sceneTitleLabel->setText(tr("扫描场景"));
    patternLabel->setText(tr("扫描模式"));
    accuracyLabel->setText(tr("扫描精度"));
    objectLabel->setText(tr("扫描对象"));
    textureLabel->setText(tr("彩色扫描"));
    clearPlaneLabel->setText(tr("消除平面"));
    distanceLabel->setText(tr("扫描采集距离 (mm)"));
    alignmentLabel->setText(tr("拼接方式"));
    instructionLabel->setText(tr("使用说明"));
    tutorialButton->setToolTip(tr("查看连接教程"));
    turntableLabel->setText(tr("转台自动摄影设置"));
    tempCaptionLabel->setText(tr("温度:"));

    // 3. The start caption follows the start action.
    showStartCaption();

    // 4. The status bar, after a language change only (the device status
    // sets it on every connection change).
    const bool connected = !connectedSerial().isEmpty();
    if (m_built) {
        showScannerStatus(connected ? 2 : 0, connectMode, connectionText);
    }

    // 5. The connection tip.
    if (connectState == 4) {
        connectTipText = tr("已连接");
        updateConnectTip();
    } else {
        connectTipText = tr("未连接...");
        // Without a connection the text is set directly and not through updateConnectTip, which
        // would go on showing a frame rate if previewActive were still set. In state 4 a running
        // preview keeps its frame rate.
        connectTipLabel->setStyleSheet(QString::fromLatin1(kScanPanelTextTipStyle));
        connectTipLabel->setText(connectTipText);
    }

    // 6. The combo entries from their item data.
    retranslateComboEntries();

    // 7. The expand switch.
    expandButton->setToolTip(expandButton->choose() ? tr("收起") : tr("展开"));

    // 8. Help tips.
    retranslateTips();

    // 9. The help page in the new language.
    if (helpBrowser != nullptr) {
        showTutorialPage(helpBrowser, QStringLiteral("scanpage"));
    }

    // 10. Scan kinds, arrows, crop box, point spacing.
    continuousEntryButton->setText(tr("连续扫描"));
    singleShotEntryButton->setText(tr("拍照扫描"));
    startButton->setComboToolTip(tr("切换扫描模式"));
    continueButton->setComboToolTip(tr("切换扫描模式"));
    cubeFilterHelpButton->setToolTip(tr("点击查看包围盒裁剪使用说明"));
    cubeFilterLabel->setText(tr("包围盒裁剪"));
    pointSpacingLabel->setText(tr("预期点距"));
}

// Renews the texts in place. setItemText leaves the item data and the current index alone, so the
// selection stays and the slots on currentIndexChanged are not run, as they would be if the combos
// were emptied and filled again.
void ScanPanel::retranslateComboEntries()
{
    const int model = panelModelIndex(connectedSerial());
    for (ComboKind kind : {ComboKind::Pattern, ComboKind::Accuracy, ComboKind::Alignment, ComboKind::Object}) {
        nl::NlComboBox* c = combo(kind);
        for (int i = 0; i < c->count(); ++i) {
            bool ok = false;
            const int data = c->itemData(i).toInt(&ok);
            const QString text = ok ? comboEntryText(kind, data, model) : QString();
            // Data that is not a number, or that has no text, gives an empty string. Such an entry
            // keeps the text it has instead of going blank.
            if (!text.isEmpty()) {
                c->setItemText(i, text);
            }
        }
    }
}

void ScanPanel::retranslateTips()
{
    const QString manual = tr("查看使用手册>");
    // The longer texts are joined from one translated string per line, so each line is looked up
    // in the translation on its own.
    const QString accuracyText =
        QStringList{tr("扫描精度包含：高精度、标准精度、高速。"),
                    tr("高精度：高精度扫描，模型后处理时间长，适合对建模有更高精度的需求。"),
                    tr("标准精度：标准精度扫描，模型处理速度较快，适合一般应用。"),
                    tr("高速：低精度高速扫描，适合人体及大物体扫描。")}
            .join(QLatin1Char('\n'));
    const QString alignmentText =
        QStringList{tr("特征拼接是根据扫描物体形状的几何特征，进行自动拼接，适合几何特征明显的物体，不适合形状无特征的物体，如回转体或或平面物体。"),
                    tr("标记点拼接是根据贴在被扫描物体上或其周围的标记点进行扫描和拼接，适合几何特征不明显的物体，如回转体或平面物体。"),
                    tr("框架点拼接是根据贴在被扫描物体上或其周围的标记点先进行框架的生成，再扫描点云，适合几何特征不明显的大物体，如汽车或沙发，能提供更为精确的扫描结果。")}
            .join(QLatin1Char('\n'));
    const struct
    {
        nl::NlTipButton* button;
        QString title;
        QString text;
        QString link;
    } tips[] = {
        {pointSpacingHelp, tr("预期点距"),
         tr("指的是预期扫描时相邻点云距离，点距越大，扫描时间越短，所需帧数越少；反之，点距越小，扫描时间越长，所需帧数越多。"),
         QString()},
        {patternHelp, tr("扫描模式"), tr("选择扫描模式"), manual},
        {accuracyHelp, tr("扫描精度"), accuracyText, manual},
        {alignmentHelp, tr("拼接方式"), alignmentText, manual},
        {objectHelp, tr("扫描精度"), accuracyText, manual},
        {textureHelp, tr("彩色扫描"), tr("指的是对处理后的网格模型再次贴上扫描仪所拍摄的RGB图片，使得模型颜色更加真实"), manual},
        {clearPlaneHelp, tr("消除平面"),
         tr("打开消除平面后，软件会计算采集到的点云数据，自动将其计算出的多余平面结构消除；如果您扫描的物体有较多平面结构，建议关闭此功能，避免消除有用的数据。"),
         manual},
        {distanceHelp, tr("扫描采集距离 (mm)"),
         tr("通过调节深度相机的工作距离，确定数据采集的距离区间，去除冗余背景并突显扫描主体物。"), manual},
    };
    for (const auto& t : tips) {
        // The link is empty for the point spacing, and for the others it is the caption that leads
        // to the manual. A new help button needs a row in this table, or its tip stays empty,
        // since makePanelHelpButton sets no text.
        t.button->setTipContent(t.title, t.text, t.link, kScanPanelTipWidth);
    }
}
