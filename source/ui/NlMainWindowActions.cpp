// The action registry, the menus, the recent projects and the texts.
#include "NlMainWindow.h"

#include "AboutDialog.h"
#include "DepthCameraView.h"
#include "Feedback.h"
#include "HelpLinks.h"
#include "LanguageMgr.h"
#include "MainActionTable.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NlApplication.h"
#include "NlDefaultButton.h"
#include "NlFunctionBar.h"
#include "NlStatusBar.h"
#include "NlUsbToast.h"
#include "RecentProjects.h"
#include "RgbCameraView.h"
#include "ScanManager.h"
#include "ScanPanel.h"
#include "ScanSettingFile.h"
#include "Screenshot.h"
#include "PerformanceTestingDlg.h"
#include "SettingDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QtDebug>

namespace {

// The same four ids are listed again at the end of initMenuBar, where the menu bar is filled. A
// new top menu belongs in both places: here it gets the window as parent, there it gets its place
// in the bar.
bool isTopMenu(int id)
{
    return id == nlaction::ACTION_MENU_FILE || id == nlaction::ACTION_MENU_DISPLAY
           || id == nlaction::ACTION_MENU_ACCESSORIES || id == nlaction::ACTION_MENU_HELP;
}

// The hints are added to the flags the menu already has, so it stays a popup window. On Windows a
// translucent background needs the frameless hint as well, so the two settings belong together.
void styleMenu(QMenu* menu)
{
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
}

// Works for plain actions and for the action behind a menu alike. The text fields are tested by
// their first character, so a table entry without an icon must hold an empty string, not a null
// pointer.
void applyDef(QAction* a, const nlmain::ActionDef& def)
{
    a->setText(nlmain::actionText(def));
    const QList<QKeySequence> keys = nlmain::actionShortcuts(def);
    // An entry without keys leaves the shortcuts of the action as they are instead of clearing
    // them.
    if (!keys.isEmpty()) {
        a->setShortcuts(keys);
    }
    if (def.icon[0] != '\0') {
        QIcon icon(QString::fromLatin1(def.icon));
        if (def.disabledIcon[0] != '\0') {
            // Without an image of its own for the disabled state, Qt derives a greyed one from the
            // normal icon.
            icon.addFile(QString::fromLatin1(def.disabledIcon), QSize(), QIcon::Disabled);
        }
        a->setIcon(icon);
        // The icon still appears on tool bars; menus show the text alone.
        a->setIconVisibleInMenu(false);
    }
    // Checkable comes first because a check state has no effect on an action that can't be
    // checked. Both are set before initMenuBar puts the action into its group.
    a->setCheckable(def.checkable);
    a->setChecked(def.checked);
    a->setEnabled(def.enabled);
    // hiddenInChinese outranks the visible field: with it set, the action is hidden under zh_CN
    // and shown under other languages, whatever visible says.
    a->setVisible(def.hiddenInChinese ? LanguageMgr::currentLanguage() != QLatin1String("zh_CN") : def.visible);
    a->setMenuRole(def.role);
}

} // namespace

// Newlines keep the last rule of one fragment apart from the first rule of the next.
QString NlMainWindow::styleSheetFragment()
{
    return NlMainWindowBase::styleSheetFragment() + QLatin1Char('\n') + NlFunctionBar::styleSheetFragment()
           + QLatin1Char('\n') + NlStatusBar::styleSheetFragment();
}

// ---- registry

void NlMainWindow::registerAction(int id, QAction* a)
{
    // Registering takes no ownership. The action belongs to its Qt parent, or to the menu or tool
    // bar that made it.
    m_actions.insert(id, a);
}

// Returns null for an id that isn't registered, for instance because the builder in charge has not
// run yet. Callers have to test the result.
QAction* NlMainWindow::action(int id) const
{
    return m_actions.value(id, nullptr);
}

// Reverse lookup by walking the whole registry, so its cost grows with the number of actions. The
// result is -1 when the action isn't registered.
int NlMainWindow::actionId(QAction* a) const
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        if (it.value() == a) {
            return it.key();
        }
    }
    return -1;
}

// Changes the text until the next retranslateUi, which sets the table's text again for actions of
// the menu builder that have one.
void NlMainWindow::actionSetText(int id, const QString& text)
{
    if (QAction* a = action(id)) {
        a->setText(text);
    } else {
        qWarning() << "actionSetText failed, can't find action id: " << id;
    }
}

void NlMainWindow::enableAction(int id, bool on)
{
    if (QAction* a = action(id)) {
        a->setEnabled(on);
    } else {
        qWarning() << "enableAction failed, can't find action id: " << id;
    }
}

void NlMainWindow::visibleAction(int id, bool on)
{
    if (QAction* a = action(id)) {
        a->setVisible(on);
    } else {
        qWarning() << "visibleAction failed, can't find action id: " << id;
    }
}

// An unknown id is passed over without the warning its neighbours print. An empty list clears the
// shortcuts here, whereas applyDef keeps them in that case.
void NlMainWindow::setActionShortcuts(int id, const QList<QKeySequence>& keys)
{
    if (QAction* a = action(id)) {
        a->setShortcuts(keys);
    }
}

QString NlMainWindow::actionName(int id)
{
    return nlmain::actionName(id);
}

// Visibility marks a slot as in use, so the result reflects the last run of
// updateRecentFileActions, which happens when the recent menu is about to open.
QList<QAction*> NlMainWindow::recentProjectActions() const
{
    QList<QAction*> shown;
    for (QAction* a : m_recentActions) {
        if (a != nullptr && a->isVisible()) {
            shown.append(a);
        }
    }
    return shown;
}

// ---- building

QMenu* NlMainWindow::createMenu(int id, QWidget* parent)
{
    // An id without a table entry still yields a registered menu, just without text, icon or
    // shortcuts. What gets registered is the menu's own action, so enableAction and visibleAction
    // work on menus too.
    const nlmain::ActionDef* def = nlmain::findActionDef(id);
    auto* menu = new QMenu(parent);
    styleMenu(menu);
    if (def != nullptr) {
        applyDef(menu->menuAction(), *def);
    }
    registerAction(id, menu->menuAction());
    return menu;
}

QAction* NlMainWindow::createTableAction(int id, QWidget* parent)
{
    const nlmain::ActionDef* def = nlmain::findActionDef(id);
    auto* a = new QAction(parent);
    if (def != nullptr) {
        applyDef(a, *def);
    }
    registerAction(id, a);
    return a;
}

// Needs m_topLeftBar and m_menuBar to exist, as both are filled here. m_frame is used inside
// handlers, so it has to be there by the time an action is triggered.
void NlMainWindow::initMenuBar()
{
    // Every action and menu of the menu builder first, then their places.
    QMap<int, QMenu*> menus;
    QMap<int, QActionGroup*> groups;
    // Two passes are needed because a menu refers to its entries by id, and an entry can stand
    // later in the table than its menu. Placed in one pass, such an entry would not be registered
    // yet and would be left out.
    for (const nlmain::ActionDef& def : nlmain::mainActionTable()) {
        if (def.builder != nlmain::ActionBuilder::Menus) {
            continue;
        }
        QAction* a = nullptr;
        if (def.subMenu) {
            // The condition reads as (top menu or has a parent menu) ? this : nullptr. A menu that
            // is neither gets no parent and is tied to the window's destruction below.
            QMenu* menu = createMenu(def.id, isTopMenu(def.id) || def.menu != 0 ? this : nullptr);
            if (def.menu == 0 && !isTopMenu(def.id)) {
                // A menu reached by id only; it lives as long as the window.
                connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
            }
            menus.insert(def.id, menu);
            a = menu->menuAction();
        } else {
            a = createTableAction(def.id, this);
        }
        if (def.group != 0) {
            // The reference points at the map's slot, which starts as null. The first entry of a
            // group creates the QActionGroup in it and later ones find it there: three entries
            // with group 2 share one exclusive group.
            QActionGroup*& group = groups[def.group];
            if (group == nullptr) {
                group = new QActionGroup(this);
                group->setExclusive(true);
            }
            group->addAction(a);
        }
        if (def.topLeftBar) {
            m_topLeftBar->addAction(a);
            // For an entry that also sits in a menu, separatorAfter refers to the menu and is
            // handled in the second pass.
            if (def.separatorAfter && def.menu == 0) {
                m_topLeftBar->addSeparator();
            }
        }
    }
    // Null when the table has no such menu, hence the checks before later use.
    m_recentMenu = menus.value(nlaction::ACTION_MENU_RECENT_PROJECTS);
    m_recentMenuAction = action(nlaction::ACTION_MENU_RECENT_PROJECTS);

    for (auto it = menus.cbegin(); it != menus.cend(); ++it) {
        QMenu* menu = it.value();
        if (it.key() == nlaction::ACTION_MENU_RECENT_PROJECTS) {
            // A fixed set of hidden actions is made once; updateRecentFileActions later changes
            // just their texts, data and visibility. They are added before the table's entries of
            // this menu and so stand above them.
            for (QAction*& recent : m_recentActions) {
                recent = new QAction(menu);
                recent->setShortcut(QKeySequence());
                recent->setVisible(false);
                menu->addAction(recent);
                connect(recent, &QAction::triggered, this, &NlMainWindow::openRecentFile);
            }
        }
        for (const nlmain::ActionDef* entry : nlmain::menuEntries(it.key())) {
            QAction* a = action(entry->id);
            // An entry whose action isn't registered by now is skipped and isn't added later, so
            // actions built elsewhere must be registered before this call to appear in a menu.
            if (a == nullptr) {
                continue;
            }
            menu->addAction(a);
            if (entry->separatorAfter) {
                QAction* separator = menu->addSeparator();
                // This separator is kept so that setRecentFilesVisible can hide it with the menu.
                // The one for the top left bar is added in the second pass, after the actions
                // which the first pass put there.
                if (entry->id == nlaction::ACTION_MENU_RECENT_PROJECTS) {
                    m_recentSeparator = separator;
                    m_topLeftBar->addSeparator();
                }
            }
        }
    }
    // This list sets the order in the menu bar. The map is sorted by id and can't supply it.
    for (int id : {nlaction::ACTION_MENU_FILE, nlaction::ACTION_MENU_DISPLAY, nlaction::ACTION_MENU_ACCESSORIES,
                   nlaction::ACTION_MENU_HELP}) {
        if (QMenu* menu = menus.value(id)) {
            m_menuBar->addMenu(menu);
        }
    }
    if (QMenu* firstUse = menus.value(nlaction::ACTION_MENU_FIRST_USE)) {
        QAction* entry = firstUse->addAction(QStringLiteral("Tovani"));
        // The language is read at the click, so the link follows a language change without a new
        // connection.
        connect(entry, &QAction::triggered, this,
                [] { helplinks::open(helplinks::firstUseVideo(LanguageMgr::currentLanguage())); });
    }
    if (m_recentMenu != nullptr) {
        // Refreshing just before the menu opens picks up changes to the stored list, including one
        // made by the clear entry, which touches the configuration but not the menu.
        connect(m_recentMenu, &QMenu::aboutToShow, this, &NlMainWindow::updateRecentFileActions);
    }

    // Handlers of the actions whose work belongs to this window.
    auto on = [this](int id, auto handler) {
        if (QAction* a = action(id)) {
            connect(a, &QAction::triggered, this, handler);
        }
    };
    using namespace nlaction;
    on(ACTION_FILE_NEW_PROJECT, [this] { onNewActionTriggered(); });
    on(ACTION_FILE_OPEN_PROJECT, [this] { onOpenActionTriggered(); });
    on(ACTION_FILE_SAVE_PROJECT, [this] { onSaveActionTriggered(); });
    on(ACTION_FILE_IMPORT_MODEL, [this] { import(); });
    on(ACTION_FILE_HOME, [this] { slotStartPageActionTriggered(); });
    on(ACTION_FILE_OPEN_FOLDER, [this] { openProjectFolder(); });
    on(ACTION_FILE_CLEAR_RECENT, [] { NaloScanConfig::clearRecentProjects(); });
    on(ACTION_FILE_SAVE_SCAN_SETTINGS, [this] { saveScanSettings(); });
    on(ACTION_FILE_IMPORT_SCAN_SETTINGS, [this] { importScanSettings(); });
    on(ACTION_FILE_SETTINGS, [this] { openSettings(); });
    on(ACTION_FILE_EXIT, [this] { close(); });
    on(ACTION_VIEW_FIT, [this] { m_frame->recoveryViewAll(); });
    on(ACTION_VIEW_HOME, [this] {
        // Clearing the check mark doesn't run slotShowLighting, so the light direction button has
        // to be hidden explicitly.
        if (QAction* light = action(ACTION_VIEW_LIGHT)) {
            light->setChecked(false);
        }
        m_frame->setLightDirectionButtonVisible(false);
        m_frame->homeAllViews();
    });
    // Brings back the grid choice that the orthographic handler left in m_gridVisible. Example:
    // with the grid on, switching to orthographic hides and disables it while m_gridVisible stays
    // true; switching back shows, ticks and enables it again.
    on(ACTION_VIEW_PERSPECTIVE, [this] {
        m_frame->setProjectionMode(false);
        m_frame->setGridVisible(m_gridVisible);
        if (QAction* grid = action(ACTION_VIEW_GRID)) {
            grid->setChecked(m_gridVisible);
            grid->setEnabled(true);
        }
    });
    // m_gridVisible must not be changed here, as it is the memory from which the perspective
    // handler restores the grid.
    on(ACTION_VIEW_ORTHOGRAPHIC, [this] {
        if (QAction* grid = action(ACTION_VIEW_GRID)) {
            grid->setChecked(false);
            grid->setEnabled(false);
        }
        m_frame->setGridVisible(false);
        m_frame->setProjectionMode(true);
    });
    on(ACTION_VIEW_BOUNDING_BOX, [this](bool checked) { m_frame->setBoundingBoxVisible(checked); });
    on(ACTION_VIEW_TRACKBALL, [this](bool checked) { m_frame->setCenterBallVisible(checked); });
    on(ACTION_VIEW_GRID, [this](bool checked) {
        m_gridVisible = checked;
        m_frame->setGridVisible(m_gridVisible);
    });
    on(ACTION_VIEW_CAMERA_POSES, [this] { slotShowCameraPoseActionTriggered(); });
    on(ACTION_BACK_FACE_BLACK, [this] { m_frame->setShowBackColor(true); });
    on(ACTION_BACK_FACE_TRANSPARENT, [this] { m_frame->setShowBackColor(false); });
    // One connection on the group serves its whole set of display modes; the slot receives the
    // action that was triggered. The facets action merely serves to find the group.
    if (QAction* facets = action(ACTION_RENDER_FACETS); facets != nullptr && facets->actionGroup() != nullptr) {
        connect(facets->actionGroup(), &QActionGroup::triggered, this, &NlMainWindow::slotSetDisplayMode);
    }
    on(ACTION_MODEL_MATERIAL, [this] { openMaterialDialog(); });
    on(ACTION_SCREENSHOT_FULL, [this] { saveWindowScreenshot(); });
    on(ACTION_SCREENSHOT_MODEL, [this] { saveModelScreenshot(); });
    on(ACTION_VIEW_LIGHT, [this](bool checked) { slotShowLighting(checked); });
    for (int id : {ACTION_HELP_USER_MANUAL, ACTION_HELP_VIDEO, ACTION_HELP_SUPPORT, ACTION_HELP_FEEDBACK,
                   ACTION_HELP_FORUM, ACTION_HELP_ABOUT}) {
        // The id is captured by value because the loop variable is gone when the action is
        // triggered.
        on(id, [this, id] { openHelp(id); });
    }
    if (QAction* display = action(ACTION_MENU_DISPLAY)) {
        connect(display, &QAction::hovered, this, &NlMainWindow::slotRefreshModelDisplayAble);
    }
}

void NlMainWindow::initRightToolBar()
{
    m_rightToolBar = new QToolBar(this);
    m_rightToolBar->setObjectName(QStringLiteral("rightToolBar"));
    m_rightToolBar->setFloatable(false);
    m_rightToolBar->setMovable(false);
    m_rightToolBar->setOrientation(Qt::Vertical);
    for (const nlmain::ActionDef& def : nlmain::mainActionTable()) {
        if (def.builder != nlmain::ActionBuilder::RightToolBar) {
            continue;
        }
        // Registered before the barButton test, so an action without a button can still be reached
        // by id.
        QAction* a = createTableAction(def.id, this);
        a->setToolTip(nlmain::actionToolTip(def));
        if (!def.barButton) {
            continue; // registered only: select all works through the work frame's Ctrl+A
        }
        m_rightToolBar->addAction(a);
        if (def.separatorAfter) {
            m_rightToolBar->addSeparator();
        }
    }
    addToolBar(Qt::RightToolBarArea, m_rightToolBar);
    // Qt makes this action and keeps its check mark in step with the tool bar's visibility;
    // registering it makes it available by id like the others.
    registerAction(nlaction::ACTION_TOGGLEVIEW_TOOLBAR, m_rightToolBar->toggleViewAction());
    initSelectionTools();
}

void NlMainWindow::initFunctionBar()
{
    m_functionActionGroup = new QActionGroup(this);
    m_functionActionGroup->setExclusive(true);
    for (const FunctionActionDef& def : NlFunctionBar::functionActions()) {
        auto* a = new QAction(this);
        a->setText(NlFunctionBar::actionText(def.id));
        if (def.translated) {
            a->setToolTip(a->text());
        }
        a->setCheckable(def.checkable);
        registerAction(def.id, a);
        // Non-checkable actions stay outside the group, so slotFunctionBarClick isn't called for
        // them and they need a connection of their own.
        if (def.checkable) {
            m_functionActionGroup->addAction(a);
        }
    }
    connect(m_functionActionGroup, &QActionGroup::triggered, this, &NlMainWindow::slotFunctionBarClick);

    NlFunctionBar::ScanTypeAccess scanType;
    // The bar gets callable functions even if the services are unset: reading then gives 1 and
    // writing does nothing.
    scanType.get = m_services.scanType ? m_services.scanType : std::function<int()>([] { return 1; });
    scanType.set = m_services.setScanType ? m_services.setScanType : std::function<void(int)>([](int) {});
    // The bar finds its actions through this lookup, which is why they are registered before it is
    // created.
    m_functionBar = new NlFunctionBar([this](int id) { return action(id); }, scanType, this);
    m_functionToolBar = new QToolBar(this);
    m_functionToolBar->setObjectName(QStringLiteral("functionBar"));
    m_functionToolBar->setFloatable(false);
    m_functionToolBar->setMovable(false);
    m_functionToolBar->addWidget(m_functionBar);
    addToolBar(Qt::TopToolBarArea, m_functionToolBar);
    registerAction(nlaction::ACTION_TOGGLEVIEW_FUNCTIONBAR, m_functionToolBar->toggleViewAction());
}

// ---- recent projects

void NlMainWindow::updateRecentFileActions()
{
    // The probe really opens the project. One that fails to open (a result other than 0) or is
    // empty gives nullopt; otherwise the name comes from the project itself, not from its path.
    const auto probe = [](const QString& path) -> std::optional<QString> {
        std::shared_ptr<nl::NaloProject> project;
        if (nl::openNaloProject(QDir::toNativeSeparators(path).toStdString(), project) != 0
            || NaloUtil::isProjectEmpty(project)) {
            return std::nullopt;
        }
        return QString::fromStdString(project->name());
    };
    const std::vector<nlmain::RecentEntry> entries =
        nlmain::recentMenuEntries(NaloScanConfig::getRecentProjects(), probe);
    // Fills the slots from the front and hides the rest: with 3 entries, slots 0 to 2 are shown
    // and hiding starts at 3. The slot index relies on recentMenuEntries returning no more than
    // kRecentProjectEntries entries.
    int shown = 0;
    for (const nlmain::RecentEntry& entry : entries) {
        QAction* a = m_recentActions[shown++];
        a->setText(entry.text());
        a->setToolTip(entry.path);
        // openRecentFile reads the path from here, since the visible text isn't meant to be parsed
        // back.
        a->setData(entry.path);
        a->setVisible(true);
        a->setEnabled(true);
    }
    // The placeholder entry shows when no project is listed.
    visibleAction(nlaction::ACTION_FILE_RECENT_EMPTY, shown < 1);
    for (int k = shown; k < nlmain::kRecentProjectEntries; ++k) {
        m_recentActions[k]->setVisible(false);
    }
}

void NlMainWindow::openRecentFile()
{
    // sender() is set while a signal is being delivered, so a direct call of this slot ends here
    // without effect.
    auto* a = qobject_cast<QAction*>(sender());
    if (a == nullptr) {
        return;
    }
    // Opening belongs to the project commands, which the application
    // offers; the path takes the same road as one handed over by a second
    // start.
    if (auto* app = qobject_cast<NlApplication*>(QCoreApplication::instance())) {
        app->openDocument(a->data().toString());
    }
}

// The entry and its separator are switched together, so no stray line remains in the menu. Before
// initMenuBar has run there is nothing to switch.
void NlMainWindow::setRecentFilesVisible(bool visible)
{
    if (m_recentMenuAction != nullptr) {
        m_recentMenuAction->setVisible(visible);
    }
    if (m_recentSeparator != nullptr) {
        m_recentSeparator->setVisible(visible);
    }
}

void NlMainWindow::openProjectFolder()
{
    NaloProjectManager* manager = currentProjectManager();
    // Without an open project, or with one that has no directory, the command does nothing and
    // shows no message.
    if (manager == nullptr || manager->project() == nullptr) {
        return;
    }
    const QString path = QDir::toNativeSeparators(QString::fromStdString(manager->project()->directory()));
    if (!path.isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
}

// ---- dialogs, files and help

void NlMainWindow::openSettings()
{
    SettingDialog dialog(this);
    dialog.setWindowFlag(Qt::Window);
    dialog.setPerformanceCheck(&PerformanceTestingDlg::runModal);
    // A restart asks about the open project first, as closing does.
    dialog.setSaveBeforeRestart([this] {
        // An unmodified project is reported without asking. Otherwise 0 from askSaveProject counts
        // as saved, and other results are passed on as dismissed.
        if (!isModified()) {
            return settingrules::SaveAnswer::NothingToSave;
        }
        return askSaveProject() == 0 ? settingrules::SaveAnswer::Saved : settingrules::SaveAnswer::Dismissed;
    });
    // Blocks until the dialog is closed, so the callbacks must be set before it.
    dialog.exec();
}

// Links are built from the language in force at the call. An id without a case is ignored.
void NlMainWindow::openHelp(int id)
{
    const QString language = LanguageMgr::currentLanguage();
    switch (id) {
    case nlaction::ACTION_HELP_USER_MANUAL:
        helplinks::open(helplinks::userManual(QCoreApplication::applicationDirPath(), language));
        break;
    case nlaction::ACTION_HELP_VIDEO:
        helplinks::open(helplinks::videoTutorials());
        break;
    case nlaction::ACTION_HELP_SUPPORT:
        helplinks::open(helplinks::supportPage(language));
        break;
    case nlaction::ACTION_HELP_FORUM:
        helplinks::open(helplinks::forumPage());
        break;
    case nlaction::ACTION_HELP_FEEDBACK: {
        Feedback dialog(this);
        dialog.setWindowFlag(Qt::Window);
        dialog.exec();
        break;
    }
    case nlaction::ACTION_HELP_ABOUT: {
        AboutDialog dialog(this);
        dialog.setWindowFlag(Qt::Window);
        dialog.exec();
        break;
    }
    default:
        break;
    }
}

QString NlMainWindow::saveWindowScreenshot()
{
    return screenshot::save(this, screenshot::configuredFolder(), QDateTime::currentDateTime(),
                            screenshot::defaultPrompts());
}

// Captures the work frame alone, without the menus and tool bars around it, and otherwise uses the
// same folder and prompts as the window screenshot.
QString NlMainWindow::saveModelScreenshot()
{
    return screenshot::save(m_frame, screenshot::configuredFolder(), QDateTime::currentDateTime(),
                            screenshot::defaultPrompts());
}

namespace {

// Each pointer may be null: reading then yields an empty map or string, and writing is skipped.
// The callbacks hold the bare pointers, so the result must not outlive the panels; the callers
// build a new one for each command.
scanset::Panels scanSettingPanels(ScanPanel* scan, RgbCameraView* rgb, DepthCameraView* depth,
                                  CameraManager* camera)
{
    scanset::Panels panels;
    panels.scanSettings = [scan] { return scan != nullptr ? scan->scanSettingsRecord() : QVariantMap(); };
    panels.cameraSettings = [rgb, depth](QVariantMap& map) {
        if (rgb != nullptr) {
            rgb->saveCameraSettings(map);
        }
        if (depth != nullptr) {
            depth->saveCameraSettings(map);
        }
    };
    panels.connectedSerial = [camera] {
        return camera != nullptr ? QString::fromStdString(camera->getConnectedSerial(0)) : QString();
    };
    panels.applyScanSettings = [scan](const QVariantMap& map) {
        if (scan != nullptr) {
            scan->applyScanSettings(map);
            // The wait follows the applying within the same callback, so the import doesn't go on
            // to its next step before it returns.
            scan->waitForParamUpdate();
        }
    };
    panels.applyCameraSettings = [rgb, depth](const QVariantMap& map) {
        if (rgb != nullptr) {
            rgb->loadCameraSettings(map);
        }
        if (depth != nullptr) {
            depth->loadCameraSettings(map);
        }
    };
    return panels;
}

} // namespace

void NlMainWindow::saveScanSettings()
{
    // Created on first use and kept for later; saving and importing share the object, so whichever
    // runs first makes it.
    if (!m_scanSettingFiles) {
        m_scanSettingFiles = std::make_unique<scanset::ScanSettingFiles>(scanset::defaultPrompts(this));
    }
    m_scanSettingFiles->saveInteractive(
        scanSettingPanels(m_scanPanel, m_rgbCameraView, m_depthCameraView, m_services.cameraManager));
}

void NlMainWindow::importScanSettings()
{
    if (!m_scanSettingFiles) {
        m_scanSettingFiles = std::make_unique<scanset::ScanSettingFiles>(scanset::defaultPrompts(this));
    }
    m_scanSettingFiles->importInteractive(
        scanSettingPanels(m_scanPanel, m_rgbCameraView, m_depthCameraView, m_services.cameraManager));
}

// ---- texts

void NlMainWindow::retranslateUi()
{
    // Reapplies texts but not the other table fields, so check marks and enabled states reached at
    // run time survive a language change.
    for (const nlmain::ActionDef& def : nlmain::mainActionTable()) {
        QAction* a = action(def.id);
        if (a == nullptr || def.text[0] == '\0') {
            continue;
        }
        if (def.builder == nlmain::ActionBuilder::Menus) {
            a->setText(nlmain::actionText(def));
        }
        // Entries without a key hint get no new tool tip from this loop.
        if (def.keyHint[0] != '\0') {
            a->setToolTip(nlmain::actionToolTip(def));
        }
    }
    for (const FunctionActionDef& def : NlFunctionBar::functionActions()) {
        if (QAction* a = action(def.id)) {
            a->setText(NlFunctionBar::actionText(def.id));
            if (def.translated) {
                // Copies the text that was just set, so it has to follow setText.
                a->setToolTip(a->text());
            }
        }
    }
    // Whether this entry is shown depends on the language, so it is decided again here.
    visibleAction(nlaction::ACTION_HELP_VIDEO, helplinks::videoTutorialsShown(LanguageMgr::currentLanguage()));

    // The label stands for its whole group: the four buttons are used without a check of their own
    // and must exist whenever it does. The same holds for m_modelColorBtn further down.
    if (m_renderLabel != nullptr) {
        m_renderLabel->setText(tr("渲染模式"));
        m_pointCloudBtn->setText(tr("点云"));
        m_rawCloudBtn->setText(tr("原始"));
        m_meshBtn->setText(tr("网 格"));
        m_textureBtn->setText(tr("贴 图"));
    }
    if (m_clickScanTip != nullptr) {
        m_clickScanTip->setText(currentScanHintText());
    }
    retranslateStatusTip();
    retranslateAccessoryStatus();
    if (m_renderWidget != nullptr) {
        m_renderWidget->adjustSize();
    }
    if (m_modelColorBtn != nullptr) {
        m_modelColorBtn->setText(tr("彩色"));
        m_modelWhiteBtn->setText(tr("白模"));
        m_modelColorWidget->adjustSize();
    }
    // Placement follows the new texts and adjustSize calls above, because translated texts differ
    // in width and the old positions may no longer fit.
    positionViewOverlays();
    positionClickScanTip();
    const QList<QAction*> system = m_systemBar->actions();
    if (!system.isEmpty()) {
        // Found by position: the settings action must stay first in the system bar, or another
        // action gets its tool tip.
        system.first()->setToolTip(tr("配置"));
    }
    if (m_fullViewButton != nullptr) {
        // The key name is kept outside tr(), so it reads the same in every language and must be
        // edited here if the shortcut changes.
        m_fullViewButton->setText(tr("切换全屏") + QStringLiteral("(Shift+M)"));
        m_fullViewButton->adjustSize();
    }
    if (m_usbToast != nullptr) {
        m_usbToast->setText(
            tr("检测到连接的电脑USB 接口传输速率较低, 请使用USB 3.0接口，或去掉Type-c转接头重新尝试"));
    }
}
