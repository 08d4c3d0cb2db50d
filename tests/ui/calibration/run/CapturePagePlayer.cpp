/*
 * Plays the calibration page against the scanner model: signal handlers pick the next model call,
 * and run() turns the event loop until one of them sets an outcome other than Running. enterPage()
 * must come first, as it connects the signals and starts the first check type. Each type then goes
 * from step start and step end to scan end and a computation, whose result starts the next type,
 * asks to save or refuses. The phase opened along the way is both a timing record and the switch
 * between run()'s two time limits.
 */
#include "CapturePagePlayer.h"

#include "CalibrationScannerModel.h"

#include "CalibBoardRender.h"
#include "CalibPoses.h"
#include "KxError.h"
#include "KxSim.h"
#include "TestSupport.h"

#include <QObject>
#include <QTimer>

#include <sstream>

namespace {

// The default also covers m_stepType's initial 0, which run() prints when the time runs out before
// any step has started.
const char* typeName(int type)
{
    switch (type) {
    case nl::CalibTypeCheck:
        return "accuracy check (type 1)";
    case nl::CalibTypeCrude:
        return "crude check (type 2)";
    case nl::CalibTypeCalibration:
        return "calibration poses (type 3)";
    default:
        return "no type";
    }
}

// The page shows "数据采集成功" this long after a step before it moves on.
constexpr int kStepMessageMs = 10;
// The crude check error's label is shown 3 s before the page asks.
constexpr int kCrudeErrorMessageMs = 3000;

} // namespace

CapturePagePlayer::CapturePagePlayer(CalibrationScannerModel& model, const sim::CalibRenderer& optics,
                                     std::string serial)
    : m_model(model), m_optics(optics), m_serial(std::move(serial))
{
}

CapturePagePlayer::~CapturePagePlayer()
{
    // The connected lambdas and the pending timers capture this. Destroying their context ends
    // them while the members they use still exist.
    m_context.reset();
}

void CapturePagePlayer::setCaptureReview(std::function<void(int, int)> review)
{
    m_review = std::move(review);
}

void CapturePagePlayer::setSaveWhen(std::function<bool()> ready)
{
    m_saveReady = std::move(ready);
}

void CapturePagePlayer::connectModel()
{
    // A second visit replaces the context, and the old connections end with it, so no signal is
    // handled twice.
    m_context = std::make_unique<QObject>();
    QObject* context = m_context.get();
    QObject::connect(&m_model, &CalibrationScannerModel::sigStepStart, context,
                     [this](nl::CalibType type, int index, const nl::CalibMarkConfig* config) {
                         onStepStart(type, index, config);
                     });
    QObject::connect(&m_model, &CalibrationScannerModel::sigStepEnd, context,
                     [this](nl::CalibType type, int index, const nl::CalibMarkConfig*, bool) { onStepEnd(type, index); });
    QObject::connect(&m_model, &CalibrationScannerModel::sigScanEnd, context,
                     [this](nl::CalibType type) { onScanEnd(type); });
    QObject::connect(&m_model, &CalibrationScannerModel::sigFrameInfo, context, [this](nl::FrameCheckResult result) {
        ++m_framesTested;
        // The thirteenth code pushes out the oldest. A tested frame does not count as progress, so
        // frames that never lead to a capture cannot put off the step limit.
        m_recentCodes.push_back(result.code);
        if (m_recentCodes.size() > 12)
            m_recentCodes.pop_front();
    });
    QObject::connect(&m_model, &CalibrationScannerModel::sigCalibEnd, context,
                     [this](bool success, double) { onCalibEnd(success); });
    QObject::connect(&m_model, &CalibrationScannerModel::sigCheckEnd, context,
                     [this](float, float, bool passed, bool dimensionPassed) { onCheckEnd(passed, dimensionPassed); });
    QObject::connect(&m_model, &CalibrationScannerModel::sigSaveEnd, context,
                     [this](bool success) { onSaveEnd(success); });
    QObject::connect(&m_model, &CalibrationScannerModel::sigCrudeCheckError, context,
                     [this] { onCrudeCheckError(); });
    QObject::connect(&m_model, &CalibrationScannerModel::sigRGBExposureError, context,
                     [this] { refuse("Q2", "the colour exposure could not be set"); });
}

void CapturePagePlayer::enterPage()
{
    // Connected before setCheckType(), because signals emitted inside that call arrive directly
    // and would be missed.
    connectModel();
    m_outcome = Outcome::Running;
    progress();
    const int type = m_model.isNewAlgorithm() ? nl::CalibTypeCrude : nl::CalibTypeCheck;
    m_typesStarted.push_back(type);
    m_model.setCheckType(type, false);
}

void CapturePagePlayer::leavePage()
{
    // The model is told first, then the connections and pending timers go, and last the
    // interrupted phase is booked with the time it had.
    m_model.setCheckType(nl::CalibTypeNone, false);
    m_context.reset();
    closePhase();
}

bool CapturePagePlayer::run(int stepLimitMs, int computeLimitMs)
{
    const auto saveReady = [this] { return m_savePending && (!m_saveReady || m_saveReady()); };
    while (m_outcome == Outcome::Running) {
        // The wait's result is not needed: a timeout only gives the loop a chance to compare the
        // quiet time with the limit, so a limit is noticed up to about 200 ms late.
        nltest::waitUntil([&] { return m_outcome != Outcome::Running || saveReady(); }, 200);
        if (m_outcome != Outcome::Running)
            break;
        if (saveReady()) {
            save();
            continue;
        }
        const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_lastProgress);
        // The limit applies to the time since the last progress, not to the whole run: with 60 s,
        // twenty steps of 50 s each still pass. While a save is pending no phase is open, so the
        // user's delay falls under the step limit.
        const int limit = m_computing ? computeLimitMs : stepLimitMs;
        if (quiet.count() > limit) {
            std::ostringstream text;
            if (m_savePending) {
                text << "the new parameters passed their check, but the user was not ready to save them after "
                     << quiet.count() / 1000 << " s";
            } else if (m_computing) {
                text << "no result of \"" << m_phaseName << "\" after " << quiet.count() / 1000 << " s";
            } else {
                text << typeName(m_stepType) << ", step " << m_stepIndex << " (" << m_stepName
                     << "): no capture for " << quiet.count() / 1000 << " s; " << m_framesTested
                     << " frames tested in all, the last codes " << lastFrameChecks();
            }
            // The outcome stays Running on a timeout, which tells it apart from a refusal.
            m_failure = text.str();
            return false;
        }
    }
    return m_outcome != Outcome::Refused;
}

// ---- the page's slots ----

void CapturePagePlayer::onStepStart(int type, int index, const nl::CalibMarkConfig* config)
{
    // Without a config there is no pose to hold, so the step is ignored and does not count as
    // progress.
    if (!config)
        return;
    // Must run before m_stepType changes, because closing the old phase looks up its pose count by
    // that type. When a crude check error cuts type 1 short, the first step of type 2 closes a
    // phase that still needs the count of type 1.
    if (!m_phaseIsCapture || type != m_stepType)
        openPhase(std::string("capture: ") + typeName(type), false);
    m_stepType = type;
    m_stepIndex = index;
    m_stepName = config->name;
    m_recentCodes.clear();
    progress();
    // The user moves to the pose the bars ask for; the page starts the
    // frame checks once the step's tips are out of the way.
    holdAt(*config);
    // Resumed after the hand has been set, so that frames are not tested for this step at the
    // previous step's pose.
    m_model.resumeFrames();
}

void CapturePagePlayer::onStepEnd(int type, int index)
{
    (void)index;
    ++m_posesCaptured[type];
    progress();
    // Tied to the context, so leaving the page within the delay cancels the step change.
    QTimer::singleShot(kStepMessageMs, m_context.get(), [this] { m_model.nextStep(); });
}

// Opens the computation phase before starting the work, which ends the capture time here and puts
// run() on the compute limit. An unknown type leaves the capture phase open.
void CapturePagePlayer::onScanEnd(int type)
{
    progress();
    switch (type) {
    case nl::CalibTypeCheck:
        openPhase("computation: accuracy check", true);
        m_model.startWorkerThread();
        break;
    case nl::CalibTypeCrude:
        openPhase("computation: crude calibration", true);
        m_model.startCalibExec();
        break;
    case nl::CalibTypeCalibration:
        openPhase("computation: calibration", true);
        m_model.switchLaserOff();
        m_model.startCalibExec();
        break;
    default:
        break;
    }
}

void CapturePagePlayer::onCalibEnd(bool success)
{
    // The signal carries no type, so the model's current one decides, and an end under another
    // type is ignored.
    const int type = m_model.getCheckType();
    if (type != nl::CalibTypeCrude && type != nl::CalibTypeCalibration)
        return;
    closePhase();
    progress();
    m_calibEnds[type] = success;
    if (m_review)
        m_review(type, m_model.getImageIndex());
    const int errorCheck = m_model.settingsSnapshot().errorCheck;
    if (type == nl::CalibTypeCrude) {
        // Success alone is not enough: with errorCheck 2 the play goes on to the calibration
        // poses, with 3 it is refused like a failure.
        if (success && errorCheck < 3) {
            m_model.restoreWorkingParams(1);
            beginCalibration();
        } else {
            refuse("Q3", "the crude calibration failed");
        }
        return;
    }
    // Called even after a failed calibration, because the refusal text gives the number. Zero
    // frames refuse a successful one too, since the check would have nothing to work on.
    const int checkFrames = m_model.reuseCalibFramesForCheck();
    if (success && checkFrames > 0) {
        m_model.restoreWorkingParams(0);
        openPhase("computation: check of the new parameters", true);
        // The check type stays at the calibration type, so this result takes the second half of
        // onCheckEnd(), the one that leads to saving.
        m_model.startWorkerThread();
    } else {
        refuse("Q4", "the calibration failed (success " + std::to_string(success) + ", check frames " +
                         std::to_string(checkFrames) + ")");
    }
}

void CapturePagePlayer::onCheckEnd(bool passed, bool dimensionPassed)
{
    const int type = m_model.getCheckType();
    if (type != nl::CalibTypeCheck && type != nl::CalibTypeCalibration)
        return;
    closePhase();
    progress();
    m_checkEnds.push_back(CheckEnd{type, passed, dimensionPassed});
    const int errorCheck = m_model.settingsSnapshot().errorCheck;
    if (type == nl::CalibTypeCheck) {
        if (m_review)
            m_review(type, m_model.getImageIndex());
        // A pass with errorCheck 1 does not finish the play: it leads to the calibration when the
        // dimension check passed and to the crude check otherwise.
        if (passed && errorCheck < 1) {
            ask("Q5", "完成2");
            m_outcome = Outcome::Finished;
        } else if (dimensionPassed) {
            ask("Q6", "开始标定");
            beginCalibration();
        } else {
            // A failed dimension check goes to the crude check unasked.
            m_typesStarted.push_back(nl::CalibTypeCrude);
            m_model.setCheckType(nl::CalibTypeCrude, false);
        }
        return;
    }
    if (passed) {
        // Stays set when the user is not ready yet; run() then polls and saves later.
        m_savePending = true;
        if (!m_saveReady || m_saveReady())
            save();
    } else {
        refuse("Q8", "the check of the new parameters failed");
    }
}

void CapturePagePlayer::save()
{
    m_savePending = false;
    ask("Q7", "保存结果");
    openPhase("write-back", true);
    // Taken before the stream is told to stop, so nothing the stop causes can carry an earlier
    // time.
    m_saveStarted = Clock::now();
    m_model.stopStream();
}

void CapturePagePlayer::onSaveEnd(bool success)
{
    closePhase();
    progress();
    // The outcome becomes Saved for either result; saveSucceeded() tells them apart.
    m_saveSucceeded = success;
    // The result page follows; the scanner restarts when the window ends.
    m_model.setStepOption(true);
    m_outcome = Outcome::Saved;
}

void CapturePagePlayer::onCrudeCheckError()
{
    m_model.pauseFrames();
    progress();
    // A frame tested meanwhile may report the error again: one question.
    if (m_crudeErrorPending)
        return;
    m_crudeErrorPending = true;
    // The wait counts as quiet time, so a step limit well under 3 s can run out before the
    // question is asked.
    QTimer::singleShot(kCrudeErrorMessageMs, m_context.get(), [this] {
        m_crudeErrorPending = false;
        progress();
        ask("Q1", "开始标定");
        m_typesStarted.push_back(nl::CalibTypeCrude);
        m_model.setCheckType(nl::CalibTypeCrude, false);
    });
}

// ---- helpers ----

void CapturePagePlayer::holdAt(const nl::CalibMarkConfig& config)
{
    sim::CalibPoseTarget target;
    target.name = config.name;
    target.index = config.index;
    target.height = config.height;
    target.angleLR = config.angleLR;
    target.angleFB = config.angleFB;
    target.mark = {config.markLeft[0], config.markLeft[1], config.markLeft[2], config.markLeft[3]};
    target.check = config.check;
    const DIZ::Matrix4x4 pose = sim::stepBoardPose(m_optics, target);
    // Refusing here ends the play at once instead of letting the step run into its time limit.
    if (kx::sim::setCalibrationHand(m_serial, true, pose, 0.0) != kx::ErrorCode::Ok)
        refuse("hand", "the simulated hand cannot hold the scanner at step " + config.name);
}

void CapturePagePlayer::beginCalibration()
{
    m_typesStarted.push_back(nl::CalibTypeCalibration);
    m_model.setCheckType(nl::CalibTypeCalibration, false);
}

void CapturePagePlayer::ask(const std::string& question, const std::string& answer)
{
    m_questions.push_back(question + " " + answer);
}

// Lists the question without an answer, unlike ask(). The first refusal fixes the outcome and the
// failure text; later ones are only listed.
void CapturePagePlayer::refuse(const std::string& question, const std::string& why)
{
    m_questions.push_back(question);
    if (m_outcome == Outcome::Running) {
        m_failure = question + ": " + why;
        m_outcome = Outcome::Refused;
    }
}

void CapturePagePlayer::progress()
{
    m_lastProgress = Clock::now();
}

void CapturePagePlayer::openPhase(const std::string& name, bool computing)
{
    // Comes first because closing clears the name and both flags, and it keeps phases from
    // overlapping.
    closePhase();
    m_phaseName = name;
    m_phaseIsCapture = !computing;
    m_computing = computing;
    m_phaseStart = Clock::now();
}

// An empty name means no phase is open, so a repeated call does nothing. Only capture phases add
// to m_captureSeconds and get a pose count, which covers all the type's captures so far in this
// play.
void CapturePagePlayer::closePhase()
{
    if (m_phaseName.empty())
        return;
    const double seconds = std::chrono::duration<double>(Clock::now() - m_phaseStart).count();
    std::string name = m_phaseName;
    if (m_phaseIsCapture) {
        m_captureSeconds += seconds;
        name += ", " + std::to_string(m_posesCaptured[m_stepType]) + " poses";
    }
    m_phases.add(name, seconds);
    m_phaseName.clear();
    m_phaseIsCapture = false;
    m_computing = false;
}

std::string CapturePagePlayer::lastFrameChecks() const
{
    // Oldest first, with a space before each code but the first: 3, 3, 0 gives "[3 3 0]", and no
    // codes give "[]".
    std::ostringstream text;
    text << "[";
    for (std::size_t i = 0; i < m_recentCodes.size(); ++i)
        text << (i ? " " : "") << m_recentCodes[i];
    text << "]";
    return text.str();
}
