/*
 * Swaps the full scan panel for a narrow vertical tool bar and back. The constructor builds that
 * bar, hands it to the main window and applies the process-wide fold flag; after that the expand
 * button flips the flag, and applyCollapsed brings the content, the button and both tool bars in
 * line with it. The bar lives in the main window and not in the dock, so the show and hide events
 * have to tie it to the dock's visibility.
 */
#include "ScanSimplePanel.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "MainActionIds.h"
#include "ScanPanel.h"
#include "ScanSimpleWidget.h"

#include <QAction>
#include <QMainWindow>
#include <QPushButton>
#include <QToolBar>

#include <atomic>

namespace {

// Atomic, so it can be read without a lock. It is a bare flag: setCollapsed alone changes no
// widget.
std::atomic<bool> g_collapsed{false};

QWidget* toolBarSpacer(QWidget* parent, bool expanding)
{
    auto* w = new QWidget(parent);
    w->setStyleSheet(QStringLiteral("QWidget{background-color: transparent;}"));
    if (expanding) {
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        w->setFixedHeight(24);
    }
    return w;
}

} // namespace

ScanSimplePanel::ScanSimplePanel(QWidget* content, int side, QMainWindow* mainWindow, ActionLookup actions)
    : NlDockWidget(content, side, mainWindow)
    , m_mainWindow(mainWindow)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("ScanSimplePanel"));
    initUi();
    if (m_mainWindow != nullptr) {
        // The main window becomes the parent of the bar here, so hiding the dock no longer hides
        // it by itself; hideEvent does.
        m_mainWindow->addToolBar(Qt::RightToolBarArea, m_toolBar);
    }
    if (QPushButton* button = expandButton()) {
        connect(button, &QPushButton::clicked, this, &ScanSimplePanel::slotExpandBtn);
    }
    if (auto* panel = qobject_cast<ScanPanel*>(content)) {
        connect(panel, &ScanPanel::sigUpdateScanSettingsUI, this, &ScanSimplePanel::slotUpdateScanSettingsUI);
    }
    applyCollapsed();
}

ScanSimplePanel::~ScanSimplePanel() = default;

QAction* ScanSimplePanel::action(int id) const
{
    return m_actions ? m_actions(id) : appctx::mainAction(id);
}

void ScanSimplePanel::initUi()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("rightToolBar"));
    m_toolBar->setOrientation(Qt::Vertical);
    m_toolBar->setFixedWidth(60);
    m_toolBar->setIconSize(QSize(28, 28));
    m_toolBar->setFloatable(false);
    m_toolBar->setMovable(false);
    m_toolBar->hide();

    m_toolBar->addWidget(toolBarSpacer(m_toolBar, false));
    m_simple = new ScanSimpleWidget(m_mainWindow, m_actions);
    m_simple->adjustSize();
    m_toolBar->addWidget(m_simple);
    // Takes up the free height, which pushes undo and redo to the lower end.
    m_toolBar->addWidget(toolBarSpacer(m_toolBar, true));
    for (int id : {nlaction::ACTION_EDIT_UNDO, nlaction::ACTION_EDIT_REDO}) {
        if (QAction* a = action(id)) {
            m_toolBar->addAction(a);
        }
    }
    m_toolBar->addWidget(toolBarSpacer(m_toolBar, false));
}

bool ScanSimplePanel::isCollapsed()
{
    return g_collapsed.load();
}

void ScanSimplePanel::setCollapsed(bool collapsed)
{
    g_collapsed.store(collapsed);
}

QToolBar* ScanSimplePanel::mainRightToolBar() const
{
    if (m_mainWindow == nullptr) {
        return nullptr;
    }
    // The compact tool bar shares the name (one look for both).
    for (QToolBar* bar : m_mainWindow->findChildren<QToolBar*>(QStringLiteral("rightToolBar"))) {
        if (bar != m_toolBar) {
            return bar;
        }
    }
    return nullptr;
}

void ScanSimplePanel::applyCollapsed()
{
    const bool collapsed = isCollapsed();
    if (QWidget* content = widget()) {
        content->setVisible(!collapsed);
    }
    if (QPushButton* button = expandButton()) {
        button->setChecked(!collapsed);
    }
    // The tool bars are switched only while the dock is visible, so folding a hidden dock brings
    // up no bar. In the constructor the dock is not shown yet: content and button follow the flag
    // there, and showEvent brings up the compact bar.
    if (isVisible()) {
        if (QToolBar* bar = mainRightToolBar()) {
            bar->setVisible(!collapsed);
        }
        m_toolBar->setVisible(collapsed);
    }
}

void ScanSimplePanel::slotExpandBtn()
{
    setCollapsed(!isCollapsed());
    applyCollapsed();
}

void ScanSimplePanel::slotUpdateScanSettingsUI()
{
    CameraManager* camera = appctx::cameraManager();
    // Without a camera the buttons take the look of pattern 0.
    const int pattern = camera != nullptr ? camera->getScanMethod() : 0;
    auto* panel = qobject_cast<ScanPanel*>(widget());
    m_simple->updateScanSettingsUI(pattern, panel != nullptr && panel->isTextureEnabled());
}

void ScanSimplePanel::showEvent(QShowEvent* event)
{
    NlDockWidget::showEvent(event);
    if (isCollapsed()) {
        m_toolBar->show();
    }
}

void ScanSimplePanel::hideEvent(QHideEvent* event)
{
    // The fold flag is left alone, so the next showEvent can bring the bar back.
    m_toolBar->hide();
    NlDockWidget::hideEvent(event);
}
