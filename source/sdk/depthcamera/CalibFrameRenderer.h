#pragma once

#include "DeviceDescription.h"
#include "SimFrame.h"

#include "Matrix4x4.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {
struct CalibPoseTarget;
}

namespace kx {
namespace detail {

// Where the calibration board is at one moment, as the user's hand holds
// the scanner (kx::sim::setCalibrationHand): its pose (board -> raw left
// camera, mm) or not seen at all, and the blur of the shaking hand
// (Gaussian sigma in pixels).
struct CalibHand
{
    bool inView = false;
    DIZ::Matrix4x4 boardToLeft = DIZ::Matrix4x4::Identity();
    double blurSigma = 0.0;
};

// Makes the frames of a scanner in calibration mode (internal): the
// simulated calibration board seen through the scanner's raw cameras, as
// the calibration capture generator draws it (sim::CalibSetRenderer). The
// optics are those of the laser scanner of model code 0L1 at the size the
// description's "calibration" member gives (with "optics": "scanner" the
// scanner's own scan optics at that size instead), drifted as it says; the
// scanner's files describe them without the drift. The images are the raw
// cameras' own, unturned (the frame check of that series turns the left
// image itself).
//
// One infrared and one colour frame may be made at a time (one per stream).
class CalibFrameRenderer
{
public:
    // Sub-frame index of the plain pair among a set's extra frames; the
    // laser frames carry their direction (0, 1, 2).
    static constexpr std::int8_t kPlainPairIndex = 15;

    ~CalibFrameRenderer();

    // Null with the reason for a description without calibration mode.
    static std::shared_ptr<CalibFrameRenderer> create(const DeviceDescription& description, std::string& why);
    // The parameter files the scanner keeps, by device path
    // ("/data/camparam/Pl.bin", "/data/camparam/camparamLR/P.bin", ...): its
    // optics without the drift. Empty with the reason for a description
    // without calibration mode or one seen through its own optics (it keeps
    // the files of its scanning).
    static std::map<std::string, std::vector<std::uint8_t>> deviceFiles(const DeviceDescription& description,
                                                                          std::string& why);

    // Fills an infrared frame (format 4 at the calibration size, or at any
    // size when the scanner is seen through its own optics) with the
    // board pair of the moment (plane 1 left, plane 2 right) and gives it
    // the set's other frames as companions: the laser frames of directions
    // 0, 1, 2 (all planes lit) and the plain pair, each an infrared frame
    // with its sub-frame index and the main frame's information otherwise.
    // withColour: the colour camera's frame of the moment too, as the
    // frame's paired colour frame, at the frame's size. A frame of another
    // size is left as it is.
    void renderInfrared(SimFrame& frame, const CalibHand& hand, double timestampMs, bool withColour);
    // Fills a colour frame of the calibration size: the colour image of the
    // latest set, or, before any set had one, the colour camera's view of
    // the moment. The colour stream thus costs next to nothing while the
    // infrared stream renders the sets; the pairs come from the sets.
    void renderColour(SimFrame& frame, const CalibHand& hand, double timestampMs);
    // Fills a colour frame of any size with the colour picture of the latest
    // set, scaled to the frame (dark before any): the colour stream of a
    // scanner seen through its own optics while its calibration sets run.
    void repeatLatestColour(SimFrame& frame);

    // Board -> raw left camera for reading the board's QR code through the
    // colour camera the frames are rendered with, distance mm from it (at
    // the size of the latest infrared set).
    DIZ::Matrix4x4 qrBoardPose(double distance) const;
    // Board -> raw left camera at the pose a calibration step asks for, as
    // the frames are rendered (the left camera does not drift).
    DIZ::Matrix4x4 stepBoardPose(const ::sim::CalibPoseTarget& step) const;

private:
    struct Impl;
    explicit CalibFrameRenderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace detail
} // namespace kx
