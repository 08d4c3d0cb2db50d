#pragma once

#include "CalibFrameRenderer.h"

#include "Matrix4x4.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace kx {
namespace detail {

// The hand file of a scanner in calibration mode (internal): a small JSON
// file the description names (member "calibration", "handFile") through
// which a test outside the process moves the hand that holds the scanner
// at the board (data/devices/README.md, "The hand file"). The scanner's
// streams look at it while they render: the hand it gives is taken when
// the file changed and reads; a file that does not read is logged once and
// the hand stays as it was.
class CalibHandFile
{
public:
    using Clock = std::chrono::steady_clock;
    // How often the file is looked at, at most.
    static constexpr std::chrono::milliseconds kCheckInterval{100};
    // A file larger than this is not a hand file.
    static constexpr std::uintmax_t kMostBytes = 64 * 1024;
    // Distances of the QR reading pose, mm.
    static constexpr double kQrDistance = 250.0;
    static constexpr double kQrDistanceMin = 50.0;
    static constexpr double kQrDistanceMax = 2000.0;
    // The board pose for reading its QR code at a distance (mm).
    using QrPose = std::function<DIZ::Matrix4x4(double distance)>;

    // path absolute; serial names the scanner in the log.
    CalibHandFile(std::string path, std::string serial);

    // Looks at the file when the last look is kCheckInterval ago and no
    // other stream is looking at it now (never waits for one): true with
    // the hand the file says when it changed since the last look and
    // reads. A file that is missing or does not read changes nothing.
    bool poll(Clock::time_point now, const QrPose& qrPose, CalibHand& hand);

    // A hand file's text: {"inView": bool (default true), "pose": "qr" or
    // 16 numbers (board -> raw left camera, mm, row by row, the last row
    // 0 0 0 1; needed in view), "distance": mm of the "qr" pose (default
    // 250), "blur": sigma in pixels 0 to 50 (default 0)}. False with the
    // reason.
    static bool parse(const std::string& text, const QrPose& qrPose, CalibHand& out, std::string& why);

private:
    // What tells a change of the file without reading it.
    struct Stamp
    {
        bool exists = false;
        std::filesystem::file_time_type modified{};
        std::uintmax_t size = 0;
        bool operator==(const Stamp& other) const
        {
            return exists == other.exists && modified == other.modified && size == other.size;
        }
    };
    Stamp stampNow() const;
    bool read(const QrPose& qrPose, CalibHand& hand, std::string& why) const;

    const std::string m_path;
    const std::string m_serial;
    std::mutex m_mutex;  // one stream looks at a time (try_lock only)
    Clock::time_point m_nextCheck{};
    bool m_looked = false;
    Stamp m_stamp;
};

} // namespace detail
} // namespace kx
