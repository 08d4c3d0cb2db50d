#pragma once

#include "ISpaceMouseSource.h"

// The daemon (spacenavd) through libspnav's unix-socket connection. libspnav
// looks for the daemon's socket at $SPNAV_SOCKET first, then at its default
// /var/run/spnav.sock. libspnav keeps one connection per process: only one
// SpnavSource may be open at a time.
class SpnavSource : public ISpaceMouseSource
{
public:
    SpnavSource() = default;
    ~SpnavSource() override;
    SpnavSource(const SpnavSource&) = delete;
    SpnavSource& operator=(const SpnavSource&) = delete;

    bool open() override;
    void close() override;
    int socket() const override;
    bool readPending(std::vector<SpaceMouseEvent>& events) override;
    std::string address() const override;

private:
    bool m_open = false;
};
