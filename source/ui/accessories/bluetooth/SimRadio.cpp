/*
 * Runs delayed tasks one after another on a single thread. post() files a task by due time, and
 * run() sleeps until the first is due or an earlier one arrives. The lock is free while a task
 * runs, so tasks may post more.
 */
#include "SimRadio.h"

namespace nl {

SimRadio::SimRadio() : m_thread([this] { run(); }) {}

SimRadio::~SimRadio()
{
    stop();
}

void SimRadio::post(std::chrono::milliseconds delay, std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop) {
            return;
        }
        // The counter keeps keys unique; emplace would drop a second task with the same time.
        m_tasks.emplace(std::make_pair(std::chrono::steady_clock::now() + delay, m_next++), std::move(task));
    }
    m_cv.notify_all();
}

void SimRadio::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_tasks.clear();
    }
    m_cv.notify_all();
    if (m_thread.joinable()) {
        // A thread cannot join itself, which happens when a task calls stop().
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }
}

void SimRadio::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (m_tasks.empty()) {
            m_cv.wait(lock);
            continue;
        }
        const auto due = m_tasks.begin()->first.first;
        if (std::chrono::steady_clock::now() < due) {
            m_cv.wait_until(lock, due);
            continue;
        }
        auto task = std::move(m_tasks.begin()->second);
        m_tasks.erase(m_tasks.begin());
        lock.unlock();
        task();
        // Frees the captures before locking, as their destructors may use the radio.
        task = nullptr;
        lock.lock();
    }
}

} // namespace nl
