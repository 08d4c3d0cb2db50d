#pragma once

#include "SchematicPainter.h"

#include <opencv2/core.hpp>

#include <map>
#include <string>

namespace calibmedia {

class ClipScript;

// Writes the media files. Each file goes to a temporary name beside its
// target and is renamed over it once complete, so a build that stops midway
// never leaves a half-written clip under the real name. Every failure comes
// back as false with a message in error().
class MediaWriter
{
public:
    MediaWriter();

    // Every folder of MediaCatalogue below folder (created when missing).
    // Equal clips are drawn once and copied.
    bool writeCatalogue(const std::string& folder);
    // The pictures of PicturePainter into folder (created when missing).
    bool writePictures(const std::string& folder);

    bool writeClip(const std::string& path, const ClipScript& script);
    bool writePicture(const std::string& path, const cv::Mat& image);
    bool copy(const std::string& from, const std::string& to);

    const std::string& error() const { return m_error; }

private:
    bool fail(const std::string& message);
    bool makeFolder(const std::string& folder);

    SchematicPainter m_clipPainter;
    SchematicPainter m_picturePainter;
    std::map<std::string, std::string> m_written; // clip key -> first file holding it
    std::string m_error;
};

} // namespace calibmedia
