// RgbCameraView: construction, widget tree, wiring, show, hide, language.

#include "RgbCameraView.h"

#include "CameraDataShow.h"
#include "LogRecord.h"
#include "NaloProjectManager.h"

#include <QAction>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QStackedLayout>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

// Resources of a static library are registered by hand, outside any
// namespace (the registration function is a global one).
static void initRgbViewResources()
{
    // Must run before rgbViewStyle() opens the style sheet: the linker can leave out a static
    // library's resource initializer when nothing refers to it, and the path would then not be
    // found.
    Q_INIT_RESOURCE(rgbview);
}

namespace {

QString rgbViewStyle()
{
    QFile file(QStringLiteral(":/rgbview/rgbview.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The order matters: the resources come before the style sheet that is read from them, and
// initUi() creates the widgets that initConnections() and onScannerConnected() dereference.
RgbCameraView::RgbCameraView(CameraManager* cameraManager, int width, int /*height*/, QWidget* parent)
    : QFrame(parent), m_cameraManager(cameraManager)
{
    initRgbViewResources();
    setFixedWidth(width);
    setStyleSheet(rgbViewStyle());
    initUi();
    initConnections();
    // A scanner connected before this panel was built has already sent its signal, so its serial
    // is fetched here and goes through the same path as a new connection.
    if (m_cameraManager && !m_cameraManager->getConnectedSerial(0).empty()) {
        onScannerConnected(QString::fromStdString(m_cameraManager->getConnectedSerial(0)));
    }
}

RgbCameraView::~RgbCameraView()
{
    // Stopped first so that no further read is started; a read already running finds the guard
    // empty when its result is delivered.
    m_wbReadTimer.stop();
    m_exposureReadTimer.stop();
    setLightFlash(false);
    qDebug() << "~RgbCameraView end";
}

void RgbCameraView::setProjectManager(NaloProjectManager* workProjectManager)
{
    m_projectManager = workProjectManager;
}

void RgbCameraView::setPreviewAction(QAction* previewAction)
{
    // Without this the old action would still reach the slot, and passing the same action twice
    // would run the slot twice per change. Passing null just ends the link.
    if (m_previewAction) {
        disconnect(m_previewAction, nullptr, this, nullptr);
    }
    m_previewAction = previewAction;
    if (previewAction) {
        connect(previewAction, &QAction::changed, this, &RgbCameraView::slotPreviewActionChanged);
    }
}

// A reader set here replaces the camera manager for the timer reads and also moves them to the
// shared pool, see runRead(). readProperty() and its callers still ask the camera manager.
void RgbCameraView::setPropertyReader(PropertyReader reader)
{
    m_propertyReader = std::move(reader);
}

void RgbCameraView::setViewFixedWidth(int width)
{
    setFixedWidth(width);
}

void RgbCameraView::setImageUpdatePaused(bool paused)
{
    m_dataShow->setDisplayEnabled(!paused);
}

// Each of the three init steps appends its part to m_contentLayout, so their order is the order on
// screen: tab bar, controls page, picture. retranslateUi() comes last because it sets texts on
// widgets from all three.
void RgbCameraView::initUi()
{
    setObjectName(QStringLiteral("CamerViewObj"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 0, 8);
    layout->setSpacing(0);
    m_contentWidget = new QWidget(this);
    m_contentWidget->setObjectName(QStringLiteral("CamerViewContent"));
    m_contentLayout = new QVBoxLayout(m_contentWidget);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    layout->addWidget(m_contentWidget);
    initFunctionBar();
    initPages();
    initImage();
    retranslateUi();
}

void RgbCameraView::initFunctionBar()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_functionBar = new QWidget(m_contentWidget);
    m_functionBar->setObjectName(QStringLiteral("RgbFunciotnBtnBar"));
    m_functionBar->setProperty("isMinimum", false);
    m_functionBar->setFixedHeight(40);
    auto* barLayout = new QHBoxLayout(m_functionBar);
    barLayout->setContentsMargins(8, 4, 8, 0);
    barLayout->setSpacing(0);

    m_tabBar = new QTabBar(m_functionBar);
    m_tabBar->setObjectName(QStringLiteral("RgbFuncTabBar"));
    m_tabBar->setDrawBase(false);
    m_tabBar->setUsesScrollButtons(false);
    m_tabBar->setExpanding(false);
    // The tabs get their texts in retranslateUi(). Their index is also the page index: 0 is
    // exposure, 1 is white balance.
    m_tabBar->addTab(QString());
    m_tabBar->addTab(QString());
    m_tabBar->setFixedHeight(38);
    barLayout->addWidget(m_tabBar);
    barLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_lightFlashHolder = new QWidget(m_functionBar);
    m_lightFlashHolder->setObjectName(QStringLiteral("LightFlashBtnHolder"));
    m_lightFlashHolder->setFixedSize(32, 32);
    auto* holderLayout = new QHBoxLayout(m_lightFlashHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    m_lightFlashButton = new QPushButton(m_lightFlashHolder);
    m_lightFlashButton->setObjectName(QStringLiteral("LightFlashBtn"));
    m_lightFlashButton->setFixedSize(32, 32);
    m_lightFlashButton->setProperty("isLightOn", false);
    holderLayout->addWidget(m_lightFlashButton);
    barLayout->addWidget(m_lightFlashHolder);
    // Stays hidden until updateLightFlashAvailability() finds that the device has the light;
    // hiding the holder takes the button with it.
    m_lightFlashHolder->hide();

    row->addWidget(m_functionBar);
    m_contentLayout->addLayout(row);
}

namespace {

// initPages() casts the page's layout to QHBoxLayout without a check, so the layout type has to
// change in both places together.
QWidget* rgbMakePage(QWidget* parent, const char* name)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QLatin1String(name));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    return page;
}

QPushButton* rgbMakeAutoButton(QWidget* parent, bool isAuto)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("CameraFuncAtuoBtn"));
    button->setFixedSize(50, 24);
    button->setText(QStringLiteral("AUTO"));
    // For the exposure button this property is the stored state itself, read by isAutoExposure(),
    // and not just a hook for the style.
    button->setProperty("isAuto", isAuto);
    button->setProperty("isEnable", true);
    return button;
}

} // namespace

// Both pages start with their sliders disabled; applyControlStates() enables them from the lock
// and the automatic flags. The pages are added in tab order, which slotFunctionTabBarChanged()
// relies on.
void RgbCameraView::initPages()
{
    m_pageHolder = new QWidget(m_contentWidget);
    m_pageHolder->setObjectName(QStringLiteral("RgbFuncPageHoder"));
    m_pageHolder->setFixedHeight(60);
    m_pageLayout = new QStackedLayout(m_pageHolder);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(0);

    QWidget* exposurePage = rgbMakePage(m_pageHolder, "ExposurePage");
    auto* exposureLayout = static_cast<QHBoxLayout*>(exposurePage->layout());
    m_autoExposureButton = rgbMakeAutoButton(exposurePage, false);
    exposureLayout->addWidget(m_autoExposureButton, 0, Qt::AlignVCenter);
    m_exposureSlider = new QSlider(Qt::Horizontal, exposurePage);
    m_exposureSlider->setObjectName(QStringLiteral("RgbExposureSlider"));
    m_exposureSlider->setEnabled(false);
    exposureLayout->addWidget(m_exposureSlider, 0, Qt::AlignVCenter);
    m_exposureSpinBox = new QDoubleSpinBox(exposurePage);
    m_exposureSpinBox->setFixedSize(56, 24);
    m_exposureSpinBox->setEnabled(false);
    m_exposureSpinBox->setContextMenuPolicy(Qt::NoContextMenu);
    m_exposureSpinBox->setDecimals(0);
    m_exposureSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    exposureLayout->addWidget(m_exposureSpinBox, 0, Qt::AlignVCenter);
    m_pageLayout->addWidget(exposurePage);

    QWidget* wbPage = rgbMakePage(m_pageHolder, "WhiteBalancePage");
    auto* wbLayout = static_cast<QHBoxLayout*>(wbPage->layout());
    auto* autoHolder = new QWidget(wbPage);
    autoHolder->setObjectName(QStringLiteral("AutoWhiteBalanceBtnHolder"));
    autoHolder->setFixedSize(50, 24);
    m_autoWbButton = rgbMakeAutoButton(autoHolder, true);
    wbLayout->addWidget(autoHolder, 0, Qt::AlignVCenter);
    m_wbSlider = new QSlider(Qt::Horizontal, wbPage);
    m_wbSlider->setObjectName(QStringLiteral("WhiteBalanceSlider"));
    m_wbSlider->setEnabled(false);
    wbLayout->addWidget(m_wbSlider, 0, Qt::AlignVCenter);
    m_pageLayout->addWidget(wbPage);
    m_pageLayout->setCurrentIndex(0);

    m_contentLayout->addWidget(m_pageHolder);
}

void RgbCameraView::initImage()
{
    m_dataShow = new CameraDataShow(m_contentWidget);
    m_dataShow->setShowCross(true);
    m_dataShow->setMaximumHeight(400);
    if (m_cameraManager) {
        CameraManager* manager = m_cameraManager;
        m_dataShow->setScannerPropertiesSource([manager] { return manager->getScannerProperties(); });
    }
    auto* imageLayout = new QVBoxLayout(m_dataShow);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->setSpacing(0);
    // The expanding spacer pushes the title strip to the lower edge, where it lies on top of the
    // picture.
    imageLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* titleHolder = new QWidget(m_dataShow);
    titleHolder->setObjectName(QStringLiteral("CameraViewTitleHolder"));
    titleHolder->setFixedHeight(26);
    auto* titleLayout = new QHBoxLayout(titleHolder);
    titleLayout->setContentsMargins(8, 0, 8, 0);
    titleLayout->setSpacing(10);
    m_titleLabel = new QLabel(titleHolder);
    m_titleLabel->setObjectName(QStringLiteral("rgbViewTitleTip"));
    titleLayout->addWidget(m_titleLabel);
    imageLayout->addWidget(titleHolder);
    m_contentLayout->addWidget(m_dataShow);
}

void RgbCameraView::initConnections()
{
    if (m_cameraManager) {
        connect(m_cameraManager, &CameraManager::sigScannerConnect, this, &RgbCameraView::slotScannerConnect);
        connect(m_cameraManager, &CameraManager::sigStartStream, this, &RgbCameraView::slotStartStream);
        connect(m_cameraManager, &CameraManager::sigScannerDisconnect, this, &RgbCameraView::slotScannerDisconnect);
        // Queued, so the frame is handled in the event loop of the picture widget's thread even
        // when it is emitted from another one.
        connect(m_cameraManager, &CameraManager::sigRbgFrame, m_dataShow, &CameraDataShow::slotDisplayFrame,
                Qt::QueuedConnection);
    }
    connect(m_tabBar, &QTabBar::currentChanged, this, &RgbCameraView::slotFunctionTabBarChanged);
    connect(m_autoExposureButton, &QPushButton::clicked, this, &RgbCameraView::slotAutoExposureBtnClicked);
    // Slots run in connection order: the position is first written to the device, then stored in
    // the project. A spin box edit takes the same way, because its slot just moves the slider.
    connect(m_exposureSlider, &QSlider::valueChanged, this, &RgbCameraView::slotExposureSliderValueChanged);
    connect(m_exposureSlider, &QSlider::valueChanged, this, &RgbCameraView::slotSaveRGBExposureValue);
    connect(m_exposureSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &RgbCameraView::slotExposureSpinBoxValChanged);
    connect(m_autoWbButton, &QPushButton::clicked, this, &RgbCameraView::slotAutoWhiteBalanceBtnClicked);
    connect(m_lightFlashButton, &QPushButton::clicked, this, &RgbCameraView::slotLightFlashBtnClicked);
    // QSlider::setValue() raises neither of these two signals, so a value set by program is not
    // mistaken for a user's choice. At actionTriggered, sliderPosition() is already new while
    // value() is still the old one.
    connect(m_wbSlider, &QSlider::actionTriggered, this, &RgbCameraView::slotWhiteBalanceValueChanged);
    connect(m_wbSlider, &QSlider::sliderReleased, this, &RgbCameraView::slotWhiteBalanceValueChanged);
    connect(&m_wbReadTimer, &QTimer::timeout, this, &RgbCameraView::slotWhiteBalanceReadTimeout);
    connect(&m_exposureReadTimer, &QTimer::timeout, this, &RgbCameraView::slotrExposureReadTimeout);
    connect(m_dataShow, &CameraDataShow::sigSetROIRect, this, &RgbCameraView::slotSetROIRect);
}

// Runs at the end of initUi() and again on each language change, so a new translated text belongs
// here and not where its widget is created.
void RgbCameraView::retranslateUi()
{
    m_titleLabel->setText(tr("RGB相机"));
    m_tabBar->setTabText(0, tr("曝光"));
    m_tabBar->setTabText(1, tr("白平衡"));
    updateWhiteBalanceTab();
    m_lightFlashButton->setToolTip(tr("补光灯开启/关闭"));
    m_autoExposureButton->setToolTip(tr("自动曝光开启/关闭"));
    m_autoWbButton->setToolTip(tr("自动调节白平衡开启/关闭"));
}

// Qt matches style rules on object names and dynamic properties when a widget is polished; after
// such a change the old look can stay until the widget goes through this.
void RgbCameraView::repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void RgbCameraView::slotFunctionTabBarChanged(int index)
{
    m_pageLayout->setCurrentIndex(index);
}

// Restarts the reads that hideEvent() stopped, for the settings that are automatic now and unless
// the controls are locked. The first read follows at once, so the controls don't wait a whole
// interval for a fresh value.
void RgbCameraView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (m_controlsLocked) {
        return;
    }
    if (isAutoExposure()) {
        startReadTimer(m_exposureReadTimer);
    }
    if (isAutoWhiteBalance()) {
        startReadTimer(m_wbReadTimer);
    }
}

// Stops both timers whatever the mode; a result already under way is still applied to the hidden
// controls.
void RgbCameraView::hideEvent(QHideEvent* event)
{
    stopReadTimer(m_exposureReadTimer);
    stopReadTimer(m_wbReadTimer);
    QFrame::hideEvent(event);
}

// setStyleSheet() in the constructor can send change events before initUi(), when the widget
// pointers are still null; the type test keeps them away from retranslateUi().
void RgbCameraView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    QFrame::changeEvent(event);
}
