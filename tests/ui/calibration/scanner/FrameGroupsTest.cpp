// Frame groups: how many captures end a pose, and which files a saved pose
// leaves, for ordinary and laser scanners.

#include "ScannerModelFixture.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace calibtest;

namespace {

// A missing or unreadable file gives an empty array, just like an empty file. Compared with image
// bytes it fails the test, but absence has to be checked with QFile::exists.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A pose ends after a fixed number of images, each made of picNum captures. The rows show one
// image for a calibration, three for a check on the ordinary scanner and two for a check on the
// laser scanner.
TEST_F(ScannerModelTest, GroupCountsEndThePose)
{
    struct Case
    {
        const char* name;
        std::string serial;
        int type;
        int picNum;
        std::vector<bool> poseEnded; // after each capture
        std::vector<const char*> files; // below the unit folder
    };
    // The length of poseEnded is also the number of captures delivered. In the last row two images
    // of two captures each end the pose at the fourth. The file lists are samples and not the full
    // contents of the folders.
    const std::vector<Case> cases{
        {"calibration, picNum 3", kPlainSerial, 3, 3, {false, false, true},
         {"image/dataL0.bin", "image/dataR0.bin", "image/data-0.bin"}},
        {"check, picNum 1", kPlainSerial, 1, 1, {false, false, true},
         {"check/dataL0.bin", "check/dataL1.bin", "check/dataL2.bin", "check/data-2.bin"}},
        {"laser check, picNum 1", kLaserSerial, 1, 1, {false, true},
         {"check/dataL1.bin", "check/syncDataL1.bin", "check/syncData-1.bin", "laserPlane/chkD0/dataL1.bin",
          "laserPlane/chkD2/dataR1.bin"}},
        {"laser check, picNum 2", kLaserSerial, 1, 2, {false, false, false, true},
         {"check/dataL1.bin", "laserPlane/chkD1/dataL1.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        mgr->settings.picNum = c.picNum;
        ASSERT_TRUE(initModel(c.serial));
        model->stopBoardReading();
        QSignalSpy ended(model.get(), &CalibrationScannerModel::sigStepEnd);
        model->setCheckType(c.type, true);
        model->resumeFrames();
        for (std::size_t i = 0; i < c.poseEnded.size(); ++i) {
            if (c.serial == kLaserSerial)
                deliverLaserSet(static_cast<int>(i));
            else
                deliverPlainSet(static_cast<int>(i));
            // The count is the total so far, so this works because only the last entry of a row is
            // true.
            EXPECT_EQ(ended.count(), c.poseEnded[i] ? 1 : 0) << "after capture " << i + 1;
        }
        // Whole images so far: 3 captures at picNum 3 give 1, 3 at picNum 1 give 3, and 4 at
        // picNum 2 give 2.
        EXPECT_EQ(model->getImageIndex(), static_cast<int>(c.poseEnded.size()) / c.picNum);
        // Has to come before the file checks, since stored images wait in a queue and may not be
        // on disk yet.
        model->setCheckType(0, false); // writes what is queued
        for (const char* file : c.files)
            EXPECT_TRUE(QFile::exists(unitFile(file))) << file;
        model.reset();
    }
}

// Delivers one set whose images are built from known seeds and follows each image to its file by
// comparing bytes.
TEST_F(ScannerModelTest, LaserCaptureLeavesItsFileLayout)
{
    ASSERT_TRUE(initModel(kLaserSerial));
    model->stopBoardReading();
    QSignalSpy ended(model.get(), &CalibrationScannerModel::sigStepEnd);
    model->setCheckType(3, true);
    model->resumeFrames();

    // The set as deliverLaserSet(3) builds it.
    const int seed = 3;
    const QImage syncLeft = greyImage(kWidth, kHeight, seed * 10 + 7);
    const QImage syncRight = greyImage(kWidth, kHeight, seed * 10 + 8);
    const QImage colour = colourImage(kWidth, kHeight, seed * 10 + 9);
    const QImage plainLeft = colourImage(kWidth, kHeight, seed * 10 + 4);
    deliverLaserSet(seed);
    ASSERT_EQ(ended.count(), 1);
    model->setCheckType(0, false);

    // The pose set: the plain pair (24-bit, first byte), no colour file.
    EXPECT_EQ(bytesOf(unitFile("image/dataL0.bin")), rawBytes(plainLeft, false));
    // The ordinary scanner does write this file; here the colour image belongs to the synchronised
    // set checked next.
    EXPECT_FALSE(QFile::exists(unitFile("image/data-0.bin")));
    // The synchronised set: the delivered 8-bit pair and the colour image.
    EXPECT_EQ(bytesOf(unitFile("image/syncDataL0.bin")), rawBytes(syncLeft, false));
    EXPECT_EQ(bytesOf(unitFile("image/syncDataR0.bin")), rawBytes(syncRight, false));
    EXPECT_EQ(bytesOf(unitFile("image/syncData-0.bin")), rawBytes(colour, true));
    // The laser sets of kinds 1 to 3 in the folders of directions 0 to 2.
    for (int direction = 0; direction < 3; ++direction) {
        const QString folder = QStringLiteral("laserPlane/imgD%1/").arg(direction);
        // Direction d holds the images of kind d + 1. For direction 2 the left image has seed 30 +
        // 3 = 33 and the right one 30 + 8 = 38.
        EXPECT_EQ(bytesOf(unitFile(folder + "dataL0.bin")),
                  rawBytes(greyImage(kWidth, kHeight, seed * 10 + direction + 1), false));
        EXPECT_EQ(bytesOf(unitFile(folder + "dataR0.bin")),
                  rawBytes(greyImage(kWidth, kHeight, seed * 10 + direction + 6), false));
    }
}
