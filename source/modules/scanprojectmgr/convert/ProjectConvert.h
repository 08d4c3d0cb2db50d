#pragma once

#include <memory>
#include <string>

namespace nl {

// Converts one project folder of the previous major version (root file
// "<name>.kxprj") into a new project in the current layout: "<name>.nalo"
// and a "data" folder with one folder per sub-project. The old folder is
// only read.
//
// A converter serves one conversion: convert runs on a worker thread while
// another thread may call progress and cancel at any time.
class ProjectConvert
{
public:
    virtual ~ProjectConvert();

    // Converts the old root file into targetFolder, which must exist (the
    // caller makes it, empty) and must not lie inside the old project
    // folder. newName names the root file ("<newName>.nalo") and the project;
    // when empty the old project's name is used. A name is made fit to be a
    // file name (separators and control characters become '_').
    // 0: the new project was written; 0x3070019: cancelled, everything the
    // conversion created is removed again (and targetFolder too when it is
    // then empty); 0x307001A: the old root file could not be read or parsed,
    // targetFolder is unusable, or a file of the new project could not be
    // written. Never throws.
    virtual unsigned int convert(std::string oldRootFile, std::string targetFolder, std::string newName) = 0;
    // Fraction done, 0 to 1; 1 once the conversion has finished. Any thread.
    virtual float progress() = 0;
    // Asks a running (or the next) conversion to stop; does not wait.
    // Always 0. Any thread.
    virtual int cancel() = 0;
    // The file name of path without its last extension (the old project's
    // name for an old root file).
    virtual std::string projectName(std::string path) = 0;
};

std::shared_ptr<ProjectConvert> createProjectConvert();

} // namespace nl
