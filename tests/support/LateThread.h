#pragma once

// A thread that lives until static objects are destroyed, as the simulated
// camera library's threads do: declare one at namespace scope (made before
// main, so it is destroyed after every static made later), start `thread`
// in a test's child process and end that process with std::exit; the
// thread runs while the statics made after it are destroyed, until this
// object stops and joins it.

#include <atomic>
#include <thread>

namespace nltest {

struct LateThread
{
    std::atomic<bool> stop{false};
    std::thread thread;
    ~LateThread()
    {
        stop = true;
        if (thread.joinable()) {
            thread.join();
        }
    }
};

} // namespace nltest
