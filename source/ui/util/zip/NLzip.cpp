/*
 * Writes and reads zip archives through libzip; an object can hold one writer and one reader at
 * the same time. Adding only queues entries: openWriter must come first, and the archive reaches
 * the disk in close(), while destroying the object or opening another writer drops the queue.
 * Added files pass through addSource, which sets their mode and counts them. The static functions
 * run the same sequence on a local object, and name matching and inflating are left to the
 * zipentry helpers.
 */
#include "NLzip.h"

#include "LogRecord.h"
#include "NLzipEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>

using namespace nl::zipentry;

namespace {

constexpr zip_uint32_t kFileMode = S_IFREG | 0644;
constexpr zip_uint32_t kFolderMode = S_IFDIR | 0755;

// An archive without entries: only the end-of-central-directory record.
// libzip writes no file at all for it.
bool writeEmptyArchive(const QString& path)
{
    // Without an archive comment the record is 22 bytes: the signature, then counts, sizes and
    // offsets, which are all zero when there are no entries.
    QByteArray record(22, '\0');
    std::memcpy(record.data(), "PK\x05\x06", 4);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    return file.write(record) == record.size() && file.flush();
}

} // namespace

struct NLzip::Private
{
    zip_t* writer = nullptr;
    QString writerPath;
    // Tells close() whether it must write the empty archive itself, so only zero or not zero
    // matters; an overwritten entry counts again.
    int writerEntries = 0;

    zip_t* reader = nullptr;
    QByteArray readerData; // backs a reader opened on a device

    ~Private()
    {
        discardWriter();
        closeReader();
    }

    void discardWriter()
    {
        if (writer) {
            zip_discard(writer);
            writer = nullptr;
        }
        writerPath.clear();
        writerEntries = 0;
    }

    void closeReader()
    {
        // The reader goes before its bytes, because one opened on a device still points into
        // readerData.
        if (reader) {
            zip_discard(reader);
            reader = nullptr;
        }
        readerData.clear();
    }

    // Takes over source in every case: libzip owns it once zip_file_add succeeds, and it is freed
    // here when that fails. A null source is reported here too, so callers can pass on the result
    // of creating one unchecked.
    bool addSource(const QString& name, zip_source_t* source, zip_uint32_t mode)
    {
        if (!source) {
            NL_WARN << "zip: cannot add " << name << ": " << lastError(writer);
            return false;
        }
        // ZIP_FL_OVERWRITE lets a later entry replace one of the same name: packing a/x.txt and
        // b/x.txt with compressFiles leaves a single x.txt, the second.
        const zip_int64_t index = zip_file_add(writer, name.toUtf8().constData(), source,
                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            NL_WARN << "zip: cannot add " << name << ": " << lastError(writer);
            zip_source_free(source);
            return false;
        }
        // The Unix mode belongs in the upper 16 bits, where kind() looks for it: 0100644 is 0x81A4
        // and is stored as 0x81A40000.
        zip_file_set_external_attributes(writer, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16);
        ++writerEntries;
        return true;
    }

    // Queues the files of this folder by name, then descends into each sub-folder with its name
    // added to the prefix. Folders get no entry of their own, so an empty one leaves no trace. The
    // first failure ends the walk, with earlier entries still queued.
    bool addTree(const QDir& dir, const QString& prefix, bool recursive, NLzip& zip)
    {
        const QFileInfoList files =
            dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : files) {
            if (!zip.addFileFromPath(prefix + info.fileName(), info.filePath())) {
                return false;
            }
        }
        if (!recursive) {
            return true;
        }
        const QFileInfoList folders =
            dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : folders) {
            if (info.isSymLink()) {
                continue; // a linked folder may lead anywhere, even back here
            }
            if (!addTree(QDir(info.filePath()), prefix + info.fileName() + QLatin1Char('/'), true,
                         zip)) {
                return false;
            }
        }
        return true;
    }
};

NLzip::NLzip()
    : d(new Private)
{
}

NLzip::~NLzip() = default;

bool NLzip::openWriter(const QString& archivePath)
{
    d->discardWriter();
    const QFileInfo info(archivePath);
    if (!QDir().mkpath(info.absolutePath())) {
        NL_WARN << "zip: cannot create the folder of " << archivePath;
        return false;
    }
    int error = 0;
    // ZIP_TRUNCATE ignores the contents of an existing archive, but the file itself stays until
    // zip_close writes the new one.
    d->writer = zip_open(QFile::encodeName(info.absoluteFilePath()).constData(),
                         ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!d->writer) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        NL_WARN << "zip: cannot open " << archivePath << " for writing: " << zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return false;
    }
    d->writerPath = info.absoluteFilePath();
    return true;
}

bool NLzip::addDirectory(const QString& entryName)
{
    if (!d->writer) {
        return false;
    }
    QString name = entryName;
    if (!name.endsWith(QLatin1Char('/'))) {
        name += QLatin1Char('/');
    }
    const zip_int64_t index = zip_dir_add(d->writer, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        NL_WARN << "zip: cannot add folder " << entryName << ": " << lastError(d->writer);
        return false;
    }
    zip_file_set_external_attributes(d->writer, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                     kFolderMode << 16);
    ++d->writerEntries;
    return true;
}

bool NLzip::addDirectoryTree(const QString& folder, const QString& prefix, bool recursive)
{
    if (!d->writer) {
        return false;
    }
    const QDir dir(folder);
    if (!dir.exists()) {
        NL_WARN << "zip: no folder " << folder;
        return false;
    }
    QString base = prefix;
    // With prefix "a" the file sub/b.txt is stored as a/sub/b.txt. An empty prefix stays empty,
    // since a lone "/" would make the names absolute.
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/'))) {
        base += QLatin1Char('/');
    }
    return d->addTree(dir, base, recursive, *this);
}

bool NLzip::addFile(const QString& entryName, const QByteArray& data)
{
    if (!d->writer) {
        return false;
    }
    zip_source_t* source = nullptr;
    // malloc(0) may return null, which would pass for a failed allocation, so empty data gets a
    // source without a buffer.
    if (data.isEmpty()) {
        source = zip_source_buffer(d->writer, nullptr, 0, 0);
    } else {
        // libzip reads the data when the archive is closed; it owns a copy.
        void* copy = std::malloc(size_t(data.size()));
        if (!copy) {
            return false;
        }
        std::memcpy(copy, data.constData(), size_t(data.size()));
        // The final 1 hands the copy to libzip, which frees it with the source; without a source
        // it must be freed here.
        source = zip_source_buffer(d->writer, copy, zip_uint64_t(data.size()), 1);
        if (!source) {
            std::free(copy);
        }
    }
    return d->addSource(entryName, source, kFileMode);
}

bool NLzip::addFile(const QString& entryName, QIODevice* device)
{
    if (!d->writer || !device || !device->isReadable()) {
        return false;
    }
    // readAll() has no error result, so data still left afterwards is taken as a failed read.
    const QByteArray data = device->readAll();
    if (!device->atEnd()) {
        NL_WARN << "zip: cannot read the data of " << entryName;
        return false;
    }
    return addFile(entryName, data);
}

bool NLzip::addFileFromPath(const QString& entryName, const QString& filePath)
{
    if (!d->writer) {
        return false;
    }
    const QByteArray path = QFile::encodeName(filePath);
    struct stat st;
    // stat follows links, so a link to a regular file is packed as that file, while folders and
    // devices are turned away.
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        NL_WARN << "zip: no file " << filePath;
        return false;
    }
    // Start 0 and length 0 mean the whole file. Its contents are read by zip_close, so it must
    // stay in place until then.
    zip_source_t* source = zip_source_file(d->writer, path.constData(), 0, 0);
    return d->addSource(entryName, source, S_IFREG | (st.st_mode & 0777));
}

bool NLzip::openReader(const QString& archivePath)
{
    d->closeReader();
    int error = 0;
    d->reader = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &error);
    if (!d->reader) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        NL_DEBUG << "zip: cannot read " << archivePath << ": " << zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return false;
    }
    return true;
}

bool NLzip::openReader(QIODevice* device)
{
    d->closeReader();
    if (!device || !device->isReadable()) {
        return false;
    }
    d->readerData = device->readAll();
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 tells libzip not to free the bytes; they belong to readerData, which has to outlive
    // the reader.
    zip_source_t* source = zip_source_buffer_create(d->readerData.constData(),
                                                    zip_uint64_t(d->readerData.size()), 0, &ze);
    if (source) {
        d->reader = zip_open_from_source(source, ZIP_RDONLY, &ze);
        if (!d->reader) {
            // zip_open_from_source takes over the source only when it succeeds.
            zip_source_free(source);
        }
    }
    if (!d->reader) {
        NL_DEBUG << "zip: cannot read the archive from a device: " << zip_error_strerror(&ze);
        d->readerData.clear();
    }
    zip_error_fini(&ze);
    return d->reader != nullptr;
}

int NLzip::entryCount() const
{
    return d->reader ? int(zip_get_num_entries(d->reader, 0)) : 0;
}

QStringList NLzip::entryPaths() const
{
    QStringList paths;
    const int count = entryCount();
    // One path is added per index, so position i in the list is the index for fileDataAt.
    for (int i = 0; i < count; ++i) {
        paths << displayPath(rawName(d->reader, zip_uint64_t(i)));
    }
    return paths;
}

QByteArray NLzip::fileData(const QString& entryName) const
{
    if (!d->reader) {
        return QByteArray();
    }
    const zip_int64_t index = findFile(d->reader, entryName);
    return index < 0 ? QByteArray() : fileDataAt(int(index));
}

QByteArray NLzip::fileDataAt(int index) const
{
    if (!d->reader || index < 0 || index >= entryCount()) {
        return QByteArray();
    }
    QByteArray data;
    QString reason;
    if (!readData(d->reader, zip_uint64_t(index), &data, &reason)) {
        NL_WARN << "zip: cannot read entry " << rawName(d->reader, zip_uint64_t(index)) << ": "
                << reason;
    }
    return data;
}

bool NLzip::close()
{
    d->closeReader();
    if (!d->writer) {
        return true;
    }
    const QString path = d->writerPath;
    const bool empty = d->writerEntries == 0;
    // zip_close frees the archive only on success. After a failure it is still open, so its error
    // can be read and it must then be discarded.
    bool ok = zip_close(d->writer) == 0;
    if (!ok) {
        NL_WARN << "zip: cannot write " << path << ": " << lastError(d->writer);
        zip_discard(d->writer);
    }
    d->writer = nullptr;
    d->writerPath.clear();
    d->writerEntries = 0;
    if (ok && empty) {
        ok = writeEmptyArchive(path);
    }
    return ok;
}

bool NLzip::compressDirectory(const QString& archivePath, const QString& sourceFolder,
                              bool recursive)
{
    NLzip zip;
    bool ok = zip.openWriter(archivePath) && zip.addDirectoryTree(sourceFolder, QString(), recursive);
    if (ok) {
        ok = zip.close();
    } else {
        zip.d->discardWriter();
    }
    if (!ok) {
        // Removes whatever stands at that path, including an archive from an earlier run.
        QFile::remove(archivePath);
    }
    return ok;
}

bool NLzip::compressFile(const QString& archivePath, const QString& sourcePath,
                         const QByteArray& data)
{
    NLzip zip;
    if (!zip.openWriter(archivePath)) {
        return false;
    }
    // Emptiness picks the source: an empty array packs the file on disk and does not make an empty
    // entry.
    const bool added = data.isEmpty()
                           ? zip.addFileFromPath(QFileInfo(sourcePath).fileName(), sourcePath)
                           : zip.addFile(sourcePath, data);
    if (!added) {
        zip.d->discardWriter();
        return false;
    }
    return zip.close();
}

bool NLzip::compressFiles(const QString& archivePath, const QStringList& filePaths)
{
    NLzip zip;
    if (!zip.openWriter(archivePath)) {
        return false;
    }
    for (const QString& path : filePaths) {
        if (!zip.addFileFromPath(QFileInfo(path).fileName(), path)) {
            zip.d->discardWriter();
            return false;
        }
    }
    return zip.close();
}

QByteArray NLzip::extractFile(const QString& archivePath, const QString& entryName)
{
    NLzip zip;
    if (zip.openReader(archivePath)) {
        const zip_int64_t index = findFile(zip.d->reader, entryName);
        // An entry whose data cannot be read also returns an empty array, so callers cannot tell
        // that from a missing or an empty entry.
        if (index >= 0) {
            return zip.fileDataAt(int(index));
        }
    }
    NL_DEBUG << "extractFile error, file: " << entryName;
    return QByteArray();
}

QByteArray NLzip::extractEntryAt(const QString& archivePath, int index)
{
    NLzip zip;
    if (!zip.openReader(archivePath)) {
        return QByteArray();
    }
    return zip.fileDataAt(index);
}

QStringList NLzip::listEntries(const QString& archivePath)
{
    NLzip zip;
    if (!zip.openReader(archivePath)) {
        return QStringList();
    }
    QStringList paths = zip.entryPaths();
    // Stored names a//b and a/b both read a/b here. Once one is dropped, a position in the list
    // may no longer be the index extractEntryAt expects.
    paths.removeDuplicates();
    return paths;
}
