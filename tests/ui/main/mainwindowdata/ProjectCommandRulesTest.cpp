/*
 * Checks the rules for opening files and naming imports with plain strings, so neither files nor a
 * project are needed.
 */
#include "ProjectCommandRules.h"

#include <gtest/gtest.h>

using namespace nlmain;

TEST(ProjectCommandRules, FileKindBySuffixWithoutRegardToCase)
{
    // Only the last suffix of the file name decides: a.nalo.txt is no project, and neither is a
    // file in a folder called p.nalo. A name without a dot or an empty path gives None.
    const struct
    {
        const char* path;
        ProjectFileKind kind;
    } cases[] = {
        {"/p/a.nalo", ProjectFileKind::Project},   {"/p/a.NALO", ProjectFileKind::Project},
        {"/p/a.Nalo", ProjectFileKind::Project},   {"/p/a.ply", ProjectFileKind::Model},
        {"/p/a.Ply", ProjectFileKind::Model},      {"/p/a.obj", ProjectFileKind::Model},
        {"/p/a.STL", ProjectFileKind::Model},      {"/p/a.kxprj", ProjectFileKind::OldProject},
        {"/p/a.KXPRJ", ProjectFileKind::OldProject}, {"/p/a.mkf", ProjectFileKind::None},
        {"/p/a.nalo.txt", ProjectFileKind::None},  {"/p/nalo", ProjectFileKind::None},
        {"/p.nalo/a", ProjectFileKind::None},      {"", ProjectFileKind::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(projectFileKind(QString::fromUtf8(c.path)), c.kind) << c.path;
        // The project check runs on exactly the files that open as projects.
        EXPECT_EQ(isProjectFile(QString::fromUtf8(c.path)), c.kind == ProjectFileKind::Project) << c.path;
    }
}

TEST(ProjectCommandRules, ImportedNamesAreNumberedAgainstTheNamesBeforeTheImport)
{
    // The first free number from 2 upwards is taken, so a gap is filled: with part and part_(3)
    // present the result is part_(2). A number already in the name is not counted up but treated
    // as part of it, which gives part_(2)_(2).
    const struct
    {
        const char* name;
        QStringList existing;
        const char* expected;
    } cases[] = {
        {"part", {}, "part"},
        {"part", {"other"}, "part"},
        {"part", {"part"}, "part_(2)"},
        {"part", {"part", "part_(2)"}, "part_(3)"},
        {"part", {"part", "part_(3)"}, "part_(2)"},
        {"part", {"Part"}, "part"}, // exact comparison
        {"part_(2)", {"part_(2)"}, "part_(2)_(2)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uniqueImportName(QString::fromUtf8(c.name), c.existing), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(ProjectCommandRules, MarkerFrameworkNamesAreNumberedFromOne)
{
    QStringList taken;
    // Captures the list by reference, so each name added in the loop is taken in the next round.
    const auto isTaken = [&taken](const QString& n) { return taken.contains(n); };
    for (const char* expected : {"frame", "frame_(1)", "frame_(2)"}) {
        // The last argument is the first number to try, hence frame_(1) where an import would
        // begin with _(2).
        const QString name = uniqueName(QStringLiteral("frame"), isTaken, 1);
        EXPECT_EQ(name, QString::fromUtf8(expected));
        taken << name;
    }
}
