/*
 * Turns a small JSON file into the pose, visibility and blur of a simulated hand, and reads it
 * again when its time or size changes. Control runs from poll through stampNow to read and parse,
 * and stops early while the stamp is the same. Results are built in locals, so the caller's hand
 * is written only once a whole text has passed. The look state (m_nextCheck, m_looked, m_stamp) is
 * touched only with the mutex held, while parse is static and needs no object.
 */
#include "CalibHandFile.h"

#include "KxLog.h"

#include "json_members.h"
#include "jsonxx.h"

#include <cmath>
#include <exception>
#include <fstream>
#include <system_error>

namespace kx {
namespace detail {

namespace {

using jsonxx::json_variant;

// Sixteen finite numbers, row by row, of a rigid transform's form (last
// row 0 0 0 1).
bool readMatrix(const json_variant& list, DIZ::Matrix4x4& out, std::string& why)
{
    if (!list.is_array() || list.size() != 16) {
        why = "\"pose\" is neither \"qr\" nor 16 numbers";
        return false;
    }
    DIZ::Matrix4x4 m = DIZ::Matrix4x4::Identity();
    for (std::size_t i = 0; i < 16; ++i) {
        // The type is tested before the value is fetched, and infinities and NaN stop here, before
        // they can reach the rendering.
        if (!list[i].is_number() || !std::isfinite(list[i].get_float())) {
            why = "\"pose\" holds a value that is no finite number";
            return false;
        }
        // Row is i / 4 and column i % 4: the eighth number, i = 7, lands in row 1, column 3, the y
        // part of the translation.
        m(static_cast<int>(i / 4), static_cast<int>(i % 4)) = list[i].get_float();
    }
    if (m(3, 0) != 0.0 || m(3, 1) != 0.0 || m(3, 2) != 0.0 || m(3, 3) != 1.0) {
        why = "the last row of \"pose\" is not 0 0 0 1";
        return false;
    }
    out = m;
    return true;
}

} // namespace

CalibHandFile::CalibHandFile(std::string path, std::string serial)
    : m_path(std::move(path)), m_serial(std::move(serial))
{
}

// The error_code overloads report instead of throwing. A file that vanishes between two of these
// calls gives the same empty stamp as one that was never there; so does a folder.
CalibHandFile::Stamp CalibHandFile::stampNow() const
{
    Stamp stamp;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::u8path(m_path);
    if (!std::filesystem::is_regular_file(path, ec)) {
        return stamp;
    }
    stamp.modified = std::filesystem::last_write_time(path, ec);
    if (ec) {
        return Stamp();
    }
    stamp.size = std::filesystem::file_size(path, ec);
    if (ec) {
        return Stamp();
    }
    stamp.exists = true;
    return stamp;
}

bool CalibHandFile::poll(Clock::time_point now, const QrPose& qrPose, CalibHand& hand)
{
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    // m_looked lets the first call look whatever the clock says. After a look at 1000 ms, a call
    // at 1099 ms returns here and one at 1100 ms looks again.
    if (!lock.owns_lock() || (m_looked && now < m_nextCheck)) {
        return false;
    }
    m_nextCheck = now + kCheckInterval;
    const Stamp stamp = stampNow();
    if (m_looked && stamp == m_stamp) {
        return false;
    }
    m_looked = true;
    // Kept before the file is read, so a bad or missing file is warned about once and not at each
    // look. A later change of time or size still shows as a new stamp.
    m_stamp = stamp;
    std::string why;
    if (!stamp.exists) {
        why = "there is no such file";
    } else if (stamp.size > kMostBytes) {
        why = "it is larger than " + std::to_string(kMostBytes) + " bytes";
    } else if (read(qrPose, hand, why)) {
        logInfo("device {}: the hand file {} holds the board {}, blur {}", m_serial, m_path,
                hand.inView ? "in view" : "out of view", hand.blurSigma);
        return true;
    }
    logWarn("device {}: the hand file {} is ignored, the hand stays as it was: {}", m_serial, m_path, why);
    return false;
}

bool CalibHandFile::read(const QrPose& qrPose, CalibHand& hand, std::string& why) const
{
    std::ifstream in(std::filesystem::u8path(m_path), std::ios::binary);
    if (!in) {
        why = "it cannot be opened";
        return false;
    }
    // One byte more than a hand file may hold tells a file that grew.
    std::string text(static_cast<std::size_t>(kMostBytes) + 1, '\0');
    // A file shorter than the buffer sets the stream's fail state, which is expected: gcount tells
    // how many bytes came, say 200, and the text is cut to that.
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMostBytes) {
        why = "it is larger than " + std::to_string(kMostBytes) + " bytes";
        return false;
    }
    return parse(text, qrPose, hand, why);
}

bool CalibHandFile::parse(const std::string& text, const QrPose& qrPose, CalibHand& out, std::string& why)
{
    why.clear();
    CalibHand hand;
    try {
        const json_variant root = json_variant::from_text(text);
        if (!root.is_object()) {
            why = "the hand is not a JSON object";
            return false;
        }
        // The default for a text without "inView". Out of view, "pose" and "distance" are not
        // looked at and the pose stays the identity.
        hand.inView = true;
        if (!jsonxx::readBool(root, "inView", hand.inView, why) ||
            !jsonxx::readNumber(root, "blur", 0.0, 50.0, hand.blurSigma, why)) {
            return false;
        }
        const json_variant* pose = jsonxx::member(root, "pose");
        if (hand.inView) {
            if (!pose) {
                why = "a board in view needs its \"pose\"";
                return false;
            }
            if (pose->is_string()) {
                if (pose->get_string() != "qr") {
                    why = "\"pose\" is neither \"qr\" nor 16 numbers";
                    return false;
                }
                double distance = kQrDistance;
                if (!jsonxx::readNumber(root, "distance", kQrDistanceMin, kQrDistanceMax, distance, why)) {
                    return false;
                }
                // Calling an empty std::function would throw, so this case gets a reason of its
                // own.
                if (!qrPose) {
                    why = "the QR reading pose is not known";
                    return false;
                }
                hand.boardToLeft = qrPose(distance);
            } else if (!readMatrix(*pose, hand.boardToLeft, why)) {
                return false;
            }
        }
    } catch (const std::exception& e) {
        // A throw from the JSON reader or from qrPose ends here as a reason and does not reach the
        // rendering stream.
        why = std::string("the hand does not read: ") + e.what();
        return false;
    }
    out = hand;
    return true;
}

} // namespace detail
} // namespace kx
