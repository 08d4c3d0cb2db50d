/*
 * Runs the five views of the work area and decides which of them show. The constructor settles the
 * services, makes the views, lays them out and wires their signals; later changes of work or
 * alignment mode go through updateViewLayout, which applies the framerules table. Several display
 * settings reach a view twice, as its stored ViewDisplayState and as a direct call, followed by a
 * redraw request. The renderer managers hold on to the views, so the destructor clears them before
 * it deletes the views.
 */
#include "NaloFrame.h"

#include "ASGLWidgetContainer.h"
#include "FrameHost.h"
#include "FrameRules.h"
#include "IViewContainer.h"
#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "ProjectNode.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

// The frame constructed last, not owned; null before the first one and after that frame is gone.
NaloFrame* g_frame = nullptr;

IViewContainer* makeViewContainer(bool antiAliasing, QWidget* parent)
{
    return new ASGLWidgetContainer(parent, antiAliasing);
}

// Connects a view's signal to the frame when the view's widget has it (a
// stand-in without widget or signal is skipped).
void connectView(IViewContainer* view, const char* signal, QObject* receiver, const char* member)
{
    QWidget* widget = view != nullptr ? view->widget() : nullptr;
    if (widget == nullptr) {
        return;
    }
    // SIGNAL() puts one code character before the signature, which signal + 1 skips. Normalizing
    // drops the blanks, so "signalCloseModel(QString, QString)" becomes
    // "signalCloseModel(QString,QString)", the form indexOfSignal compares with.
    const QByteArray name = QMetaObject::normalizedSignature(signal + 1);
    if (widget->metaObject()->indexOfSignal(name.constData()) < 0) {
        return;
    }
    QObject::connect(widget, signal, receiver, member);
}

} // namespace

NaloFrame::NaloFrame(QWidget* parent, Services services)
    : QWidget(parent), m_services(std::move(services)), m_layout(new QHBoxLayout(this))
{
    // Host and factory must be settled before the rest of the constructor, which uses both.
    // createScene calls the factory without a test and uses its result at once, so a factory
    // passed in must not return null.
    m_host = m_services.host != nullptr ? m_services.host : defaultFrameHost();
    if (!m_services.makeContainer) {
        m_services.makeContainer = makeViewContainer;
    }
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    g_frame = this;

    // Qt needs these types registered before it can carry them as arguments through a queued
    // connection. The names have to match the spelling used in the signal signatures.
    qRegisterMetaType<ModelDataType>("ModelDataType");
    qRegisterMetaType<std::shared_ptr<void>>("std::shared_ptr<void>");
    qRegisterMetaType<std::shared_ptr<nl::ProjectNode>>("std::shared_ptr<nl::ProjectNode>");
    qRegisterMetaType<ViewClickParam>("ViewClickParam");
    qRegisterMetaType<NaloFrame::WorkMode>("NaloFrame::WorkMode");

    IRendererHost* rendererHost = m_host != nullptr ? m_host->rendererHost() : nullptr;
    for (RendererManager* manager :
         {&m_mainRenderers, &m_featureRenderers, &m_markResultRenderers, &m_markRenderers}) {
        manager->setHost(rendererHost);
    }

    // The array positions are also the positions in framerules::ViewLayout: main, feature, upper,
    // lower, result. Changing the order here means changing that table too.
    m_views[kMain] = createScene(QString());
    m_views[kFeature] = createScene(QString());
    m_views[kUpper] = createScene(QString(), QColor(QStringLiteral("#EBBD38")), false);
    m_views[kLower] = createScene(QString(), QColor(QStringLiteral("#544AE5")), false);
    m_views[kResult] = createScene(QString(), QColor(QStringLiteral("#F585D0")), false);
    // Covers every view but the main one and relies on kFeature to kResult being consecutive.
    for (int i = kFeature; i <= kResult; ++i) {
        IViewContainer* view = m_views[static_cast<std::size_t>(i)];
        view->setContextMenuEnabled(false);
        // Colour and material presets reach the main view only.
        ViewDisplayState state = view->displayState();
        state.colorMaskEnabled = false;
        state.materialMaskEnabled = false;
        view->setDisplayState(state);
    }
    for (IViewContainer* view : {m_views[kUpper], m_views[kLower]}) {
        view->setManipulatorFlag(false);
    }
    // The model index tells the two picking views apart: 0 for the upper one, 1 for the lower one.
    m_views[kUpper]->setModelIndex(0);
    m_views[kLower]->setModelIndex(1);
    for (IViewContainer* view : {m_views[kUpper], m_views[kLower], m_views[kResult]}) {
        view->setSelectedFrame(true);
    }

    // A container without a widget is left out of the layout, as connectView and setViewVisible
    // skip it too.
    auto addWidget = [](QBoxLayout* layout, IViewContainer* view) {
        if (view->widget() != nullptr) {
            layout->addWidget(view->widget());
        }
    };
    addWidget(m_layout, m_views[kMain]);
    addWidget(m_layout, m_views[kFeature]);
    // The picking views share one column of the row, the upper above the lower, between the
    // feature view and the result view.
    auto* pickLayout = new QVBoxLayout();
    addWidget(pickLayout, m_views[kUpper]);
    addWidget(pickLayout, m_views[kLower]);
    m_layout->addLayout(pickLayout);
    addWidget(m_layout, m_views[kResult]);

    // Needs all five views in place. It puts them into the layout of the initial modes, so they do
    // not all start out visible.
    updateViewLayout();

    // Only the main view's renderers report selections and model changes through the frame; the
    // other three managers are not connected here.
    connect(&m_mainRenderers, &RendererManager::sigSelectBegin, this, &NaloFrame::sigSelectBegin);
    connect(&m_mainRenderers, &RendererManager::sigSelectEnd, this, &NaloFrame::sigSelectEnd);
    connect(&m_mainRenderers, &RendererManager::sigRenderChanged, this, &NaloFrame::sigRenderChanged);
    for (IViewContainer* view : {m_views[kUpper], m_views[kLower]}) {
        connectView(view, SIGNAL(signalCloseModel(QString, QString)), this, SIGNAL(signalCloseModel(QString, QString)));
    }
    // Binds to the manager that is current during construction; when the host has none, the
    // connection is left out.
    if (NaloProjectManager* manager = projectManager()) {
        connect(manager, &NaloProjectManager::sigProjectChanged, this, &NaloFrame::slotProjectChanged);
    }

    // The project's preview picture is this frame's picture of the current
    // document.
    NaloProjectManager::setViewCapture([this](const QString& path) { return captureCurrentView(path); });
}

NaloFrame::~NaloFrame()
{
    // A frame made later may have taken the pointer over; it must then stay as it is.
    if (g_frame == this) {
        g_frame = nullptr;
    }
    // The capture set in the constructor holds this, so it is replaced by an empty one before
    // anything is taken down.
    NaloProjectManager::setViewCapture(NaloProjectManager::ViewCapture());
    // The renderers leave later than the views; they let go of them first.
    for (RendererManager* manager :
         {&m_markRenderers, &m_markResultRenderers, &m_featureRenderers, &m_mainRenderers}) {
        manager->clear();
    }
    for (IViewContainer*& view : m_views) {
        // Views are deleted here rather than left to the base class, and their entries are set to
        // null so that later null tests do not meet a dangling pointer.
        delete view;
        view = nullptr;
    }
}

NaloFrame* NaloFrame::instance()
{
    return g_frame;
}

IViewContainer* NaloFrame::createScene(const QString& name, const QColor& color, bool isAntiAliasing)
{
    NL_DEBUG << "createScene: " << name;
    IViewContainer* view = m_services.makeContainer(isAntiAliasing, this);
    view->setTitleColor(color);
    view->setModelName(name);
    // These connections are made alike for each view. The close signal is not among them, because
    // the constructor connects it for the two picking views only.
    connectView(view, SIGNAL(signalAlignPointPicked()), this, SLOT(slotAlignPointPicked()));
    connectView(view, SIGNAL(signalAlignPointsChanged()), this, SIGNAL(signalAlignPointsChanged()));
    connectView(view, SIGNAL(signalModelSelectedChanged(uint)), this, SIGNAL(signalModelSelectedChanged(uint)));
    connectView(view, SIGNAL(sigClickSelectorClicked(ViewClickParam)), this,
                SLOT(slotClickSelectorClicked(ViewClickParam)));
    connectView(view, SIGNAL(sigClickSelectorDbClicked(ViewClickParam)), this,
                SLOT(slotClickSelectorDbClicked(ViewClickParam)));
    connectView(view, SIGNAL(sigClickSelectorEnter(ViewClickParam)), this,
                SLOT(slotClickSelectorEnter(ViewClickParam)));
    connectView(view, SIGNAL(sigClickSelectorLeave(ViewClickParam)), this,
                SLOT(slotClickSelectorLeave(ViewClickParam)));
    return view;
}

NaloProjectManager* NaloFrame::projectManager() const
{
    // Asked anew at each call, so the answer follows a change of the current project; callers must
    // allow for null.
    return m_host != nullptr ? m_host->currentProjectManager() : nullptr;
}

void NaloFrame::setViewVisible(IViewContainer* view, bool visible)
{
    if (view != nullptr && view->widget() != nullptr) {
        view->widget()->setVisible(visible);
    }
}

// ---- work modes and layout ------------------------------------------------------

void NaloFrame::setWorkMode(WorkMode mode)
{
    NL_INFO << "setWorkMode: " << static_cast<int>(mode);
    // Setting the current mode again emits no signal and leaves the layout untouched.
    if (mode == m_workMode) {
        return;
    }
    const WorkMode old = m_workMode;
    NL_INFO << "mode change: " << static_cast<int>(old) << " -> " << static_cast<int>(mode);
    // Listeners to this signal still find the old mode and the old layout, those of
    // sigWorkModeChanged the new ones. m_workMode has to be set in between, because the layout is
    // computed from it.
    emit sigWorkModeChanging(old, mode);
    m_workMode = mode;
    applyWorkModeLayout();
    emit sigWorkModeChanged(old, mode);
}

void NaloFrame::setAlignViewMode(AlignMode mode)
{
    // Stored even outside alignment mode, where the table ignores it; it then takes effect once
    // work mode 3 is entered.
    m_alignMode = mode;
    updateViewLayout();
}

void NaloFrame::updateViewLayout()
{
    const framerules::ViewLayout layout = framerules::viewLayout(m_workMode, m_alignMode);
    for (std::size_t i = 0; i < m_views.size(); ++i) {
        // A kept view is not touched. Going from feature to marker alignment, for example, the two
        // picking views were hidden by the first and stay hidden until something else shows them.
        if (layout[i] != framerules::ViewVisibility::Kept) {
            setViewVisible(m_views[i], layout[i] == framerules::ViewVisibility::Shown);
        }
    }
    // Each layout pass takes the light-direction control away, so it has to be asked for again
    // after a mode change.
    setLightDirectionButtonVisible(false);
}

void NaloFrame::applyWorkModeLayout()
{
    updateViewLayout();
    // The guide shows while the view's manager has no active renderer. This is settled on
    // work-mode changes only; setAlignViewMode and a language change run updateViewLayout alone.
    m_views[kFeature]->showAlignGuide(!m_featureRenderers.hasActiveRenderer());
    m_views[kResult]->showAlignGuide(!m_markResultRenderers.hasActiveRenderer());
}

void NaloFrame::setLightDirectionButtonVisible(bool visible)
{
    IViewContainer* view = m_views[kMain];
    if (view == nullptr) {
        return;
    }
    // The argument is a wish: true still hides the control outside edit mode or with a selector
    // other than 0 and 5.
    view->setLightDirectionButtonVisible(
        framerules::lightDirectionVisible(visible, m_workMode, view->selectorType()));
}

// ---- settings of all views --------------------------------------------------------

void NaloFrame::homeAllViews()
{
    for (IViewContainer* view : m_views) {
        view->home();
    }
}

void NaloFrame::recoveryViewAll()
{
    for (IViewContainer* view : m_views) {
        view->recoveryView();
    }
}

void NaloFrame::setShowWireframe(int mode)
{
    for (IViewContainer* view : m_views) {
        // The state is edited as a local copy and written back, so the other fields keep their
        // values. The setters below follow the same pattern.
        ViewDisplayState state = view->displayState();
        state.displayMode = mode;
        view->setDisplayState(state);
        view->setDisplayMode(mode);
        view->requestRedraw();
    }
}

void NaloFrame::setShowBackColor(bool on)
{
    for (IViewContainer* view : m_views) {
        ViewDisplayState state = view->displayState();
        state.showBackColor = on;
        view->setDisplayState(state);
        view->setShowBackColor(on);
        view->requestRedraw();
    }
}

void NaloFrame::setBoundingBoxVisible(bool visible)
{
    for (IViewContainer* view : m_views) {
        ViewDisplayState state = view->displayState();
        state.boundingBoxVisible = visible;
        view->setDisplayState(state);
        view->setBoundingBoxVisible(visible);
        view->requestRedraw();
    }
}

void NaloFrame::setCenterBallVisible(bool visible)
{
    for (IViewContainer* view : m_views) {
        // Goes straight to the view, without the stored state or a redraw request that the
        // settings above use.
        view->setCenterBallVisible(visible);
    }
}

void NaloFrame::setGridVisible(bool visible)
{
    QString geode;
    // The name stays empty unless the current renderer shows data type 4. All five views get the
    // same name, whichever of them that renderer draws in.
    if (NaloRenderer* renderer = currentRenderer()) {
        if (renderer->modelDataType() == static_cast<ModelDataType>(4)) {
            geode = renderer->framesViewGeode();
        }
    }
    for (IViewContainer* view : m_views) {
        ViewDisplayState state = view->displayState();
        state.gridVisible = visible;
        view->setDisplayState(state);
        view->setGridVisible(visible, geode);
        view->requestRedraw();
    }
}

void NaloFrame::setProjectionMode(bool orthographic)
{
    for (IViewContainer* view : m_views) {
        view->setProjectionMode(orthographic);
    }
}

void NaloFrame::setModelColorMask(int type)
{
    // Goes to the main view alone, since the constructor switched the colour and material masks
    // off for the others.
    IViewContainer* view = m_views[kMain];
    view->setModelColorMask(type);
    ViewDisplayState state = view->displayState();
    state.colorMaskType = type;
    // Has to be stored, because modelColorMask reads the type back from this state and the frame
    // keeps no copy of its own.
    view->setDisplayState(state);
    view->requestRedraw();
}

void NaloFrame::setModelMaterialMask(int type)
{
    IViewContainer* view = m_views[kMain];
    view->setModelMaterialMask(type);
    ViewDisplayState state = view->displayState();
    state.materialMaskType = type;
    view->setDisplayState(state);
    view->requestRedraw();
}

int NaloFrame::modelColorMask() const
{
    // Reports what the main view's state holds, so a state written by other code shows up here as
    // well.
    return m_views[kMain]->displayState().colorMaskType;
}

int NaloFrame::modelMaterialMask() const
{
    return m_views[kMain]->displayState().materialMaskType;
}

// ---- slots and events -----------------------------------------------------------------

void NaloFrame::slotAlignPointPicked() {}

void NaloFrame::slotProjectChanged(std::shared_ptr<nl::ProjectNode> project)
{
    // A null project changes nothing: picks and label spheres stay until a project arrives.
    if (!project) {
        return;
    }
    m_views[kUpper]->clearSelector();
    m_views[kLower]->clearSelector();
    m_views[kResult]->clearLabelSpheres();
}

void NaloFrame::chooseScanSubProject(int projType, std::shared_ptr<nl::ProjectNode> node)
{
    // The frame only passes the choice on as a signal and changes nothing itself.
    qDebug() << "NaloFrame::chooseScanSubProject";
    emit sigChooseScanSubProject(projType, node);
}

void NaloFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Runs the whole layout pass, so a language change also hides the light-direction control.
        updateViewLayout();
    }
    QWidget::changeEvent(event);
}

void NaloFrame::paintEvent(QPaintEvent* event)
{
    // A QWidget subclass does not paint a style sheet's background on its own. Drawing PE_Widget
    // with an option filled from this widget makes it appear.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
