/*
 * Keeps the folder that hand-eye calibration works in, refusing an empty path with kCalibFailed.
 */
#include "CameraCalibration.h"

namespace KX {
namespace Calibration {

CalibrationErrorCode KXTrackerHandeyeCalibration::setWorkDir(const std::string& folder)
{
    if (folder.empty())
        return kCalibFailed;
    m_folder = folder;
    return kCalibOk;
}

} // namespace Calibration
} // namespace KX
