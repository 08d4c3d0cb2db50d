#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Starting the program again, used after a change that takes effect only at
// start-up: the single-instance marker is released so the new process is the
// first instance, the event loop is asked to end and the program file is
// started detached without arguments.
namespace apprestart {

struct Steps
{
    std::function<void()> releaseInstance;                                 // default: nothing
    std::function<void()> quit;                                            // default: QCoreApplication::quit
    std::function<bool(const QString&, const QStringList&)> startDetached; // default: QProcess::startDetached
};

// Replaces the steps (the application sets releaseInstance; tests replace
// all of them). Members left empty keep their defaults.
void setSteps(const Steps& steps);
// Puts the default steps back.
void resetSteps();

// Runs the steps in the order release, quit, start.
void restartApplication();

} // namespace apprestart
