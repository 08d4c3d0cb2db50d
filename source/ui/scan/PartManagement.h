#pragma once

#include <QObject>

#include <atomic>

// The accessory manager (turntable and stabiliser), as far as the scanner
// device layer meets it: its process-wide instance, the scanner and
// turntable signals, and the two values the scanner receive loop shares
// with the turntable run.
class PartManagement : public QObject
{
    Q_OBJECT

public:
    // The process-wide accessory manager, created on the first call (any
    // thread); it lives until the process ends.
    static PartManagement* instance();

    // True after the last turn of an automatic turntable run.
    bool isTurntableFinished() const { return m_turntableFinished.load(); }
    void setTurntableFinished(bool finished) { m_turntableFinished.store(finished); }

    // Frame sets the turntable waits for at each stop.
    int framesPerStop() const { return m_framesPerStop.load(); }
    void setFramesPerStop(int count) { m_framesPerStop.store(count); }

signals:
    void sigScannerConnect();
    void sigScannerDisconnect();
    // The turntable reached its next stop / starts turning again.
    void sigTurnAngleEnd();
    void sigTurntableStart();

private:
    PartManagement();

    std::atomic<bool> m_turntableFinished{false};
    std::atomic<int> m_framesPerStop{3};
};
