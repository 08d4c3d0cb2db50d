#pragma once

#include <mutex>

// The fixed waits of a settings push, in milliseconds, with the values the
// scanner needs. Process-wide: a push reads the current set when it starts,
// so tests shorten them (and may restore the defaults with
// set(ScanPushTimings())).
struct ScanPushTimings
{
    // After each camera write of the exposure routine.
    int writePauseMs = 10;
    // After each write of the fill-light part.
    int fillLightPauseMs = 20;
    // Before the light flash is set up for framework alignment.
    int frameworkFlashPauseMs = 1000;
    // At the end of a push, before the changing marks are cleared.
    int settleMs = 1000;
    // Between reading the camera parameter text and writing its copy.
    int cameraParamCopyPauseMs = 50;
    // From a work-mode change to the main window's follow-up.
    int modeFollowUpMs = 100;

    static ScanPushTimings current()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return storage();
    }

    static void set(const ScanPushTimings& timings)
    {
        std::lock_guard<std::mutex> lock(mutex());
        storage() = timings;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static ScanPushTimings& storage()
    {
        static ScanPushTimings t;
        return t;
    }
};
