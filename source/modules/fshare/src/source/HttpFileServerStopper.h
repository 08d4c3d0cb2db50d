#pragma once

#include <functional>

// The process-wide stopper of version 1 file servers: finishes on a thread
// of its own what a stopped server still has to do after its port closed
// (deliver its last notices, end its notice thread, release it), so that a
// stop called from inside a notice callback, or from the other protocol
// version's callback, never waits for a callback.
class HttpFileServerStopper
{
public:
    // Runs work on the stopper thread, after what was handed before.
    static void hand(std::function<void()> work);
    // Waits until everything handed so far is done. Does nothing on the
    // stopper thread or on a notice delivery thread.
    static void waitIdle();
};
