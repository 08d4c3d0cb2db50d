#pragma once

#include "ScanStateBase.h"

#include <atomic>

// State 3: the engine's scan stands stopped. The live current frame is
// hidden; what is fused stays shown and is redrawn whenever the engine still
// reports (after a fragment undo, redo or clear while paused).
class ScanStatePause : public ScanStateBase
{
    Q_OBJECT

public:
    ScanStatePause(std::shared_ptr<nl::IScan> scan, ScanManager* manager, QObject* parent = nullptr);
    ~ScanStatePause() override;

    void stateEnter(int previous, ParamMap& params) override;
    void recvRenderData(const nl::ScanRenderData& data, bool showVertexColor) override;
    void stateExit(int next) override;
    // Capture positions only up to the frames last drawn, never while a
    // framework is built.
    void showShotPositions(bool show, bool apply) override;

    int shotCount() const { return m_shotCount; }

private:
    void drawShotPositions();

    int m_stateId = 3;
    // GUI thread only (the posted functors).
    int m_shotCount = 0;
};
