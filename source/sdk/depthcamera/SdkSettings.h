#pragma once

#include <string>

namespace kx {
namespace detail {

// The library's settings (internal), read from the INI text that
// kx::setSdkConfigData receives.
struct SdkSettings
{
    int frameBufferCount = 4;
    bool simulation = true;
    std::string deviceFolder;  // empty: "devices" in the program's folder

    // Applies the keys of text over the current values; false (nothing
    // changed) when a known key has a value of the wrong form.
    bool parse(const std::string& text);

    // The folder of the device descriptions, made absolute.
    std::string resolvedDeviceFolder() const;
};

} // namespace detail
} // namespace kx
