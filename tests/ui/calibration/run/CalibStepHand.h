#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CalibrationScannerModel;
class QObject;

namespace nl {
struct CalibMarkConfig;
}

namespace sim {
class CalibRenderer;
}

// The user's hand and the capture page's step handling, for runs that stop
// short: the page starts a type, the hand holds the scanner at each step's
// pose (or away from the board, or shaking), the page goes on to the next
// step after a capture until `poses` steps were captured. Records what the
// model reported. Lives on the GUI thread; the model's signals reach it
// queued.
class CalibStepHand
{
public:
    enum class Hold
    {
        AtPose,  // the step's pose, sharp
        Away,    // the board is not in view
        Shaking, // the step's pose, blurred by the sigma given
    };

    // optics: the renderer of the scanner's undrifted optics, which places
    // the board at a step's pose.
    CalibStepHand(CalibrationScannerModel& model, const sim::CalibRenderer& optics, std::string serial);
    ~CalibStepHand();
    CalibStepHand(const CalibStepHand&) = delete;
    CalibStepHand& operator=(const CalibStepHand&) = delete;

    // How the hand holds the scanner from now on (the current step's pose
    // when there is one).
    void hold(Hold how, double blurSigma = 0.0);
    // The page starts type `type`; after `poses` captures it stops going on
    // (0: every step of the type).
    void start(int type, int poses);
    // The page is left: no signal reaches the hand.
    void stop();

    int stepsStarted() const { return m_stepsStarted; }
    int stepsEnded() const { return m_stepsEnded; }
    bool scanEnded() const { return m_scanEnded; }
    // Captured the poses asked for, or the type's scan ended.
    bool done() const { return m_done; }
    // Codes of the frames tested, in order.
    const std::vector<int>& frameCodes() const { return m_codes; }
    // Hands failed (an unknown serial, a pose that cannot be made).
    const std::string& failure() const { return m_failure; }

private:
    void onStepStart(const nl::CalibMarkConfig* config);
    void onStepEnd();
    void apply();

    CalibrationScannerModel& m_model;
    const sim::CalibRenderer& m_optics;
    std::string m_serial;
    std::unique_ptr<QObject> m_context;
    Hold m_hold = Hold::AtPose;
    double m_blur = 0.0;
    const nl::CalibMarkConfig* m_step = nullptr;
    int m_poses = 0;
    int m_stepsStarted = 0;
    int m_stepsEnded = 0;
    bool m_scanEnded = false;
    bool m_done = false;
    std::vector<int> m_codes;
    std::string m_failure;
};
