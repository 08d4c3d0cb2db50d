/*
 * Turns stored project paths into numbered menu entries by asking the caller's probe for each
 * project's name until the menu is full.
 */
#include "RecentProjects.h"

namespace nlmain {

QString RecentEntry::text() const
{
    return QStringLiteral("%1 %2").arg(number).arg(name);
}

std::vector<RecentEntry> recentMenuEntries(const QStringList& paths, const RecentProjectProbe& probe)
{
    std::vector<RecentEntry> entries;
    // Calling an empty std::function would throw, so without a probe the menu stays empty.
    if (!probe) {
        return entries;
    }
    for (const QString& path : paths) {
        if (static_cast<int>(entries.size()) >= kRecentProjectEntries) {
            break;
        }
        const std::optional<QString> name = probe(path);
        if (!name) {
            continue;
        }
        RecentEntry entry;
        // Counted from the entries kept, not the position in paths: if the second of three paths
        // is unusable, the third gets number 2.
        entry.number = static_cast<int>(entries.size()) + 1;
        entry.name = *name;
        entry.path = path;
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace nlmain
