/*
 * Tests how calibration and stream records are stored on disk and in memory, together with the
 * path and folder helpers. The calibration tests write a simulated rig to a temporary folder, load
 * it, and compare the result with the rig, damage single files, or save and reload the set. The
 * stream and frame records are checked down to byte positions. A refused load has to leave its
 * target unchanged, which the tests check with marker or default values. The folder tests show
 * that removal takes links away without touching what they point to.
 */
#include "CameraParams.h"
#include "CameraStreamParam.h"
#include "FileUtils.h"
#include "FrameExtraInfo.h"

#include "CameraParamFiles.h"
#include "CameraRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Replaces the whole file. The parent folder must exist, and a failed write is not reported here.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> readBytes(const std::string& path)
{
    // Binary mode and the stream buffer iterator keep each byte as it is, white space included. A
    // file that can't be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

Eigen::Matrix4d toEigen(const DIZ::Matrix4x4& m)
{
    Eigen::Matrix4d e;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m(r, c);
    return e;
}

void expectIntrinsics(const AS::CameraParams::Intrinsics& got, const sim::CameraIntrinsics& want)
{
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_DOUBLE_EQ(got.K(0, 0), want.fx);
    EXPECT_DOUBLE_EQ(got.K(1, 1), want.fy);
    EXPECT_DOUBLE_EQ(got.K(0, 2), want.cx);
    EXPECT_DOUBLE_EQ(got.K(1, 2), want.cy);
    EXPECT_DOUBLE_EQ(got.K(2, 2), 1.0);
    // D(4) holds k3, so the third radial term does not follow the second directly.
    EXPECT_DOUBLE_EQ(got.D(0), want.distortion.k1);
    EXPECT_DOUBLE_EQ(got.D(4), want.distortion.k3);
}

// A folder with the local camera files of a rig.
std::string writeRig(const nltest::TempDir& dir, const sim::CameraRig& rig, const std::string& sub = "param")
{
    const std::string folder = AS::FileUtils::ConcatPaths(dir.pathStd(), sub);
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // The path is returned even on failure, and the load that follows then reports it.
    EXPECT_TRUE(sim::CameraParamFiles::writeLocalFolder(rig, folder, "0123456789abcdef", &error)) << error;
    return folder;
}

} // namespace

TEST(CameraParams, LoadsTheFilesOfTheSimulatedScanner)
{
    nltest::TempDir dir;
    const sim::CameraRig rig = sim::CameraRig::makeDefault(640, 400, 1280, 800);
    const std::string folder = writeRig(dir, rig);

    AS::CameraParams params;
    std::string error;
    ASSERT_TRUE(AS::CameraParams::LoadCameraParams(folder, params, &error)) << error;
    EXPECT_TRUE(params.isLoaded());
    EXPECT_TRUE(params.hasQ() && params.hasPL() && params.hasPLOrigin() && params.hasPRGB() && params.hasRT() &&
                params.hasStereoRT());
    // The rig writer makes no Stream.bin, and its absence does not stop the load.
    EXPECT_FALSE(params.hasStreamParam());

    EXPECT_TRUE(params.getQ().isApprox(toEigen(rig.q()), 1e-12));
    // Q(3, 2) is the reciprocal of the baseline: a baseline of 50 would be stored as 0.02.
    EXPECT_NEAR(1.0 / params.getQ()(3, 2), rig.baseline, 1e-9);
    expectIntrinsics(params.getPL(), rig.depth);
    expectIntrinsics(params.getPLOrigin(), rig.leftRaw);
    expectIntrinsics(params.getPRGB(), rig.colour);
    // These transforms and the intrinsics come from separate rig members, so a swap of blocks in
    // the loader would show here.
    EXPECT_TRUE(params.getRT().matrix().isApprox(toEigen(rig.depthToColour), 1e-12));
    EXPECT_TRUE(params.getStereoRT().matrix().isApprox(toEigen(rig.leftToRight()), 1e-12));

    // A stream description written into the folder comes back with the set.
    AS::CameraStreamParam stream(0.05f, 1e10f, 0.1f, 1280, 800, 1280, 800, 1920, 1080, AS::DEPTH_FRAME_POINTS);
    // Set after construction, as the constructor takes no rotation.
    stream.setSensorRotate(AS::SENSOR_COORD_ROTATE_270);
    ASSERT_TRUE(stream.write(folder + "/Stream.bin"));
    ASSERT_TRUE(AS::CameraParams::LoadCameraParams(folder, params, &error)) << error;
    ASSERT_TRUE(params.hasStreamParam());
    EXPECT_TRUE(params.getStreamParam().isSameStream(stream));
    // SENSOR_COORD_ROTATE_270 is stored as the number 3.
    EXPECT_EQ(params.getStreamParam().getSensorRotate(), 3);
}

TEST(CameraParams, RefusesMissingTruncatedAndCorruptFiles)
{
    nltest::TempDir dir;
    const sim::CameraRig rig = sim::CameraRig::makeDefault();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double zero = 0.0;
    // One damaged copy of the folder and whether it must still load. offset and value are used by
    // action 3 alone.
    struct Case
    {
        const char* what;
        const char* file;
        int action; // 0 delete, 1 truncate by one byte, 2 append a byte, 3 write a double, 4 empty file
        std::size_t offset;
        double value;
        bool loads;
    };
    // A missing optional file is accepted, but a file that is there must have its exact size and
    // finite, usable values. Stream.bin is optional too, yet a damaged one fails the whole load.
    const Case cases[] = {
        {"no Pl.bin", "Pl.bin", 0, 0, 0, false},
        {"no Q.bin", "Q.bin", 0, 0, 0, false},
        {"no Prgb.bin (optional)", "Prgb.bin", 0, 0, 0, true},
        {"no mapparamR.bin (optional)", "mapparamR.bin", 0, 0, 0, true},
        {"short Q.bin", "Q.bin", 1, 0, 0, false},
        {"long Pl.bin", "Pl.bin", 2, 0, 0, false},
        {"empty LC_RT.bin", "LC_RT.bin", 4, 0, 0, false},
        {"short mapparamL.bin", "mapparamL.bin", 1, 0, 0, false},
        {"NaN in Q", "Q.bin", 3, 88, nan, false},
        {"NaN in colour translation", "Prgb.bin", 3, 164, nan, false},
        {"NaN in distortion", "Distort.bin", 3, 40, nan, false},
        {"zero focal length", "Pl.bin", 3, 4, zero, false},
        {"short Stream.bin", "Stream.bin", 1, 0, 0, false},
        {"Stream.bin with a damaged header", "Stream.bin", 3, 0, zero, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder per case, so that one damage can't reach the next.
        const std::string folder = writeRig(dir, rig, "case" + std::to_string(n++));
        // Gives the stream cases a file to damage; the other cases load it along with the
        // calibration.
        ASSERT_TRUE(AS::CameraStreamParam().write(folder + "/Stream.bin"));
        const std::string path = folder + "/" + c.file;
        std::vector<std::uint8_t> bytes = readBytes(path);
        switch (c.action) {
        case 0:
            fs::remove(path);
            break;
        case 1:
            bytes.pop_back();
            writeBytes(path, bytes);
            break;
        case 2:
            bytes.push_back(0);
            writeBytes(path, bytes);
            break;
        case 3:
            // offset counts bytes and need not be a multiple of 8, as with 4 in Pl.bin, so the
            // value is copied rather than written through a double pointer. All 8 bytes must lie
            // inside the file.
            std::memcpy(bytes.data() + c.offset, &c.value, sizeof(double));
            writeBytes(path, bytes);
            break;
        default:
            writeBytes(path, {});
            break;
        }
        AS::CameraParams params;
        // Sizes of 7 differ from the defaults in Stream.bin, so a loader that stored the stream
        // before finding a fault elsewhere would be noticed below.
        AS::CameraStreamParam marker(1.0f, 1.0f, 1.0f, 7, 7, 7, 7, 7, 7, 0);
        params.setStreamParam(marker);
        std::string error;
        EXPECT_EQ(AS::CameraParams::LoadCameraParams(folder, params, &error), c.loads);
        if (c.loads) {
            EXPECT_TRUE(params.isLoaded());
        } else {
            EXPECT_FALSE(error.empty());
            // A failed load leaves the set as it was.
            EXPECT_FALSE(params.isLoaded());
            EXPECT_EQ(params.getStreamParam().getDepthWidth(), 7);
        }
    }
    AS::CameraParams params;
    // A folder that does not exist is refused as well, here without asking for the error text.
    EXPECT_FALSE(AS::CameraParams::LoadCameraParams(dir.pathStd() + "/absent", params));
}

TEST(CameraParams, ComparesSetsByBlocksAndStream)
{
    nltest::TempDir dir;
    const sim::CameraRig rig = sim::CameraRig::makeDefault();
    sim::CameraRig other = rig;
    // Far below any calibration accuracy, yet the sets must count as different: the blocks are
    // compared without tolerance.
    other.colour.cx += 1e-9; // one bit of one block differs
    AS::CameraParams a, b, c;
    ASSERT_TRUE(AS::CameraParams::LoadCameraParams(writeRig(dir, rig, "a"), a));
    ASSERT_TRUE(AS::CameraParams::LoadCameraParams(writeRig(dir, rig, "b"), b));
    ASSERT_TRUE(AS::CameraParams::LoadCameraParams(writeRig(dir, other, "c"), c));
    EXPECT_TRUE(a.isSameAs(b));
    EXPECT_FALSE(a.isSameAs(c));

    AS::CameraStreamParam s1(0.1f, 1e10f, 0.1f, 640, 400, 640, 400, 1280, 800, 0);
    AS::CameraStreamParam s2 = s1;
    s2.setDepthClipRadius(320); // a processing setting, not part of the set
    a.setStreamParam(s1);
    // a and b hold equal blocks here, so the missing stream alone makes them differ.
    EXPECT_FALSE(a.isSameAs(b)); // only one has a stream
    b.setStreamParam(s2);
    EXPECT_TRUE(a.isSameAs(b));
    // Stream values are compared with a tolerance, unlike the blocks: a scale off by 0.0000005 is
    // the same, one off by 0.0001 is not.
    b.setStreamParam(AS::CameraStreamParam(0.1f + 5e-7f, 1e10f, 0.1f, 640, 400, 640, 400, 1280, 800, 0));
    EXPECT_TRUE(a.isSameAs(b));
    b.setStreamParam(AS::CameraStreamParam(0.1001f, 1e10f, 0.1f, 640, 400, 640, 400, 1280, 800, 0));
    EXPECT_FALSE(a.isSameAs(b));
    // Differs from s1 in the last argument, the input mode, and that alone is enough.
    b.setStreamParam(AS::CameraStreamParam(0.1f, 1e10f, 0.1f, 640, 400, 640, 400, 1280, 800, 1));
    EXPECT_FALSE(a.isSameAs(b));

    // Absent optional blocks count: a set without Prgb.bin differs.
    const std::string partial = writeRig(dir, rig, "d");
    fs::remove(partial + "/Prgb.bin");
    AS::CameraParams d;
    ASSERT_TRUE(AS::CameraParams::LoadCameraParams(partial, d));
    // Prgb.bin carries both the colour intrinsics and the depth-to-colour transform, so without it
    // neither is there.
    EXPECT_FALSE(d.hasPRGB() || d.hasRT());
    AS::CameraParams b2;
    // Loaded again because b has a stream by now, which would make the sets differ whatever their
    // blocks.
    ASSERT_TRUE(AS::CameraParams::LoadCameraParams(dir.pathStd() + "/b", b2));
    EXPECT_FALSE(d.isSameAs(b2));
}

TEST(CameraParams, SavedSetLoadsBackTheSame)
{
    nltest::TempDir dir;
    AS::CameraParams a, back;
    ASSERT_TRUE(AS::CameraParams::LoadCameraParams(writeRig(dir, sim::CameraRig::makeDefault(), "a"), a));
    // Sizes other than the defaults, so that a stream left at its defaults on loading would not
    // pass as the same.
    a.setStreamParam(AS::CameraStreamParam(0.1f, 1e10f, 0.1f, 320, 200, 320, 200, 640, 400, 0));
    std::string error;
    // Neither copy nor copy/of exists yet; saving has to create both levels.
    ASSERT_TRUE(AS::CameraParams::SaveCameraParams(dir.pathStd() + "/copy/of", a, &error)) << error;
    ASSERT_TRUE(AS::CameraParams::LoadCameraParams(dir.pathStd() + "/copy/of", back, &error)) << error;
    EXPECT_TRUE(a.isSameAs(back));
    EXPECT_TRUE(back.hasStreamParam());

    // A set that was never loaded has nothing to save.
    EXPECT_FALSE(AS::CameraParams::SaveCameraParams(dir.pathStd() + "/empty", AS::CameraParams(), &error));
    // The refusal must come before any block is written.
    EXPECT_FALSE(fs::exists(dir.pathStd() + "/empty/Pl.bin"));
}

TEST(CameraStreamParam, DefaultsRoundTripAndRefusal)
{
    const AS::CameraStreamParam fresh;
    EXPECT_FLOAT_EQ(fresh.getDepthScale(), 0.1f);
    EXPECT_FLOAT_EQ(fresh.getDepthFar(), 1e10f);
    EXPECT_EQ(fresh.getDepthWidth(), 640);
    EXPECT_EQ(fresh.getIrHeight(), 400);
    EXPECT_EQ(fresh.getColorWidth(), 1280);
    EXPECT_EQ(fresh.getColorHeight(), 800);
    EXPECT_EQ(fresh.getColorChannels(), 3);
    // -1 stands for no rotation, and the matrix is then the same as a default-constructed one.
    EXPECT_EQ(fresh.getSensorRotate(), -1);
    EXPECT_EQ(fresh.getSensorRotateMatrix(), DIZ::Matrix4x4());

    nltest::TempDir dir;
    const std::string path = dir.fileStd("Stream.bin");
    // Width, height, scale and the other settings are chosen away from the defaults, so a field
    // lost on the way would show.
    AS::CameraStreamParam s(0.0625f, 1e10f, 0.1f, 1280, 1024, 640, 512, 2448, 2048, AS::DEPTH_FRAME_POINTS);
    s.setSensorRotate(AS::SENSOR_COORD_ROTATE_90);
    s.setDepthClipRadius(640);
    ASSERT_TRUE(s.write(path));
    // No temporary file may be left beside the target after a successful write.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    AS::CameraStreamParam back;
    std::string error;
    ASSERT_TRUE(AS::CameraStreamParam::read(path, back, &error)) << error;
    EXPECT_EQ(back.toBytes(), s.toBytes());
    EXPECT_EQ(back.getDepthHeight(), 1024);
    EXPECT_EQ(back.getColorWidth(), 2448);
    EXPECT_EQ(back.getInputMode(), 1);
    EXPECT_EQ(back.getDepthClipRadius(), 640);
    // The matrix follows from the rotation number, here 1 for 90 degrees, and must differ from the
    // default one.
    EXPECT_EQ(back.getSensorRotateMatrix(), AS::CameraStreamParam::CalcSensorRotateMatrix(1));
    EXPECT_NE(back.getSensorRotateMatrix(), DIZ::Matrix4x4());

    // Damaged files: every prefix, a longer file, a wrong tag or version and
    // out-of-range values are refused and leave the record unchanged.
    const std::vector<std::uint8_t> good = s.toBytes();
    std::vector<std::vector<std::uint8_t>> bad;
    // Starts at n = 0, so the empty file is among the prefixes. In the trace below, an index under
    // good.size() is the length of the prefix.
    for (std::size_t n = 0; n < good.size(); ++n)
        bad.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(n));
    bad.push_back(good);
    bad.back().push_back(0);
    // Changes one byte of a good record and keeps its length, so the refusal must come from the
    // value and not from the size.
    auto patched = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> b = good;
        b[at] = value;
        return b;
    };
    bad.push_back(patched(0, 'X'));   // tag
    bad.push_back(patched(4, 2));     // version
    bad.push_back(patched(11, 0xff)); // depth scale NaN
    // The scale is a little-endian float whose highest byte is at 11: 0.0625 is 3d800000, and with
    // bf on top it becomes -1.
    bad.push_back(patched(11, 0xbf)); // negative depth scale
    bad.push_back(patched(44, 9));    // rotation 9
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        AS::CameraStreamParam target;
        error.clear();
        EXPECT_FALSE(AS::CameraStreamParam::fromBytes(bad[i], target, &error));
        EXPECT_FALSE(error.empty());
        // The record has to be checked in full before any field of the target is set.
        EXPECT_EQ(target.toBytes(), AS::CameraStreamParam().toBytes());
    }
    // The same refusal must come through the file reader, for a record 4 bytes short and for an
    // absent file.
    writeBytes(path, std::vector<std::uint8_t>(good.begin(), good.end() - 4));
    EXPECT_FALSE(AS::CameraStreamParam::read(path, back, &error));
    EXPECT_FALSE(AS::CameraStreamParam::read(dir.fileStd("absent.bin"), back, &error));
    // A record's write does not create folders, whereas SaveCameraParams does.
    EXPECT_FALSE(s.write(dir.fileStd("no/such/folder/Stream.bin")));
}

TEST(FrameExtraInfo, LayoutOfTheTrailer)
{
    const AS::SLAM::FrameExtraInfo empty;
    EXPECT_FLOAT_EQ(empty.motionValue, 1.0f);
    EXPECT_EQ(empty.cameraIndex, 0);

    // A trailer as a producer writes it: float at 12, int 1 at 20, motion
    // bytes at 36; then the fields the processor sets.
    std::uint8_t raw[80] = {};
    // Fields at fixed byte positions are filled with memcpy, so the test depends on the offsets
    // and not on the struct. The rest of the 80 bytes stays zero.
    const float motion = 0.75f;
    const std::int32_t one = 1, index = 3, offset = -17;
    const float tail = 2.5f;
    std::memcpy(raw + 12, &motion, 4);
    std::memcpy(raw + 20, &one, 4);
    // Fills bytes 36 to 51 with 100 to 115, so the last entry of motionRecord must read 115.
    for (int i = 0; i < 16; ++i)
        raw[36 + i] = std::uint8_t(100 + i);
    // list starts at 56 and holds 4-byte floats, so byte 76 is list[5], the last 4 bytes of the
    // trailer.
    std::memcpy(raw + 56 + 20, &tail, 4);
    raw[0] = 9;
    raw[1] = 1;
    std::memcpy(raw + 4, &index, 4);
    std::memcpy(raw + 8, &offset, 4);

    const AS::SLAM::FrameExtraInfo info = AS::SLAM::FrameExtraInfo::fromBytes(raw);
    EXPECT_EQ(info.frameFlag, 9);
    EXPECT_EQ(info.shotFlag, 1);
    EXPECT_EQ(info.cameraIndex, 3);
    EXPECT_EQ(info.colourTimeOffset, -17);
    EXPECT_FLOAT_EQ(info.motionValue, 0.75f);
    EXPECT_EQ(info.motionFlags[0], 1);
    EXPECT_EQ(info.motionRecord[15], 115);
    EXPECT_FLOAT_EQ(info.list[5], 2.5f);
    // The struct has the same layout in memory as the trailer, so moving, resizing or padding a
    // member breaks this.
    EXPECT_EQ(std::memcmp(&info, raw, 80), 0);
}

TEST(FileUtils, PathHelpers)
{
    struct Join
    {
        const char* a;
        const char* b;
        const char* want;
    };
    // Separators at the end of a and the start of b collapse into a single forward slash, even
    // after a backslash path. An empty side adds no separator, but a root of "/" keeps its slash.
    const Join joins[] = {
        {"/p/proj", "cache", "/p/proj/cache"}, {"/p/proj/", "cache", "/p/proj/cache"},
        {"/p/proj//", "/cache", "/p/proj/cache"}, {"C:\\x\\", "y.bin", "C:\\x/y.bin"},
        {"", "cache", "cache"},                 {"/p", "", "/p"},
        {"/", "data", "/data"},
    };
    for (const Join& j : joins)
        EXPECT_EQ(AS::FileUtils::ConcatPaths(j.a, j.b), j.want) << j.a << " + " << j.b;

    struct Split
    {
        const char* path;
        const char* lessExt;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // The extension is what follows the last dot of the last path component, in its original case.
    // A dot in a folder name or at the start of the name does not count, and a trailing dot is
    // dropped with an empty extension. The folder of "/top.stl" stays "/", while a bare name has
    // none.
    const Split splits[] = {
        {"/p/scan/model.OBJ", "/p/scan/model", "/p/scan", "model", "OBJ"},
        {"mesh.tar.gz", "mesh.tar", "", "mesh.tar", "gz"},
        {"/p/v1.2/readme", "/p/v1.2/readme", "/p/v1.2", "readme", ""},
        {"/p/.cfg", "/p/.cfg", "/p", ".cfg", ""},
        {"C:\\a\\b.ply", "C:\\a\\b", "C:\\a", "b", "ply"},
        {"/top.stl", "/top", "/", "top", "stl"},
        {"name.", "name", "", "name", ""},
    };
    for (const Split& s : splits) {
        SCOPED_TRACE(s.path);
        EXPECT_EQ(AS::FileUtils::GetNameLessExtension(s.path), s.lessExt);
        EXPECT_EQ(AS::FileUtils::GetFilePath(s.path), s.dir);
        EXPECT_EQ(AS::FileUtils::GetFileNameNoExt(s.path), s.name);
        EXPECT_EQ(AS::FileUtils::GetFileExtension(s.path), s.ext);
    }
}

TEST(FileUtils, MakeDirAndRemoveNeverFollowLinks)
{
    nltest::TempDir dir;
    const std::string root = dir.pathStd();
    // Something outside that a link points to; it must survive.
    const std::string outside = root + "/outside";
    // Creates the missing parent as well; the second argument asks for an existing folder to be
    // emptied.
    ASSERT_TRUE(AS::FileUtils::MakeDir(outside + "/deep", false));
    writeBytes(outside + "/keep.txt", {1});

    const std::string cache = AS::FileUtils::ConcatPaths(root, "proj/cache");
    ASSERT_TRUE(AS::FileUtils::MakeDir(cache));
    ASSERT_TRUE(AS::FileUtils::MakeDir(cache + "/sub/sub2"));
    writeBytes(cache + "/a.bin", {1});
    writeBytes(cache + "/sub/b.bin", {2});
    // One link to a folder at the top and one to a file further down, so that both kinds and both
    // depths are met.
    fs::create_directory_symlink(outside, cache + "/linkdir");
    fs::create_symlink(outside + "/keep.txt", cache + "/sub/linkfile");

    // Not recursive: only the files and links at the top go.
    EXPECT_TRUE(AS::FileUtils::RemoveFilesEx(cache, false, false));
    EXPECT_FALSE(fs::exists(cache + "/a.bin"));
    // symlink_status looks at the link and not at its target. A plain exists would follow the
    // link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache + "/linkdir")));
    EXPECT_TRUE(fs::exists(cache + "/sub/b.bin"));
    // The call above took this link away, so it is put back for the next ones.
    fs::create_directory_symlink(outside, cache + "/linkdir");

    // Removing the folder itself without recursion fails while it holds a folder.
    EXPECT_FALSE(AS::FileUtils::RemoveFilesEx(cache, false, true));
    EXPECT_TRUE(fs::exists(cache));

    // Recursion empties the folder but keeps it. The links under it must go without the removal
    // reaching into outside.
    EXPECT_TRUE(AS::FileUtils::RemoveFilesEx(cache, true, false));
    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_TRUE(fs::is_empty(cache));
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
    EXPECT_TRUE(fs::is_directory(outside + "/deep"));

    EXPECT_TRUE(AS::FileUtils::RemoveFilesEx(cache, true, true));
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_TRUE(AS::FileUtils::RemoveFilesEx(cache, true, true)); // nothing left: fine
    // An empty path is refused, in contrast to a path that is already gone.
    EXPECT_FALSE(AS::FileUtils::RemoveFilesEx("", true, true));

    // A link given as the path is removed as a link.
    fs::create_directory_symlink(outside, root + "/proj/link");
    // Even with recursion and removal of the folder itself asked for, the target of the link must
    // stay.
    EXPECT_TRUE(AS::FileUtils::RemoveFilesEx(root + "/proj/link", true, true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/proj/link")));
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));

    // MakeDir with clearing empties an existing folder.
    writeBytes(root + "/proj/x.bin", {1});
    ASSERT_TRUE(AS::FileUtils::MakeDir(root + "/proj", true));
    EXPECT_TRUE(fs::is_empty(root + "/proj"));
    EXPECT_TRUE(AS::FileUtils::IsFileExists(outside + "/keep.txt"));
    // The helper answers for files; an existing folder gives false.
    EXPECT_FALSE(AS::FileUtils::IsFileExists(outside));
    // keep.txt is a regular file, so no folder can be made beneath it, and the call must return
    // false.
    EXPECT_FALSE(AS::FileUtils::MakeDir(outside + "/keep.txt/x"));
}
