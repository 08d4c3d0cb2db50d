// The scan panel's settings block: the entries offered for the connected
// scanner, each choice written into the open project's scan scene, the
// pattern change behind a waiting dialog, colour, plane ratio, distance
// limits, the gray factor, the scene loaded on connection, an imported
// settings record, and the restore of a scan sub-project's settings before
// scanning on into it.

#include "ScanPanel.h"

#include "AdjustWidgetSet.h"
#include "CameraManager.h"
#include "ComboBoxButton.h"
#include "MainActionIds.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NlComboBox.h"
#include "NlMessageBox.h"
#include "NlTipButton.h"
#include "NlToast.h"
#include "ScanDocument.h"
#include "ScanManager.h"
#include "ScanPanelLook.h"
#include "ScanPanelRules.h"
#include "ScanSceneRecord.h"
#include "ScanSettingRestore.h"
#include "ScanSettingRules.h"
#include "ScanSubProject.h"
#include "SwitchButton.h"
#include "UtilModel.h"
#include "WidgetProcess.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QThread>

namespace {

// The item data of the alignment entry whose depth stream runs (a property
// of the alignment combo), to go back to when the scanner refuses a new one.
constexpr const char* kRunningEntryProperty = "runningEntry";

// The scanner refused the stream of a new setting; the previous one runs.
void reportRefusedStreamSwitch(QWidget* parent)
{
    NlMessageBox::warning(parent, QCoreApplication::translate("ScanPanel", "扫描设置"),
                          QCoreApplication::translate("ScanPanel", "扫描仪无法切换到所选设置，已恢复之前的设置。"));
}

// Runs work on the object's thread: at once when already there, else
// handed over and waited for (the GUI thread is then in a dialog's loop).
void onGuiThread(QObject* context, const std::function<void()>& work)
{
    // The check is needed: a blocking call queued to the thread it comes from would wait for
    // itself forever. From another thread the call returns only after work has run, so work may
    // capture the caller's locals by reference; the context's thread must be running an event loop
    // for that.
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}

// Gives fallback for a missing combo, for no selection and for item data that is not an integer.
// With the default, -1 thus stands for no choice.
int comboData(const nl::NlComboBox* combo, int fallback = -1)
{
    if (combo == nullptr || combo->currentIndex() < 0) {
        return fallback;
    }
    bool ok = false;
    const int value = combo->currentData().toInt(&ok);
    return ok ? value : fallback;
}

// Refills a combo with entries (item data, text) and selects index with its
// signals blocked; the selected entry carries the mark.
void refill(nl::NlComboBox* combo, const QVector<int>& items, const std::function<QString(int)>& text, int index)
{
    if (combo == nullptr) {
        return;
    }
    // clear and the first added item change the current index. Without the blocker the change
    // slots would run on a half-filled list and store its values.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (int value : items) {
        combo->addItemWithMark(text(value), value);
    }
    combo->setCurrentIndex(index);
    // The blocked signal cannot reach this slot, so it is called by hand to mark the selected
    // entry.
    combo->slotCurrentIndexChanged(combo->currentIndex());
}

} // namespace

// ---- scan type ----

void ScanPanel::setScanTypeAccess(std::function<int()> get, std::function<void(int)> set)
{
    // Both functions belong together: scanType reads through get, while restoreScanSettings writes
    // through set or, without it, into m_scanTypeLocal. With get alone, a restored type would go
    // where scanType does not look.
    m_scanTypeGet = std::move(get);
    m_scanTypeSet = std::move(set);
}

int ScanPanel::scanType() const
{
    return m_scanTypeGet ? m_scanTypeGet() : m_scanTypeLocal;
}

// ---- small services ----

int ScanPanel::connectedModelIndex() const
{
    return util::modelIndexFromSerial(connectedSerial().toStdString());
}

// Gives -1 both without a camera and when the query fails, each with a warning in the log, so
// rebuildObjectEntries asks only for kFarNearModel.
int ScanPanel::farNearState() const
{
    CameraManager* camera = cameraManager();
    int state = -1;
    if (camera == nullptr || !camera->getFarNearStatus(&state)) {
        qWarning() << "Failed to obtain camera far and near status";
        return -1;
    }
    return state;
}

// Writes the values into the open project's scan scene, on the panel's thread and finished on
// return. onlyWhenWriteEnabled is for changes that also come from filling the controls: while
// loadSceneFromProject selects the stored choices, those writes are dropped. Colour and distance
// changes pass false and are not held back. Without an open project nothing is written.
void ScanPanel::storeSceneValues(const QVariantMap& values, bool onlyWhenWriteEnabled)
{
    if (onlyWhenWriteEnabled && !sceneWriteEnabled) {
        return;
    }
    onGuiThread(this, [this, &values] {
        auto scan = scanManager();
        NaloProjectManager* projects = scan ? scan->currentProjectManager() : nullptr;
        std::shared_ptr<nl::NaloProject> project = projects ? projects->project() : nullptr;
        if (!project) {
            return;
        }
        std::vector<std::pair<std::string, std::string>> texts;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // A bool goes through sceneBool, anything else through toInt and sceneInt. A text that
            // is no number would thus be stored as 0.
            const bool isBool = it.value().type() == QVariant::Bool;
            texts.emplace_back(it.key().toStdString(), isBool ? scansettings::sceneBool(it.value().toBool())
                                                              : scansettings::sceneInt(it.value().toInt()));
        }
        const int result = scansettings::storeScene(project.get(), texts);
        if (result != 0) {
            qWarning() << "ScanPanel: scan scene not saved, code" << Qt::hex << result;
        }
    });
}

void ScanPanel::setPointSpacingForObject(int object)
{
    if (pointSpacingSlider == nullptr) {
        return;
    }
    pointSpacingSlider->setLowerLimit(scansettings::kPointSpacingMinimum);
    pointSpacingSlider->setValue(scansettings::pointSpacingFor(object));
}

void ScanPanel::selectComboData(nl::NlComboBox* combo, int data)
{
    if (combo == nullptr) {
        return;
    }
    // A value that is not listed leaves the selection alone, and one already selected changes
    // nothing, so the change slot does not run again for it.
    const int index = combo->findData(data);
    if (index >= 0 && index != combo->currentIndex()) {
        combo->setCurrentIndexIfAllowed(index);
    }
}

void ScanPanel::selectAccuracyData(int data)
{
    selectComboData(accuracyCombo, data);
}

void ScanPanel::selectAlignmentData(int data)
{
    selectComboData(alignmentCombo, data);
}

void ScanPanel::selectObjectData(int data)
{
    selectComboData(objectCombo, data);
}

// ---- the entries offered ----

void ScanPanel::rebuildPatternEntries()
{
    QVector<int> listed;
    if (CameraManager* camera = cameraManager()) {
        camera->loadAllScanParamMaps(listed);
    }
    const int type = scanType();
    // The marker scan type has a remembered pattern of its own and the other types share one.
    // applyPatternValue keeps both up to date; choosePattern is given the one for the present
    // type.
    const int remembered = type == scansettings::kScanTypeMarker ? rememberedPatternType1 : rememberedPatternOther;
    const scansettings::PatternChoice choice = scansettings::choosePattern(listed, type, remembered);
    refill(patternCombo, choice.items, &scansettings::patternText, choice.index);
    // refill blocks the combo's signals, so the change slot does not run and the pattern is taken
    // over here. The scanner is not switched by this; slotScanTypeChanged and restoreScanSettings
    // start applyPatternValue for that.
    scanPattern = choice.pattern;
    if (auto scan = scanManager()) {
        scan->setScanParam(QStringLiteral("scan_pattern"), QString::number(scanPattern),
                           scansettings::kParamDeviceType, 0);
    }
    emit sigUpdateScanSettingsUI();
}

void ScanPanel::rebuildAccuracyEntries()
{
    CameraManager* camera = cameraManager();
    // The accuracies come from the camera's parameter maps for scanPattern, so the pattern must be
    // settled first. The earlier choice is not kept: the first entry is selected, or none when the
    // list is empty.
    const QVector<int> items =
        camera ? scansettings::offeredAccuracies(camera->loadScanParamMaps(scanPattern, false)) : QVector<int>();
    const int model = connectedModelIndex();
    refill(accuracyCombo, items, [model](int value) { return scansettings::accuracyText(value, model); },
           items.isEmpty() ? -1 : 0);
}

void ScanPanel::rebuildAlignmentEntries()
{
    CameraManager* camera = cameraManager();
    // Read before refill clears the combo. If 1 was chosen and the new entries are 0 and 1, it
    // stays chosen; if 2 was chosen, it is gone, the first entry is taken and the part after the
    // early return runs.
    const int remembered = comboData(alignmentCombo);
    const QVector<int> items =
        camera ? scansettings::offeredAlignments(camera->loadScanParamMaps(scanPattern, false),
                                                 comboData(accuracyCombo), scanType())
               : QVector<int>();
    const int index = scansettings::indexOfValue(items, remembered);
    refill(alignmentCombo, items, &scansettings::alignmentText, index >= 0 ? index : (items.isEmpty() ? -1 : 0));
    if (alignmentCombo != nullptr && alignmentCombo->currentIndex() >= 0) {
        // Recorded here as well because the blocked signals keep slotModelComboBoxChanged, which
        // records it otherwise, from running.
        alignmentCombo->setProperty(kRunningEntryProperty, comboData(alignmentCombo));
    }
    if (index >= 0) {
        return;
    }
    // The earlier alignment is gone, so its registState and any framework look of the preview
    // button go with it.
    registState = 1;
    if (previewCaption != nullptr && previewButton != nullptr) {
        // The page the stack shows, as the retranslation reads it: a hidden
        // panel shows the preview button all the same.
        previewCaption->setText(previewStack->currentWidget() == previewButton ? tr("新建") : tr("取消"));
        previewButton->setProperty("type", QStringLiteral("normal"));
        scanpanel::repolish(previewButton);
    }
}

void ScanPanel::rebuildObjectEntries()
{
    CameraManager* camera = cameraManager();
    const int model = connectedModelIndex();
    const int farNear = model == scansettings::kFarNearModel ? farNearState() : -1;
    // Offered objects depend on pattern, accuracy and alignment, hence the order of the rebuilds:
    // accuracy entries first, then alignment, then objects. Without a camera a single object 0 is
    // listed.
    const QVector<int> items =
        camera ? scansettings::offeredObjects(camera->loadScanParamMaps(scanPattern, false), comboData(accuracyCombo),
                                              comboData(alignmentCombo), model, farNear)
               : QVector<int>{0};
    refill(objectCombo, items, &scansettings::objectText, 0);
    // The earlier object is not kept, and slotObjectComboBoxChanged does not run under refill's
    // blocker, so the spacing is set here for object 0.
    setPointSpacingForObject(0);
}

// ---- rows shown ----

void ScanPanel::refreshSettingsVisibility()
{
    const scansettings::RowVisibility rows = scansettings::rowVisibility(deviceType, scanPattern, registState);
    for (QWidget* w : {static_cast<QWidget*>(patternLabel), static_cast<QWidget*>(patternHelp),
                       static_cast<QWidget*>(patternCombo)}) {
        if (w != nullptr) {
            w->setVisible(true);
        }
    }
    if (textureRow != nullptr) {
        textureRow->setVisible(rows.colourRow);
    }
    if (deviceType == scansettings::kOwnDeviceType) {
        if (rows.colourFromTurntable) {
            if (textureRow != nullptr) {
                textureRow->setEnabled(true);
            }
            // The turntable uses the colour choice saved by slotChangeColorModel, not the one the
            // last pattern left behind. setTexture itself writes nothing to the scene.
            const bool colour = NaloScanConfig::getTurntableColorStatus(false);
            setTexture(colour, colour);
        } else if (rows.colourOff) {
            setTexture(false, false);
        }
    }
    if (planeBlock != nullptr) {
        planeBlock->setVisible(rows.planeRemoval);
    }
    if (pointSpacingHolder != nullptr) {
        pointSpacingHolder->setVisible(rows.pointSpacing);
    }
    if (rows.buttons == scansettings::ButtonLook::Keep) {
        return;
    }
    const bool arrow = rows.buttons == scansettings::ButtonLook::ArrowNarrow;
    for (ComboBoxButton* button : {startButton, continueButton}) {
        if (button != nullptr) {
            button->setCombination(arrow);
            // 68 by 40 with the combination on, 88 by 40 without; both buttons get the same, since
            // they take each other's place.
            button->setCtrlSize(arrow ? 68 : 88, 40);
        }
    }
}

// ---- the scan pattern ----

void ScanPanel::slotScanPatternComboBoxChanged(int index)
{
    if (index < 0 || patternCombo == nullptr) {
        return;
    }
    bool ok = false;
    const int pattern = patternCombo->itemData(index).toInt(&ok);
    // Both values are taken before the task starts, so it works with the choices as they were when
    // the pattern was picked, whatever happens to the combos meanwhile.
    const int alignment = comboData(alignmentCombo);
    const int object = comboData(objectCombo);
    runPatternChangeTask(
        [this, pattern, ok, alignment, object] { applyPatternValue(ok ? pattern : 0, alignment, object); });
}

void ScanPanel::applyScanPattern(int index)
{
    if (index < 0 || patternCombo == nullptr) {
        return;
    }
    bool ok = false;
    const int pattern = patternCombo->itemData(index).toInt(&ok);
    // Makes the same change directly on the calling thread, without going through
    // runPatternChangeTask.
    applyPatternValue(ok ? pattern : 0, comboData(alignmentCombo), comboData(objectCombo));
}

// Carries out a pattern change in order: engine parameter, panel state, the scanner's method, the
// scene, then the settings and camera parameters. It reads no combo itself and leaves the return
// after a refusal to the panel's event loop. alignment and object are the choices from before the
// change, -1 where nothing was selected.
void ScanPanel::applyPatternValue(int pattern, int alignment, int object)
{
    applyingPattern = true;
    auto scan = scanManager();
    CameraManager* camera = cameraManager();
    if (scan) {
        scan->setScanParam(QStringLiteral("scan_pattern"), QString::number(pattern),
                           scansettings::kParamDeviceType, 0);
    }
    const int previous = scanPattern;
    scanPattern = pattern;
    emit sigSetScaleBtnVisible(!scansettings::isLinePattern(pattern));
    emit sigShowRGBCamera(pattern == scansettings::kPatternTurntable);
    if (deviceType == scansettings::kOwnDeviceType && scan) {
        // The preview is to be rotated for the turntable pattern and for no other. The signal goes
        // out only on a mismatch: turntable with an unrotated preview, or another pattern with a
        // rotated one.
        const bool rotated = scan->previewRotation();
        if ((pattern != scansettings::kPatternTurntable && rotated)
            || (pattern == scansettings::kPatternTurntable && !rotated)) {
            emit sigFrameRotate(false);
        }
    }
    const int type = scanType();
    // Remembered before the scanner has agreed; after a refusal the return to the previous pattern
    // comes through here again and puts the old value back.
    if (type == scansettings::kScanTypeMarker) {
        rememberedPatternType1 = pattern;
    } else {
        rememberedPatternOther = pattern;
    }
    emit sigResetScanScene();
    const int state = currentScanState();
    if (camera != nullptr) {
        // The feature type passes false, the other types true. Only a switch the scanner refused
        // leads back to the previous pattern.
        if (!camera->setScanMethod(pattern, type != scansettings::kScanTypeFeature) && camera->scannerSwitchRefused()) {
            // The previous stream runs again: the panel goes back to its
            // pattern (through the pattern entry's own change where that
            // differs) and the user is told.
            QMetaObject::invokeMethod(
                this,
                [this, previous, pattern] {
                    // Runs later from the panel's event loop, so it is not nested in this change
                    // and can touch widgets. It captures plain values because the call it came
                    // from may be over by then.
                    const int entry = patternCombo != nullptr ? patternCombo->findData(previous) : -1;
                    if (previous != pattern && entry >= 0 && entry != patternCombo->currentIndex()) {
                        patternCombo->setCurrentIndex(entry);
                    } else if (previous != pattern) {
                        // The previous entry is no longer listed or is already the selected one,
                        // so the combo would start no change; the task is started directly.
                        const int alignmentData = comboData(alignmentCombo);
                        const int objectData = comboData(objectCombo);
                        runPatternChangeTask([this, previous, alignmentData, objectData] {
                            applyPatternValue(previous, alignmentData, objectData);
                        });
                    }
                    reportRefusedStreamSwitch(this);
                },
                Qt::QueuedConnection);
        }
        if (state != 1) {
            camera->pauseStream(false, 0);
        }
    }
    storeSceneValues({{QString::fromLatin1(scansettings::scenekey::kAlignment), alignment},
                      {QString::fromLatin1(scansettings::scenekey::kObject), object}},
                     true);
    NaloScanConfig::setDepthSettingsStatus(0);
    applyScanSettings(true, true, true);
    if (scan) {
        scan->reloadCameraParams();
    }
    applyingPattern = false;
    emit sigScanPatternChanged();
}

// ---- accuracy, alignment, object ----

void ScanPanel::slotPrecisionComboBoxChanged(int index)
{
    if (index < 0) {
        return;
    }
    // What is offered depends on the accuracy, so both lists are made anew, alignment first as the
    // objects depend on it. Their own slots stay silent under refill, so all three values are
    // stored here in one go.
    rebuildAlignmentEntries();
    rebuildObjectEntries();
    registState = 1;
    storeSceneValues({{QString::fromLatin1(scansettings::scenekey::kAccuracy), comboData(accuracyCombo)},
                      {QString::fromLatin1(scansettings::scenekey::kAlignment), comboData(alignmentCombo)},
                      {QString::fromLatin1(scansettings::scenekey::kObject), comboData(objectCombo)}},
                     true);
    const int state = currentScanState();
    if (state != 0) {
        applyScanSettings(true, true, true);
    } else {
        // With no scan (state 0) the change is only noted. The bits add up: accuracy 4, alignment
        // 2, object 1. A setting brings along those that depend on it, so it is 0x7 here, 0x3 for
        // an alignment and 0x1 for an object.
        pendingSettingChanges |= 0x7;
    }
}

// The change slots handle the value; the activated slots handle only the switch between scanning
// and the global-marker library. Accuracy 0 or 2 picked in library mode gives up the framework
// alignment and triggers the scan action.
void ScanPanel::slotPrecisionComboBoxActivated(int index)
{
    if (index < 0) {
        return;
    }
    const int data = accuracyCombo != nullptr ? accuracyCombo->itemData(index).toInt() : -1;
    if ((data == 0 || data == 2) && workMode == NaloFrame::WORK_MODE_GLOBAL_MARKER) {
        resetFrameworkAlignment();
        if (QAction* scan = action(nlaction::ACTION_FUNC_SCAN)) {
            scan->trigger();
        }
    }
}

// Sets what goes with framework alignment or its absence in one place, so that a refused alignment
// can be undone by calling it again with the previous value.
void ScanPanel::applyAlignmentOutcome(int data)
{
    const bool framework = data == scansettings::kAlignFramework;
    for (int id : {nlaction::ACTION_FILE_SAVE_SCAN_SETTINGS, nlaction::ACTION_FILE_IMPORT_SCAN_SETTINGS}) {
        if (QAction* a = action(id)) {
            a->setEnabled(!framework);
        }
    }
    // 3 is the value slotReadyScanBaseMarker waits for before it checks the marker library.
    registState = framework ? 3 : 1;
}

void ScanPanel::slotModelComboBoxChanged(int index)
{
    if (index < 0 || alignmentCombo == nullptr) {
        return;
    }
    rebuildObjectEntries();
    const int data = alignmentCombo->itemData(index).toInt();
    applyAlignmentOutcome(data);
    storeSceneValues({{QString::fromLatin1(scansettings::scenekey::kAlignment), data},
                      {QString::fromLatin1(scansettings::scenekey::kObject), comboData(objectCombo)}},
                     true);
    const int state = currentScanState();
    // Only for these two patterns of the own scanner does an alignment change switch the stream,
    // with 800 by 600 for surface and 1600 by 1200 for turntable. The parameters are marked as
    // changed before the switch starts.
    if (deviceType == scansettings::kOwnDeviceType
        && (scanPattern == scansettings::kPatternSurface || scanPattern == scansettings::kPatternTurntable)) {
        if (auto scan = scanManager()) {
            scan->markParamsDirty();
            scan->m_cameraParamsChanged.store(true);
        }
        emit sigChangeAccStart();
        const bool large = scanPattern == scansettings::kPatternTurntable;
        CameraManager* camera = cameraManager();
        if (!runStreamModeSwitchTask(data, large ? 1600 : 800, large ? 1200 : 600) && camera != nullptr
            && camera->scannerSwitchRefused()) {
            // The previous stream runs again: its entry comes back with what
            // goes with it, and the user is told.
            bool known = false;
            // The property holds the last alignment taken over; known stays false if none was
            // recorded. With nothing recorded, the same value, or an entry no longer listed,
            // previous is -1 and only the message appears.
            const int previousData = alignmentCombo->property(kRunningEntryProperty).toInt(&known);
            const int previous = known && previousData != data ? alignmentCombo->findData(previousData) : -1;
            if (previous >= 0) {
                {
                    // Without the blocker this slot would run again for the old entry and switch
                    // the stream once more.
                    const QSignalBlocker blocker(alignmentCombo);
                    alignmentCombo->setCurrentIndex(previous);
                }
                alignmentCombo->slotCurrentIndexChanged(previous);  // its mark, as refill sets it
                // Does by hand what the blocked slot would have done for the old entry: its
                // objects, its registState and actions, and the scene, which was already given the
                // refused value.
                rebuildObjectEntries();
                applyAlignmentOutcome(previousData);
                storeSceneValues({{QString::fromLatin1(scansettings::scenekey::kAlignment), previousData},
                                  {QString::fromLatin1(scansettings::scenekey::kObject), comboData(objectCombo)}},
                                 true);
            }
            reportRefusedStreamSwitch(this);
            return;
        }
    }
    alignmentCombo->setProperty(kRunningEntryProperty, data);
    // A framework alignment is not applied here; slotSwitchToCrossLineFrameWork applies it itself.
    if (state != 0 && data != scansettings::kAlignFramework) {
        applyScanSettings(false, true, true);
    }
    pendingSettingChanges |= 0x3;
    setTextureEnabled(true);
    setClearPlaneRowEnabled(true);
}

void ScanPanel::slotModelComboBoxActivated(int index)
{
    if (index < 0 || alignmentCombo == nullptr) {
        return;
    }
    const int data = alignmentCombo->itemData(index).toInt();
    const bool libraryMode = workMode == NaloFrame::WORK_MODE_GLOBAL_MARKER;
    // Feature or marker alignment picked in library mode leads back to scanning; framework
    // alignment picked outside it leads into the library. In the other cases the mode already fits
    // and nothing happens.
    if ((data == scansettings::kAlignFeature || data == scansettings::kAlignMarker) && libraryMode) {
        resetFrameworkAlignment();
        if (QAction* scan = action(nlaction::ACTION_FUNC_SCAN)) {
            scan->trigger();
        }
    } else if (data == scansettings::kAlignFramework && !libraryMode) {
        if (currentScanState() == 1 && cancelButton != nullptr) {
            cancelButton->click();
        }
        if (QAction* library = action(nlaction::ACTION_FUNC_GLOBAL_MARKERS)) {
            library->trigger();
        }
    }
}

void ScanPanel::slotObjectComboBoxChanged(int index)
{
    if (index < 0 || objectCombo == nullptr) {
        return;
    }
    const int data = objectCombo->itemData(index).toInt();
    storeSceneValues({{QString::fromLatin1(scansettings::scenekey::kObject), data}}, true);
    const int state = currentScanState();
    if (state != 0) {
        applyScanSettings(false, false, true);
    } else {
        pendingSettingChanges |= 0x1;
    }
    setPointSpacingForObject(data);
}

// ---- colour, plane ratio, distances, gray factor ----

void ScanPanel::slotChangeColorModel()
{
    const bool on = textureButton == nullptr || !textureButton->choose();
    setTexture(on, on);
    // Fill light follows colour. The false stores both even while scene writes are held back, and
    // the saved turntable status lets refreshSettingsVisibility bring the choice back later.
    storeSceneValues({{QString::fromLatin1(scansettings::scenekey::kColour), on},
                      {QString::fromLatin1(scansettings::scenekey::kFillLight), on}},
                     false);
    NaloScanConfig::setTurntableColorStatus(on);
}

// on sets the button's look, display the colour of the model, engine and camera. Nothing is stored
// here, so slotChangeColorModel writes the scene itself.
void ScanPanel::setTexture(bool display, bool on)
{
    if (textureButton != nullptr) {
        textureButton->setChoose(on);
    }
    emit sigModelColor(display);
    if (auto scan = scanManager()) {
        scan->setScanParam(QStringLiteral("scan_texture"), display ? QStringLiteral("1") : QStringLiteral("0"),
                           scansettings::kParamDeviceType, 0);
        scan->setRenderColor(display);
    }
    if (CameraManager* camera = cameraManager()) {
        camera->setTextureOn(display);
    }
}

void ScanPanel::setTextureEnabled(bool enabled)
{
    CameraManager* camera = cameraManager();
    const int state = currentScanState();
    // The camera's current method must have a colour stream. In addition, registState 2 blocks the
    // row in states 1 and 3: with registState 2 and state 1 it stays disabled whatever enabled
    // says, while with registState 1 the state does not matter.
    const bool allowed = camera != nullptr && camera->hasRgbStream(camera->getScanMethod())
                         && (registState != 2 || (state != 1 && state != 3));
    const bool on = allowed && enabled;
    for (QWidget* w : {static_cast<QWidget*>(textureLabel), static_cast<QWidget*>(textureHelp),
                       static_cast<QWidget*>(textureButton)}) {
        if (w != nullptr) {
            w->setEnabled(on);
        }
    }
}

void ScanPanel::slotHideSufaceFactorValueChanged(double value)
{
    if (auto scan = scanManager()) {
        // The engine gets up to six significant digits while the scene keeps a whole number: 12.7
        // is sent as 12.7 and stored as 12.
        scan->setScanParam(QStringLiteral("clip_plane_ratio"), QString::number(value, 'g', 6),
                           scansettings::kParamDeviceType, 0);
    }
    storeSceneValues({{QString::fromLatin1(scansettings::scenekey::kPlaneRatio), static_cast<int>(value)}}, true);
}

void ScanPanel::slotAdjustDistanceChanged(int low, int high)
{
    storeSceneValues({{QString::fromLatin1(scansettings::scenekey::kDistanceLow), low},
                      {QString::fromLatin1(scansettings::scenekey::kDistanceHigh), high}},
                     false);
    if (CameraManager* camera = cameraManager()) {
        nl::PropertyValue value;
        value.setFloat(0, static_cast<float>(low));
        value.setFloat(4, static_cast<float>(high));
        camera->setProperty(0, 6, value, 0);
    }
    if (auto scan = scanManager()) {
        scan->setDepthLimits(low, high);
    }
}

void ScanPanel::slotUpdateGrayFactor(int factor)
{
    if (comboData(alignmentCombo) != scansettings::kAlignMarker) {
        return;
    }
    // Factors below 3 give 4.5, from 3 on 9.0, so going from 2 to 1 changes nothing while 2 to 3
    // starts the timer. Comparing floats exactly works because the values assigned here are these
    // two constants.
    const float value = factor < 3 ? 4.5f : 9.0f;
    if (value != grayFactor) {
        grayFactor = value;
        grayFactorTimer.start(400);
    }
}

// ---- scenes ----

void ScanPanel::loadSceneFromProject()
{
    auto scan = scanManager();
    NaloProjectManager* projects = scan ? scan->currentProjectManager() : nullptr;
    std::shared_ptr<nl::NaloProject> project = projects ? projects->project() : nullptr;
    if (!project) {
        qCritical() << "ScanPanel setScanScne Fail : project ptr is null!";
        return;
    }
    if (connectedSerial().isEmpty()) {
        qCritical() << "ScanPanel setScanScne Fail : has not connect Device!";
        return;
    }
    const scansettings::SceneChoice choice = scansettings::loadScene(*project, deviceType);
    // From here until it is set back, the change slots do not write the scene. Otherwise selecting
    // the accuracy would store the first object and whatever alignment remained over the project's
    // own, before their turn comes.
    sceneWriteEnabled = false;
    const auto select = [](nl::NlComboBox* combo, int data) {
        if (combo == nullptr) {
            return;
        }
        const int index = combo->findData(data);
        // A stored value the scanner does not offer falls back to the first entry, or to none in
        // an empty list.
        combo->setCurrentIndex(index >= 0 ? index : (combo->count() > 0 ? 0 : -1));
    };
    // The order matters: a new accuracy rebuilds alignment and object, and a new alignment
    // rebuilds object, so in reverse order the earlier selections could be lost.
    select(accuracyCombo, choice.accuracy);
    select(alignmentCombo, choice.alignment);
    select(objectCombo, choice.object);
    if (planeRatioSlider != nullptr) {
        planeRatioSlider->setValue(choice.planeRatio);
    }
    sceneWriteEnabled = true;
    if (clearPlaneButton != nullptr) {
        clearPlaneButton->setChoose(choice.clearPlane);
    }
}

void ScanPanel::applyScanScene(const QVariantMap& record)
{
    // The combo members are item data; a member the record lacks leaves its
    // combo as it is.
    const scansettings::ImportedScene scene = scansettings::importedScene(record);
    // Same order as in loadSceneFromProject. Here the writes are not held back, so the change
    // slots store the imported choices as they are selected. A value not offered leaves its combo
    // as it is.
    if (record.contains(QString::fromLatin1(scansettings::scenekey::kAccuracy))) {
        selectAccuracyData(scene.accuracy);
    }
    if (record.contains(QString::fromLatin1(scansettings::scenekey::kAlignment))) {
        selectAlignmentData(scene.alignment);
    }
    if (record.contains(QString::fromLatin1(scansettings::scenekey::kObject))) {
        selectObjectData(scene.object);
    }
    // From here on the values apply whether or not the record has them, with what importedScene
    // gives for a missing one.
    setTexture(scene.colour, scene.colour);
    // toggleClearPlane flips the choice, so it is called on a difference alone.
    if (clearPlaneButton != nullptr && clearPlaneButton->choose() != scene.clearPlane) {
        toggleClearPlane();
    }
    if (planeRatioSlider != nullptr) {
        planeRatioSlider->setValue(scene.planeRatio);
    }
    if (distanceWidget != nullptr) {
        distanceWidget->setLowValue(scene.distanceLow);
        distanceWidget->setHighValue(scene.distanceHigh);
        // Sent by hand with the values read back from the widget, so receivers get what it now
        // holds, not the record's numbers.
        emit distanceWidget->sigValueChanged(distanceWidget->lowValue(), distanceWidget->highValue());
    }
}

// ---- scan type, new project, resets ----

void ScanPanel::slotScanTypeChanged()
{
    if (connectedSerial().isEmpty()) {
        return;
    }
    const int type = scanType();
    if (alignmentBlock != nullptr) {
        alignmentBlock->setVisible(scansettings::alignmentBlockVisible(type));
    }
    const int remembered = type == scansettings::kScanTypeMarker ? rememberedPatternType1 : rememberedPatternOther;
    // Nothing to do only if type and pattern are both unchanged. A new type with the same pattern
    // goes on, because the patterns offered and the scanner's method depend on the type.
    if (remembered == scanPattern && type == lastScanType) {
        return;
    }
    lastScanType = type;
    rebuildPatternEntries();
    if (patternCombo != nullptr) {
        // rebuildPatternEntries changes the combo silently, so the change is started here.
        slotScanPatternComboBoxChanged(patternCombo->currentIndex());
    }
    const int state = currentScanState();
    if ((state == 0 || state == 4) && previewButton != nullptr) {
        previewButton->click();
    }
}

void ScanPanel::refreshAfterNewProject()
{
    if (CameraManager* camera = cameraManager()) {
        // The panel takes over the pattern the camera works with before the lists are built;
        // rebuildPatternEntries may still settle on another one.
        scanPattern = camera->getScanMethod();
    }
    if (auto scan = scanManager()) {
        scan->setScanParam(QStringLiteral("scan_pattern"), QString::number(scanPattern),
                           scansettings::kParamDeviceType, 0);
    }
    rebuildPatternEntries();
    refreshSettingsVisibility();
    emit sigUpdateScanSettingsUI();
    rebuildAccuracyEntries();
    rebuildAlignmentEntries();
    rebuildObjectEntries();
}

void ScanPanel::slotResetScanScene()
{
    if (continueButton != nullptr) {
        // The continue button follows action 804 as well as the colour rule.
        QAction* resume = action(nlaction::ACTION_SCAN_CONTINUE);
        const bool colour = textureButton != nullptr && textureButton->choose();
        continueButton->setEnable(
            scanpanel::continueButtonEnabled(resume != nullptr && resume->isEnabled(), colour, scanPattern));
    }
    emit sigUpdateScanSettingsUI();
    // The pattern list is left alone: this renews only what depends on scanPattern, which must be
    // set before.
    refreshSettingsVisibility();
    rebuildAccuracyEntries();
    rebuildAlignmentEntries();
    rebuildObjectEntries();
}

void ScanPanel::slotUpdateScanParam()
{
    if (auto scan = scanManager()) {
        scan->reloadCameraParams();
    }
    applyScanSettings(true, true, true);
}

// ---- framework markers ----

void ScanPanel::slotSwitchToCrossLineFrameWork()
{
    // Pattern before alignment, because the alignment entries depend on the pattern. Either falls
    // back to the first entry when the wanted one is not offered.
    if (patternCombo != nullptr) {
        const int index = patternCombo->findData(scansettings::kPatternCrossLine);
        patternCombo->setCurrentIndex(index >= 0 ? index : 0);
    }
    auto scan = scanManager();
    if (scan) {
        scan->setScanParam(QStringLiteral("scan_pattern"), QString::number(scanPattern),
                           scansettings::kParamDeviceType, 0);
    }
    if (alignmentCombo != nullptr) {
        const int index = alignmentCombo->findData(scansettings::kAlignFramework);
        alignmentCombo->setCurrentIndex(index >= 0 ? index : 0);
    }
    if (scan) {
        // Sends the alignment really selected, which after the fallback may not be the framework
        // one; 0 with no selection.
        scan->setScanParam(QStringLiteral("scan_mode"), QString::number(comboData(alignmentCombo, 0)),
                           scansettings::kParamDeviceType, 0);
    }
    // Comes after the selections, since applyAlignmentOutcome sets 3 or 1 for them. The settings
    // are applied here because slotModelComboBoxChanged leaves a framework alignment out.
    registState = 2;
    applyScanSettings(false, true, true);
    emit sigUpdateScanSettingsUI();
}

void ScanPanel::slotNewFrameworkMarker()
{
    registState = 2;
    if (QAction* scan = action(nlaction::ACTION_FUNC_SCAN)) {
        scan->trigger();
    }
    setNewBtnState(4);
    setScanBtnState(0);
    if (deviceType == scansettings::kOwnDeviceType) {
        emit sigSwitchToCrossLineFrameWork();
        collapseSettings();
        refreshSettingsVisibility();
        emit sigUpdateScanSettingsUI();
    }
}

void ScanPanel::slotReadyScanBaseMarker(bool ready)
{
    if (!ready) {
        if (comboData(alignmentCombo) == scansettings::kAlignFramework) {
            selectAlignmentData(scansettings::kAlignMarker);
            // Set here as well, in case selecting changed nothing and no change slot ran.
            registState = 1;
        } else {
            expandSettings();
            refreshSettingsVisibility();
            emit sigUpdateScanSettingsUI();
        }
        return;
    }
    // Anything but 3 means no framework alignment is waiting for the library, so there is nothing
    // to check.
    if (registState != 3) {
        return;
    }
    auto scan = scanManager();
    NaloProjectManager* library = scan ? scan->globalMarkerProjectManager() : nullptr;
    if (library == nullptr || NaloUtil::isProjectEmpty(library->project())) {
        selectAlignmentData(scansettings::kAlignMarker);
        registState = 1;
        return;
    }
    const QString name = library->currentDocument() != nullptr ? library->currentDocument()->name() : QString();
    NlToast::showToast(tr("基于%1框架点扫描点云中").arg(name), window(), 3, 2000);
}

void ScanPanel::slotFrameMarkerImported()
{
    if (CameraManager* camera = cameraManager()) {
        const auto entry =
            camera->loadScanParamMaps(scanPattern, false).value(scansettings::accuracyKey(comboData(accuracyCombo)));
        // A missing accuracy yields an empty entry, which has no such member, so the list is left
        // alone. The preset is applied in either case.
        if (entry.contains(QStringLiteral("marker"))) {
            rebuildAlignmentEntries();
        }
    }
    applyGlobalMarkerPreset();
}

// ---- restoring a scan sub-project's settings ----

QString ScanPanel::restoreFailureText(const QStringList& missing)
{
    return tr("无法恢复该扫描的扫描设置，缺少或无法读取：%1").arg(missing.join(QStringLiteral(", ")));
}

// Plans first and changes second: until planRestore has agreed, nothing in the panel is touched,
// so a failure leaves it as it was. It can be called from another thread than the panel's, so the
// widgets are reached through onGuiThread. failure may be null; otherwise it receives the text for
// the user when the result is false.
bool ScanPanel::restoreScanSettings(const ScanSubProjectPtr& subProject, QString* failure)
{
    if (!subProject) {
        if (failure != nullptr) {
            *failure = restoreFailureText({QStringLiteral("scan")});
        }
        return false;
    }
    scansettings::RestoreInput input;
    int count = 0;
    const int* ids = scansettings::restorePropertyIds(count);
    for (int i = 0; i < count; ++i) {
        std::string text;
        // A property that cannot be read is simply left out; planRestore judges by what is there.
        if (subProject->getProperty(ids[i], text) == 0) {
            input.properties[ids[i]] = text;
            if (ids[i] == scansettings::propid::kKind) {
                input.hasKind = true;
            }
        }
    }
    input.deviceType = deviceType;
    onGuiThread(this, [this, &input] { input.scanType = scanType(); });
    const scansettings::RestorePlan plan = scansettings::planRestore(input);
    if (!plan.ok) {
        qWarning() << "ScanPanel: scan settings not restored, missing" << plan.missing;
        if (failure != nullptr) {
            *failure = restoreFailureText(plan.missing);
        }
        return false;
    }

    auto scan = scanManager();
    // 0 means the scan type stays. Otherwise the three values are fetched on the panel's thread
    // into these locals first, because applyPatternValue takes them as arguments and does not read
    // the combos.
    if (plan.newScanType != 0) {
        int pattern = 0;
        int alignment = -1;
        int object = -1;
        onGuiThread(this, [&] {
            if (m_scanTypeSet) {
                m_scanTypeSet(plan.newScanType);
            } else {
                m_scanTypeLocal = plan.newScanType;
            }
            // Must precede rebuildPatternEntries, which picks the pattern from the remembered one.
            if (plan.newScanType == scansettings::kScanTypeMarker) {
                rememberedPatternType1 = plan.rememberedPattern;
            } else {
                rememberedPatternOther = plan.rememberedPattern;
            }
            if (alignmentBlock != nullptr) {
                alignmentBlock->setVisible(scansettings::alignmentBlockVisible(plan.newScanType));
            }
            rebuildPatternEntries();
            pattern = scanPattern;
            alignment = comboData(alignmentCombo);
            object = comboData(objectCombo);
        });
        // Runs on the calling thread, between the two hand-overs, and comes before
        // sigChangeScanType reports the new type.
        applyPatternValue(pattern, alignment, object);
        onGuiThread(this, [this] { emit sigChangeScanType(); });
    }

    onGuiThread(this, [&] {
        const auto select = [](nl::NlComboBox* combo, int data) {
            if (combo == nullptr) {
                return;
            }
            const int index = combo->findData(data);
            if (index != combo->currentIndex()) {
                combo->setCurrentIndexIfAllowed(index);
            }
        };
        if (plan.selectAccuracy) {
            select(accuracyCombo, plan.accuracy);
        }
        if (plan.selectAlignment) {
            select(alignmentCombo, plan.alignment);
        }
        if (plan.frameworkScan) {
            NaloProjectManager* projects = scan ? scan->currentProjectManager() : nullptr;
            auto* document = projects ? dynamic_cast<ScanDocument*>(projects->findDocument(subProject)) : nullptr;
            if (document != nullptr && scan) {
                ScanMarkerList markers;
                document->frameIndexList(markers);
                scan->setDocumentScanInfo(markers);
            }
            // After the alignment selection, whose change slot sets registState itself; 0 in the
            // plan keeps that value.
            if (plan.registState != 0) {
                registState = plan.registState;
            }
        }
        if (plan.selectObject) {
            select(objectCombo, plan.object);
        }
        // An object that is not listed may have left the combo without a selection; the first
        // entry then takes its place.
        if (objectCombo != nullptr
            && (objectCombo->currentIndex() < 0 || objectCombo->currentIndex() >= objectCombo->count())) {
            objectCombo->setCurrentIndex(objectCombo->count() > 0 ? 0 : -1);
        }
        if (textureButton != nullptr) {
            // Only the button and the model's colour follow here. setTexture would also set the
            // engine parameter and the camera.
            textureButton->setChoose(plan.colour);
        }
        emit sigModelColor(plan.colour);
    });

    if (scan) {
        scan->setScanParam(QStringLiteral("rotate_state"), QString::fromStdString(plan.rotateState),
                           scansettings::kParamDeviceType, 0);
        scan->setScanParam(QStringLiteral("param_index"), QString::fromStdString(plan.paramIndex),
                           scansettings::kParamDeviceType, 0);
    }
    return true;
}
