// The finish state: which marker framework file a finished scan writes, that
// it is written before the engine leaves the scan, that a framework scan's
// cache goes only once its file is written, and that the project holding
// the sub-project is the one saved.

#include "ScanStateFinish.h"
#include "ScanStateSteps.h"

#include "ScanStateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

using sstest::callIndex;

// Drives the finish state in three steps: a test sets the scan modes, the sub-project folder and
// the marker source, then finish() enters the state, and the results are read back. Those results
// are the engine's recorded calls, the files left in the folder, and the manager's state, flags
// and marker list. All preparation has to come before finish(), because the checks follow it
// without waiting for events. The last test calls the cache removal rule directly, without a
// state.
class FinishStateTest : public sstest::StateFixture
{
protected:
    // A fatal assertion needs a function returning void and leaves only that function, so after a
    // failed write the caller carries on with the failure recorded.
    static void touch(const QString& path) { ASSERT_TRUE(nltest::writeAll(path, "x")); }

    // A scanned sub-project folder: its cache and raw preview.
    std::shared_ptr<nl::ScanSubProject> scannedSubProject(NaloProjectManager& projects, bool fuseFile)
    {
        auto sub = makeSubProject(projects, "scan");
        const QString folder = QString::fromStdString(sub->directory());
        // Creates the sub-project folder along with the cache if it is not there yet, so the files
        // below have a place to go. The check is non-fatal because this helper returns a value.
        EXPECT_TRUE(QDir().mkpath(folder + "/cache"));
        touch(folder + "/cache/frame.bin");
        touch(folder + "/raw_preview.ply");
        if (fuseFile) {
            touch(folder + "/fuse.mkf");
        }
        return sub;
    }

    // Spreads the points along the x axis at (0,0,0), (1,0,0), (2,0,0) and so on, all facing +z,
    // so that no two coincide; a count of 0 gives an empty framework.
    static nl::MarkerFramework markers(int count)
    {
        nl::MarkerFramework framework;
        for (int i = 0; i < count; ++i) {
            nl::MarkerFrameworkPoint point;
            point.id = i;
            point.position = DIZ::Vector3(i, 0, 0);
            point.normal = DIZ::Vector3(0, 0, 1);
            framework.points.push_back(point);
        }
        return framework;
    }

    // The manager is put into the finish state before stateEnter runs, so a later kStateNone shows
    // that entering the state moved it on.
    void finish(int previous = ScanManager::kStatePause)
    {
        auto* state = makeState<ScanStateFinish>();
        m_manager->setCurrentState(ScanManager::kStateFinish);
        ScanStateBase::ParamMap params;
        state->stateEnter(previous, params);
    }
};

TEST_F(FinishStateTest, MarkerFrameworkFileAndCacheByScanKind)
{
    enum Markers { None, InManager, InEngine };
    struct Case
    {
        const char* what;
        int scanMode;
        int registMode;
        bool continued;
        bool fuseFile;
        // Where the markers can be found: in the manager's own list, only in the engine's result,
        // or nowhere.
        Markers markers;
        bool written;     // what the engine's writer answers
        const char* file; // the file asked for, "" for none
        bool cacheKept;
    };
    // Compare the rows with modes 2 and 1: with markers and a successful write, fuse.mkf is asked
    // for and the cache goes. If the writer answers false, the file is still asked for but the
    // cache stays, since the frames would otherwise be lost with no framework to show for them.
    // Without markers no file is asked for and the cache stays as well.
    const Case cases[] = {
        {"feature scan", 0, 0, false, false, InManager, true, "", true},
        {"marker scan", 1, 0, false, false, InManager, true, "/marker_framework.mkf", true},
        {"global-marker scan against a framework", 2, 2, false, false, InManager, true, "/marker_framework.mkf",
         true},
        {"framework scan", 2, 1, false, false, InManager, true, "/fuse.mkf", false},
        {"framework from the engine's markers", 2, 1, false, false, InEngine, true, "/fuse.mkf", false},
        {"continued framework without fuse file", 1, 1, true, false, InManager, true, "/marker_framework.mkf",
         false},
        {"continued framework with fuse file", 2, 1, true, true, InManager, true, "/fuse.mkf", false},
        {"framework scan without markers", 2, 1, false, false, None, true, "", true},
        {"framework file not written", 2, 1, false, false, InManager, false, "/fuse.mkf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test framework sets the fixture up once per test, not per row, so it is rebuilt by
        // hand here. Otherwise recorded calls, markers and flags of one row would leak into the
        // next.
        TearDown();
        SetUp();
        setModes(c.scanMode, c.registMode);
        auto sub = scannedSubProject(m_work, c.fuseFile);
        const QString folder = QString::fromStdString(sub->directory());
        m_manager->m_goOnScan.store(c.continued);
        if (c.markers == InManager) {
            const nl::MarkerFramework list = markers(3);
            std::vector<DIZ::Vector3> positions;
            std::vector<DIZ::Vector3> normals;
            for (const auto& p : list.points) {
                positions.push_back(p.position);
                normals.push_back(p.normal);
            }
            m_manager->setMarkerList(0, positions, normals);
        } else if (c.markers == InEngine) {
            // The manager's list stays empty in this row, so the framework can only come from the
            // engine.
            m_scan->setMarkerFrameworkResult(markers(2), true);
        }
        m_scan->setBoolResult("exportMarkerFramework", c.written);

        finish();

        const std::vector<std::string> exports = m_scan->callsOf("exportMarkerFramework");
        // Wrapping the C string compares its contents and not its address.
        if (std::string(c.file).empty()) {
            EXPECT_TRUE(exports.empty());
        } else {
            // Fatal, because the next check reads exports[0].
            ASSERT_EQ(exports.size(), 1u);
            EXPECT_NE(exports[0].find(sub->directory() + c.file), std::string::npos) << exports[0];
            // The framework is taken while the engine still holds the scan.
            EXPECT_LT(callIndex(m_scan->calls(), "exportMarkerFramework"), callIndex(m_scan->calls(), "exitScan"));
        }
        EXPECT_EQ(QFileInfo::exists(folder + "/cache"), c.cacheKept);
        EXPECT_EQ(QFileInfo::exists(folder + "/raw_preview.ply"), c.cacheKept);
        // Holds for every row, even when the file was not written: the scan is over, and neither
        // the continued flag nor the markers may reach the next one.
        EXPECT_EQ(m_manager->currentState(), ScanManager::kStateNone);
        EXPECT_FALSE(m_manager->m_goOnScan.load());
        EXPECT_TRUE(m_manager->markerList().points.empty());
    }
}

TEST_F(FinishStateTest, SavesTheProjectThatHoldsTheSubProject)
{
    // A framework for the library is scanned while the user works on a
    // project of its own (project mode 1): the library gets saved.
    setModes(2, 1);
    m_projectMode = 1;
    auto sub = scannedSubProject(m_library, false);
    // Starting from an unmodified library, together with the property read below, shows that the
    // scan changed the project and that the change was then saved.
    ASSERT_FALSE(m_library.isModified());
    const QByteArray workBefore = nltest::readAll(m_work.projectFilePath());

    finish(ScanManager::kStateScanning);

    EXPECT_FALSE(m_library.isModified()) << "the scan parameters stored at the end are saved";
    std::string text;
    EXPECT_EQ(sub->getProperty(0x30000012, text), 0);
    EXPECT_EQ(text, "v_scan_pattern");
    QFile work(m_work.projectFilePath());
    ASSERT_TRUE(work.open(QIODevice::ReadOnly));
    EXPECT_EQ(work.readAll(), workBefore);
    // The filter drops unrelated signals but keeps the order: the count is reset before the finish
    // is announced.
    EXPECT_EQ(m_signals.filter(QRegularExpression("^(count|scanFinish)")),
              QStringList({"count(0,0)", "scanFinish"}));
}

TEST(ScanStateFileRulesTest, CacheRemovalStaysInsideTheSubProjectFolder)
{
    nltest::TempDir dir;
    const QString sub = dir.path() + "/sub";
    const QString outside = dir.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(sub));
    // The inner folder is the witness: following the link during a recursive removal would delete
    // it.
    ASSERT_TRUE(QDir().mkpath(outside + "/keep"));
    // A cache that is a link to a folder elsewhere is not followed.
    ASSERT_TRUE(QFile::link(outside, sub + "/cache"));
    EXPECT_FALSE(scanstate::removeScanCache(sub.toStdString()));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep"));
    // An empty folder name is refused as well, since it gives no folder to stay inside.
    EXPECT_FALSE(scanstate::removeScanCache(""));
}

} // namespace
