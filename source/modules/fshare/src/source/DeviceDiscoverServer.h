#pragma once

#include "DeviceDiscoverServerRequest.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// The UDP discovery responder through which the phone application and the
// companion scanner find this computer. One per process: it listens on the
// discovery port (nl::NaloSharePorts, 9706) on every interface and in the
// multicast group 239.255.0.1, and answers text searches ("R-SEARCH" plus
// KEY:value lines) and JSON searches with this computer's host name and the
// file server's port.
//
// Replies never carry the verify code: their code field always reads
// "ERROR". The peer gets the code from the user (typed, or scanned from the
// pairing QR code), so a listener on the network learns nothing that opens
// the file servers. Only peers on loopback or on one of this computer's own
// subnets get an answer, and a peer's HOSTIP is never looked up by name.
class DeviceDiscoverServer
{
public:
    // Multicast group of discovery searches.
    static constexpr const char* multicastGroup = "239.255.0.1";
    // The largest datagram read; longer ones are dropped.
    static constexpr std::size_t maxDatagram = 1024;

    // Starts the responder. When it already runs, nothing changes (the
    // first service port stays) and the result is true. False when the
    // socket cannot be made or bound, or the receive thread cannot start;
    // no responder exists then.
    static bool start(int servicePort, const std::string& verifyCode);
    // Stops and removes the responder: wakes its receive thread, waits for
    // it and closes the socket, so the port is free again on return. Does
    // nothing when none runs.
    static void destroy();
    // Kept for the facade's calling order: replies never carry the code,
    // so the responder keeps none and this changes nothing.
    static void setVerifyCode(const std::string& verifyCode);
    // True while a responder runs.
    static bool isRunning();

    // The text reply to a text search of version 1: seven CR LF lines and
    // an empty one, no NUL. hostIp is written as "0.0.0.0" (the responder
    // never learns its address), the code field as "ERROR".
    static std::string textReply(const DiscoverRequest& request, const std::string& hostName,
                                 std::uint16_t port);
    // The JSON reply, compact with members in name order:
    // {"identification":"naloscan","port":P,"timestamp":T,"verifyCode":"ERROR","version":2}
    static std::string jsonReply(int timestamp, int servicePort);
    // The timestamp of a JSON search: true with its value when text is one
    // JSON object holding "timestamp" (a number; an integer in its low 32
    // bits, a fraction truncated toward zero) and "version" (any value).
    static bool jsonSearchTimestamp(const std::string& text, int& timestamp);

    ~DeviceDiscoverServer();

private:
    DeviceDiscoverServer(int servicePort, std::uint16_t port);
    bool open();
    void joinMulticastGroup();
    void receiveLoop();
    void answer(const std::string& text, std::uint32_t address, std::uint16_t port);

    std::string m_hostName;
    std::uint16_t m_port;
    int m_servicePort;
    int m_sock = -1;
    int m_wakeRead = -1;  // destroy writes to m_wakeWrite to end the loop
    int m_wakeWrite = -1;
    std::unique_ptr<std::thread> m_thread;
    std::atomic<bool> m_running{false};
};
