// Receive threads of the camera manager: how frames reach the observers in
// each scan method, the laser switch of the laser-line methods, the
// scanner buttons, calibration images, the zoom mask and frames whose size
// does not fit their data.

#include "CameraManagerStreamFakes.h"
#include "CameraManagerTestSupport.h"

#include "NaloScanConfig.h"
#include "PartManagement.h"
#include "ScanFrameHandler.h"
#include "ScannerMgrResult.h"

#include <QObject>
#include <QPixmap>

#include <climits>
#include <set>
#include <string>

using namespace cmtest;
using cmstream::depthFrame;
using cmstream::FakeFrame;
using cmstream::FakeScannerMgr;
using cmstream::FrameSet;
using cmstream::kHeight;
using cmstream::kWidth;
using cmstream::pointFrame;
using Peer = CameraManagerStreamTestPeer;

namespace {

constexpr const char* kTovaniSerial = "TST20240100010L11";

// Button state of a frame.
std::shared_ptr<FakeFrame> withButton(std::shared_ptr<FakeFrame> frame, int keyCode, bool pressed)
{
    frame->info.keyCode = keyCode;
    frame->info.keyPressed = pressed ? 1 : 0;
    frame->info.keyValue = pressed ? 1 : 0;
    return frame;
}

// Records the receiver operations of the calibration.
class FakeReceiver : public ScanStreamObserver
{
public:
    struct ImageSet
    {
        QSize left;
        std::set<int> kinds;
    };

    void onFrame(std::vector<nl::FramePtr>, nl::FramePtr) override {}
    void onFrame(nl::FramePtr, nl::FramePtr) override {}
    void onImageSet(QImage left, QImage, QImage, ImagePairMap kindMap) override
    {
        ImageSet set{left.size(), {}};
        for (const auto& entry : kindMap) {
            set.kinds.insert(entry.first);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sets.push_back(set);
    }
    // Marks the image with the conversion that made it: 3 wide for the
    // colour one, 4 wide for the one keeping grey.
    void convertFrames(nl::FramePtr frame, nl::FramePtr, QImage& left, QImage&, QImage&) override
    {
        left = QImage(3, 1, QImage::Format_RGB888);
        record(frame, "colour");
    }
    void convertFramesKeepGrey(nl::FramePtr frame, nl::FramePtr, QImage& left, QImage&, QImage&) override
    {
        left = QImage(4, 1, QImage::Format_Grayscale8);
        record(frame, "grey");
    }

    std::vector<ImageSet> sets() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sets;
    }
    std::vector<std::pair<int, std::string>> conversions() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_conversions;
    }

private:
    void record(const nl::FramePtr& frame, const char* kind)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_conversions.emplace_back(frame ? frame->getSubFrameIndex() : -100, kind);
    }

    mutable std::mutex m_mutex;
    std::vector<ImageSet> m_sets;
    std::vector<std::pair<int, std::string>> m_conversions;
};

class ReceiveTest : public CameraManagerTest
{
protected:
    void SetUp() override
    {
        CameraManagerTest::SetUp();
        ScanFrameHandler::setPreviewFrameSize(kWidth, kHeight);
        ScanFrameHandler::setFullFrameSize(kWidth, kHeight);
        PartManagement::instance()->setTurntableFinished(false);
    }
    void TearDown() override
    {
        if (m_manager) {
            for (int kind = 0; kind < 3; ++kind) {
                m_manager->stopStream(kind);
            }
        }
        CameraManagerTest::TearDown();
        ScanFrameHandler::setPreviewFrameSize(800, 600);
        ScanFrameHandler::setFullFrameSize(800, 600);
    }

    void createWithFakeScanner(const std::string& serial, int method, bool texture)
    {
        createManager(false);
        m_scanner = std::make_shared<FakeScannerMgr>();
        Peer::setScanner(*m_manager, m_scanner, serial);
        CameraManagerTestPeer::setScanMethod(*m_manager, method);
        m_manager->setTextureOn(texture);
        m_manager->addFrameObserver(m_observer);
        auto note = [this](const char* name) { return [this, name] { m_signals.push_back(name); }; };
        QObject::connect(m_manager.get(), &CameraManager::sigLaserEnable, &m_context,
                         [this](bool on) { m_signals.push_back(on ? "laser on" : "laser off"); });
        QObject::connect(m_manager.get(), &CameraManager::sigShowFewMaekerTip, &m_context, note("few markers"));
        QObject::connect(m_manager.get(), &CameraManager::sigScannerKeyStatusChanged, &m_context, note("status"));
        QObject::connect(m_manager.get(), &CameraManager::sigDepthGainChanged, &m_context,
                         [this](bool up) { m_signals.push_back(up ? "gain up" : "gain down"); });
        QObject::connect(m_manager.get(), &CameraManager::sigViewRetractionRatioChanged, &m_context, note("zoom"));
        QObject::connect(m_manager.get(), &CameraManager::sigChangeDepthSettingsStatus, &m_context,
                         note("depth settings"));
        QObject::connect(m_manager.get(), &CameraManager::sigDepthFrame, &m_context,
                         [this](QPixmap picture) { m_depthPictures.push_back(picture.size()); });
        QObject::connect(m_manager.get(), &CameraManager::sigRbgFrame, &m_context,
                         [this](QPixmap picture) { m_colourPictures.push_back(picture.size()); });
    }

    std::int32_t start(int mode = 0)
    {
        return m_manager->startStream(mode, false, true, true, -10.0f, 0, 640, 480);
    }

    // Runs until the scripted scanner was asked n times, then stops the
    // stream and lets the queued signals arrive.
    void runFetches(int n)
    {
        ASSERT_TRUE(nltest::waitUntil([&] { return m_scanner->fetches() >= n; }));
        ASSERT_EQ(m_manager->stopStream(0), 0);
        nltest::waitUntil([] { return false; }, 30);
    }

    int countOf(const std::string& name) const
    {
        return static_cast<int>(std::count(m_signals.begin(), m_signals.end(), name));
    }

    std::shared_ptr<FakeScannerMgr> m_scanner;
    std::shared_ptr<RecordingObserver> m_observer = std::make_shared<RecordingObserver>();
    QObject m_context;
    std::vector<std::string> m_signals;
    std::vector<QSize> m_depthPictures;
    std::vector<QSize> m_colourPictures;
};

FrameSet series(int n, bool colourPerFrame)
{
    FrameSet set;
    for (int i = 0; i < 3; ++i) {
        set.depthList.push_back(depthFrame(n * 10 + i));
        if (colourPerFrame) {
            set.colourList.push_back(cmstream::colourFrame());
        }
    }
    if (!colourPerFrame) {
        set.colour = cmstream::colourFrame();
    }
    return set;
}

} // namespace

// Each scan method pairs the frames as its observers expect them.
TEST_F(ReceiveTest, framesReachObserversPairedByScanMethod)
{
    const auto markerFrames = [](int n) {
        FrameSet set;
        set.depth = pointFrame(2, true, n);
        set.colour = cmstream::colourFrame();
        return set;
    };
    const struct
    {
        const char* what;
        std::string serial;
        int method;
        bool texture;
        std::function<FrameSet(int)> script;  // null: depth and colour frames
        bool colour;                          // calls carry a colour frame
    } cases[] = {
        {"area, no colour camera", kMonoScannerSerial, 0, false, nullptr, false},
        {"area, colour, texture", kScannerSerial, 0, true, nullptr, true},
        {"area, colour, no texture", kScannerSerial, 0, false, nullptr, true},
        {"cross-line, no colour camera", kMonoScannerSerial, 1, false, markerFrames, false},
        {"single-line, colour, texture", kScannerSerial, 2, true, markerFrames, true},
        {"parallel lines, colour, texture", kScannerSerial, 3, true, markerFrames, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_observer = std::make_shared<RecordingObserver>();
        createWithFakeScanner(c.serial, c.method, c.texture);
        if (c.script) {
            m_scanner->script = c.script;
        }
        ASSERT_EQ(start(), 0);
        ASSERT_TRUE(m_observer->waitForCalls(3));
        ASSERT_EQ(m_manager->stopStream(0), 0);
        for (const RecordingObserver::Call& call : m_observer->calls()) {
            ASSERT_FALSE(call.series);
            ASSERT_EQ(call.depth.size(), 1u);
            EXPECT_TRUE(call.depth[0]);
            EXPECT_EQ(static_cast<bool>(call.colour), c.colour);
        }
        if (c.colour) {
            EXPECT_FALSE(m_colourPictures.empty());
        }
        releaseManager();
    }
}

// The colour frame of a texture grab is not used once texture was switched
// off during the grab: that pass is dropped (neither handed over nor
// counted).
TEST_F(ReceiveTest, textureGrabAfterTextureWentOffIsDropped)
{
    createWithFakeScanner(kScannerSerial, 4, true);
    m_scanner->script = [](int n) { return series(n, false); };
    m_scanner->fetchMs = 300;
    ASSERT_EQ(start(), 0);
    m_manager->slotTurnTableStop();
    ASSERT_TRUE(nltest::waitUntil([&] { return m_scanner->grabs() >= 1; }));
    m_manager->setTextureOn(false);
    ASSERT_TRUE(nltest::waitUntil([&] { return m_scanner->fetches() >= 1; }));
    nltest::waitUntil([] { return false; }, 50);
    EXPECT_EQ(m_manager->getFrameErrorState(), 0);
    EXPECT_EQ(m_observer->count(), 0);
}

// Turntable scanning: at each stop the frame sets are taken once and handed
// on as a series (texture) or pair by pair; then nothing is fetched while
// the turntable turns to the next stop, and at that stop again its frame
// sets once. The waits are for what the loop did, not for a time: a loaded
// machine only makes them longer.
TEST_F(ReceiveTest, turntableStopHandsOverOneSeries)
{
    for (const bool texture : {true, false}) {
        SCOPED_TRACE(texture ? "texture" : "no texture");
        m_observer = std::make_shared<RecordingObserver>();
        createWithFakeScanner(kScannerSerial, 4, texture);
        m_scanner->script = [texture](int n) { return series(n, !texture); };
        ASSERT_EQ(start(), 0);
        const int callsPerStop = texture ? 1 : 3;
        for (int stop = 1; stop <= 3; ++stop) {
            SCOPED_TRACE("stop " + std::to_string(stop));
            m_manager->slotTurnTableStart();
            nltest::waitUntil([] { return false; }, 30);
            EXPECT_EQ(m_scanner->grabs(), stop - 1) << "nothing is taken while the turntable turns";

            m_manager->slotTurnTableStop();
            ASSERT_TRUE(m_observer->waitForCalls(callsPerStop * stop));
            // The count of this stop runs out with the last frame set handed on.
            ASSERT_TRUE(nltest::waitUntil([&] { return CameraManagerTestPeer::framesToCapture(*m_manager) == 0; }));
            nltest::waitUntil([] { return false; }, 40);
            EXPECT_EQ(m_scanner->grabs(), stop);
            EXPECT_EQ(m_observer->count(), callsPerStop * stop);
            EXPECT_EQ(PartManagement::instance()->framesPerStop(), texture ? 1 : 3);
        }
        // The run went on all along (a run that ends lets the loop take
        // frames whether the turntable stands or not).
        EXPECT_FALSE(PartManagement::instance()->isTurntableFinished());

        const std::vector<RecordingObserver::Call> calls = m_observer->calls();
        if (texture) {
            ASSERT_EQ(calls.size(), 3u);
            for (const RecordingObserver::Call& call : calls) {
                EXPECT_TRUE(call.series);
                EXPECT_EQ(call.depth.size(), 3u);
                EXPECT_TRUE(call.colour);
            }
        } else {
            ASSERT_EQ(calls.size(), 9u);
            for (std::size_t i = 0; i < calls.size(); ++i) {
                EXPECT_FALSE(calls[i].series);
                // Grab g gives the pairs 10 g, 10 g + 1 and 10 g + 2.
                EXPECT_DOUBLE_EQ(calls[i].depth[0]->getTimestamp(), static_cast<double>(10 * (i / 3) + i % 3))
                    << "in series order";
                EXPECT_TRUE(calls[i].colour);
            }
        }
        ASSERT_EQ(m_manager->stopStream(0), 0);
        releaseManager();
    }
}

// Laser-line methods: 20 frames in a row without markers switch the laser
// off once; 3 with markers switch it on again once.
TEST_F(ReceiveTest, laserFollowsTheMarkers)
{
    createWithFakeScanner(kMonoScannerSerial, 1, false);
    m_scanner->script = [](int n) {
        FrameSet set;
        set.depth = pointFrame(n < 25 ? 0 : 2, true, n);
        return set;
    };
    ASSERT_EQ(start(), 0);
    runFetches(40);
    EXPECT_EQ(m_signals, (std::vector<std::string>{"laser off", "laser on"}));
    EXPECT_GE(m_observer->count(), 25) << "frames with points but no markers are still handed over";
}

// Frames whose first marker was not measured, or with neither markers nor
// points, are counted and checked for buttons but not handed over; after
// 20 of them in a row the user is told once.
TEST_F(ReceiveTest, unusableFramesAreHeldBack)
{
    createWithFakeScanner(kMonoScannerSerial, 2, false);
    m_scanner->script = [](int n) {
        FrameSet set;
        std::shared_ptr<FakeFrame> frame;
        if (n < 21) {
            frame = n % 2 ? pointFrame(3, true, n, false) : pointFrame(0, false, n);
        } else {
            frame = pointFrame(3, true, n);
        }
        set.depth = withButton(frame, 72, n >= 10);
        return set;
    };
    ASSERT_EQ(start(), 0);
    ASSERT_TRUE(nltest::waitUntil([&] { return m_manager->getFrameErrorState() >= 30; }));
    ASSERT_EQ(m_manager->stopStream(0), 0);
    nltest::waitUntil([] { return false; }, 30);

    EXPECT_EQ(countOf("few markers"), 1);
    EXPECT_EQ(countOf("status"), 1) << "a held-back frame goes through the button check";
    for (const RecordingObserver::Call& call : m_observer->calls()) {
        EXPECT_GE(call.depth[0]->getTimestamp(), 21.0);
    }
    EXPECT_GT(m_observer->count(), 0);
}

// A button change emits its signal once; the first two frames of a loop
// only set the starting state.
TEST_F(ReceiveTest, buttonChangesEmitTheirSignal)
{
    const struct
    {
        int keyCode;
        int method;
        int mButtonKey;
        const char* signal;  // null: none
    } cases[] = {
        {72, 0, 0, "status"},      {114, 0, 0, "status"},    {96, 0, 0, "gain up"},
        {115, 4, 0, "gain up"},    {85, 0, 0, "gain down"},  {-117, 0, 0, "gain down"},
        {-98, 0, 0, "zoom"},       {-98, 1, 1, "depth settings"}, {-98, 0, 1, nullptr},
        {50, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.keyCode) + " in method " + std::to_string(c.method));
        NaloScanConfig::setMButtonKey(c.mButtonKey);
        NaloScanConfig::setDepthSettingsStatus(0);
        m_signals.clear();
        createWithFakeScanner(kMonoScannerSerial, c.method, false);
        const int key = c.keyCode;
        const bool laserLine = c.method == 1;
        // Pressed in frames 0 and 1 (the starting state), released in 2,
        // pressed from 3 on.
        m_scanner->script = [key, laserLine](int n) {
            FrameSet set;
            auto frame = laserLine ? pointFrame(2, true, n) : depthFrame(n);
            set.depth = withButton(frame, key, n != 2);
            return set;
        };
        ASSERT_EQ(start(), 0);
        runFetches(8);
        std::vector<std::string> buttons;
        for (const std::string& name : m_signals) {
            if (name.rfind("laser", 0) != 0) {
                buttons.push_back(name);
            }
        }
        if (c.signal) {
            EXPECT_EQ(buttons, (std::vector<std::string>{c.signal}));
        } else {
            EXPECT_TRUE(buttons.empty());
        }
        if (c.mButtonKey == 1 && c.signal) {
            EXPECT_EQ(NaloScanConfig::getDepthSettingsStatus(0), 1);
        }
        releaseManager();
    }
    NaloScanConfig::setMButtonKey(0);
}

// Calibration mode: the receiver converts the frames and gets the images
// on a thread of their own; the scanner with extra frames files them by
// their sub-frame index. Once the receiver is cleared it is never called.
TEST_F(ReceiveTest, calibrationFramesReachTheReceiver)
{
    FakeReceiver receiver;
    createWithFakeScanner(kScannerSerial, 0, false);
    m_manager->setCalibFrameReceiver(&receiver);
    ASSERT_EQ(start(1), 0);
    ASSERT_TRUE(nltest::waitUntil([&] { return receiver.sets().size() >= 2; }));
    ASSERT_EQ(m_manager->stopStream(0), 0);
    for (const FakeReceiver::ImageSet& set : receiver.sets()) {
        EXPECT_EQ(set.left, QSize(3, 1));
        EXPECT_TRUE(set.kinds.empty());
    }
    EXPECT_EQ(m_observer->count(), 0) << "calibration frames do not reach the frame observers";

    FakeReceiver tovaniReceiver;
    Peer::setConnectedSerial(*m_manager, 0, kTovaniSerial);
    m_scanner->script = [](int n) {
        FrameSet set;
        set.depth = depthFrame(n);
        set.colour = cmstream::colourFrame();
        for (int index : {0, 1, 2, 15, 7}) {
            auto extra = depthFrame(n);
            extra->subFrameIndex = index;
            set.extra.push_back(extra);
        }
        return set;
    };
    m_manager->setCalibFrameReceiver(&tovaniReceiver);
    ASSERT_EQ(start(1), 0);
    ASSERT_TRUE(nltest::waitUntil([&] { return !tovaniReceiver.sets().empty(); }));

    m_manager->setCalibFrameReceiver(nullptr);
    const std::size_t sets = tovaniReceiver.sets().size();
    const std::size_t conversions = tovaniReceiver.conversions().size();
    const int fetches = m_scanner->fetches();
    ASSERT_TRUE(nltest::waitUntil([&] { return m_scanner->fetches() >= fetches + 3; }));
    EXPECT_GT(m_manager->getFrameErrorState(), 0) << "frames without receiver are still counted";
    ASSERT_EQ(m_manager->stopStream(0), 0);
    EXPECT_EQ(tovaniReceiver.sets().size(), sets);
    EXPECT_EQ(tovaniReceiver.conversions().size(), conversions);

    const FakeReceiver::ImageSet first = tovaniReceiver.sets().front();
    EXPECT_EQ(first.left, QSize(4, 1));
    EXPECT_EQ(first.kinds, (std::set<int>{0, 1, 2, 3, 4}));
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "grey"}, {0, "grey"}, {1, "grey"}, {2, "grey"}, {15, "colour"}};
    auto firstPass = tovaniReceiver.conversions();
    ASSERT_GE(firstPass.size(), expected.size());
    firstPass.resize(expected.size());
    EXPECT_EQ(firstPass, expected);
}

// With the view zoomed in, everything outside the centre window is zeroed
// in the depth plane and both infrared planes before the observers see the
// frame, and the pictures are cropped to the window.
TEST_F(ReceiveTest, zoomMaskAndCrop)
{
    for (const float zoom : {1.0f, 2.0f}) {
        SCOPED_TRACE(zoom);
        m_observer = std::make_shared<RecordingObserver>();
        m_depthPictures.clear();
        createWithFakeScanner(kMonoScannerSerial, 0, false);
        m_manager->setViewRetractionRatio(zoom);
        m_scanner->script = [](int n) {
            FrameSet set;
            set.depth = std::make_shared<FakeFrame>(nl::FrameFormat::Depth, kWidth, kHeight, 4 * kWidth * kHeight,
                                                    0xff);
            (void)n;
            return set;
        };
        ASSERT_EQ(start(), 0);
        ASSERT_TRUE(m_observer->waitForCalls(2));
        ASSERT_EQ(m_manager->stopStream(0), 0);
        nltest::waitUntil([] { return false; }, 30);

        const nl::FramePtr frame = m_observer->calls().front().depth[0];
        const std::uint8_t* data = frame->getData();
        // Byte of row, column in a plane that starts at offset with rows of rowBytes.
        auto at = [&](int offset, int rowBytes, int row, int column) { return data[offset + row * rowBytes + column]; };
        const int depthRow = 2 * kWidth;
        const int irOffset = 2 * kWidth * kHeight;
        if (zoom == 1.0f) {
            EXPECT_TRUE(std::all_of(data, data + frame->getDataSize(), [](std::uint8_t b) { return b == 0xff; }));
        } else {
            // Rows 2 to 6 of 10 are the window; columns 8 to 23 of 32 bytes
            // (depth) and 4 to 11 of 16 (infrared).
            for (int row : {0, 1, 7, 9}) {
                EXPECT_EQ(at(0, depthRow, row, 16), 0) << "depth row " << row;
                EXPECT_EQ(at(irOffset, kWidth, row, 8), 0) << "left infrared row " << row;
                EXPECT_EQ(at(irOffset + kWidth * kHeight, kWidth, row, 8), 0) << "right infrared row " << row;
            }
            for (int row : {2, 6}) {
                EXPECT_EQ(at(0, depthRow, row, 7), 0);
                EXPECT_EQ(at(0, depthRow, row, 8), 0xff);
                EXPECT_EQ(at(0, depthRow, row, 23), 0xff);
                EXPECT_EQ(at(0, depthRow, row, 24), 0);
                EXPECT_EQ(at(irOffset, kWidth, row, 3), 0);
                EXPECT_EQ(at(irOffset, kWidth, row, 4), 0xff);
                EXPECT_EQ(at(irOffset, kWidth, row, 11), 0xff);
                EXPECT_EQ(at(irOffset, kWidth, row, 12), 0);
            }
        }
        ASSERT_FALSE(m_depthPictures.empty());
        EXPECT_EQ(m_depthPictures.front(), zoom == 1.0f ? QSize(kWidth, kHeight) : QSize(kWidth / 2, kHeight / 2));
        EXPECT_EQ(m_manager->getDepthSamples().size(), kWidth * kHeight);
        releaseManager();
    }
}

// A frame whose stated size does not fit its bytes is dropped before
// anything reads or writes it.
TEST_F(ReceiveTest, framesWhoseSizeDoesNotFitTheirDataAreDropped)
{
    const struct
    {
        const char* what;
        int width;
        int height;
        std::size_t bytes;
        float zoom;
        bool handedOver;
    } cases[] = {
        {"depth plane longer than the data", kWidth, kHeight, 100, 1.0f, false},
        {"negative width", -kWidth, kHeight, 4 * kWidth * kHeight, 1.0f, false},
        {"size overflowing 32 bits", INT_MAX, 4, 4 * kWidth * kHeight, 1.0f, false},
        {"infrared planes missing, zoomed", kWidth, kHeight, 2 * kWidth * kHeight, 2.0f, false},
        {"infrared planes missing, not zoomed", kWidth, kHeight, 2 * kWidth * kHeight, 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_observer = std::make_shared<RecordingObserver>();
        createWithFakeScanner(kMonoScannerSerial, 0, false);
        m_manager->setViewRetractionRatio(c.zoom);
        const int width = c.width;
        const int height = c.height;
        const std::size_t bytes = c.bytes;
        m_scanner->script = [=](int) {
            FrameSet set;
            set.depth = std::make_shared<FakeFrame>(nl::FrameFormat::Depth, width, height, bytes);
            return set;
        };
        ASSERT_EQ(start(), 0);
        runFetches(4);
        EXPECT_EQ(m_observer->count() > 0, c.handedOver);
        EXPECT_EQ(m_manager->getDepthSamples().isEmpty(), !c.handedOver);
        releaseManager();
    }
}

// A lost scanner counts as gone offline, which ends its receive loop.
TEST_F(ReceiveTest, lostScannerEndsTheLoop)
{
    createWithFakeScanner(kMonoScannerSerial, 0, false);
    CameraManagerTestPeer::deviceChange(*m_manager, {makeInfo(kMonoScannerSerial)}, {});
    m_scanner->fetchResult = nl::ScannerMgrResult::Failed;
    ASSERT_EQ(start(), 0);
    ASSERT_TRUE(m_log->waitFor("disconnect", kMonoScannerSerial));
    EXPECT_TRUE(m_manager->getConnectedSerial(0).empty());
    nltest::waitUntil([] { return false; }, 30);
    const int fetches = m_scanner->fetches();
    nltest::waitUntil([] { return false; }, 30);
    EXPECT_EQ(m_scanner->fetches(), fetches);
}
