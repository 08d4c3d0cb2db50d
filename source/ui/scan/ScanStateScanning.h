#pragma once

#include "ScanStateBase.h"

#include <QFutureWatcher>

#include <atomic>
#include <cstdint>
#include <string>

class NaloProjectManager;
class QTimer;
class NaloScanModelData;

// State 2: frames are tracked and fused. Entered from the preview it makes
// the scan's sub-project and readies the engine on it on a worker; the
// switch ends on the GUI thread once that is done (or, when it cannot be
// done, the user is told and the machine left in the preview with the
// engine not started); entered from the pause it resumes. A 50 ms timer
// writes the frame count into the sub-project while the state is current.
class ScanStateScanning : public ScanStateBase
{
    Q_OBJECT

public:
    ScanStateScanning(std::shared_ptr<nl::IScan> scan, ScanManager* manager, QObject* parent = nullptr);
    ~ScanStateScanning() override;

    void init(NaloFrame* frame, std::shared_ptr<ScanRenderRes> renderRes) override;
    void stateEnter(int previous, ParamMap& params) override;
    void recvRenderData(const nl::ScanRenderData& data, bool showVertexColor) override;
    void stateExit(int next) override;
    void setShotMode(bool on) override;
    void setShotNum(int count) override;
    int getCurShotNum() override;
    void clearShotFrames() override;
    void setShotReady(bool ready) override;
    void setQualityScale(int scale) override;

    bool isShotMode() const { return m_shotMode.load(); }
    // True while a new scan readies the engine on the worker (the switch to
    // this state ends when it has).
    bool isReadyingScan() const;
    int frameCount() const { return m_frameCount.load(); }

public slots:
    void slotFrameCountTimer();

private:
    // The manager the scan's sub-project goes into: the global-marker
    // library's while a framework for it is scanned, else the working one.
    NaloProjectManager* newScanProjectManager() const;
    // Makes the sub-project and readies the engine on it; 0, or the status
    // value of scanstate that tells why the scan cannot start (then nothing
    // is left behind).
    // Makes the sub-project and starts readying the engine on it on the
    // worker; false (the status told, the machine back in the preview) when
    // the scan cannot start.
    bool prepareNewScan(const ParamMap& params);
    bool newScanProject(NaloProjectManager* projects);
    // On the GUI thread once the engine is readied: stores the scan's
    // parameters and starts it, or drops the new sub-project when the
    // engine refused or the state was left meanwhile; then ends the switch.
    void onScanReadied();
    // Removes the new scan's sub-project (and its folder with the save).
    void dropNewScan(NaloProjectManager* projects, const std::shared_ptr<nl::ScanSubProject>& subProject);
    // The engine started on the scan and the view set up for it.
    void startEngine();
    // Back to the preview after a scan could not start.
    void returnToPreview(int status);
    int homeDistance() const;
    void addTempPointCloudPreview(const std::shared_ptr<NaloScanModelData>& model, bool showVertexColor);
    void postMarkerDisplay(const nl::ScanRenderData& data, int scanMode, int registMode);

    int m_stateId = 2;
    std::atomic<int> m_frameCount{0};
    QTimer* m_frameCountTimer = nullptr;
    std::atomic<bool> m_shotMode{false};
    double m_lastQualityScale = 0.0;
    // The new scan being readied on the worker.
    struct Readying
    {
        NaloProjectManager* projects = nullptr;
        std::shared_ptr<nl::NaloProject> project;
        std::shared_ptr<nl::ScanSubProject> subProject;
        std::string serial;
    };
    Readying m_readying;
    QFutureWatcher<std::int32_t>* m_readyWatcher = nullptr;
};
