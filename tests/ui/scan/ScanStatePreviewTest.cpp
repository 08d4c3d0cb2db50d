// The preview state: readying a continued scan always names the continued
// sub-project, whatever an earlier scan left in the parameter map; the
// frame tip's kind leaves the engine thread as a signal; a scanner without
// camera parameters leaves the engine uninitialised.

#include "ScanStatePreview.h"

#include "ScanStateTestSupport.h"

#include "NotifyUser.h"

#include <thread>

namespace {

using sstest::containsText;

class PreviewStateTest : public sstest::StateFixture
{
protected:
    ScanStatePreview* makePreview()
    {
        return makeState<ScanStatePreview>(ScanStatePreview::NotifyCallback());
    }
};

TEST_F(PreviewStateTest, ContinuedScanIsReadiedOnItsOwnSubProject)
{
    setModes(0, 0);
    auto sub = makeSubProject(m_work, "scan");
    sub->setProperty(0x30000005, "9");
    m_manager->m_goOnScan.store(true);
    auto* state = makePreview();
    ScanStateBase::ParamMap params;
    params["project_path"] = "/stale/data";
    params["project_name"] = "stale-guid";
    params["scanner_name"] = "STALE";

    m_manager->setCurrentState(ScanManager::kStatePreview);
    state->stateEnter(ScanManager::kStateNone, params);

    const std::vector<std::string> ready = m_scan->callsOf("readyScan");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_TRUE(containsText(ready, "project_path=" + m_work.project()->directory() + "/data")) << ready[0];
    EXPECT_TRUE(containsText(ready, "project_name=" + sub->guid())) << ready[0];
    EXPECT_FALSE(containsText(ready, "stale")) << ready[0];
    EXPECT_EQ(sub->scanStep(), 1);
    std::string text;
    EXPECT_EQ(sub->getProperty(0x30000012, text), 0);
    EXPECT_EQ(text, "v_scan_pattern");
    EXPECT_TRUE(m_signals.contains("count(9,1)")) << m_signals.join(' ').toStdString();
    // Without a scanner the engine is not initialised for this preview.
    EXPECT_FALSE(m_scan->called("initScan"));
    EXPECT_TRUE(m_manager->m_liveView.load());
}

TEST_F(PreviewStateTest, FrameTipKindLeavesTheEngineThreadAsASignal)
{
    struct Case
    {
        int registMode;
        int tip;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.registMode);
        m_signals.clear();
        setModes(0, c.registMode);
        auto* state = makePreview();
        nl::ScanRenderData record;
        record.kind = 1;
        record.pointClouds = {sstest::cloudOf(10)};
        // Every record asks; the tip hears only of a change.
        std::thread engine([&] {
            state->recvRenderData(record, true);
            state->recvRenderData(record, true);
        });
        engine.join();
        QCoreApplication::processEvents();
        EXPECT_EQ(m_signals.filter("tip"), QStringList({QStringLiteral("tip(%1)").arg(c.tip)}));
    }
}

} // namespace

#include "CameraManagerTestSupport.h"

namespace {

// The preview over the real camera manager with a connected simulated
// scanner: the engine gets the scanner's camera parameters, its serial and
// its colour size, and parameters of the scan map win over the scanner's.
class PreviewScannerTest : public cmtest::CameraManagerTest
{
};

TEST_F(PreviewScannerTest, EngineIsInitialisedFromTheConnectedScanner)
{
    addDevice();
    createManager();
    ASSERT_TRUE(waitConnected(cmtest::kScannerSerial));
    // The serial shows before the connect has read the scanner's properties;
    // the program starts the preview on the connect signal, after them.
    ASSERT_TRUE(nltest::waitUntil([&] { return !m_manager->getScannerProperties().empty(); }));
    auto scan = std::make_shared<nltest::RecordingScan>();
    ScanManager manager(m_manager.get(), nullptr);
    ScanStatePreview preview(scan, &manager, ScanStatePreview::NotifyCallback());

    ScanStateBase::ParamMap params;
    params["param_path"] = "/chosen/params";
    EXPECT_TRUE(preview.initScan(params));

    const std::vector<std::string> init = scan->callsOf("initScan");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_TRUE(containsText(init, "param_path=/chosen/params")) << init[0];
    EXPECT_TRUE(containsText(init, std::string("scanner_name=") + cmtest::kScannerSerial)) << init[0];
    std::int32_t width = 0;
    std::int32_t height = 0;
    m_manager->getStreamSize(1, width, height, 0);
    EXPECT_TRUE(containsText(init, "rgb_width=" + std::to_string(width))) << init[0];
    EXPECT_TRUE(containsText(init, "support_gyro=")) << init[0];
}

} // namespace
