#pragma once

#include "ProjectInfo.h"
#include "PreviewImage.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <Qt>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Rules of the companion projects page, free of widgets and threads: the
// listing's row rules, the imported mark, the selection and free-space
// checks, numbering of clashing names, the progress texts and the states
// of the select-all box and the import button.
namespace quendaimport {

// Projects whose recorded size is at most this many bytes are empty and
// not listed.
constexpr std::int64_t kEmptyProjectBytes = 2048;
// What an import must leave free on the projects volume beyond its size.
constexpr std::uint64_t kReserveBytes = 1073741824ULL;
// Device storage in use (GB) above which an empty listing counts as failed.
constexpr double kUsedGBForRetry = 0.7;
// Height of a row's preview picture.
constexpr int kPreviewHeight = 132;
// The bar's share of a project's load; the transfer drives it from here.
constexpr int kLoadPercent = 20;

// Device folder name -> (project name, imported mark).
using ProjectNames = QMap<QString, QPair<QString, bool>>;

// The path of the newest preview (largest time; the first on ties), "0"
// when there is none.
QString newestPreviewPath(const std::vector<nl::PreviewImage>& previews);

// A local folder L marks the device folder when L up to its first "(" is
// the folder's name.
bool isImportedFolder(const QString& deviceFolder, const QStringList& localFolders);

// The sub-folder names of dir (no sorting); links to folders are left out.
QStringList listSubfolders(const QString& dir);

// The device folders chosen by the checked rows: for each checked row, in
// row order, every folder (in key order) whose project name is the row's.
std::vector<std::string> selectedFolders(const QList<nlPrj::ProjectInfo>& rows, const ProjectNames& names);

// Sum of the sizes of names; a name without a size adds nothing.
std::uint64_t totalBytes(const std::vector<std::string>& names, const std::map<std::string, std::int64_t>& sizes);

enum class SpaceCheck
{
    Enough,
    NotEnough,
    Unknown, // the free space of the volume could not be read (negative)
};
// The import of total bytes needs kReserveBytes free beyond it.
SpaceCheck checkFreeSpace(std::int64_t freeBytes, std::uint64_t total);

// The smallest n so that name, name(1), ... name(n) - the first one not in
// taken - is free: 0 when name itself is free.
int nextCopyNumber(const QString& name, const QStringList& taken);

// Whether the empty panel offers the retry link (more than 0.7 GB in use).
bool showRetryLink(float freeGB, float totalGB);

// The project name behind a (possibly numbered) local folder name.
QString displayName(const QString& localFolder, const ProjectNames& names);
// The dialog's pattern for the next finished line: "D  %1  (k/n)".
QString itemPattern(const QString& name, int finished, int total);
// The minutes line: empty for 0, " < 1 min" under a minute, otherwise the
// minutes rounded half away from zero.
QString remainingTimeLine(int seconds);
// The status text of a running import.
QString importStatusText(const QString& name, int finished, int total, int remainingSeconds);
// The status text of a completed import.
QString importDoneText();

// One step of the creeping load bar: value + 1 and the next interval
// (x1.25, truncated); stop once the value reached kLoadPercent.
struct CreepStep
{
    bool stop = false;
    int value = 0;
    int intervalMs = 0;
};
CreepStep creepStep(int value, int intervalMs);

// The import button and the select-all box after the grid changed a mark.
struct SelectionState
{
    bool importEnabled = false;
    Qt::CheckState selectAll = Qt::Unchecked;
};
SelectionState selectionState(int checkedRows, int rows);
// After a click on the select-all box (checked: also partly checked).
SelectionState selectAllClicked(bool boxChecked);

// The empty panel's link text.
QString retryLinkText();
QString noProjectText();

} // namespace quendaimport
