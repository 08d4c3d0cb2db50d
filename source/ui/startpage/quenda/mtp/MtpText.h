#pragma once

#include <QString>

#include <filesystem>
#include <string>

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

} // namespace mtp
