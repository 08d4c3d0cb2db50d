#include "MessageSender.h"

#include "LogRecord.h"
#include "OssSystem.h"

#include <arpa/inet.h>

void MessageSender::sendTo(const std::string& address, std::uint16_t port, const std::string& message)
{
    const OSS_SOCKET sock = ossCreateUdpSocket();
    if (sock == INVALID_SOCKET) {
        NL_ERROR << "Fail to create socket";
        return;
    }
    // inet_addr: text that is no dotted address gives INADDR_NONE, the
    // limited broadcast address, which this socket may not send to.
    const std::uint32_t destination = inet_addr(address.c_str());
    if (ossSendTo(sock, message.data(), static_cast<int>(message.size()), destination, port) < 0) {
        NL_ERROR << "Fail to send message";
    }
    ossCloseSocket(sock);
}
