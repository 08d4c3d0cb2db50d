// naloscan_calibmedia clips <folder>
//     Draws the step-guide media of the calibration window into folder: one
//     subfolder per scanner family with the clips of its five poses, the tip
//     clips, the check clips and the lighting picture.
// naloscan_calibmedia pictures <folder>
//     Draws the window's small built-in pictures (icons, play symbol,
//     scan-light band) into folder as PNG files with transparency.
//
// Exit status 0 when every file was written, 1 when one failed (the message
// names it), 2 on a wrong command line.

#include "MediaWriter.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const char* self = argc > 0 ? argv[0] : "naloscan_calibmedia";
    const std::string mode = argc == 3 ? argv[1] : "";
    if (argc != 3 || (mode != "clips" && mode != "pictures") || argv[2][0] == '\0') {
        std::fprintf(stderr, "usage: %s clips|pictures <folder>\n", self);
        return 2;
    }
    calibmedia::MediaWriter writer;
    const bool ok = mode == "clips" ? writer.writeCatalogue(argv[2]) : writer.writePictures(argv[2]);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", self, writer.error().c_str());
        return 1;
    }
    return 0;
}
