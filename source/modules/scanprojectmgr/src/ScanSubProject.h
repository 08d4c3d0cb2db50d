#pragma once

#include "ProjectNode.h"

#include <map>
#include <string>
#include <vector>

namespace nl {

// A scan sub-project (node type 2, 4 or 5): one scan in the folder
// <project>/data/<guid> with "property.nlproj", "frameFlag.json", the frame
// cache "cache", the model files and "preview.png".
class ScanSubProject : public ProjectNode
{
public:
    using ProjectNode::ProjectNode;
    ~ScanSubProject() override;

    // Writes "property.nlproj" and "frameFlag.json" (each atomically);
    // 0, or the failure code with a log line. A sub-project that failed to
    // open writes nothing and answers its open code.
    virtual int save() = 0;
    // Reads both files of folder: 0, 0x3070013 (no folder) or 0x3070016.
    virtual int open(const std::string& folder) = 0;
    // Applies every entry in ascending identifier order; 0x3070002 for an
    // empty map. Sets the modified flag.
    virtual int setScanPropertyMap(std::map<int, std::string> properties) = 0;
    // The 15 scan settings as text (accuracy first aligned with the depth width).
    virtual std::map<int, std::string> scanPropertyMap() = 0;
    virtual std::string directory() const = 0;
    // directory + "/fuse_mesh_tex.jpg".
    virtual std::string textureImagePath() const = 0;
    // Steps 0 to 4 are stored; any call sets the modified flag; always 0.
    virtual int setScanStep(int step) = 0;
    // "scan_step" when 1 to 4, else 0.
    virtual int scanStep() = 0;
    // The model file of step 2 (fuse), 3 (mesh) or 4 (texture); empty otherwise
    // or when the stored file name would leave the folder.
    virtual std::string modelPath(int step) = 0;
    virtual int setFrameEnabled(const std::string& key, bool enabled) = 0;
    virtual bool isFrameEnabled(const std::string& key) const = 0;
    virtual std::vector<std::string> disabledFrames() const = 0;
    virtual int clearDisabledFrames() = 0;
    // Appends the "cache" files ending in "dph", without those three letters.
    virtual void cachedFrameFiles(std::vector<std::string>& out) const = 0;
    // Copies the picture to directory + "/preview.png" when it exists.
    virtual void setThumbnail(const std::string& picturePath) = 0;
    // directory + "/preview.png" when it exists, else empty.
    virtual std::string thumbnailPath() const = 0;
    // The stored version is not newer than "2.0".
    virtual bool isVersionSupported() const = 0;
    // 2, 4 and 5 become the node type; other values are ignored.
    virtual void setType(int type) = 0;
    // 0 for a sub-project that opened (or was created); else the code of its
    // failed open: it stays in the tree so that the project keeps its entry,
    // but its files are neither read further nor written.
    virtual int openResult() const = 0;
};

} // namespace nl
