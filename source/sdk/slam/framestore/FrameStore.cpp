/*
 * Keeps a scan's frames on disk as image or point files plus a journal that says which files
 * count, with the current records and camera sets held in memory. open replays the journal into
 * m_frames; afterwards a frame change reaches the journal first and only then m_frames. Writers
 * hold m_writeMutex for the whole operation and take m_mutex just to swap shared state, so
 * readers, which take only m_mutex, do not wait while frames are written. Take m_writeMutex before
 * m_mutex, and never call fail with m_mutex held, because it locks that mutex itself.
 */
#include "FrameStore.h"

#include "FileUtils.h"
#include "LogRecord.h"
#include "UtilFile.h"

#include "PointCloud.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace AS {
namespace SLAM {

const char* const FrameStore::kJournalName = "frame_journal.bin";
const char* const FrameStore::kFramesFolder = "frames";
const char* const FrameStore::kCamerasFolder = "cameras";

namespace {

constexpr int kJpegQuality = 95;
constexpr int kPngCompression = 1;

// A folder name that is exactly a decimal int ("-3", "12"; no sign '+',
// no leading zeros except "0").
bool parseIndexName(const std::string& name, int& value)
{
    // The longest int, "-2147483648", has 11 characters. The limit also keeps stoll below from
    // overflowing, since 11 digits fit in a long long.
    if (name.empty() || name.size() > 11)
        return false;
    std::size_t i = name[0] == '-' ? 1 : 0;
    // Rejects a lone "-", leading zeros as in "007" or "-05", and "-0". Each index thus has
    // exactly one spelling, the one std::to_string gives, and two folders cannot claim the same
    // index.
    if (i == name.size() || (name[i] == '0' && name.size() > i + 1) || (i == 1 && name == "-0"))
        return false;
    for (std::size_t k = i; k < name.size(); ++k) {
        if (name[k] < '0' || name[k] > '9')
            return false;
    }
    const long long v = std::stoll(name);
    // Ten digits can still exceed an int: "3000000000" passes the checks above and is refused
    // here.
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool finitePose(const DIZ::Matrix4x4& pose)
{
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(pose.GetValues()[i]))
            return false;
    }
    return true;
}

// Checks the parts of the record that depth and point frames share; error is set only on failure.
bool checkInfo(const StoredFrameInfo& info, std::string& error)
{
    if (!finitePose(info.pose) || !std::isfinite(info.timestamp)) {
        error = "pose or time stamp not finite";
        return false;
    }
    if (info.markers.size() > FrameStoreFormat::kMaxMarkers) {
        error = "too many markers";
        return false;
    }
    return true;
}

std::string frameName(int fusionId, int frameId)
{
    return "frame (" + std::to_string(fusionId) + ", " + std::to_string(frameId) + ")";
}

// write may take only part of the buffer or be interrupted by a signal, so the loop goes on from
// the first unwritten byte. On false, part of the data may already be in the file; appendJournal
// cuts it off again.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

FrameStore::FrameStore() = default;

FrameStore::~FrameStore()
{
    close();
}

// Logs the message and keeps it for lastError. It locks m_mutex, which is not recursive, so a
// caller that already holds it would deadlock.
void FrameStore::fail(const std::string& message) const
{
    NL_WARN << "Frame store: " << message;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastError = message;
}

std::string FrameStore::lastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}

bool FrameStore::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

std::string FrameStore::folder() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_folder;
}

void FrameStore::close()
{
    std::lock_guard<std::mutex> write(m_writeMutex);
    closeLocked();
}

// The caller holds m_writeMutex; m_mutex is taken here. m_lastError is left as it is, so the
// reason for a failure can still be read after closing.
void FrameStore::closeLocked()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_open = false;
    m_broken = false;
    m_folder.clear();
    m_frames.clear();
    m_cameras.clear();
    m_unreadableCameras.clear();
    m_journalRecords = 0;
    // Generations start at 1, which leaves 0 to mean "no data yet" in storeFrame.
    m_nextGen = 1;
    for (const std::string& path : m_pendingDeletes)
        util::removeFile(path);
    m_pendingDeletes.clear();
}

// Gate for the writers. The caller holds m_writeMutex, under which the two flags change, and must
// not hold m_mutex because of fail. A broken journal stops further appends, since they would land
// behind a partial record.
bool FrameStore::checkOpen()
{
    if (!m_open) {
        fail("the frame store is not open");
        return false;
    }
    if (m_broken) {
        fail("the frame journal could not be repaired after a failed write; reopen the store");
        return false;
    }
    return true;
}

// Builds the whole state in local variables and publishes it only when everything has been read,
// so a failure before that leaves the store closed. A store that was open is closed first, even if
// the new folder then fails.
bool FrameStore::open(const std::string& cacheFolder, std::string* error)
{
    // Must come before the lock below: close takes m_writeMutex itself.
    close();
    std::lock_guard<std::mutex> write(m_writeMutex);
    auto failOpen = [&](const std::string& message) {
        fail("cannot open '" + cacheFolder + "': " + message);
        if (error)
            *error = message;
        return false;
    };
    if (cacheFolder.empty())
        return failOpen("no folder given");

    std::error_code ec;
    fs::create_directories(fs::path(cacheFolder) / kFramesFolder, ec);
    fs::create_directories(fs::path(cacheFolder) / kCamerasFolder, ec);
    // The results of create_directories are not consulted; what counts is that both folders exist
    // now, whether new or from an earlier session.
    if (!fs::is_directory(fs::path(cacheFolder) / kFramesFolder, ec) ||
        !fs::is_directory(fs::path(cacheFolder) / kCamerasFolder, ec))
        return failOpen("the folder cannot be created");

    const std::string journal = FileUtils::ConcatPaths(cacheFolder, kJournalName);
    std::vector<FrameStoreFormat::JournalEntry> entries;
    bool repair = false;
    std::string repairReason;
    // symlink_status does not follow links, so a link in place of the journal is refused as not
    // being a regular file, even when its target is missing.
    const fs::file_status status = fs::symlink_status(journal, ec);
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status))
            return failOpen("the frame journal is not a regular file");
        const std::uintmax_t size = fs::file_size(journal, ec);
        if (ec || size > FrameStoreFormat::kMaxJournalSize)
            return failOpen("the frame journal cannot be read or is too large");
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        std::ifstream in(journal, std::ios::binary);
        if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
            return failOpen("the frame journal cannot be read");
        std::size_t goodSize = 0;
        std::string parseError;
        const auto result = FrameStoreFormat::parseJournal(bytes, entries, goodSize, parseError);
        // Damage of this kind ends the attempt with the journal untouched. A torn tail is milder:
        // the entries before it are used and the file is repaired further down.
        if (result == FrameStoreFormat::JournalStatus::Corrupt)
            return failOpen("damaged frame journal: " + parseError);
        if (result == FrameStoreFormat::JournalStatus::TornTail) {
            repair = true;
            repairReason = parseError;
        }
    } else if (!util::writeFileAtomic(journal, reinterpret_cast<const char*>(FrameStoreFormat::journalHeader().data()),
                                      FrameStoreFormat::kJournalHeaderSize)) {
        return failOpen("the frame journal cannot be created");
    }

    // Replays the entries in file order, so the last record for a frame wins and a removal affects
    // only what came before it. A frame added, removed and added again is present at the end.
    std::map<Key, Record> frames;
    std::uint64_t maxGen = 0;
    for (FrameStoreFormat::JournalEntry& e : entries) {
        switch (e.type) {
        case FrameStoreFormat::kRecordFrame: {
            const Key key(e.frame.info.fusionId, e.frame.info.frameId);
            // Counts every frame record, including those that a later one replaces or removes, so
            // a new file name does not clash with one that this journal has named. If the highest
            // generation seen is 7, the next frame gets 8.
            maxGen = std::max({maxGen, e.frame.dataGen, e.frame.rgbGen});
            frames[key] = std::move(e.frame);
            break;
        }
        case FrameStoreFormat::kRecordRemoveFrame:
            frames.erase(Key(e.fusionId, e.frameId));
            break;
        case FrameStoreFormat::kRecordRemoveFusion:
            // The key orders by fragment, then frame, so the range from INT32_MIN to INT32_MAX
            // covers the whole fragment, negative frame ids included.
            frames.erase(frames.lower_bound(Key(e.fusionId, INT32_MIN)),
                         frames.upper_bound(Key(e.fusionId, INT32_MAX)));
            break;
        default:
            break;
        }
    }

    std::map<int, CameraParams> cameras;
    std::unordered_set<int> unreadable;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(cacheFolder) / kCamerasFolder, ec)) {
        int index = 0;
        std::error_code dirEc;
        // Skips whatever is not a real folder named by an index. That includes the copies
        // setCameraParams moves aside: "3.damaged" does not parse as a number.
        if (!entry.is_directory(dirEc) || entry.is_symlink(dirEc) ||
            !parseIndexName(entry.path().filename().string(), index))
            continue;
        CameraParams params;
        std::string camError;
        if (CameraParams::LoadCameraParams(entry.path().string(), params, &camError)) {
            cameras[index] = std::move(params);
        } else {
            // One unreadable set does not stop the store from opening. Its index is remembered so
            // that setCameraParams moves the folder aside before writing a new one.
            unreadable.insert(index);
            NL_WARN << "Frame store: camera set " << index << " in '" << cacheFolder
                    << "' cannot be read: " << camError;
        }
    }

    // O_APPEND puts each write at the end of the file, and O_NOFOLLOW makes the call fail if the
    // path has become a symbolic link since the check above.
    const int fd = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return failOpen("the frame journal cannot be opened for writing");
    {
        // State is published before the repair, because rewriteJournal works on m_folder and m_fd.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fd = fd;
        m_open = true;
        m_broken = false;
        m_folder = cacheFolder;
        m_frames = std::move(frames);
        m_cameras = std::move(cameras);
        m_unreadableCameras = std::move(unreadable);
        // Counts all entries, superseded ones too, as maybeCompact compares this number with the
        // live frames.
        m_journalRecords = entries.size();
        m_nextGen = maxGen + 1;
        m_lastError.clear();
    }

    if (repair) {
        // Keep the damaged journal before the good records replace it.
        std::string backup = journal + ".damaged";
        for (int n = 1; fs::exists(fs::symlink_status(backup, ec)); ++n)
            backup = journal + ".damaged" + std::to_string(n);
        NL_WARN << "Frame store: " << repairReason << " in '" << journal << "'; dropped, copy kept as '" << backup
                << "'";
        // The order matters: without a complete backup the journal is not rewritten. m_frames
        // holds just the records that were parsed before the damage.
        if (!util::copyFile(journal, backup) || !rewriteJournal(m_frames)) {
            closeLocked();
            return failOpen("the damaged end of the frame journal cannot be repaired");
        }
    } else {
        maybeCompact();
    }
    NL_INFO << "Frame store '" << cacheFolder << "' opened: " << m_frames.size() << " frames, " << m_cameras.size()
            << " camera sets";
    return true;
}

// Appends one or more encoded records and syncs them, so on true they have been handed to the disk
// and the caller may update m_frames. The caller holds m_writeMutex; records is the number of
// records in bytes and feeds the compaction count.
bool FrameStore::appendJournal(const std::vector<std::uint8_t>& bytes, std::size_t records)
{
    // Remembers the end of the last good record, the length to cut back to if the write or the
    // sync fails.
    const off_t before = ::lseek(m_fd, 0, SEEK_END);
    if (before >= 0 && writeAll(m_fd, bytes.data(), bytes.size()) && ::fsync(m_fd) == 0) {
        m_journalRecords += records;
        return true;
    }
    // Take a partial record back off so that later appends stay readable.
    if (before < 0 || ::ftruncate(m_fd, before) != 0 || ::fsync(m_fd) != 0)
        m_broken = true;
    fail("cannot write the frame journal in '" + m_folder + "'");
    return false;
}

// Replaces the journal by one record for each given frame. The map is a parameter because
// removeAllFrames passes an empty one while m_frames is still filled. The caller holds
// m_writeMutex but not m_mutex.
bool FrameStore::rewriteJournal(const std::map<Key, Record>& frames)
{
    std::vector<std::uint8_t> bytes = FrameStoreFormat::journalHeader();
    for (const auto& kv : frames)
        FrameStoreFormat::appendFrameRecord(kv.second, bytes);
    const std::string journal = FileUtils::ConcatPaths(m_folder, kJournalName);
    if (!util::writeFileAtomic(journal, reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
        fail("cannot rewrite the frame journal in '" + m_folder + "'");
        return false;
    }
    // The old descriptor may still refer to the file that was just replaced, and appends through
    // it would be lost, so the new file is opened and takes its place.
    const int fd = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    // A successful rewrite also clears an earlier broken state, as no partial record is left. If
    // the reopening fails, the store is marked broken and writers are refused.
    m_broken = fd < 0;
    m_journalRecords = frames.size();
    return fd >= 0;
}

void FrameStore::maybeCompact()
{
    // Lets superseded records pile up to four per live frame plus 1024 before rewriting, so small
    // stores are not rewritten all the time. With 500 frames the limit is 3024, and record 3025
    // starts the rewrite. The result is not passed on, because the change that led here is already
    // in the journal.
    if (m_journalRecords > 4 * m_frames.size() + 1024)
        rewriteJournal(m_frames);
}

// The generation in the name gives a replacement frame its own files next to the old ones.
// Fragment 2, frame 17, generation 5 gives "frames/f2_17_5.png" for depth, ".pts" for points and
// ".jpg" for colour.
std::string FrameStore::dataPath(const Record& rec, bool colour) const
{
    const char* ext = colour ? ".jpg" : (rec.kind == FrameStoreFormat::kKindPoints ? ".pts" : ".png");
    const std::uint64_t gen = colour ? rec.rgbGen : rec.dataGen;
    return m_folder + "/" + kFramesFolder + "/f" + std::to_string(rec.info.fusionId) + "_" +
           std::to_string(rec.info.frameId) + "_" + std::to_string(gen) + ext;
}

// ---------------------------------------------------------------- cameras

bool FrameStore::setCameraParams(int index, const CameraParams& params)
{
    std::lock_guard<std::mutex> write(m_writeMutex);
    if (!checkOpen())
        return false;
    if (!params.isLoaded()) {
        fail("camera set " + std::to_string(index) + " is not loaded");
        return false;
    }
    const fs::path folder = fs::path(m_folder) / kCamerasFolder / std::to_string(index);
    std::error_code ec;
    // A set that could not be read at opening is renamed, not overwritten, so its files can still
    // be examined. The first free name is taken: "3.damaged", then "3.damaged1", "3.damaged2".
    if (m_unreadableCameras.count(index) != 0 && fs::exists(fs::symlink_status(folder, ec))) {
        fs::path aside = folder;
        aside += ".damaged";
        for (int n = 1; fs::exists(fs::symlink_status(aside, ec)); ++n) {
            aside = folder;
            aside += ".damaged" + std::to_string(n);
        }
        fs::rename(folder, aside, ec);
        if (ec) {
            fail("cannot move the unreadable camera set " + std::to_string(index) + " aside");
            return false;
        }
        NL_WARN << "Frame store: unreadable camera set kept as '" << aside.string() << "'";
    }
    std::string error;
    if (!CameraParams::SaveCameraParams(folder.string(), params, &error)) {
        fail("cannot write camera set " + std::to_string(index) + ": " + error);
        return false;
    }
    // Memory follows the disk: a failed save leaves the earlier set in m_cameras.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unreadableCameras.erase(index);
    m_cameras[index] = params;
    return true;
}

std::map<int, CameraParams> FrameStore::getCameraParamsMap() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cameras;
}

// ---------------------------------------------------------------- adding

bool FrameStore::addDepthFrame(const StoredFrameInfo& info, const std::uint16_t* depth, int width, int height,
                               const std::uint8_t* rgb, int rgbWidth, int rgbHeight, int channels)
{
    std::string error;
    const std::string name = frameName(info.fusionId, info.frameId);
    // Depth rows must follow each other without padding, as no row stride is passed on.
    if (depth == nullptr || width < 1 || height < 1 || width > FrameStoreFormat::kMaxImageSide ||
        height > FrameStoreFormat::kMaxImageSide) {
        fail("cannot add " + name + ": no depth image or its size is out of range");
        return false;
    }
    // Written as a negated comparison so that NaN is refused too; isfinite then catches infinity.
    if (!(info.depthScale > 0.0f) || !std::isfinite(info.depthScale)) {
        fail("cannot add " + name + ": depth scale not positive");
        return false;
    }
    if (!checkInfo(info, error)) {
        fail("cannot add " + name + ": " + error);
        return false;
    }
    // A null pointer or an empty size means "no colour", not an error: the frame is stored with
    // depth only.
    const bool withColour = rgb != nullptr && rgbWidth > 0 && rgbHeight > 0;
    if (withColour && (rgbWidth > FrameStoreFormat::kMaxImageSide || rgbHeight > FrameStoreFormat::kMaxImageSide ||
                       (channels != 3 && channels != 4))) {
        fail("cannot add " + name + ": colour image size or channel count out of range");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto cam = m_cameras.find(info.cameraIndex);
        // The size is compared only if the camera set is known; a frame may arrive before its set.
        // The message is built under the lock but reported after it, since fail locks m_mutex.
        if (cam != m_cameras.end() &&
            (cam->second.getPL().width != width || cam->second.getPL().height != height)) {
            error = "depth size " + std::to_string(width) + "x" + std::to_string(height) +
                    " differs from camera set " + std::to_string(info.cameraIndex);
        }
    }
    if (!error.empty()) {
        fail("cannot add " + name + ": " + error);
        return false;
    }

    // Encoding runs before any lock is taken.
    std::vector<std::uint8_t> png;
    std::vector<std::uint8_t> jpg;
    try {
        // PNG keeps the 16-bit depth values exactly, while the colour image goes to lossy JPEG.
        // cv::Mat has no constructor for const data, hence the cast; the pixels are only read.
        const cv::Mat depthMat(height, width, CV_16UC1, const_cast<std::uint16_t*>(depth));
        if (!cv::imencode(".png", depthMat, png, {cv::IMWRITE_PNG_COMPRESSION, kPngCompression}))
            png.clear();
        if (withColour) {
            const cv::Mat src(rgbHeight, rgbWidth, channels == 4 ? CV_8UC4 : CV_8UC3, const_cast<std::uint8_t*>(rgb));
            cv::Mat bgr;
            // OpenCV's encoder expects BGR order, and JPEG has no alpha, so a fourth channel is
            // dropped here.
            cv::cvtColor(src, bgr, channels == 4 ? cv::COLOR_RGBA2BGR : cv::COLOR_RGB2BGR);
            if (!cv::imencode(".jpg", bgr, jpg, {cv::IMWRITE_JPEG_QUALITY, kJpegQuality}))
                jpg.clear();
        }
    } catch (const cv::Exception& e) {
        // An empty buffer marks failure, so exceptions and a false return end in the same branch
        // below.
        png.clear();
        error = e.what();
    }
    if (png.empty() || (withColour && jpg.empty())) {
        fail("cannot add " + name + ": image encoding failed " + error);
        return false;
    }

    Record rec;
    rec.info = info;
    rec.kind = FrameStoreFormat::kKindDepth;
    rec.dataWidth = width;
    rec.dataHeight = height;
    rec.hasColor = withColour;
    rec.rgbWidth = withColour ? rgbWidth : 0;
    rec.rgbHeight = withColour ? rgbHeight : 0;
    std::lock_guard<std::mutex> write(m_writeMutex);
    if (!checkOpen())
        return false;
    return storeFrame(std::move(rec), png, withColour ? &jpg : nullptr);
}

bool FrameStore::addPointFrame(const StoredFrameInfo& info, const DIZ::PointCloud& points)
{
    std::string error;
    const std::string name = frameName(info.fusionId, info.frameId);
    if (!points.CheckConsistency() || std::uint32_t(points.GetPointCount()) > FrameStoreFormat::kMaxPoints) {
        fail("cannot add " + name + ": inconsistent cloud or too many points");
        return false;
    }
    if (!checkInfo(info, error)) {
        fail("cannot add " + name + ": " + error);
        return false;
    }
    // Encoded before m_writeMutex is taken, so a large cloud does not hold up other writers.
    const std::vector<std::uint8_t> bytes = FrameStoreFormat::encodePoints(points);
    Record rec;
    rec.info = info;
    rec.kind = FrameStoreFormat::kKindPoints;
    // A cloud is recorded as one row, with the point count as its width.
    rec.dataWidth = points.GetPointCount();
    rec.dataHeight = 1;
    std::lock_guard<std::mutex> write(m_writeMutex);
    if (!checkOpen())
        return false;
    return storeFrame(std::move(rec), bytes, nullptr);
}

// Common end of both add methods; the caller holds m_writeMutex and has called checkOpen. Files
// are written first, then the journal record, then m_frames, and the replaced frame's files go
// last. An interruption between the steps can leave unused files, but no record that names files
// not yet written.
bool FrameStore::storeFrame(Record rec, const std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>* rgb)
{
    // The number is used up even if storing fails, so a retry gets fresh file names.
    const std::uint64_t gen = m_nextGen++;
    rec.dataGen = gen;
    rec.dataSize = data.size();
    rec.dataCrc = FrameStoreFormat::crc32(data.data(), data.size());
    if (rgb) {
        rec.rgbGen = gen;
        rec.rgbSize = rgb->size();
        rec.rgbCrc = FrameStoreFormat::crc32(rgb->data(), rgb->size());
    }
    std::string error;
    if (!FrameStoreFormat::checkRecord(rec, error)) {
        fail("cannot add " + frameName(rec.info.fusionId, rec.info.frameId) + ": " + error);
        return false;
    }
    const std::string dataFile = dataPath(rec, false);
    const std::string rgbFile = rgb ? dataPath(rec, true) : std::string();
    bool ok = util::writeFileAtomic(dataFile, reinterpret_cast<const char*>(data.data()), data.size());
    if (ok && rgb)
        ok = util::writeFileAtomic(rgbFile, reinterpret_cast<const char*>(rgb->data()), rgb->size());
    std::vector<std::uint8_t> bytes;
    FrameStoreFormat::appendFrameRecord(rec, bytes);
    if (!ok)
        fail("cannot write the files of " + frameName(rec.info.fusionId, rec.info.frameId));
    // Without a journal record nothing refers to the new files, so they are removed again. An
    // earlier frame with the same ids keeps its record and files.
    if (!ok || !appendJournal(bytes, 1)) {
        util::removeFile(dataFile);
        if (rgb)
            util::removeFile(rgbFile);
        return false;
    }
    Record old;
    bool replaced = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record& slot = m_frames[Key(rec.info.fusionId, rec.info.frameId)];
        // operator[] has just created the slot if the ids are new, and its generation is then 0.
        // Any other value means an older frame is being replaced.
        if (slot.dataGen != 0) {
            old = std::move(slot);
            replaced = true;
        }
        slot = std::move(rec);
    }
    if (replaced) {
        removeFileOf(old, false);
        if (old.hasColor)
            removeFileOf(old, true);
    }
    maybeCompact();
    return true;
}

// Appends the complete record again instead of editing the old one in place; on replay the later
// one wins. The generations stay the same, so the image files are not touched. The caller holds
// m_writeMutex.
bool FrameStore::updateRecord(const Record& rec)
{
    std::vector<std::uint8_t> bytes;
    FrameStoreFormat::appendFrameRecord(rec, bytes);
    if (!appendJournal(bytes, 1))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames[Key(rec.info.fusionId, rec.info.frameId)] = rec;
    }
    maybeCompact();
    return true;
}

// ---------------------------------------------------------------- listing and records

void FrameStore::getFrameIndices(std::vector<FrameIndex>& list, bool usableOnly, bool registeredOnly) const
{
    list.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    list.reserve(m_frames.size());
    for (const auto& kv : m_frames) {
        const StoredFrameInfo& info = kv.second.info;
        // The two filters add up: with both set, a frame needs a nonzero flag and the registered
        // state. The list comes out sorted by fragment, then frame, as the map is.
        if ((usableOnly && info.flag == 0) || (registeredOnly && info.state != FrameIndex::kStateRegistered))
            continue;
        FrameIndex index;
        index.mFusionId = info.fusionId;
        index.mFrameId = info.frameId;
        index.mFlag = info.flag;
        index.mState = info.state;
        index.mMark = info.mark;
        list.push_back(index);
    }
}

// Copies the record, and the camera set if asked for, under one lock, so both belong to the same
// moment and can be used without it. If camera is given, hasCamera must be given too; an unknown
// camera set is reported through it and is not a failure.
bool FrameStore::snapshot(int fusionId, int frameId, Record& rec, CameraParams* camera, bool* hasCamera) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_frames.find(Key(fusionId, frameId));
    if (it == m_frames.end()) {
        // Set directly because m_mutex is already held and fail would lock it again. Unlike fail,
        // this writes no log line.
        m_lastError = "unknown " + frameName(fusionId, frameId);
        return false;
    }
    rec = it->second;
    if (camera) {
        const auto cam = m_cameras.find(rec.info.cameraIndex);
        *hasCamera = cam != m_cameras.end();
        if (*hasCamera)
            *camera = cam->second;
    }
    return true;
}

bool FrameStore::getFrameInfo(int fusionId, int frameId, StoredFrameInfo& info) const
{
    Record rec;
    if (!snapshot(fusionId, frameId, rec, nullptr, nullptr))
        return false;
    info = std::move(rec.info);
    return true;
}

bool FrameStore::getFramePose(int fusionId, int frameId, DIZ::Matrix4x4& pose) const
{
    Record rec;
    if (!snapshot(fusionId, frameId, rec, nullptr, nullptr))
        return false;
    pose = rec.info.pose;
    return true;
}

bool FrameStore::getFrameMarkers(int fusionId, int frameId, std::vector<MarkerPoint>& markers) const
{
    Record rec;
    if (!snapshot(fusionId, frameId, rec, nullptr, nullptr))
        return false;
    markers = std::move(rec.info.markers);
    return true;
}

bool FrameStore::setFramePose(int fusionId, int frameId, const DIZ::Matrix4x4& pose)
{
    // Held from reading the record to writing it back. Otherwise two setters could start from the
    // same copy and the later one would undo the other's change.
    std::lock_guard<std::mutex> write(m_writeMutex);
    if (!checkOpen())
        return false;
    if (!finitePose(pose)) {
        fail("pose of " + frameName(fusionId, frameId) + " not finite");
        return false;
    }
    Record rec;
    if (!snapshot(fusionId, frameId, rec, nullptr, nullptr))
        return false;
    rec.info.pose = pose;
    return updateRecord(rec);
}

bool FrameStore::setFrameState(int fusionId, int frameId, std::uint8_t state)
{
    std::lock_guard<std::mutex> write(m_writeMutex);
    if (!checkOpen())
        return false;
    Record rec;
    if (!snapshot(fusionId, frameId, rec, nullptr, nullptr))
        return false;
    rec.info.state = state;
    return updateRecord(rec);
}

bool FrameStore::setFrameValidFlag(int fusionId, int frameId, bool valid, std::uint8_t mark)
{
    std::lock_guard<std::mutex> write(m_writeMutex);
    if (!checkOpen())
        return false;
    Record rec;
    if (!snapshot(fusionId, frameId, rec, nullptr, nullptr))
        return false;
    rec.info.flag = valid ? 1 : 0;
    // The mark is replaced on every call, also when the frame is made valid again.
    rec.info.mark = mark;
    return updateRecord(rec);
}

bool FrameStore::setFragmentState(int fusionId, std::uint8_t state)
{
    std::lock_guard<std::mutex> write(m_writeMutex);
    if (!checkOpen())
        return false;
    // Only writers change m_frames, and they hold m_writeMutex.
    std::vector<Record> changed;
    for (auto it = m_frames.lower_bound(Key(fusionId, INT32_MIN));
         it != m_frames.end() && it->first.first == fusionId; ++it) {
        // Works on copies, so m_frames keeps the old state if the journal cannot be written.
        changed.push_back(it->second);
        changed.back().info.state = state;
    }
    if (changed.empty()) {
        fail("no frame of fragment " + std::to_string(fusionId));
        return false;
    }
    std::vector<std::uint8_t> bytes;
    for (const Record& rec : changed)
        FrameStoreFormat::appendFrameRecord(rec, bytes);
    // All records go out in one append with one sync, and the count passed is the number of
    // frames, not 1.
    if (!appendJournal(bytes, changed.size()))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Record& rec : changed)
            m_frames[Key(rec.info.fusionId, rec.info.frameId)] = std::move(rec);
    }
    maybeCompact();
    return true;
}

// ---------------------------------------------------------------- removal

bool FrameStore::removeFrames(int fusionId)
{
    std::lock_guard<std::mutex> write(m_writeMutex);
    if (!checkOpen())
        return false;
    // These iterators stay valid until the erase below, although m_mutex is not held in between,
    // because m_writeMutex keeps other writers out of the map.
    const auto first = m_frames.lower_bound(Key(fusionId, INT32_MIN));
    const auto last = m_frames.upper_bound(Key(fusionId, INT32_MAX));
    if (first == last) {
        fail("no frame of fragment " + std::to_string(fusionId));
        return false;
    }
    std::vector<std::uint8_t> bytes;
    // A single record covers the fragment, however many frames it has; open replays it as the same
    // range erase.
    FrameStoreFormat::appendRemoveFusion(fusionId, bytes);
    if (!appendJournal(bytes, 1))
        return false;
    std::vector<Record> removed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Records are moved out so that their files can be deleted after m_mutex is released and
        // the frames are no longer listed.
        for (auto it = first; it != last; ++it)
            removed.push_back(std::move(it->second));
        m_frames.erase(first, last);
    }
    for (const Record& rec : removed) {
        removeFileOf(rec, false);
        if (rec.hasColor)
            removeFileOf(rec, true);
    }
    maybeCompact();
    return true;
}

bool FrameStore::removeAllFrames()
{
    std::lock_guard<std::mutex> write(m_writeMutex);
    // Tests m_open alone and not checkOpen: a broken journal is no obstacle here, since
    // rewriteJournal replaces it and clears that state.
    if (!m_open) {
        fail("the frame store is not open");
        return false;
    }
    // The empty journal goes first: a crash afterwards leaves files that no
    // record names, never a record without its files.
    if (!rewriteJournal({}))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.clear();
    }
    // Leftover files only cause a warning, because the journal no longer names them and the frames
    // count as removed.
    if (!FileUtils::RemoveFilesEx(FileUtils::ConcatPaths(m_folder, kFramesFolder), false, false))
        NL_WARN << "Frame store: some frame files in '" << m_folder << "' could not be removed";
    return true;
}

int FrameStore::frameCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_frames.size());
}

int FrameStore::validFrameCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    // Goes by the state, not the flag: a registered frame whose flag is 0 is still counted.
    for (const auto& kv : m_frames)
        n += kv.second.info.state == FrameIndex::kStateRegistered ? 1 : 0;
    return n;
}

} // namespace SLAM
} // namespace AS
