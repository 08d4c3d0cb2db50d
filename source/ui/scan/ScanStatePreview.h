#pragma once

#include "ScanStateBase.h"

#include <atomic>
#include <functional>

namespace nl {
struct NotifyUser;
} // namespace nl

// State 1: the camera streams and the engine shows what it sees, nothing is
// fused yet. Entry initialises the engine from the scan parameters and the
// connected scanner, resumes the stream and binds the render resources to
// the main view afresh; a continued scan also readies the engine on its
// sub-project.
class ScanStatePreview : public ScanStateBase
{
    Q_OBJECT

public:
    using NotifyCallback = std::function<void(nl::NotifyUser, std::function<void()>)>;

    ScanStatePreview(std::shared_ptr<nl::IScan> scan, ScanManager* manager, NotifyCallback notifyCallback,
                     QObject* parent = nullptr);
    ~ScanStatePreview() override;

    void init(NaloFrame* frame, std::shared_ptr<ScanRenderRes> renderRes) override;
    void stateEnter(int previous, ParamMap& params) override;
    void recvRenderData(const nl::ScanRenderData& data, bool showVertexColor) override;
    void stateExit(int next) override;
    void setFrameRotation(bool rotated) override;
    bool isFrameRotated() override;

    // Initialises the engine for the preview; false (engine untouched) when
    // a scanner property is missing.
    bool initScan(const ParamMap& params);

private:
    // Worker thread: readies the engine on the continued sub-project.
    void readyContinueScan(const ParamMap& params);
    // Engine thread: the current frame of a plain preview, or the scanned
    // cloud and the current frame of a continued one. True when drawn;
    // hasPoints tells whether any cloud had points.
    bool drawClouds(const nl::ScanRenderData& data, bool showVertexColor, int registMode, bool& hasPoints);
    void postMarkers(const nl::ScanRenderData& data, int registMode);

    NotifyCallback m_notifyCallback;
    int m_stateId = 1;
    std::atomic<bool> m_logCacheMissing{true};
    std::atomic<int> m_camStabSent{0};
    // The frames tip's kind last sent (-1: none yet).
    std::atomic<int> m_tipType{-1};
};
