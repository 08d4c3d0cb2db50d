// Depth camera view: widget tree, wiring, connection, show, hide, language
// change, relayout of the settings and the full-frame view.
#include "DepthCameraView.h"

#include "DepthCameraRules.h"

#include "CameraDataShow.h"
#include "LogRecord.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "NlDialog.h"
#include "ScanManager.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

// The resources of a static library are registered by hand (outside any namespace).
static void initDepthViewResources()
{
    // Static-library objects that nothing refers to can be dropped by the linker, which would
    // leave the ":/depthview/" paths empty. Repeating the call for a second view does no harm.
    Q_INIT_RESOURCE(depthview);
}

namespace {

// A style sheet that cannot be opened yields a null string, so the view still comes up, just
// without its own styling.
QString depthViewStyle()
{
    QFile file(QStringLiteral(":/depthview/depthview.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Order matters: the style comes first, then the widgets, then the connections that refer to them,
// and last the catch-up for a scanner that is already connected. A null scan manager leaves
// m_camera null too, so code using either pointer has to test it.
DepthCameraView::DepthCameraView(ScanManager* scanManager, int width, int height, QWidget* parent)
    : QFrame(parent), m_scanManager(scanManager), m_camera(scanManager ? scanManager->cameraManager() : nullptr)
{
    Q_UNUSED(height);
    // Must precede depthViewStyle(), which reads the style sheet from these resources.
    initDepthViewResources();
    setObjectName(QStringLiteral("CamerViewObj"));
    setFixedWidth(width);
    setStyleSheet(depthViewStyle());
    // Taken once by hand, because sigScanStateChanged reports changes and not the state that
    // already holds.
    m_scanState = scanManager ? scanManager->currentState() : 0;
    initUi();
    initConnections();
    // A scanner connected before this view existed will not raise sigScannerConnect for it, so the
    // same setup is run here. An empty serial means there is none at index 0. If the device
    // information cannot be read, m_firmware stays empty while the view still counts as connected.
    if (m_camera) {
        const std::string serial = m_camera->getConnectedSerial(0);
        if (!serial.empty()) {
            onScannerConnected(QString::fromStdString(serial));
            m_connected.store(true);
            nl::ScannerInfo info;
            if (m_camera->getOnlineDeviceInfo(info, 0)) {
                m_firmware = QString::fromStdString(nl::ScannerInfo::text(info.firmware));
            }
        }
    }
}

DepthCameraView::~DepthCameraView()
{
    m_connected.store(false);
    m_laserReadTimer.stop();
    m_digitalGuideTimer.stop();
    // The dialog is created without a parent, so Qt's parent-child deletion does not reach it and
    // the view has to delete it itself.
    delete m_fullFrameDialog;
    m_firmware.clear();
    qDebug() << "~DepthCameraView end";
}

// Style sheet rules that test dynamic properties such as isAuto or isBig are evaluated when a
// widget is polished. After setProperty() the old look would remain until the widget is polished
// again.
void DepthCameraView::repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// Returns 0 without a camera manager, which slotRelayoutDepthSetting treats like a mode other than
// 1, 2 and 3.
int DepthCameraView::cameraScanMode() const
{
    return m_camera ? m_camera->scanMode() : 0;
}

// Null when the scan manager, its project manager or the project is missing. The shared pointer
// keeps the project alive for as long as the caller holds it.
std::shared_ptr<nl::NaloProject> DepthCameraView::project() const
{
    NaloProjectManager* projects = m_scanManager ? m_scanManager->currentProjectManager() : nullptr;
    return projects ? projects->project() : nullptr;
}

QWidget* DepthCameraView::dialogParent() const
{
    QWidget* parent = m_scanManager ? m_scanManager->dialogParent() : nullptr;
    return parent ? parent : window();
}

// Needs row.holder to exist, as both widgets become its children. They are not placed in a layout
// here; makeGridRow and makeLineRow do that in their own way. With zero decimals the double spin
// box shows whole numbers.
void DepthCameraView::addSliderAndSpin(SettingRow& row)
{
    row.slider = new QSlider(Qt::Horizontal, row.holder);
    row.slider->setObjectName(QStringLiteral("DepthExposureSlider"));
    row.slider->setFixedHeight(24);
    row.spin = new QDoubleSpinBox(row.holder);
    row.spin->setFixedSize(56, 24);
    row.spin->setContextMenuPolicy(Qt::NoContextMenu);
    row.spin->setDecimals(0);
}

// Builds a two-line row: the title and key mark sit above the slider in column 1, with the number
// box in column 2. Column 0 is left free, because slotRelayoutDepthSetting puts the
// automatic-exposure button or the laser title there.
DepthCameraView::SettingRow DepthCameraView::makeGridRow(const QString& title)
{
    SettingRow row;
    row.holder = new QWidget(m_settingHolder);
    row.holder->setObjectName(QStringLiteral("DepthExposureHolder"));
    row.holder->setFixedHeight(60);
    row.grid = new QGridLayout(row.holder);
    row.grid->setContentsMargins(8, 0, 8, 0);
    row.grid->setSpacing(8);
    row.titleWidget = new QWidget(row.holder);
    row.titleWidget->setObjectName(QStringLiteral("TitleWidget"));
    auto* titleLayout = new QHBoxLayout(row.titleWidget);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(8);
    row.title = new QLabel(title, row.titleWidget);
    row.title->setObjectName(QStringLiteral("DepthExposureLab"));
    row.title->setFixedHeight(24);
    row.keyMark = new QLabel(QStringLiteral("M"), row.titleWidget);
    row.keyMark->setObjectName(QStringLiteral("MIconLab"));
    row.keyMark->setAlignment(Qt::AlignCenter);
    row.keyMark->setFixedSize(24, 24);
    titleLayout->addWidget(row.title);
    titleLayout->addWidget(row.keyMark);
    titleLayout->addStretch();
    addSliderAndSpin(row);
    row.grid->addWidget(row.titleWidget, 0, 1, Qt::AlignLeft | Qt::AlignBottom);
    row.grid->addWidget(row.slider, 1, 1);
    row.grid->addWidget(row.spin, 1, 2);
    return row;
}

// Builds a one-line row and leaves titleWidget, keyMark and grid null. Code that moves titles or
// shows key marks may therefore use only rows from makeGridRow, that is, exposure and laser.
DepthCameraView::SettingRow DepthCameraView::makeLineRow(const QString& title)
{
    SettingRow row;
    row.holder = new QWidget(m_settingHolder);
    row.holder->setObjectName(QStringLiteral("DepthExposureHolder"));
    row.holder->setFixedHeight(60);
    auto* layout = new QHBoxLayout(row.holder);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    row.title = new QLabel(title, row.holder);
    row.title->setObjectName(QStringLiteral("DepthExposureLab"));
    row.title->setFixedHeight(32);
    addSliderAndSpin(row);
    layout->addWidget(row.title);
    layout->addWidget(row.slider);
    layout->addWidget(row.spin);
    return row;
}

void DepthCameraView::initUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 0, 8);
    outer->setSpacing(0);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("CamerViewContent"));
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    outer->addWidget(m_content);

    // Header: title, light flash, rotation and full image.
    m_header = new QWidget(m_content);
    m_header->setObjectName(QStringLiteral("DepthBtnsHodler"));
    m_header->setFixedHeight(40);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(14, 8, 14, 8);
    header->setSpacing(0);
    m_headerLabel = new QLabel(tr("曝光"), m_header);
    m_headerLabel->setObjectName(QStringLiteral("DepthExposureLab"));
    m_headerLabel->setFixedHeight(32);
    header->addWidget(m_headerLabel);
    header->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_lightFlashHolder = new QWidget(m_header);
    m_lightFlashHolder->setObjectName(QStringLiteral("LightFlashBtnHolder"));
    // The 12-pixel gap and the 32-pixel button fill these 44 pixels. Hiding the holder removes the
    // gap together with the button.
    m_lightFlashHolder->setFixedSize(44, 32);
    auto* flashLayout = new QHBoxLayout(m_lightFlashHolder);
    flashLayout->setContentsMargins(0, 0, 0, 0);
    flashLayout->setSpacing(0);
    flashLayout->addSpacing(12);
    m_lightFlashBtn = new QPushButton(m_lightFlashHolder);
    m_lightFlashBtn->setObjectName(QStringLiteral("LightFlashBtn"));
    m_lightFlashBtn->setFixedSize(32, 32);
    m_lightFlashBtn->setProperty("isLightOn", true);
    flashLayout->addWidget(m_lightFlashBtn);
    m_lightFlashHolder->hide();
    header->addWidget(m_lightFlashHolder);
    m_rotationBtn = new QPushButton(m_header);
    m_rotationBtn->setObjectName(QStringLiteral("rotationBtn"));
    m_rotationBtn->setFixedSize(24, 24);
    m_rotationBtn->setProperty("isRotated", false);
    header->addWidget(m_rotationBtn);
    header->addSpacing(12);
    m_fullImageBtn = new QPushButton(m_header);
    m_fullImageBtn->setObjectName(QStringLiteral("DepthFullImageBtn"));
    m_fullImageBtn->setFixedSize(24, 24);
    // Stays hidden until a scanner connects; onScannerConnected then shows or hides it according
    // to the configuration.
    m_fullImageBtn->hide();
    header->addWidget(m_fullImageBtn);
    content->addWidget(m_header);

    auto* split = new QLabel(m_content);
    split->setObjectName(QStringLiteral("deepSplit"));
    split->setFixedHeight(1);
    content->addWidget(split);

    // Settings: the automatic-exposure button beside four rows.
    m_settingHolder = new QWidget(m_content);
    m_settingHolder->setObjectName(QStringLiteral("DepthSettingHolder"));
    m_settingGrid = new QGridLayout(m_settingHolder);
    m_settingGrid->setContentsMargins(0, 0, 0, 0);
    m_settingGrid->setSpacing(0);
    // Replaces the zero margins set above, so the grid ends up with 8 pixels on every side.
    m_settingGrid->setMargin(8);
    m_exposureRow = makeGridRow(tr("相机曝光"));
    m_exposureRow.slider->setEnabled(false);
    m_exposureRow.spin->setEnabled(false);
    m_autoHolder = new QWidget(m_settingHolder);
    m_autoHolder->setObjectName(QStringLiteral("AutoExposureBtnHolder"));
    m_autoHolder->setFixedSize(50, 24);
    auto* autoLayout = new QHBoxLayout(m_autoHolder);
    autoLayout->setContentsMargins(0, 0, 0, 0);
    m_autoBtn = new QPushButton(m_autoHolder);
    m_autoBtn->setObjectName(QStringLiteral("CameraFuncAtuoBtn"));
    m_autoBtn->setFixedSize(50, 24);
    m_autoBtn->setText(QStringLiteral("AUTO"));
    m_autoBtn->setProperty("isAuto", false);
    m_autoBtn->setProperty("isEnable", true);
    autoLayout->addWidget(m_autoBtn);
    m_realExposureRow = makeLineRow(tr("曝光值"));
    m_laserRow = makeGridRow(tr("激光器亮度"));
    m_fillLightRow = makeLineRow(tr("补光灯亮度"));
    // Starting position beside all four rows. slotRelayoutDepthSetting moves the holder between
    // this grid and the exposure row's grid later.
    m_settingGrid->addWidget(m_autoHolder, 0, 0, 4, 1);
    m_settingGrid->addWidget(m_exposureRow.holder, 0, 1);
    m_settingGrid->addWidget(m_realExposureRow.holder, 1, 1);
    m_settingGrid->addWidget(m_laserRow.holder, 2, 1);
    m_settingGrid->addWidget(m_fillLightRow.holder, 3, 1);
    content->addWidget(m_settingHolder);

    // The frame display with the zoom bar and its title over the picture.
    m_frameDisplay = new CameraDataShow(m_content);
    m_frameDisplay->setMaximumHeight(400);
    // The display fetches scanner properties and zoom ratio through these callbacks. They hold the
    // bare camera pointer, so the camera manager must stay alive as long as the display can call
    // them.
    if (m_camera) {
        CameraManager* camera = m_camera;
        m_frameDisplay->setScannerPropertiesSource([camera]() { return camera->getScannerProperties(); });
        m_frameDisplay->setZoomRatioSource([camera]() { return camera->frameScale(); });
    }
    auto* displayLayout = new QVBoxLayout(m_frameDisplay);
    displayLayout->setContentsMargins(0, 0, 0, 0);
    displayLayout->setSpacing(0);
    // The expanding spacer takes the free height and so pushes the zoom bar and the title to the
    // bottom edge of the picture.
    displayLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Has to run between creating m_frameDisplay, which becomes the bar's parent, and adding
    // m_scaleBar to the layout.
    initScaleBar();
    displayLayout->addWidget(m_scaleBar, 0, Qt::AlignHCenter);
    displayLayout->addSpacing(4);
    auto* titleHolder = new QWidget(m_frameDisplay);
    titleHolder->setObjectName(QStringLiteral("CameraViewTitleHolder"));
    titleHolder->setFixedHeight(26);
    auto* titleLayout = new QHBoxLayout(titleHolder);
    titleLayout->setContentsMargins(8, 0, 8, 0);
    titleLayout->setSpacing(10);
    m_titleLabel = new QLabel(tr("深度相机"), titleHolder);
    m_titleLabel->setObjectName(QStringLiteral("deepViewTitleTip"));
    titleLayout->addWidget(m_titleLabel);
    titleLayout->addStretch();
    displayLayout->addWidget(titleHolder);
    // Stretch 1 gives the display the spare height of the panel, up to its maximum of 400 pixels.
    content->addWidget(m_frameDisplay, 1);

    // Full-frame dialog: both infrared images side by side.
    m_fullFrameDialog = new NlDialog(nullptr, Qt::WindowFlags(0x8000003 | 0x8000));
    m_fullFrameDialog->setTitle(QStringLiteral("Depth Image"));
    m_fullFrameDialog->setMinimumSize(1200, 600);
    auto* fullLayout = new QHBoxLayout;
    m_fullFrameLeft = new QLabel;
    m_fullFrameRight = new QLabel;
    fullLayout->addWidget(m_fullFrameLeft);
    fullLayout->addWidget(m_fullFrameRight);
    m_fullFrameDialog->setContentLayout(fullLayout);

    // Comes last because it dereferences labels and buttons from all the sections above. It also
    // supplies the tooltips, which are not set during construction.
    retranslateUi();
}

void DepthCameraView::initScaleBar()
{
    m_scaleBar = new QWidget(m_frameDisplay);
    m_scaleBar->setObjectName(QStringLiteral("scaleBtnWidget"));
    // Three 34-pixel buttons with two 8-pixel gaps need 118 of the 120 pixels; a larger button or
    // gap needs a wider bar.
    m_scaleBar->setFixedSize(120, 36);
    auto* layout = new QHBoxLayout(m_scaleBar);
    layout->setSpacing(8);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The order of the calls below is the order of the buttons from left to right.
    auto makeButton = [this, layout](const char* name, const QString& text) {
        auto* button = new QPushButton(text, m_scaleBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(34, 34);
        button->setProperty("isChecked", false);
        layout->addWidget(button);
        return button;
    };
    m_scaleBtn1 = makeButton("ScaleButton1", QStringLiteral("1x"));
    m_scaleBtn1p5 = makeButton("ScaleButton1p5", QStringLiteral("1.5x"));
    m_scaleBtn2 = makeButton("ScaleButton2", QStringLiteral("2x"));
    // The highlighted button is marked by this property, not by Qt's checked state, since the
    // buttons are not made checkable. Starting with 1x agrees with the initial m_frameScale of
    // 1.0.
    m_scaleBtn1->setProperty("isChecked", true);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_scaleGroup = new QButtonGroup(this);
    m_scaleGroup->setExclusive(true);
    // These ids are what idClicked passes to slotScaleBtnChanged: 1 for 1x, 2 for 1.5x and 3 for
    // 2x. Changing one means changing the code that interprets it.
    m_scaleGroup->addButton(m_scaleBtn1, 1);
    m_scaleGroup->addButton(m_scaleBtn1p5, 2);
    m_scaleGroup->addButton(m_scaleBtn2, 3);
    m_scaleBar->hide();
}

// Must run once, after initUi. From here on, a value that code sets on a slider or spin box also
// fires the slots below, unless its signals are blocked. That includes changes made while the
// ranges are set up on connection.
void DepthCameraView::initConnections()
{
    if (m_camera) {
        connect(m_camera, &CameraManager::sigScannerConnect, this, &DepthCameraView::slotScannerConnect);
        connect(m_camera, &CameraManager::sigScannerDisconnect, this, &DepthCameraView::slotScannerDisconnect);
        connect(m_camera, &CameraManager::sigChangeDepthSettingsStatus, this,
                &DepthCameraView::slotChangeDepthSettingsStatus);
        connectSmallDisplay(true);
        connect(m_camera, &CameraManager::sigDepthGainChanged, this, &DepthCameraView::slotDepthGainChanged);
        connect(m_camera, &CameraManager::sigDepthGainIndexChanged, this,
                &DepthCameraView::slotDepthGainIndexChanged);
    }
    // The lambda drops the signal's fourth argument, for which the slot has no parameter.
    connect(m_frameDisplay, &CameraDataShow::sigSetROIRect, this,
            [this](QRect rect, int width, int height, int) { slotSetDepthROIRect(rect, width, height); });
    connect(m_autoBtn, &QPushButton::clicked, this, &DepthCameraView::slotAutoExposureBtnClicked);
    // Two slots listen to the same signal, and Qt calls them in the order of connection: the value
    // is handled first and passed to slotSaveDepthExposureValue second. Swapping the two lines
    // swaps that order.
    connect(m_exposureRow.slider, &QSlider::valueChanged, this, &DepthCameraView::slotExposureSliderValueChanged);
    connect(m_exposureRow.slider, &QSlider::valueChanged, this, &DepthCameraView::slotSaveDepthExposureValue);
    // Unlike valueChanged, actionTriggered is not raised by setValue(). It therefore tells a
    // slider action, such as a drag or a page step, from a value set by code.
    connect(m_exposureRow.slider, &QSlider::actionTriggered, this,
            &DepthCameraView::slotExposureSliderActionTriggered);
    connect(m_exposureRow.spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &DepthCameraView::slotExposureSpinBoxValChanged);
    connect(&m_laserReadTimer, &QTimer::timeout, this, &DepthCameraView::slotLaserLuminanceReadTimeout);
    connect(m_realExposureRow.slider, &QSlider::valueChanged, this,
            &DepthCameraView::slotRealExposureSliderValueChanged);
    connect(m_realExposureRow.spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &DepthCameraView::slotRealExposureSpinBoxValChanged);
    connect(m_laserRow.slider, &QSlider::valueChanged, this, &DepthCameraView::slotLaserLuminanceSliderValueChanged);
    connect(m_laserRow.spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &DepthCameraView::slotLaserLuminanceSpinBoxValChanged);
    connect(m_fillLightRow.slider, &QSlider::valueChanged, this, &DepthCameraView::slotFLLuminanceSliderValueChanged);
    connect(m_fillLightRow.spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &DepthCameraView::slotFLLuminanceSpinBoxValChanged);
    connect(m_lightFlashBtn, &QPushButton::clicked, this, &DepthCameraView::slotLightFlashBtnClicked);
    // slotRotationBtnClicked is overloaded, so its bare address would be ambiguous. The lambda
    // also ignores the button's checked state and passes false for emitSignal.
    connect(m_rotationBtn, &QPushButton::clicked, this, [this](bool) { slotRotationBtnClicked(false); });
    if (m_scanManager) {
        connect(m_scanManager, &ScanManager::sigScanStateChanged, this, &DepthCameraView::slotScanStateChanged);
    }
    connect(&m_digitalGuideTimer, &QTimer::timeout, this, &DepthCameraView::slotCheckDigitalGuidTimeout);
    connect(m_scaleGroup, &QButtonGroup::idClicked, this,
            &DepthCameraView::slotScaleBtnChanged);
    connect(m_fullImageBtn, &QPushButton::clicked, this, &DepthCameraView::showFullFrame);
    // A direct connection runs closeFullFrame inside the dialog's emit, so the frame signals are
    // already switched back when the emit returns.
    connect(m_fullFrameDialog, &NlDialog::sigClose, this, &DepthCameraView::closeFullFrame, Qt::DirectConnection);
}

// Attaches or detaches the live left frame signal for the small display. showFullFrame and
// closeFullFrame use it to hand the stream over and back.
void DepthCameraView::connectSmallDisplay(bool on)
{
    if (!m_camera) {
        return;
    }
    if (on) {
        // The unique flag makes a repeated switch-on harmless. Without it, closing the full-frame
        // view while the display was still attached would deliver every picture twice.
        connect(m_camera, &CameraManager::sigDepthFrame, m_frameDisplay, &CameraDataShow::slotDisplayFrame,
                Qt::UniqueConnection);
    } else {
        disconnect(m_camera, &CameraManager::sigDepthFrame, m_frameDisplay, &CameraDataShow::slotDisplayFrame);
    }
}

// The setup runs before the flag and the firmware are updated, so code called from
// onScannerConnected still sees the previous m_connected and m_firmware.
void DepthCameraView::slotScannerConnect(QString, QString serial, ConnectMode, QString firmware, QString)
{
    onScannerConnected(serial);
    m_connected.store(true);
    m_firmware = firmware;
}

// Shared by the connect signal and the constructor. The series and subtype are derived from the
// serial first, because the header text, the layout and the near/far step below depend on the
// series.
void DepthCameraView::onScannerConnected(const QString& serial)
{
    m_frameDisplay->setSourceConnected(true);
    m_deviceSeries = NaloScanGlobal::deviceSeriesFromSerial(serial);
    m_deviceSubType = NaloScanGlobal::deviceSubTypeFromSerial(serial);
    updateLightFlashAvailability();
    applyLightFlash();
    initExposureRange();
    initRealExposureRange();
    initLaserRange();
    initFillLightRange();
    m_fullImageBtn->setVisible(NaloScanConfig::getDisplayFullImage());
    m_headerLabel->setText(headerText());
    // showEvent also lays out the settings, but a view that is already on screen when the scanner
    // connects gets no new show event.
    if (m_deviceSeries == depthrules::SeriesTovani) {
        slotRelayoutDepthSetting();
    }
    if (m_deviceSeries == depthrules::SeriesQuenda) {
        readFarNearState();
    }
    if (m_camera && (m_deviceSeries == depthrules::SeriesVelta2 || m_deviceSeries == depthrules::SeriesTosk2 ||
                     m_deviceSeries == depthrules::SeriesQuenda)) {
        nl::PropertyValue value;
        value.setInt32(0, 60);
        m_camera->setProperty(2, 25, value, 0);
    }
    // With the top-level window hidden, rotation is left untouched here. That can be the case for
    // a scanner found during construction.
    if (window()->isVisible()) {
        restoreRotation();
    }
    if (m_scanManager) {
        m_scanManager->checkPowerPlugged();
    }
}

// The series, the subtype and the near/far state are kept, so the header and the layout still
// follow the last scanner. Code that needs a live device has to check m_connected and not the
// series.
void DepthCameraView::slotScannerDisconnect(QString, QString, ConnectMode, QString, QString)
{
    m_exposureTouched = false;
    m_frameDisplay->setSourceConnected(false);
    m_firmware.clear();
    m_connected.store(false);
    if (m_camera) {
        m_camera->setDepthCameraFlag(false);
    }
}

void DepthCameraView::slotSetDepthROIRect(QRect, int, int) {}

// Acts on the small display alone. The frame signal stays connected, and the full-frame slots do
// not look at this switch.
void DepthCameraView::setImageUpdatePaused(bool paused)
{
    m_frameDisplay->setDisplayEnabled(!paused);
}

// Brings the view up to date each time it is shown: the near/far state of a Quenda scanner, the
// overlay signal, the guide timer and the layout.
void DepthCameraView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (m_deviceSeries == depthrules::SeriesQuenda && m_camera) {
        // The start value -1 is neither of the accepted states 0 and 1, so an answer that was not
        // filled in is ignored. With m_farNearState still -1, a reading of 0 counts as a change
        // and triggers the update; the same reading on the next show does nothing once 0 is
        // stored.
        int state = -1;
        if (!m_camera->getFarNearStatus(&state)) {
            NL_INFO << "Failed to obtain camera far and near status";
        } else if ((state == 0 || state == 1) && state != m_farNearState) {
            // The signal goes out last, after the state has been handed on and the download call
            // has returned, because its receivers are told to update scan parameters that depend
            // on both.
            storeFarNearState(state);
            m_camera->downloadCameraParamFiles();
            emit sigUpdataScanParam();
        }
    }
    emit sigDepthViewActive(m_deviceSeries == depthrules::SeriesQuenda);
    // Starting a timer that is already running just restarts its 10 ms interval, so repeated shows
    // do not stack up timeouts.
    m_digitalGuideTimer.start(10);
    // The arrangement depends on the scan mode and on whether the laser row is shown, and both can
    // change while the view is hidden.
    slotRelayoutDepthSetting();
}

void DepthCameraView::hideEvent(QHideEvent* event)
{
    // Sent for every series, although showEvent announces an active overlay only for Quenda; a
    // repeated false has to be acceptable to the receiver.
    emit sigDepthViewActive(false);
    QFrame::hideEvent(event);
}

// Only a language change touches the labels. Other change events can arrive while the constructor
// is still running, before initUi has created them.
void DepthCameraView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    QFrame::changeEvent(event);
}

// The settings header names what the connected series shows there.
QString DepthCameraView::headerText() const
{
    return m_deviceSeries == depthrules::SeriesTovani ? tr("相机参数") : tr("曝光");
}

// The header goes through headerText() because its wording depends on the series; a fixed text
// here would undo the choice made on connection. Texts set as plain literals, such as "AUTO" and
// the zoom labels, stay the same in all languages.
void DepthCameraView::retranslateUi()
{
    m_titleLabel->setText(tr("深度相机"));
    m_headerLabel->setText(headerText());
    m_lightFlashBtn->setToolTip(tr("补光灯开启/关闭"));
    m_autoBtn->setToolTip(tr("自动曝光开启/关闭"));
    m_rotationBtn->setToolTip(tr("旋转相机"));
    m_laserRow.title->setText(tr("激光器亮度"));
    m_exposureRow.title->setText(tr("相机曝光"));
    m_realExposureRow.title->setText(tr("曝光值"));
    m_fillLightRow.title->setText(tr("补光灯亮度"));
    const QString keyTip = tr("可通过扫描仪“+ -”直接调整参数");
    // Only the two grid rows have a key mark; in the other two rows the pointer is null.
    m_exposureRow.keyMark->setToolTip(keyTip);
    m_laserRow.keyMark->setToolTip(keyTip);
}

// Arranges the automatic-exposure button and the row titles for the connected series. It can be
// called repeatedly from either arrangement: the button is first reset to its small size, and
// removing a widget from a grid that does not hold it does nothing.
void DepthCameraView::slotRelayoutDepthSetting()
{
    m_autoBtn->setProperty("isBig", false);
    m_autoBtn->setFixedSize(50, 24);
    m_autoHolder->setFixedSize(50, 24);
    QGridLayout* exposureGrid = m_exposureRow.grid;
    if (m_deviceSeries == depthrules::SeriesTovani) {
        m_exposureRow.title->show();
        m_laserRow.grid->removeWidget(m_laserRow.titleWidget);
        m_laserRow.grid->addWidget(m_laserRow.titleWidget, 0, 1, Qt::AlignLeft);
        m_settingGrid->removeWidget(m_autoHolder);
        exposureGrid->removeWidget(m_exposureRow.titleWidget);
        const int mode = cameraScanMode();
        // isVisibleTo(this) asks whether the laser row would show if the view were shown, so the
        // answer also holds while the view itself is hidden. For example, mode 2 gives the tall 51
        // by 94 button beside the rows, while mode 0 with the laser row hidden gives the small
        // button next to the exposure slider.
        if (mode == 1 || mode == 2 || mode == 3 || m_laserRow.holder->isVisibleTo(this)) {
            m_autoBtn->setFixedSize(51, 94);
            m_autoHolder->setFixedSize(51, 94);
            m_autoBtn->setProperty("isBig", true);
            exposureGrid->addWidget(m_exposureRow.titleWidget, 0, 1, Qt::AlignLeft | Qt::AlignBottom);
            m_settingGrid->addWidget(m_autoHolder, 0, 0, 4, 1);
        } else {
            // A column span of -1 stretches the title to the right edge of the grid, above both
            // the button in column 0 and the slider.
            exposureGrid->addWidget(m_exposureRow.titleWidget, 0, 0, 1, -1);
            exposureGrid->addWidget(m_autoHolder, 1, 0);
        }
    } else {
        // Hides the text alone. The key mark shares the title widget and must stay available to
        // slotChangeDepthSettingsStatus, which is why the whole widget is not hidden.
        m_exposureRow.title->hide();
        m_laserRow.grid->removeWidget(m_laserRow.titleWidget);
        // Puts the laser title on the slider's own line, in the free column 0, instead of above
        // it.
        m_laserRow.grid->addWidget(m_laserRow.titleWidget, 1, 0);
        m_settingGrid->removeWidget(m_autoHolder);
        exposureGrid->removeWidget(m_exposureRow.titleWidget);
        exposureGrid->addWidget(m_exposureRow.titleWidget, 0, 0, 1, -1);
        exposureGrid->addWidget(m_autoHolder, 1, 0);
    }
    // Needed for the changed isBig property to take effect in the style sheet.
    repolish(m_autoBtn);
    slotChangeDepthSettingsStatus();
}

// Exactly one of the two marks is switched on, showing which setting the scanner's "+ -" keys
// adjust: a status of 0 marks the exposure row, any other value the laser row.
void DepthCameraView::slotChangeDepthSettingsStatus()
{
    const bool laserKeys = NaloScanConfig::getDepthSettingsStatus(0) != 0;
    m_exposureRow.keyMark->setVisible(!laserKeys);
    m_laserRow.keyMark->setVisible(laserKeys);
}

// Hands the live stream from the small display to the dialog, which shows the left and the right
// image. Each opening is paired with closeFullFrame, which removes the two connections made here.
void DepthCameraView::showFullFrame()
{
    if (!m_camera) {
        return;
    }
    connectSmallDisplay(false);
    // Queued, so scaling and drawing happen later in this view's event loop and do not hold up the
    // code that emits the frame.
    connect(m_camera, &CameraManager::sigDepthFrame, this, &DepthCameraView::slotDisplayFullFrameL,
            Qt::QueuedConnection);
    connect(m_camera, &CameraManager::sigDepthFrameR, this, &DepthCameraView::slotDisplayFullFrameR,
            Qt::QueuedConnection);
    m_fullFrameDialog->showMaximized();
}

// Reverses showFullFrame when the dialog reports its closing. A frame queued before the disconnect
// can still arrive afterwards; it then merely updates a label of the dialog.
void DepthCameraView::closeFullFrame()
{
    if (!m_camera) {
        return;
    }
    disconnect(m_camera, &CameraManager::sigDepthFrame, this, &DepthCameraView::slotDisplayFullFrameL);
    disconnect(m_camera, &CameraManager::sigDepthFrameR, this, &DepthCameraView::slotDisplayFullFrameR);
    connectSmallDisplay(true);
}

// Fits the picture into the label with its proportions kept, by width first and by height if that
// is too tall. In a 600 by 500 label, a 1280 by 1024 picture becomes 600 by 480 and fits. A 1000
// by 1000 picture would become 600 by 600, so it is scaled to 500 by 500.
void DepthCameraView::setFullFrameLabel(QLabel* label, const QPixmap& picture)
{
    if (picture.isNull() || label->width() <= 0 || label->height() <= 0) {
        return;
    }
    QPixmap scaled = picture.scaledToWidth(label->width(), Qt::SmoothTransformation);
    if (scaled.height() > label->height()) {
        // Starts again from the original picture, since scaling the already scaled copy would lose
        // more detail.
        scaled = picture.scaledToHeight(label->height(), Qt::SmoothTransformation);
    }
    // The half turn is applied to both sides whatever the rotation button says. It leaves width
    // and height unchanged, so the fit found above still holds.
    label->setPixmap(scaled.transformed(QTransform().rotate(180), Qt::SmoothTransformation));
}

// takeFullFrame decides from the scan mode and the counter whether this frame is drawn. A refused
// frame is dropped, and the label keeps its previous picture.
void DepthCameraView::slotDisplayFullFrameL(QPixmap picture)
{
    if (depthrules::takeFullFrame(cameraScanMode(), m_fullFrameCounterL)) {
        setFullFrameLabel(m_fullFrameLeft, picture);
    }
}

void DepthCameraView::slotDisplayFullFrameR(QPixmap picture)
{
    // The right side has its own counter, so frames arriving on the left do not influence which
    // right frames are drawn.
    if (depthrules::takeFullFrame(cameraScanMode(), m_fullFrameCounterR)) {
        setFullFrameLabel(m_fullFrameRight, picture);
    }
}
