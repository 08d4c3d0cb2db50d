/*
 * Keeps the process-wide access key and the scrambling routine, and passes set-up calls on to the
 * camera library. The key is guarded by a mutex, the routine is an atomic function pointer. All
 * three statics live inside functions and are built on first use, so calls made during static
 * initialisation work too.
 */
#include "DeviceAccess.h"

#include "NaloScanConfigScramble.h"

#include "DepthCamera.h"
#include "ScannerMgrResult.h"

#include <atomic>
#include <mutex>

namespace nl {
namespace {

constexpr const char* kDefaultAccessKey = "324cb782d5c6d345";

std::mutex& accessMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared string, so accessMutex must be held for as long as it is
// used.
std::string& accessKeyInForce()
{
    static std::string key = kDefaultAccessKey;
    return key;
}

std::atomic<ParamFileScrambler>& scramblerInForce()
{
    static std::atomic<ParamFileScrambler> scrambler{nullptr};
    return scrambler;
}

} // namespace

bool isValidDeviceAccessKey(const std::string& key)
{
    if (key.size() != 16) {
        return false;
    }
    for (const char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool setDeviceAccessKey(const std::string& key)
{
    if (!isValidDeviceAccessKey(key)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(accessMutex());
    accessKeyInForce() = key;
    return true;
}

// Returns by value: the copy is made while the lock is still held.
std::string deviceAccessKey()
{
    std::lock_guard<std::mutex> lock(accessMutex());
    return accessKeyInForce();
}

void setParamFileScrambler(ParamFileScrambler scrambler)
{
    scramblerInForce().store(scrambler);
}

void scrambleParamFile(char* data, std::size_t size)
{
    if (!data || size == 0) {
        return;
    }
    // Loaded once, so the null test and the call use the same routine even if another thread
    // replaces it.
    if (const ParamFileScrambler scrambler = scramblerInForce().load()) {
        scrambler(data, size);
        return;
    }
    paramscramble::apply(data, size, paramscramble::kDefaultKey1, paramscramble::kDefaultKey2);
}

std::int32_t setSdkConfigData(const std::string& text)
{
    return kx::setSdkConfigData(text.c_str()) == 0 ? ScannerMgrResult::Ok : ScannerMgrResult::LibraryFailed;
}

std::int32_t setSdkLogging(const std::string& logFilePath, bool enable)
{
    // Both calls are made even when the first fails, so a refused path does not keep the switch
    // from being set.
    const std::int32_t pathCode = kx::setLogSavePath(logFilePath.c_str());
    const std::int32_t enableCode = kx::enableLoging(enable);
    return pathCode == 0 && enableCode == 0 ? ScannerMgrResult::Ok : ScannerMgrResult::LibraryFailed;
}

} // namespace nl
