/*
 * Supplies identifiers, time stamps, file copies and folder sizes to the project code. The
 * functions share no state; newGuid alone keeps something between calls, one random source per
 * thread. Failure is told by the return value: 0 for a file time or folder size, a ProjectResult
 * code for a copy.
 */
#include "ProjectFileHelpers.h"

#include "ProjectResult.h"
#include "Util.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <random>
#include <vector>

namespace nl {

namespace {

constexpr std::int64_t kMinFreeBytes = 52428800; // 50 MiB

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

std::string newGuid()
{
    // Version 4 identifier from the system's random source.
    static thread_local std::random_device source;
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 4) {
        // Each 32-bit word fills four bytes, lowest byte first, so four draws give all 16.
        const std::uint32_t word = source();
        for (int k = 0; k < 4; ++k) {
            bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
        }
    }
    // The fixed bits replace random ones and the rest stay random: 0xa7 becomes 0x47 here, and
    // 0xff becomes 0xbf in the next line.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Two digits per byte put the dashes at text positions 8, 13, 18 and 23, the ones
        // isValidGuid checks.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

// Only the form is checked, not the version or variant bits, so an identifier made of zeros
// passes.
bool isValidGuid(const std::string& text)
{
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') {
                return false;
            }
        } else if (!isHex(text[i])) {
            return false;
        }
    }
    return true;
}

std::int64_t currentTimeSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// stat follows a symbolic link, so the time is that of the link's target.
std::int64_t fileModifiedSeconds(const std::string& path)
{
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

int copyFileChecked(const std::string& source, const std::string& target)
{
    {
        // Opening the source up front tells an unreadable source from a failed write; the scope
        // closes it again before the copy starts.
        std::ifstream in;
        if (!util::openInFile(in, source, std::ios_base::in | std::ios_base::binary)) {
            return ProjectResult::SourceUnreadable;
        }
    }
    // The copy goes beside the target under the name util::AtomicFile uses,
    // so that a copy left by a crash is cleared by the next write of either.
    const std::string temporary = target + ".tmp";
    util::removeFile(temporary);
    if (util::copyFile(source, temporary)) {
        if (util::commitFile(temporary, target)) {
            return ProjectResult::Ok;
        }
    } else {
        util::removeFile(temporary);
    }
    // Free space only picks the error code after a failure; a copy that succeeds on a nearly full
    // disk still returns Ok.
    if (util::diskFreeBytes(util::dirNameOf(target)) < kMinFreeBytes) {
        return ProjectResult::DiskNearlyFull;
    }
    return ProjectResult::WriteFailed;
}

std::int64_t folderFilesSize(const std::string& folder)
{
    std::vector<std::string> files;
    // A listing that fails gives 0 rather than a partial sum.
    if (folder.empty() || !util::fileExists(folder) || !util::listFiles(folder, files, true)) {
        return 0;
    }
    std::int64_t total = 0;
    for (const std::string& file : files) {
        struct stat info;
        // Symbolic links count as nothing: their targets lie elsewhere.
        if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            total += static_cast<std::int64_t>(info.st_size);
        }
    }
    return total;
}

} // namespace nl
