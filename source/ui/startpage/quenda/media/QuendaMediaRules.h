#pragma once

#include "MediaFileInfo.h"

#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>

// Plain rules of the companion file pages: thumbnails and lengths of screen
// recordings, export names, the free-space rule, the selection state, the
// progress figures and the places of the bottom buttons.
namespace quendamedia {

// Tabs of the companion import page, in the order of its page stack.
enum Tab : int {
    ProjectsTab = 0,
    MediaTab = 1,
    MeasureTab = 2,
    FrameworkTab = 3,
};
constexpr int kTabCount = 4;

// Space kept free on the target volume of a save-as.
constexpr std::uint64_t kReservedBytes = 1073741824ull;

// The file name up to its first dot ("clip.mp4" gives "clip").
QString baseName(const QString& fileName);

// The thumbnail of the recording with base name base among thumbnailNames
// (in byte order): the first name that contains ".jpg" and base followed by
// "_duration"; -1 when none does.
int thumbnailIndex(const QString& base, const QStringList& thumbnailNames);

// Length in whole seconds written in a thumbnail's name: the text between
// the first "_duration" and the first ".jpg", read as a decimal; 0 when it
// is no number or either mark is missing.
std::uint64_t thumbnailDuration(const QString& thumbnailName);

// path itself when nothing exists there and it is not taken, else the
// first such path with "(n)" (n = 2, 3, ...) inserted before the last dot of
// the file name ("clip.mp4" -> "clip(2).mp4"; "notes" -> "notes(2)"). taken
// holds paths already given to other files of the same save-as.
QString uniqueFilePath(const QString& path, const QSet<QString>& taken = QSet<QString>());

// Whether a name can be written as one file into the target folder.
bool isPlainFileName(const QString& name);

// The file name a marker file is saved under: the sub-project's name with
// path separators and control characters removed, plus ".mkf"; "fuse.mkf"
// when nothing is left of the name.
QString markerFileName(const QString& subProjectName);

// Whether a save-as of bytes fits: more than kReservedBytes free and bytes
// below free - kReservedBytes. Unknown free space (negative) is let through
// (the copy itself reports files that do not fit).
bool hasRoomFor(qint64 freeBytes, std::uint64_t bytes);

// None, some or all rows checked; Qt::Unchecked for no rows.
Qt::CheckState selectionState(const QList<MediaFileInfo>& rows);

// Progress of a save-as in percent, truncated; 100 for no files.
int progressPercent(int done, int total);

// Width of a bottom action button whose text is textWidth pixels wide:
// the text + 20, at least 124.
int actionButtonWidth(int textWidth);
// Top-left of a bottom action button of width width in a host of size host.
QPoint actionButtonPos(const QSize& host, int width);
// Top-left of a panel of size panel centred in a host of size host.
QPoint centredPos(const QSize& host, const QSize& panel);

// What a file save-as came to.
struct SaveAsResult
{
    QString folder;
    int total = 0;      // files chosen
    int failed = 0;     // files that did not arrive
    bool cancelled = false;
    bool outOfSpace = false;
};

} // namespace quendamedia

Q_DECLARE_METATYPE(quendamedia::SaveAsResult)
