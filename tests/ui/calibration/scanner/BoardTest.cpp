// The board QR data on the recording manager: QR codes in the colour images
// of the laser scanner's image sets, the board code rules, the stored
// "code" file and the end of the board reading.
#include "ScannerModelFixture.h"

#include "CalibrationBoard.h"
#include "CalibrationQR.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <thread>

namespace calibtest {
namespace {

const std::string kBoardCode = "NL01261201000001";
const QString kFormatError = QStringLiteral("未识别到正确的标定板信息，请重新尝试");
const QString kRecorded = QStringLiteral("标定板信息已录入成功");

// The data text of the standard board (17 x 10 squares of 20 mm) printed at
// scale; squaresX other than 17 gives another board's.
std::string boardData(double scale = 1.003, int squaresX = 17)
{
    return wdalgo::calibrationqr::CalibrationQR(squaresX, 10, 20.0f).Encode(scale, scale);
}

// A colour image showing a QR code of text (the QR part of the printed
// board face).
QImage qrColourImage(const std::string& text)
{
    const KX::Calibration::BoardDescription board;
    const double pixelsPerMm = 5.0;
    const auto face = KX::Calibration::renderBoardFace(board, pixelsPerMm, text);
    const auto layout = KX::Calibration::boardFaceLayout(board);
    const QImage grey(face.pixels.data(), face.width, face.height, face.width, QImage::Format_Grayscale8);
    const int left = static_cast<int>((layout.qrLeft - face.originX) * pixelsPerMm) - 10;
    const int top = static_cast<int>((layout.qrTop - face.originY) * pixelsPerMm) - 10;
    const int side = static_cast<int>(layout.qrSide * pixelsPerMm) + 20;
    return grey.copy(left, top, side, side).convertToFormat(QImage::Format_RGB888);
}

class BoardTest : public ScannerModelTest
{
protected:
    void SetUp() override
    {
        ScannerModelTest::SetUp();
        QDir().mkpath(QString::fromStdString(CalibrationScannerModel::calibBackupRoot()));
        QFile::remove(boardFile("code"));
        QFile::remove(boardFile("points"));
    }

    static QString boardFile(const QString& name)
    {
        return QString::fromStdString(CalibrationScannerModel::calibBackupRoot()) + "/" + name;
    }

    // A model (made when there is none) with its board messages recorded,
    // initialised on the laser scanner.
    void readyModel()
    {
        if (!model)
            makeModel();
        QObject::connect(
            model.get(), &CalibrationScannerModel::sigReadingQRInfo, model.get(),
            [this](const QString& message, bool ok) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_messages.push_back({message, ok});
                m_messageTime = std::chrono::steady_clock::now();
            },
            Qt::DirectConnection);
        QObject::connect(
            model.get(), &CalibrationScannerModel::sigFinishReadingQR, model.get(),
            [this] {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_finished;
                m_finishTime = std::chrono::steady_clock::now();
            },
            Qt::DirectConnection);
        ASSERT_TRUE(initModel(kLaserSerial));
        model->resumeFrames();
    }

    // One image set of the laser scanner whose colour image is colour.
    void deliver(const QImage& colour)
    {
        ScanStreamObserver::ImagePairMap map;
        for (int key = 1; key <= 4; ++key)
            map[key] = {greyImage(kWidth, kHeight, key), greyImage(kWidth, kHeight, key + 5)};
        model->onImageSet(greyImage(kWidth, kHeight, 7), greyImage(kWidth, kHeight, 8), colour, map);
    }

    std::vector<std::pair<QString, bool>> messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    void clearMessages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.clear();
    }
    int finished()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finished;
    }
    std::chrono::steady_clock::duration pause()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finishTime - m_messageTime;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<QString, bool>> m_messages;
    int m_finished = 0;
    std::chrono::steady_clock::time_point m_messageTime;
    std::chrono::steady_clock::time_point m_finishTime;
};

} // namespace

TEST_F(BoardTest, CodeTextsThatAreNoBoardCodeGetTheMessageOthersAreRefusedSilently)
{
    const std::string data = boardData();
    struct Case
    {
        const char* name;
        std::string text;
        bool formatError; // else no message at all
        int managerResult = 0;
    };
    const Case cases[] = {
        {"code part of 15", data + "\nNL0126120100000", true},
        {"code part of 17", data + "\nNL012612010000011", true},
        {"no 01 as third and fourth", data + "\nNL02261201000001", true},
        {"01 elsewhere", data + "\n01NL261201000001", true},
        {"only line feed is the last character", data + "\n", true},
        {"no line feed", data + kBoardCode, true},
        {"empty data part", "\n" + kBoardCode, true},
        {"longer than any board code", std::string(300, 'A') + "\n" + kBoardCode, true},
        // Split at the last line feed: the data part holds a line feed and
        // the decoder refuses it.
        {"data part with a line feed", data + "\n" + kBoardCode + "\n" + kBoardCode, false},
        {"another board", boardData(1.003, 16) + "\n" + kBoardCode, false},
        {"manager refuses the points", data + "\n" + kBoardCode, false, 0x30a0000},
    };
    readyModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearMessages();
        mgr->change([&](FakeCalibrationMgr& fake) { fake.setMeasurementResult = c.managerResult; });
        deliver(qrColourImage(c.text));
        if (c.formatError) {
            EXPECT_EQ(messages(), (std::vector<std::pair<QString, bool>>{{kFormatError, false}}));
        } else {
            EXPECT_TRUE(messages().empty());
        }
        EXPECT_EQ(mgr->count("setMeasurementValues"), c.managerResult != 0 ? 1 : 0);
        mgr->clearCalls();
        EXPECT_EQ(finished(), 0);
        EXPECT_FALSE(QFile::exists(boardFile("code")));
    }
    // An image without a code says nothing.
    deliver(colourImage(200, 200, 3));
    EXPECT_TRUE(messages().empty());
}

TEST_F(BoardTest, AnAcceptedCodeIsAppliedStoredAndFinishedAfterItsPause)
{
    readyModel();
    model->setDumpBoardPoints(true);
    const std::string text = boardData() + "\n" + kBoardCode;
    const QImage first = qrColourImage(text);
    const QImage second = qrColourImage(boardData(1.004) + "\n" + kBoardCode);

    std::thread delivery([&] { deliver(first); });
    ASSERT_TRUE(nltest::waitUntil([&] { return !messages().empty(); }, 30000));
    // Image sets arriving during the pause are dropped.
    deliver(second);
    delivery.join();

    EXPECT_EQ(messages(), (std::vector<std::pair<QString, bool>>{{kRecorded, true}}));
    EXPECT_EQ(finished(), 1);
    EXPECT_GE(pause(), std::chrono::milliseconds(1200));
    EXPECT_EQ(mgr->count("setMeasurementValues"), 1);
    const auto points = mgr->measurementValues();
    ASSERT_EQ(points.size(), 144u);
    EXPECT_EQ(points[0], std::make_tuple(0.0, 0.0, 0.0));
    EXPECT_NEAR(std::get<0>(points[1]), 20.06, 1e-9);
    EXPECT_NEAR(std::get<1>(points[16]), 20.06, 1e-9);
    EXPECT_EQ(nltest::readAll(boardFile("code")), QByteArray::fromStdString(text));
    const QList<QByteArray> lines = nltest::readAll(boardFile("points")).split('\n');
    ASSERT_EQ(lines.size(), 145); // the last line ends too
    EXPECT_EQ(lines[0], QByteArray("0 0 0 "));
    EXPECT_EQ(lines[1], QByteArray("20.06 0 0 "));
    // The reading goes on until the board page stops it.
    EXPECT_TRUE(model->isReadingBoard());
}

TEST_F(BoardTest, OnlyAWellFormedStoredCodeIsAppliedAtInit)
{
    const std::string data = boardData();
    // A valid stored code is applied.
    ASSERT_TRUE(nltest::writeAll(boardFile("code"), QByteArray::fromStdString(data + "\n" + kBoardCode)));
    readyModel();
    ASSERT_EQ(mgr->count("setMeasurementValues"), 1);
    const auto applied = mgr->measurementValues();
    ASSERT_EQ(applied.size(), 144u);
    model->uninit();

    // Malformed ones are not, and the points stay those applied before.
    const std::string malformed[] = {
        data + "\nNL0126120100000",
        data + "\n",
        data + "\n" + kBoardCode + "\n",
        data,
        boardData(1.003, 16) + "\n" + kBoardCode,
        std::string(5000, 'A') + "\n" + kBoardCode,
        "",
    };
    for (const std::string& content : malformed) {
        SCOPED_TRACE(content.substr(0, 60));
        model.reset();
        ASSERT_TRUE(nltest::writeAll(boardFile("code"), QByteArray::fromStdString(content)));
        clearMessages();
        readyModel();
        EXPECT_EQ(mgr->count("setMeasurementValues"), 1);
        EXPECT_EQ(mgr->measurementValues(), applied);
        EXPECT_TRUE(messages().empty());
        model->uninit();
    }
}

TEST_F(BoardTest, StoppingTheReadingTurnsTheLaserOn)
{
    readyModel();
    ASSERT_TRUE(model->isReadingBoard());
    model->stopBoardReading();
    EXPECT_FALSE(model->isReadingBoard());
    EXPECT_EQ(device.count("laserOn"), 1);
    // Without a device side nothing else happens.
    model->setCalibrationDevice(nullptr);
    model->stopBoardReading();
    EXPECT_EQ(device.count("laserOn"), 1);
}

} // namespace calibtest
