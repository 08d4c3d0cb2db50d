/*
 * Builds a throwaway folder on disk that calibration code can open like a real one, and deletes it
 * when the object goes out of scope. The constructor writes the configuration and, unless told not
 * to, the parameters from testParams(); tests then add frames through writeFrame() and hand path()
 * to the code under test. The object must therefore outlive every use of its path.
 */
#pragma once

// Test support: a scanner work folder A with config/calibration.json (the
// standard board, 1600 x 1200 frames) and working parameters in
// A/currentparam made from the test cameras of BoardRenderForTest.h.

#include "BoardRenderForTest.h"
#include "CalibrationParams.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace calibtest {

inline KX::Calibration::CalibrationParams testParams()
{
    // The matrices are cloned so that the result shares no storage with the cameras. rectify()
    // comes last because it works from the size, intrinsics and stereo pose set before it.
    KX::Calibration::CalibrationParams p;
    p.irSize = leftCamera().size;
    p.K1 = cv::Mat(leftCamera().K).clone();
    p.D1 = leftCamera().D.clone();
    p.K2 = cv::Mat(rightCamera().K).clone();
    p.D2 = rightCamera().D.clone();
    p.R = cv::Mat(stereoR()).clone();
    p.T = cv::Mat(stereoT()).clone();
    p.rectify();
    return p;
}

class WorkFolder
{
public:
    explicit WorkFolder(const KX::Calibration::BoardDescription& board = {}, bool withParams = true)
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "nlcalib-XXXXXX").string();
        // mkdtemp() replaces the six X characters in place and creates the directory, so every
        // instance gets a folder of its own.
        if (!mkdtemp(tmpl.data()))
            std::abort();
        m_path = tmpl;
        std::filesystem::create_directories(m_path + "/config");
        std::ofstream json(m_path + "/config/calibration.json");
        json << "{\n  \"frameWidth\": 1600,\n  \"frameHeight\": 1200,\n"
             << "  \"optics\": {\"focalLength\": 1500.0, \"baseline\": 60.0},\n"
             << "  \"board\": " << KX::Calibration::boardDescriptionJson(board) << "\n}\n";
        json.close();
        if (withParams) {
            std::string why;
            if (!testParams().save(m_path + "/currentparam", &why))
                std::abort();
        }
    }
    ~WorkFolder()
    {
        // With an error code, remove_all() reports a failed removal without throwing, which in a
        // destructor would end the process.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // A copy would hold the same path, and whichever object died first would delete the folder
    // under the other.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& path() const { return m_path; }

    // Writes a headerless frame (1 byte per pixel for grey images).
    void writeFrame(const std::string& relative, const cv::Mat& image) const
    {
        const std::string file = m_path + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream out(file, std::ios::binary);
        // The single write below needs the pixels in one unbroken run; clone() closes the gaps
        // between rows that a view into a larger image has.
        const cv::Mat c = image.isContinuous() ? image : image.clone();
        out.write(reinterpret_cast<const char*>(c.data), std::streamsize(c.total() * c.elemSize()));
    }

private:
    std::string m_path;
};

} // namespace calibtest
