// The live scan end to end under Xvfb: the real camera manager on the
// default simulated scanner (data/devices, copied beside the program), the
// scan manager with its engine, a new project on disk and the work frame's
// main view. The stream is started as
// the scan panel starts it on connect; the machine is then driven through
// its actions. Pictures of the main view are kept under bin/artefacts.
#include "ASGLWidget.h"
#include "ASGLWidgetContainer.h"
#include "CameraManager.h"
#include "FramesTipWidget.h"
#include "IViewContainer.h"
#include "KxError.h"
#include "KxSim.h"
#include "Logger.h"
#include "NaloFrame.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "PointCloud.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "ScanManager.h"
#include "ScanSubProject.h"
#include "TriMesh.h"
#include "ModelParser.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/base_sink.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <osg/Camera>
#include <osgViewer/Viewer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// The default scanner: its laser and infrared streams are larger than the
// depth images of the area scan. The workflow scans at 640 x 400, a size its
// series does not stream: the test's copy of its description offers its
// full-field streams (800 x 600) at that size, which the camera files then
// describe.
constexpr const char* kSerial = "SIM20240100010L11";
constexpr int kScanWidth = 640;
constexpr int kScanHeight = 400;

// The program's simulated scanners copied to `to`, the default one's
// full-field streams at 640 x 400.
bool devicesAtScanSize(const QString& from, const QString& to)
{
    for (const QString& name : QDir(from).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile in(from + QLatin1Char('/') + name);
        if (!in.open(QIODevice::ReadOnly)) {
            return false;
        }
        QJsonObject device = QJsonDocument::fromJson(in.readAll()).object();
        if (device.value(QStringLiteral("serial")).toString() == QLatin1String(kSerial)) {
            QJsonObject streams = device.value(QStringLiteral("streams")).toObject();
            QJsonArray depth = streams.value(QStringLiteral("depth")).toArray();
            for (int i = 0; i < depth.size(); ++i) {
                QJsonObject s = depth.at(i).toObject();
                const int format = s.value(QStringLiteral("format")).toInt();
                if ((format == 3 || format == 265) && s.value(QStringLiteral("width")).toInt() == 800) {
                    s.insert(QStringLiteral("width"), kScanWidth);
                    s.insert(QStringLiteral("height"), kScanHeight);
                    s.insert(QStringLiteral("fps"), 15);
                    depth.replace(i, s);
                }
            }
            streams.insert(QStringLiteral("depth"), depth);
            device.insert(QStringLiteral("streams"), streams);
        }
        // The file it names stays the one of the program's folder.
        const QString map = QStringLiteral("brightnessGainMap");
        if (device.contains(map)) {
            device.insert(map, QDir(from).absoluteFilePath(device.value(map).toString()));
        }
        QFile out(to + QLatin1Char('/') + name);
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(device).toJson()) < 0) {
            return false;
        }
    }
    return true;
}

QString artefactFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

std::string property(const std::shared_ptr<nl::ScanSubProject>& sub, int id)
{
    std::string value;
    sub->getProperty(id, value);
    return value;
}

// Share of the picture's pixels that differ from its background (the
// bottom-left corner), the view cube's corner left out.
double coveredShare(const QImage& image)
{
    const int cube = 130;
    const int background = qGray(image.pixel(3, image.height() - 3));
    long covered = 0;
    long total = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (x >= image.width() - cube && y < cube) {
                continue;
            }
            ++total;
            covered += std::abs(qGray(image.pixel(x, y)) - background) > 12 ? 1 : 0;
        }
    }
    return total > 0 ? static_cast<double>(covered) / static_cast<double>(total) : 0.0;
}

// Files below a folder, relative paths.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << QDir(folder).relativeFilePath(it.next());
    }
    return out;
}

// The lines one named logger writes while the capture lives.
class LoggerCapture
{
public:
    explicit LoggerCapture(const char* name) : m_logger(nl::Logger::get(name)->logger())
    {
        m_logger->sinks().push_back(m_sink);
    }
    ~LoggerCapture()
    {
        auto& sinks = m_logger->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }

    int count(const std::string& needle) const { return m_sink->count(needle); }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex>
    {
    public:
        int count(const std::string& needle)
        {
            std::lock_guard<std::mutex> lock(mutex_);
            return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& line) {
                return line.find(needle) != std::string::npos;
            }));
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            m_lines.emplace_back(msg.payload.data(), msg.payload.size());
        }
        void flush_() override {}

    private:
        std::vector<std::string> m_lines;
    };

    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<Sink> m_sink = std::make_shared<Sink>();
};

// The manager's state signals in arrival order; frame counts and engine
// messages are kept apart.
class SignalRecord : public QObject
{
public:
    explicit SignalRecord(ScanManager* m)
    {
        const auto add = [this](const char* name) { return [this, name] { names.emplace_back(name); }; };
        connect(m, &ScanManager::sigPreviewStart, this, add("PreviewStart"));
        connect(m, &ScanManager::sigPreviewStop, this, add("PreviewStop"));
        connect(m, &ScanManager::sigScanBegin, this, add("ScanBegin"));
        connect(m, &ScanManager::sigScanStart, this, add("ScanStart"));
        connect(m, &ScanManager::sigScanStop, this, add("ScanStop"));
        connect(m, &ScanManager::sigScanPauseStart, this, add("PauseStart"));
        connect(m, &ScanManager::sigScanPauseStop, this, add("PauseStop"));
        connect(m, &ScanManager::sigScanFinish, this, add("ScanFinish"));
        connect(m, &ScanManager::sigScanStateChanged, this, [this](int from, int to) {
            names.push_back("State " + std::to_string(from) + "-" + std::to_string(to));
        });
        connect(m, &ScanManager::sigScanStatusMessage, this,
                [this](int type, int value) { statuses.emplace_back(type, value); });
        connect(m, &ScanManager::sigScanFrameCount, this, [this](int count, bool show) {
            if (show && count > 0 && !finished()) {
                lastScanningCount = count;
            }
            ++frameCounts;
        });
    }

    bool finished() const
    {
        for (const std::string& n : names) {
            if (n == "ScanFinish") {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> names;
    std::vector<std::pair<int, int>> statuses;
    int lastScanningCount = 0;
    int frameCounts = 0;
};

class GLScanWorkflow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString devices = QCoreApplication::applicationDirPath() + QStringLiteral("/devices");
        if (atScanSize()) {
            ASSERT_TRUE(devicesAtScanSize(devices, m_deviceDir.path()));
            kx::sim::reset(m_deviceDir.pathStd());
        } else {
            kx::sim::reset(devices.toStdString());
        }
        const std::vector<std::string> known = kx::sim::knownDevices();
        ASSERT_NE(std::find(known.begin(), known.end(), kSerial), known.end()) << "the default scanner is missing";
        ScanManager::setCurrentScanSubProject(nullptr);
        m_camera = std::make_unique<CameraManager>();
        m_camera->setCameraParamDir(m_paramDir.pathStd(), 0);
        m_scan = std::make_shared<ScanManager>(m_camera.get());
        m_scan->setProjectManagers(&m_projects, nullptr, [] { return 0; });
        // What the scan panel does once the scanner is there.
        QObject::connect(m_camera.get(), &CameraManager::sigScannerDisconnect, m_scan.get(),
                         [this] { m_scan->scannerDisconnect(); });
        m_frame = std::make_unique<NaloFrame>(nullptr, NaloFrameServices());
        m_frame->resize(480, 360);
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        m_frame->setWorkMode(NaloFrame::WORK_MODE_SCAN);
        ASSERT_EQ(m_scan->initScanManager(m_frame.get()), 0);
        ASSERT_TRUE(nltest::waitUntil([&] { return m_camera->getConnectedSerial(0) == kSerial; }, 15000));
    }

    void TearDown() override
    {
        m_scan.reset();
        m_camera.reset();
        m_frame.reset();
        m_projects.closeProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kx::sim::reset(m_emptyDir.pathStd());
        ScanManager::setCurrentScanSubProject(nullptr);
    }

    // False: the program's own descriptions of the scanners.
    virtual bool atScanSize() const { return true; }

    bool newProject()
    {
        return m_projects.newProject(m_projectDir.path(), QStringLiteral("workflow"));
    }

    // The scan panel on connect: the manager told, the parameters pushed,
    // the stream started at the scan size, then the preview.
    bool connectAsThePanel()
    {
        m_scan->scannerConnect();
        const int series = NaloScanGlobal::deviceSeriesFromSerial(QString::fromLatin1(kSerial));
        for (const char* name : {"scan_mode", "scan_object", "scan_texture"}) {
            m_scan->setScanParam(QString::fromLatin1(name), QStringLiteral("0"), series, 0);
        }
        // The stream at the scan size, then the area scan's depth stream
        // (the scanner starts in the cross-line method).
        const std::int32_t started = m_camera->startStream(0, false, true, true, -10.0f, 0, kScanWidth, kScanHeight);
        if (started != 0 || !m_camera->setScanMode(0, false)) {
            ADD_FAILURE() << "stream not started: " << started;
            return false;
        }
        std::int32_t width = 0;
        std::int32_t height = 0;
        m_camera->getStreamSize(0, width, height, 0);
        EXPECT_EQ(width, kScanWidth) << started;
        EXPECT_EQ(height, kScanHeight) << started;
        return width == kScanWidth && height == kScanHeight;
    }

    // The panel on connect in the scanner's default cross-line method: the
    // laser stream and marker alignment, the scan's default for it.
    bool connectCrossLineAsThePanel()
    {
        m_scan->scannerConnect();
        const int series = NaloScanGlobal::deviceSeriesFromSerial(QString::fromLatin1(kSerial));
        for (const char* name : {"scan_object", "scan_texture"}) {
            m_scan->setScanParam(QString::fromLatin1(name), QStringLiteral("0"), series, 0);
        }
        m_scan->setScanParam(QStringLiteral("scan_mode"), QStringLiteral("1"), series, 0);
        m_scan->setScanParam(QStringLiteral("scan_pattern"), QStringLiteral("1"), series, 0);
        m_camera->setScannerStreamFormat(1, 1600, 1200);
        const std::int32_t started = m_camera->startStream(0, true, true, true, -10.0f, 0, 640, 480);
        EXPECT_EQ(started, 0);
        EXPECT_EQ(m_camera->getScanMethod(), 1);
        return started == 0 && m_camera->getScanMethod() == 1;
    }

    // Runs the event loop for ms; the view redraws as the scan hands it
    // new geometry.
    void run(int ms) { QTest::qWait(ms); }

    IViewContainer* mainView() const { return m_frame->mainView(); }

    // Whether the main view's camera has a finite view matrix.
    bool cameraFinite() const
    {
        auto* container = dynamic_cast<ASGLWidgetContainer*>(mainView());
        if (container == nullptr) {
            return false;
        }
        const osg::Matrixd view = container->glWidget()->viewer()->getCamera()->getViewMatrix();
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                if (!std::isfinite(view(r, c))) {
                    return false;
                }
            }
        }
        return true;
    }

    // The main view's picture, kept as an artefact, and its covered share.
    double shot(const QString& name)
    {
        mainView()->requestRedraw();
        run(300);
        EXPECT_TRUE(cameraFinite()) << "the main view's camera is not finite at " << name.toStdString();
        const QString file = artefactFolder() + QStringLiteral("/scanworkflow_") + name + QStringLiteral(".png");
        if (!mainView()->screenCapture(file.toStdString())) {
            return -1.0;
        }
        return coveredShare(QImage(file).convertToFormat(QImage::Format_RGB32));
    }

    nltest::TempDir m_emptyDir;
    nltest::TempDir m_deviceDir;
    nltest::TempDir m_paramDir;
    nltest::TempDir m_projectDir;
    NaloProjectManager m_projects;
    std::unique_ptr<CameraManager> m_camera;
    std::shared_ptr<ScanManager> m_scan;
    std::unique_ptr<NaloFrame> m_frame;
};

TEST_F(GLScanWorkflow, PreviewScanPauseResumeFinishThenFuseAndMesh)
{
    ASSERT_TRUE(newProject());
    const LoggerCapture stateLog("ScanState");
    SignalRecord record(m_scan.get());
    FramesTipWidget tip;
    QObject::connect(m_scan.get(), &ScanManager::sigScanFrameCount, &tip,
                     [&tip](int count, bool) { tip.setFramesCount(QString::number(count)); });
    std::atomic<int> countsWhileScanning{0};
    QString tipWhileScanning;
    QObject::connect(m_scan.get(), &ScanManager::sigScanFrameCount, &tip, [&](int count, bool show) {
        // The same counts the record keeps: every one shown before the finish
        // (the last comes as the scan stops).
        if (show && count > 0 && !record.finished()) {
            ++countsWhileScanning;
            tipWhileScanning.clear();
            for (QLabel* label : tip.findChildren<QLabel*>()) {
                tipWhileScanning += label->text() + QLatin1Char('|');
            }
        }
    });

    // Records the workflow handled, so a slow machine waits for the first.
    auto handled = std::make_shared<std::atomic<int>>(0);
    m_scan->setRenderProbe([handled](long long) { ++*handled; });
    ASSERT_TRUE(connectAsThePanel());
    ASSERT_TRUE(m_scan->switchState(0));
    ASSERT_TRUE(nltest::waitUntil([&] { return handled->load() >= 3; }, 60000));
    run(500);
    const double preview = shot(QStringLiteral("preview"));
    EXPECT_GT(preview, 0.01) << "no cloud in the preview";

    ASSERT_TRUE(m_scan->switchState(1));
    ASSERT_EQ(m_scan->currentState(), ScanManager::kStateScanning);
    const auto sub = std::dynamic_pointer_cast<nl::ScanSubProject>(ScanManager::currentScanSubProject());
    ASSERT_TRUE(sub);
    EXPECT_EQ(QString::fromStdString(sub->name()), QDate::currentDate().toString(QStringLiteral("MMdd")) +
                                                       QStringLiteral("_01"));
    // A few frames registered are enough to see the scan grow.
    ASSERT_TRUE(nltest::waitUntil([&] { return record.lastScanningCount >= 3; }, 60000));
    const double scanning = shot(QStringLiteral("scanning"));
    EXPECT_GT(scanning, 0.01) << "no cloud while scanning";

    ASSERT_TRUE(m_scan->switchState(1));
    ASSERT_EQ(m_scan->currentState(), ScanManager::kStatePause);
    const double pause = shot(QStringLiteral("pause"));
    EXPECT_GT(pause, 0.01) << "no cloud in pause";

    ASSERT_TRUE(m_scan->switchState(1));
    ASSERT_EQ(m_scan->currentState(), ScanManager::kStateScanning);
    run(1000);
    ASSERT_TRUE(m_scan->switchState(2));
    EXPECT_EQ(m_scan->currentState(), ScanManager::kStateNone);
    QCoreApplication::processEvents();

    const std::vector<std::string> expected = {
        "PreviewStart", "State 0-1",  "PreviewStop", "ScanBegin",  "ScanStart", "State 1-2",
        "ScanStop",     "PauseStart", "State 2-3",   "PauseStop",  "ScanStart", "State 3-2",
        "ScanStop",     "ScanFinish", "State 2-4",
    };
    EXPECT_EQ(record.names, expected);
    // The engine reported all seventeen scan parameters on every save (the
    // origin model's path too, which the store keeps by its own operation).
    EXPECT_EQ(stateLog.count("Camera path param error"), 0);

    // The sub-project on disk: cache, raw preview and its properties.
    const QString folder = QString::fromStdString(sub->directory());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/cache")).isDir()) << filesBelow(folder).join(' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/raw_preview.ply")));
    ASSERT_GT(record.lastScanningCount, 0);
    EXPECT_GT(countsWhileScanning.load(), 0);
    // The frames tip showed the count last announced.
    EXPECT_TRUE(tipWhileScanning.contains(QString::number(record.lastScanningCount)))
        << tipWhileScanning.toStdString();
    EXPECT_EQ(property(sub, nl::PropertyId::VfCount), std::to_string(record.lastScanningCount));
    EXPECT_EQ(property(sub, nl::PropertyId::ScanStep), "1");
    // The sixteen scan parameters the store answers are there.
    for (int id : {nl::PropertyId::DepthWidth, nl::PropertyId::DepthHeight, nl::PropertyId::ColorWidth,
                   nl::PropertyId::ColorHeight, nl::PropertyId::AccuracyType, nl::PropertyId::DepthScale,
                   nl::PropertyId::IrWidth, nl::PropertyId::IrHeight, nl::PropertyId::ScanMode,
                   nl::PropertyId::ScanObject, nl::PropertyId::ColorType, nl::PropertyId::PointPitch,
                   nl::PropertyId::RecommendPointPitch, nl::PropertyId::ScannerSn, nl::PropertyId::ParamIndex,
                   nl::PropertyId::ScanPattern}) {
        std::string value;
        EXPECT_EQ(sub->getProperty(id, value), 0) << std::hex << id;
    }
    EXPECT_EQ(property(sub, nl::PropertyId::ScannerSn), kSerial);
    EXPECT_EQ(property(sub, nl::PropertyId::DepthWidth), std::to_string(kScanWidth));
    // The limits of a scanner of this series.
    EXPECT_DOUBLE_EQ(std::atof(property(sub, nl::PropertyId::PointPitchMin).c_str()), 0.1);
    EXPECT_DOUBLE_EQ(std::atof(property(sub, nl::PropertyId::PointPitchMax).c_str()), 2.0);
    EXPECT_EQ(std::atoi(property(sub, nl::PropertyId::MeshLevelMin).c_str()), 1);
    EXPECT_EQ(std::atoi(property(sub, nl::PropertyId::MeshLevelMax).c_str()), 6);
    EXPECT_FALSE(property(sub, nl::PropertyId::ScanDevice).empty());

    // The project file lists it.
    std::shared_ptr<nl::NaloProject> reopened;
    ASSERT_EQ(nl::NaloProject::open(m_projects.projectFilePath().toStdString(), reopened), 0);
    std::shared_ptr<nl::ScanSubProject> listed;
    for (const auto& child : reopened->children()) {
        if (auto s = std::dynamic_pointer_cast<nl::ScanSubProject>(child)) {
            listed = s;
        }
    }
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->name(), sub->name());
    EXPECT_EQ(property(listed, nl::PropertyId::VfCount), std::to_string(record.lastScanningCount));

    // Its document fuses and meshes; the files reload.
    ScanDocument document;
    ASSERT_TRUE(document.load(sub));
    const AlgoParameters algo = NaloScanConfig::readAlgoParameters();
    ASSERT_TRUE(document.fusePointCloud(1.0, false, 0, 0.0f, algo.extractCredibleRatio,
                                        algo.extractPointFrameCount, algo.extractIsolation, false));
    double level = 0.0;
    double maxLevel = 0.0;
    document.meshingLevel(level, maxLevel);
    // The road to the files is under test, not the mesh's detail: a coarse
    // level keeps the reconstruction short.
    ASSERT_EQ(document.meshing(static_cast<float>(std::min(level, 3.0)), false, 0.0f), 0);
    ASSERT_EQ(document.save(), 0);
    const std::string fused = sub->directory() + "/fuse.ply";
    const std::string meshed = sub->directory() + "/fuse_mesh.ply";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(fused)));
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(meshed)));
    const auto cloud = AS::ModelParser::ImportPointCloudPly(fused);
    ASSERT_TRUE(cloud);
    EXPECT_GT(cloud->GetPointCount(), 100);
    std::string texture;
    const auto mesh = AS::ModelParser::ImportTriMeshPly(meshed, texture);
    ASSERT_TRUE(mesh);
    EXPECT_GT(mesh->GetTriangleCount(), 100);
}

// The scanner as the program describes it, in its default cross-line
// method: laser-line point frames on its full-field grid (800 x 600),
// registered by the markers they see. Frames are counted and the model
// shows.
class GLScanWorkflowDefaultScanner : public GLScanWorkflow
{
protected:
    bool atScanSize() const override { return false; }
};

TEST_F(GLScanWorkflowDefaultScanner, CrossLineScanRegistersFramesByMarkers)
{
    ASSERT_TRUE(newProject());
    SignalRecord record(m_scan.get());
    ASSERT_TRUE(connectCrossLineAsThePanel());
    ASSERT_TRUE(m_scan->switchState(0));
    run(500);
    ASSERT_TRUE(m_scan->switchState(1));
    const auto sub = std::dynamic_pointer_cast<nl::ScanSubProject>(ScanManager::currentScanSubProject());
    ASSERT_TRUE(sub);
    ASSERT_TRUE(nltest::waitUntil([&] { return record.lastScanningCount >= 3; }, 60000))
        << "frames counted: " << record.lastScanningCount;
    EXPECT_GT(shot(QStringLiteral("crossline")), 0.01) << "no model while scanning";
    ASSERT_TRUE(m_scan->switchState(2));
    EXPECT_EQ(property(sub, nl::PropertyId::VfCount), std::to_string(record.lastScanningCount));
    EXPECT_EQ(property(sub, nl::PropertyId::ScanPattern), "1");
}

TEST_F(GLScanWorkflow, StartWithoutProjectStaysInPreviewWritingNothing)
{
    SignalRecord record(m_scan.get());
    ASSERT_TRUE(connectAsThePanel());
    ASSERT_TRUE(m_scan->switchState(0));
    run(500);
    EXPECT_FALSE(m_scan->switchState(1));
    EXPECT_EQ(m_scan->currentState(), ScanManager::kStatePreview);
    EXPECT_FALSE(ScanManager::currentScanSubProject());
    run(500);
    EXPECT_TRUE(filesBelow(m_projectDir.path()).isEmpty()) << filesBelow(m_projectDir.path()).join(' ').toStdString();
    // A status message says why; the preview goes on and ends as usual.
    EXPECT_FALSE(record.statuses.empty());
    EXPECT_EQ(record.names, (std::vector<std::string>{"PreviewStart", "State 0-1", "PreviewStop", "PreviewStart"}));
    EXPECT_TRUE(m_scan->switchState(2));
    EXPECT_EQ(m_scan->currentState(), ScanManager::kStateNone);
}

TEST_F(GLScanWorkflow, UnpluggingMidScanEndsInASavedFinish)
{
    ASSERT_TRUE(newProject());
    SignalRecord record(m_scan.get());
    ASSERT_TRUE(connectAsThePanel());
    ASSERT_TRUE(m_scan->switchState(0));
    run(500);
    ASSERT_TRUE(m_scan->switchState(1));
    const auto sub = std::dynamic_pointer_cast<nl::ScanSubProject>(ScanManager::currentScanSubProject());
    ASSERT_TRUE(sub);
    ASSERT_TRUE(nltest::waitUntil([&] { return record.lastScanningCount > 0; }, 60000));

    ASSERT_EQ(kx::sim::unplugDevice(kSerial), kx::ErrorCode::Ok);
    ASSERT_TRUE(nltest::waitUntil([&] { return record.finished(); }, 60000));
    EXPECT_TRUE(nltest::waitUntil([&] { return m_scan->currentState() == ScanManager::kStateNone; }, 30000));

    std::shared_ptr<nl::NaloProject> reopened;
    ASSERT_EQ(nl::NaloProject::open(m_projects.projectFilePath().toStdString(), reopened), 0);
    std::shared_ptr<nl::ScanSubProject> listed;
    for (const auto& child : reopened->children()) {
        if (auto s = std::dynamic_pointer_cast<nl::ScanSubProject>(child)) {
            listed = s;
        }
    }
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->name(), sub->name());
    EXPECT_EQ(property(listed, nl::PropertyId::ScanStep), "1");
    EXPECT_GT(std::atoi(property(listed, nl::PropertyId::VfCount).c_str()), 0);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(sub->directory() + "/raw_preview.ply")));
}

TEST_F(GLScanWorkflow, ReleasingTheManagerMidScanLetsNoRecordThrough)
{
    ASSERT_TRUE(newProject());
    std::atomic<int> counts{0};
    QObject::connect(m_scan.get(), &ScanManager::sigScanFrameCount, m_frame.get(), [&](int, bool) { ++counts; });
    ASSERT_TRUE(connectAsThePanel());
    ASSERT_TRUE(m_scan->switchState(0));
    run(500);
    ASSERT_TRUE(m_scan->switchState(1));
    ASSERT_TRUE(nltest::waitUntil([&] { return counts.load() > 2; }, 60000));

    m_scan.reset();
    run(300);
    const QString before = artefactFolder() + QStringLiteral("/scanworkflow_released_a.png");
    const QString after = artefactFolder() + QStringLiteral("/scanworkflow_released_b.png");
    ASSERT_TRUE(mainView()->screenCapture(before.toStdString()));
    // Frames still come from the scanner; nothing reaches the view, neither
    // a record nor a drawing asked for before the release.
    run(1000);
    ASSERT_TRUE(mainView()->screenCapture(after.toStdString()));
    EXPECT_EQ(QImage(before).convertToFormat(QImage::Format_RGB32),
              QImage(after).convertToFormat(QImage::Format_RGB32));
}

} // namespace
