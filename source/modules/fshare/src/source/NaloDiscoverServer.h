#pragma once

#include <string>
#include <vector>

// The share facade's side of discovery: starts, stops and re-keys the
// process-wide discovery responder and lists this computer's IPv4
// addresses for the pairing QR code. Called on the pairing dialog's thread.
class NaloDiscoverServer
{
public:
    // 0 when the responder runs (a second start keeps the first service
    // port), 0x3080009 when it cannot start.
    static int start(int servicePort, const std::string& verifyCode);
    // Always 0; nothing happens when no responder runs.
    static int stop();
    static void setVerifyCode(const std::string& verifyCode);
    // Clears list, fills it with this computer's IPv4 addresses as dotted
    // text and returns their number.
    static int getNetList(std::vector<std::string>& list);
};
