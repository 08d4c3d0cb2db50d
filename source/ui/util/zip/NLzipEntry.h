#pragma once

// Helpers shared by the reading and the unpacking code of NLzip; not part of
// its interface.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <zip.h>

namespace nl {
namespace zipentry {

enum class Kind { File, Directory, Link, Special };

// The entry's name as stored, decoded to text (UTF-8, or CP 437 for old
// archives that are not UTF-8). Empty when the index is invalid.
QString rawName(zip_t* archive, zip_uint64_t index);

// Relative path of a stored name: "\" taken as "/", empty and "."
// components dropped, no leading or trailing "/".
QString displayPath(const QString& raw);

// The components of a stored name below a destination folder, or false with
// a reason when the name could lead elsewhere: an absolute path, a drive
// letter, a ".." component, or nothing left at all.
bool safeComponents(const QString& raw, QStringList* components, QString* reason);

// File, folder, link or other special file, from the Unix mode when the
// archive carries one, else from a trailing "/" (or the DOS folder bit).
Kind kind(zip_t* archive, zip_uint64_t index, const QString& raw);

// Index of the first file entry whose path equals name (case-insensitive,
// "\" in name taken as "/"); -1 when there is none.
zip_int64_t findFile(zip_t* archive, const QString& name);

// Whole uncompressed data of one entry. False, with a reason, when it
// cannot be read or inflated, or does not fit in memory.
bool readData(zip_t* archive, zip_uint64_t index, QByteArray* data, QString* reason);

// libzip's text for the archive's last error.
QString lastError(zip_t* archive);

} // namespace zipentry
} // namespace nl
