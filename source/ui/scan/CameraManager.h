#pragma once

#include "IFrameData.h"
#include "OTAManager.h"  // declares nl::ScannerInfo as a metatype
#include "PropertyValue.h"
#include "ScanFrameHandler.h"
#include "ScanParamThreshold.h"
#include "ScanStreamObserver.h"
#include "ScannerInfo.h"

#include <QFuture>
#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QThread;
class CameraManagerOtaLink;

namespace nl {
class IDeviceMgr;
class IRoiAutoExposure;
class IScannerMgr;
class ITrackerScannerMgr;
class Logger;
} // namespace nl

// How a device is reached, as the device signals carry it (the values of
// nl::ScannerInfo::connectMode).
enum ConnectMode : int
{
    ConnectModeUsb = 0,
    ConnectModeNetwork = 1,
};

// Stream mode of a receive thread and of sigStartStream: 0 scanning,
// 1 calibration.
enum StreamType : int
{
    ScanningStream = 0,
    CalibrationStream = 1,
};

// The device commands the program sends to the scanner: a closed set, so
// that no text from the user interface or a project reaches the scanner's
// shell. The texts live in CameraManager.cpp only.
enum class ScannerCommand
{
    // Pre-ISP register 0x1006 of both image processors: 4 for the objects
    // with a raised background filter, 0 for the ordinary object.
    IspFilterRaisedFirst,
    IspFilterRaisedSecond,
    IspFilterOrdinaryFirst,
    IspFilterOrdinarySecond,
    // Write-back of the calibration parameter files: the staging folders
    // the uploads go to, the copy over the scanner's parameter folder, the
    // flush to storage, and the links of the companion scanner's far and
    // near camera folders.
    MakeParamStaging,
    MakeParamStagingLR,
    CopyStagedParams,
    SyncStorage,
    LinkFarParams,
    LinkNearParams,
};

// Scan parameters of one scan method: mode key ("fastmode", ...) -> feature
// key ("feature", "marker", ...) -> scene key ("general", ...) -> record.
using ScanParamMap = QMap<QString, QMap<QString, QMap<QString, ScanParamThreshold>>>;

// The user-interface side of the scanner device layer: one object, created
// by the application at start-up and kept for the life of the process. It
// owns the scanner-manager handles (device manager, scanner, tracker,
// tracker-scanner pairing, region-of-interest auto exposure), keeps the
// devices that are online, connects supported devices as they come online,
// runs the stream receive threads and hands frames to the frame observers.
//
// Device indexes of the per-device operations: 0 the scanner, 1 the
// tracker; stream operations also know 2, the tracker paired with the
// scanner. Any other index gives 0x3020018, false or no action.
//
// Threads: the GUI thread (construction, destruction, slots, most calls),
// the camera library's notification threads (device changes and messages),
// one receive thread per running stream, Qt's global pool for connection
// jobs (one at a time) and the manager's own pool of at most four threads
// for the per-frame image tasks.
class CameraManager : public QObject
{
    Q_OBJECT
    // Tests reach the private hand-over and connection steps through it.
    friend class CameraManagerTestPeer;

public:
    using FramePtr = nl::FramePtr;
    using FrameList = nl::FrameList;

    CameraManager();
    // Stops every stream, waits for the connection job and every thread of
    // the manager, then releases the module handles.
    ~CameraManager() override;

    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    // ---- construction, accessors, observers, device online/offline and connection ----

    // Serial of the connected scanner (0) or tracker (1); empty when none
    // or for another index.
    std::string getConnectedSerial(int device) const;
    bool isConnected(int device) const;
    // Devices online now, in the order reported.
    std::list<nl::ScannerInfo> getOnlineScanners() const;
    // The online record of the connected scanner (0) or tracker (1); false
    // (out unchanged) when not connected, no longer listed or another index.
    bool getOnlineDeviceInfo(nl::ScannerInfo& out, int device) const;
    std::shared_ptr<nl::IScannerMgr> getScannerHandle() const;
    // Properties of the connected scanner: 0 parameter folder, 1 depth
    // scale, 2 image rotation, 3 gyro support, 4 gyro version (all text).
    std::map<int, std::string> getScannerProperties() const;
    // Frames handed over since the last reset; compare two readings.
    int getFrameErrorState() const;
    // The receive loops' count of frame sets handed on (the same counter):
    // set back to 0 when a receive loop ends.
    int getReceivedFrameCount() const;
    // 16-bit values of the latest depth frame (empty before the first).
    QVector<short> getDepthSamples() const;
    void getPreviewFrameSize(int* width, int* height) const;
    // The full frame size the scan side stored last (the stream size the
    // scan returns to after calibration).
    void getFullFrameSize(int* width, int* height) const;
    float getViewRetractionRatio() const;
    void setViewRetractionRatio(float ratio);
    // The digital zoom factor of the depth pictures (1, 1.5 or 2): the
    // pictures show the centre 1/factor of the frame. The same value as
    // the view retraction ratio.
    float frameScale() const { return getViewRetractionRatio(); }
    void setFrameScale(float factor) { setViewRetractionRatio(factor); }
    // Laser luminance that region-of-interest auto exposure reports.
    int getCurLaserLuminance() const;

    // Forwarded to the scanner (0) or tracker (1) handle; 0x3020018 (false,
    // nothing) for another index.
    std::int32_t getProperty(int streamType, int propertyType, nl::PropertyValue& value, int device);
    std::int32_t getResolution(int streamType, std::int32_t& width, std::int32_t& height, int device);
    // Size of a stream of the scanner (0) or tracker (1): stream type 0
    // depth, 1 colour. As getResolution.
    std::int32_t getStreamSize(int streamType, std::int32_t& width, std::int32_t& height, int device)
    {
        return getResolution(streamType, width, height, device);
    }
    std::int32_t getWifiMode(std::int32_t& mode, int device);
    std::int32_t getWifiParam(int which, std::string& name, std::string& password, bool& flag, int device);
    bool probeRgbSupport(int device);
    void disconnectDevice(int device);
    // Scanner only: 0x3020018 for every index but 0.
    std::int32_t getDeviceText(std::string& text, int device);
    std::int32_t getDeviceInfoText(std::string& text, int device);
    // Sends one of the device commands to the scanner (nothing without a
    // handle); scannerCommandText is the text the scanner takes.
    void sendScannerCommand(ScannerCommand command);
    static const std::string& scannerCommandText(ScannerCommand command);
    // True while the scanner's key locks the laser switch.
    bool laserSwitchLocked() const { return m_laserLocked.load(); }

    // Frame observers, called in registration order by the scanner receive
    // thread. The same observer may be registered more than once; remove
    // takes out the first entry of that observer only.
    void addFrameObserver(std::shared_ptr<ScanStreamObserver> observer);
    void removeFrameObserver(std::shared_ptr<ScanStreamObserver> observer);

    // Report device changes again / stop reporting them (while another
    // component works with the devices). The module's result.
    std::int32_t enableOnlineCallback();
    std::int32_t disableOnlineCallback();
    // Asks for the connection of the online device with that serial; does
    // not wait. Nothing happens for a serial that is not online.
    void connectScanner(QString serial);
    // A failed frame fetch of the scanner receive thread: a lost device
    // counts as gone offline.
    void handleFrameError(std::int32_t code);

    // Makes this manager the device layer of the firmware upgrade manager
    // (OTAManager): the upgrade reaches the scanner through it and hears of
    // its recovery-mode, connect and disconnect notices. The application
    // calls it once; the destructor detaches it again.
    void attachFirmwareUpgrade();

    // Process-wide copy of the current scan method, for readers that have no
    // camera manager at hand (the scan mode the frame sizes follow; 1 at
    // start).
    static int processScanMethod();
    static void setProcessScanMethod(int method);

    // ---- stream control and receive threads ----

    std::int32_t startStream(int mode, bool pauseAfterStart, bool accuracyOff, bool colourAutoExposure,
                             float colourExposure, int device, int width, int height);
    std::int32_t pauseStream(bool join, int device);
    std::int32_t resumeStream(int mode, int device);
    // Ends the receive thread of the kind (joined) and stops the device
    // stream. The destructor calls it for kinds 0, 1 and 2; it must also end
    // and join every other thread the stream started (calibration hand-over
    // threads included).
    std::int32_t stopStream(int device);
    // False when the switch failed; when the device refused the new stream,
    // the stream that ran before (same format and width) runs again.
    bool setScanMethod(int method, bool formatFlag);
    int getScanMethod() const;
    // The scan mode (0 area, 1 cross-line, 2 single-line, 3 parallel lines,
    // 4 turntable): the scan method under the name the scan workflow uses.
    int scanMode() const { return getScanMethod(); }
    bool setScanMode(int mode, bool formatFlag) { return setScanMethod(mode, formatFlag); }
    // Single-shot frames still to deliver after a turntable stop (1 with
    // texture, else 3, counted down as they are handed over); 0 when none.
    int singleShotFrameCount() const;
    // Whether a stream of this manager has been started and not stopped.
    bool isStreamStarted() const { return m_streamStarted.load(); }
    // The scanner's receive loop runs (a paused or stopped stream's does not).
    bool isScannerReceiving() const { return !m_scannerStreamThreadExit.load(); }
    // Restarts the scanner stream with another depth format; false, as for
    // setScanMethod, with the previous stream running again when refused.
    bool restartScannerStream(int formatIndex, int width, int height);
    // Whether the last setScanMethod or restartScannerStream failed because
    // the scanner refused the new stream (and not, say, a stopped stream).
    bool scannerSwitchRefused() const { return m_switchRefused.load(); }
    std::int32_t restartDevice(int device);
    // Whether the scanner delivers colour frames in this stream mode.
    bool hasRgbStream(int mode) const;

    // ---- scan parameters, gyro, camera files, device writes ----

    ScanParamMap& loadScanParamMaps(int method, bool force);
    bool getScanModeParam(int method, int mode, int feature, int scene, ScanParamThreshold& out);
    // The record the last successful getScanModeParam chose; false before one.
    bool currentScanParam(ScanParamThreshold& out) const;
    bool loadAllScanParamMaps(QVector<int>& methods);

    void readGyroSupport(bool* supported, short* version);
    int getIMUCalibrationDate();
    std::int32_t setIMUCalibrationDate(unsigned int dateTimeStamp);
    std::int32_t getIMUCalibrationState(int plane, int* state);
    QString readCalibrationTime();
    bool getFarNearStatus(int* out);
    bool switchFarNearCamera(int state);
    // Asks the device for the near (1) or far (0) camera; the device then
    // reports 2 through getFarNearStatus until it has changed over.
    bool switchFarNear(int target) { return switchFarNearCamera(target); }

    void setCameraParamDir(const std::string& dir, int device);
    // A stream just started lights the laser: the kept state follows.
    void markLaserEnabled() { m_laserEnabled.store(true); }
    void downloadCameraParamFiles();
    void readDeviceFile(const std::string& devicePath, char* buffer, int& length);
    // Device paths below "/data/", or below the staging folder
    // "/tmp/camparam/" that the calibration write-back uploads to.
    bool writeDeviceFile(const char* data, const std::string& devicePath, int length);

    // Runs a device job (a property write or read that may take a while)
    // off the calling thread, on a worker of this manager: the destructor
    // waits for the jobs under way before the device goes.
    void runDeviceJob(std::function<void()> job);

    std::int32_t setProperty(int streamType, int propertyType, const nl::PropertyValue& value, int device);
    std::int32_t applyStreamFormatMode(float value);
    bool setRoiAutoExposure(bool on);
    void setScannerProperty(int key, const std::string& text);
    void setCalibFrameReceiver(ScanStreamObserver* receiver);
    void setDepthCameraFlag(bool flag);
    void setAutoTurntableScan(bool on);
    void setTextureOn(bool on);
    void setLaserLocked(bool locked);
    void setScannerStreamFormat(int formatIndex, int width, int height);
    std::int32_t setStreamWorkParam(int mode, bool colourAutoExposure, float colourExposure, float depthValue0,
                                    float depthValue2, float depthValue1);
    std::int32_t setWifiMode(std::int32_t mode, int device);
    std::int32_t setWifiParam(int which, const std::string& name, const std::string& password, bool flag,
                              int device);
    std::int32_t setDeviceText(const std::string& text, int device);
    std::int32_t startIMUCalibration(int step);
    std::int32_t stopIMUCalibration();

signals:
    // name, serial, connect mode, firmware version, algorithm version
    void sigScannerOnline(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void sigScannerUnSupport(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void sigScannerOffline(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void sigScannerConnectting(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void sigScannerConnect(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void sigScannerDisconnect(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void sigRbgFrame(QPixmap picture);
    void sigDepthFrame(QPixmap picture);
    void sigDepthFrameR(QPixmap picture);
    void sigStartStream(StreamType mode);
    void sigStopStream();
    void sigScannerReconnect(nl::ScannerInfo record);
    void sigScannerKeyStatusChanged();
    void sigDepthGainChanged(bool up);
    void sigDeepDataChanged(int width, int height, int rotation, float depthMin, float depthMax, float depthScale);
    void sigInRecoveryMode(nl::ScannerInfo record);
    void sigDepthExposureTypeChanged(bool on);
    void sigDepthExposureWarning(float overRatio, float underRatio);
    void sigRestart();
    void sigDepthGainIndexChanged(float index);
    void sigViewRetractionRatioChanged();
    void sigLaserEnable(bool on);
    void sigChangeDepthSettingsStatus();
    void sigShowFewMaekerTip();

public slots:
    // ---- construction, accessors, observers, device online/offline and connection ----
    void slotScannerOnline(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotScannerOffline(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotScannerReconnect(nl::ScannerInfo record);

    // ---- scan parameters, gyro, camera files, device writes ----
    void slotLaserEnable(bool on);
    void slotTurnTableStop();
    void slotTurnTableStart();

private:
    // The text behind sendScannerCommand(ScannerCommand).
    void sendScannerCommand(const std::string& command);

    // ---- construction, accessors, observers, device online/offline and connection ----

    // Device notifications of the module (called on the library's threads).
    static void handleDeviceChange(const std::vector<nl::ScannerInfo>& online,
                                   const std::vector<nl::ScannerInfo>& offline, void* user);
    static void handleDeviceMessage(const std::string& text, void* user);
    static void runDeviceHandler(void* user, const std::function<void(CameraManager*)>& handler);
    void onDeviceChange(const std::vector<nl::ScannerInfo>& online, const std::vector<nl::ScannerInfo>& offline);
    void onDeviceMessage(const std::string& text);
    // Runs on Qt's global pool; one job at a time.
    void connectJob(nl::ScannerInfo record);
    // False when another scanner (or tracker) of the same kind is connected.
    bool acceptsConnection(const std::string& serial) const;
    static bool isRefusedSerial(const std::string& serial);
    void forgetConnectFailures(const std::string& serial);
    bool isSupportedSerial(const std::string& serial) const;
    // Waits ms milliseconds; false at once when the manager is being
    // destroyed (every fixed wait of the manager goes through it).
    bool waitUnlessExiting(int ms);
    bool isExiting() const { return m_exiting.load(); }

    // Hand-over to the frame observers (used by the scanner receive loop).
    // One frame pair (colour may be null) to every observer.
    void handOverFrame(const FramePtr& depth, const FramePtr& colour);
    // Scan methods 0 and 4: chooses the observer call by colourExpected,
    // m_scanMethod and m_textureOn, and counts the turntable captures.
    void handOverFrames(const FramePtr& depth, const FramePtr& colour, const FrameList& depthList,
                        const FrameList& colourList, bool colourExpected);
    void decreaseFramesToCapture();
    std::list<std::shared_ptr<ScanStreamObserver>> observersSnapshot() const;

    // ---- stream control and receive threads ----

    void scannerReceiveLoop(int mode);
    void trackerReceiveLoop(int mode);
    void trackerSReceiveLoop(int mode);

    // Tests of the stream control put scripted devices in place of the
    // module handles through it.
    friend class CameraManagerStreamTestPeer;

    // Stream kind 0, 1 or 2 -> its thread member and exit flag.
    QThread*& receiveThreadOf(int kind);
    std::atomic<bool>& receiveExitOf(int kind);
    // Asks the kind's loop to end (wakes its waits); with join also waits
    // for the thread and deletes it.
    void endReceiveThread(int kind, bool join);
    // Ends the kind's thread (joined) and starts a new loop in mode.
    void replaceReceiveThread(int kind, int mode);
    // sigStartStream on the manager's own thread.
    void postStartStream(int mode);
    // Waits ms unless exitFlag is set or the manager is being destroyed
    // meanwhile; false when the wait was cut short.
    bool waitUnlessStreamExit(int ms, const std::atomic<bool>& exitFlag);
    // Stream control of one kind without the control lock (setScanMethod
    // and restartScannerStream chain them under one lock).
    std::int32_t startStreamLocked(int mode, bool pauseAfterStart, bool accuracyOff, bool colourAutoExposure,
                                   float colourExposure, int device, int width, int height);
    std::int32_t pauseStreamLocked(bool join, int device);
    std::int32_t resumeStreamLocked(int mode, int device);
    std::int32_t stopStreamLocked(int device);
    // Starts the scanner stream again with the format, width and trigger
    // mode that ran before a refused switch.
    void restoreScannerStreamLocked(int formatIndex, int width, bool trigger);

    // Scanner loop steps (CameraManagerReceive.cpp).
    struct ScannerLoopState;
    bool fetchScannerFrames(int mode, bool colour, ScannerLoopState& state, std::int32_t& result);
    bool acceptScanningFrames(bool colour, const ScannerLoopState& state);
    void runImageTasks(const FramePtr& depth, const FramePtr& colour, bool colourExpected);
    void feedExposure(const FramePtr& depth, int previewWidth, int previewHeight);
    void emitDepthData(int previewWidth, int previewHeight);
    void applyZoomMask(const FramePtr& frame);
    void handOverLaserLineFrame(const FramePtr& depth, const FramePtr& colour, bool colourExpected,
                                ScannerLoopState& state);
    void checkButton(const FramePtr& frame, ScannerLoopState& state);
    void handOverCalibrationFrames(const FramePtr& depth, const FramePtr& colour, const FrameList& extra);
    // Joins the calibration hand-over threads (only those that finished
    // when finishedOnly is set).
    void joinCalibrationHandOvers(bool finishedOnly);

    // Serialises the stream control operations (which chain each other).
    std::recursive_mutex m_streamControlMutex;
    // Wakes the receive loops' waits when an exit flag is set.
    std::mutex m_streamWaitMutex;
    std::condition_variable m_streamWaitCond;
    // Calibration hand-over threads, joined as they finish, at the end of
    // the scanner loop, at stop and at destruction.
    struct CalibHandOver
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_calibThreadMutex;
    std::list<CalibHandOver> m_calibHandOvers;

    // ---- scan parameters, gyro, camera files, device writes ----

    // Tests read the local copies of the property writes through it.
    friend class CameraManagerDeviceTestPeer;
    // The map of scan method 0-4; null for any other method.
    ScanParamMap* scanParamMapOf(int method);
    // readDeviceFile with the module's result: 0 when length bytes were
    // copied into buffer; on failure buffer is untouched and length is 0.
    std::int32_t readDeviceFileChecked(const std::string& devicePath, char* buffer, int& length);

private:
    // Members in the order of construction.
    std::shared_ptr<nl::Logger> m_logger;
    std::shared_ptr<nl::IDeviceMgr> m_deviceMgr;
    std::shared_ptr<nl::IScannerMgr> m_scannerMgr;
    std::shared_ptr<nl::IScannerMgr> m_trackerMgr;
    std::shared_ptr<nl::ITrackerScannerMgr> m_trackerScannerMgr;
    std::list<nl::ScannerInfo> m_onlineScanners;
    // m_serialMutex guards the serials, the firmware text and the two
    // parameter folders (read by the receive threads and the GUI thread,
    // written by the connection job and the notification thread).
    mutable std::mutex m_serialMutex;
    std::string m_curConnectedScanner;
    std::string m_scannerFirmware;
    std::string m_curConnectedTracker;
    std::string m_scannerParamDir;
    std::string m_trackerParamDir;
    QThread* m_scannerStreamThread = nullptr;
    std::atomic<bool> m_scannerStreamThreadExit{true};
    QThread* m_trackerStreamThread = nullptr;
    std::atomic<bool> m_trackerStreamThreadExit{true};
    QThread* m_trackerSStreamThread = nullptr;
    std::atomic<bool> m_trackerSStreamThreadExit{true};
    ScanFrameHandler m_frameHandler;
    std::list<std::shared_ptr<ScanStreamObserver>> m_frameObservers;
    mutable std::mutex m_observerMutex;  // guards m_frameObservers
    ScanStreamObserver* m_calibFrameReceiver = nullptr;
    QMutex m_frameMutex;           // guards m_calibFrameReceiver
    // m_scannerProperties, m_depthSamples, m_depthLimits, property writes; a
    // standard mutex, which the thread sanitizer sees (Qt is not built for it).
    mutable std::mutex m_deviceMutex;
    std::map<int, std::string> m_scannerProperties;
    std::atomic<int> m_frameCount{0};
    std::atomic<int> m_keyStatus{0};
    // Connection gate: one connection job at a time. m_pendingJobs counts
    // the jobs scheduled and not yet finished. m_connectFailures (under
    // m_failureMutex) counts the failed attempts per serial since the
    // device came online.
    std::mutex m_connectMutex;
    std::condition_variable m_connectCond;
    bool m_connectIdle = true;
    int m_pendingJobs = 0;
    std::mutex m_failureMutex;
    std::map<std::string, int> m_connectFailures;
    float m_depthLimits[2] = {0.0f, 0.0f};
    QVector<short> m_depthSamples;
    QStringList m_supportedSerials;
    std::atomic<bool> m_roiAutoExposureRunning{false};
    std::shared_ptr<nl::IRoiAutoExposure> m_roiAutoExposure;
    QFuture<void> m_connectFuture;
    std::atomic<bool> m_streamStarted{false};
    std::atomic<bool> m_streamResumed{false};
    QThreadPool m_threadPool;
    QThreadPool m_jobPool;  // runDeviceJob
    std::atomic<float> m_viewRetractionRatio{1.0f};
    std::atomic<bool> m_depthCameraFlag{false};
    // 0 far, 1 near; -1 until the state was read from the device.
    std::atomic<int> m_farNearState{-1};
    mutable std::mutex m_onlineMutex;  // guards m_onlineScanners
    std::mutex m_roiMutex;
    std::atomic<float> m_depthExposureMode{1.0f};
    std::function<void(float)> m_gainIndexCallback;
    std::atomic<bool> m_autoTurntableScan{false};
    std::atomic<float> m_depthExposure{1.0f};
    std::atomic<int> m_overExposureWarnings{0};
    std::atomic<int> m_underExposureWarnings{0};
    std::atomic<bool> m_fringePattern{false};
    std::atomic<bool> m_laserLocked{false};
    std::atomic<bool> m_textureOn{false};
    // 0 area until the first connection sets it.
    std::atomic<int> m_scanMethod{0};
    std::atomic<bool> m_switchRefused{false};
    std::atomic<bool> m_laserEnabled{true};
    ScanParamMap m_curParamMaps;
    ScanParamMap m_surfaceParamMaps;
    ScanParamMap m_singleLineParamMaps;
    ScanParamMap m_crossParamMaps;
    ScanParamMap m_paralleLineParamMaps;
    ScanParamMap m_autoTurntableParamMaps;
    QVector<int> m_availableScanMethods;
    double m_lastKeyTime = 0.0;
    mutable std::mutex m_turntableMutex;  // m_turntableStopped, m_framesToCapture
    bool m_turntableStopped = false;
    int m_framesToCapture = 0;
    ScanParamThreshold m_curScanParam;
    bool m_hasCurScanParam = false;

    // Shut-down: set first thing in the destructor; every wait of the
    // manager ends early on it. m_handlersActive counts device notification
    // handlers running now (the destructor waits for them).
    std::atomic<bool> m_exiting{false};
    std::mutex m_exitMutex;
    std::condition_variable m_exitCond;
    int m_handlersActive = 0;

    // The firmware upgrade's view of this manager (CameraManagerFirmware.cpp).
    friend class CameraManagerOtaLink;
    std::shared_ptr<CameraManagerOtaLink> m_otaLink;
    void detachFirmwareUpgrade();
};

Q_DECLARE_METATYPE(ConnectMode)
Q_DECLARE_METATYPE(StreamType)
