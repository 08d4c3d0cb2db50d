#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace kx {
namespace detail {

// One thread that runs tasks at their due time, one after the other, in the
// order they are due (internal). Its state is shared with the thread, so
// the object may even be destroyed by one of its own tasks: the thread then
// finishes that task and ends by itself.
class TaskThread
{
public:
    using Clock = std::chrono::steady_clock;

    TaskThread();
    ~TaskThread();  // drops the tasks not yet run, waits for the running one
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // Runs task once due is reached; nothing after stop().
    void post(Clock::time_point due, std::function<void()> task);
    // Drops every task not yet run.
    void clear();
    bool onThread() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace detail
} // namespace kx
