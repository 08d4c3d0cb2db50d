/*
 * Forwards discovery calls to the one shared responder and reports its bool start as a module
 * result code; the address list does not go through the responder.
 */
#include "NaloDiscoverServer.h"

#include "DeviceDiscoverServer.h"
#include "NaloFShareResult.h"
#include "OssSystem.h"

int NaloDiscoverServer::start(int servicePort, const std::string& verifyCode)
{
    return DeviceDiscoverServer::start(servicePort, verifyCode) ? nl::NaloFShareOk : nl::NaloFShareStartFailed;
}

int NaloDiscoverServer::stop()
{
    DeviceDiscoverServer::destroy();
    return nl::NaloFShareOk;
}

void NaloDiscoverServer::setVerifyCode(const std::string& verifyCode)
{
    DeviceDiscoverServer::setVerifyCode(verifyCode);
}

int NaloDiscoverServer::getNetList(std::vector<std::string>& list)
{
    return localIpv4Addresses(list);
}
