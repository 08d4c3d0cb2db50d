// The depth camera view: its rules without a display, then the view itself
// offscreen over the real camera manager and a simulated scanner.
#include "DepthCameraRules.h"
#include "DepthCameraView.h"

#include "CameraDataShow.h"
#include "CameraManager.h"
#include "CameraManagerTimings.h"
#include "DeviceTimings.h"
#include "ShortDeviceWaits.h"
#include "KxError.h"
#include "KxSim.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "ScanFrameHandler.h"
#include "ScanManager.h"

#include "SimDeviceText.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtConcurrent>

#include <atomic>
#include <cmath>
#include <memory>

// Checks the depth camera view in two layers: the rule functions on their own, with fixed numbers,
// then the view over a real camera manager and a simulated scanner. The peer class reaches the
// view's widgets and its blocking wait. In the fixture a camera manager feeds a scan manager,
// which feeds the view, and they are taken down in the reverse order. Timings, frame sizes and the
// simulator's devices are shared by the whole process, so SetUp saves or clears them and TearDown
// puts them back. A test with a scanner calls addScanner before createView, which waits for the
// connection.
class DepthCameraViewTestPeer
{
public:
    static QSlider* exposureSlider(DepthCameraView& v) { return v.m_exposureRow.slider; }
    static QDoubleSpinBox* exposureSpin(DepthCameraView& v) { return v.m_exposureRow.spin; }
    static QPushButton* rotationButton(DepthCameraView& v) { return v.m_rotationBtn; }
    // Ids other than 2 and 3 fall back to the 1x button, in line with zoomFactor, which gives 1.0
    // for an id it does not know.
    static QPushButton* scaleButton(DepthCameraView& v, int id)
    {
        return id == 2 ? v.m_scaleBtn1p5 : id == 3 ? v.m_scaleBtn2 : v.m_scaleBtn1;
    }
    // Blocks the calling thread until slotUpdateScanParamFinished is called or the hand-over
    // timeout passes, and returns true only when answered. Tests run it on a worker thread so that
    // the view's own thread stays free to deliver the answer.
    static bool waitForScanParamUpdate(DepthCameraView& v, const std::function<void()>& raise)
    {
        return v.waitForScanParamUpdate(raise);
    }
};

namespace depthviewtest {

using namespace depthrules;

// ---- rules ----

TEST(DepthCameraRulesTest, GainTablesAndGainMode)
{
    struct Case
    {
        int series;
        int index;
        bool gainMode;
        bool found;
        float factor;
    };
    // Factor 1.0 turns up twice in a series, at index 1 as plain exposure and again where gain
    // mode begins (index 3 for SeriesQuenda, 2 for SeriesTosk2), so the factor alone does not
    // identify a step. From there 27 steps lead to 7.75 in the first series and 18 steps to 10.0
    // in the second, an average of 0.25 and 0.5 a step. One index past the end still reports gain
    // mode, but not found.
    const Case cases[] = {
        {SeriesQuenda, 1, false, true, 1.0f},  {SeriesQuenda, 2, false, true, 1.5f},
        {SeriesQuenda, 3, true, true, 1.0f},   {SeriesQuenda, 30, true, true, 7.75f},
        {SeriesQuenda, 31, true, false, 0.0f}, {SeriesTosk2, 1, false, true, 1.0f},
        {SeriesTosk2, 2, true, true, 1.0f},    {SeriesTosk2, 20, true, true, 10.0f},
        {SeriesTosk2, 21, true, false, 0.0f},
    };
    for (const Case& c : cases) {
        const GainStep step = gainStep(c.series, c.index);
        EXPECT_EQ(step.gainMode, c.gainMode) << c.series << " " << c.index;
        EXPECT_EQ(step.found, c.found) << c.series << " " << c.index;
        // The factor of a step that was not found has no meaning, so it is left unchecked.
        if (c.found) {
            EXPECT_FLOAT_EQ(step.factor, c.factor) << c.series << " " << c.index;
        }
    }
    // Without a table, series 0xe0000 maps the index through its own list; others write the index.
    EXPECT_FLOAT_EQ(plainGain(SeriesQuenda, 19), 10.0f);
    EXPECT_FLOAT_EQ(plainGain(SeriesTosk2, 7), 7.0f);
    // The answer depends on more than the series: for SeriesQuenda the second argument changes it,
    // for SeriesTovani the third does.
    EXPECT_TRUE(usesGainTable(SeriesQuenda, 0xe0004, 1));
    EXPECT_FALSE(usesGainTable(SeriesQuenda, 0xe0001, 1));
    EXPECT_TRUE(usesGainTable(SeriesTovani, 0, 4));
    EXPECT_FALSE(usesGainTable(SeriesTovani, 0, 2));
    // SeriesQuenda answers 30, the end of its gain table, although 10 is passed in. SeriesTosk2
    // keeps the 12 it is given, although its own table runs to 20, which is what the device
    // maximum below reports.
    EXPECT_EQ(exposureIndexMaximum(SeriesQuenda, true, 10), 30);
    EXPECT_EQ(exposureIndexMaximum(SeriesTosk2, true, 12), 12);
    EXPECT_EQ(deviceExposureIndexMaximum(SeriesTosk2, true), 20);
}

TEST(DepthCameraRulesTest, FillLightLuminanceNeverGuessed)
{
    int luminance = -1;
    float value = 0.0f;
    // The line runs from 100 at step 1 to 40 at step 10, so 60 units are spread over 9 gaps. Both
    // ends have to come out exactly.
    ASSERT_TRUE(interpolatedLuminance(100, 40, 10, 1.0, luminance, value));
    EXPECT_EQ(luminance, 100);
    ASSERT_TRUE(interpolatedLuminance(100, 40, 10, 10.0, luminance, value));
    EXPECT_EQ(luminance, 40);
    // One step or none cannot make a line; a missing bound gives nothing either.
    for (int steps : {1, 0, -3}) {
        // The number of gaps is steps minus one: a single step would divide by zero, and fewer
        // would turn the line round.
        EXPECT_FALSE(interpolatedLuminance(100, 40, steps, 1.0, luminance, value)) << steps;
    }
    // A bound of -1 stands for a missing one and must not be used as a luminance.
    EXPECT_FALSE(interpolatedLuminance(-1, 40, 10, 1.0, luminance, value));

    // Scene name first, then exposure index, then luminance. The single entry makes each lookup
    // below fail for one clear reason.
    const QMap<QString, QMap<int, int>> map{{QStringLiteral("lineDark"), {{3, 77}}}};
    ASSERT_TRUE(mapLuminance(map, luminanceSceneKey(1, 7), 3, luminance));
    EXPECT_EQ(luminance, 77);
    // A missing index, scene or scan object has no luminance (not 0).
    EXPECT_FALSE(mapLuminance(map, luminanceSceneKey(1, 7), 4, luminance));
    EXPECT_FALSE(mapLuminance(map, luminanceSceneKey(0, 0), 3, luminance));
    EXPECT_FALSE(mapLuminance(map, luminanceSceneKey(1, 3), 3, luminance));
    EXPECT_FALSE(mapLuminance({}, QStringLiteral("surface"), 1, luminance));

    EXPECT_TRUE(firmwareUsesGainMap(QStringLiteral("v2.1.81.20250303")));
    // Version parts count from the left: 2.2.0 passes although its third part is below 81, because
    // the second part already decides. The leading v is optional.
    EXPECT_TRUE(firmwareUsesGainMap(QStringLiteral("2.2.0.1")));
    EXPECT_FALSE(firmwareUsesGainMap(QStringLiteral("v2.1.80.20250303")));
    EXPECT_FALSE(firmwareUsesGainMap(QString()));
}

TEST(DepthCameraRulesTest, ScannerKeysStopAtTheLimits)
{
    int next = -1;
    // The arguments are the auto exposure flag, current value, step, minimum, maximum and the
    // result. A step from the limit outwards is refused, and auto exposure refuses a step that
    // would otherwise fit.
    EXPECT_EQ(exposureKeyStep(false, 10, 1, 1, 10, next), KeyResult::AtMaximum);
    EXPECT_EQ(exposureKeyStep(false, 1, -1, 1, 10, next), KeyResult::AtMinimum);
    EXPECT_EQ(exposureKeyStep(true, 5, 1, 1, 10, next), KeyResult::AutoExposure);
    EXPECT_EQ(exposureKeyStep(false, 5, 1, 1, 10, next), KeyResult::Changed);
    EXPECT_EQ(next, 6);
    // Laser: a 25-step lands clamped; only a value at the limit is refused.
    EXPECT_EQ(laserKeyStep(false, 240, 25, 0, 255, next), KeyResult::Changed);
    // 240 + 25 would be 265 and is cut to 255. Downwards, 10 - 25 would be -15 and is cut to 0.
    // Both still count as changes because the value moved.
    EXPECT_EQ(next, 255);
    EXPECT_EQ(laserKeyStep(false, 255, 25, 0, 255, next), KeyResult::AtMaximum);
    EXPECT_EQ(laserKeyStep(false, 10, -25, 0, 255, next), KeyResult::Changed);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(laserKeyStep(false, 0, -25, 0, 255, next), KeyResult::AtMinimum);

    EXPECT_EQ(laserMaximum(0), 15);
    EXPECT_EQ(laserMaximum(2), 255);
    // The first argument runs the other way from laserMaximum: there 0 gives the small limit, here
    // 0 leaves 130 as it is while 2 gives 15. Do not carry it over from one call to the other.
    EXPECT_EQ(laserSliderValue(2, 130), 15);
    EXPECT_EQ(laserSliderValue(1, 130), 3);
    EXPECT_EQ(laserSliderValue(0, 130), 130);
    // This is the case where the flash is offered. The next two each take away one condition, and
    // the last shows that another code is refused even with the flag set.
    EXPECT_TRUE(lightFlashOffered(0xd0001, true, 1));
    EXPECT_FALSE(lightFlashOffered(0xd0001, true, 0));
    EXPECT_FALSE(lightFlashOffered(0xd0001, false, 1));
    EXPECT_FALSE(lightFlashOffered(0xd0002, true, 2));
}

TEST(DepthCameraRulesTest, RotationZoomAndFullFrames)
{
    struct Case
    {
        int series;
        bool rotated;
        int angle;
    };
    // The rotated flag does not stand for a fixed angle: set, it gives 90, 0 or -90 depending on
    // the series, and cleared it gives 180 or 90. Callers must ask for the angle rather than work
    // it out from the flag.
    const Case cases[] = {{SeriesTovani, true, 90},        {SeriesTovani, false, 180}, {SeriesVelta, true, 0},
                          {SeriesBolterwyn2, true, -90},   {SeriesVelta2, false, 90},  {SeriesGlimtPlus, true, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(sensorAngle(c.series, c.rotated), c.angle) << c.series << " " << c.rotated;
    }
    EXPECT_TRUE(rotatedByDefault(SeriesBolterwyn2));
    EXPECT_TRUE(rotatedByDefault(SeriesBolterwyn2Pro));
    EXPECT_FALSE(rotatedByDefault(SeriesQuenda));
    EXPECT_FLOAT_EQ(zoomFactor(2), 1.5f);
    EXPECT_FLOAT_EQ(zoomFactor(3), 2.0f);
    EXPECT_FLOAT_EQ(zoomFactor(7), 1.0f);
    EXPECT_EQ(gridIntervalForZoom(3), 1);
    EXPECT_EQ(gridIntervalForZoom(1), 2);

    // Line modes show every second frame, the first one included.
    int counter = 1;
    std::vector<bool> shown;
    for (int i = 0; i < 4; ++i) {
        // The counter is passed by reference and carries the rhythm from call to call. Starting at
        // 1 is what makes the first frame a shown one.
        shown.push_back(takeFullFrame(2, counter));
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
    counter = 1;
    for (int i = 0; i < 3; ++i) {
        // With 0 as the first argument no frame is skipped, whatever the counter has reached.
        EXPECT_TRUE(takeFullFrame(0, counter));
    }
}

TEST(DepthCameraRulesTest, PollingEndsOnAnswerStopOrTimeOut)
{
    std::atomic<int> looks{0};
    // The arguments are the condition, an optional stop check, the timeout and the pause between
    // looks, both in milliseconds. An empty stop check is allowed. More than one look within 50 ms
    // proves that it polls instead of sleeping once.
    EXPECT_FALSE(pollUntil([&] { ++looks; return false; }, {}, 50, 5));
    EXPECT_GT(looks.load(), 1);
    // The stop check has to end the wait long before the minute is over, and being stopped counts
    // as not answered.
    EXPECT_FALSE(pollUntil([] { return false; }, [] { return true; }, 60000, 5));
    looks = 0;
    EXPECT_TRUE(pollUntil([&] { return ++looks == 3; }, {}, 60000, 1));
}

// ---- the view over a simulated scanner ----

constexpr const char* kKey = "326c90f57efde026";
// Series 0x90000 without colour camera (its depth frames come alone).
constexpr const char* kScannerSerial = "TST20240100050A80";
constexpr const char* kQuendaSerial = "TST20240100072M11";   // series 0xe0000, near and far camera
constexpr const char* kTovaniSerial = "TST20240100050L10";   // series 0x200000

// Mean brightness from 0 to 255. A picture that cannot be converted gives -1, which cannot be
// mistaken for a black one.
double meanGrey(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull()) {
        return -1.0;
    }
    double sum = 0.0;
    for (int y = 0; y < grey.height(); ++y) {
        // Rows are fetched one by one because Qt may pad each row, so the pixels are not one
        // continuous block.
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            sum += line[x];
        }
    }
    // The cast comes before the product so that a large picture cannot overflow int.
    return sum / (static_cast<double>(grey.width()) * grey.height());
}

class DepthCameraViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The current values must be saved before useShortDeviceWaits and the sets below replace
        // them.
        m_savedTimings = CameraManagerTimings::current();
        m_savedDeviceTimings = nl::DeviceTimings::current();
        m_savedViewTimings = Timings::current();
        simtest::useShortDeviceWaits();
        Timings view;
        // Short enough for a test to sit through a hand-over nobody answers. The tests that expect
        // this timeout allow 5000 ms for it.
        view.handOverTimeoutMs = 300;
        view.pollMs = 10;
        view.switchSettleMs = 1;
        view.zoomSettleMs = 1;
        view.refreshDelayMs = 1;
        Timings::set(view);
        // The simulated scanner's depth frames are 160 x 100.
        ScanFrameHandler::getPreviewFrameSize(m_savedPreview[0], m_savedPreview[1]);
        ScanFrameHandler::getFullFrameSize(m_savedFull[0], m_savedFull[1]);
        ScanFrameHandler::setPreviewFrameSize(160, 100);
        ScanFrameHandler::setFullFrameSize(160, 100);
        // Starts from a simulator without devices, so a scanner left by an earlier test cannot
        // connect.
        kx::sim::reset(m_emptyDir.pathStd());
    }

    // The view was built on the scan manager's raw pointer and the scan manager on the camera
    // manager's, so the users go first. The simulator is cleared once nothing is connected to it,
    // and the timings return last, when no object is left that works with them.
    void TearDown() override
    {
        m_view.reset();
        m_scan.reset();
        m_camera.reset();
        kx::sim::reset(m_emptyDir.pathStd());
        CameraManagerTimings::set(m_savedTimings);
        nl::DeviceTimings::set(m_savedDeviceTimings);
        Timings::set(m_savedViewTimings);
        ScanFrameHandler::setPreviewFrameSize(m_savedPreview[0], m_savedPreview[1]);
        ScanFrameHandler::setFullFrameSize(m_savedFull[0], m_savedFull[1]);
    }

    // The extra text is added to the device's JSON description and so has to begin with a comma.
    // The scanner is registered as plugged in before a camera manager exists to look for it.
    void addScanner(const std::string& serial, const std::string& extra = {})
    {
        nltest::SimDeviceText device;
        device.serial = serial;
        device.key = kKey;
        device.extra = extra;
        device.colourStreams = "[]";
        ASSERT_EQ(kx::sim::addDevice(device.text(), m_dir.pathStd(), true), kx::ErrorCode::Ok);
    }

    // Camera manager, scan manager and view; with a serial, waits until it is connected.
    void createView(const std::string& serial, NaloProjectManager* projects = nullptr)
    {
        m_camera = std::make_unique<CameraManager>();
        m_camera->setCameraParamDir(m_paramDir.pathStd(), 0);
        m_scan = std::make_unique<ScanManager>(m_camera.get());
        if (projects) {
            // The project managers are set before the view is built, so the view never sees a scan
            // manager that gets its project later.
            m_scan->setProjectManagers(projects, nullptr, [] { return 0; });
        }
        if (!serial.empty()) {
            // The wait comes before the view is built, so tests can expect the view to be
            // connected without waiting for a signal.
            ASSERT_TRUE(nltest::waitUntil([&] { return m_camera->getConnectedSerial(0) == serial; }));
        }
        m_view = std::make_unique<DepthCameraView>(m_scan.get(), 200, 270);
        m_view->resize(200, 560);
    }

    void saveShot(const QString& name)
    {
        // Beside the build's bin folder: <build>/shots.
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
        QDir().mkpath(dir);
        // Lets pending layout and text changes take effect before the picture is taken.
        QApplication::processEvents();
        m_view->grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
    }

    nltest::TempDir m_dir;
    nltest::TempDir m_emptyDir;
    nltest::TempDir m_paramDir;
    // Declared in the order they are built, after the folders they use, so that even plain member
    // destruction would run from the view back to the folders.
    std::unique_ptr<CameraManager> m_camera;
    std::unique_ptr<ScanManager> m_scan;
    std::unique_ptr<DepthCameraView> m_view;

private:
    CameraManagerTimings m_savedTimings;
    nl::DeviceTimings m_savedDeviceTimings;
    Timings m_savedViewTimings;
    int m_savedPreview[2] = {0, 0};
    int m_savedFull[2] = {0, 0};
};

TEST_F(DepthCameraViewTest, StartsWithoutSeriesAndWithUnknownCamera)
{
    createView({});
    EXPECT_EQ(m_view->deviceSeries(), 0);
    EXPECT_EQ(m_view->farNearState(), -1);
    EXPECT_FALSE(m_view->isConnected());
    // Showing it before any scanner only marks the depth overlay inactive.
    std::vector<bool> active;
    // Connected before show, because the signal is sent while the view is being shown. The test
    // expects exactly one, with false.
    QObject::connect(m_view.get(), &DepthCameraView::sigDepthViewActive, [&](bool on) { active.push_back(on); });
    m_view->show();
    EXPECT_EQ(active, std::vector<bool>{false});
}

// After a language switch, either way, the view reads as one built in that
// language: the settings header of each series included. English shows no
// Han character.
TEST_F(DepthCameraViewTest, LanguageSwitchGivesTheTextsOfAFreshView)
{
    createView({});
    // Builds a separate view and hands it the serial through its slot, so the header of a series
    // can be tested without a simulated scanner.
    const auto connected = [&](const char* serial) {
        auto view = std::make_unique<DepthCameraView>(m_scan.get(), 200, 270);
        view->slotScannerConnect(QString(), QString::fromLatin1(serial), ConnectModeUsb, QString(), QString());
        return view;
    };
    const auto texts = [](const DepthCameraView& view) {
        return nltest::widgetTexts(view).join(QLatin1Char('\n'));
    };
    for (const char* serial : {kScannerSerial, kTovaniSerial}) {
        SCOPED_TRACE(serial);
        const auto view = connected(serial);
        const QString chinese = texts(*view);
        // English first, then back to Chinese, so both directions are covered and the later tests
        // find the language they started with.
        for (const bool english : {true, false}) {
            ASSERT_TRUE(nltest::useEnglish(english));
            // Delivers the queued language events at once, so the texts can be read without
            // running the event loop.
            QApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
            const QString shown = texts(*view);
            EXPECT_EQ(shown.toStdString(), texts(*connected(serial)).toStdString()) << (english ? "en" : "zh");
            EXPECT_EQ(nltest::hasHan(shown), !english) << shown.toStdString();
        }
        // Compares with the text from before the first switch, which shows that the round trip
        // leaves nothing behind.
        EXPECT_EQ(texts(*view).toStdString(), chinese.toStdString());
    }
}

TEST_F(DepthCameraViewTest, HigherExposureIndexBrightensTheInfraredPicture)
{
    addScanner(kScannerSerial);
    createView(kScannerSerial);
    m_view->show();
    ASSERT_TRUE(m_view->isConnected());
    std::atomic<int> frames{0};
    QObject::connect(m_camera.get(), &CameraManager::sigDepthFrame, m_view.get(), [&](QPixmap) { ++frames; });
    ASSERT_EQ(m_camera->startStream(0, false, true, true, -10.0f, 0, 640, 480), 0);

    QSlider* slider = DepthCameraViewTestPeer::exposureSlider(*m_view);
    ASSERT_TRUE(slider->isEnabled());
    // Frames already on their way still carry the old exposure. Waiting for six more than were
    // counted when the slider moved lets them pass before the display is measured.
    auto greyAt = [&](int index) {
        slider->setValue(index);
        const int seen = frames.load();
        EXPECT_TRUE(nltest::waitUntil([&] { return frames.load() >= seen + 6; }));
        return meanGrey(m_view->frameDisplay()->grab().toImage());
    };
    const double dark = greyAt(1);
    const double bright = greyAt(slider->maximum());
    EXPECT_GT(bright, dark + 5.0) << dark << " " << bright;
    saveShot(QStringLiteral("depthview_connected_zh"));
    ASSERT_TRUE(nltest::useEnglish(true));
    QApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    saveShot(QStringLiteral("depthview_connected_en"));
    nltest::useEnglish(false);
}

TEST_F(DepthCameraViewTest, DisconnectionGreysThePicture)
{
    addScanner(kScannerSerial);
    createView(kScannerSerial);
    m_view->show();
    ASSERT_TRUE(m_view->isConnected());
    std::atomic<int> frames{0};
    QObject::connect(m_camera.get(), &CameraManager::sigDepthFrame, m_view.get(), [&](QPixmap) { ++frames; });
    ASSERT_EQ(m_camera->startStream(0, false, true, true, -10.0f, 0, 640, 480), 0);
    // A real picture must be on display first, or the grey at the end would prove nothing.
    ASSERT_TRUE(nltest::waitUntil([&] { return frames.load() >= 2; }));
    ASSERT_EQ(kx::sim::unplugDevice(kScannerSerial), kx::ErrorCode::Ok);
    ASSERT_TRUE(nltest::waitUntil([&] { return !m_view->isConnected(); }));
    // A picture the stream sent just before the unplug arrives after it.
    QPixmap stale(640, 480);
    stale.fill(Qt::white);
    // Queued, so it reaches the display as an event after the disconnection has been handled, as a
    // late frame would. It is white, so showing it by mistake would turn the centre pixel white
    // instead of the expected grey.
    QMetaObject::invokeMethod(m_view->frameDisplay(), "slotDisplayFrame", Qt::QueuedConnection, Q_ARG(QPixmap, stale));
    QCoreApplication::processEvents();
    const QImage picture = m_view->frameDisplay()->grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, picture.height() / 2)), QColor(0x47, 0x47, 0x47));
    saveShot(QStringLiteral("depthview_disconnected_zh"));
    ASSERT_TRUE(nltest::useEnglish(true));
    QApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_FALSE(nltest::hasHan(m_view->findChild<QLabel*>(QStringLiteral("deepViewTitleTip"))->text()));
    saveShot(QStringLiteral("depthview_disconnected_en"));
    nltest::useEnglish(false);
}

TEST_F(DepthCameraViewTest, RotationOnlyInPreview)
{
    addScanner(kScannerSerial);
    createView(kScannerSerial);
    // One state of the scan and what a click must do in it. The steps build on each other: the
    // rotation reached in one is where the next begins.
    struct Step
    {
        int state;
        bool restart;
        bool rotates;
        bool buttonEnabled;
    };
    // In the second preview the restart flag disables the button, yet the slot still turns the
    // picture. The two rules are separate and are checked separately.
    const Step steps[] = {
        {ScanManager::kStateNone, false, false, true},       {ScanManager::kStatePreview, false, true, true},
        {ScanManager::kStateScanning, false, false, false},  {ScanManager::kStatePause, false, false, false},
        {ScanManager::kStatePreview, true, true, false},     {ScanManager::kStateFinish, false, false, false},
    };
    int rotations = 0;
    QObject::connect(m_view.get(), &DepthCameraView::sigFrameRotationChanged, [&] { ++rotations; });
    int previous = 0;
    for (const Step& s : steps) {
        // The flag is set before the state signal, so slots that run on the signal already see the
        // new value.
        m_scan->m_goOnScanCancel.store(s.restart);
        if (s.state != previous) {
            emit m_scan->sigScanStateChanged(previous, s.state);
        }
        previous = s.state;
        const bool before = m_view->isRotated();
        // Calls the slot directly, past a disabled button, so the slot itself has to refuse
        // outside the preview.
        m_view->slotRotationBtnClicked(true);
        EXPECT_EQ(m_view->isRotated() != before, s.rotates) << s.state;
        EXPECT_EQ(DepthCameraViewTestPeer::rotationButton(*m_view)->isEnabled(), s.buttonEnabled) << s.state;
        if (s.rotates) {
            // Series 0x90000 turns between 0 and -90 degrees.
            EXPECT_EQ(m_camera->getScannerProperties()[2], m_view->isRotated() ? "-90" : "0");
        }
    }
    // One for each preview step. Refused clicks must not announce a rotation.
    EXPECT_EQ(rotations, 2);
}

TEST_F(DepthCameraViewTest, HandOverWithoutAnswerEndsByTimeOutWithAMessage)
{
    createView({});
    QStringList tips;
    QObject::connect(m_view.get(), &DepthCameraView::sigKeyTip, [&](const QString& t) { tips << t; });
    // No answer: the wait ends by itself and says so.
    QFuture<bool> unanswered = QtConcurrent::run(
        [&] { return DepthCameraViewTestPeer::waitForScanParamUpdate(*m_view, [] {}); });
    EXPECT_TRUE(nltest::waitUntil([&] { return unanswered.isFinished(); }, 5000));
    m_view->slotUpdateScanParamFinished();  // releases a wait that never ends (old behaviour)
    // The worker uses the view and the test's locals, so it has to be finished before the test
    // goes on.
    unanswered.waitForFinished();
    EXPECT_FALSE(unanswered.result());
    ASSERT_EQ(tips.size(), 1);
    EXPECT_FALSE(tips.first().isEmpty());
    // The scan panel's answer ends it at once.
    QFuture<bool> answered = QtConcurrent::run([&] {
        return DepthCameraViewTestPeer::waitForScanParamUpdate(*m_view, [&] {
            // Queued to the view's thread, the answer arrives from outside the waiting worker, as
            // the scan panel's would.
            QMetaObject::invokeMethod(m_view.get(), [&] { m_view->slotUpdateScanParamFinished(); },
                                      Qt::QueuedConnection);
        });
    });
    ASSERT_TRUE(nltest::waitUntil([&] { return answered.isFinished(); }, 5000));
    EXPECT_TRUE(answered.result());
    // Still the one message from the timeout: an answered hand-over stays silent.
    EXPECT_EQ(tips.size(), 1);
}

TEST_F(DepthCameraViewTest, NearFarSwitchWithoutPanelAnswerTimesOut)
{
    addScanner(kQuendaSerial, R"(, "nearCamera": {"range": [100, 300], "switchMs": 30})");
    createView(kQuendaSerial);
    m_view->show();
    QStringList tips;
    std::vector<bool> finished;
    int updates = 0;
    QObject::connect(m_view.get(), &DepthCameraView::sigKeyTip, [&](const QString& t) { tips << t; });
    QObject::connect(m_view.get(), &DepthCameraView::sigSwitchCameraFinish, [&](bool ok) { finished.push_back(ok); });
    QObject::connect(m_view.get(), &DepthCameraView::sigUpdataScanParam, [&] { ++updates; });
    // Picks the side the camera is not on, so the test does not depend on where the scanner
    // starts. An unknown state (-1) leads to 1.
    const int target = m_view->farNearState() == 1 ? 0 : 1;
    m_view->slotCameraSceneSwitchBtnClicked(target == 1);
    QApplication::processEvents();
    EXPECT_EQ(m_view->farNearState(), target);
    EXPECT_EQ(updates, 1);
    // A missing answer from the panel does not undo the switch: the camera has changed over,
    // success is reported once, and the single tip tells the user about the timeout.
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_EQ(tips.size(), 1);
}

TEST_F(DepthCameraViewTest, ViewChoicesSurviveReopeningTheProject)
{
    nltest::TempDir folder;
    QString file;
    {
        NaloProjectManager projects;
        ASSERT_TRUE(projects.newProject(folder.path(), QStringLiteral("depth")));
        file = projects.projectFilePath();
        addScanner(kScannerSerial);
        createView(kScannerSerial, &projects);
        m_view->loadSettingsFromProject();
        // Rotation is refused outside the preview, so the state has to be announced before the
        // click.
        emit m_scan->sigScanStateChanged(0, ScanManager::kStatePreview);
        m_view->slotRotationBtnClicked(false);
        DepthCameraViewTestPeer::exposureSpin(*m_view)->setValue(7);  // the user's edit of the index
        m_view->slotScaleBtnChanged(3);
        projects.closeProject();
        // The scan manager holds a pointer to this block's project manager, so view and scan
        // manager must go before the block ends. The camera manager stays and keeps the scanner
        // connected for the second half.
        m_view.reset();
        m_scan.reset();
    }
    // As in the program: the view exists before the project is opened.
    NaloProjectManager projects;
    m_scan = std::make_unique<ScanManager>(m_camera.get());
    m_scan->setProjectManagers(&projects, nullptr, [] { return 0; });
    m_view = std::make_unique<DepthCameraView>(m_scan.get(), 200, 270);
    ASSERT_TRUE(projects.openProject(file));
    m_view->loadSettingsFromProject();
    EXPECT_EQ(DepthCameraViewTestPeer::exposureSlider(*m_view)->value(), 7);
    // Setting an index by hand switches auto exposure off, and that choice has to come back along
    // with the index.
    EXPECT_FALSE(m_view->isAutoExposure());
    EXPECT_TRUE(m_view->isRotated());
    // The chosen zoom is kept in a property named isChecked, not in the button's own checked
    // state.
    EXPECT_TRUE(DepthCameraViewTestPeer::scaleButton(*m_view, 3)->property("isChecked").toBool());
    EXPECT_FALSE(DepthCameraViewTestPeer::scaleButton(*m_view, 1)->property("isChecked").toBool());
    // The project manager is a local and is gone before TearDown runs, so its users are released
    // here.
    m_view.reset();
    m_scan.reset();
    projects.closeProject();
}

} // namespace depthviewtest
