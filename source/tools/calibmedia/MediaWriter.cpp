/*
 * Draws the catalogue's clips and pictures and puts them on disk. writeCatalogue() walks folders
 * and entries, and for each entry either draws a new file or copies one written earlier in the
 * same call, found through its key in m_written. writeClip() encodes to a temporary file, reads it
 * back and then commits it; pictures and copies are held in memory and written in one atomic step.
 * Each step returns false through fail(), which stops the walk and leaves files already finished
 * in place.
 */
#include "MediaWriter.h"

#include "ClipScript.h"
#include "MediaCatalogue.h"
#include "PicturePainter.h"
#include "UtilDirectory.h"
#include "UtilFile.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <vector>

namespace calibmedia {

namespace {

// The temporary file of a clip beside its target; the writer picks the
// container from the name's ending, so it keeps ".mp4".
std::string temporaryClipPath(const std::string& path)
{
    // The path media/step0.mp4 becomes media/.step0.mp4.part.mp4. Staying in the target's folder
    // keeps both names on one file system, as a plain rename needs.
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".part.mp4";
}

// The clips' background. The encoder's colour conversion turns #292929 into
// a darker, greenish grey (BGR 37, 40, 38 read back); this colour reads back
// as #292929, so the clips sit seamlessly on the program's window colour.
const cv::Scalar kClipBackground(43, 42, 43);

} // namespace

// Both painters share one size and differ in background: PNG is lossless, so the still can use the
// window colour itself, without the clips' correction.
MediaWriter::MediaWriter()
    : m_clipPainter(ClipScript::frameSize(), kClipBackground),
      m_picturePainter(ClipScript::frameSize(), SchematicPainter::windowBackground())
{
}

bool MediaWriter::fail(const std::string& message)
{
    // A later success does not clear the message, so error() is meaningful only right after a call
    // returned false.
    m_error = message;
    return false;
}

bool MediaWriter::makeFolder(const std::string& folder)
{
    if (!util::makeDirectories(folder, true)) {
        return fail("cannot create the folder " + folder);
    }
    return true;
}

bool MediaWriter::writeClip(const std::string& path, const ClipScript& script)
{
    const std::string temporary = temporaryClipPath(path);
    // Clears what an interrupted earlier run may have left under this name.
    util::removeFile(temporary);
    {
        // MPEG-4 Visual ("mp4v"): OpenCV's FFmpeg back end writes and reads
        // it without extra codec libraries, several times faster than H.264.
        cv::VideoWriter writer(temporary, cv::VideoWriter::fourcc('m', 'p', '4', 'v'),
                               ClipScript::kFramesPerSecond, m_clipPainter.size());
        if (!writer.isOpened()) {
            util::removeFile(temporary);
            return fail("cannot write the clip " + temporary);
        }
        for (int i = 0; i < script.frameCount(); ++i) {
            writer.write(m_clipPainter.paint(script.frame(i)));
        }
        // Closing the writer finishes the container; before that the file cannot be read back
        // properly.
        writer.release();
    }
    // The writer reports no failure of a single frame: read the clip back.
    {
        // The capture lives in its own block so that it has let go of the file before the commit;
        // Windows, for one, can refuse to rename a file that is open.
        cv::VideoCapture check(temporary);
        cv::Mat first;
        // Decodes one frame to check the size, then compares the frame count, which OpenCV returns
        // as a double and so is rounded first.
        if (!check.isOpened() || !check.read(first) || first.size() != m_clipPainter.size()
            || cvRound(check.get(cv::CAP_PROP_FRAME_COUNT)) != script.frameCount()) {
            check.release();
            util::removeFile(temporary);
            return fail("the clip " + temporary + " does not read back whole");
        }
    }
    if (!util::commitFile(temporary, path)) {
        return fail("cannot replace " + path);
    }
    return true;
}

bool MediaWriter::writePicture(const std::string& path, const cv::Mat& image)
{
    std::vector<uchar> bytes;
    if (!cv::imencode(".png", image, bytes) || bytes.empty()) {
        return fail("cannot encode " + path);
    }
    if (!util::writeFileAtomic(path, reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
        return fail("cannot write " + path);
    }
    return true;
}

bool MediaWriter::copy(const std::string& from, const std::string& to)
{
    std::vector<char> bytes;
    if (util::readFileToVector(from, bytes) == 0) {
        return fail("cannot read " + from);
    }
    if (!util::writeFileAtomic(to, bytes.data(), bytes.size())) {
        return fail("cannot write " + to);
    }
    return true;
}

bool MediaWriter::writeCatalogue(const std::string& folder)
{
    // Forgets earlier calls, so copies are taken only from files this call has written.
    m_written.clear();
    const std::string lightKey = "light";
    for (const auto& name : MediaCatalogue::folders()) {
        const std::string target = folder + "/" + name;
        if (!makeFolder(target)) {
            return false;
        }
        for (const auto& entry : MediaCatalogue::entries(name)) {
            const std::string path = target + "/" + entry.fileName;
            // The word light cannot clash with a clip key, since those begin with the number of
            // the motion.
            const std::string key = entry.lightPicture ? lightKey : entry.clip.key();
            const auto done = m_written.find(key);
            bool ok = false;
            if (done != m_written.end()) {
                // Works across steps as well as folders: the right lean drawn as step2.mp4 for
                // tosk is copied to step3.mp4 for bolterwyn2pro, which takes it one step later.
                ok = copy(done->second, path);
            } else if (entry.lightPicture) {
                ok = writePicture(path, m_picturePainter.paint(ClipScript::lightPicture()));
            } else {
                ok = writeClip(path, ClipScript(entry.clip));
            }
            if (!ok) {
                return false;
            }
            // Recorded only after success. For a copied entry emplace() changes nothing, so the
            // key keeps naming the first file.
            m_written.emplace(key, path);
        }
    }
    return true;
}

bool MediaWriter::writePictures(const std::string& folder)
{
    if (!makeFolder(folder)) {
        return false;
    }
    for (const auto& [name, image] : PicturePainter::all()) {
        // Stops at the first picture that fails, with its message in m_error.
        if (!writePicture(folder + "/" + name, image)) {
            return false;
        }
    }
    return true;
}

} // namespace calibmedia
