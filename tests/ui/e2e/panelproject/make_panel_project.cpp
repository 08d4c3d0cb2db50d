// Writes the project panel's road project into a folder:
//
//     naloscan_panelproject FOLDER
//
// FOLDER (created when missing) must hold no project yet. Prints one line of
// JSON: {"project": root file, "devices": the test device folder,
// "default_serial", "other_serial", "nodes": [{"name", "guid", "kind" (scan or
// model), "folder", "step", "serial", "frames", "points", "vertices",
// "faces"}, ...]}. Exit code 1 (and the reason on stderr) on a failure.

#include "PanelProject.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    panelproject::PanelProject project;
    std::string why;
    if (!panelproject::makePanelProject(argv[1], project, why)) {
        std::fprintf(stderr, "the project could not be made: %s\n", why.c_str());
        return 1;
    }
    std::printf("%s\n", project.summary.c_str());
    return 0;
}
