#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// The accessory manager (turntable and stabiliser), as far as the scanner
// device layer and the scan manager meet it: its process-wide instance, the
// scanner and turntable signals, the turntable slots the scan manager
// connects, and the values the scanner receive loop and the scan manager
// share with the turntable run.
class PartManagement : public QObject
{
    Q_OBJECT

public:
    // Accessory kinds, in the order currentAccessoryType tries them.
    enum AccessoriesType
    {
        kDualAxisTurntable = 0,
        kStabiliser = 1,
        kPeopleTurntable = 2,
        kNoAccessory = 3
    };
    Q_ENUM(AccessoriesType)

    // The process-wide accessory manager, created on the first call (any
    // thread); it lives until the process ends.
    static PartManagement* instance();

    // Automatic-turntable shots: the active flag (set on entering them and by
    // the automatic-turntable button, cleared on leaving) and the requested
    // flag (set on entering, never cleared by the main window).
    bool isAutoShotActive() const { return m_autoShotActive.load(); }
    void setAutoShotActive(bool on) { m_autoShotActive.store(on); }
    bool isAutoShotRequested() const { return m_autoShotRequested.load(); }
    void setAutoShotRequested(bool on) { m_autoShotRequested.store(on); }

    // True after the last turn of an automatic turntable run.
    bool isTurntableFinished() const { return m_turntableFinished.load(); }
    void setTurntableFinished(bool finished) { m_turntableFinished.store(finished); }

    // Frame sets the turntable waits for at each stop.
    int framesPerStop() const { return m_framesPerStop.load(); }
    void setFramesPerStop(int count) { m_framesPerStop.store(count); }

    // The first connected accessory (dual-axis turntable, stabiliser, people
    // turntable), which becomes the selected one; kNoAccessory when none.
    int currentAccessoryType();
    // Marks an accessory connected or not (the accessory link reports it).
    void setAccessoryConnected(int type, bool connected);
    bool isAccessoryConnected(int type) const;

    // Tilt target (the type is not read) and the axis moves of a connected
    // accessory (axis 0 the X value, 1 the Y value).
    void setYValue(int type, float value);
    float yValue() const { return m_yValue.load(); }
    void moveToValue(int type, int axis);
    void stopAxis(int type, int axis);

    // Accumulated single-shot angle, number of turns, single-shot turning.
    float sumAngle() const { return m_sumAngle.load(); }
    void setSumAngle(float angle) { m_sumAngle.store(angle); }
    int turnNum() const { return m_turnNum.load(); }
    void setTurnNum(int count) { m_turnNum.store(count); }
    bool isSingleShotTurning() const { return m_singleShotTurning.load(); }
    void setSingleShotTurning(bool on) { m_singleShotTurning.store(on); }

    // Whether the turntable is told to turn (after slotTurntableStart, until
    // slotTurntableStop).
    bool isTurning() const { return m_turning.load(); }

public slots:
    void slotTurntableStart();
    void slotTurntableStop();
    // Turn by one single-shot step.
    void slotTurntableRoteXAngle();
    void slotSingleShotFinished();

signals:
    void sigScannerConnect();
    void sigScannerDisconnect();
    // The turntable reached its next stop / starts turning again.
    void sigTurnAngleEnd();
    void sigTurntableStart();
    // A single-shot turning sequence has completed.
    void sigTurntableFinished();
    // The axis commands sent to a connected accessory (type, axis, value).
    void sigMoveAxis(int type, int axis, float value);
    void sigStopAxis(int type, int axis);
    // An accessory's link came up (connected true) or failed to, and an
    // accessory's link went down: its name, address and kind.
    void sigPartDevConnect(QString name, QString address, PartManagement::AccessoriesType type, bool connected);
    void sigPartDevDisconnect(QString name, QString address, PartManagement::AccessoriesType type);

private:
    PartManagement();

    std::atomic<bool> m_turntableFinished{false};
    std::atomic<bool> m_autoShotActive{false};
    std::atomic<bool> m_autoShotRequested{false};
    std::atomic<int> m_framesPerStop{3};
    std::atomic<int> m_connected{0};
    std::atomic<int> m_selected{kNoAccessory};
    std::atomic<float> m_yValue{0.0f};
    std::atomic<float> m_xValue{0.0f};
    std::atomic<float> m_sumAngle{0.0f};
    std::atomic<int> m_turnNum{0};
    std::atomic<bool> m_singleShotTurning{false};
    std::atomic<bool> m_turning{false};
};
