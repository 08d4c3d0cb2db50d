// Writes the project panel's road project (or, with "edit", the project of
// the edit pages' road: two colour scans of frames only; with "frames", the
// frame list's: a full-field scan and a marker-framework scan) into a folder:
//
//     naloscan_panelproject FOLDER [panel|edit|frames|align]
//
// FOLDER (created when missing) must hold no project yet. Prints one line of
// JSON: {"project": root file, "devices": the test device folder,
// "default_serial", "other_serial", "nodes": [{"name", "guid", "kind" (scan or
// model), "folder", "step", "serial", "frames", "points", "vertices",
// "faces"}, ...]} ("devices" empty for the edit project). Exit code 1 (and the reason on stderr) on a failure.

#include "AlignProject.h"
#include "PanelProject.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string kind = argc == 3 ? argv[2] : "panel";
    // "align": the alignment road's two fused scans (AlignProject.h).
    if (argc == 3 && kind == "align") {
        panelproject::PanelProject aligned;
        std::string why;
        if (!alignproject::makeAlignProject(argv[1], aligned, why)) {
            std::fprintf(stderr, "the project could not be made: %s\n", why.c_str());
            return 1;
        }
        std::printf("%s\n", aligned.summary.c_str());
        return 0;
    }
    panelproject::ProjectKind chosen = panelproject::ProjectKind::Panel;
    if (argc < 2 || argc > 3 || !panelproject::kindFromName(kind, chosen)) {
        std::fprintf(stderr, "usage: %s FOLDER [panel|edit|frames|align]\n", argv[0]);
        return 2;
    }
    panelproject::PanelProject project;
    std::string why;
    if (!panelproject::makeProject(argv[1], chosen, project, why)) {
        std::fprintf(stderr, "the project could not be made: %s\n", why.c_str());
        return 1;
    }
    std::printf("%s\n", project.summary.c_str());
    return 0;
}
