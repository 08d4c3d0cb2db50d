// Scan control of the scan panel: preview, start, pause, resume, end,
// cancel and continue through the main window's scan actions 800-805, the
// looks of those actions and of the panel's buttons, continuous and
// single-shot scanning, the scanner and accessory keys, the work-mode
// changes and the record of the scan kinds a scan used.
#include "ScanPanel.h"

#include "ComboBoxButton.h"
#include "CommonDialog.h"
#include "MainActionIds.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NaloUtil.h"
#include "NlComboBox.h"
#include "NlIconMenu.h"
#include "NlToast.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "ScanManager.h"
#include "ScanPanelDeviceRules.h"
#include "ScanPanelLook.h"
#include "ScanPanelRules.h"
#include "ScanStateBase.h"
#include "ScanSubProject.h"
#include "SwitchButton.h"
#include "WidgetProcess.h"
#include "IViewContainer.h"

#include <QAction>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QWidgetAction>
#include <QtDebug>

namespace {

using scanpanel::ActionLook;
using scanpanel::ScanLooks;

// Free space below which starting a preview warns (5 GiB).
constexpr qint64 kCtlPreviewWarnFreeBytes = 5368709120LL;

// A missing action reads as hidden, disabled and unchecked, so a look can be taken before the main
// window has registered its actions.
ActionLook ctlReadAction(const QAction* a)
{
    return a ? ActionLook{a->isVisible(), a->isEnabled(), a->isChecked()} : ActionLook{false, false, false};
}

// Each setter that really changes something makes QAction emit changed at once, so a connected
// slot can run between these calls and see a half-written look. The checked flag is applied to
// checkable actions alone, and a missing action is skipped.
void ctlWriteAction(QAction* a, const ActionLook& look)
{
    if (a == nullptr) {
        return;
    }
    a->setVisible(look.visible);
    a->setEnabled(look.enabled);
    if (a->isCheckable()) {
        a->setChecked(look.checked);
    }
}

void ctlSetChecked(QAction* a, bool checked)
{
    if (a != nullptr && a->isCheckable()) {
        a->setChecked(checked);
    }
}

void ctlSetEnabled(QAction* a, bool enabled)
{
    if (a != nullptr) {
        a->setEnabled(enabled);
    }
}

} // namespace

// ---- looks ----------------------------------------------------------------

struct ScanPanel::LooksIo
{
    // Takes a snapshot of the five actions and the panel's own look fields. The chosen state of
    // the preview button comes from the button itself and not from the action, because the two can
    // differ.
    static ScanLooks read(const ScanPanel& p)
    {
        ScanLooks looks;
        looks.preview = ctlReadAction(p.action(nlaction::ACTION_SCAN_PREVIEW));
        looks.start = ctlReadAction(p.action(nlaction::ACTION_SCAN_START));
        looks.end = ctlReadAction(p.action(nlaction::ACTION_SCAN_END));
        looks.cancel = ctlReadAction(p.action(nlaction::ACTION_SCAN_CANCEL));
        looks.resume = ctlReadAction(p.action(nlaction::ACTION_SCAN_CONTINUE));
        looks.frameworkPreview = p.m_frameworkPreview;
        looks.previewChosen = p.previewButton != nullptr && p.previewButton->choose();
        looks.caption = static_cast<scanpanel::PreviewCaption>(p.m_previewCaption);
        looks.startShown = p.m_startShown;
        return looks;
    }

    // Puts a look back in a fixed order: the actions first, then the fields, then the widgets. The
    // action writes may run slotPreviewActionChanged and slotCancelActionChanged, which pick a
    // stack page of their own, so the page must be set after them to have the last word.
    static void write(ScanPanel& p, const ScanLooks& looks)
    {
        ctlWriteAction(p.action(nlaction::ACTION_SCAN_PREVIEW), looks.preview);
        ctlWriteAction(p.action(nlaction::ACTION_SCAN_START), looks.start);
        ctlWriteAction(p.action(nlaction::ACTION_SCAN_END), looks.end);
        ctlWriteAction(p.action(nlaction::ACTION_SCAN_CANCEL), looks.cancel);
        ctlWriteAction(p.action(nlaction::ACTION_SCAN_CONTINUE), looks.resume);
        p.m_frameworkPreview = looks.frameworkPreview;
        p.m_previewCaption = static_cast<int>(looks.caption);
        p.m_startShown = looks.startShown;
        if (p.previewButton != nullptr) {
            const QString type = looks.frameworkPreview ? QStringLiteral("framework") : QStringLiteral("normal");
            // Qt does not evaluate property selectors of a style sheet again when a dynamic
            // property changes, hence the repolish. It is limited to a real change of type, since
            // this code runs on each look update.
            if (p.previewButton->property("type").toString() != type) {
                p.previewButton->setProperty("type", type);
                scanpanel::repolish(p.previewButton);
            }
            p.previewButton->setChoose(looks.previewChosen);
        }
        if (p.previewStack != nullptr) {
            p.previewStack->setCurrentIndex(scanpanel::previewStackPage(looks));
        }
        if (p.previewCaption != nullptr) {
            // previewCaptionText() reads m_previewCaption, so the field has to be stored above
            // before the text is fetched.
            p.previewCaption->setText(p.previewCaptionText());
        }
        if (p.startCaption != nullptr) {
            // The start and continue captions share one flag and exclude each other: startShown
            // true shows the first and hides the second.
            p.startCaption->setVisible(looks.startShown);
        }
        if (p.continueCaption != nullptr) {
            p.continueCaption->setVisible(!looks.startShown);
        }
    }

    // Read, edit, write back: the edit works on a full snapshot, so a rule needs to set just the
    // fields it cares about and the others return with the values they had. Anything changed on
    // the widgets inside the edit would be overwritten by the write.
    template <typename Change>
    static void change(ScanPanel& p, Change&& edit)
    {
        ScanLooks looks = read(p);
        edit(looks);
        write(p, looks);
    }
};

QString ScanPanel::previewCaptionText() const
{
    // The caption is kept as a number and translated on request, so it can be set again in another
    // language. An unknown number falls back to the caption for New.
    switch (static_cast<scanpanel::PreviewCaption>(m_previewCaption)) {
    case scanpanel::PreviewCaption::ScanPointCloud:
        return tr("扫描点云");
    case scanpanel::PreviewCaption::Cancel:
        return tr("取消");
    case scanpanel::PreviewCaption::New:
    default:
        return tr("新建");
    }
}

void ScanPanel::setControlHost(ControlHost host)
{
    m_controlHost = std::move(host);
}

void ScanPanel::setDisButtonState()
{
    qInfo() << "ScanPanel::setDisButtonState";
    LooksIo::change(*this, [this](ScanLooks& l) { scanpanel::disconnectedLook(l, workMode); });
    if (startCaption != nullptr) {
        // updateStartButtonLook() leaves the caption alone in single-shot scanning unless
        // scanPattern is 4, so without this line an earlier pause caption could stay on screen.
        startCaption->setText(tr("开始"));
    }
    updateStartButtonLook();
}

void ScanPanel::setUnPreviewState()
{
    qInfo() << "ScanPanel::setUnPreviewState";
    LooksIo::change(*this, [this](ScanLooks& l) { scanpanel::idleLook(l, workMode); });
    ctlSetEnabled(action(nlaction::ACTION_FILE_IMPORT_SCAN_SETTINGS), false);
    updateStartButtonLook();
}

void ScanPanel::setPreviewState()
{
    qInfo() << "ScanPanel::setPreviewState";
    LooksIo::change(*this, [](ScanLooks& l) { scanpanel::previewLook(l); });
    if (startCaption != nullptr) {
        startCaption->setText(tr("开始"));
    }
    ctlSetEnabled(action(nlaction::ACTION_FILE_IMPORT_SCAN_SETTINGS), true);
    const int alignment = getAlignmentData();
    // Alignments 0 and 1 offer both saving and importing scan settings, 2 offers neither. With 2,
    // for example, import is switched on just above and off again here. A value outside 0 to 2
    // leaves import on and save as it was.
    if (alignment >= 0 && alignment <= 2) {
        const bool offered = alignment == 0 || alignment == 1;
        ctlSetEnabled(action(nlaction::ACTION_FILE_SAVE_SCAN_SETTINGS), offered);
        ctlSetEnabled(action(nlaction::ACTION_FILE_IMPORT_SCAN_SETTINGS), offered);
    }
    updateStartButtonLook();
}

void ScanPanel::setNewBtnState(int state)
{
    qInfo() << "NewBtnState: " << state;
    LooksIo::change(*this, [state](ScanLooks& l) { scanpanel::setNewButtonLook(l, state); });
}

void ScanPanel::setScanBtnState(int state)
{
    // Without a connected scanner the request is dropped, so the look set by setDisButtonState()
    // stays in force.
    if (connectState != scandevice::kConnected) {
        return;
    }
    LooksIo::change(*this, [state](ScanLooks& l) { scanpanel::setScanButtonLook(l, state); });
    updateStartButtonLook();
}

void ScanPanel::showStartCaption()
{
    LooksIo::change(*this, [](ScanLooks& l) { scanpanel::showStartCaption(l, true); });
}

void ScanPanel::showContinueCaption()
{
    LooksIo::change(*this, [](ScanLooks& l) { scanpanel::showStartCaption(l, false); });
}

// Picks icons and caption from the kind of scan and from the isChecked property of the start
// button. That property is a copy kept by slotStartScanActionChanged(), so it must be up to date
// before this is called.
void ScanPanel::updateStartButtonLook()
{
    const bool singleShot = isSingleShotActive();
    const QIcon scanOn(QStringLiteral(":/res/icon/button/icon_edit_scan_sel.svg"));
    const QIcon scanOff(QStringLiteral(":/res/icon/button/icon_edit_scan_disable.svg"));
    const QIcon photoOn(QStringLiteral(":/res/icon/button/icon_edit_photo_sel.svg"));
    const QIcon photoOff(QStringLiteral(":/res/icon/button/icon_edit_photo_disable.svg"));
    const bool checked = startButton != nullptr && startButton->property("isChecked").toBool();
    // Pattern 4 uses the scan and pause icons even in single-shot scanning, because there a second
    // press holds the turntable. In the other patterns a single-shot press takes a picture, so the
    // photo icons are shown and the caption is not touched.
    if (scanPattern == 4 || !singleShot) {
        if (startButton != nullptr) {
            if (checked) {
                startButton->setCtrlIcons(QIcon(QStringLiteral(":/res/icon/button/icon_edit_pause_normal.svg")),
                                          QIcon(QStringLiteral(":/res/icon/button/icon_edit_pause_disable.svg")));
            } else {
                startButton->setCtrlIcons(scanOn, scanOff);
            }
        }
        if (startCaption != nullptr) {
            startCaption->setText(checked ? tr("暂停") : tr("开始"));
        }
        if (continueButton != nullptr) {
            continueButton->setCtrlIcons(scanOn, scanOff);
        }
    } else {
        if (startButton != nullptr) {
            startButton->setCtrlIcons(photoOn, photoOff);
        }
        if (continueButton != nullptr) {
            continueButton->setCtrlIcons(photoOn, photoOff);
        }
    }
    // The icon of the current enabled state.
    if (startButton != nullptr) {
        startButton->setEnable(startButton->isEnabled());
    }
    if (continueButton != nullptr) {
        continueButton->setEnable(continueButton->isEnabled());
    }
}

void ScanPanel::expandSettings()
{
    if (expandButton != nullptr) {
        expandButton->setEnabled(true);
        expandButton->setChoose(true);
        expandButton->setToolTip(tr("收起"));
    }
    for (QWidget* w : {static_cast<QWidget*>(settingsBlock), sceneTitleRow, static_cast<QWidget*>(scanSplit)}) {
        if (w != nullptr) {
            w->show();
        }
    }
    // The texture row is shown here for pattern 4 alone; for other patterns its visibility is left
    // as it is.
    if (textureRow != nullptr && scanPattern == 4) {
        textureRow->show();
    }
}

// ---- small helpers ---------------------------------------------------------

int ScanPanel::currentScanState() const
{
    // A driver callback, when set, answers in place of the scan manager. With neither, the state
    // is kStateNone, which callers treat as no scan and no preview.
    if (m_driver.state) {
        return m_driver.state();
    }
    const std::shared_ptr<ScanManager> manager = scanManager();
    return manager ? manager->currentState() : ScanManager::kStateNone;
}

// The callers use step 0 to enter the preview, 1 to start, pause or resume, 2 to end and 3 to
// discard the scan. False means that the switch was refused or that there is no manager, and
// callers then keep or restore their buttons.
bool ScanPanel::switchScanState(int step)
{
    if (m_driver.switchState) {
        return m_driver.switchState(step);
    }
    const std::shared_ptr<ScanManager> manager = scanManager();
    return manager && manager->switchState(step);
}

bool ScanPanel::isSingleShotActive() const
{
    // The null test matters: before the menu entries exist both pointers are null and would
    // compare equal, which would report single-shot scanning.
    return activeScanAction != nullptr && activeScanAction == singleShotEntry;
}

bool ScanPanel::colourScanOn() const
{
    return textureButton != nullptr && textureButton->choose();
}

// Binds Return and Enter to the end action from startPreview() until stopScanOrPreview(), so
// outside that time the keys stay free for other widgets. The early return makes repeated calls
// harmless, and m_endKeysActive must change only here to match the real shortcuts.
void ScanPanel::setEndKeysActive(bool on)
{
    if (endAction == nullptr || on == m_endKeysActive) {
        return;
    }
    QWidget* main = window();
    if (on) {
        endAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
        // The shortcut works through the widget that owns the action, so the action goes to the
        // top window to be reached from outside the panel too. The panel is the fallback when it
        // is its own window; switching off removes it from both.
        if (main != nullptr && main != this) {
            main->addAction(endAction);
        } else {
            addAction(endAction);
        }
    } else {
        endAction->setShortcuts({});
        if (main != nullptr) {
            main->removeAction(endAction);
        }
        removeAction(endAction);
    }
    m_endKeysActive = on;
}

void ScanPanel::setPreviewRowsEnabled(bool on)
{
    setClearPlaneRowEnabled(on);
    setCubeFilterRowEnabled(on);
    for (QWidget* w : {static_cast<QWidget*>(distanceWidget), static_cast<QWidget*>(distanceLabel),
                       static_cast<QWidget*>(distanceHelp)}) {
        if (w != nullptr) {
            w->setEnabled(on);
        }
    }
}

// Sends the three switches the preview depends on. A missing button counts as off and a missing
// slider as ratio 0.
void ScanPanel::setScanParamsForPreview()
{
    const std::shared_ptr<ScanManager> manager = scanManager();
    if (!manager) {
        return;
    }
    manager->setScanParam(QStringLiteral("scan_texture"), colourScanOn() ? QStringLiteral("1") : QStringLiteral("0"),
                          0x40000, 0);
    const bool clearPlane = clearPlaneButton != nullptr && clearPlaneButton->choose();
    manager->setScanParam(QStringLiteral("clip_plane"), clearPlane ? QStringLiteral("1") : QStringLiteral("0"), 0x40000,
                          0);
    const double ratio = planeRatioSlider != nullptr ? planeRatioSlider->value() : 0.0;
    // The ratio goes out with at most six significant digits and a point as decimal sign, whatever
    // the locale: 12.3456789 becomes 12.3457.
    manager->setScanParam(QStringLiteral("clip_plane_ratio"), QString::number(ratio, 'g', 6), 0x40000, 0);
}

// With a notice callback set, the text goes there and closeButton has no effect. Otherwise a modal
// dialog runs its own event loop, so panel state can change before this returns, and callers
// should have finished their state changes first.
void ScanPanel::showNotice(int iconType, const QString& title, const QString& text, bool closeButton)
{
    if (m_controlHost.notice) {
        m_controlHost.notice(iconType, title, text);
        return;
    }
    CommonDialog dialog(0, iconType, title, text, QString(), tr("确定"), QString(), window());
    dialog.setCloseBtnVisible(closeButton);
    dialog.exec();
}

void ScanPanel::pressStartButton()
{
    // Acts like a user's click, so a hidden or disabled button swallows it. isHidden() is asked
    // instead of !isVisible(), because the latter would also refuse when just a parent widget is
    // not showing.
    if (startButton != nullptr && !startButton->isHidden() && startButton->isEnabled()) {
        emit startButton->sigCtrlBtnClicked();
    }
}

// ---- preview -----------------------------------------------------------------

void ScanPanel::startPreview()
{
    setEndKeysActive(true);
    for (QWidget* w : {static_cast<QWidget*>(accuracyCombo), static_cast<QWidget*>(objectCombo)}) {
        if (w != nullptr) {
            w->setEnabled(true);
        }
    }
    if (workFrame != nullptr) {
        if (NaloRenderer* renderer = workFrame->currentRenderer()) {
            renderer->active(false);
        }
        workFrame->setGridVisible(false);
    }
    const qint64 freeBytes = scandevice::freeDiskBytes(diskCheckFolder());
    // A negative result gives no warning. Exactly 5368709120 bytes do not warn, one byte less
    // does. The warning informs and does not stop the preview.
    if (freeBytes >= 0 && freeBytes < kCtlPreviewWarnFreeBytes) {
        showNotice(1, tr("可用空间有限"),
                   tr("当前磁盘可用空间有限，可能影响新建数据保存，请先清理磁盘空间或更换保存路径"), false);
    }

    setNewBtnState(4);
    previewActive = true;
    // The caption is the frame rate from now on: "-- fps" until the first
    // rate is measured, not the connection text for the first seconds.
    updateConnectTip();
    setPreviewState();
    setPreviewRowsEnabled(true);

    switchScanState(0);

    const std::shared_ptr<ScanManager> manager = scanManager();
    // Setting changes made while no preview ran are applied now, after the switch to the preview.
    // The three low bits map to the three arguments from high to low: 0x5 gives true, false, true.
    // A continued scan skips this, since goOnScan() restores and applies its settings.
    if (manager && !manager->m_goOnScan.load()) {
        const std::uint8_t bits = pendingSettingChanges;
        applyScanSettings((bits & 0x4) != 0, (bits & 0x2) != 0, (bits & 0x1) != 0);
    }
    setScanParamsForPreview();
    if (manager) {
        manager->setPreviewInterval(scanpanel::previewValue(deviceType));
    }
    emit sigShowEnPreviewtGuide();
    if (m_controlHost.scanNoneStateChanged) {
        m_controlHost.scanNoneStateChanged(false);
    }
    // With alignment 2 the texture switch is usable only when registState is 3; for other
    // alignments it is left alone.
    if (getAlignmentData() == 2) {
        setTextureEnabled(registState == 3);
    }
}

void ScanPanel::slotPreviewBtnClicked()
{
    slotPreviewActionTriggered();
}

// Has two paths. In global marker mode it does not start a preview itself but switches to scanning
// on the current library, and needs at least one sub-project there. In other modes it corrects the
// alignment if the pattern does not allow it and calls startPreview().
void ScanPanel::slotPreviewActionTriggered()
{
    if (workMode == NaloFrame::WORK_MODE_GLOBAL_MARKER) {
        NaloProjectManager* library = nullptr;
        if (const std::shared_ptr<ScanManager> manager = scanManager()) {
            library = manager->globalMarkerProjectManager();
        }
        if (library == nullptr || library->subProjectCount() == 0) {
            return;
        }
        // Set before the scan action fires, because a preview started by that action reads
        // registState in startPreview() to decide on the texture switch.
        registState = 3;
        QString name;
        if (NaloDocument* document = library->currentDocument()) {
            name = document->name();
        }
        NlToast::showToast(tr("基于%1框架点扫描点云中").arg(name), window(), 4, 2000);
        if (QAction* scanItem = action(nlaction::ACTION_FUNC_SCAN)) {
            scanItem->activate(QAction::Trigger);
        }
        return;
    }
    const int alignment = getAlignmentData();
    const int fallback = scanpanel::previewAlignment(alignment, scanPattern);
    if (fallback != alignment) {
        selectAlignmentData(fallback);
    }
    startPreview();
}

void ScanPanel::slotPreviewActionChanged()
{
    QAction* a = action(nlaction::ACTION_SCAN_PREVIEW);
    if (a == nullptr || previewButton == nullptr) {
        return;
    }
    if (a->isVisible() && previewStack != nullptr) {
        previewStack->setCurrentIndex(0);
    }
    bool enabled = a->isEnabled();
    if (workMode == NaloFrame::WORK_MODE_GLOBAL_MARKER) {
        const std::shared_ptr<ScanManager> manager = scanManager();
        NaloProjectManager* library = manager ? manager->globalMarkerProjectManager() : nullptr;
        // In global marker mode an enabled action is not enough: with an empty library the button
        // stays disabled, matching the early return in slotPreviewActionTriggered().
        enabled = enabled && library != nullptr && library->subProjectCount() > 0;
    }
    previewButton->setEnabled(enabled);
    previewButton->setChoose(a->isChecked());
}

// ---- start, pause, resume ------------------------------------------------------

void ScanPanel::slotStartScanBtnClicked()
{
    // The button goes through the action instead of calling the slot, so that the action's checked
    // state toggles and a click behaves the same as a trigger from elsewhere.
    if (QAction* start = action(nlaction::ACTION_SCAN_START)) {
        start->activate(QAction::Trigger);
    }
}

// One slot serves start, pause and resume, since step 1 moves between these states. Each early
// exit has to put the checked state back by hand, because the press has already toggled it.
void ScanPanel::slotStartScanActionTriggered()
{
    QAction* start = action(nlaction::ACTION_SCAN_START);
    const int state = currentScanState();
    // The checked state before the press: the press toggled it.
    const auto restoreChecked = [start, this] { ctlSetChecked(start, currentScanState() == ScanManager::kStateScanning); };

    // A missing turntable callback counts as not connected, so pattern 4 cannot start without one.
    if (scanPattern == 4 && !(m_controlHost.turntableConnected && m_controlHost.turntableConnected())) {
        restoreChecked();
        showNotice(3, tr("提示"),
                   tr("检测到您的转台未连接，转台+普通物体（Auto）需要转台连接成功后使用，请前往配件 - 连接转台后重"),
                   true);
        return;
    }
    // Point spacing is fixed from here on; slotEndScanActionTriggered() and
    // slotCancelActionTriggered() release it.
    if (pointSpacingHolder != nullptr) {
        pointSpacingHolder->setEnabled(false);
    }
    const std::shared_ptr<ScanManager> manager = scanManager();
    const bool singleShot = isSingleShotActive();
    // The scan manager has to know the kind before the state switch below, so this comes first and
    // is repeated on each press.
    if (manager) {
        manager->setStateOption(singleShot);
    }
    // A single-shot press normally asks for a shot. slotUndo() raises singleShotPauseRequest to
    // skip this block, because a running single-shot scan would otherwise return from it and never
    // reach the switch that pauses.
    if (singleShot && !singleShotPauseRequest) {
        if (manager && scanPattern == 4) {
            // The automatic turntable scan: the scan manager starts the
            // turntable's steps (a shot after each turn) or, pressed again,
            // holds and resumes the turning.
            manager->toggleTurntableScan(true);
        } else if (manager) {
            if (const std::shared_ptr<ScanStateBase> scanning = manager->state(ScanManager::kStateScanning)) {
                scanning->setShotNum(1);
            }
        }
        if (state == ScanManager::kStateScanning) {
            // Each press while scanning takes one more shot.
            restoreChecked();
            return;
        }
    }
    // The power check belongs to a new scan leaving the preview; resuming from a pause or
    // continuing an earlier scan does not repeat it.
    if (state == ScanManager::kStatePreview && manager && !manager->m_goOnScan.load()) {
        manager->checkPowerPlugged();
    }
    if (!switchScanState(1)) {
        restoreChecked();
        return;
    }
    // The kind is noted only when the press ended in scanning, so a pause adds nothing. The flags
    // add up: a scan that used both kinds has both set when recordScanKinds() reads them.
    if (currentScanState() == ScanManager::kStateScanning) {
        (singleShot ? usedSingleShotScan : usedContinuousScan) = true;
    }
    if (manager) {
        if (NaloProjectManager* projects = manager->currentProjectManager()) {
            if (const std::shared_ptr<nl::NaloProject> project = projects->project()) {
                project->saveScanScene();
            }
        }
    }
    // The button's property mirrors the action and is preferred; the action itself is asked only
    // when there is no button.
    const bool checked = startButton != nullptr ? startButton->property("isChecked").toBool()
                                                : (start != nullptr && start->isChecked());
    LooksIo::change(*this, [checked](ScanLooks& l) { scanpanel::scanningLook(l, checked); });
    previewActive = true;
    setSettingsEnabled(false);
    qInfo() << "startTimer";
    startDiskSpaceCheck();
}

void ScanPanel::slotStartScanActionChanged()
{
    QAction* a = action(nlaction::ACTION_SCAN_START);
    if (a == nullptr) {
        return;
    }
    const bool turntable = m_controlHost.turntableConnected && m_controlHost.turntableConnected();
    if (scanPattern == 4 && a->isChecked() && !turntable) {
        a->setChecked(false); // emits changed again, which mirrors the rest
        return;
    }
    if (startButton != nullptr) {
        // The property must be copied before updateStartButtonLook(), which chooses the start or
        // pause icon from it.
        startButton->setProperty("isChecked", a->isChecked());
    }
    updateStartButtonLook();
    if (startButton != nullptr) {
        startButton->setVisible(a->isVisible());
        startButton->setEnable(a->isEnabled());
    }
}

// ---- continue ----------------------------------------------------------------

void ScanPanel::slotContinueScanBtnClicked()
{
    if (QAction* resume = action(nlaction::ACTION_SCAN_CONTINUE)) {
        resume->activate(QAction::Trigger);
    }
}

void ScanPanel::slotContinueScanActionTriggered()
{
    emit sigContinueScan();
}

void ScanPanel::slotContinueScanActionChanged()
{
    updateStartButtonLook();
    QAction* a = action(nlaction::ACTION_SCAN_CONTINUE);
    if (a == nullptr || continueButton == nullptr) {
        return;
    }
    continueButton->setVisible(a->isVisible());
    // The button can stay disabled while its action is enabled, because the colour switch and the
    // scan pattern also have a say.
    continueButton->setEnable(scanpanel::continueButtonEnabled(a->isEnabled(), colourScanOn(), scanPattern));
}

// Remembers the colour display and texture before the restore changes them; abandonContinueScan()
// and stopScanOrPreview() put them back. Setting continueScanPending first also stops
// slotModelChanged() from changing the captions meanwhile.
void ScanPanel::slotGoOnScan(ScanSubProjectPtr subProject)
{
    if (!subProject) {
        return;
    }
    continueScanPending = true;
    savedColorDisplay = m_controlHost.colourDisplay && m_controlHost.colourDisplay();
    savedTexture = colourScanOn();
    goOnScan(std::move(subProject));
}

// The task writes into failure on this stack frame, so runContinueScanRestoreTask() must not
// return before the task has finished.
void ScanPanel::goOnScan(ScanSubProjectPtr subProject)
{
    QString failure;
    const bool restored =
        runContinueScanRestoreTask([this, subProject, &failure] { return restoreScanSettings(subProject, &failure); });
    if (!restored) {
        qWarning() << "ScanPanel::goOnScan: restore failed:" << failure;
        // Everything is rolled back before the notice, since the dialog runs an event loop and
        // other slots may act on the panel while it is open.
        abandonContinueScan();
        showNotice(2, tr("提示"), failure.isEmpty() ? tr("无法恢复该扫描的扫描设置") : failure, true);
        return;
    }
    applyScanSettings(true, true, true);
}

// Undoes what slotGoOnScan() set up. The signal comes last so that its receivers find the pending
// flag cleared and the old texture and caption in place.
void ScanPanel::abandonContinueScan()
{
    continueScanPending = false;
    if (const std::shared_ptr<ScanManager> manager = scanManager()) {
        manager->m_goOnScan.store(false);
    }
    setTexture(savedColorDisplay, savedTexture);
    showStartCaption();
    emit sigCancelContinueScan();
}

void ScanPanel::slotModelChanged(std::shared_ptr<nl::ProjectNode> node)
{
    if (connectState != scandevice::kConnected) {
        return;
    }
    bool offered = false;
    const std::shared_ptr<ScanManager> manager = scanManager();
    NaloProjectManager* projects = manager ? manager->currentProjectManager() : nullptr;
    if (node && projects != nullptr) {
        if (auto* scan = dynamic_cast<ScanDocument*>(projects->findDocument(node))) {
            offered = scanpanel::continueOffered(node->type(), scan->scanMode(), scan->hasOriginPointCloud(),
                                                 scan->isColorModel(), scanPattern);
        }
    }
    // While a continued scan is pending, selecting another model must not change which caption is
    // shown.
    if (continueScanPending) {
        return;
    }
    if (offered) {
        showContinueCaption();
        ctlSetEnabled(action(nlaction::ACTION_SCAN_CONTINUE), true);
    } else {
        // A null node, an unknown document or one that is not a scan ends here too, because
        // offered then stays false.
        showStartCaption();
    }
}

// ---- end -----------------------------------------------------------------------

void ScanPanel::slotEndScanBtnClicked()
{
    if (QAction* end = action(nlaction::ACTION_SCAN_END)) {
        end->activate(QAction::Trigger);
    }
}

void ScanPanel::slotEndScanActionTriggered()
{
    qInfo() << "slotEndScanActionTriggered start.";
    // Has to come before stopScanOrPreview(), which overwrites registState with 1 or 3.
    if (registState == 2) {
        if (QAction* library = action(nlaction::ACTION_FUNC_GLOBAL_MARKERS)) {
            library->activate(QAction::Trigger);
        }
    }
    if (pointSpacingHolder != nullptr) {
        pointSpacingHolder->setEnabled(true);
    }
    stopScanOrPreview();
    // Both flags are false when only a preview ran, so ending a preview writes nothing to a
    // sub-project.
    if (usedContinuousScan || usedSingleShotScan) {
        recordScanKinds();
    }
    qInfo() << "slotEndScanActionTriggered end.";
    if (workFrame != nullptr) {
        emit workFrame->sigRenderChanged(ModelData::PreviewCache);
    }
    expandSettings();
    refreshSettingsVisibility();
    emit sigUpdateScanSettingsUI();
}

void ScanPanel::slotEndScanActionChanged()
{
    QAction* a = action(nlaction::ACTION_SCAN_END);
    if (a == nullptr || endButton == nullptr) {
        return;
    }
    endButton->setEnabled(a->isEnabled());
    endButton->setChoose(a->isChecked());
}

// Shared by ending and by cancelling a preview. It first turns the panel to its idle look and then
// switches the scan state, so callers that need continueScanPending or registState must copy or
// use them before the call.
void ScanPanel::stopScanOrPreview()
{
    setEndKeysActive(false);
    if (m_controlHost.scanNoneStateChanged) {
        m_controlHost.scanNoneStateChanged(true);
    }
    qInfo() << "killTimer";
    stopDiskSpaceCheck();
    ctlSetChecked(action(nlaction::ACTION_SCAN_END), false);
    previewActive = false;
    updateConnectTip();
    setUnPreviewState();
    expandSettings();
    // Read before the switch to step 2, which leaves the preview. A continued scan that was only
    // previewed gets its old texture and the continue caption back; this follows
    // setUnPreviewState(), whose look could otherwise replace the caption.
    const int state = currentScanState();
    if (continueScanPending && state == ScanManager::kStatePreview) {
        setTexture(savedColorDisplay, savedTexture);
        showContinueCaption();
    }
    continueScanPending = false;
    // The settings are unlocked only if the scan really ended; after a refused switch they stay
    // locked.
    if (switchScanState(2)) {
        setSettingsEnabled(true);
        setPreviewRowsEnabled(false);
    }
    if (verticalScrollBar() != nullptr) {
        verticalScrollBar()->setValue(0);
    }
    if (workFrame != nullptr) {
        workFrame->setGridVisible(m_controlHost.gridVisible && m_controlHost.gridVisible());
    }
    registState = workMode == NaloFrame::WORK_MODE_GLOBAL_MARKER ? 3 : 1;
}

void ScanPanel::endScanAfterDisconnect()
{
    if (scanpanel::scanRunning(currentScanState())) {
        slotEndScanActionTriggered();
    }
}

// Merges the kinds used by this scan into the number already stored, so a continued scan keeps its
// earlier kinds.
void ScanPanel::recordScanKinds()
{
    if (const ScanSubProjectPtr sub = ScanManager::currentScanSubProject()) {
        std::string text;
        // A failed read, an empty text or one that is not a number all give 0, while " 2 " is
        // trimmed and gives 2.
        const int stored = sub->getProperty(nl::PropertyId::SourceType, text) == 0
                               ? QString::fromStdString(text).trimmed().toInt()
                               : 0;
        const int value = scanpanel::recordedScanKinds(stored, usedContinuousScan, usedSingleShotScan);
        // The property is written when the number changed or nothing was stored yet, so 0 becomes
        // an explicit value too. The save below runs either way.
        if (value != stored || text.empty()) {
            sub->setProperty(nl::PropertyId::SourceType, std::to_string(value));
        }
        if (const int code = sub->save(); code != 0) {
            qWarning() << "ScanPanel::recordScanKinds: saving the scan failed:" << code;
        }
    }
    // Cleared even without a sub-project or after a failed save, so that the kinds do not carry
    // over to the next scan.
    usedContinuousScan = false;
    usedSingleShotScan = false;
}

// ---- cancel --------------------------------------------------------------------

void ScanPanel::slotCancelBtnClicked()
{
    if (QAction* cancel = action(nlaction::ACTION_SCAN_CANCEL)) {
        cancel->activate(QAction::Trigger);
    }
}

// Returns true when the cancel may go ahead, at once if no question is needed. For a continued
// scan the frame count it began with is passed along; for a new scan that count is 0.
bool ScanPanel::confirmScanCancel(int state)
{
    const std::shared_ptr<ScanManager> manager = scanManager();
    const int atStart = manager && manager->m_goOnScan.load() ? manager->m_savedFrameCount.load() : 0;
    if (!scanpanel::cancelAsksFirst(state, m_framesReported, atStart)) {
        return true;
    }
    // The scan holds still while the question is open: a running scan is
    // paused (the engine takes no frames) and goes on where it stood unless
    // the user confirms.
    const bool heldStill = state == ScanManager::kStateScanning && switchScanState(1);
    CommonDialog dialog(1, 3, tr("取消扫描"), tr("点击“确定”取消扫描并删除本次扫描的数据，删除后不可恢复"), QString(),
                        tr("确定"), tr("取消"), window());
    dialog.setWindowFlag(Qt::Window);
    dialog.exec();
    // The scan may have ended meanwhile (the scanner went away): then there
    // is nothing left to cancel or to resume.
    const int now = currentScanState();
    // Anything but the confirm button counts as no. The scan resumes only if this method paused it
    // and it is still paused, so a scan the user had paused before stays paused.
    if (dialog.clickResult != 1) {
        if (heldStill && now == ScanManager::kStatePause) {
            switchScanState(1);
        }
        return false;
    }
    return now == ScanManager::kStateScanning || now == ScanManager::kStatePause;
}

void ScanPanel::slotCancelActionTriggered()
{
    QAction* cancel = action(nlaction::ACTION_SCAN_CANCEL);
    if (!confirmScanCancel(currentScanState())) {
        // The scan goes on as it was; the press left the action checked.
        ctlSetChecked(cancel, false);
        return;
    }
    usedContinuousScan = false;
    usedSingleShotScan = false;
    if (pointSpacingHolder != nullptr) {
        pointSpacingHolder->setEnabled(true);
    }
    // Copied now because stopScanOrPreview() clears continueScanPending, and the signal below
    // still depends on it.
    const bool continued = continueScanPending;
    // Read again after the question, which may have paused the scan. It is still scanning here
    // only when no question was asked.
    const int state = currentScanState();
    if (state == ScanManager::kStatePreview) {
        if (registState == 2) {
            if (QAction* library = action(nlaction::ACTION_FUNC_GLOBAL_MARKERS)) {
                library->activate(QAction::Trigger);
            }
        }
        stopScanOrPreview();
        if (continued) {
            emit sigCancelContinueScan();
        }
        return;
    }
    const bool cancelEnabled = cancel != nullptr && cancel->isEnabled();
    ctlSetEnabled(cancel, false);
    // A running scan is paused first, so that the discard in step 3 starts from a scan that takes
    // no more frames.
    if (state == ScanManager::kStateScanning) {
        switchScanState(1);
    }
    if (!switchScanState(3)) {
        // Nothing to discard: the buttons stay as they were.
        ctlSetChecked(cancel, false);
        ctlSetEnabled(cancel, cancelEnabled);
        return;
    }
    QAction* end = action(nlaction::ACTION_SCAN_END);
    ctlSetChecked(end, false);
    ctlSetEnabled(end, false);
    const std::shared_ptr<ScanManager> manager = scanManager();
    if (continued) {
        if (manager) {
            // A continued scan goes back to the preview of the same scan, so m_goOnScan stays
            // true. m_goOnScanCancel is true just during the switch to the preview, to tell it
            // apart from an ordinary start, and must be cleared again right after.
            manager->m_goOnScan.store(true);
            manager->m_goOnScanCancel.store(true);
        }
        switchScanState(0);
        if (manager) {
            manager->m_goOnScanCancel.store(false);
        }
        setPreviewState();
        setNewBtnState(4);
        if (pointSpacingHolder != nullptr) {
            // Point spacing was released above, but a continued scan has to keep the spacing it
            // began with, so it is locked again.
            pointSpacingHolder->setEnabled(false);
        }
        emit sigCancelContinueScan();
        return;
    }
    switchScanState(0);
    setPreviewState();
    setNewBtnState(4);
    previewActive = true;
    setPreviewRowsEnabled(true);
    // Sent after the switch to the preview, in the same order as in startPreview().
    setScanParamsForPreview();
    setSettingsEnabled(true);
    expandSettings();
    refreshSettingsVisibility();
    emit sigUpdateScanSettingsUI();
}

void ScanPanel::slotCancelActionChanged()
{
    QAction* a = action(nlaction::ACTION_SCAN_CANCEL);
    if (a == nullptr || cancelButton == nullptr) {
        return;
    }
    // The counterpart of slotPreviewActionChanged(), which turns to page 0: a visible cancel
    // action brings page 1 to the front.
    if (a->isVisible() && previewStack != nullptr) {
        previewStack->setCurrentIndex(1);
    }
    cancelButton->setEnabled(a->isEnabled());
    cancelButton->setChoose(a->isChecked());
}

// ---- scan kinds ------------------------------------------------------------------

void ScanPanel::slotScanBtnArrowClicked(QPoint globalPos)
{
    if (scanMenu != nullptr) {
        disconnect(scanMenu, &QMenu::triggered, this, &ScanPanel::slotScanMenuTriggered);
        // Deleted now, not later: an entry's widget shows in one menu at a
        // time and is handed back only when its menu is gone, so a menu
        // still alive would leave the new one empty.
        delete scanMenu;
        scanMenu = nullptr;
    }
    initScanMenu();
    if (scanMenu != nullptr) {
        // The menu is centred under the given point: at x 500 and a width of 120 its left edge is
        // at 440. sizeHint() is used because the menu has no final size before it is shown.
        scanMenu->exec(QPoint(globalPos.x() - scanMenu->sizeHint().width() / 2, globalPos.y()));
    }
}

void ScanPanel::slotScanMenuTriggered(QAction* chosen)
{
    // Choosing the active kind does nothing. As there are just two kinds, the switch action needs
    // no argument and simply changes to the other one.
    if (chosen == nullptr || chosen == activeScanAction) {
        return;
    }
    if (QAction* kindSwitch = action(nlaction::ACTION_SCAN_SWITCH)) {
        kindSwitch->trigger();
    }
}

// Swaps the two kinds and carries the running state across. switchWasScanning is renewed only when
// leaving continuous scanning, so switching back from single-shot still knows whether continuous
// scanning ran before and should go on.
void ScanPanel::slotScanSwitchActionTriggered()
{
    if (activeScanAction == nullptr ||
        (activeScanAction != continuousEntry && activeScanAction != singleShotEntry)) {
        return;
    }
    if (activeScanAction == continuousEntry) {
        switchWasScanning = currentScanState() == ScanManager::kStateScanning;
        if (switchWasScanning) {
            if (QAction* start = action(nlaction::ACTION_SCAN_START)) {
                start->activate(QAction::Trigger); // pauses
            }
        }
    }
    // Must change before pressStartButton() below, since the start slot asks isSingleShotActive()
    // to decide between taking a shot and pausing.
    activeScanAction = activeScanAction == continuousEntry ? static_cast<QAction*>(singleShotEntry)
                                                           : static_cast<QAction*>(continuousEntry);
    const int state = currentScanState();
    // Leaving a running continuous scan pauses it above, and the press resumes it as single-shot.
    // Switching back while still scanning only changes the manager's option, so the scan goes on
    // without a stop. If continuous scanning was paused when left and shots were taken since, the
    // press below pauses again.
    if (switchWasScanning) {
        if (state == ScanManager::kStateScanning) {
            if (const std::shared_ptr<ScanManager> manager = scanManager()) {
                manager->setStateOption(false);
            }
        } else {
            pressStartButton(); // resumes in the new kind
        }
    } else if (state == ScanManager::kStateScanning) {
        pressStartButton(); // pauses
    }
    ctlSetChecked(action(nlaction::ACTION_SCAN_START), switchWasScanning);
    updateStartButtonLook();
}

void ScanPanel::slotUndo()
{
    if (!isSingleShotActive() || currentScanState() != ScanManager::kStateScanning) {
        return;
    }
    // The flag is raised just around the call: activate() runs directly connected slots before it
    // returns, so the start slot sees the flag and later presses do not.
    singleShotPauseRequest = true;
    if (QAction* start = action(nlaction::ACTION_SCAN_START)) {
        start->activate(QAction::Trigger);
    }
    singleShotPauseRequest = false;
}

// ---- keys ------------------------------------------------------------------------

void ScanPanel::slotScannerKeyStatusChanged()
{
    if (QAction* start = action(nlaction::ACTION_SCAN_START)) {
        start->activate(QAction::Trigger);
    }
    // Asked after the press, so the tip names the state the key led to. Single-shot presses give
    // no tip, since they take a shot and do not toggle.
    if (!isSingleShotActive()) {
        const bool checked = startButton != nullptr && startButton->property("isChecked").toBool();
        emit sigKeyScanStatusTip(checked ? tr("开始扫描") : tr("暂停扫描"));
    }
}

void ScanPanel::slotPartBtnClicked(const char key)
{
    switch (key) {
    case 0:
        // The accessory key follows the button's enabled state, so it cannot start a scan while
        // the panel does not offer one.
        if (startButton != nullptr && startButton->isEnabled()) {
            if (QAction* start = action(nlaction::ACTION_SCAN_START)) {
                start->activate(QAction::Trigger);
            }
        }
        break;
    case 1:
    case 2:
        // The stabiliser's smart tracking follows the depth data; its
        // switch belongs to the stabiliser.
        setStabilizerTrackingEnabled(key == 1);
        if (m_controlHost.showResult) {
            m_controlHost.showResult(key == 1 ? tr("智能跟踪模式开启") : tr("智能跟踪模式关闭"));
        }
        break;
    default:
        break;
    }
}

void ScanPanel::slotCameraSceneSwitchBtnClicked()
{
    // Reacts to a running scan alone, so this can never start or resume one. The press pauses a
    // continuous scan.
    if (currentScanState() != ScanManager::kStateScanning) {
        return;
    }
    if (QAction* start = action(nlaction::ACTION_SCAN_START)) {
        start->activate(QAction::Trigger);
    }
}

void ScanPanel::slotCamStab()
{
    if (cubeFilterButton != nullptr && cubeFilterButton->choose() && workFrame != nullptr) {
        if (IViewContainer* view = workFrame->mainView()) {
            view->setCubeFilterVisible(true);
        }
    }
}

// ---- work modes --------------------------------------------------------------------

void ScanPanel::slotWorkModeChanging(NaloFrame::WorkMode mode, NaloFrame::WorkMode)
{
    // Leaving scan mode is handled before the change, and entering it after the change in
    // slotWorkModeChanged().
    if (mode == NaloFrame::WORK_MODE_SCAN) {
        exit();
    }
}

void ScanPanel::slotWorkModeChanged(NaloFrame::WorkMode, NaloFrame::WorkMode mode)
{
    // Stored before anything else, because the looks, the preview slot and stopScanOrPreview() all
    // decide by workMode.
    workMode = mode;
    const std::shared_ptr<ScanManager> manager = scanManager();
    const bool connected = connectState == scandevice::kConnected;
    if (mode == NaloFrame::WORK_MODE_SCAN) {
        enter();
        setNewBtnState(connected ? 0 : 1);
        setScanBtnState(connected ? 0 : 1);
        const bool continuing = manager && manager->m_goOnScan.load();
        if (connected) {
            NaloProjectManager* projects = manager ? manager->workProjectManager() : nullptr;
            // An empty project starts the preview in any state. With sub-projects it starts only
            // from kStateNone, and not for a continued scan.
            const bool projectEmpty = projects == nullptr || !projects->project() || projects->subProjectCount() == 0;
            if (projectEmpty) {
                startPreview();
            } else if (currentScanState() == ScanManager::kStateNone && !continuing) {
                QAction* preview = action(nlaction::ACTION_SCAN_PREVIEW);
                const bool wasEnabled = preview == nullptr || preview->isEnabled();
                // The preview action is enabled for the start and disabled again if it was
                // disabled before. A missing action counts as enabled, so nothing has to be put
                // back.
                ctlSetEnabled(preview, true);
                startPreview();
                if (!wasEnabled) {
                    ctlSetEnabled(preview, false);
                }
            }
        }
        if (!continuing) {
            scheduleWorkModeFollowUp();
        }
    } else if (mode == NaloFrame::WORK_MODE_GLOBAL_MARKER) {
        enter();
        applyGlobalMarkerPreset();
    }
}
