/*
 * Fills and reads the fixed text fields of CameraInfo so that neither direction runs past the 32
 * bytes.
 */
#include "CameraInfo.h"

#include <cstring>

namespace kx {

void setInfoText(char (&field)[kInfoTextSize], const std::string& text)
{
    std::memset(field, 0, kInfoTextSize);
    // A text of 40 bytes is cut to 31, so the last byte keeps the zero from memset.
    const std::size_t n = text.size() < kInfoTextSize - 1 ? text.size() : kInfoTextSize - 1;
    std::memcpy(field, text.data(), n);
}

std::string infoText(const char (&field)[kInfoTextSize])
{
    std::size_t n = 0;
    // The bound is tested first, so a field without a zero stops at n = 32.
    while (n < kInfoTextSize && field[n] != '\0') {
        ++n;
    }
    return std::string(field, n);
}

CameraInfo makeCameraInfo(const std::string& name, const std::string& serialNumber, const std::string& address,
                          const std::string& firmwareVersion, const std::string& algorithmVersion)
{
    CameraInfo info;
    setInfoText(info.name, name);
    setInfoText(info.serialNumber, serialNumber);
    setInfoText(info.address, address);
    setInfoText(info.firmwareVersion, firmwareVersion);
    setInfoText(info.algorithmVersion, algorithmVersion);
    return info;
}

} // namespace kx
