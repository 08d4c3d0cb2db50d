#pragma once

#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

class IconButton;
class QAction;
class QLabel;
class QPushButton;
class ScanManager;

// The scan panel in the right dock: the buttons that start the preview and
// start, pause, resume, end or cancel a scan. Each button triggers the main
// window's scan action (800-804) and the panel drives the scan manager
// from those actions' triggered() signals, so the Space and Esc keys of
// the window act exactly as the buttons do. The scan settings are kept as
// values until the controls that show them arrive.
class ScanPanel : public QWidget
{
    Q_OBJECT

public:
    // Finds a main-window action by id; the main window passes its own.
    using ActionLookup = std::function<QAction*(int)>;

    // frame: the work frame, the panel's parent; the scan manager is set
    // up with it (ScanManager::initScanManager) when one is given.
    explicit ScanPanel(QWidget* frame, std::weak_ptr<ScanManager> manager = {}, ActionLookup actions = {});
    ~ScanPanel() override;

    // What the panel asks of the scan: the current state (0 none, 1
    // preview, 2 scanning, 3 pause, 4 finish) and a state change by step
    // (true when the state changed). Built from the scan manager; set
    // directly where the panel drives something else.
    struct ScanDriver
    {
        std::function<int()> state;
        std::function<bool(int step)> switchState;
    };
    void setScanDriver(ScanDriver driver);
    // Puts the scan buttons and actions in step with a scan state.
    void syncToState(int state);

    // The eight members of a scan-setting file: scanAcc, scanMode,
    // scanObject (list indexes), hasColor, clearPlane (bools),
    // hideSurfaceFactor (percent), scanningDistanceLow/High.
    QVariantMap scanSettings() const;
    // Missing members read 0 / false; hideSurfaceFactor is rounded to a
    // whole percent. Announces the colour choice (sigModelColor).
    void applyScanSettings(const QVariantMap& map);
    // Blocks while a parameter update runs; returns at once otherwise.
    void waitForParamUpdate();

    bool isTextureEnabled() const;
    bool isSingleShotMode() const { return false; }
    bool isFirstScanModeActive() const { return false; }
    // 3 makes the next scan run on a marker framework.
    void setPanelMode(int mode) { m_panelMode = mode; }
    int panelMode() const { return m_panelMode; }
    // Leaves the preview look (buttons back to their idle state).
    void setUnPreviewState();
    // Enables or disables the scan buttons as a group.
    void setDisButtonState(bool enabled);
    // The next entry with a ready camera applies the scan settings again.
    void setReapplyScanSettings(bool on) { m_reapplySettings = on; }
    bool reapplyScanSettings() const { return m_reapplySettings; }
    // After a new project: the device type is read again.
    void refreshAfterNewProject();

    // The automatic-turntable settings button (hidden until the automatic
    // turntable is connected).
    IconButton* autoTurntableButton() const { return m_autoTurntableButton; }
    QPushButton* scanButton(int actionId) const;

public slots:
    void slotScanTypeChanged();
    void slotDeleteAct(QString name, std::shared_ptr<void> node);
    void slotUndo();
    void slotUpdateScanParam();
    void slotCameraZoomChanged(float zoom);
    void slotUpdateGrayFactor(int factor);
    void slotNewFrameworkMarker();

signals:
    void sigSetDepthCameraGain(int gain);
    void sigExposureLimitsChanged();
    void sigKeyScanStatusTip(QString tip);
    void sigSetScanTipFrames(int frames, bool show);
    void sigModelColor(bool colour);
    void sigShowEnPreviewtGuide();
    void sigDeleteBtnClicked();
    void sigSetParam(int a, int b, int c, int d, int e, int f, int g);
    void sigFrameRotate(bool rotated);
    void sigParamUpdateEnd();
    void sigChangeAccStart();
    void sigChangeAccEnd();
    void sigSetScaleBtnVisible(bool visible);
    void sigShowRGBCamera(bool show);
    void sigScanPatternChanged();
    void sigChangeScanType();
    void sigSetScanTypeEnable(bool enabled);
    void sigLowFerforTips(bool show);
    void sigHideLowFerforTips();
    void sigEnterAutoShot();
    void sigExitAutoShot();

protected:
    void changeEvent(QEvent* event) override;

private:
    void connectAction(int id);
    void onScanAction(int id);
    void retranslate();
    void updateStartText();

    ScanDriver m_driver;
    ActionLookup m_actions;
    QLabel* m_title = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_buttons[5] = {};
    IconButton* m_autoTurntableButton = nullptr;
    QVariantMap m_settings;
    int m_panelMode = 0;
    bool m_reapplySettings = false;
    bool m_buttonsEnabled = true;
};
