/*
 * Keeps one process-wide set of replaceable steps, filled with the defaults on first use, and runs
 * a copy of that set to end the event loop and start the program file anew.
 */
#include "AppRestart.h"

#include "LogRecord.h"

#include <QCoreApplication>
#include <QProcess>

namespace apprestart {

namespace {

Steps defaults()
{
    Steps s;
    s.releaseInstance = [] {};
    s.quit = [] { QCoreApplication::quit(); };
    s.startDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return s;
}

Steps& current()
{
    static Steps steps = defaults();
    return steps;
}

} // namespace

void setSteps(const Steps& steps)
{
    Steps& s = current();
    // Calling an empty std::function throws, so empty members are skipped and the step in force
    // stays.
    if (steps.releaseInstance) {
        s.releaseInstance = steps.releaseInstance;
    }
    if (steps.quit) {
        s.quit = steps.quit;
    }
    if (steps.startDetached) {
        s.startDetached = steps.startDetached;
    }
}

void resetSteps()
{
    current() = defaults();
}

void restartApplication()
{
    const Steps s = current();
    NL_INFO << "Restart the program";
    s.releaseInstance();
    // The default quit just asks the event loop to end and returns, so the start below still runs.
    s.quit();
    const QString program = QCoreApplication::applicationFilePath();
    if (!s.startDetached(program, QStringList())) {
        NL_WARN << "Could not start " << program << " again";
    }
}

} // namespace apprestart
