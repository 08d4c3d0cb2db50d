#pragma once

// How a benchmark program starts: its output and its logging.

#include "Logger.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>

namespace benchui {

// Stdout line-buffered, and Qt offscreen when no platform or display is
// given.
inline void lineBufferedOffscreen()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// After the application is made: only warnings and errors reach the console.
inline void logWarningsOnly()
{
    nl::Logger::setSinks(2);
    nl::Logger::setLevel(3);
    nl::Logger::setup();
}

} // namespace benchui
