#pragma once

#include "SpaceMouseEvent.h"

#include <string>
#include <vector>

// Where 3-D mouse events come from: a connection to the daemon that shows
// readiness on a socket. SpaceMouseSession drives it on the GUI thread.
class ISpaceMouseSource
{
public:
    virtual ~ISpaceMouseSource() = default;

    // Connects to the daemon; false (and nothing open) when none answers.
    // Must not wait long: the GUI thread calls it at start-up and on every
    // reconnection attempt.
    virtual bool open() = 0;
    virtual void close() = 0;
    // The socket to watch for readability while open; -1 otherwise.
    virtual int socket() const = 0;
    // Appends every event that has arrived, without waiting. False when the
    // daemon has closed the connection (the events read before its end are
    // appended all the same); the caller then closes the source.
    virtual bool readPending(std::vector<SpaceMouseEvent>& events) = 0;
    // Where the daemon is looked for, for log lines.
    virtual std::string address() const = 0;
};
