/*
 * Runs timed tasks on a worker thread, kept in a heap that one mutex guards. post() pushes a task
 * and wakes the worker, which sleeps until the front task is due, moves it out and runs it
 * unlocked. The destructor sets stopping, which ends the loop, then joins or detaches.
 */
#include "TaskThread.h"

#include "KxLog.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

namespace kx {
namespace detail {

struct TaskThread::State
{
    struct Task
    {
        Clock::time_point due;
        std::uint64_t order;
        std::function<void()> run;
    };
    // Inverted because the std heap functions keep the largest on top; with equal due, order 4
    // runs before order 5.
    static bool later(const Task& a, const Task& b) { return a.due != b.due ? a.due > b.due : a.order > b.order; }

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Task> tasks;  // heap, earliest on top
    std::uint64_t order = 0;
    bool stopping = false;
};

TaskThread::TaskThread() : m_state(std::make_shared<State>())
{
    // The lambda captures this copy instead of the object, so mutex and heap outlive a detach.
    std::shared_ptr<State> state = m_state;
    m_thread = std::thread([state] {
        std::unique_lock<std::mutex> lock(state->mutex);
        while (!state->stopping) {
            if (state->tasks.empty()) {
                state->wake.wait(lock);
                continue;
            }
            const Clock::time_point due = state->tasks.front().due;
            if (Clock::now() < due) {
                // An earlier task, clear() or stopping may end or outdate the wait, so the loop
                // checks everything again.
                state->wake.wait_until(lock, due);
                continue;
            }
            std::pop_heap(state->tasks.begin(), state->tasks.end(), &State::later);
            std::function<void()> task = std::move(state->tasks.back().run);
            state->tasks.pop_back();
            // The mutex is not recursive: a task calling post() or clear() would otherwise
            // deadlock.
            lock.unlock();
            try {
                task();
            } catch (const std::exception& e) {
                logWarn("library task failed: {}", e.what());
            } catch (...) {
                logWarn("library task failed");
            }
            // Destroys the task's captures before locking again, since their destructors may call
            // back into this object.
            task = nullptr;
            lock.lock();
        }
    });
}

TaskThread::~TaskThread()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
        m_state->tasks.clear();
    }
    m_state->wake.notify_all();
    if (onThread()) {
        m_thread.detach();  // destroyed by its own task: the thread ends after it
    } else if (m_thread.joinable()) {
        m_thread.join();
    }
}

void TaskThread::post(Clock::time_point due, std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->stopping) {
            return;
        }
        m_state->tasks.push_back(State::Task{due, m_state->order++, std::move(task)});
        std::push_heap(m_state->tasks.begin(), m_state->tasks.end(), &State::later);
    }
    m_state->wake.notify_all();
}

void TaskThread::clear()
{
    // No wake is needed: a worker waiting for a dropped task finds the heap empty at its due time.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->tasks.clear();
}

bool TaskThread::onThread() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

} // namespace detail
} // namespace kx
