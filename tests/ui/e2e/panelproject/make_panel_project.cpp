// Writes the project panel's road project (or, with "edit", the project of
// the edit pages' road: two colour scans of frames only) into a folder:
//
//     naloscan_panelproject FOLDER [panel|edit]
//
// FOLDER (created when missing) must hold no project yet. Prints one line of
// JSON: {"project": root file, "devices": the test device folder,
// "default_serial", "other_serial", "nodes": [{"name", "guid", "kind" (scan or
// model), "folder", "step", "serial", "frames", "points", "vertices",
// "faces"}, ...]} ("devices" empty for the edit project). Exit code 1 (and the reason on stderr) on a failure.

#include "PanelProject.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string kind = argc == 3 ? argv[2] : "panel";
    if (argc < 2 || argc > 3 || (kind != "panel" && kind != "edit")) {
        std::fprintf(stderr, "usage: %s FOLDER [panel|edit]\n", argv[0]);
        return 2;
    }
    panelproject::PanelProject project;
    std::string why;
    const panelproject::ProjectKind chosen =
        kind == "edit" ? panelproject::ProjectKind::Edit : panelproject::ProjectKind::Panel;
    if (!panelproject::makeProject(argv[1], chosen, project, why)) {
        std::fprintf(stderr, "the project could not be made: %s\n", why.c_str());
        return 1;
    }
    std::printf("%s\n", project.summary.c_str());
    return 0;
}
