#pragma once

#include "ScanStateBase.h"

// State 0: no preview and no scan. Entered when the preview stops (from 1)
// or a paused scan is cancelled (from 3): clears the live geometry, leaves
// the engine's scan and throws away what the cancelled scan made.
class ScanStateNone : public ScanStateBase
{
    Q_OBJECT

public:
    ScanStateNone(std::shared_ptr<nl::IScan> scan, ScanManager* manager, QObject* parent = nullptr);
    ~ScanStateNone() override;

    void stateEnter(int previous, ParamMap& params) override;
    void recvRenderData(const nl::ScanRenderData& data, bool showVertexColor) override;
    void stateExit(int next) override;

private:
    void clearLiveView();
    void leavePreview(int registMode);
    void cancelScan();

    int m_stateId = 0;
};
