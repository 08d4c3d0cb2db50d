#pragma once

#include "ScanStateBase.h"

// State 4: ends a scan inside its entry. Keeps the marker framework of a
// marker scan in the sub-project, leaves the engine's scan, pauses the
// stream, stores the scan parameters, selects the sub-project and saves the
// project that holds it; then puts the machine back to 0 without entering
// the idle state.
class ScanStateFinish : public ScanStateBase
{
    Q_OBJECT

public:
    ScanStateFinish(std::shared_ptr<nl::IScan> scan, ScanManager* manager, QObject* parent = nullptr);
    ~ScanStateFinish() override;

    void stateEnter(int previous, ParamMap& params) override;
    void recvRenderData(const nl::ScanRenderData& data, bool showVertexColor) override;
    void stateExit(int next) override;

private:
    void clearLiveView();
    // Worker thread, while the GUI thread waits in the waiting dialog.
    bool finishScan(int previous);

    int m_stateId = 4;
};
