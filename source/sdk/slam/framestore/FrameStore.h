#pragma once

#include "CameraParams.h"
#include "FrameIndex.h"
#include "FrameStoreFormat.h"
#include "GridCoord.h"
#include "StoredFrameInfo.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace cv {
class Mat;
} // namespace cv

namespace DIZ {
class PointCloud;
} // namespace DIZ

namespace AS {
namespace SLAM {

// The registered frames of one scan, kept in the sub-project's "cache"
// folder so that the scan can be reopened, its frames listed, shown, edited
// and fused again. One store per cache folder.
//
// Folder layout (all names built by the store from integers; nothing from
// a file is ever used as a path):
//   frame_journal.bin          the frame index (journal, below)
//   cameras/<index>/           camera parameter set <index> as
//                              CameraParams::SaveCameraParams writes it
//   frames/f<fusion>_<frame>_<gen>.png   depth image of a depth frame:
//                              16-bit grey PNG, the frame's depth values
//   frames/f<fusion>_<frame>_<gen>.jpg   its colour image (JPEG, quality 95,
//                              3 channels; an alpha channel is not kept)
//   frames/f<fusion>_<frame>_<gen>.pts   points of a device point frame
// <gen> is a store-wide generation number: a changed file is written under
// a new name and the old one is deleted only after the index names the new
// one, so a crash never leaves a frame without its data.
//
// Frame journal "frame_journal.bin" (little-endian, no padding): 8-byte
// header "NSFJ", u32 version (1); then records, appended in order:
//    0 char[4] "NSFR"   4 u16 type   6 u16 reserved (0)   8 u32 length L
//   12 payload (L bytes)   12+L u32 CRC-32 (zlib) of bytes 4 .. 12+L
// Types: 1 frame (add, replace or change: the frame's whole record),
// 2 remove frame (i32 fusion id, i32 frame id), 3 remove fragment (i32
// fusion id). Frame payload (268 bytes + 32 per marker):
//    0 i32 fusion id   4 i32 frame id   8 i32 camera set index
//   12 u8 kind (1 depth, 2 points)   13 u8 state   14 u8 flag   15 u8 mark
//   16 u8 key frame   17 u8 extra.reserved0   18 u8 extra.clipPlaneOn
//   19 u8 has colour   20 f64 time stamp   28 f64 pose[16] (row by row)
//  156 f32 depth scale  160 i32 sensor rotation  164 i32 strideU
//  168 i32 strideV  172 f32 depthFar  176 f32 depthNear  180 f32 clipDistance
//  184 f32 reservedCos  188 f32 reservedRatio  192 f32 clipPlane[4]
//  208 i32 data width (depth width; point count)  212 i32 data height
//      (depth height; 1)  216 u64 data generation  224 u64 data file size
//  232 u32 data file CRC-32  236 i32 colour width  240 i32 colour height
//  244 u32 colour file CRC-32  248 u64 colour generation
//  256 u64 colour file size  264 u32 marker count n
//  268 n markers of 8 f32 (x, y, z, nx, ny, nz, attribute0, attribute1)
// Reading the journal replays the records; the last record of a frame wins.
// Every change is appended and flushed to disk (fsync) before the call
// returns true, after the frame's files were written and flushed; so every
// frame whose add returned true is found again after a crash at any later
// moment. A record cut short at the end of the file (a crash during an
// append) is dropped: open() keeps a copy of the damaged journal as
// "frame_journal.bin.damaged" (".damaged1", ...) and rewrites the good
// records. Any other damage (bad header, damaged record followed by more
// records) makes open() fail and leaves every file as it is. The journal is
// rewritten compactly (atomic replace) when it holds many more records than
// frames.
//
// Point file ".pts" (little-endian): char[4] "NSPT", u32 version (1),
// u32 point count n, u32 flags (1 normals, 2 colours); then x[n], y[n],
// z[n] (f32), with normals nx[n], ny[n], nz[n] (f32), with colours n x
// (r, g, b, a) bytes; last u32 CRC-32 of everything before it.
//
// Every data file's size and CRC-32 are in the frame's record and are
// checked before the file is decoded; a missing, truncated or damaged file
// fails the calls that need it for that frame only. Limits: image sides up
// to 16384, 20 million points per point frame, 100000 markers per frame,
// data files up to 2 GiB.
//
// Thread-safe: queries take a short lock to copy a frame's record and do
// their file work without it; changes are serialised with each other.
// A query that races with a change of the same frame reads either version
// (files replaced meanwhile are deleted once no query is reading).
class FrameStore
{
public:
    static constexpr int kMaxMarkers = int(FrameStoreFormat::kMaxMarkers);
    // Grid stride of the normals of frame clouds (ModelProcess::
    // ComputeNormalGrid, turned towards the sensor), as for live frames.
    static constexpr int kNormalGridStride = 3;
    // File and folder names inside the cache folder.
    static const char* const kJournalName;    // "frame_journal.bin"
    static const char* const kFramesFolder;   // "frames"
    static const char* const kCamerasFolder;  // "cameras"

    FrameStore();
    ~FrameStore();
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    // Opens the store of cacheFolder (created with its parents when
    // missing) and loads its index and camera sets. A store that cannot be
    // read gives false with the reason in error (and lastError()) and
    // stays closed and empty; its files are left as they are. A camera set
    // that cannot be read is left out with a warning (frames of that set
    // fail to parse until it is set again). An open store is closed first.
    bool open(const std::string& cacheFolder, std::string* error = nullptr);
    // Forgets the frames in memory; the files stay. Changes fail until the
    // next open().
    void close();
    bool isOpen() const;
    // The cache folder of the open store ("" when closed).
    std::string folder() const;
    // Reason of the last failed call (empty when none failed yet).
    std::string lastError() const;

    // Camera parameter set index (a loaded set), written to
    // "cameras/<index>/" before it replaces the set in memory. A folder of
    // that index that could not be read at open() is kept beside as
    // "cameras/<index>.damaged" (numbered when taken). False when the store
    // is closed, the set is not loaded, or it cannot be written.
    bool setCameraParams(int index, const CameraParams& params);
    std::map<int, CameraParams> getCameraParamsMap() const;

    // Stores a depth frame: width x height 16-bit depth values (row by
    // row, info.depthScale mm per unit) and optionally its colour image
    // (rgbWidth x rgbHeight pixels of channels 3 (RGB) or 4 (RGBA) bytes;
    // null rgb or a zero size: none). When the frame's camera set is known
    // the depth size must be that set's depth camera size. A frame with the
    // same (fusion id, frame id) is replaced. False, with nothing changed,
    // on a bad argument (null depth, sizes out of range, depth scale not
    // positive, pose or time not finite, too many markers) or a write
    // failure.
    bool addDepthFrame(const StoredFrameInfo& info, const std::uint16_t* depth, int width, int height,
                       const std::uint8_t* rgb = nullptr, int rgbWidth = 0, int rgbHeight = 0, int channels = 3);
    // Stores a device point frame: unorganised points in sensor
    // coordinates with their normals and colours when the cloud has them
    // (a grid is dropped, invalid points are kept as they are). Replaces as
    // addDepthFrame. False on an inconsistent cloud, more than 20 million
    // points, the argument checks of addDepthFrame or a write failure.
    bool addPointFrame(const StoredFrameInfo& info, const DIZ::PointCloud& points);

    // The stored frames in scan order (fusion id, then frame id).
    // usableOnly: only frames whose flag is not 0 (not marked invalid).
    // registeredOnly: only frames in state 3 (registered into the model).
    // With both false every stored frame is listed.
    void getFrameIndices(std::vector<FrameIndex>& list, bool usableOnly, bool registeredOnly) const;
    // The frame's record; false for an unknown frame.
    bool getFrameInfo(int fusionId, int frameId, StoredFrameInfo& info) const;

    // The frame's cloud in sensor coordinates and its pose. Depth frames:
    // the stored depth parsed (AiLookUtils::ParsePointCloud) with the
    // frame's camera set, depth scale and stored settings, both strides
    // replaced by mode (below 1 counts as 1); normals by ComputeNormalGrid
    // (kNormalGridStride, towards the sensor); colours when withColor, the
    // frame has a colour image and its camera set has a colour camera.
    // Point frames: their points (normals and colours as stored; colours
    // only when withColor); mode does not apply. False, with the outputs
    // unchanged, for an unknown frame, a missing camera set, a depth size
    // that does not match the set, or an unreadable file.
    bool getFramePointCloud(int fusionId, int frameId, bool withColor, int mode, DIZ::PointCloud& cloud,
                            DIZ::Matrix4x4& pose) const;
    // The same with the given settings in place of the stored ones (e.g.
    // the full sensor grid without clip plane and rotation).
    bool getFramePointCloud(int fusionId, int frameId, bool withColor, const DepthReconstructExtraParam& extra,
                            DIZ::PointCloud& cloud, DIZ::Matrix4x4& pose) const;
    // As getFramePointCloud (mode 1, stored settings) without the normals
    // of a depth frame, for a reader that needs only its points and colours.
    bool getFramePoints(int fusionId, int frameId, bool withColor, DIZ::PointCloud& cloud,
                        DIZ::Matrix4x4& pose) const;

    bool getFramePose(int fusionId, int frameId, DIZ::Matrix4x4& pose) const;
    // Replaces the pose (pose refinement); false for an unknown frame, a
    // pose that is not finite or a write failure.
    bool setFramePose(int fusionId, int frameId, const DIZ::Matrix4x4& pose);
    // The stored colour image as 8-bit 3-channel cv::Mat, RGB order unless
    // bgr. False for an unknown frame, a frame without colour or an
    // unreadable file.
    bool getFrameRGB(int fusionId, int frameId, cv::Mat& out, bool bgr) const;
    bool getFrameMarkers(int fusionId, int frameId, std::vector<MarkerPoint>& markers) const;
    // FrameIndex::mState of one frame / of every frame of a fragment
    // (fusion id). False for an unknown frame or fragment or a write
    // failure.
    bool setFrameState(int fusionId, int frameId, std::uint8_t state);
    bool setFragmentState(int fusionId, std::uint8_t state);
    // mFlag = valid ? 1 : 0 and mMark = mark.
    bool setFrameValidFlag(int fusionId, int frameId, bool valid, std::uint8_t mark);

    // Sets the depth pixels at coords ((column, row) of the full-resolution
    // depth grid, as GetGridCoords gives them for a stride-1 cloud) to 0
    // for good. An empty list changes nothing and gives true. False, with
    // nothing changed, for an unknown frame, a point frame, a coordinate
    // outside the grid, an unreadable depth file or a write failure.
    bool removeFramePointByGrids(int fusionId, int frameId, const std::vector<GridCoord>& coords);
    // Removes the frame's points that lie in the listed voxels: the cloud
    // of getFramePointCloud (mode 1, stored settings) moved by the pose as
    // PointVoxels<float>::add moves points, keyed with
    // PointVoxels<float>::Key(x, y, z, 1.0f / voxelSize); a removed depth
    // point's pixel becomes 0, a removed device point is dropped. Frames
    // that lose nothing are not rewritten. False for an unknown frame, a
    // voxel size that is not positive and finite, an unreadable frame or a
    // write failure.
    bool processFrameByInvalidVoxels(int fusionId, int frameId, const std::unordered_set<std::uint64_t>& keys,
                                     float voxelSize);
    // The same for every frame in state 3 (whatever its flag); the others
    // are processed even when one fails; true when all succeeded.
    bool processFramesByInvalidVoxels(const std::unordered_set<std::uint64_t>& keys, float voxelSize);

    // Removes the frames of a fragment and their files. False when the
    // store has no frame of that fusion id or on a write failure.
    bool removeFrames(int fusionId);
    // Removes every frame and every file in "frames/" (camera sets stay).
    bool removeAllFrames();

    int frameCount() const;
    // Frames in state 3.
    int validFrameCount() const;

private:
    using Record = FrameStoreFormat::FrameRecord;
    using Key = std::pair<int, int>;

    bool snapshot(int fusionId, int frameId, Record& rec, CameraParams* camera, bool* hasCamera) const;
    bool readCloud(const Record& rec, const CameraParams* camera, bool withColor,
                   const DepthReconstructExtraParam* extra, int mode, DIZ::PointCloud& cloud, std::string& error,
                   bool normals = true) const;
    bool cloudQuery(int fusionId, int frameId, bool withColor, const DepthReconstructExtraParam* extra, int mode,
                    DIZ::PointCloud& cloud, DIZ::Matrix4x4& pose, bool normals = true) const;
    bool readDataFile(const Record& rec, bool colour, std::vector<std::uint8_t>& bytes, std::string& error) const;
    bool readDepth(const Record& rec, std::vector<std::uint16_t>& depth, std::string& error) const;
    bool readColour(const Record& rec, cv::Mat& bgr, std::string& error) const;
    bool parseDepth(const Record& rec, const CameraParams* camera, const std::vector<std::uint16_t>& depth,
                    const cv::Mat* rgb, const DepthReconstructExtraParam& extra, bool normals,
                    DIZ::PointCloud& cloud, std::string& error) const;
    std::string dataPath(const Record& rec, bool colour) const;

    // Writers; the caller holds m_writeMutex.
    bool storeFrame(Record rec, const std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>* rgb);
    bool updateRecord(const Record& rec);
    bool replaceDepth(Record rec, const std::vector<std::uint16_t>& depth);
    bool replaceData(Record rec, const std::vector<std::uint8_t>& data);
    bool processVoxels(const Record& rec, const std::unordered_set<std::uint64_t>& keys, float voxelSize);
    bool appendJournal(const std::vector<std::uint8_t>& bytes, std::size_t records);
    bool rewriteJournal(const std::map<Key, Record>& frames);
    void closeLocked();
    void maybeCompact();
    void removeFileOf(const Record& rec, bool colour) const;
    // Keeps the files of records taken while it lives: deletions wait
    // until the last reader is done.
    class ReadGuard;
    void endRead() const;
    bool checkOpen();
    void fail(const std::string& message) const;

    mutable std::mutex m_mutex;  // guards the members below
    std::mutex m_writeMutex;     // serialises changes (held over their file work)
    bool m_open = false;
    bool m_broken = false;       // a failed append could not be undone
    std::string m_folder;
    int m_fd = -1;
    std::uint64_t m_nextGen = 1;
    std::size_t m_journalRecords = 0;
    std::map<Key, Record> m_frames;
    std::map<int, CameraParams> m_cameras;
    std::unordered_set<int> m_unreadableCameras;
    mutable int m_readers = 0;
    mutable std::vector<std::string> m_pendingDeletes;
    mutable std::string m_lastError;
};

} // namespace SLAM
} // namespace AS
