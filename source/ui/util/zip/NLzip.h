#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class QIODevice;

// Zip archives: unpacking into a folder, packing files and folders, reading
// single entries.
//
// Entry paths are reported relative, with "/" as separator, without "." and
// empty components and without a trailing "/". Archive names are read as
// UTF-8 (or CP 437 when an old archive is not UTF-8) and written as UTF-8.
//
// The static operations keep no state; calls for different archives may run
// on any thread at the same time. An object is used by one thread at a time.
class NLzip
{
public:
    // Bounds of one unpacking; an archive beyond them is not unpacked.
    struct ExtractLimits
    {
        qint64 maxEntries = 200000;
        qint64 maxTotalBytes = qint64(64) << 30; // uncompressed, all entries
    };

    struct ExtractResult
    {
        // Entries handled, in archive order: files written and directory
        // entries. When the pass stopped, the entries after the stop are
        // missing.
        QStringList entries;
        // Entries not unpacked because of what they are: names that would
        // lead outside the destination (absolute paths, drive letters, ".."),
        // symbolic links and other special files. As stored in the archive.
        QStringList refused;
        // True only when the archive was read and every entry was handled.
        bool complete = false;
        // Why the result is not complete; empty when it is.
        QString error;
    };

    // Unpacks every entry below destinationFolder, which is created first
    // (also when the archive cannot be read). New files get the permissions
    // 0644 and created folders 0755, less the process umask; a file that is
    // replaced keeps its mode without anything beyond 0644. A directory
    // entry creates only the folder that contains it. Entries that cannot
    // be unpacked safely are refused and the pass goes on; a file that
    // cannot be written or whose data cannot be read ends the pass and
    // leaves no partial file behind.
    static ExtractResult extractAll(const QString& archivePath, const QString& destinationFolder);
    static ExtractResult extractAll(const QString& archivePath, const QString& destinationFolder,
                                    const ExtractLimits& limits);

    // The files of sourceFolder (and, when recursive, of its sub-folders)
    // under their paths relative to it. On failure the archive is removed.
    static bool compressDirectory(const QString& archivePath, const QString& sourceFolder,
                                  bool recursive);
    // With data: one entry named sourcePath holding data. Without: the file
    // itself under its file name, with its own permissions.
    static bool compressFile(const QString& archivePath, const QString& sourcePath,
                             const QByteArray& data = QByteArray());
    // Each listed file under its file name.
    static bool compressFiles(const QString& archivePath, const QStringList& filePaths);

    // Entry names are compared without regard to case, after every "\" in
    // the wanted name has become "/".
    static QByteArray extractFile(const QString& archivePath, const QString& entryName);
    static QByteArray extractEntryAt(const QString& archivePath, int index);
    // Writes the file entry matching entryName to targetPath, creating the
    // target's folder. With no target the entry is unpacked as extractAll
    // would unpack it into the archive's own folder: under its stored path,
    // below that folder. An entry whose stored name extractAll refuses
    // (absolute path, drive letter, "..") is refused whatever the target.
    static bool extractEntryTo(const QString& archivePath, const QString& entryName,
                               const QString& targetPath = QString());
    // Entry paths in archive order, duplicates removed.
    static QStringList listEntries(const QString& archivePath);

    NLzip();
    ~NLzip();
    NLzip(const NLzip&) = delete;
    NLzip& operator=(const NLzip&) = delete;

    // Writing. The archive's folder is created; an existing archive is
    // replaced when close() succeeds.
    bool openWriter(const QString& archivePath);
    bool addDirectory(const QString& entryName);
    // Files of folder under prefix + their relative path.
    bool addDirectoryTree(const QString& folder, const QString& prefix = QString(),
                          bool recursive = true);
    bool addFile(const QString& entryName, const QByteArray& data);
    bool addFile(const QString& entryName, QIODevice* device);
    // Read when the writer is closed; the entry keeps the file's permissions.
    bool addFileFromPath(const QString& entryName, const QString& filePath);

    // Reading.
    bool openReader(const QString& archivePath);
    bool openReader(QIODevice* device);
    int entryCount() const;
    // Entry paths in archive order (directory entries included).
    QStringList entryPaths() const;
    // Data of the first file entry matching entryName; empty when none
    // matches or its data cannot be read.
    QByteArray fileData(const QString& entryName) const;
    QByteArray fileDataAt(int index) const;

    // Closes both. False when the writer could not write the archive.
    bool close();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
