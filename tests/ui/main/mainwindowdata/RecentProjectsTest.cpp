/*
 * Checks how the recent projects menu is filled from a list of paths, using a probe that answers
 * from memory and counts its calls.
 */
#include "RecentProjects.h"

#include <gtest/gtest.h>

#include <set>

using namespace nlmain;

namespace {

// Usable entries are named "P<path>"; the paths in bad are not usable.
struct Probe
{
    std::set<QString> bad;
    int calls = 0;

    // The returned function points back to this object, so the Probe must outlive it. Unusable
    // paths are counted as well.
    RecentProjectProbe function()
    {
        return [this](const QString& path) -> std::optional<QString> {
            ++calls;
            if (bad.count(path)) {
                return std::nullopt;
            }
            return QStringLiteral("P") + path;
        };
    }
};

// Gives the paths "1" up to count, so an expected text such as "1 P3" shows both position and
// origin.
QStringList numbered(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i) {
        list << QString::number(i);
    }
    return list;
}

} // namespace

TEST(RecentProjectsTest, UsableEntriesNumberedWithoutGapsAtMostTen)
{
    // Numbers follow the entries shown, not the paths: with B unusable, C becomes 2. In the last
    // row twelve paths less two leave exactly ten.
    const struct
    {
        const char* what;
        QStringList paths;
        std::set<QString> bad;
        QStringList texts;
    } cases[] = {
        {"empty", {}, {}, {}},
        {"unusable skipped", {"A", "B", "C"}, {"B"}, {"1 PA", "2 PC"}},
        {"all unusable", {"A", "B"}, {"A", "B"}, {}},
        {"eleven usable", numbered(11), {}, {"1 P1", "2 P2", "3 P3", "4 P4", "5 P5", "6 P6", "7 P7", "8 P8", "9 P9", "10 P10"}},
        {"leading unusable", numbered(12), {"1", "2"}, {"1 P3", "2 P4", "3 P5", "4 P6", "5 P7", "6 P8", "7 P9", "8 P10", "9 P11", "10 P12"}},
    };
    for (const auto& c : cases) {
        Probe probe;
        probe.bad = c.bad;
        QStringList texts;
        for (const RecentEntry& e : recentMenuEntries(c.paths, probe.function())) {
            texts << e.text();
            EXPECT_EQ(e.name, QStringLiteral("P") + e.path) << c.what;
        }
        EXPECT_EQ(texts, c.texts) << c.what;
    }
}

TEST(RecentProjectsTest, StopsProbingOnceTheMenuIsFull)
{
    Probe probe;
    const auto entries = recentMenuEntries(numbered(30), probe.function());
    EXPECT_EQ(entries.size(), 10u);
    // Thirty usable paths cost only ten calls.
    EXPECT_EQ(probe.calls, 10);
    // A default-constructed probe yields an empty menu.
    EXPECT_TRUE(recentMenuEntries(numbered(3), RecentProjectProbe()).empty());
}
