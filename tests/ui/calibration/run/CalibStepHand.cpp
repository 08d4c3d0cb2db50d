/*
 * Plays the capture steps against the run model: a step start stores the step's configuration,
 * places the simulated board for it and resumes frames; a step end either schedules the next step
 * or pauses the model. The signal connections and the delayed step all hang on one context object,
 * so dropping it cuts them together.
 */
#include "CalibStepHand.h"

#include "CalibrationScannerModel.h"

#include "CalibBoardRender.h"
#include "CalibPoses.h"
#include "KxError.h"
#include "KxSim.h"

#include <QObject>
#include <QTimer>

namespace {

// The page shows "数据采集成功" this long after a step before it moves on.
constexpr int kStepMessageMs = 10;

} // namespace

CalibStepHand::CalibStepHand(CalibrationScannerModel& model, const sim::CalibRenderer& optics, std::string serial)
    : m_model(model), m_optics(optics), m_serial(std::move(serial))
{
}

CalibStepHand::~CalibStepHand()
{
    stop();
}

void CalibStepHand::hold(Hold how, double blurSigma)
{
    m_hold = how;
    // A sigma given with another hold is dropped: hold(Away, 8.0) stores 0.
    m_blur = how == Hold::Shaking ? blurSigma : 0.0;
    apply();
}

void CalibStepHand::start(int type, int poses)
{
    // Replacing the context ends an earlier start's connections, so a repeated start does not
    // count each signal twice.
    m_context = std::make_unique<QObject>();
    QObject* context = m_context.get();
    QObject::connect(&m_model, &CalibrationScannerModel::sigStepStart, context,
                     [this](nl::CalibType, int, const nl::CalibMarkConfig* config) { onStepStart(config); });
    QObject::connect(&m_model, &CalibrationScannerModel::sigStepEnd, context,
                     [this](nl::CalibType, int, const nl::CalibMarkConfig*, bool) { onStepEnd(); });
    QObject::connect(&m_model, &CalibrationScannerModel::sigScanEnd, context, [this](nl::CalibType) {
        m_scanEnded = true;
        m_done = true;
    });
    QObject::connect(&m_model, &CalibrationScannerModel::sigFrameInfo, context,
                     [this](nl::FrameCheckResult result) { m_codes.push_back(result.code); });
    m_poses = poses;
    // Comes last, so the connections and the pose limit are in place before the type's first step.
    m_model.setCheckType(type, false);
}

void CalibStepHand::stop()
{
    m_context.reset();
    m_step = nullptr;
}

void CalibStepHand::onStepStart(const nl::CalibMarkConfig* config)
{
    if (!config)
        return;
    ++m_stepsStarted;
    // Stored and applied before frames resume, so the hand is already at this step's pose by then.
    m_step = config;
    apply();
    m_model.resumeFrames();
}

void CalibStepHand::onStepEnd()
{
    ++m_stepsEnded;
    // With 3 poses the third end pauses here; with 0 only the scan's end sets done.
    if (m_poses > 0 && m_stepsEnded >= m_poses) {
        m_model.pauseFrames();
        m_done = true;
        return;
    }
    // Bound to the context, so a stop within the delay cancels the step.
    QTimer::singleShot(kStepMessageMs, m_context.get(), [this] { m_model.nextStep(); });
}

void CalibStepHand::apply()
{
    DIZ::Matrix4x4 pose = DIZ::Matrix4x4::Identity();
    const bool inView = m_hold != Hold::Away && m_step;
    if (inView) {
        sim::CalibPoseTarget target;
        target.name = m_step->name;
        target.index = m_step->index;
        target.height = m_step->height;
        target.angleLR = m_step->angleLR;
        target.angleFB = m_step->angleFB;
        target.mark = {m_step->markLeft[0], m_step->markLeft[1], m_step->markLeft[2], m_step->markLeft[3]};
        target.check = m_step->check;
        pose = sim::stepBoardPose(m_optics, target);
    }
    // Only the first failure is kept.
    if (kx::sim::setCalibrationHand(m_serial, inView, pose, m_blur) != kx::ErrorCode::Ok && m_failure.empty())
        m_failure = "the simulated hand cannot hold the scanner" + (m_step ? " at step " + m_step->name : "");
}
