#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

// A table-driven machine for the edit context of one scan's frames: which
// kind of editing is active (the whole origin point cloud, one frame,
// several frames, or replay), whether that context holds unsaved edits,
// and which save a change of context calls for.
//
// Every state is a constant table of transition rows closed by an all-zero
// end row; a state is identified by the address of its table. An event
// selects the first row of the current state with that event, the row's
// handler runs, and the row names the next state. The handlers only write
// log lines. The machine has no lock: all calls come from one thread.

// Events fed to the machine: a 32-bit value. Values outside the list can be
// fed (static_cast) and match no row.
enum class FrameEditEvent : std::int32_t
{
    Invalid = 0,  // no event; never matches a row
    Single = 1,   // switch to single-frame editing
    Origin = 2,   // switch to editing the whole origin point cloud
    Multi = 3,    // switch to multi-frame editing
    Playback = 4, // switch to replay
    Dirty = 5,    // the active edit context received an edit
    Clear = 6,    // the active edit context's edits were discarded
    Exit = 7      // leave frame editing
};

// The display names of the events, indexed by the event value ("unvalid",
// "single", ... "exit"); used in log lines only.
const std::array<std::string, 8>& frameEditEventNames();
// The display name of an event; an empty text for a value outside 0..7.
std::string frameEditEventName(FrameEditEvent event);

struct StateTransition;

// A transition handler: (context, event, a, b); nonzero takes the row's
// next state, zero its fallback state.
using TransitionHandler = int (*)(void* context, FrameEditEvent event, std::intptr_t a, std::intptr_t b);

// One row of a state table.
struct StateTransition
{
    FrameEditEvent event;
    const StateTransition* next;     // null only in the end row
    TransitionHandler handler;       // may be null: the row is taken
    const StateTransition* fallback; // when the handler returns 0; null: stay
};

// The transition handlers. Each writes one info line and returns 1.
struct FrameEventProcess
{
    static int HandleSaveOrigin(void* context, FrameEditEvent event, std::intptr_t a, std::intptr_t b);
    static int HandleSaveSingle(void* context, FrameEditEvent event, std::intptr_t a, std::intptr_t b);
    static int HandleSaveMulti(void* context, FrameEditEvent event, std::intptr_t a, std::intptr_t b);
    static int HandleSingleDirtyToMulti(void* context, FrameEditEvent event, std::intptr_t a, std::intptr_t b);
    static int HandleSingleDirtyToPlayback(void* context, FrameEditEvent event, std::intptr_t a, std::intptr_t b);
    // "Event: " and the event's display name.
    static int HandleDefault(void* context, FrameEditEvent event, std::intptr_t a, std::intptr_t b);
};

class StateMachine
{
public:
    // The shared all-zero end row; every state table ends with a copy.
    static constexpr StateTransition EndRow = {FrameEditEvent::Invalid, nullptr, nullptr, nullptr};

    // The state tables.
    static const StateTransition OriginClean[]; // initial
    static const StateTransition OriginDirty[];
    static const StateTransition SingleClean[];
    static const StateTransition SingleDirty[];
    static const StateTransition MultiClean[];
    static const StateTransition MultiDirty[];
    static const StateTransition Playback[];
    static const StateTransition SingleDirty_MultiClean[];
    static const StateTransition SingleDirty_Playback[];
    static const StateTransition SingleDirty_Playback_MultiClean[];
    static const StateTransition SingleDirty_Playback_MultiDirty[];
    static const StateTransition Exited[]; // final: the end row alone

    // Starts in OriginClean with the display names registered, and dumps.
    StateMachine();
    virtual ~StateMachine() = default;

    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    // Feeds one event (a and b go to the handler unchanged), then dumps.
    void processEvent(FrameEditEvent event, std::intptr_t a = 0, std::intptr_t b = 0);
    // The same selection and transition without the dump.
    void handleEvent(FrameEditEvent event, std::intptr_t a = 0, std::intptr_t b = 0);

    // The registered display name of a state, or "unknow state".
    std::string stateName(const StateTransition* state) const;
    // Registers a display name, replacing one already registered.
    void setStateName(const StateTransition* state, const std::string& name);

    // Logs the current state's name and its accepted events, one per line.
    void dump() const;

    const StateTransition* initialState() const { return m_initialState; }
    const StateTransition* currentState() const { return m_currentState; }

protected:
    // Puts the machine into a state directly (for restoring a context).
    void setCurrentState(const StateTransition* state) { m_currentState = state; }

private:
    const StateTransition* m_initialState;
    const StateTransition* m_currentState;
    void* m_context;
    std::map<const StateTransition*, std::string> m_stateNames;
};
