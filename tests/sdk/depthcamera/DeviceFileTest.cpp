// The device's files and its IMU records.

#include "KxTestSupport.h"

#include <chrono>
#include <thread>

using namespace kxtest;

TEST_F(KxTest, DeviceFilesRoundTrip)
{
    addDevice();
    auto camera = connect();
    std::string data(3000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The value wraps at 256, so byte 37 is 259 - 256 = 3. As 7 is odd, all 256 byte values
        // occur, zero and line feed among them, and treating the data as text would damage it.
        data[i] = static_cast<char>(i * 7);
    }
    ASSERT_EQ(camera->writeDeviceFile({kKey, "/data/camparam/user/calib.bin", ""}, data.data(),
                                      static_cast<std::int32_t>(data.size())),
              kx::ErrorCode::Ok);

    std::vector<char> buffer(data.size());
    // The length holds the room on the way in and the size of the file on the way out.
    std::int32_t length = static_cast<std::int32_t>(buffer.size());
    ASSERT_EQ(camera->deviceFileCommand({kKey, "/data/camparam/user/calib.bin", ""}, buffer.data(), &length),
              kx::ErrorCode::Ok);
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(length)), data);

    // A copy to a local file; the local name may hold any character.
    const std::string local = m_dir.fileStd("copy|of calib.bin");
    std::int32_t written = 0;
    ASSERT_EQ(camera->deviceFileCommand({kKey, "/data/camparam/user/calib.bin", local}, nullptr, &written),
              kx::ErrorCode::Ok);
    // With a local path no buffer is needed, and the length then reports the bytes copied.
    EXPECT_EQ(written, static_cast<std::int32_t>(data.size()));
    EXPECT_EQ(nltest::readAll(QString::fromStdString(local)).toStdString(), data);
    // A local folder that does not exist leaves nothing behind.
    EXPECT_EQ(camera->deviceFileCommand({kKey, "/data/camparam/user/calib.bin", m_dir.fileStd("no/such.bin")},
                                        nullptr, &written),
              kx::ErrorCode::IoError);

    // Too small a buffer: told the size, buffer untouched.
    std::vector<char> small(10, 'z');
    length = static_cast<std::int32_t>(small.size());
    EXPECT_EQ(camera->deviceFileCommand({kKey, "/data/camparam/user/calib.bin", ""}, small.data(), &length),
              kx::ErrorCode::BufferTooSmall);
    EXPECT_EQ(length, static_cast<std::int32_t>(data.size()));
    EXPECT_EQ(std::string(small.data(), small.size()), std::string(10, 'z'));

    length = static_cast<std::int32_t>(buffer.size());
    EXPECT_EQ(camera->deviceFileCommand({kKey, "/data/none.bin", ""}, buffer.data(), &length),
              kx::ErrorCode::NotFound);
    // The key in the command is checked by itself: the camera is connected with the right one, and
    // the wrong one here is still refused.
    EXPECT_EQ(camera->deviceFileCommand({"fedcba9876543210", "/data/camparam/user/calib.bin", ""}, buffer.data(),
                                        &length),
              kx::ErrorCode::AccessDenied);
    EXPECT_EQ(camera->writeDeviceFile({"", "/data/x.bin", ""}, "a", 1), kx::ErrorCode::AccessDenied);

    // A path must lie below /data and name a file, without empty, "." or ".." parts, backslashes
    // or control characters. Reading and writing must refuse the same paths.
    for (const char* bad : {"/etc/passwd", "/data/../etc/passwd", "/data/a//b", "data/x", "/data/a\\b", "/data/",
                            "/data/./x", "/data/x\n"}) {
        EXPECT_EQ(camera->writeDeviceFile({kKey, bad, ""}, "a", 1), kx::ErrorCode::InvalidArgument) << bad;
        length = static_cast<std::int32_t>(buffer.size());
        EXPECT_EQ(camera->deviceFileCommand({kKey, bad, ""}, buffer.data(), &length), kx::ErrorCode::InvalidArgument)
            << bad;
    }
    // No data for a size of 4, and then a negative size: both are refused before there is anything
    // to store.
    EXPECT_EQ(camera->writeDeviceFile({kKey, "/data/x.bin", ""}, nullptr, 4), kx::ErrorCode::InvalidArgument);
    EXPECT_EQ(camera->writeDeviceFile({kKey, "/data/x.bin", ""}, "a", -1), kx::ErrorCode::InvalidArgument);
}

TEST_F(KxTest, ImuCalibrationAndItsDateAreKept)
{
    addDevice();
    auto camera = connect();
    std::int32_t state = -1;
    // The progress may be left out by passing null. A state of 0 means not calibrated, and 1 means
    // done.
    ASSERT_EQ(camera->getIMUCalibrationState(2, &state, nullptr), kx::ErrorCode::Ok);
    EXPECT_EQ(state, 0);
    ASSERT_EQ(camera->startIMUCalibration(2), kx::ErrorCode::Ok);
    std::int32_t progress = -1;
    // The time limit keeps a calibration that never ends from hanging the test; the check of state
    // after the loop then fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (state != 1 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(camera->getIMUCalibrationState(2, &state, &progress), kx::ErrorCode::Ok);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(state, 1);
    EXPECT_EQ(progress, 100);
    // Each plane has its own state: plane 2 is done while plane 0 is still at 0.
    ASSERT_EQ(camera->getIMUCalibrationState(0, &state, nullptr), kx::ErrorCode::Ok);
    EXPECT_EQ(state, 0);
    // The planes are 0, 1 and 2, so 3 is the first number out of range.
    EXPECT_EQ(camera->startIMUCalibration(3), kx::ErrorCode::InvalidArgument);
    // Stopping is allowed even though the calibration has already finished.
    EXPECT_EQ(camera->stopIMUCalibration(), kx::ErrorCode::Ok);

    // Room for the 10 digits of the date and a zero.
    char date[11] = {};
    EXPECT_EQ(camera->getIMUCalibrationDate(date, sizeof(date)), kx::ErrorCode::NotFound);
    // The date must have exactly 10 digits; this text has 9 and the next has 11.
    EXPECT_EQ(camera->setIMUCalibrationDate("999999999"), kx::ErrorCode::InvalidArgument);
    EXPECT_EQ(camera->setIMUCalibrationDate("17000000001"), kx::ErrorCode::InvalidArgument);
    ASSERT_EQ(camera->setIMUCalibrationDate("1700000000"), kx::ErrorCode::Ok);
    // A size of 10 would hold the digits but not the zero, so the call refuses instead of cutting
    // the date.
    EXPECT_EQ(camera->getIMUCalibrationDate(date, 10), kx::ErrorCode::BufferTooSmall);
    ASSERT_EQ(camera->getIMUCalibrationDate(date, sizeof(date)), kx::ErrorCode::Ok);
    EXPECT_STREQ(date, "1700000000");

    // The device keeps both in its IMU record.
    std::vector<char> buffer(1024);
    std::int32_t length = static_cast<std::int32_t>(buffer.size());
    ASSERT_EQ(camera->deviceFileCommand({kKey, "/data/imu/imuCalibration.json", ""}, buffer.data(), &length),
              kx::ErrorCode::Ok);
    const std::string record(buffer.data(), static_cast<std::size_t>(length));
    // Plane 2 is the third entry, so only that one is 1.
    EXPECT_NE(record.find("\"planes\": [0, 0, 1]"), std::string::npos) << record;
    EXPECT_NE(record.find("1700000000"), std::string::npos) << record;
}

TEST_F(KxTest, DeviceWithoutGyroRefusesImuCalibration)
{
    DeviceText device;
    device.gyro = false;
    addDevice(device);
    auto camera = connect();
    // Without a gyro, both calibrating and storing a date are refused, though the arguments are
    // valid.
    EXPECT_EQ(camera->startIMUCalibration(0), kx::ErrorCode::NotSupported);
    EXPECT_EQ(camera->setIMUCalibrationDate("1700000000"), kx::ErrorCode::NotSupported);
}
