#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace nlmain {

// The recent-projects sub-menu holds this many entries.
constexpr int kRecentProjectEntries = 10;

struct RecentEntry
{
    int number = 0; // 1 ... 10, without gaps
    QString name;   // the project's own name
    QString path;   // as stored in the list

    // "<number> <name>".
    QString text() const;
};

// The project's own name for a usable recent entry (it opens and has
// sub-projects); nothing for an entry that is missing, unreadable or empty.
using RecentProjectProbe = std::function<std::optional<QString>(const QString& path)>;

// The usable entries of the stored list, in list order, numbered from 1,
// at most kRecentProjectEntries. Probes entries only until the menu is
// full. Unusable entries are left out, not removed from the list.
std::vector<RecentEntry> recentMenuEntries(const QStringList& paths, const RecentProjectProbe& probe);

} // namespace nlmain
