// Stream control of the camera manager: start, pause, resume and stop of
// the scanner, tracker and tracker-s streams, the receive thread that each
// running stream has, and the switch between scan methods.

#include "CameraManager.h"

#include "CameraManagerTimings.h"
#include "IScannerMgr.h"
#include "ITrackerScannerMgr.h"
#include "Logger.h"
#include "PartManagement.h"
#include "PropertyValue.h"
#include "ScannerMgrResult.h"
#include "UtilModel.h"

#include <QThread>

namespace {

// Answer for a device number that is none of the three below.
constexpr std::int32_t kNotAccepted = nl::ScannerMgrResult::NotAccepted;
// Answer when the tracker-s manager does not exist yet, or when its two devices are not both
// there.
constexpr std::int32_t kNoObject = nl::ScannerMgrResult::NoObject;

// These numbers serve twice: as the device argument of the stream calls and as the kind that picks
// a receive thread and its exit flag.
constexpr int kScanner = 0;
constexpr int kTracker = 1;
constexpr int kTrackerS = 2;

// Values the scanner stream is started with by the scan-method switch and
// the restart, and the fixed ones of the tracker start.
constexpr float kColourExposure = -10.0f;
// The device managers take these in the order 0, 2, 1, that is 1, 7000, 5000, so the order of
// declaration is not the order of the arguments.
constexpr float kDepthValue0 = 1.0f;
constexpr float kDepthValue2 = 7000.0f;
constexpr float kDepthValue1 = 5000.0f;
constexpr int kStreamWidth = 640;
constexpr int kStreamHeight = 480;

// Device property of the laser-line method (stream type 2).
constexpr int kDeviceStream = 2;
constexpr int kPropertyLaserMethod = 32;

// Scan methods.
constexpr int kArea = 0;
constexpr int kTurntable = 4;

// Model index of the scanner whose scanning colour comes only with the
// turntable.
constexpr int kTovaniModel = 23;

// Methods 1 to 3 can be exchanged by a device property while the stream is paused. Methods 0 and 4
// are excluded because setScanMethod has to change the stream format for them.
bool isLaserLine(int method)
{
    return method >= 1 && method <= 3;
}

} // namespace

// ---- receive threads ----

QThread*& CameraManager::receiveThreadOf(int kind)
{
    // Returns a reference to the pointer itself, so that endReceiveThread can clear it and
    // replaceReceiveThread can store a new one. A kind other than tracker or tracker-s falls
    // through to the scanner's thread.
    if (kind == kTracker) {
        return m_trackerStreamThread;
    }
    if (kind == kTrackerS) {
        return m_trackerSStreamThread;
    }
    return m_scannerStreamThread;
}

// Must map the kinds exactly as receiveThreadOf does, or one loop would be told to end while
// another is joined.
std::atomic<bool>& CameraManager::receiveExitOf(int kind)
{
    if (kind == kTracker) {
        return m_trackerStreamThreadExit;
    }
    if (kind == kTrackerS) {
        return m_trackerSStreamThreadExit;
    }
    return m_scannerStreamThreadExit;
}

// Asks the loop of one stream to end and, with join, waits for it and deletes its thread object.
// Without join the pointer stays set, so a later call can still collect the thread.
void CameraManager::endReceiveThread(int kind, bool join)
{
    {
        // waitUnlessStreamExit tests the flag under this same mutex. Without the lock, the store
        // and the wake-up could fall between its test and its sleep, and the loop would sleep out
        // its full time.
        std::lock_guard<std::mutex> lock(m_streamWaitMutex);
        receiveExitOf(kind).store(true);
    }
    // One condition serves the loops of all three streams, so all are woken. Those whose own flag
    // is not set go back to sleep for the rest of their time.
    m_streamWaitCond.notify_all();
    QThread*& thread = receiveThreadOf(kind);
    // A loop that asks for its own end (through an observer) cannot wait
    // for itself; its thread object goes at the next replacement or stop.
    if (join && thread && thread != QThread::currentThread()) {
        // The wait has to come before the delete, because Qt aborts the program when a QThread
        // object is destroyed while it still runs.
        thread->wait();
        delete thread;
        thread = nullptr;
    }
}

void CameraManager::replaceReceiveThread(int kind, int mode)
{
    endReceiveThread(kind, true);
    // Cleared after the old loop was told to end and before the new one starts. A new loop that
    // found the flag still set would leave at its first test.
    receiveExitOf(kind).store(false);
    // Kind and mode are captured by value because the body runs after this method has returned. It
    // also uses the manager itself, which therefore has to outlive the thread.
    QThread* thread = QThread::create([this, kind, mode] {
        m_logger->info("thread begin");
        if (kind == kTracker) {
            trackerReceiveLoop(mode);
        } else if (kind == kTrackerS) {
            trackerSReceiveLoop(mode);
        } else {
            scannerReceiveLoop(mode);
        }
        m_logger->info("thread end");
    });
    receiveThreadOf(kind) = thread;
    thread->start(QThread::InheritPriority);
}

// Sleeps up to ms milliseconds and answers whether the loop should go on. With 100 it returns true
// after 100 ms if nobody asks for an end, and false as soon as endReceiveThread sets the flag and
// wakes it. With 0 or less it only tests the flags.
bool CameraManager::waitUnlessStreamExit(int ms, const std::atomic<bool>& exitFlag)
{
    std::unique_lock<std::mutex> lock(m_streamWaitMutex);
    if (ms > 0) {
        m_streamWaitCond.wait_for(lock, std::chrono::milliseconds(ms),
                                  [&] { return exitFlag.load() || m_exiting.load(); });
    }
    return !exitFlag.load() && !m_exiting.load();
}

// Sends sigStartStream from the manager's thread, whichever thread started the stream. On another
// thread the signal is queued, so the start or resume may have returned before it is sent.
void CameraManager::postStartStream(int mode)
{
    const StreamType type = static_cast<StreamType>(mode);
    if (QThread::currentThread() == thread()) {
        emit sigStartStream(type);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, type] { emit sigStartStream(type); }, Qt::QueuedConnection);
}

bool CameraManager::hasRgbStream(int mode) const
{
    const std::string serial = getConnectedSerial(kScanner);
    if (serial.empty()) {
        // Without a serial there is nothing to judge by, and the answer is yes.
        return true;
    }
    // For this model the scan method decides about the scanning stream and the serial digit is not
    // looked at. Its other stream modes go on to the digit below.
    if (util::modelIndexFromSerial(serial) == kTovaniModel && mode == ScanningStream) {
        return m_scanMethod.load() == kTurntable;
    }
    // Character 16 is the colour-camera digit; a serial that ends before it
    // has no colour camera, one that ends just before it counts as having one.
    if (serial.size() < 16) {
        // Worked through by length: 15 characters give false, 16 give true, and with 17 or more
        // the character at index 16 decides, where '0' gives false and '1' gives true.
        return false;
    }
    return serial.size() == 16 || serial[16] != '0';
}

int CameraManager::getScanMethod() const
{
    // Read without the control mutex, so during a switch this already gives the new method. If the
    // switch fails, setScanMethod puts the old number back.
    return m_scanMethod.load();
}

// ---- start, pause, resume, stop ----

std::int32_t CameraManager::startStream(int mode, bool pauseAfterStart, bool accuracyOff, bool colourAutoExposure,
                                        float colourExposure, int device, int width, int height)
{
    // The signals of the calls below can go out while this mutex is held. It is recursive, so a
    // slot that runs directly on the same thread can call stream control again without blocking
    // itself.
    std::lock_guard<std::recursive_mutex> lock(m_streamControlMutex);
    return startStreamLocked(mode, pauseAfterStart, accuracyOff, colourAutoExposure, colourExposure, device, width,
                             height);
}

// The caller must hold m_streamControlMutex. The device is started first, then the receive thread,
// then the signal goes out; a nonzero result is returned as it came, before any thread or flag is
// touched. The colour, accuracy and size arguments count for the scanner only: the tracker gets
// fixed values and the tracker-s stream just the mode.
std::int32_t CameraManager::startStreamLocked(int mode, bool pauseAfterStart, bool accuracyOff,
                                              bool colourAutoExposure, float colourExposure, int device, int width,
                                              int height)
{
    if (device == kScanner) {
        const std::int32_t ret =
            m_scannerMgr->startStream(mode, pauseAfterStart, accuracyOff, colourAutoExposure, colourExposure,
                                      kDepthValue0, kDepthValue2, kDepthValue1, width, height);
        if (ret != 0) {
            m_logger->error("start scanner Stream failed, ret={}", ret);
            return ret;
        }
        // A stream started paused keeps its old thread state; the resume
        // that follows starts the receive thread.
        if (!pauseAfterStart) {
            replaceReceiveThread(kScanner, mode);
            postStartStream(mode);
            // Turntable frames still owed to the previous stream are dropped. The count is guarded
            // by its own mutex, not by the control mutex.
            std::lock_guard<std::mutex> turntable(m_turntableMutex);
            m_framesToCapture = 0;
        }
        // Set for a paused start as well, so it says that the device was started, not that frames
        // are being received.
        m_streamStarted.store(true);
        return 0;
    }
    if (device == kTracker) {
        const std::int32_t ret = m_trackerMgr->startStream(mode, pauseAfterStart, true, true, kColourExposure,
                                                           kDepthValue0, kDepthValue2, kDepthValue1, kStreamWidth,
                                                           kStreamHeight);
        if (ret != 0) {
            m_logger->error("start tracker Stream failed, ret={}", ret);
            return ret;
        }
        replaceReceiveThread(kTracker, mode);
        emit sigStartStream(static_cast<StreamType>(mode));
        m_streamStarted.store(true);
        return 0;
    }
    if (device == kTrackerS) {
        // The pairing needs both devices connected.
        if (!m_scannerMgr || !m_trackerMgr || !isConnected(kScanner) || !isConnected(kTracker)) {
            return kNoObject;
        }
        // Created at the first pairing and kept from then on. init runs again at each start
        // because stopStreamLocked ends with deinit.
        if (!m_trackerScannerMgr) {
            m_trackerScannerMgr = nl::createTrackerScannerMgr();
        }
        std::int32_t ret = m_trackerScannerMgr->init(m_trackerMgr, m_scannerMgr);
        if (ret != 0) {
            return ret;
        }
        m_logger->error("tracker --- init successful");
        ret = m_trackerScannerMgr->startStream(mode);
        if (ret != 0) {
            m_logger->error("start tracker-s Stream failed, ret={}", ret);
            return ret;
        }
        replaceReceiveThread(kTrackerS, mode);
        emit sigStartStream(static_cast<StreamType>(mode));
        m_streamStarted.store(true);
        return 0;
    }
    return kNotAccepted;
}

std::int32_t CameraManager::pauseStream(bool join, int device)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamControlMutex);
    return pauseStreamLocked(join, device);
}

// The caller must hold m_streamControlMutex. The device is paused first, and if it refuses, the
// receive loop keeps running and no flag changes. After a pause m_streamStarted stays true and
// only m_streamResumed is cleared, since the device is still started.
std::int32_t CameraManager::pauseStreamLocked(bool join, int device)
{
    std::int32_t ret = 0;
    if (device == kScanner) {
        m_logger->info("pause scanner Stream, start");
        ret = m_scannerMgr->pauseStream();
        if (ret != 0) {
            m_logger->error("pause scanner Stream failed, ret={}", ret);
            return ret;
        }
        m_logger->info("pause scanner Stream, end");
    } else if (device == kTracker) {
        m_logger->info("pause tracker Stream, start");
        ret = m_trackerMgr->pauseStream();
        if (ret != 0) {
            m_logger->error("pause tracker Stream failed, ret={}", ret);
            return ret;
        }
        m_logger->info("pause tracker Stream, end");
    } else if (device == kTrackerS) {
        m_logger->info("pause tracker-s Stream, start");
        // A missing manager is turned into an error code, so that it takes the same log and return
        // path as a refused pause.
        ret = m_trackerScannerMgr ? m_trackerScannerMgr->pauseStream() : kNoObject;
        if (ret != 0) {
            m_logger->error("pause tracker-s Stream failed, ret={}", ret);
            return ret;
        }
        m_logger->info("pause tracker-s Stream, end");
    } else {
        return kNotAccepted;
    }
    // Without join the loop ends at its next test; its thread object stays
    // until the next replacement or stop joins it.
    endReceiveThread(device, join);
    emit sigStopStream();
    m_streamResumed.store(false);
    return 0;
}

std::int32_t CameraManager::resumeStream(int mode, int device)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamControlMutex);
    return resumeStreamLocked(mode, device);
}

// The caller must hold m_streamControlMutex. The device is told to resume without a mode; the mode
// is needed here because a pause ends the receive loop, and so does a paused start leave none, so
// a new loop has to be given one.
std::int32_t CameraManager::resumeStreamLocked(int mode, int device)
{
    std::int32_t ret = 0;
    if (device == kScanner) {
        m_logger->info("resume scanner Stream, start");
        ret = m_scannerMgr->resumeStream();
        if (ret != 0) {
            m_logger->error("resume scanner Stream failed, ret={}", ret);
            return ret;
        }
        // If the pause did not join the old loop, it is joined in here, before the new thread
        // takes its place.
        replaceReceiveThread(kScanner, mode);
        std::lock_guard<std::mutex> turntable(m_turntableMutex);
        m_framesToCapture = 0;
    } else if (device == kTracker) {
        m_logger->info("resume tracker Stream, start");
        ret = m_trackerMgr->resumeStream();
        if (ret != 0) {
            m_logger->error("resume tracker Stream failed, ret={}", ret);
            return ret;
        }
        replaceReceiveThread(kTracker, mode);
    } else if (device == kTrackerS) {
        m_logger->info("resume tracker-s Stream, start");
        ret = m_trackerScannerMgr ? m_trackerScannerMgr->resumeStream() : kNoObject;
        if (ret != 0) {
            m_logger->error("resume tracker-s Stream failed, ret={}", ret);
            return ret;
        }
        m_logger->error("tracker --- resumeDataStream successful");
        replaceReceiveThread(kTrackerS, mode);
    } else {
        return kNotAccepted;
    }
    postStartStream(mode);
    m_streamStarted.store(true);
    m_streamResumed.store(true);
    m_logger->info("CameraManagement::startStream, end");
    return 0;
}

std::int32_t CameraManager::stopStream(int device)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamControlMutex);
    return stopStreamLocked(device);
}

// The caller must hold m_streamControlMutex. The receive loop is ended before the device is
// stopped, so that it does not go on fetching from a stopped stream. This also means that the loop
// is already ended when the device then refuses to stop.
std::int32_t CameraManager::stopStreamLocked(int device)
{
    if (device == kScanner) {
        endReceiveThread(kScanner, true);
        // The loop joined its own hand-over threads; this catches any left
        // by a loop that never ran to its end.
        joinCalibrationHandOvers(false);
        m_streamStarted.store(false);
        // A stop leaves trigger mode off. setScanMethod turns it on again for the turntable, and a
        // restore of the turntable stream does so too.
        m_scannerMgr->setTriggerMode(false);
        const std::int32_t ret = m_scannerMgr->stopStream();
        if (ret != 0) {
            return ret;
        }
        emit sigStopStream();
        return 0;
    }
    if (device == kTracker) {
        endReceiveThread(kTracker, true);
        m_streamStarted.store(false);
        const std::int32_t ret = m_trackerMgr->stopStream();
        if (ret != 0) {
            return ret;
        }
        emit sigStopStream();
        return 0;
    }
    if (device == kTrackerS) {
        endReceiveThread(kTrackerS, true);
        if (!m_trackerScannerMgr) {
            return kNoObject;
        }
        const std::int32_t ret = m_trackerScannerMgr->stopStream();
        if (ret != 0) {
            return ret;
        }
        m_streamStarted.store(false);
        emit sigStopStream();
        // Undoes the init made at the start. Its result is the answer of the whole stop, so a
        // nonzero value here can follow a stream that has stopped and been announced as stopped.
        return m_trackerScannerMgr->deinit();
    }
    return kNotAccepted;
}

// ---- scan method, restarts ----

bool CameraManager::setScanMethod(int method, bool formatFlag)
{
    // Two routes lead to the new method. Between laser lines, such as 1 to 3, the stream is
    // paused, a property is set and the stream resumes. With area or turntable on either side,
    // such as 0 to 1 or 3 to 4, the stream is stopped, gets a new format and starts again.
    std::lock_guard<std::recursive_mutex> lock(m_streamControlMutex);
    m_switchRefused.store(false);
    // The new number is stored before the device is touched, so hasRgbStream already judges by it
    // while the stream comes up. The old one is kept for the way back.
    const int old = m_scanMethod.exchange(method);
    const int oldProcessMethod = processScanMethod();
    // Puts back the two method numbers only. It does not touch the stream; the restart route calls
    // restoreScannerStreamLocked for that.
    auto fail = [&] {
        m_scanMethod.store(old);
        setProcessScanMethod(oldProcessMethod);
        return false;
    };

    // The old method counts as much as the new one, because leaving area or turntable also changes
    // the format. Setting area again, 0 to 0, therefore runs a full restart.
    const bool areaOrTurntable = old == kArea || old == kTurntable || method == kArea || method == kTurntable;
    if (!areaOrTurntable) {
        if (!isLaserLine(method)) {
            m_laserEnabled.store(true);
            return true;
        }
        // Between laser-line methods the stream only pauses while the
        // device changes its laser pattern.
        pauseStreamLocked(false, kScanner);
        if (!waitUnlessExiting(CameraManagerTimings::current().laserSwitchPauseMs)) {
            return fail();
        }
        nl::PropertyValue value;
        // The method number itself, 1 to 3, is what the device receives, so the numbering cannot
        // be changed on this side alone.
        value.setInt32(0, method);
        m_scannerMgr->setProperty(kDeviceStream, kPropertyLaserMethod, value);
        setProcessScanMethod(method);
        if (resumeStreamLocked(ScanningStream, kScanner) != 0) {
            return fail();
        }
        m_laserEnabled.store(true);
        return true;
    }

    // Read before the stop, so that a refused start can bring back exactly this format.
    std::int32_t oldFormatIndex = 0;
    std::int32_t oldWidth = 0;
    m_scannerMgr->getStreamFormat(oldFormatIndex, oldWidth);
    if (stopStreamLocked(kScanner) != 0) {
        return fail();
    }
    if (!waitUnlessExiting(CameraManagerTimings::current().streamRestartPauseMs)) {
        return fail();
    }
    // The flag matters for area and turntable only; a laser line uses its own number as format
    // index. Line method 2 gives format 2 at width 1600, the turntable with the flag set gives 5
    // at 1600, and area without it gives 4 at 800.
    const int areaFormat = formatFlag ? 5 : 4;
    if (isLaserLine(method)) {
        m_scannerMgr->setStreamFormat(method, 1600);
    } else if (method == kTurntable) {
        m_scannerMgr->setStreamFormat(areaFormat, 1600);
        m_scannerMgr->setTriggerMode(true);
    } else {
        m_scannerMgr->setStreamFormat(areaFormat, 800);
    }
    // Set between the end of the old loop and the start of the new one, so that the new loop meets
    // the new value from its first frame.
    setProcessScanMethod(method);
    if (startStreamLocked(ScanningStream, false, true, true, kColourExposure, kScanner, kStreamWidth,
                          kStreamHeight) != 0) {
        // The numbers go back first, so that the restored stream starts with the method it belongs
        // to. Trigger mode is passed along because the stop has switched it off.
        fail();
        restoreScannerStreamLocked(oldFormatIndex, oldWidth, old == kTurntable);
        return false;
    }
    m_laserEnabled.store(true);
    return true;
}

// Changes the depth format while the scan method stays as it is. A failed stop or a broken-off
// wait returns false without trying the old format again; only a refused start does that.
bool CameraManager::restartScannerStream(int formatIndex, int width, int height)
{
    (void)height;  // the depth stream is chosen by format and width
    std::lock_guard<std::recursive_mutex> lock(m_streamControlMutex);
    m_switchRefused.store(false);
    std::int32_t oldFormatIndex = 0;
    std::int32_t oldWidth = 0;
    m_scannerMgr->getStreamFormat(oldFormatIndex, oldWidth);
    if (stopStreamLocked(kScanner) != 0) {
        return false;
    }
    if (!waitUnlessExiting(CameraManagerTimings::current().streamRestartPauseMs)) {
        return false;
    }
    m_scannerMgr->setStreamFormat(formatIndex, width);
    m_scannerMgr->setTriggerMode(false);
    // True when the stream runs again, as setScanMethod answers.
    if (startStreamLocked(ScanningStream, false, true, true, kColourExposure, kScanner, kStreamWidth,
                          kStreamHeight) != 0) {
        restoreScannerStreamLocked(oldFormatIndex, oldWidth, m_scanMethod.load() == kTurntable);
        return false;
    }
    return true;
}

// Both callers clear m_switchRefused at their beginning, so after a false answer it tells a
// refused start from an earlier failure such as a failed stop. Whether the old stream came back is
// only logged, because the callers answer false either way.
void CameraManager::restoreScannerStreamLocked(int formatIndex, int width, bool trigger)
{
    m_switchRefused.store(true);
    // A refused start may leave part of the new stream running.
    m_scannerMgr->stopStream();
    m_scannerMgr->setStreamFormat(formatIndex, width);
    m_scannerMgr->setTriggerMode(trigger);
    if (startStreamLocked(ScanningStream, false, true, true, kColourExposure, kScanner, kStreamWidth,
                          kStreamHeight) != 0) {
        m_logger->error("the previous scanner stream did not start again");
    }
}

// sigRestart goes out before the scanner restarts, whatever the restart then returns; the tracker
// restarts without a signal. Tracker-s is not accepted, being a pairing of the two and not a
// device of its own.
std::int32_t CameraManager::restartDevice(int device)
{
    if (device == kScanner) {
        emit sigRestart();
        return m_scannerMgr->restart();
    }
    if (device == kTracker) {
        return m_trackerMgr->restart();
    }
    return kNotAccepted;
}
