/*
 * Wraps one 3-D view in a widget with overlay controls and keeps the title, frame colour and
 * captions in step with it. The constructor makes the view first, because the title bar and the
 * alignment guide become its children, then builds the overlays, the near/far panel and the menu,
 * and last forwards the view's signals. Texts are made from stored state by small helpers, which
 * the language change handler runs again. The destructor announces the end, empties the registry
 * and then lets the view go. One scan state callback is shared by the whole process.
 */
#include "ASGLWidgetContainer.h"

#include "ASGLWidget.h"
#include "ASGLManipulator.h"
#include "ASGLWidgetContainerRegistry.h"
#include "LogRecord.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

std::function<int()>& scanStateSource()
{
    // A function-local static is built on first use, so a source can be installed before any
    // container exists.
    static std::function<int()> source;
    return source;
}

// The near/far panel's width for a caption w pixels wide.
int cameraPanelWidth(int captionWidth, int threshold, int padding)
{
    // With threshold 52 and padding 12, a 52 pixel caption gives 64 and a 53 pixel one gives 65;
    // both callers' pairs add up to 64, so the width never drops below it.
    return captionWidth > threshold ? captionWidth + padding : 64;
}

} // namespace

void ASGLWidgetContainer::setScanStateSource(std::function<int()> source)
{
    scanStateSource() = std::move(source);
}

int containerScanState()
{
    const auto& source = scanStateSource();
    // Calling an empty std::function throws, hence the test; installing an empty one brings back
    // the answer 0.
    return source ? source() : 0;
}

ASGLWidgetContainer::ASGLWidgetContainer(QWidget* parent, bool pointSmooth)
    : QWidget(parent), m_registry(std::make_unique<ASGLWidgetContainerRegistry>())
{
    // Registration by name lets ViewClickParam travel through queued connections.
    qRegisterMetaType<ViewClickParam>("ViewClickParam");
    setMouseTracking(true);

    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_glWidget = new nl::ASGLWidget(this, pointSmooth, QCoreApplication::applicationDirPath().toStdString());
    m_glWidget->setBoxDraggerVisible(true);
    m_selectorHolder = m_glWidget->selectorHolder();
    // From here on the view's events pass through this object's eventFilter before the view sees
    // them.
    m_glWidget->installEventFilter(this);
    m_layout->addWidget(m_glWidget, 0, 0);
    m_glWidget->setBackgroundColor(osg::Vec4f(0.1608f, 0.1608f, 0.1608f, 1.0f));

    buildOverlays();
    buildCameraScenePanel();
    buildViewMenu();
    connectView();
}

ASGLWidgetContainer::~ASGLWidgetContainer()
{
    emit signalEnding();
    clearSelector();
    clearAll();
    // The view must not be deleted at once: the title and guide labels are held by value but are
    // its descendants, so it would delete them too. Deferred, the members are destroyed first and
    // leave their parents, and the QWidget destructor then deletes the view as a child.
    if (m_glWidget != nullptr) {
        m_glWidget->deleteLater();
    }
    NL_DEBUG << "~ASGLWidgetContainer end";
}

void ASGLWidgetContainer::buildOverlays()
{
    m_titleBar = new QWidget(m_glWidget);
    m_titleBar->setFixedWidth(240);
    auto* titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setContentsMargins(16, 6, 8, 8);
    m_modelTitleLabel.setStyleSheet(
        QStringLiteral("QLabel{ background:transparent; font-weight: bold; font-size: 14px; color: white }"));
    auto* closeButton = new QPushButton(m_titleBar);
    closeButton->setObjectName(QStringLiteral("modelCloseBtn"));
    closeButton->setFixedSize(20, 20);
    // The layout makes the label a child of the title bar, yet the container still owns it as a
    // value member.
    titleLayout->addWidget(&m_modelTitleLabel);
    titleLayout->addSpacing(16);
    titleLayout->addWidget(closeButton);
    m_titleBar->hide();
    // Name and key are read at the click, so a later setModelName needs no new connection.
    connect(closeButton, &QPushButton::clicked, this, [this] { emit signalCloseModel(m_modelName, m_modelKey); });

    m_alignGuideLabel.setParent(m_glWidget);
    m_alignGuideMovie = new QMovie(QStringLiteral(":/res/gif/alignGuide.gif"), QByteArray(), this);
    m_alignGuideLabel.setMovie(m_alignGuideMovie);
    // Started before adjustSize, so that the label has a frame to take its size from;
    // placeOverlays centres the guide by that size.
    m_alignGuideMovie->start();
    m_alignGuideLabel.adjustSize();

    m_lightDirectionLabel = new QLabel(this);
    m_lightDirectionLabel->setFixedSize(32, 32);
    m_lightDirectionLabel->setObjectName(QStringLiteral("lightDirectionLabel"));
    m_lightDirectionLabel->hide();
    m_lightDirectionLabel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_alignGuideLabel.hide();
    retranslate();
}

void ASGLWidgetContainer::buildCameraScenePanel()
{
    m_cameraSceneWidget = new QWidget(this);
    m_cameraSceneWidget->setObjectName(QStringLiteral("CameraSceneBtnQWidget"));
    m_cameraSceneWidget->setFixedHeight(72);
    m_cameraSceneWidget->setToolTip(tr("点击可切换为近景相机"));
    auto* column = new QVBoxLayout(m_cameraSceneWidget);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);

    m_cameraSceneSwitch = new QCheckBox(m_cameraSceneWidget);
    m_cameraSceneSwitch->setObjectName(QStringLiteral("CameraSceneSwitchBtn"));
    m_cameraSceneSwitch->setFixedSize(36, 36);
    auto* switchRow = new QHBoxLayout();
    switchRow->addStretch();
    switchRow->addWidget(m_cameraSceneSwitch);
    switchRow->addStretch();
    column->addLayout(switchRow);

    m_cameraSceneLabel = new QLabel(tr("远景"), m_cameraSceneWidget);
    m_cameraSceneLabel->setObjectName(QStringLiteral("CameraSceneLabel"));
    auto* labelRow = new QHBoxLayout();
    labelRow->addStretch();
    labelRow->addWidget(m_cameraSceneLabel);
    labelRow->addStretch();
    column->addLayout(labelRow);

    const int captionWidth = m_cameraSceneLabel->fontMetrics().horizontalAdvance(m_cameraSceneLabel->text());
    m_cameraSceneWidget->setFixedWidth(cameraPanelWidth(captionWidth, 52, 12));
    m_cameraSceneWidget->hide();
    // The clicked signal comes from the user and not from setChecked, so setCameraSceneState can
    // set the box without ending up in this slot.
    connect(m_cameraSceneSwitch, &QCheckBox::clicked, this, &ASGLWidgetContainer::slotCameraSceneSwitchBtnClicked);
}

void ASGLWidgetContainer::connectView()
{
    nl::ASGLWidget* view = m_glWidget;
    connect(view, &nl::ASGLWidget::signalAlignPointPicked, this, &ASGLWidgetContainer::signalAlignPointPicked);
    connect(view, &nl::ASGLWidget::signalAlignPointsChanged, this, &ASGLWidgetContainer::signalAlignPointsChanged);
    connect(view, &nl::ASGLWidget::signalModelSelectedChanged, this,
            &ASGLWidgetContainer::signalModelSelectedChanged);
    connect(view, &nl::ASGLWidget::sigChangeCursor, this, &ASGLWidgetContainer::sigChangeCursor);
    connect(view, &nl::ASGLWidget::sigShotcutTipForSelectDrawLine, this,
            &ASGLWidgetContainer::sigShotcutTipForSelectDrawLine);
    // Copies majorId and drawType into the container's own type, so listeners need not know the
    // view's. The lambdas below hold it by value because they outlive this function.
    auto pass = [](nl::ASGLWidget::ClickSelectorParam p) { return ViewClickParam{p.majorId, p.drawType}; };
    connect(view, &nl::ASGLWidget::sigClickSelectorClicked, this,
            [this, pass](nl::ASGLWidget::ClickSelectorParam p) { emit sigClickSelectorClicked(pass(p)); });
    connect(view, &nl::ASGLWidget::sigClickSelectorDbClicked, this,
            [this, pass](nl::ASGLWidget::ClickSelectorParam p) { emit sigClickSelectorDbClicked(pass(p)); });
    connect(view, &nl::ASGLWidget::sigClickSelectorEnter, this,
            [this, pass](nl::ASGLWidget::ClickSelectorParam p) { emit sigClickSelectorEnter(pass(p)); });
    connect(view, &nl::ASGLWidget::sigClickSelectorLeave, this,
            [this, pass](nl::ASGLWidget::ClickSelectorParam p) { emit sigClickSelectorLeave(pass(p)); });
}

void ASGLWidgetContainer::retranslate()
{
    m_lightDirectionLabel->setToolTip(QStringLiteral("Ctrl+L") + tr("显示/隐藏，双击恢复默认设置"));
}

QString ASGLWidgetContainer::titleText() const
{
    // The index counts from 0 and the title from 1, so index 0 gives number 1. The name is filled
    // in last, so a "%1" inside it stays as typed.
    return QStringLiteral("%1%2: %3").arg(tr("模型")).arg(m_modelIndex + 1).arg(m_modelName);
}

void ASGLWidgetContainer::setModelTitle(const QString& text)
{
    const QFontMetrics metrics(m_modelTitleLabel.font());
    // The 60 pixels equal the bar's side margins (16 + 8), the spacing (16) and the close button
    // (20), leaving 180 of 240 for text. The label keeps the shortened text, so modelTitle() may
    // not return the full one.
    m_modelTitleLabel.setText(metrics.elidedText(text, Qt::ElideRight, m_titleBar->width() - 60));
    setTitleColor(m_titleColor);
}

void ASGLWidgetContainer::showModelTitle(bool show)
{
    if (!show) {
        m_titleBar->hide();
        return;
    }
    setModelTitle(titleText());
    m_titleBar->show();
}

void ASGLWidgetContainer::setTitleColor(const QColor& color)
{
    m_titleColor = color;
    // QColor::name() yields #RRGGBB without alpha. The same colour fills the container in
    // paintEvent, which is why a repaint follows.
    m_titleBar->setStyleSheet(QStringLiteral("QWidget{ background-color: %1;}").arg(color.name().toUpper()));
    update();
}

void ASGLWidgetContainer::setSelectedFrame(bool selected)
{
    // The container is painted in the title colour behind the view; a margin of 2 uncovers a 2
    // pixel frame of it, and 0 lets the view cover it.
    const int m = selected ? 2 : 0;
    m_layout->setContentsMargins(m, m, m, m);
}

void ASGLWidgetContainer::showAlignGuide(bool show)
{
    m_alignGuideLabel.setVisible(show);
}

void ASGLWidgetContainer::setCameraSceneState(bool nearCamera)
{
    m_cameraSceneLabel->setText(nearCamera ? tr("近景") : tr("远景"));
    // The caption names the current camera, while the tooltip names the one a click would switch
    // to.
    m_cameraSceneWidget->setToolTip(nearCamera ? tr("点击可切换为远景相机") : tr("点击可切换为近景相机"));
    m_cameraSceneSwitch->setChecked(nearCamera);
}

void ASGLWidgetContainer::setDepthViewActive(bool active)
{
    m_cameraSceneWidget->setVisible(active);
}

void ASGLWidgetContainer::slotCameraSceneSwitchBtnClicked()
{
    // The box has already changed when clicked arrives, so this is the new state.
    const bool nearCamera = m_cameraSceneSwitch->isChecked();
    setCameraSceneState(nearCamera);
    emit sigCameraSceneSwitchBtnClicked(nearCamera);
}

void ASGLWidgetContainer::setManipulatorFlag(bool on)
{
    // Stored even without a manipulator, so manipulatorFlag() reports what was asked for, not
    // whether it was applied.
    m_manipulatorFlag = on;
    if (m_glWidget == nullptr || m_glWidget->manipulator() == nullptr) {
        return;
    }
    if (on) {
        m_glWidget->manipulator()->enterToolMode();
    } else {
        m_glWidget->manipulator()->leaveToolMode();
    }
}

void ASGLWidgetContainer::setQualityMaximum(int maximum)
{
    if (m_glWidget != nullptr) {
        m_glWidget->setQualityMaximum(maximum);
    }
}

void ASGLWidgetContainer::placeOverlays()
{
    const QSize guide = m_alignGuideLabel.size();
    // In an 800 x 600 container a 200 x 100 guide goes to (300, 250), and the 72 pixel high camera
    // panel to (34, 264), centred on height 300.
    m_alignGuideLabel.move(width() / 2 - guide.width() / 2, height() / 2 - guide.height() / 2);
    m_cameraSceneWidget->move(34, height() / 2 - 36);
}

void ASGLWidgetContainer::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setBrush(QBrush(m_titleColor, Qt::SolidPattern));
    // The outline falls at -1 and at width() and height(), just outside the widget, so the fill
    // shows without a border line.
    painter.drawRect(-1, -1, width() + 1, height() + 1);
}

void ASGLWidgetContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
    // Tested first so that a resize does not bring out a handle that is not in use.
    if (m_lightAdjusting) {
        setLightDirectionButtonVisible(true);
    }
}

void ASGLWidgetContainer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_glChecked = true;
    // Same offsets as in placeOverlays; change both together.
    m_cameraSceneWidget->move(34, height() / 2 - 36);
}

void ASGLWidgetContainer::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setModelTitle(titleText());
        // Sets the translated caption, which must happen before its width is measured below.
        setCameraSceneState(m_cameraSceneSwitch->isChecked());
        const int captionWidth = m_cameraSceneLabel->fontMetrics().horizontalAdvance(m_cameraSceneLabel->text());
        m_cameraSceneWidget->setFixedWidth(cameraPanelWidth(captionWidth, 40, 24));
        retranslate();
        retranslateViewMenu();
        if (m_lightAdjusting) {
            setLightDirectionButtonVisible(true);
        }
    }
    QWidget::changeEvent(event);
}
