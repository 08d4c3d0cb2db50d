/*
 * Checks the decisions made around an export: the path offered, the names used when everything is
 * exported together, which files are written, how the outcome is judged and whether the disk has
 * room. The rules work on strings, flags and numbers, and the question whether a file exists is
 * passed in as a callback, so nothing is written to disk. Each test runs a table of cases through
 * one rule and compares the results.
 */
#include "PanelExportRules.h"

#include <gtest/gtest.h>

#include <QSet>

namespace panelexport_test {

using panelexport::Plan;

// Sets the flags in the order point cloud, mesh, texture, which is how the expected plans in the
// tables read.
Plan plan(bool pc, bool mesh, bool tex)
{
    Plan p;
    p.pointCloud = pc;
    p.mesh = mesh;
    p.texture = tex;
    return p;
}

// The suggested path is the last folder, the cleaned name and the suffix. A folder without a
// closing slash gets one, and a name with nothing left after cleaning becomes "model".
TEST(PanelExportRules, DefaultPathsAndFolders)
{
    struct Case
    {
        const char* last;
        const char* name;
        const char* suffix;
        const char* expected;
    };
    const Case cases[] = {
        {"", "scan 1", "_pc.ply", "scan 1_pc.ply"},
        {"/out/", "scan 1", ".ply", "/out/scan 1.ply"},
        {"/out", "m", "_tex.ply", "/out/m_tex.ply"},
        // A name from an imported project stays one file name in the folder.
        {"/out/", "../../etc/x", "_mesh.ply", "/out/etcx_mesh.ply"},
        {"/out/", "a:b*c?\"<>|\\d", ".ply", "/out/abcd.ply"},
        {"/out/", "..", ".ply", "/out/model.ply"},
        {"/out/", "", ".ply", "/out/model.ply"},
    };
    for (const Case& c : cases) {
        // For "../../etc/x" the separators and the leading dots go, leaving "etcx", so the name
        // cannot lead out of the chosen folder.
        EXPECT_EQ(panelexport::defaultPath(c.last, c.name, c.suffix), QString(c.expected)) << c.name;
    }
    // The slash stays on the folder, so the result can serve directly as the last folder of the
    // next default path. A bare file name yields an empty folder.
    EXPECT_EQ(panelexport::folderOf("/a/b/c.ply"), QStringLiteral("/a/b/"));
    EXPECT_EQ(panelexport::fileNameOf("/a/b/c.ply"), QStringLiteral("c.ply"));
    EXPECT_EQ(panelexport::folderOf("c.ply"), QString());
}

// The three names move together: if any one of them is taken, all three get the next number, which
// keeps the files of one export recognisable as a set.
TEST(PanelExportRules, ExportAllNamesShareOneCounter)
{
    struct Case
    {
        const char* what;
        const char* chosen;
        // The paths reported as existing. With a_mesh.obj and a_tex(1).obj present, the plain
        // names fail on the mesh and number 1 fails on the texture, so all three files get (2).
        QSet<QString> existing;
        const char* pc;
        const char* mesh;
        const char* tex;
    };
    const Case cases[] = {
        {"nothing exists", "/o/a.ply", {}, "/o/a_pc.ply", "/o/a_mesh.ply", "/o/a_tex.ply"},
        {"the chosen path is never written", "/o/a.obj", {"/o/a.obj"}, "/o/a_pc.obj", "/o/a_mesh.obj", "/o/a_tex.obj"},
        {"one of three exists", "/o/a.obj", {"/o/a_mesh.obj"}, "/o/a_pc(1).obj", "/o/a_mesh(1).obj", "/o/a_tex(1).obj"},
        {"counter 1 taken too",
         "/o/a.obj",
         {"/o/a_mesh.obj", "/o/a_tex(1).obj"},
         "/o/a_pc(2).obj",
         "/o/a_mesh(2).obj",
         "/o/a_tex(2).obj"},
        {"no suffix writes ply", "/o/a", {}, "/o/a_pc.ply", "/o/a_mesh.ply", "/o/a_tex.ply"},
        {"a dot in the folder only", "/o.d/a", {}, "/o.d/a_pc.ply", "/o.d/a_mesh.ply", "/o.d/a_tex.ply"},
    };
    for (const Case& c : cases) {
        const QSet<QString> existing = c.existing;
        // The callback refers to the local set, which lives until the end of the loop body and so
        // outlasts the call.
        const panelexport::AllNames n =
            panelexport::exportAllNames(c.chosen, [&existing](const QString& p) { return existing.contains(p); });
        EXPECT_EQ(n.pointCloud, QString(c.pc)) << c.what;
        EXPECT_EQ(n.mesh, QString(c.mesh)) << c.what;
        EXPECT_EQ(n.texture, QString(c.tex)) << c.what;
    }
}

// The kind decides which input counts: kind 2 goes by the step, each step from 2 to 4 adding one
// file, and kind 3 goes by the flag. Kind 4 writes nothing even with step 4 and a flag of "1".
TEST(PanelExportRules, WhatExportAllWritesFromDiskByStepAndMeshFlag)
{
    struct Case
    {
        const char* what;
        int kind;
        int step;
        // Kept apart from the flag's text because a missing flag and an unusable one differ:
        // missing gives an empty plan, while "x" counts as no mesh and still writes the point
        // cloud.
        bool flagFound;
        const char* flag;
        Plan expected;
    };
    const Case cases[] = {
        {"scan step 1", 2, 1, false, "", plan(false, false, false)},
        {"scan step 2", 2, 2, false, "", plan(true, false, false)},
        {"scan step 3", 2, 3, false, "", plan(true, true, false)},
        {"scan step 4", 2, 4, false, "", plan(true, true, true)},
        {"model with mesh", 3, 0, true, "1", plan(true, true, false)},
        {"model without mesh", 3, 0, true, "0", plan(true, false, false)},
        {"model, flag not a number", 3, 0, true, "x", plan(true, false, false)},
        {"model without the flag", 3, 0, false, "", plan(false, false, false)},
        {"marker set", 4, 4, true, "1", plan(false, false, false)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(panelexport::planFromDisk(c.kind, c.step, c.flagFound, c.flag) == c.expected) << c.what;
    }
    // For an open document the three flags become the plan unchanged; a mesh and texture without a
    // point cloud is a valid plan.
    EXPECT_TRUE(panelexport::planForDocument(true, false, false) == plan(true, false, false));
    EXPECT_TRUE(panelexport::planForDocument(false, true, true) == plan(false, true, true));
}

TEST(PanelExportRules, ExportAllFailsWhenAnyFileFailedAndListsOnlyWrittenFiles)
{
    struct Case
    {
        const char* what;
        // Result i belongs to file group i, and a list shorter than the groups means the later
        // ones were not attempted. It must not be longer than the three groups.
        std::vector<bool> results;
        bool succeeded;
        QStringList written;
    };
    const Case cases[] = {
        {"nothing attempted", {}, false, {}},
        {"all written", {true, true, true}, true, {"pc", "mesh", "tex", "tex.jpg"}},
        {"cloud failed, mesh written", {false, true}, false, {"mesh"}},
        {"cloud written, mesh failed", {true, false}, false, {"pc"}},
    };
    // One export can write several files: the texture step reports its model and its image under a
    // single result.
    const QStringList files[] = {{"pc"}, {"mesh"}, {"tex", "tex.jpg"}};
    for (const Case& c : cases) {
        panelexport::Outcome outcome;
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            outcome.record(c.results[i], files[i]);
        }
        // An outcome with nothing recorded is not a success, so an export that wrote no file
        // cannot be reported as done.
        EXPECT_EQ(outcome.succeeded(), c.succeeded) << c.what;
        EXPECT_EQ(outcome.written, c.written) << c.what;
    }
}

// Which volume is asked is scandevice::freeDiskBytes' business (the nearest
// existing folder); the exports' tests check that it is asked.
TEST(PanelExportRules, SpaceNeededIsTheEstimatedSizeOfTheFiles)
{
    // Text formats take more room than binary ones; nothing takes nothing.
    EXPECT_EQ(panelexport::estimatedModelBytes(0, 0, ".ply"), 0u);
    EXPECT_GT(panelexport::estimatedModelBytes(1000, 2000, ".obj"),
              panelexport::estimatedModelBytes(1000, 2000, ".ply"));
    // Three 4-byte floats for the position, three for the normal and three colour bytes make 12 +
    // 12 + 3 = 27 bytes a point.
    EXPECT_GE(panelexport::estimatedModelBytes(1000, 0, ".ply"), 1000u * 27u) << "at least position, normal, colour";

    struct Case
    {
        qint64 freeBytes;
        quint64 needed;
        bool shortOfSpace;
    };
    // Exactly enough space is enough. A negative free amount is not reported as short, so it does
    // not block an export.
    const Case cases[] = {{100, 100, false}, {99, 100, true}, {-1, 100, false}, {0, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(panelexport::isShortOfSpace(c.freeBytes, c.needed), c.shortOfSpace) << c.freeBytes << " " << c.needed;
    }
}

} // namespace panelexport_test
