#pragma once

#include <string>

namespace nl {
namespace modelio {

// Texture image references inside model files.
//
// Import: the name a model file gives for its texture is outside data. It
// is only ever opened inside the model's own folder: relative names are
// confined to that folder (no "..", no symbolic link out of it), absolute
// names and names that leave the folder fall back to the file of the same
// base name beside the model, and only image files (by suffix) are
// accepted. So a model file cannot make the program read, and later copy,
// any other file of the user's.
//
// Export: the texture given to a writer (absolute, or relative to the
// folder the model is written to) is referenced relative to that folder;
// an image that lies elsewhere is first copied beside the model, so that
// the written model and its texture travel together.
class TextureReference
{
public:
    TextureReference() = delete;

    // The reference in '/' form: backslashes become '/', runs of '/' one
    // '/', carriage returns and surrounding spaces go, "." components go
    // and "name/.." pairs fold. Leading ".." stay (they leave the folder).
    static std::string normalize(const std::string& reference);

    // The folder of a model file: the text before its last separator, "."
    // when there is none, "/" for a file at the root.
    static std::string folderOf(const std::string& modelPath);

    // True for the suffixes jpg, jpeg, png, bmp, tif, tiff, tga, webp (any
    // case).
    static bool isImageFile(const std::string& path);

    // The file to open for the texture reference read from the model file at
    // modelPath. false (resolved untouched) when the reference is empty,
    // names no image file, or can only be reached outside the model's
    // folder. A confined name whose file does not exist is still returned
    // (reading it fails later, as for any missing texture), unless the
    // same base name exists beside the model.
    static bool resolveImported(const std::string& modelPath, const std::string& reference, std::string& resolved);

    // For a model written into modelDir under baseName with the texture
    // texturePath: reference receives the text to write into the model
    // file. An empty texturePath gives an empty reference. A texture that
    // exists inside modelDir is referenced as given (relative), or by its
    // path relative to modelDir (absolute). An existing texture elsewhere
    // is copied to modelDir/baseName.<its suffix> (replacing a file of that
    // name as a whole: a failed copy leaves it as it was) and referenced by
    // that file name; copiedTo, when given,
    // receives the copy's path. A texture that does not exist is referenced
    // as given. Returns false only when the copy failed (reference is then
    // texturePath as given).
    static bool prepareForExport(const std::string& modelDir, const std::string& baseName,
                                 const std::string& texturePath, std::string& reference,
                                 std::string* copiedTo = nullptr);

    // The image file that the reference written by prepareForExport names:
    // relative references joined to modelDir, absolute ones as they are.
    static std::string absoluteTexturePath(const std::string& modelDir, const std::string& reference);
};

} // namespace modelio
} // namespace nl
