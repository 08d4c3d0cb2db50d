// The frame-edit state machine: every state against every event (next state,
// the handler's log line, the dump), the constructor's dump, the names, and
// the generic row selection (first match, handler result, fallback).

#include "StateMachine.h"

#include "Logger.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/base_sink.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The texts of the log lines in order, without the "file:line " prefix.
class OrderedSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    // Swapping leaves the buffer empty, so each check sees only the lines logged since the
    // previous call. The mutex is the one base_sink holds while it calls sink_it_.
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        out.swap(m_lines);
        return out;
    }

protected:
    // base_sink calls this with mutex_ already locked. Locking it again here would deadlock, as
    // std::mutex is not recursive.
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        std::string line(msg.payload.data(), msg.payload.size());
        // Drops everything up to and including the first space: "a.cpp:12 Event: single" becomes
        // "Event: single". A line without a space is kept whole.
        const auto space = line.find(' ');
        m_lines.push_back(space == std::string::npos ? line : line.substr(space + 1));
    }
    void flush_() override {}

private:
    std::vector<std::string> m_lines;
};

// The sink is attached to the logger on the first call and stays there, so lines logged before
// that call are not captured. Tests call take() first, which both attaches the sink and discards
// old lines.
OrderedSink& logLines()
{
    static std::shared_ptr<OrderedSink> sink = [] {
        auto created = std::make_shared<OrderedSink>();
        nl::Logger::get("")->logger()->sinks().push_back(created);
        return created;
    }();
    return *sink;
}

// A machine that can be put into any state.
class TestMachine : public StateMachine
{
public:
    using StateMachine::setCurrentState;
};

using E = FrameEditEvent;
using S = StateMachine;

// One expected transition. The event is looked up in the order of the rows, and an event without a
// row leaves the state as it is.
struct Row
{
    E event;
    const StateTransition* next;
    const char* logLine; // the handler's line
};

// A state is identified by the address of its transition table. The code name is kept apart from
// the dump name because two states share the dump name "unknow state" and could not be told apart
// by it.
struct State
{
    const char* code;        // the state's name in the code
    const StateTransition* table;
    const char* dumpName;    // what the dump writes after "current state: "
    std::vector<Row> rows;   // in table order
};

// Written down by hand, not read from the tables.
const std::vector<State>& expectedStates()
{
    // Static, since expectedState hands out references into this vector. A missing event is an
    // expectation too: OriginClean has no Dirty row, so that event must be ignored there, and
    // Exited has no rows, so nothing leads out of it.
    static const std::vector<State> states = {
        {"OriginClean", S::OriginClean, "OriginClean",
         {{E::Single, S::SingleClean, "Event: single"},
          {E::Playback, S::Playback, "Event: playback"},
          {E::Exit, S::Exited, "Event: exit"}}},
        {"OriginDirty", S::OriginDirty, "OriginDirty",
         {{E::Single, S::SingleClean, "HandleSaveOrigin"},
          {E::Playback, S::Playback, "HandleSaveOrigin"},
          {E::Exit, S::Exited, "HandleSaveOrigin"}}},
        {"SingleClean", S::SingleClean, "SingleClean",
         {{E::Origin, S::OriginClean, "Event: origin"},
          {E::Multi, S::MultiClean, "Event: multi"},
          {E::Dirty, S::SingleDirty, "Event: dirty"},
          {E::Exit, S::Exited, "Event: exit"}}},
        {"SingleDirty", S::SingleDirty, "SingleDirty",
         {{E::Origin, S::OriginClean, "HandleSaveSingle"},
          {E::Multi, S::SingleDirty_MultiClean, "HandleSingleDirtyToMulti"},
          {E::Playback, S::SingleDirty_Playback, "HandleSingleDirtyToPlayback"},
          {E::Clear, S::SingleClean, "Event: clear"},
          {E::Exit, S::Exited, "HandleSaveSingle"}}},
        {"MultiClean", S::MultiClean, "MultiClean",
         {{E::Single, S::SingleClean, "Event: single"},
          {E::Origin, S::OriginClean, "Event: origin"},
          {E::Playback, S::Playback, "Event: playback"},
          {E::Dirty, S::MultiDirty, "Event: dirty"},
          {E::Exit, S::Exited, "Event: exit"}}},
        {"MultiDirty", S::MultiDirty, "MultiDirty",
         {{E::Single, S::SingleClean, "HandleSaveMulti"},
          {E::Origin, S::OriginClean, "HandleSaveMulti"},
          {E::Playback, S::Playback, "HandleSaveMulti"},
          {E::Multi, S::MultiClean, "HandleSaveMulti"},
          {E::Clear, S::MultiClean, "Event: clear"},
          {E::Exit, S::Exited, "HandleSaveMulti"}}},
        {"Playback", S::Playback, "Playback",
         {{E::Single, S::SingleClean, "Event: single"},
          {E::Origin, S::OriginClean, "Event: origin"},
          {E::Multi, S::MultiClean, "Event: multi"},
          {E::Exit, S::Exited, "Event: exit"}}},
        {"SingleDirty_MultiClean", S::SingleDirty_MultiClean, "SingleDirty_MultiClean",
         {{E::Single, S::SingleDirty, "Event: single"},
          {E::Origin, S::OriginClean, "HandleSaveSingle"},
          {E::Playback, S::SingleDirty_Playback, "Event: playback"},
          {E::Dirty, S::MultiDirty, "HandleSaveSingle"},
          {E::Exit, S::Exited, "HandleSaveSingle"}}},
        {"SingleDirty_Playback", S::SingleDirty_Playback, "SingleDirty_Playback",
         {{E::Single, S::SingleDirty, "Event: single"},
          {E::Origin, S::OriginClean, "HandleSaveSingle"},
          {E::Multi, S::SingleDirty_Playback_MultiClean, "Event: multi"},
          {E::Exit, S::Exited, "HandleSaveSingle"}}},
        {"SingleDirty_Playback_MultiClean", S::SingleDirty_Playback_MultiClean, "SingleDirty_Playback_MultiClean",
         {{E::Single, S::SingleDirty, "Event: single"},
          {E::Origin, S::OriginClean, "HandleSaveSingle"},
          {E::Playback, S::SingleDirty_Playback, "Event: playback"},
          {E::Dirty, S::SingleDirty_Playback_MultiDirty, "HandleSaveSingle"},
          {E::Exit, S::Exited, "HandleSaveSingle"}}},
        {"SingleDirty_Playback_MultiDirty", S::SingleDirty_Playback_MultiDirty, "unknow state",
         {{E::Single, S::SingleDirty, "HandleSaveMulti"},
          {E::Origin, S::OriginClean, "HandleSaveMulti"},
          {E::Playback, S::SingleDirty_Playback, "HandleSaveMulti"},
          {E::Clear, S::Playback, "HandleSaveSingle"},
          {E::Exit, S::Exited, "HandleSaveSingle"}}},
        {"Exited", S::Exited, "unknow state", {}},
    };
    return states;
}

// Compares table addresses, not contents, so a copy of a table would not be found.
const State& expectedState(const StateTransition* table)
{
    for (const State& state : expectedStates()) {
        if (state.table == table) {
            return state;
        }
    }
    // An unknown table yields a "?" entry instead of a crash, so a wrong state shows up as a
    // readable mismatch. It is static because a reference to it is returned.
    static const State none{"?", nullptr, "?", {}};
    return none;
}

// Indexed by the numeric value of the event, so the order matters: entry 1 is "single" and entry 7
// is "exit". The spellings are compared literally with the program's names.
const char* const kEventNames[] = {"unvalid", "single", "origin", "multi", "playback", "dirty", "clear", "exit"};

// The dump of a state: its name, then its events numbered from 1.
std::vector<std::string> expectedDump(const State& state)
{
    // A state without rows gives this heading alone: for Exited the whole dump is "current state:
    // unknow state".
    std::vector<std::string> lines = {std::string("current state: ") + state.dumpName};
    int position = 1;
    for (const Row& row : state.rows) {
        lines.push_back(std::to_string(position++) + ": " + kEventNames[static_cast<int>(row.event)]);
    }
    return lines;
}

// Comparing names instead of pointers makes a failed check print the states and not addresses.
std::string codeOf(const StateTransition* table)
{
    return expectedState(table).code;
}

TEST(frameedit_StateMachine, EventNames)
{
    // Checked with ASSERT because the loop below indexes the names up to 7.
    ASSERT_EQ(frameEditEventNames().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(frameEditEventNames()[static_cast<std::size_t>(i)], kEventNames[i]);
    }
    // 8 and -1 lie just outside the valid range 0 to 7 on either side, and both must give an empty
    // name.
    EXPECT_EQ(frameEditEventName(static_cast<E>(8)), "");
    EXPECT_EQ(frameEditEventName(static_cast<E>(-1)), "");
}

TEST(frameedit_StateMachine, StartsInOriginCleanAndDumps)
{
    // Has to come before the machine is constructed, since the constructor already writes the dump
    // checked below.
    logLines().take();
    TestMachine machine;
    EXPECT_EQ(machine.initialState(), S::OriginClean);
    EXPECT_EQ(machine.currentState(), S::OriginClean);
    EXPECT_EQ(logLines().take(), (std::vector<std::string>{"current state: OriginClean", "1: single", "2: playback",
                                                           "3: exit"}));
}

// Every state x every event, plus values outside the list: the next state,
// the handler's line, then the dump of the state reached.
TEST(frameedit_StateMachine, EveryStateAgainstEveryEvent)
{
    TestMachine machine;
    // 1 to 7 are the real events; -1, 8 and 99 lie outside the list. 0 is the event value of the
    // closing row, so it checks that this row is never taken as a match.
    const std::vector<int> events = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 99};
    for (const State& from : expectedStates()) {
        for (int value : events) {
            SCOPED_TRACE(std::string(from.code) + " + event " + std::to_string(value));
            const auto event = static_cast<E>(value);
            const Row* match = nullptr;
            for (const Row& row : from.rows) {
                if (row.event == event) {
                    match = &row;
                    break;
                }
            }
            // Without a matching row the machine must stay where it was.
            const StateTransition* to = match != nullptr ? match->next : from.table;
            std::vector<std::string> lines;
            if (match != nullptr) {
                lines.push_back(match->logLine);
            }
            // The dump is expected even when the event was ignored. SingleDirty with Playback
            // gives six lines: the handler's line, the heading of SingleDirty_Playback and its
            // four events.
            for (const std::string& line : expectedDump(expectedState(to))) {
                lines.push_back(line);
            }

            // One machine serves all combinations, so the state is set again before each event;
            // otherwise the previous transition would decide the start.
            machine.setCurrentState(from.table);
            // Discards anything logged so far, so that only the output of processEvent is
            // compared.
            logLines().take();
            machine.processEvent(event, 11, 22);
            EXPECT_EQ(codeOf(machine.currentState()), codeOf(to));
            EXPECT_EQ(logLines().take(), lines);

            // handleEvent: the same transition and handler line, no dump.
            machine.setCurrentState(from.table);
            // The log is not emptied between setting the state and this call, so the check below
            // also requires setCurrentState to log nothing.
            machine.handleEvent(event);
            EXPECT_EQ(codeOf(machine.currentState()), codeOf(to));
            const std::vector<std::string> handled = logLines().take();
            EXPECT_EQ(handled, match != nullptr ? std::vector<std::string>{match->logLine}
                                                : std::vector<std::string>{});
        }
    }
}

TEST(frameedit_StateMachine, TablesEndWithTheSharedAllZeroRow)
{
    for (const State& state : expectedStates()) {
        SCOPED_TRACE(state.code);
        // The row right after the expected ones must be the closing row, so a table with an
        // additional row fails here. OriginClean has three rows and is checked at index 3, Exited
        // at index 0.
        const StateTransition& end = state.table[state.rows.size()];
        EXPECT_EQ(static_cast<int>(end.event), 0);
        EXPECT_EQ(end.next, nullptr);
        EXPECT_EQ(end.handler, nullptr);
        EXPECT_EQ(end.fallback, nullptr);
        for (std::size_t i = 0; i < state.rows.size(); ++i) {
            // No row of these tables has a fallback, which is why that path is tested with
            // kRefusingRows further down.
            EXPECT_EQ(state.table[i].fallback, nullptr);
        }
    }
}

TEST(frameedit_StateMachine, StateNames)
{
    TestMachine machine;
    for (const State& state : expectedStates()) {
        // The code name is added to the message because the dump name alone does not tell the two
        // "unknow state" entries apart.
        EXPECT_EQ(machine.stateName(state.table), state.dumpName) << state.code;
    }
    EXPECT_EQ(machine.stateName(nullptr), "unknow state");

    // Covers both uses of setStateName: Exited had no name of its own before, while Playback
    // already had one that is replaced.
    machine.setStateName(S::Exited, "Exited");
    machine.setStateName(S::Playback, "Replay");
    EXPECT_EQ(machine.stateName(S::Exited), "Exited");
    EXPECT_EQ(machine.stateName(S::Playback), "Replay");
}

// Rows of a test state: the first matching row is taken; a handler's zero
// takes the fallback state or, without one, keeps the state; a row without
// a handler is taken as it stands. The handler gets the machine and a, b.
struct HandlerCall
{
    void* context = nullptr;
    E event = E::Invalid;
    std::intptr_t a = 0;
    std::intptr_t b = 0;
    int calls = 0;
};
// Global because the row handlers are free functions and have no object to record into. It must be
// reset before each case.
HandlerCall g_lastCall;

// Zero is the refusal. The count on the right is read before the assignment replaces the record,
// so it goes up by one with each call.
int rowRefuses(void* context, E event, std::intptr_t a, std::intptr_t b)
{
    g_lastCall = {context, event, a, b, g_lastCall.calls + 1};
    return 0;
}

// Records like rowRefuses, but its nonzero result lets the machine go to the row's next state.
int rowAccepts(void* context, E event, std::intptr_t a, std::intptr_t b)
{
    g_lastCall = {context, event, a, b, g_lastCall.calls + 1};
    return 1;
}

// The array is itself a state: its address is set as the current one, and staying put means that
// the current state is still this address.
const StateTransition kRefusingRows[] = {
    {E::Single, S::MultiClean, rowRefuses, S::Playback},       // zero: the fallback
    {E::Single, S::SingleClean, rowAccepts, nullptr},          // never reached: the first match wins
    {E::Origin, S::MultiClean, rowRefuses, nullptr},           // zero, no fallback: stay
    {E::Multi, S::MultiDirty, nullptr, nullptr},           // no handler: taken
    {E::Dirty, S::SingleDirty, rowAccepts, S::Playback},       // nonzero: the next state
    S::EndRow,
};

TEST(frameedit_StateMachine, RowSelectionHandlerResultAndFallback)
{
    struct Case
    {
        E event;
        const StateTransition* to;
        int handlerCalls;
    };
    // The handler count separates cases that end in the same state: Origin stays after one refused
    // call, while Invalid stays with no call at all. For Single, a count of 2 would mean that the
    // second row was tried as well.
    const Case cases[] = {
        {E::Single, S::Playback, 1},
        {E::Origin, kRefusingRows, 1},
        {E::Multi, S::MultiDirty, 0},
        {E::Dirty, S::SingleDirty, 1},
        {E::Invalid, kRefusingRows, 0},
    };
    TestMachine machine;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event));
        machine.setCurrentState(kRefusingRows);
        // Sets the count back to 0, so that it covers this case only.
        g_lastCall = HandlerCall();
        // Two different values, one of them negative, show that a and b are neither swapped nor
        // stripped of their sign.
        machine.processEvent(c.event, 5, -6);
        EXPECT_EQ(machine.currentState(), c.to);
        EXPECT_EQ(g_lastCall.calls, c.handlerCalls);
        // Without a call the record holds only its defaults, so there is nothing to compare.
        if (c.handlerCalls > 0) {
            // The inner cast yields the address of the StateMachine base, which is what the
            // handler receives as a plain pointer.
            EXPECT_EQ(g_lastCall.context, static_cast<void*>(static_cast<StateMachine*>(&machine)));
            EXPECT_EQ(g_lastCall.event, c.event);
            EXPECT_EQ(g_lastCall.a, 5);
            EXPECT_EQ(g_lastCall.b, -6);
        }
    }
}

// A walk through the machine as frame editing would feed it.
TEST(frameedit_StateMachine, EditingSession)
{
    TestMachine machine;
    // Each step starts from the state the previous one reached, so the order matters. Dirty is
    // ignored in OriginClean but leads from SingleClean to SingleDirty, and Clear in the last
    // combined state goes to Playback, not back to a single-frame state.
    const std::vector<std::pair<E, const char*>> steps = {
        {E::Dirty, "OriginClean"}, // no row: ignored
        {E::Single, "SingleClean"},
        {E::Dirty, "SingleDirty"},
        {E::Playback, "SingleDirty_Playback"},
        {E::Multi, "SingleDirty_Playback_MultiClean"},
        {E::Dirty, "SingleDirty_Playback_MultiDirty"},
        {E::Clear, "Playback"},
        {E::Exit, "Exited"},
        {E::Single, "Exited"}, // final
    };
    for (const auto& step : steps) {
        // Uses the default values of the two extra arguments.
        machine.processEvent(step.first);
        EXPECT_EQ(codeOf(machine.currentState()), step.second);
    }
}

} // namespace
