#pragma once

// A run model on the recording calibration manager, with a temporary work
// folder and a recording device side, and the images and plans the tests
// feed it.

#include "FakeCalibrationMgr.h"

#include "CalibrationScannerModel.h"
#include "TestSupport.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace calibtest {

// Serials: the laser scanner (model code "0L1", calibration device type 16),
// an ordinary scanner ("0A3", type 0) and the companion scanner ("0M1",
// type 10 near, 11 far).
inline const std::string kLaserSerial = "NS1234567890A0L11";
inline const std::string kPlainSerial = "NS1234567890A0A31";
inline const std::string kCompanionSerial = "NS1234567890A0M11";

// One step of a plan.
inline nl::CalibMarkConfig markConfig(int index, int step, bool check = false)
{
    nl::CalibMarkConfig config;
    config.name = "step" + std::to_string(index);
    config.index = index;
    config.step = step;
    config.check = check;
    config.gain = 2;
    config.exposure = 3000;
    return config;
}

// A plan of the given indexes, each its own step (step value = index)
// unless steps gives them.
inline nl::CalibStepPlan makePlan(std::initializer_list<int> indexes, std::vector<int> steps = {},
                                  std::vector<int> checked = {})
{
    nl::CalibStepPlan plan;
    std::size_t i = 0;
    for (int index : indexes) {
        const int step = i < steps.size() ? steps[i] : index;
        bool check = false;
        for (int c : checked)
            check = check || c == index;
        plan[index] = markConfig(index, step, check);
        ++i;
    }
    return plan;
}

// An 8-bit indexed grey image whose pixels follow seed (a diagonal ramp;
// sharp gives a fine checker pattern on top, which the sharpness measure
// ranks above the plain ramp).
inline QImage greyImage(int width, int height, int seed, bool sharp = false)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.push_back(qRgb(i, i, i));
    image.setColorTable(table);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // A smooth ramp (no wrap inside the image) offset by the seed.
            int value = (seed * 7) % 100 + (x + y) % 100;
            if (sharp && ((x / 2 + y / 2) % 2) == 0)
                value += 60;
            row[x] = static_cast<uchar>(value);
        }
    }
    return image;
}

// A 24-bit RGB image in the same way (red = the grey value, green and blue
// differing so that byte order shows).
inline QImage colourImage(int width, int height, int seed, bool sharp = false)
{
    const QImage grey = greyImage(width, height, seed, sharp);
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const uchar* source = grey.constScanLine(y);
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = source[x];
            row[3 * x + 1] = static_cast<uchar>(source[x] / 2);
            row[3 * x + 2] = static_cast<uchar>(255 - source[x]);
        }
    }
    return image;
}

// The raw bytes a frame file of the image holds: one byte per pixel for an
// 8-bit image, the first byte of each pixel for a 24-bit one (grey), or
// three bytes per pixel (colour).
inline QByteArray rawBytes(const QImage& image, bool colour)
{
    QByteArray bytes;
    const bool eightBit = image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Grayscale8;
    const QImage rgb = eightBit ? image : image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = eightBit ? image.constScanLine(y) : rgb.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (eightBit) {
                bytes.append(static_cast<char>(row[x]));
            } else if (colour) {
                bytes.append(reinterpret_cast<const char*>(row + 3 * x), 3);
            } else {
                bytes.append(static_cast<char>(row[3 * x]));
            }
        }
    }
    return bytes;
}

// A board of n mark points at (x0 + 10 i, y0).
inline std::vector<nl::FrameCheckResult::Vector3> boardPoints(int n, double x0 = 100.0, double y0 = 100.0)
{
    std::vector<nl::FrameCheckResult::Vector3> points;
    for (int i = 0; i < n; ++i)
        points.push_back({x0 + 10.0 * i, y0, 0.0});
    return points;
}

// A passing frame check with the given points.
inline FakeCalibrationMgr::FrameAnswer passing(std::vector<nl::FrameCheckResult::Vector3> points = boardPoints(4))
{
    FakeCalibrationMgr::FrameAnswer answer;
    answer.code = 0;
    answer.reconSuccess = true;
    answer.points = std::move(points);
    answer.value = 1.0f;
    return answer;
}

inline FakeCalibrationMgr::FrameAnswer answerOf(int code, bool reconSuccess,
                                                std::vector<nl::FrameCheckResult::Vector3> points = boardPoints(4))
{
    FakeCalibrationMgr::FrameAnswer answer;
    answer.code = code;
    answer.reconSuccess = reconSuccess;
    answer.points = std::move(points);
    return answer;
}

class ScannerModelTest : public ::testing::Test
{
protected:
    static constexpr int kWidth = 30; // rows of 30 and 90 bytes: padded in a QImage
    static constexpr int kHeight = 20;

    void SetUp() override
    {
        mgr = std::make_shared<FakeCalibrationMgr>();
        mgr->settings.WorkDir = work.pathStd();
        mgr->settings.picNum = 1;
        mgr->plans[1] = makePlan({0, 1, 2});
        mgr->plans[2] = makePlan({0, 1});
        mgr->plans[3] = makePlan({0, 1, 2});
    }
    void TearDown() override { model.reset(); }

    // The model on the fake with the device side set; not initialised.
    CalibrationScannerModel& makeModel()
    {
        model = std::make_unique<CalibrationScannerModel>(nullptr, mgr);
        model->setCalibrationDevice(&device);
        return *model;
    }
    // makeModel (when there is none) and init with the serial.
    bool initModel(const std::string& serial = kLaserSerial, bool nearCamera = true)
    {
        if (!model)
            makeModel();
        model->setNearCamera(nearCamera);
        model->setConnectedSerial(serial);
        return model->init();
    }

    // The per-scanner folder and a file below it.
    QString unitFolder() const { return work.path() + "/" + model->getSerialDir(); }
    QString unitFile(const QString& relative) const { return unitFolder() + "/" + relative; }

    // One image set of the laser scanner: the plain pair (key 4, 24-bit),
    // the laser pairs (keys 1 to 3, 8-bit), and the 8-bit pair and colour
    // image delivered with it. seed tells the sets apart.
    void deliverLaserSet(int seed, int kinds = 4)
    {
        ScanStreamObserver::ImagePairMap map;
        for (int key = 1; key <= kinds; ++key) {
            if (key == 4) {
                map[key] = {colourImage(kWidth, kHeight, seed * 10 + 4).convertToFormat(QImage::Format_RGB888),
                            colourImage(kWidth, kHeight, seed * 10 + 5)};
            } else {
                map[key] = {greyImage(kWidth, kHeight, seed * 10 + key),
                            greyImage(kWidth, kHeight, seed * 10 + key + 5)};
            }
        }
        model->onImageSet(greyImage(kWidth, kHeight, seed * 10 + 7), greyImage(kWidth, kHeight, seed * 10 + 8),
                          colourImage(kWidth, kHeight, seed * 10 + 9), map);
    }
    // One delivery of an ordinary scanner: 24-bit pair and colour.
    void deliverPlainSet(int seed)
    {
        model->onImageSet(colourImage(kWidth, kHeight, seed), colourImage(kWidth, kHeight, seed + 1),
                          colourImage(kWidth, kHeight, seed + 2), {});
    }

    nltest::TempDir work;
    std::shared_ptr<FakeCalibrationMgr> mgr;
    FakeCalibrationDevice device;
    std::unique_ptr<CalibrationScannerModel> model;
};

} // namespace calibtest
