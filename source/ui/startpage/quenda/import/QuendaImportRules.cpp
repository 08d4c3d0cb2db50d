/*
 * Decides what the import page shows and permits, as functions that work on their arguments alone,
 * apart from listSubfolders, which reads the disk, and the texts, which go through the translator.
 * Local copies are numbered as "name(n)": nextCopyNumber sets the number, while isImportedFolder
 * and displayName cut it off again to find the device folder, so these three must agree on the
 * form.
 */
#include "QuendaImportRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace quendaimport {

namespace {

QString beforeParen(const QString& name)
{
    // "A(2)" gives "A"; a name without "(" comes back whole.
    return name.section(QLatin1Char('('), 0, 0);
}

} // namespace

QString newestPreviewPath(const std::vector<nl::PreviewImage>& previews)
{
    const nl::PreviewImage* newest = nullptr;
    for (const nl::PreviewImage& p : previews) {
        // The strict comparison keeps the first of several previews with the same time.
        if (!newest || p.modifiedSeconds > newest->modifiedSeconds) {
            newest = &p;
        }
    }
    return newest ? QString::fromStdString(newest->path) : QStringLiteral("0");
}

bool isImportedFolder(const QString& deviceFolder, const QStringList& localFolders)
{
    for (const QString& local : localFolders) {
        if (beforeParen(local) == deviceFolder) {
            return true;
        }
    }
    return false;
}

QStringList listSubfolders(const QString& dir)
{
    QStringList out;
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // QDir::Dirs also lists links that lead to folders, hence the extra test.
        if (!entry.isSymLink()) {
            out << entry.fileName();
        }
    }
    return out;
}

std::vector<std::string> selectedFolders(const QList<nlPrj::ProjectInfo>& rows, const ProjectNames& names)
{
    std::vector<std::string> out;
    for (const nlPrj::ProjectInfo& row : rows) {
        if (!row.checked) {
            continue;
        }
        // The map is keyed by folder but searched by project name, so it is walked in full: two
        // folders may carry the same project name, and one row then brings both.
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            if (it.value().first == row.name) {
                const std::string folder = it.key().toStdString();
                // Rows sharing a name bring the same folders; take each once.
                if (std::find(out.begin(), out.end(), folder) == out.end()) {
                    out.push_back(folder);
                }
            }
        }
    }
    return out;
}

std::uint64_t totalBytes(const std::vector<std::string>& names, const std::map<std::string, std::int64_t>& sizes)
{
    std::uint64_t total = 0;
    for (const std::string& name : names) {
        const auto it = sizes.find(name);
        // Sizes of zero or below are skipped; a negative one would turn into a huge number in the
        // unsigned sum.
        if (it != sizes.end() && it->second > 0) {
            total += static_cast<std::uint64_t>(it->second);
        }
    }
    return total;
}

SpaceCheck checkFreeSpace(std::int64_t freeBytes, std::uint64_t total)
{
    if (freeBytes < 0) {
        return SpaceCheck::Unknown;
    }
    const auto free = static_cast<std::uint64_t>(freeBytes);
    // The first test keeps the unsigned subtraction from wrapping. The space must exceed the need:
    // for a total of 1000 bytes, 1073742824 free is not enough, 1073742825 is.
    if (free <= kReserveBytes || free - kReserveBytes <= total) {
        return SpaceCheck::NotEnough;
    }
    return SpaceCheck::Enough;
}

int nextCopyNumber(const QString& name, const QStringList& taken)
{
    int n = 0;
    QString candidate = name;
    // With "A" and "A(1)" taken, the candidates are "A", "A(1)" and "A(2)", and the result is 2.
    while (taken.contains(candidate)) {
        ++n;
        candidate = name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
    }
    return n;
}

bool showRetryLink(float freeGB, float totalGB)
{
    return static_cast<double>(totalGB - freeGB) > kUsedGBForRetry;
}

QString displayName(const QString& localFolder, const ProjectNames& names)
{
    // The folder as chosen first (a device folder may itself hold "("),
    // then the name up to its first "(".
    auto it = names.constFind(localFolder);
    if (it == names.cend()) {
        it = names.constFind(beforeParen(localFolder));
    }
    // An unknown folder yields an empty name, not the folder's own.
    return it == names.cend() ? QString() : it.value().first;
}

QString itemPattern(const QString& name, int finished, int total)
{
    // The number is that of the project under way, hence the + 1: finished 1 of 3 gives "(2/3)".
    // "%1" stays in the text for the receiver to fill.
    return name + QStringLiteral("  %1  (") + QString::number(finished + 1) + QLatin1Char('/') +
           QString::number(total) + QLatin1Char(')');
}

QString remainingTimeLine(int seconds)
{
    if (seconds == 0) {
        return QString();
    }
    if (seconds > 59) {
        // 60 seconds give 1 and 90 give 2. A negative value passes both tests and ends in the "< 1
        // min" line.
        const long minutes = std::lround(seconds / 60.0);
        return QCoreApplication::translate("QuendaProjectImport", "剩余时间") + QStringLiteral(": ") + QString::number(minutes) + QStringLiteral("min");
    }
    return QCoreApplication::translate("QuendaProjectImport", "剩余时间") + QStringLiteral(":  < 1 min");
}

QString importStatusText(const QString& name, int finished, int total, int remainingSeconds)
{
    // Shows the finished count as it is, unlike itemPattern, which counts the current project in.
    const QString base = QCoreApplication::translate("QuendaProjectImport", "当前导入项目:") + name + QLatin1Char('(') + QCoreApplication::translate("QuendaProjectImport", "已完成") + QLatin1Char(' ') +
                         QString::number(finished) + QLatin1Char('/') + QString::number(total) + QLatin1Char(')');
    const QString line = remainingTimeLine(remainingSeconds);
    return line.isEmpty() ? base : base + QStringLiteral("\r\n") + line;
}

QString importDoneText()
{
    return QCoreApplication::translate("QuendaProjectImport", "工程数据导入完成，请在启动页工程列表查看");
}

CreepStep creepStep(int value, int intervalMs)
{
    CreepStep step;
    if (value >= kLoadPercent) {
        step.stop = true;
        step.value = value;
        step.intervalMs = intervalMs;
        return step;
    }
    step.value = value + 1;
    // Each wait is a quarter longer, so the bar slows down as it nears its limit: 100, 125, 156,
    // 195, 243 ms.
    step.intervalMs = static_cast<int>(intervalMs * 1.25);
    return step;
}

SelectionState selectionState(int checkedRows, int rows)
{
    SelectionState s;
    if (checkedRows <= 0) {
        return s;
    }
    s.importEnabled = true;
    // 3 of 5 rows give a partly checked box, 5 of 5 a checked one; with none marked the defaults
    // above apply, an unchecked box and a disabled button.
    s.selectAll = checkedRows >= rows ? Qt::Checked : Qt::PartiallyChecked;
    return s;
}

SelectionState selectAllClicked(bool boxChecked)
{
    SelectionState s;
    s.importEnabled = boxChecked;
    s.selectAll = boxChecked ? Qt::Checked : Qt::Unchecked;
    return s;
}

QString retryLinkText()
{
    // The sentence and the link word are translated separately, so a translation can place the
    // link anywhere by moving "%1".
    return QCoreApplication::translate("QuendaProjectImport", "加载异常，%1加载")
        .arg(QStringLiteral("<a href=\"reload\" style=\"color: #FFFF9D5D; font-size: 16px; "
                            "text-decoration: underline;\">") +
             QCoreApplication::translate("QuendaProjectImport", "重新尝试") + QStringLiteral("</a>"));
}

QString noProjectText()
{
    return QCoreApplication::translate("QuendaProjectImport", "当前无工程数据");
}

} // namespace quendaimport
