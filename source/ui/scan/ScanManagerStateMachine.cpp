// The scan manager's state machine: initialisation with the work frame, the
// transition table and the state changes.

#include "ScanManager.h"

#include "LogRecord.h"
#include "NaloFrame.h"
#include "ProjectPropertyId.h"
#include "ScanRenderRes.h"
#include "ScanStateBase.h"
#include "ScanSubProject.h"

#include <string>

// Runs its work once; a repeated call returns 0 as the first one does, and the states keep the
// frame and render resource they got then.
int ScanManager::initScanManager(QObject* workFrame)
{
    NL_INFO << "ScanManager::initScanManager";
    if (m_inited) {
        return 0;
    }
    // The defaults and the render observer depend on the engine. Without one they are skipped, yet
    // the states are still initialised and the manager counts as initialised.
    if (m_scan) {
        setDefaultScanParams();
        registerRenderObserver();
    }
    // One render resource is shared by all states, so they draw into the same scene and any of
    // them can change what another has shown.
    auto renderRes = std::make_shared<ScanRenderRes>();
    // An object that is not a NaloFrame gives null here, and the states then have no scene
    // container.
    auto* frame = qobject_cast<NaloFrame*>(workFrame);
    for (auto it = m_states.cbegin(); it != m_states.cend(); ++it) {
        if (it.value()) {
            it.value()->init(frame, renderRes);
        }
    }
    m_inited = true;
    return 0;
}

// Rows are states, columns are actions 0 to 3. Action 0 opens the preview, 1 starts a scan and
// then alternates between scanning and pause, 2 ends, and 3 leaves a pause directly for none. The
// finish row stays empty, so leaving finish takes setCurrentState or resetState.
void ScanManager::initTransitionTable()
{
    for (auto& row : m_transitions) {
        for (int& cell : row) {
            cell = kNoState;
        }
    }
    m_transitions[kStateNone][0] = kStatePreview;
    m_transitions[kStatePreview][1] = kStateScanning;
    m_transitions[kStatePreview][2] = kStateNone;
    m_transitions[kStateScanning][1] = kStatePause;
    m_transitions[kStateScanning][2] = kStateFinish;
    m_transitions[kStatePause][1] = kStateScanning;
    m_transitions[kStatePause][2] = kStateFinish;
    m_transitions[kStatePause][3] = kStateNone;
}

// The bounds test protects the array access; an out-of-range state or action gives the same answer
// as a transition the table does not list.
int ScanManager::nextState(int state, int action) const
{
    if (state < 0 || state > kStateFinish || action < 0 || action > 3) {
        return kNoState;
    }
    return m_transitions[state][action];
}

std::shared_ptr<ScanStateBase> ScanManager::state(int id) const
{
    return m_states.value(id);
}

// True means finished, still under way, or merely queued behind another switch. False means the
// table has no such transition, the target state is missing, or the new state refused to start.
bool ScanManager::switchState(int action)
{
    const int current = m_curState.load();
    NL_INFO << "ScanManager::switchState, state " << current << " action " << action;
    if (action < 0 || action > 3) {
        return false;
    }
    if (m_pending.active) {
        NL_INFO << "ScanManager::switchState, action " << action << " waits for the switch to " << m_pending.to;
        // A queued action is not checked against the table now, because the state it will start
        // from is only known once the pending switch ends.
        m_pending.laterActions.push_back(action);
        return true;
    }
    const int next = nextState(current, action);
    if (next == kNoState || !m_states.contains(next) || next == current) {
        return false;
    }
    NL_INFO << "ScanManager::switchState, from " << current << " to " << next << " begin";
    // Taken before the hooks run, so the frame count in finishSwitch goes to the sub-project that
    // was current when the switch began.
    const ScanSubProjectPtr subProject = currentScanSubProject();
    // The new id is stored before either hook runs, so both see it as current. A state that
    // refuses to start stores the old id back during or after stateEnter, which is how
    // finishSwitch recognises a refusal.
    m_curState.store(next);
    if (auto old = m_states.value(current)) {
        old->stateExit(next);
    }
    // Cleared after stateExit, so only a request made during stateEnter can defer the end of the
    // switch.
    m_pending.deferAsked = false;
    if (auto entered = m_states.value(next)) {
        // The entering state gets a private copy; what it changes there does not flow back into
        // the manager's map.
        QMap<QString, QString> params = scanParams();
        entered->stateEnter(current, params);
    }
    if (m_pending.deferAsked) {
        m_pending.deferAsked = false;
        m_pending.active = true;
        m_pending.from = current;
        m_pending.to = next;
        m_pending.action = action;
        m_pending.subProject = subProject;
        m_pending.laterActions.clear();
        NL_INFO << "ScanManager::switchState, from " << current << " to " << next << " under way";
        return true;
    }
    return finishSwitch(current, next, action, subProject);
}

// Has an effect only when called from within stateEnter, since switchState reads the flag right
// after that hook. Each deferral needs a later endDeferredSwitch, or further actions keep
// queueing.
void ScanManager::deferSwitchEnd()
{
    m_pending.deferAsked = true;
}

void ScanManager::endDeferredSwitch()
{
    if (!m_pending.active) {
        return;
    }
    // The record is moved out and reset before anything else happens. Otherwise a switchState call
    // from a signal receiver, or from the replay below, would find the switch still active and
    // queue again.
    PendingSwitch pending = std::move(m_pending);
    m_pending = PendingSwitch();
    const int now = m_curState.load();
    // The old state is accepted as well as the new one, because finding it means a refusal, which
    // finishSwitch reports.
    if (now != pending.from && now != pending.to) {
        // The machine was put elsewhere meanwhile (reset on a scanner change).
        NL_WARN << "ScanManager::switchState, from " << pending.from << " to " << pending.to << " abandoned in " << now;
    } else {
        finishSwitch(pending.from, pending.to, pending.action, pending.subProject);
    }
    // Queued actions run in order, each from the state the one before it left. With 1 and 2 queued
    // during preview to scanning, the machine goes on to pause and then to finish. If one of them
    // defers again, the rest join its queue.
    for (int later : pending.laterActions) {
        switchState(later);
    }
}

bool ScanManager::finishSwitch(int current, int next, int action, const ScanSubProjectPtr& subProject)
{
    if (m_curState.load() == current) {
        // The new state refused to start and put the machine back (a scan
        // that cannot be written stays in preview): nothing changed.
        NL_WARN << "ScanManager::switchState, from " << current << " to " << next << " refused";
        return false;
    }
    // Leaving a pause for none keeps the frame count in the sub-project, where a continued scan
    // can pick it up.
    if (action == 3 && subProject) {
        const int saved = m_savedFrameCount.load();
        subProject->setProperty(nl::PropertyId::VfCount, std::to_string(saved));
        emit sigScanFrameCount(saved, true);
    }
    // A new preview starts counting at 0. Only a continued scan takes the stored count, so a
    // stored "120" starts at 120; a missing property or text that is not a number gives 0.
    if (action == 0 && subProject) {
        int count = 0;
        std::string text;
        if (m_goOnScan.load() && subProject->getProperty(nl::PropertyId::VfCount, text) == 0) {
            count = QString::fromStdString(text).toInt();
        }
        m_savedFrameCount.store(count);
        emit sigScanFrameCount(count, true);
    }
    NL_INFO << "ScanManager::switchState, from " << current << " to " << next << " end";
    // Sent last, so receivers find the frame count and the current state already settled.
    emit sigScanStateChanged(current, next);
    return true;
}

void ScanManager::setCurrentState(int id)
{
    m_curState.store(id);
}

// Sets the id directly, past the table: no exit or enter hook runs and sigScanStateChanged is not
// sent.
void ScanManager::resetState()
{
    setCurrentState(kStateNone);
}

void ScanManager::enterScanPanel()
{
    NL_INFO << "ScanManager::enterScanPanel";
    resetState();
}

void ScanManager::exitScanPanel()
{
    NL_INFO << "ScanManager::exitScanPanel";
    scanClearup();
}

// Each state signal is connected to the manager's signal of the same signature, so outside
// receivers need to know only the manager. Missing states are skipped. Running this twice on the
// same states would deliver each signal twice.
void ScanManager::connectStates()
{
    const auto relay = [this](int id, const char* signal) {
        if (auto s = m_states.value(id)) {
            connect(s.get(), signal, this, signal);
        }
    };
    relay(kStatePreview, SIGNAL(sigPreviewStart()));
    relay(kStatePause, SIGNAL(sigPreviewStart()));
    relay(kStatePreview, SIGNAL(sigPreviewStop()));
    relay(kStatePreview, SIGNAL(sigCamStab()));
    relay(kStateScanning, SIGNAL(sigScanBegin()));
    relay(kStateScanning, SIGNAL(sigScanStart()));
    relay(kStateScanning, SIGNAL(sigSingleShot()));
    relay(kStateScanning, SIGNAL(sigScanStop()));
    relay(kStatePause, SIGNAL(sigScanPauseStart()));
    relay(kStatePause, SIGNAL(sigScanPauseStop()));
    relay(kStateFinish, SIGNAL(sigScanFinish()));
    relay(kStateNone, SIGNAL(sigScanFinish()));
    for (int id : {kStatePreview, kStateScanning, kStatePause, kStateFinish, kStateNone}) {
        relay(id, SIGNAL(sigScanFrameCount(int, bool)));
    }
    relay(kStateScanning, SIGNAL(sigCollageError()));
}

void ScanManager::setStatesForTest(StateMap states)
{
    for (auto it = m_states.cbegin(); it != m_states.cend(); ++it) {
        if (it.value()) {
            // The old states may be kept alive elsewhere; without this they would go on relaying
            // through the manager.
            it.value()->disconnect(this);
        }
    }
    m_states = std::move(states);
    m_curState.store(kStateNone);
    connectStates();
}
