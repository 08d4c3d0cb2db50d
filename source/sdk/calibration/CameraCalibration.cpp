// Camera calibration of one scanner: work folder, board points, the
// left/right, left/right/colour and colour-against-fixed-left
// calibrations, and the precision checks against the working parameters.
#include "CameraCalibration.h"

#include "BoardDetector.h"
#include "CameraCalibrationImpl.h"
#include "Logger.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

namespace KX {
namespace Calibration {

namespace {
namespace camcal {

namespace fs = std::filesystem;

// Upper limit in bytes (1 MiB) for a configuration file, tested before readText allocates its
// buffer.
constexpr std::size_t kMaxConfigSize = 1 << 20;

std::shared_ptr<nl::Logger> logger()
{
    return nl::Logger::get("CameraCalibration");
}

// Accepts a null pointer as well as an empty function, so callers can report without testing. The
// percentage is held within 0 to 100.
void report(ProgressFunction* progress, int percent)
{
    if (progress && *progress)
        (*progress)(std::clamp(percent, 0, 100), 0);
}

// Sizes the buffer from the file size and then reads exactly that much, so a file that shrinks in
// between fails the read. out may already be overwritten when this returns false.
bool readText(const fs::path& path, std::string& out)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxConfigSize)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::size_t(size), '\0');
    in.read(out.data(), std::streamsize(size));
    return bool(in);
}

// A missing entry or one of another type, such as a string, gives the fallback, so an odd value in
// the file does not end the parsing.
int intOr(const cv::FileNode& n, int fallback)
{
    return !n.empty() && (n.isInt() || n.isReal()) ? int(n) : fallback;
}

// Infinity and NaN are replaced by the fallback as well, which keeps them out of the seed matrices
// and the solver settings.
double realOr(const cv::FileNode& n, double fallback)
{
    if (n.empty() || !(n.isInt() || n.isReal()))
        return fallback;
    const double v = double(n);
    return std::isfinite(v) ? v : fallback;
}

// The configuration of a work folder: calibration.json (sizes, optics; the
// board is parsed by parseBoardDescription) and algo.json (solver).
bool readConfig(const fs::path& config, CalibrationSetup& s, std::string& why)
{
    std::string text;
    if (!readText(config / "calibration.json", text)) {
        why = "cannot read " + (config / "calibration.json").u8string();
        return false;
    }
    if (!parseBoardDescription(text, s.board, &why))
        return false;
    try {
        cv::FileStorage f(text, cv::FileStorage::READ | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_JSON);
        const cv::FileNode root = f.root();
        const int w = intOr(root["frameWidth"], 0), h = intOr(root["frameHeight"], 0);
        // The size from the file wins when both sides are within 1 to 16384. Otherwise s.irSize
        // keeps what setWorkDir put there from its arguments.
        if (w > 0 && h > 0 && w <= 16384 && h <= 16384)
            s.irSize = cv::Size(w, h);
        const int cw = intOr(root["colourWidth"], 0), ch = intOr(root["colourHeight"], 0);
        // Without a usable colour size the colour frames are taken to be as large as the infrared
        // ones, so this must come after irSize is settled.
        s.colourSize = cw > 0 && ch > 0 && cw <= 16384 && ch <= 16384 ? cv::Size(cw, ch) : s.irSize;
        const cv::FileNode optics = root["optics"];
        if (optics.isMap()) {
            // Zero stands for "not given" in these fields: seedCamera and nominalParams test for a
            // value above zero and otherwise go on to their next source.
            s.optics.focalLength = realOr(optics["focalLength"], 0.0);
            s.optics.focalLengthMm = realOr(optics["focalLengthMm"], 0.0);
            s.optics.baseline = realOr(optics["baseline"], 0.0);
            s.optics.colourFocalLength = realOr(optics["colourFocalLength"], 0.0);
            const cv::FileNode off = optics["colourOffset"];
            if (off.isSeq() && off.size() == 3)
                for (int i = 0; i < 3; ++i)
                    s.optics.colourOffset[i] = realOr(off[i], 0.0);
        }
    } catch (const cv::Exception& e) {
        why = std::string("calibration.json unreadable: ") + e.what();
        return false;
    }
    // Solver settings are optional: defaults when the file is absent.
    std::string algo;
    if (readText(config / "algo.json", algo)) {
        try {
            cv::FileStorage f(algo, cv::FileStorage::READ | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_JSON);
            const cv::FileNode cam = f.root()["camera"];
            if (cam.isMap()) {
                // The lower limits hold whatever the file says: at least 3 image sets and 6
                // corners per view. A minImageSets of 1 in the file becomes 3.
                s.solver.minImageSets = std::clamp(intOr(cam["minImageSets"], s.solver.minImageSets), 3, 1000);
                s.solver.minCornersPerView =
                    std::clamp(intOr(cam["minCornersPerView"], s.solver.minCornersPerView), 6, 100000);
                s.solver.maxIterations = std::clamp(intOr(cam["maxIterations"], s.solver.maxIterations), 5, 1000);
                s.solver.epsilon = std::clamp(realOr(cam["epsilon"], s.solver.epsilon), 1e-16, 1e-2);
                // Zero, also used when the entry is missing, lets detectSets take the number of
                // hardware threads.
                s.solver.threads = std::clamp(intOr(cam["threads"], 0), 0, 256);
            }
        } catch (const cv::Exception& e) {
            // Not a failure, unlike an unreadable calibration.json: the work folder stays usable
            // with the settings s.solver already holds.
            logger()->warn("algo.json unreadable, solver defaults used: {}", e.what());
        }
    }
    return true;
}

// Local time as 14 digits, year to second. localtime_r fills the caller's own tm, so concurrent
// calls do not share a buffer.
std::string nowText()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return buf;
}

// One headerless frame file of exactly width * height * channels bytes.
bool readFrame(const fs::path& path, cv::Size size, int channels, cv::Mat& out)
{
    std::error_code ec;
    const auto bytes = fs::file_size(path, ec);
    // Multiplied as size_t to avoid int overflow. A 1280 x 1024 infrared frame must have 1310720
    // bytes and a colour frame of that size 3932160. The files have no header, so their length is
    // the one sign of a wrong frame size.
    const std::size_t want = std::size_t(size.width) * std::size_t(size.height) * std::size_t(channels);
    if (ec || bytes != want)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // A newly allocated Mat is continuous, so one read can fill all its rows. out is assigned
    // after the read has succeeded and keeps its old image on failure.
    cv::Mat m(size, channels == 3 ? CV_8UC3 : CV_8UC1);
    in.read(reinterpret_cast<char*>(m.data), std::streamsize(want));
    if (!in)
        return false;
    out = m;
    return true;
}

// What one image set gave.
struct SetDetection
{
    bool loaded[3] = {false, false, false}; // left, right, colour
    BoardDetection det[3];
};

// The values index wanted, loaded and det, and detectSets loops over 0 to 2, so they must stay
// consecutive from zero.
enum Cam
{
    kLeft = 0,
    kRight = 1,
    kColour = 2
};

// With sub "image" and prefix "a", set 3 gives image/aL3.bin, image/aR3.bin and, for colour,
// image/a-3.bin. The prefix enters the file name unchanged, which is why the public methods test
// it with prefixUsable first.
fs::path framePath(const std::string& folder, const std::string& sub, const std::string& prefix, int cam, int n)
{
    const char* tag = cam == kLeft ? "L" : cam == kRight ? "R" : "-";
    return fs::u8path(folder) / sub / (prefix + tag + std::to_string(n) + ".bin");
}

// Loads and searches the sets [first, first + count) of folder/sub for the
// wanted cameras, in parallel; progress runs from p0 to p1.
std::vector<SetDetection> detectSets(const CalibrationSetup& s, const std::string& sub, const std::string& prefix,
                                     int first, int count, const bool wanted[3], ProgressFunction* progress, int p0,
                                     int p1)
{
    // Sized in full before a thread starts and not resized afterwards, because the workers hold
    // references into it. A negative count gives an empty result.
    std::vector<SetDetection> sets(std::size_t(std::max(count, 0)));
    struct Job
    {
        int set;
        int cam;
    };
    // The unit of work is one frame and not one set, so the cameras of a set can be searched by
    // different threads at the same time.
    std::vector<Job> jobs;
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            if (wanted[c])
                jobs.push_back({i, c});
    // One detector serves every thread, so its detect method has to work under concurrent calls.
    const BoardDetector detector(s.board);
    std::atomic<std::size_t> next{0};
    std::atomic<int> done{0};
    // hardware_concurrency may return 0 when the number is unknown; the max keeps at least the
    // calling thread.
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    // No more threads than frames. Without jobs this is zero, the pool stays empty and work(true)
    // returns at once, before its division by the job count.
    const unsigned threads =
        std::min<unsigned>(s.solver.threads > 0 ? unsigned(s.solver.threads) : hw, unsigned(jobs.size()));
    // The calling thread works too and reports the progress (the progress
    // function is called on the calling thread only).
    auto work = [&](bool caller) {
        for (;;) {
            // The atomic counter hands out every job index once. Each job writes the loaded and
            // det slots of its own set and camera and no others, so the results need no lock.
            const std::size_t j = next.fetch_add(1);
            if (j >= jobs.size())
                return;
            const Job job = jobs[j];
            const cv::Size size = job.cam == kColour ? s.colourSize : s.irSize;
            cv::Mat img;
            SetDetection& out = sets[std::size_t(job.set)];
            // An exception that left a pool thread would end the process through std::terminate,
            // so it is caught inside the job and costs a single frame.
            try {
                if (readFrame(framePath(s.folder, sub, prefix, job.cam, first + job.set), size,
                              job.cam == kColour ? 3 : 1, img)) {
                    // Set before the search: loaded says that the frame was read, not that a board
                    // was found. runCheck uses the difference to log a missing file apart from a
                    // missing board.
                    out.loaded[job.cam] = true;
                    BoardDetectOptions opt;
                    opt.minCorners = s.solver.minCornersPerView;
                    detector.detect(img, out.det[job.cam], opt);
                }
            } catch (const std::exception& e) {
                // A set that cannot be searched is not used.
                out.det[job.cam].clear();
                logger()->error("image set {}: {}", first + job.set, e.what());
            }
            // Jobs finished by all threads are counted, although the caller alone reports. With p0
            // = 0, p1 = 50 and 40 jobs, the tenth finished job gives 0 + 50 * 10 / 40 = 12
            // percent.
            const int finished = done.fetch_add(1) + 1;
            if (caller)
                report(progress, p0 + (p1 - p0) * finished / int(jobs.size()));
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread is one of the workers.
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work, false);
    work(true);
    // Joining makes the workers' writes visible here; sets must not be read before this point.
    for (auto& t : pool)
        t.join();
    int missing = 0;
    for (const Job& job : jobs)
        if (!sets[std::size_t(job.set)].loaded[job.cam])
            ++missing;
    if (missing > 0)
        logger()->warn("{} of {} frames under {}/{} with prefix '{}' missing or not of {}x{}", missing, jobs.size(),
                       s.folder, sub, prefix, s.irSize.width, s.irSize.height);
    // The caller's last report can come while pool threads are still busy, so the end of the range
    // is reported once more after the join.
    report(progress, p1);
    return sets;
}

// Object and image points of the ids found in every listed camera.
bool commonPoints(const CalibrationSetup& s, const SetDetection& set, std::initializer_list<int> cams,
                  std::vector<cv::Point3f>& obj, std::vector<std::vector<cv::Point2f>>& img)
{
    // Both outputs are reset first, so the solvers can reuse the same vectors for one camera after
    // another.
    obj.clear();
    img.assign(cams.size(), {});
    // cams must name at least one camera. The ids of the first one are walked and looked up in the
    // others, so the points come out in the first camera's order.
    const int first = *cams.begin();
    const BoardDetection& base = set.det[first];
    for (std::size_t i = 0; i < base.ids.size(); ++i) {
        const int id = base.ids[i];
        // An id without a board point has no object coordinates and cannot enter a solve.
        if (id < 0 || std::size_t(id) >= s.boardPoints.size())
            continue;
        // The corners of one id are gathered here first and appended once every camera has it.
        // Appending directly would leave the lists of different length, and entry i of obj and of
        // each img list must be the same board point.
        std::vector<cv::Point2f> pts;
        bool all = true;
        for (int c : cams) {
            const int k = set.det[c].indexOf(id);
            if (k < 0) {
                all = false;
                break;
            }
            pts.push_back(set.det[c].corners[std::size_t(k)]);
        }
        if (!all)
            continue;
        obj.push_back(s.boardPoints[std::size_t(id)]);
        for (std::size_t c = 0; c < pts.size(); ++c)
            img[c].push_back(pts[c]);
    }
    // The limit applies to the common points. If left sees ids 0 to 40 and right ids 10 to 50, the
    // pair has the 31 ids from 10 to 40. The lists are filled even when the answer is false.
    return int(obj.size()) >= s.solver.minCornersPerView;
}

// Stops at the iteration limit or at the epsilon, whichever is reached first.
cv::TermCriteria criteria(const SolverSettings& solver)
{
    return cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, solver.maxIterations, solver.epsilon);
}

// Seed camera matrix: focal length from the nominal optics (or the lens
// focal length and pixel pitch), principal point at the centre.
cv::Mat seedCamera(const CalibrationSetup& s, cv::Size size, double focal, int pixelSizeNm)
{
    // Tries the given focal length, then lens and pixel pitch, then the longer image side. An 8 mm
    // lens with 4000 nm pixels gives 8 * 1e6 / 4000 = 2000 px. The negated tests also reject a
    // NaN.
    double f = focal;
    if (!(f > 0.0) && s.optics.focalLengthMm > 0.0 && pixelSizeNm > 0)
        f = s.optics.focalLengthMm * 1e6 / double(pixelSizeNm);
    if (!(f > 0.0))
        f = double(std::max(size.width, size.height));
    // Pixel centres lie at whole coordinates, so the middle of 1280 columns is 639.5 and not 640.
    return (cv::Mat_<double>(3, 3) << f, 0.0, (size.width - 1) * 0.5, 0.0, f, (size.height - 1) * 0.5, 0.0, 0.0, 1.0);
}

// Intrinsics of one camera from planar views; RMS reprojection error.
double calibrateOne(const CalibrationSetup& s, const std::vector<std::vector<cv::Point3f>>& obj,
                    const std::vector<std::vector<cv::Point2f>>& img, cv::Size size, cv::Mat& K, cv::Mat& D)
{
    // Distortion starts at zero with five coefficients. K must hold a seed on entry, because
    // CALIB_USE_INTRINSIC_GUESS starts from it, and is refined in place. The board pose of each
    // view is computed as well but dropped.
    D = cv::Mat::zeros(1, 5, CV_64F);
    std::vector<cv::Mat> rv, tv;
    const double rms = cv::calibrateCamera(obj, img, size, K, D, rv, tv, cv::CALIB_USE_INTRINSIC_GUESS,
                                           criteria(s.solver));
    // Forces a single row, the 1x5 layout CalibrationParams uses.
    D = D.reshape(1, 1);
    return rms;
}

bool finite(double v)
{
    return std::isfinite(v);
}

// Takes p by value, so setting the time does not touch the caller's set. The parameters are
// validated before the folder is replaced, which keeps a bad solve from displacing an earlier
// result. The output goes to camparam while setWorkDir loads currentparam, so a calibration does
// not change the working parameters of this object.
CalibrationErrorCode writeResult(const CalibrationSetup& s, CalibrationParams p, const std::string& name)
{
    p.calibrationTime = nowText();
    std::string why;
    if (!p.isValid(&why)) {
        logger()->error("calibration {}: the solve gave unusable parameters ({}); camparam left as it was", name, why);
        return kCalibFailed;
    }
    const std::string target = (fs::u8path(s.folder) / "camparam").u8string();
    if (!replaceParamFolder(target, p, &why)) {
        logger()->error("calibration {}: cannot write the results: {}", name, why);
        return kCalibFailed;
    }
    return kCalibOk;
}

// The parameters the calibrations build on: the working set, else the
// nominal one.
CalibrationParams baseParams(const CalibrationSetup& s, int pixelSizeNm)
{
    // The solvers overwrite the camera parts they compute. What they leave alone, such as
    // projector, depthScale and the laser planes, reaches the written result from this base.
    if (s.working)
        return *s.working;
    return nominalParams(s.optics, s.irSize, s.colourSize, pixelSizeNm);
}

// Starts out as a failure, so a result reads as success once a solver has set it explicitly. rms
// has a meaning with kCalibOk; valid is also filled when there were too few sets.
struct StereoResult
{
    CalibrationErrorCode code = kCalibFailed;
    double rms = 0.0;
    int valid = 0;
};

// Left/right calibration from the sets' detections into p.
StereoResult solveLeftRight(const CalibrationSetup& s, const std::vector<SetDetection>& sets, int pixelSizeNm,
                            CalibrationParams& p, ProgressFunction* progress, const std::string& name)
{
    StereoResult r;
    // Three collections: views for left alone, for right alone and for the pair. A set in which
    // one camera misses the board still helps the other camera's intrinsics. With 20 left views,
    // 18 right views and 15 common ones, the three solves use 20, 18 and 15.
    std::vector<std::vector<cv::Point3f>> objL, objR, objS;
    std::vector<std::vector<cv::Point2f>> imgL, imgR, imgSL, imgSR;
    for (const SetDetection& set : sets) {
        std::vector<cv::Point3f> obj;
        std::vector<std::vector<cv::Point2f>> img;
        if (commonPoints(s, set, {kLeft}, obj, img)) {
            objL.push_back(obj);
            imgL.push_back(img[0]);
        }
        if (commonPoints(s, set, {kRight}, obj, img)) {
            objR.push_back(obj);
            imgR.push_back(img[0]);
        }
        if (commonPoints(s, set, {kLeft, kRight}, obj, img)) {
            objS.push_back(obj);
            imgSL.push_back(img[0]);
            imgSR.push_back(img[1]);
        }
    }
    r.valid = int(objS.size());
    // All three collections have to reach the minimum before a solve starts. p is still untouched
    // when this returns.
    if (r.valid < s.solver.minImageSets || int(objL.size()) < s.solver.minImageSets ||
        int(objR.size()) < s.solver.minImageSets) {
        logger()->error("calibration {}: too few usable image sets: {} left/right pairs ({} left, {} right), {} needed",
                        name, r.valid, objL.size(), objR.size(), s.solver.minImageSets);
        r.code = kCalibTooFewImages;
        return r;
    }
    // One focal length seeds both cameras: that of the working left camera if there is one, else
    // the nominal value, where zero lets seedCamera fall back.
    const double f0 = s.working ? s.working->K1.at<double>(0, 0) : s.optics.focalLength;
    cv::Mat K1 = seedCamera(s, s.irSize, f0, pixelSizeNm), D1;
    cv::Mat K2 = seedCamera(s, s.irSize, f0, pixelSizeNm), D2;
    // Each camera is solved alone first, which gives the joint solve a close starting point. The
    // progress steps of 65, 75 and 90 go on from the 50 where detectSets ended.
    const double rmsL = calibrateOne(s, objL, imgL, s.irSize, K1, D1);
    report(progress, 65);
    const double rmsR = calibrateOne(s, objR, imgR, s.irSize, K2, D2);
    report(progress, 75);
    // With CALIB_USE_INTRINSIC_GUESS the stereo solve refines K1, D1, K2 and D2 again along with R
    // and T. The values stored below are therefore the joint ones and not those of the
    // single-camera solves.
    cv::Mat R, T, E, F;
    const double rms = cv::stereoCalibrate(objS, imgSL, imgSR, K1, D1, K2, D2, s.irSize, R, T, E, F,
                                           cv::CALIB_USE_INTRINSIC_GUESS, criteria(s.solver));
    report(progress, 90);
    logger()->info("calibration {}: left {:.4f} px, right {:.4f} px, stereo {:.4f} px over {} sets", name, rmsL, rmsR,
                   rms, r.valid);
    // Tested before p is changed, so a diverged solve leaves the base parameters as they were.
    if (!finite(rms)) {
        r.code = kCalibFailed;
        return r;
    }
    p.irSize = s.irSize;
    p.K1 = K1;
    p.D1 = D1.reshape(1, 1);
    p.K2 = K2;
    p.D2 = D2.reshape(1, 1);
    p.R = R;
    p.T = T.reshape(1, 3);
    // Has to come last, since it derives the rectification from the size, cameras, R and T
    // assigned just above.
    p.rectify();
    r.rms = rms;
    r.code = kCalibOk;
    return r;
}

// Colour camera against the left camera (whose K1, D1 in p stay fixed).
StereoResult solveLeftColour(const CalibrationSetup& s, const std::vector<SetDetection>& sets, CalibrationParams& p,
                             ProgressFunction* progress, const std::string& name)
{
    // Needs final left intrinsics in p: from solveLeftRight in the three-camera calibration, from
    // the working set when the left camera is fixed. As in solveLeftRight, the colour camera alone
    // may use more views than the left/colour pairs.
    StereoResult r;
    std::vector<std::vector<cv::Point3f>> objC, objS;
    std::vector<std::vector<cv::Point2f>> imgC, imgSL, imgSC;
    for (const SetDetection& set : sets) {
        std::vector<cv::Point3f> obj;
        std::vector<std::vector<cv::Point2f>> img;
        if (commonPoints(s, set, {kColour}, obj, img)) {
            objC.push_back(obj);
            imgC.push_back(img[0]);
        }
        if (commonPoints(s, set, {kLeft, kColour}, obj, img)) {
            objS.push_back(obj);
            imgSL.push_back(img[0]);
            imgSC.push_back(img[1]);
        }
    }
    r.valid = int(objS.size());
    if (r.valid < s.solver.minImageSets || int(objC.size()) < s.solver.minImageSets) {
        logger()->error("calibration {}: too few usable left/colour sets: {} ({} colour), {} needed", name, r.valid,
                        objC.size(), s.solver.minImageSets);
        r.code = kCalibTooFewImages;
        return r;
    }
    // The seed is the colour camera already in p, calibrated or nominal, else the configured
    // colour focal length.
    const double fc = p.hasColour ? p.Kc.at<double>(0, 0) : s.optics.colourFocalLength;
    // A pixel size of 0 switches off the lens-based fallback in seedCamera, so without a focal
    // length the longer side of the colour image is used.
    cv::Mat Kc = seedCamera(s, s.colourSize, fc, 0), Dc;
    const double rmsC = calibrateOne(s, objC, imgC, s.colourSize, Kc, Dc);
    report(progress, 93);
    // stereoCalibrate takes the camera matrices as input and output, and copying a cv::Mat shares
    // its data. The clones keep the solve away from the left camera in p and from the working set
    // it may share data with.
    cv::Mat K1 = p.K1.clone(), D1 = p.D1.clone(), R, T, E, F;
    // CALIB_FIX_INTRINSIC holds both cameras fixed, so R and T alone are solved. The image size
    // serves to initialise intrinsics, which does not happen here, so passing the colour size is
    // fine even when the left frames differ.
    const double rms = cv::stereoCalibrate(objS, imgSL, imgSC, K1, D1, Kc, Dc, s.colourSize, R, T, E, F,
                                           cv::CALIB_FIX_INTRINSIC, criteria(s.solver));
    report(progress, 97);
    logger()->info("calibration {}: colour {:.4f} px, left/colour {:.4f} px over {} sets", name, rmsC, rms, r.valid);
    if (!finite(rms)) {
        r.code = kCalibFailed;
        return r;
    }
    // The colour part of p is replaced as a whole and not before the solve has given a finite
    // error.
    p.hasColour = true;
    p.colourSize = s.colourSize;
    p.Kc = Kc;
    p.Dc = Dc.reshape(1, 1);
    p.Rlc = R;
    p.Tlc = T.reshape(1, 3);
    r.rms = rms;
    r.code = kCalibOk;
    return r;
}

// Sums of squared pixel errors, maxima and point counts gathered over the check sets. Keeping sums
// lets runCheck form one RMS over all points, so a set with more corners weighs more than one with
// few.
struct CheckErrors
{
    double sumLR = 0.0, maxLR = 0.0;
    std::size_t nLR = 0;
    double sumLC = 0.0, maxLC = 0.0;
    std::size_t nLC = 0;
};

// Adds one check set: vertical disparity of the rectified pair, and the
// triangulated points reprojected into the colour image.
bool checkSet(const CalibrationSetup& s, const CalibrationParams& p, const SetDetection& set, bool withColour,
              CheckErrors& e)
{
    std::vector<cv::Point3f> obj;
    std::vector<std::vector<cv::Point2f>> img;
    if (!commonPoints(s, set, {kLeft, kRight}, obj, img))
        return false;
    std::vector<cv::Point2f> rl, rr;
    // Passing R1, P1 and R2, P2 gives pixel positions in the rectified images, where both views of
    // a point should lie on the same row. The difference in y is thus pure calibration error,
    // while the difference in x is disparity and is not counted.
    cv::undistortPoints(img[0], rl, p.K1, p.D1, p.R1, p.P1);
    cv::undistortPoints(img[1], rr, p.K2, p.D2, p.R2, p.P2);
    for (std::size_t i = 0; i < rl.size(); ++i) {
        const double dy = double(rl[i].y) - double(rr[i].y);
        // Rows 412.30 and 412.18 differ by 0.12 px and add 0.0144 to the sum.
        e.sumLR += dy * dy;
        e.maxLR = std::max(e.maxLR, std::abs(dy));
        ++e.nLR;
    }
    if (!withColour)
        return true;
    if (!p.hasColour)
        return false;
    // Points seen in left, right and colour.
    std::vector<cv::Point3f> obj3;
    std::vector<std::vector<cv::Point2f>> img3;
    // Needs its own point list: a corner may be visible in the infrared pair and not in the colour
    // image.
    if (!commonPoints(s, set, {kLeft, kRight, kColour}, obj3, img3))
        return false;
    std::vector<cv::Point2f> ul, ur;
    cv::undistortPoints(img3[0], ul, p.K1, p.D1, p.R1, p.P1);
    cv::undistortPoints(img3[1], ur, p.K2, p.D2, p.R2, p.P2);
    cv::Mat X4;
    // P1 and P2 are the rectified projections, so the homogeneous points come out in rectified
    // left coordinates.
    cv::triangulatePoints(p.P1, p.P2, ul, ur, X4);
    // Pixel input in float gives float output, and the element access below reads doubles.
    X4.convertTo(X4, CV_64F);
    std::vector<cv::Point3d> left;
    // Rlc and Tlc start from the raw left camera. R1 maps raw to rectified left coordinates and is
    // a rotation, so its transpose maps back.
    const cv::Mat R1t = p.R1.t();
    for (int i = 0; i < X4.cols; ++i) {
        // A zero fourth component is a point at infinity, which has no finite position to project.
        const double w = X4.at<double>(3, i);
        if (w == 0.0)
            continue;
        cv::Mat x = (cv::Mat_<double>(3, 1) << X4.at<double>(0, i) / w, X4.at<double>(1, i) / w,
                     X4.at<double>(2, i) / w);
        cv::Mat raw = R1t * x;
        left.emplace_back(raw.at<double>(0), raw.at<double>(1), raw.at<double>(2));
    }
    // left and img3[2] are compared index by index below. One skipped point would shift all later
    // pairs, so the set is refused instead.
    if (left.size() != img3[2].size())
        return false;
    cv::Mat rv;
    // projectPoints takes the rotation as a vector.
    cv::Rodrigues(p.Rlc, rv);
    std::vector<cv::Point2d> proj;
    cv::projectPoints(left, rv, p.Tlc, p.Kc, p.Dc, proj);
    for (std::size_t i = 0; i < proj.size(); ++i) {
        // The projection includes the colour lens distortion, so it is compared with the corners
        // as detected in the raw image. Offsets of 0.3 and 0.4 px add 0.25 to the sum and count as
        // a distance of 0.5 px.
        const double dx = proj[i].x - img3[2][i].x, dy = proj[i].y - img3[2][i].y;
        const double d2 = dx * dx + dy * dy;
        e.sumLC += d2;
        e.maxLC = std::max(e.maxLC, std::sqrt(d2));
        ++e.nLC;
    }
    return true;
}

// Shared by both public checks: detects the board in the sets first to first + count - 1, adds up
// their errors and turns them into RMS and maximum. The four outputs are written on success and
// left alone on every other return.
CalibrationErrorCode runCheck(const std::shared_ptr<const CalibrationSetup>& setup, int first, int count,
                              float& alignLR, float& maxLR, float& alignLC, float& maxLC, const std::string& prefix,
                              bool withColour)
{
    if (!setup)
        return kCalibNotConfigured;
    const CalibrationSetup& s = *setup;
    if (!s.working) {
        logger()->error("precision check: no working parameters ({})", s.workingError);
        return kCalibNoWorkingParams;
    }
    if (count <= 0 || first < 0 || prefix.empty() || prefix.find('/') != std::string::npos ||
        prefix.find("..") != std::string::npos)
        return kCalibFailed;
    const bool wanted[3] = {true, true, withColour};
    // Check frames come from the "check" folder, calibration frames from "image". No progress is
    // reported here.
    const std::vector<SetDetection> sets = detectSets(s, "check", prefix, first, count, wanted, nullptr, 0, 0);
    CheckErrors e;
    int used = 0;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const SetDetection& set = sets[i];
        // An incomplete set is logged and passed over, and the remaining sets still count.
        if (!set.loaded[kLeft] || !set.loaded[kRight] || (withColour && !set.loaded[kColour])) {
            logger()->error("precision check: check set {} of prefix '{}' missing or of the wrong size",
                            first + int(i), prefix);
            continue;
        }
        if (checkSet(s, *s.working, set, withColour, e))
            ++used;
        else
            logger()->error("precision check: board not found in check set {} of prefix '{}'", first + int(i),
                            prefix);
    }
    // When a single set was asked for, the answer is a plain failure; with several sets it means
    // that too few were usable.
    if (used == 0 || e.nLR == 0 || (withColour && e.nLC == 0))
        return count == 1 ? kCalibFailed : kCalibTooFewImages;
    // Root of the mean square over all points: 200 points with a sum of 8.0 give sqrt(0.04) = 0.2
    // px.
    alignLR = float(std::sqrt(e.sumLR / double(e.nLR)));
    maxLR = float(e.maxLR);
    alignLC = withColour ? float(std::sqrt(e.sumLC / double(e.nLC))) : 0.0f;
    maxLC = withColour ? float(e.maxLC) : 0.0f;
    logger()->info("precision check over {} sets: left/right {:.4f} px (max {:.4f}), left/colour {:.4f} px (max {:.4f})",
                   used, alignLR, maxLR, alignLC, maxLC);
    return kCalibOk;
}

// The prefix becomes part of a file name, so path separators and ".." are refused; they would lead
// out of the image folder. The length has to be 1 to 63 characters.
bool prefixUsable(const std::string& prefix)
{
    return !prefix.empty() && prefix.size() < 64 && prefix.find('/') == std::string::npos &&
           prefix.find('\\') == std::string::npos && prefix.find("..") == std::string::npos;
}

// Runs an operation; an exception (a degenerate solve, memory) is a
// failure, logged, never thrown to the caller.
template <typename F> CalibrationErrorCode guarded(const char* what, F&& f)
{
    try {
        // cv::Exception derives from std::exception, so errors raised inside the OpenCV solvers
        // end up here as well. Output arguments set before the throw keep their new values.
        return f();
    } catch (const std::exception& e) {
        logger()->error("{} failed: {}", what, e.what());
        return kCalibFailed;
    }
}

} // namespace camcal
} // namespace

// Builds an ideal rig from the nominal optics: parallel cameras without distortion and with
// centred principal points. It gives baseParams and setWorkDir a complete set when no calibration
// has been loaded.
CalibrationParams nominalParams(const NominalOptics& optics, cv::Size irSize, cv::Size colourSize, int pixelSizeNm)
{
    CalibrationParams p;
    p.irSize = irSize;
    // Same order of sources as in seedCamera: focal length in pixels, lens with pixel pitch,
    // longer image side.
    double f = optics.focalLength;
    if (!(f > 0.0) && optics.focalLengthMm > 0.0 && pixelSizeNm > 0)
        f = optics.focalLengthMm * 1e6 / double(pixelSizeNm);
    if (!(f > 0.0))
        f = double(std::max(irSize.width, irSize.height));
    const cv::Mat K =
        (cv::Mat_<double>(3, 3) << f, 0.0, (irSize.width - 1) * 0.5, 0.0, f, (irSize.height - 1) * 0.5, 0.0, 0.0, 1.0);
    // Cloned because plain assignment would make both cameras share one matrix, and a change to
    // one would show in the other.
    p.K1 = K.clone();
    p.K2 = K.clone();
    p.D1 = cv::Mat::zeros(1, 5, CV_64F);
    p.D2 = cv::Mat::zeros(1, 5, CV_64F);
    p.R = cv::Mat::eye(3, 3, CV_64F);
    // X_right = R X_left + T, so a right camera at +x in left coordinates needs a negative x here.
    // Without a configured baseline 50 mm is used, giving T = (-50, 0, 0).
    p.T = (cv::Mat_<double>(3, 1) << -(optics.baseline > 0.0 ? optics.baseline : 50.0), 0.0, 0.0);
    p.rectify();
    if (colourSize.width > 0 && colourSize.height > 0) {
        // Without its own focal length the colour camera takes the infrared one.
        const double fc = optics.colourFocalLength > 0.0 ? optics.colourFocalLength : f;
        p.hasColour = true;
        p.colourSize = colourSize;
        p.Kc = (cv::Mat_<double>(3, 3) << fc, 0.0, (colourSize.width - 1) * 0.5, 0.0, fc,
                (colourSize.height - 1) * 0.5, 0.0, 0.0, 1.0);
        p.Dc = cv::Mat::zeros(1, 5, CV_64F);
        p.Rlc = cv::Mat::eye(3, 3, CV_64F);
        // The offset is the colour camera's position in left-camera coordinates. With identity
        // rotation the translation is its negative: an offset of (25, 0, 0) gives (-25, 0, 0).
        p.Tlc = (cv::Mat_<double>(3, 1) << -optics.colourOffset[0], -optics.colourOffset[1], -optics.colourOffset[2]);
    }
    // Fourteen zeros, the same length as the text from nowText.
    p.calibrationTime = "00000000000000";
    return p;
}

CameraCalibration::CameraCalibration() : m_impl(std::make_unique<CameraCalibrationImpl>()) {}

CameraCalibration::~CameraCalibration() = default;

// Assembles a new setup aside and publishes it in the last step. A kCalibFailed return comes
// before that and leaves the previous setup in use. Missing working parameters do not stop it: the
// setup is published and kCalibNoWorkingParams returned, so a first calibration can run.
CalibrationErrorCode CameraCalibration::setWorkDir(const std::string& folder, int width, int height, bool, bool)
{
    using namespace camcal;
    if (folder.empty()) {
        logger()->error("setWorkDir: no folder given");
        return kCalibFailed;
    }
    auto s = std::make_shared<CalibrationSetup>();
    s->folder = folder;
    // Provisional: readConfig replaces it when the configuration names a usable frame size.
    s->irSize = cv::Size(width, height);
    const fs::path dir = fs::u8path(folder);
    std::string why;
    if (!readConfig(dir / "config", *s, why)) {
        logger()->error("setWorkDir {}: {}", folder, why);
        return kCalibFailed;
    }
    // Reached with an unusable size when neither the configuration nor the arguments gave a
    // positive one. The frame files have no header, so nothing can be read without it.
    if (s->irSize.width <= 0 || s->irSize.height <= 0) {
        logger()->error("setWorkDir {}: no frame size", folder);
        return kCalibFailed;
    }
    if (width > 0 && height > 0 && (width != s->irSize.width || height != s->irSize.height))
        logger()->warn("setWorkDir {}: frame size {}x{} asked, the model's is {}x{}; the model's is used", folder,
                       width, height, s->irSize.width, s->irSize.height);
    for (const Point3d& p : nominalBoardPoints(s->board))
        s->boardPoints.emplace_back(float(std::get<0>(p)), float(std::get<1>(p)), float(std::get<2>(p)));
    // Measured board points survive a change of work folder for the same
    // board.
    if (const auto old = m_impl->setup()) {
        // A board counts as the same when its number of points agrees with the old one.
        if (old->measured && old->boardPoints.size() == s->boardPoints.size() &&
            old->board.pointCount() == s->board.pointCount()) {
            s->boardPoints = old->boardPoints;
            s->measured = true;
        }
    }
    s->target = std::make_shared<CircleCalibrationTargetInfo>(boardTargetInfo(s->board));

    CalibrationErrorCode code = kCalibOk;
    auto working = std::make_shared<CalibrationParams>();
    if (!CalibrationParams::load((dir / "currentparam").u8string(), *working, &why)) {
        s->workingError = why;
        code = kCalibNoWorkingParams;
    } else if (working->irSize != s->irSize) {
        // Camera matrices are in pixels of the frame size they were made for, so a set for another
        // size is treated as absent and not scaled.
        s->workingError = "working parameters are for " + std::to_string(working->irSize.width) + "x" +
                          std::to_string(working->irSize.height) + " frames";
        code = kCalibNoWorkingParams;
    } else {
        s->working = working;
    }
    if (code == kCalibNoWorkingParams)
        logger()->warn("setWorkDir {}: no readable working parameters ({}): uncalibrated unit", folder,
                       s->workingError);
    // Filled in either case, with nominal values for an uncalibrated unit, while working stays
    // null then. The pixel size is not known here, so 0 is passed and the lens-based focal length
    // is not used.
    s->checkParams = s->working ? s->working
                                : std::make_shared<const CalibrationParams>(
                                      nominalParams(s->optics, s->irSize, s->colourSize, 0));
    m_impl->publish(std::move(s));
    return code;
}

// The object belongs to the setup and not to the caller. setMeasurementValues passes the same
// target on to its new setup, while setWorkDir creates another one, so ask again after changing
// the work folder.
const BaseCalibrationTargetInfo* CameraCalibration::getTargetInfo() const
{
    const auto s = m_impl->setup();
    return s ? s->target.get() : nullptr;
}

// Replaces the nominal board points by measured ones. Entry i is the point with id i, because
// commonPoints looks points up by id, so the count must match the board exactly.
CalibrationErrorCode CameraCalibration::setMeasurementValues(const std::vector<Point3d>& points)
{
    using namespace camcal;
    const auto old = m_impl->setup();
    if (!old)
        return kCalibNotConfigured;
    if (int(points.size()) != old->board.pointCount()) {
        logger()->error("setMeasurementValues: {} points, the board has {}", points.size(), old->board.pointCount());
        return kCalibFailed;
    }
    std::vector<cv::Point3f> pts;
    pts.reserve(points.size());
    for (const Point3d& p : points) {
        const double x = std::get<0>(p), y = std::get<1>(p), z = std::get<2>(p);
        // The limit is 1e5 mm, 100 m, on each coordinate. One bad point refuses the whole list,
        // and the points in use stay as they are.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || std::abs(x) > 1e5 || std::abs(y) > 1e5 ||
            std::abs(z) > 1e5) {
            logger()->error("setMeasurementValues: a point is not finite or out of range");
            return kCalibFailed;
        }
        pts.emplace_back(float(x), float(y), float(z));
    }
    // Changes a copy and publishes that, so a calibration already running on the old setup keeps
    // consistent board points to its end.
    auto s = std::make_shared<CalibrationSetup>(*old);
    s->boardPoints = std::move(pts);
    s->measured = true;
    m_impl->publish(std::move(s));
    return kCalibOk;
}

CalibrationErrorCode CameraCalibration::CalibrateCameraLR(std::string name, int imageCount, int pixelSize,
                                                          float& error, int& validCount, ProgressFunction* progress,
                                                          std::string prefix, std::vector<int>*)
{
    using namespace camcal;
    return guarded("CalibrateCameraLR", [&]() -> CalibrationErrorCode {
        // Held for the whole run, so a setWorkDir or setMeasurementValues call in the meantime
        // does not affect this calibration.
        const auto setup = m_impl->setup();
        if (!setup)
            return kCalibNotConfigured;
        if (!prefixUsable(prefix))
            return kCalibFailed;
        validCount = 0;
        if (imageCount <= 0) {
            logger()->error("calibration {}: no image sets", name);
            return kCalibTooFewImages;
        }
        const CalibrationSetup& s = *setup;
        report(progress, 0);
        const bool wanted[3] = {true, true, false};
        // Uses the sets 0 to imageCount - 1. Detection takes the first half of the progress range
        // and the solver the rest.
        const auto sets = detectSets(s, "image", prefix, 0, imageCount, wanted, progress, 0, 50);
        CalibrationParams p = baseParams(s, pixelSize);
        const StereoResult r = solveLeftRight(s, sets, pixelSize, p, progress, name);
        // Handed out before the result is tested, so the caller learns how many pairs were usable
        // even when there were too few.
        validCount = r.valid;
        if (r.code != kCalibOk)
            return r.code;
        // Set once the solve has succeeded, so it holds the stereo error even if writing the
        // result then fails.
        error = float(r.rms);
        const CalibrationErrorCode w = writeResult(s, p, name);
        report(progress, 100);
        return w;
    });
}

CalibrationErrorCode CameraCalibration::CalibrateCameraLRC(const std::string& name, int imageCount, int pixelSize,
                                                           float& errorLR, float& errorLC, int& validCountLR,
                                                           int& validCountLC, ProgressFunction* progress,
                                                           std::string prefix, std::vector<int>*, std::vector<int>*)
{
    using namespace camcal;
    return guarded("CalibrateCameraLRC", [&]() -> CalibrationErrorCode {
        const auto setup = m_impl->setup();
        if (!setup)
            return kCalibNotConfigured;
        if (!prefixUsable(prefix))
            return kCalibFailed;
        validCountLR = 0;
        validCountLC = 0;
        if (imageCount <= 0) {
            logger()->error("calibration {}: no image sets", name);
            return kCalibTooFewImages;
        }
        const CalibrationSetup& s = *setup;
        report(progress, 0);
        const bool wanted[3] = {true, true, true};
        const auto sets = detectSets(s, "image", prefix, 0, imageCount, wanted, progress, 0, 50);
        CalibrationParams p = baseParams(s, pixelSize);
        const StereoResult lr = solveLeftRight(s, sets, pixelSize, p, progress, name);
        validCountLR = lr.valid;
        if (lr.code != kCalibOk)
            return lr.code;
        // Must follow the left/right solve, since it takes the left camera just stored in p as
        // fixed.
        const StereoResult lc = solveLeftColour(s, sets, p, progress, name);
        validCountLC = lc.valid;
        // A failed colour solve ends the whole run: the good left/right result is not written and
        // both error outputs stay untouched.
        if (lc.code != kCalibOk)
            return lc.code;
        errorLR = float(lr.rms);
        errorLC = float(lc.rms);
        const CalibrationErrorCode w = writeResult(s, p, name);
        report(progress, 100);
        return w;
    });
}

CalibrationErrorCode CameraCalibration::CalibrateCameraLCFixedLeft(std::string name, int imageCount, int,
                                                                   float& errorLC, int& validCountLC,
                                                                   ProgressFunction* progress, std::string prefix,
                                                                   std::vector<int>*)
{
    using namespace camcal;
    return guarded("CalibrateCameraLCFixedLeft", [&]() -> CalibrationErrorCode {
        const auto setup = m_impl->setup();
        if (!setup)
            return kCalibNotConfigured;
        if (!prefixUsable(prefix))
            return kCalibFailed;
        validCountLC = 0;
        const CalibrationSetup& s = *setup;
        // The left camera is taken over and not solved, so nominal values will not do here, unlike
        // in the other two calibrations.
        if (!s.working) {
            logger()->error("calibration {}: the left camera is fixed but there are no working parameters ({})", name,
                            s.workingError);
            return kCalibNoWorkingParams;
        }
        if (imageCount <= 0) {
            logger()->error("calibration {}: no image sets", name);
            return kCalibTooFewImages;
        }
        report(progress, 0);
        // The right frames are neither needed nor loaded; the right camera in the result is that
        // of the working set.
        const bool wanted[3] = {true, false, true};
        const auto sets = detectSets(s, "image", prefix, 0, imageCount, wanted, progress, 0, 60);
        // Starts from the complete working set, so the result differs from it in the colour part
        // and the time alone.
        CalibrationParams p = *s.working;
        const StereoResult lc = solveLeftColour(s, sets, p, progress, name);
        validCountLC = lc.valid;
        if (lc.code != kCalibOk)
            return lc.code;
        errorLC = float(lc.rms);
        const CalibrationErrorCode w = writeResult(s, p, name);
        report(progress, 100);
        return w;
    });
}

CalibrationErrorCode CameraCalibration::CalibrationCheck(int imageCount, float& alignErrorLR, float& maxErrorLR,
                                                         float& alignErrorLC, float& maxErrorLC, std::string prefix,
                                                         bool withColour)
{
    using namespace camcal;
    return guarded("CalibrationCheck", [&]() -> CalibrationErrorCode {
        if (!prefixUsable(prefix))
            return kCalibFailed;
        // Checks the sets 0 to imageCount - 1. The setup is passed as a shared pointer that lives
        // until runCheck returns.
        return runCheck(m_impl->setup(), 0, imageCount, alignErrorLR, maxErrorLR, alignErrorLC, maxErrorLC, prefix,
                        withColour);
    });
}

CalibrationErrorCode CameraCalibration::CalibrationCheckByIndex(int imageIndex, float& alignErrorLR,
                                                                float& maxErrorLR, float& alignErrorLC,
                                                                float& maxErrorLC, std::string prefix,
                                                                bool withColour, float, float)
{
    using namespace camcal;
    return guarded("CalibrationCheckByIndex", [&]() -> CalibrationErrorCode {
        // A negative index is refused here; whether the set exists shows when its frames are read.
        if (!prefixUsable(prefix) || imageIndex < 0)
            return kCalibFailed;
        // A count of 1 starting at imageIndex checks that set alone, so a board that is not found
        // gives kCalibFailed rather than kCalibTooFewImages.
        return runCheck(m_impl->setup(), imageIndex, 1, alignErrorLR, maxErrorLR, alignErrorLC, maxErrorLC, prefix,
                        withColour);
    });
}

} // namespace Calibration
} // namespace KX
