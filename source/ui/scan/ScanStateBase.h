#pragma once

#include "Matrix4x4.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <map>
#include <memory>
#include <string>

class IViewContainer;
class NaloFrame;
class ScanManager;
class ScanRenderRes;

namespace nl {
class IScan;
class Logger;
class NaloProject;
class ScanSubProject;
struct ScanRenderData;
} // namespace nl

// Registration results of the engine, with which the scanning state colours
// the current frame (4 is not used).
enum class ScanRegErrorCode : int
{
    OK = 0,
    DROP = 1,
    SEQ_FULL = 2,
    EXCEPTION = 3,
    UNSTEADY = 5,
    FEW_AMOUNT = 6,
    NO_FEATURE = 7,
    NOT_MATCH = 8,
    ERR_PRE_PROC = 9,
    ERR_PLANE = 10,
    FEW_MARK = 11
};

// "ScanRegErrorCode::NAME" for a code of the table; empty for 4, negative
// values and values above 11.
std::string scanRegErrorCodeText(int code);

// Writes the device's limits (pitch and mesh level range by device series)
// and its model name into the current scan sub-project; nothing at all
// without one. The model name comes from the camera manager's record of the
// connected scanner, else from serial.
void writeDeviceLimits(const std::string& serial, ScanManager* manager = nullptr);

// Common base of the five scan states: the shared engine, the work frame and
// the live render resources, the signals the manager relays, the hooks the
// manager forwards user settings to, and the scene and parameter helpers.
class ScanStateBase : public QObject
{
    Q_OBJECT

public:
    using ParamMap = QMap<QString, QString>;

    ScanStateBase(std::shared_ptr<nl::IScan> scan, ScanManager* manager, QObject* parent = nullptr);
    ~ScanStateBase() override;

    virtual void init(NaloFrame* frame, std::shared_ptr<ScanRenderRes> renderRes);
    virtual void stateEnter(int previous, ParamMap& params);
    // Engine thread: draw clouds through the render resources, post the rest.
    virtual void recvRenderData(const nl::ScanRenderData& data, bool showVertexColor);
    virtual void stateExit(int next);
    virtual void setShotMode(bool on);
    virtual void setShotNum(int count);
    virtual int getCurShotNum();
    virtual void clearShotFrames();
    virtual void setShotReady(bool ready);
    virtual void setFrameRotation(bool rotated);
    virtual bool isFrameRotated();
    virtual void showShotPositions(bool show, bool apply);
    virtual void setQualityScale(int scale);

    void clearSceneContainer();
    void releaseSceneContainer();
    void updateSceneContainer();
    void setRenderColor(bool show);
    // Poses of the engine's shot frames, in key order; frames without pose
    // are left out.
    QVector<DIZ::Matrix4x4> shotPoses() const;
    // Copies the engine's scan parameters into sub-project properties.
    void saveScanParamsToNode(std::map<int, std::string>& properties);
    // Once the engine is readied on subProject: the device's limits, the
    // scan parameters and scan step 1 go into it, and project is saved.
    void storeReadiedScan(const std::string& serial, const std::shared_ptr<nl::ScanSubProject>& subProject,
                          nl::NaloProject& project);
    bool findScanParam(const std::string& key, std::string& value,
                       const std::map<std::string, std::string>& params) const;

    ScanManager* manager() const { return m_manager; }
    std::shared_ptr<nl::IScan> scan() const { return m_scan; }
    NaloFrame* frame() const { return m_frame; }
    std::shared_ptr<ScanRenderRes> renderRes() const { return m_renderRes; }
    // The work frame's main view container (null without frame).
    IViewContainer* sceneContainer() const;
    bool isShowingShotPositions() const { return m_showShotPositions; }

signals:
    void sigPreviewStart();
    void sigPreviewStop();
    void sigScanStart();
    void sigScanStop();
    void sigScanPauseStart();
    void sigScanPauseStop();
    void sigScanBegin();
    void sigScanFinish();
    void sigScanFrameCount(int count, bool show);
    void sigCamStab();
    void sigCollageError();
    void sigSingleShot();

protected:
    // Runs call on the GUI thread (at once when called there). From another
    // thread a call still waiting there is superseded by the newer one: the
    // marker display of each engine record, so that a GUI thread that falls
    // behind draws only the newest markers and builds no backlog.
    void postNewestMarkerCall(std::function<void()> call);

    std::shared_ptr<nl::Logger> m_logger;
    std::shared_ptr<nl::IScan> m_scan;
    ScanManager* m_manager = nullptr;
    NaloFrame* m_frame = nullptr;
    std::shared_ptr<ScanRenderRes> m_renderRes;
    bool m_showShotPositions = false;

private:
    struct MarkerCalls;
    std::unique_ptr<MarkerCalls> m_markerCalls;
};
