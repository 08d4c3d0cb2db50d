#pragma once

#include <cstdint>
#include <string>

// Sends one text message as a single UDP datagram. Each call opens a socket
// of its own (the system picks the source address and an ephemeral port),
// sends and closes it, so it is safe on any thread. The caller learns
// nothing about success; failures are logged.
class MessageSender
{
public:
    // address: dotted decimal IPv4 text, never looked up as a name (a name
    // gives 255.255.255.255, to which the send fails); port in host order;
    // the whole message (its length, no NUL added) forms the datagram.
    static void sendTo(const std::string& address, std::uint16_t port, const std::string& message);
};
