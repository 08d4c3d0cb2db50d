/*
 * Small calculations without shared state, used for pairing thumbnails, naming saved files,
 * checking space and placing controls. Results depend on the arguments alone, except in
 * uniqueFilePath, which also asks the disk whether a path exists.
 */
#include "QuendaMediaRules.h"

#include "UtilConfine.h"

#include <QFileInfo>

#include <algorithm>

namespace quendamedia {

QString baseName(const QString& fileName)
{
    // The first dot counts, not the last: "a.b.mp4" gives "a", and ".mp4" gives an empty name.
    const int dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

int thumbnailIndex(const QString& base, const QStringList& thumbnailNames)
{
    const QString mark = base + QStringLiteral("_duration");
    for (int i = 0; i < thumbnailNames.size(); ++i) {
        const QString& name = thumbnailNames.at(i);
        if (name.contains(QStringLiteral(".jpg")) && name.contains(mark)) {
            return i;
        }
    }
    return -1;
}

std::uint64_t thumbnailDuration(const QString& thumbnailName)
{
    static const QString mark = QStringLiteral("_duration");
    const int from = thumbnailName.indexOf(mark);
    const int to = thumbnailName.indexOf(QStringLiteral(".jpg"));
    // The ".jpg" must start at or after the end of the mark, or the length passed to mid would be
    // negative: "a.jpg_duration5" gives 0.
    if (from < 0 || to < 0 || to < from + mark.size()) {
        return 0;
    }
    // In "clip_duration75.jpg" the mark starts at 4 and is 9 long, and ".jpg" is at 15, so mid(13,
    // 2) yields "75".
    const QString digits = thumbnailName.mid(from + mark.size(), to - from - mark.size());
    // toULongLong would accept a sign or surrounding blanks, so "+75" is turned away here. A
    // number too large for 64 bits fails the conversion below and also gives 0.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        })) {
        return 0;
    }
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok);
    return ok ? value : 0;
}

QString uniqueFilePath(const QString& path, const QSet<QString>& taken)
{
    // Paths in taken may not be on disk yet, so both checks are needed to keep two files of one
    // save-as apart.
    const auto used = [&taken](const QString& p) { return taken.contains(p) || QFileInfo::exists(p); };
    if (!used(path)) {
        return path;
    }
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name is no extension: in "/a.b/notes" the dot is at 2 and the slash at 4,
    // so the number goes at the end.
    if (dot <= slash) {
        dot = path.size();
    }
    for (int n = 2;; ++n) {
        QString candidate = path;
        candidate.insert(dot, QStringLiteral("(%1)").arg(n));
        if (!used(candidate)) {
            return candidate;
        }
    }
}

bool isPlainFileName(const QString& name)
{
    return util::isSafePathComponent(name.toStdString());
}

QString markerFileName(const QString& subProjectName)
{
    QString name;
    for (const QChar c : subProjectName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            continue;
        }
        name.append(c);
    }
    // Tested after the removal, so a name made only of separators also ends up here. Blanks are
    // trimmed for the test only; "a/b" becomes "ab.mkf".
    if (name.trimmed().isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) {
        name = QStringLiteral("fuse");
    }
    return name + QStringLiteral(".mkf");
}

bool hasRoomFor(qint64 freeBytes, std::uint64_t bytes)
{
    if (freeBytes < 0) {
        return true;
    }
    const auto free = static_cast<std::uint64_t>(freeBytes);
    // The first test keeps the unsigned subtraction from wrapping. With 3 GiB free, anything below
    // 2 GiB fits and exactly 2 GiB does not.
    return free > kReservedBytes && bytes < free - kReservedBytes;
}

Qt::CheckState selectionState(const QList<MediaFileInfo>& rows)
{
    const auto checked = std::count_if(rows.begin(), rows.end(), [](const MediaFileInfo& r) { return r.checked; });
    // Comes first because an empty list would otherwise satisfy checked == size and count as fully
    // checked.
    if (checked == 0) {
        return Qt::Unchecked;
    }
    return checked == rows.size() ? Qt::Checked : Qt::PartiallyChecked;
}

int progressPercent(int done, int total)
{
    if (total <= 0) {
        return 100;
    }
    // 2 of 3 files gives 66.
    return static_cast<int>(static_cast<float>(done) / static_cast<float>(total) * 100);
}

int actionButtonWidth(int textWidth)
{
    return std::max(textWidth + 20, 124);
}

QPoint actionButtonPos(const QSize& host, int width)
{
    // A button 124 wide in an 800 x 600 host goes to (656, 530).
    return QPoint(host.width() - width - 20, host.height() - 70);
}

QPoint centredPos(const QSize& host, const QSize& panel)
{
    return QPoint((host.width() - panel.width()) / 2, (host.height() - panel.height()) / 2);
}

} // namespace quendamedia
