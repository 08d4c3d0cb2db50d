/*
 * Runs the frame-editing state machine by walking constant row tables, where a state is nothing
 * more than a pointer to the first row of its table. An event goes through processEvent() to
 * handleEvent(), which finds the matching row, calls its handler and moves m_currentState to the
 * table the row names; dump() then logs where the machine stands. The tables refer to each other
 * and to the static handlers by address, so a new state needs a table, rows leading to it and a
 * display name. States whose names join several contexts remember unsaved single-frame edits while
 * another context is active.
 */
#include "StateMachine.h"

#include "LogRecord.h"

namespace {

using E = FrameEditEvent;
using P = FrameEventProcess;
using S = StateMachine;

} // namespace

// The order must follow the enum values 0 to 7, as frameEditEventName() uses the value as the
// index.
const std::array<std::string, 8>& frameEditEventNames()
{
    static const std::array<std::string, 8> names = {"unvalid", "single", "origin", "multi",
                                                      "playback", "dirty", "clear", "exit"};
    return names;
}

std::string frameEditEventName(FrameEditEvent event)
{
    const auto value = static_cast<std::int32_t>(event);
    // Any 32-bit value can be cast to the enum, so both ends are checked before indexing: 7 gives
    // "exit", while 8 and -1 give an empty text.
    if (value < 0 || value >= static_cast<std::int32_t>(frameEditEventNames().size())) {
        return std::string();
    }
    return frameEditEventNames()[static_cast<std::size_t>(value)];
}

// ---------------------------------------------------------------- handlers

int FrameEventProcess::HandleSaveOrigin(void*, FrameEditEvent, std::intptr_t, std::intptr_t)
{
    NL_INFO << "HandleSaveOrigin";
    return 1;
}

int FrameEventProcess::HandleSaveSingle(void*, FrameEditEvent, std::intptr_t, std::intptr_t)
{
    NL_INFO << "HandleSaveSingle";
    return 1;
}

int FrameEventProcess::HandleSaveMulti(void*, FrameEditEvent, std::intptr_t, std::intptr_t)
{
    NL_INFO << "HandleSaveMulti";
    return 1;
}

// Marks a move that parks the single-frame edits instead of saving them: the next state still
// carries SingleDirty in its name.
int FrameEventProcess::HandleSingleDirtyToMulti(void*, FrameEditEvent, std::intptr_t, std::intptr_t)
{
    NL_INFO << "HandleSingleDirtyToMulti";
    return 1;
}

int FrameEventProcess::HandleSingleDirtyToPlayback(void*, FrameEditEvent, std::intptr_t, std::intptr_t)
{
    NL_INFO << "HandleSingleDirtyToPlayback";
    return 1;
}

// Runs for rows that call for no save. The event has already matched a row, so its name is never
// empty here.
int FrameEventProcess::HandleDefault(void*, FrameEditEvent event, std::intptr_t, std::intptr_t)
{
    NL_INFO << "Event: " << frameEditEventName(event);
    return 1;
}

// ---------------------------------------------------------------- tables

const StateTransition StateMachine::OriginClean[] = {
    {E::Single, S::SingleClean, P::HandleDefault, nullptr},
    {E::Playback, S::Playback, P::HandleDefault, nullptr},
    {E::Exit, S::Exited, P::HandleDefault, nullptr},
    S::EndRow,
};

// No row leads here: kept for a context that starts with unsaved edits of
// the whole cloud.
const StateTransition StateMachine::OriginDirty[] = {
    {E::Single, S::SingleClean, P::HandleSaveOrigin, nullptr},
    {E::Playback, S::Playback, P::HandleSaveOrigin, nullptr},
    {E::Exit, S::Exited, P::HandleSaveOrigin, nullptr},
    S::EndRow,
};

// Dirty is accepted once: it leads to SingleDirty, which has no Dirty row, so further edits leave
// the machine where it is.
const StateTransition StateMachine::SingleClean[] = {
    {E::Origin, S::OriginClean, P::HandleDefault, nullptr},
    {E::Multi, S::MultiClean, P::HandleDefault, nullptr},
    {E::Dirty, S::SingleDirty, P::HandleDefault, nullptr},
    {E::Exit, S::Exited, P::HandleDefault, nullptr},
    S::EndRow,
};

// Multi and Playback keep the edits pending, and Origin and Exit go through the save handler. For
// example Multi, then Single, passes through SingleDirty_MultiClean and comes back here without a
// save.
const StateTransition StateMachine::SingleDirty[] = {
    {E::Origin, S::OriginClean, P::HandleSaveSingle, nullptr},
    {E::Multi, S::SingleDirty_MultiClean, P::HandleSingleDirtyToMulti, nullptr},
    {E::Playback, S::SingleDirty_Playback, P::HandleSingleDirtyToPlayback, nullptr},
    {E::Clear, S::SingleClean, P::HandleDefault, nullptr},
    {E::Exit, S::Exited, P::HandleSaveSingle, nullptr},
    S::EndRow,
};

const StateTransition StateMachine::MultiClean[] = {
    {E::Single, S::SingleClean, P::HandleDefault, nullptr},
    {E::Origin, S::OriginClean, P::HandleDefault, nullptr},
    {E::Playback, S::Playback, P::HandleDefault, nullptr},
    {E::Dirty, S::MultiDirty, P::HandleDefault, nullptr},
    {E::Exit, S::Exited, P::HandleDefault, nullptr},
    S::EndRow,
};

// Multi and Clear both end in MultiClean, but Multi runs the save handler and Clear, for discarded
// edits, does not.
const StateTransition StateMachine::MultiDirty[] = {
    {E::Single, S::SingleClean, P::HandleSaveMulti, nullptr},
    {E::Origin, S::OriginClean, P::HandleSaveMulti, nullptr},
    {E::Playback, S::Playback, P::HandleSaveMulti, nullptr},
    {E::Multi, S::MultiClean, P::HandleSaveMulti, nullptr},
    {E::Clear, S::MultiClean, P::HandleDefault, nullptr},
    {E::Exit, S::Exited, P::HandleSaveMulti, nullptr},
    S::EndRow,
};

// Has no Dirty row, so an edit reported during replay is ignored. No pending edits are remembered
// here; SingleDirty_Playback is the replay state that does so.
const StateTransition StateMachine::Playback[] = {
    {E::Single, S::SingleClean, P::HandleDefault, nullptr},
    {E::Origin, S::OriginClean, P::HandleDefault, nullptr},
    {E::Multi, S::MultiClean, P::HandleDefault, nullptr},
    {E::Exit, S::Exited, P::HandleDefault, nullptr},
    S::EndRow,
};

// Single-frame edits are pending while several frames are active. The first Dirty ends that: the
// single save handler runs and the machine goes on in MultiDirty, which tracks the multi-frame
// edits alone.
const StateTransition StateMachine::SingleDirty_MultiClean[] = {
    {E::Single, S::SingleDirty, P::HandleDefault, nullptr},
    {E::Origin, S::OriginClean, P::HandleSaveSingle, nullptr},
    {E::Playback, S::SingleDirty_Playback, P::HandleDefault, nullptr},
    {E::Dirty, S::MultiDirty, P::HandleSaveSingle, nullptr},
    {E::Exit, S::Exited, P::HandleSaveSingle, nullptr},
    S::EndRow,
};

const StateTransition StateMachine::SingleDirty_Playback[] = {
    {E::Single, S::SingleDirty, P::HandleDefault, nullptr},
    {E::Origin, S::OriginClean, P::HandleSaveSingle, nullptr},
    {E::Multi, S::SingleDirty_Playback_MultiClean, P::HandleDefault, nullptr},
    {E::Exit, S::Exited, P::HandleSaveSingle, nullptr},
    S::EndRow,
};

// Same rows as SingleDirty_MultiClean except for the target of Dirty, which here keeps the replay
// history in the state.
const StateTransition StateMachine::SingleDirty_Playback_MultiClean[] = {
    {E::Single, S::SingleDirty, P::HandleDefault, nullptr},
    {E::Origin, S::OriginClean, P::HandleSaveSingle, nullptr},
    {E::Playback, S::SingleDirty_Playback, P::HandleDefault, nullptr},
    {E::Dirty, S::SingleDirty_Playback_MultiDirty, P::HandleSaveSingle, nullptr},
    {E::Exit, S::Exited, P::HandleSaveSingle, nullptr},
    S::EndRow,
};

const StateTransition StateMachine::SingleDirty_Playback_MultiDirty[] = {
    {E::Single, S::SingleDirty, P::HandleSaveMulti, nullptr},
    {E::Origin, S::OriginClean, P::HandleSaveMulti, nullptr},
    {E::Playback, S::SingleDirty_Playback, P::HandleSaveMulti, nullptr},
    {E::Clear, S::Playback, P::HandleSaveSingle, nullptr},
    {E::Exit, S::Exited, P::HandleSaveSingle, nullptr},
    S::EndRow,
};

// With the end row alone, the search loop stops at once and no event leads out of this state.
const StateTransition StateMachine::Exited[] = {
    S::EndRow,
};

// ---------------------------------------------------------------- machine

StateMachine::StateMachine()
    : m_initialState(OriginClean)
    , m_currentState(OriginClean)
    , m_context(this)
{
    // The key is the table's address, not its content, so states with equal rows would still have
    // separate names.
    setStateName(OriginClean, "OriginClean");
    setStateName(OriginDirty, "OriginDirty");
    setStateName(SingleClean, "SingleClean");
    setStateName(SingleDirty, "SingleDirty");
    setStateName(MultiClean, "MultiClean");
    setStateName(MultiDirty, "MultiDirty");
    setStateName(Playback, "Playback");
    setStateName(SingleDirty_MultiClean, "SingleDirty_MultiClean");
    setStateName(SingleDirty_Playback, "SingleDirty_Playback");
    setStateName(SingleDirty_Playback_MultiClean, "SingleDirty_Playback_MultiClean");
    dump();
}

// The dump follows even when no row matched, so the log then shows the same state again.
void StateMachine::processEvent(FrameEditEvent event, std::intptr_t a, std::intptr_t b)
{
    handleEvent(event, a, b);
    dump();
}

// Takes the first matching row and ignores the event when there is none. m_currentState must point
// to a table closed by the end row, because a null next is the loop's only stop besides a match.
void StateMachine::handleEvent(FrameEditEvent event, std::intptr_t a, std::intptr_t b)
{
    // The end row is never compared, so no event matches it.
    for (const StateTransition* row = m_currentState; row->next != nullptr; ++row) {
        if (row->event != event) {
            continue;
        }
        const StateTransition* selected = row->next;
        // The handler runs before m_currentState changes. A result of 0 picks the fallback; the
        // handlers here return 1, so their rows lead to next.
        if (row->handler != nullptr && row->handler(m_context, event, a, b) == 0) {
            selected = row->fallback;
        }
        // A null fallback means a refused transition: the machine keeps its state.
        if (selected != nullptr) {
            m_currentState = selected;
        }
        return;
    }
}

// Uses find() because operator[] would insert an empty name, which a const method cannot do.
std::string StateMachine::stateName(const StateTransition* state) const
{
    const auto it = m_stateNames.find(state);
    return it != m_stateNames.end() ? it->second : std::string("unknow state");
}

void StateMachine::setStateName(const StateTransition* state, const std::string& name)
{
    m_stateNames[state] = name;
}

void StateMachine::dump() const
{
    NL_INFO << "current state: " << stateName(m_currentState);
    // Numbers the rows from 1 in table order, so OriginClean gives "1: single", "2: playback", "3:
    // exit".
    int position = 1;
    for (const StateTransition* row = m_currentState; row->next != nullptr; ++row, ++position) {
        NL_INFO << position << ": " << frameEditEventName(row->event);
    }
}
