// The downloaded archive: its checksum, the unpacking into a temporary
// folder and the move into the project's "data" folder.

#include "ExampleDataDownloader.h"

#include "ExampleProjectRules.h"
#include "LogRecord.h"
#include "NLzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <vector>

namespace {

// One file moved into place, and where the file it replaced was put aside.
struct MovedFile
{
    // Relied on by undoMoves, which deletes this path first, so an entry may join the list only
    // once its new file is really in place.
    QString target;
    // Empty when nothing stood at the target; undoing is then just a removal.
    QString setAside;
};

// Puts back what a move changed, latest first.
void undoMoves(const std::vector<MovedFile>& moved)
{
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        // QFile::rename does not overwrite, so the new file has to go before the old one can
        // return to its place.
        QFile::remove(it->target);
        if (!it->setAside.isEmpty()) {
            QFile::rename(it->setAside, it->target);
        }
    }
}

// Moves every file below unpacked to the same place below data. A file
// already there is replaced; on failure every change is undone. Both
// folders lie in the project folder, so each move is a rename.
bool moveInto(const QString& unpacked, const QString& data, const QString& setAsideFolder, QString* why)
{
    // All names are gathered before the first move, because renaming files away would change the
    // tree while the iterator still walks it.
    QStringList files;
    QDirIterator it(unpacked, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Keeping the path relative preserves the sub-folders: "a/b.bin" below unpacked ends as
        // "a/b.bin" below data.
        files << QDir(unpacked).relativeFilePath(it.next());
    }
    for (const QString& relative : files) {
        const QFileInfo target(data + QLatin1Char('/') + relative);
        // Every target is checked before anything is moved, so a refusal here has nothing to undo.
        // Only plain files are replaced, not folders or links.
        if (target.isDir() || target.isSymLink()) {
            *why = QStringLiteral("%1 is in the way").arg(target.filePath());
            return false;
        }
    }

    std::vector<MovedFile> moved;
    int setAsideCount = 0;
    for (const QString& relative : files) {
        MovedFile entry{data + QLatin1Char('/') + relative, QString()};
        if (!QDir().mkpath(QFileInfo(entry.target).absolutePath())) {
            *why = QStringLiteral("cannot make the folder of %1").arg(entry.target);
            undoMoves(moved);
            return false;
        }
        if (QFileInfo::exists(entry.target)) {
            // Numbers serve as names here, so two replaced files called the same in different
            // sub-folders ("a/x" and "b/x" become "0" and "1") cannot clash in this one flat
            // folder.
            entry.setAside = setAsideFolder + QLatin1Char('/') + QString::number(setAsideCount++);
            if (!QFile::rename(entry.target, entry.setAside)) {
                *why = QStringLiteral("cannot replace %1").arg(entry.target);
                undoMoves(moved);
                return false;
            }
        }
        if (!QFile::rename(unpacked + QLatin1Char('/') + relative, entry.target)) {
            *why = QStringLiteral("cannot move %1 into place").arg(relative);
            // The current entry is not in the list yet, so undoMoves would miss it; its old file
            // is put back here, the earlier ones by the call below.
            if (!entry.setAside.isEmpty()) {
                QFile::rename(entry.setAside, entry.target);
            }
            undoMoves(moved);
            return false;
        }
        moved.push_back(entry);
    }
    return true;
}

} // namespace

bool ExampleDataDownloader::installData(const QString& archive, Failure* failure, QString* message)
{
    // An unreadable checksum file gives empty text, which parseChecksum turns into an empty
    // result, the same as malformed text.
    const QByteArray expected = exampleproject::parseChecksum([this]() {
        QFile file(m_checksumFile);
        return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
    }());
    const QByteArray actual = exampleproject::fileSha256(archive);
    // The test for an empty expected value is needed: fileSha256 also returns empty for an
    // unreadable archive, and two empty values would compare equal.
    if (expected.isEmpty() || actual != expected) {
        NL_ERROR << "project demo archive refused: checksum " << QString::fromLatin1(actual) << ", expected "
                 << (expected.isEmpty() ? QStringLiteral("none (") + m_checksumFile + QLatin1Char(')')
                                        : QString::fromLatin1(expected));
        *failure = BadData;
        *message = tr("示例工程数据校验失败");
        return false;
    }

    const QString projectFolder = QFileInfo(m_projectFile).absolutePath();
    if (!QFileInfo(projectFolder).isDir()) {
        NL_ERROR << "project demo folder is gone: " << projectFolder;
        *failure = WriteError;
        *message = tr("无法写入示例工程数据");
        return false;
    }
    // The folder lies inside the project folder so that moveInto can rename instead of copy.
    // QTemporaryDir deletes it with its content when this function returns, on failure and success
    // alike, which also disposes of the replaced files.
    QTemporaryDir work(projectFolder + QStringLiteral("/.example-data-XXXXXX"));
    if (!work.isValid() || !QDir().mkpath(work.filePath(QStringLiteral("unpacked")))
        || !QDir().mkpath(work.filePath(QStringLiteral("replaced")))) {
        NL_ERROR << "project demo temp folder cannot be made in " << projectFolder;
        *failure = WriteError;
        *message = tr("无法写入示例工程数据");
        return false;
    }

    const QString unpacked = work.filePath(QStringLiteral("unpacked"));
    const NLzip::ExtractResult extracted = NLzip::extractAll(archive, unpacked);
    // An archive that unpacks without error but holds no entries is refused too. Nothing in the
    // data folder has been touched up to this point.
    if (!extracted.complete || extracted.entries.isEmpty()) {
        NL_ERROR << "extract project demo failed! " << extracted.error;
        for (const QString& refused : extracted.refused) {
            NL_ERROR << "project demo archive: refused entry " << refused;
        }
        *failure = BadData;
        *message = tr("示例工程数据无法解压");
        return false;
    }

    QString why;
    if (!moveInto(unpacked, projectFolder + QStringLiteral("/data"), work.filePath(QStringLiteral("replaced")),
                  &why)) {
        NL_ERROR << "project demo data cannot be put in place: " << why;
        *failure = WriteError;
        *message = tr("无法写入示例工程数据");
        return false;
    }
    // The marker is written last, so it does not claim data that failed to arrive. Its result is
    // not used: a marker that cannot be written is logged, and the installation still succeeds.
    exampleproject::writeHasData(projectFolder, true);
    NL_INFO << "project demo data in place: " << extracted.entries.size() << " entries";
    return true;
}
