/*
 * Turns sensor orientation codes into exact rotation matrices and rewrites stored frame folders
 * through a converter installed at run time. The two halves share no state: a matrix depends on
 * its code alone, while a conversion uses the one process-wide converter kept behind a mutex. A
 * converter therefore has to be installed before the first conversion, which otherwise returns
 * false.
 */
#include "FrameFileConversion.h"

#include "LogRecord.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace AS {

namespace {

// A function-local static is built on first use, so even another source file's static initialiser
// can install a converter.
std::mutex& converterMutex()
{
    static std::mutex mutex;
    return mutex;
}

FrameFileConversion::FolderConverter& installedConverter()
{
    static FrameFileConversion::FolderConverter converter;
    return converter;
}

} // namespace

DIZ::Matrix4x4 FrameFileConversion::SensorRotateMatrix(int rotation)
{
    if (rotation == 4 || rotation == 5) {
        // The series that hold the sensor upside down: the depth camera's
        // axes (y down, z forward) into the scan's (y up, the sensor looking
        // along -z), as their point frames are turned; 5 also swaps x and y.
        DIZ::Matrix4x4 m = DIZ::Matrix4x4::Identity();
        // Code 4 takes (x, y, z) to (-x, y, -z) and code 5 to (-y, -x, -z); both have determinant
        // +1, so neither mirrors the points.
        if (rotation == 4) {
            m(0, 0) = -1.0;
        } else {
            m(0, 0) = 0.0;
            m(0, 1) = -1.0;
            m(1, 0) = -1.0;
            m(1, 1) = 0.0;
        }
        m(2, 2) = -1.0;
        return m;
    }
    // cos and sin of k x 90 degrees, exact.
    static const int cosines[4] = {1, 0, -1, 0};
    static const int sines[4] = {0, 1, 0, -1};
    // Checked before the tables are indexed, since they have four entries and codes such as -1 or
    // 6 can arrive.
    if (rotation < 1 || rotation > 3) {
        return DIZ::Matrix4x4::Identity();
    }
    const double c = cosines[rotation];
    const double s = sines[rotation];
    const double values[16] = {c, -s, 0, 0, //
                               s, c, 0, 0,  //
                               0, 0, 1, 0,  //
                               0, 0, 0, 1};
    return DIZ::Matrix4x4(values);
}

bool FrameFileConversion::ConvertFrameFilesBySensorRotateType(const std::string& folder, int oldRotation,
                                                              int newRotation)
{
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(std::filesystem::u8path(folder), error)) {
        NL_WARN << "Frame folder '" << folder << "' not found; no frame converted";
        return false;
    }
    // Copied under the lock but called after its release, so a long conversion does not hold up
    // SetFrameFolderConverter, and a converter that calls it does not deadlock.
    FolderConverter converter;
    {
        std::lock_guard<std::mutex> lock(converterMutex());
        converter = installedConverter();
    }
    if (!converter) {
        NL_WARN << "No frame file converter installed; frames in '" << folder << "' keep rotation " << oldRotation;
        return false;
    }
    try {
        return converter(folder, oldRotation, newRotation);
    } catch (const std::exception& e) {
        NL_ERROR << "Converting the frame files in '" << folder << "' failed: " << e.what();
    } catch (...) {
        NL_ERROR << "Converting the frame files in '" << folder << "' failed";
    }
    return false;
}

void FrameFileConversion::SetFrameFolderConverter(FolderConverter converter)
{
    std::lock_guard<std::mutex> lock(converterMutex());
    installedConverter() = std::move(converter);
}

} // namespace AS
