#pragma once

namespace nl {

// The share module's ports, in one place: discovery on UDP, the version 1
// file server and the version 2 upload server's preferred port on TCP.
// Tests override them (with free ports) before starting servers.
struct NaloSharePorts
{
    int discoveryUdp = 9706;
    int version1Tcp = 9706;
    int version2Tcp = 9707;

    // The ports in force: the defaults unless overridden.
    static NaloSharePorts current();
    static void overrideWith(const NaloSharePorts& ports);
    static void reset();
};

} // namespace nl
