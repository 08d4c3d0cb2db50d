#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

// Conversions between the manager's UTF-8 texts, its wide local paths and
// filesystem paths.
namespace mtp {

inline std::wstring toWide(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())).toStdWString();
}

inline std::string toUtf8(const std::wstring& wide)
{
    return QString::fromStdWString(wide).toUtf8().toStdString();
}

inline std::filesystem::path toFsPath(const std::wstring& wide)
{
    return std::filesystem::u8path(toUtf8(wide));
}

// Size of an existing regular local file, or -1.
inline std::int64_t localFileSize(const std::wstring& path)
{
    std::error_code ec;
    const std::filesystem::path p = toFsPath(path);
    if (!std::filesystem::is_regular_file(p, ec)) {
        return -1;
    }
    const std::uintmax_t size = std::filesystem::file_size(p, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

} // namespace mtp
