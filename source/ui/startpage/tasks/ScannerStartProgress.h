#pragma once

#include <atomic>
#include <functional>

// The simulated progress of the scanner start: it creeps up by 0 to 7 per
// poll, stops at 98 once past 90, and shows 100 only after finish(). The
// worker finishes it, the progress dialog's timer advances it on the GUI
// thread.
class ScannerStartProgress
{
public:
    // step: the random step 0..7 of one poll; by default drawn from the
    // process-wide generator.
    explicit ScannerStartProgress(std::function<int()> step = {});

    // One poll: the value to show.
    int advance();
    // The stream started: 100 from now on.
    void finish() { m_value.store(100); }
    int value() const { return m_value.load(); }

private:
    std::atomic<int> m_value{0};
    std::function<int()> m_step;
};
