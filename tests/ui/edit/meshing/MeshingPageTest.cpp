// The meshing page on a real scan sub-project (the document tests' fixture)
// opened through project managers: its limits and shown level, meshing at
// the typed level (then saved), batch mode, following the library's
// manager, its switch and resets, and both languages.

#include "EditPageFixture.h"
#include "LogCapture.h"
#include "ScanProjectFixture.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include "AppContext.h"
#include "MeshingPage.h"
#include "MeshingRules.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NlDefaultButton.h"
#include "NlSkin.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "SwitchButton.h"
#include "WidgetProcess.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Drives a real MeshingPage with simulated clicks, typed keys and document signals, then compares
// its widgets with the document and the configuration. The two configured levels are shared state:
// the page writes the level it shows under "current" and the recommended one under "default", so
// the fixture resets both before each test. Tests open a scan copy through open() and build the
// page on the first page() call, which lets them choose which comes first. Meshing runs on a
// worker, so its outcome is awaited through PageOutput before the document is examined.
const QString kCurrent = QStringLiteral("current");
const QString kDefault = QStringLiteral("default");

// Serials with the fixture's layout and another model code (characters 13
// to 15).
std::string serialWithModel(const char* code)
{
    std::string serial = scanfixture::kSerial;
    // Replaces in place: with a three-character code the serial keeps its length and the
    // characters after the code stay where they were.
    serial.replace(13, 3, code);
    return serial;
}

// What the page told the user: result messages (queued from the worker)
// and key tips.
struct PageOutput : QObject
{
    // Passing this as the context ends the connections when the output object, a local of the
    // test, goes away. The page lives on until TearDown, so the lambdas would otherwise write into
    // a dead object.
    explicit PageOutput(MeshingPage& page)
    {
        connect(&page, &EditPageBase::sigDisplayReuslt, this,
                [this](QString title, QString text, QString, QString, bool success) {
                    // The title is kept for failures alone: a success reads "ok:text", a failure
                    // "fail:title:text".
                    results << (success ? QStringLiteral("ok:") : QStringLiteral("fail:") + title + ":") + text;
                });
        connect(&page, &MeshingPage::sigKeyTip, this, [this](QString tip) { tips << tip; });
        connect(&page, &EditPageBase::sigExitBatchProcess, this, [this] { ++batchExits; });
    }
    QStringList results;
    QStringList tips;
    int batchExits = 0;
};

class MeshingPageTest : public edittest::EditPageTest
{
protected:
    void SetUp() override
    {
        // The configuration is static and would carry a level from one test into the next. A
        // current level of 0 counts as nothing chosen, which makes the page show the recommended
        // level.
        NaloScanConfig::setMeshingLevel(kCurrent, 0.0);
        NaloScanConfig::setMeshingLevel(kDefault, 0.0);
        NaloScanConfig::setMeshingProportion(kDefault, meshingrules::kDefaultRatio);
        EditPageTest::SetUp();
    }

    void TearDown() override
    {
        // The page is a member of this class and would otherwise outlive the base TearDown, while
        // still following the managers and documents set up there.
        m_page.reset();
        EditPageTest::TearDown();
    }

    // A copy of the fixture's scan opened by manager at the step, its
    // document current.
    ScanDocument* open(NaloProjectManager& manager, int step, const std::string& serial = scanfixture::kSerial,
                       const char* patterns = "0")
    {
        // The step decides what the scan already has: the tests rely on step 1 having no point
        // cloud and step 2 having no mesh. The node comes back in m_node, so a test can change the
        // serial or the patterns later.
        return EditPageTest::open(manager, &m_node,
                                  {{nl::PropertyId::ScanStep, std::to_string(step)},
                                   {nl::PropertyId::ScannerSn, serial},
                                   {nl::PropertyId::ScanPattern, patterns}});
    }

    MeshingPage& page()
    {
        // Built on first use, so a test can open a document before the page exists or afterwards,
        // and each later call returns the same page.
        if (!m_page) {
            m_page = std::make_unique<MeshingPage>(nullptr, nullptr);
            m_page->resize(320, 720);
        }
        return *m_page;
    }

    WidgetProcess* quality() { return page().qualityControl(); }
    // What the quality control shows (its spin box).
    double shown() { return quality()->doubleSpin()->value(); }
    double upper() { return quality()->doubleSpin()->maximum(); }
    double lower() { return quality()->doubleSpin()->minimum(); }

    static double recommended(NaloDocument* document)
    {
        // The document fills both values by reference. They start at 0, so a level that was not
        // filled in would fail the later check for at least 1.
        double level = 0.0;
        double maxLevel = 0.0;
        document->meshingLevel(level, maxLevel);
        return level;
    }
    static double documentMaximum(NaloDocument* document)
    {
        double level = 0.0;
        double maxLevel = 0.0;
        document->meshingLevel(level, maxLevel);
        return maxLevel;
    }
    static QString edgeLengthFor(NaloDocument* document, double level)
    {
        // Takes the same path from level to pitch to text that the label must show, so the
        // expected text follows the document instead of being fixed here.
        double pitch = 0.0;
        document->meshingPitchForLevel(level, pitch);
        return meshingrules::edgeLengthText(pitch);
    }

    std::shared_ptr<nl::ProjectNode> m_node;
    std::unique_ptr<MeshingPage> m_page;
};

// The control shows one decimal: a level as the control holds it.
double oneDecimal(double level)
{
    // For example 2.34 becomes 23 / 10 = 2.3. Comparing the raw level with the control would fail
    // on the second decimal.
    return std::round(level * 10.0) / 10.0;
}

} // namespace

TEST_F(MeshingPageTest, LevelLimitFollowsTheScanner)
{
    ScanDocument* document = open(m_work, 2);
    ASSERT_NE(document, nullptr);
    // Read while the fixture's own serial is still on the node, because the cases below replace
    // it.
    const double own = documentMaximum(document);
    ASSERT_GE(own, 6.0);
    page();
    struct Case
    {
        const char* name;
        std::string serial;
        double maximum;
    };
    // Three model codes bring a fixed maximum of 7 or 8. The fixture's serial and an empty one
    // leave the document's own maximum in force.
    const Case cases[] = {
        {"KEV3: the document's maximum", scanfixture::kSerial, own},
        {"QUENDA", serialWithModel("0M1"), 7.0},
        {"KEV3 Plus", serialWithModel("3A8"), 7.0},
        {"Tovani", serialWithModel("0L1"), 8.0},
        {"no serial", std::string(), own},
    };
    for (const Case& c : cases) {
        m_node->setProperty(nl::PropertyId::ScannerSn, c.serial);
        // A chosen level above every maximum shows the maximum.
        NaloScanConfig::setMeshingLevel(kCurrent, 9.5);
        // Changing the node's property is not relied on to refresh the page; this signal makes it
        // read the serial and the configured level again.
        emit document->signalDataChanged(ModelData::PointCloud);
        EXPECT_EQ(upper(), c.maximum) << c.name;
        EXPECT_EQ(lower(), 1.0) << c.name;
        EXPECT_EQ(shown(), c.maximum) << c.name;
        // The limited level is also written back: with a maximum of 7, the configured 9.5 becomes
        // 7.
        EXPECT_EQ(NaloScanConfig::getMeshingLevel(kCurrent, -1), c.maximum) << c.name;
        EXPECT_EQ(page().edgeLengthLabel()->text(), edgeLengthFor(document, c.maximum)) << c.name;
    }
    // The recommended level is the configured default.
    EXPECT_EQ(NaloScanConfig::getMeshingLevel(kDefault, -1), recommended(document));
}

TEST_F(MeshingPageTest, ShownLevelFromTheChoiceAndTheScanPatterns)
{
    ScanDocument* document = open(m_work, 2);
    ASSERT_NE(document, nullptr);
    const double rec = oneDecimal(recommended(document));
    ASSERT_GE(rec, 1.0);
    // A level clearly apart from the recommended one.
    const double chosen = rec >= 3.0 ? 1.5 : rec + 1.5;
    page();
    struct Case
    {
        const char* name;
        double configured;
        const char* patterns;
        double shown;
    };
    // A 1, 2 or 3 in the pattern list overrides the choice with the recommended level, while 0 and
    // 4 respect it. In ",4,,2," the empty parts are skipped and the 2 still decides. A configured
    // 0 means no choice, but 0.4 is a choice and is raised to the minimum of 1.
    const Case cases[] = {
        {"nothing chosen yet", 0.0, "0", rec},
        {"the chosen level", chosen, "0", chosen},
        {"a chosen level below 1", 0.4, "0", 1.0},
        {"full-field and turntable patterns", chosen, "0,4", chosen},
        {"cross-line pattern", chosen, "0,1", rec},
        {"parallel multi-line pattern", chosen, "3", rec},
        {"single-line pattern, empty parts", chosen, ",4,,2,", rec},
    };
    for (const Case& c : cases) {
        m_node->setProperty(nl::PropertyId::ScanPattern, c.patterns);
        // Set anew for each case, since the page overwrites it with the level it shows.
        NaloScanConfig::setMeshingLevel(kCurrent, c.configured);
        emit document->signalDataChanged(ModelData::PointCloud);
        EXPECT_DOUBLE_EQ(shown(), c.shown) << c.name;
        EXPECT_DOUBLE_EQ(NaloScanConfig::getMeshingLevel(kCurrent, -1), c.shown) << c.name;
    }
    // A change of the frames (a scan-frame refresh) leaves the values alone.
    NaloScanConfig::setMeshingLevel(kCurrent, 0.0);
    // The last case already shows the recommended level, so the display alone proves nothing. The
    // configured 0 does: a refresh of the values would have replaced it.
    emit document->signalDataChanged(ModelData::Frames);
    EXPECT_DOUBLE_EQ(shown(), rec);
    EXPECT_DOUBLE_EQ(NaloScanConfig::getMeshingLevel(kCurrent, -1), 0.0);
}

TEST_F(MeshingPageTest, FusionBringsTheRecommendedLevelOfTheNewCloud)
{
    ScanDocument* document = open(m_work, 1);
    ASSERT_NE(document, nullptr);
    ASSERT_FALSE(document->hasPointCloud());
    page();
    // The user's level, away from any recommendation the cloud may give.
    quality()->setValue(upper());
    // Read back from the control, which may have rounded the maximum to one decimal.
    const double chosen = shown();
    ASSERT_EQ(NaloScanConfig::getMeshingLevel(kCurrent, -1), chosen);

    const AlgoParameters algo = NaloScanConfig::readAlgoParameters();
    // The document is fused directly, not through the fusion page, so the page has to be told of
    // the success by hand below.
    ASSERT_TRUE(document->fusePointCloud(0.8, false, 0, 0.0f, algo.extractCredibleRatio,
                                         algo.extractPointFrameCount, algo.extractIsolation, false));
    ASSERT_TRUE(document->hasPointCloud());
    const double rec = oneDecimal(recommended(document));
    // Without a clear gap the checks after the slot could pass with the user's old level still on
    // show.
    ASSERT_LT(rec, chosen - 0.5);
    page().slotPCFuseApplySuccess();
    // A new cloud overrides even a level the user chose, both on show and in the configuration.
    EXPECT_DOUBLE_EQ(shown(), rec);
    EXPECT_DOUBLE_EQ(NaloScanConfig::getMeshingLevel(kCurrent, -1), rec);
    EXPECT_EQ(page().edgeLengthLabel()->text(), edgeLengthFor(document, rec));
}

TEST_F(MeshingPageTest, MeshingUsesTheTypedLevelAndIsSaved)
{
    ScanDocument* document = open(m_work, 2);
    ASSERT_NE(document, nullptr);
    ASSERT_FALSE(document->hasTriMesh());
    PageOutput output(page());
    // Shown and made active so that the spin box can take the focus and the typed keys.
    page().show();
    QApplication::setActiveWindow(&page());
    QDoubleSpinBox* spin = quality()->doubleSpin();
    spin->setFocus();
    // Selecting the old text makes the keys replace it. No Enter follows, so the apply click has
    // to work with the level just as typed.
    spin->selectAll();
    // Coarse levels keep each reconstruction short.
    QTest::keyClicks(spin, QStringLiteral("2.5"));
    nltest::LogCapture& log = nltest::LogCapture::instance();
    // Emptied so that the later search finds lines of this run only.
    log.clear();

    QTest::mouseClick(page().applyButton(), Qt::LeftButton);
    // The click returns before the worker is done. Document and log are read only after the result
    // arrives, and a timeout ends the test here.
    ASSERT_TRUE(nltest::waitUntil([&] { return !output.results.isEmpty(); }));
    EXPECT_EQ(output.results, QStringList{QStringLiteral("ok:构网成功")});
    EXPECT_TRUE(output.tips.isEmpty());
    // The ratio is logged as a fraction, 30 % as 0.3, even while filling holes is off.
    EXPECT_TRUE(log.contains("MeshingPage triMeshMeshing start, quality is 2.5, needFileHole: false, "
                             "maxHoleAreaRatio: 0.3"));
    ASSERT_TRUE(document->hasTriMesh());
    // Holding the first mesh keeps its memory in use, so the second one cannot get the same
    // address and the comparison of pointers below is reliable.
    const std::shared_ptr<DIZ::TriMesh> first = document->triMesh();
    EXPECT_GT(document->triangleCount(), 0);
    EXPECT_DOUBLE_EQ(NaloScanConfig::getMeshingLevel(kCurrent, -1), 2.5);
    // The project is saved after meshing: the mesh is on disk, and the save
    // takes the edit off the undo stack.
    std::string step;
    // Meshing moves the scan on from step 2 to step 3.
    m_node->getProperty(nl::PropertyId::ScanStep, step);
    EXPECT_EQ(step, "3");
    EXPECT_FALSE(m_work.isModified());
    EXPECT_EQ(document->meshUndoStack()->count(), 0);

    // Over the mesh, with holes filled up to the ratio: the tip first.
    QTest::mouseClick(page().fillHolesSwitch(), Qt::LeftButton);
    quality()->setValue(2.0);
    page().ratioControl()->setValue(25);
    log.clear();
    // With the old result still in the list the next wait would end at once, before the second
    // meshing had finished.
    output.results.clear();
    QTest::mouseClick(page().applyButton(), Qt::LeftButton);
    ASSERT_TRUE(nltest::waitUntil([&] { return !output.results.isEmpty(); }));
    EXPECT_EQ(output.results, QStringList{QStringLiteral("ok:构网成功")});
    // The tips were not cleared, so this also shows that the first run, without a mesh to
    // overwrite, gave none.
    EXPECT_EQ(output.tips, QStringList{QStringLiteral("正在覆盖已编辑的网格模型")});
    EXPECT_TRUE(log.contains("quality is 2, needFileHole: true, maxHoleAreaRatio: 0.25"));
    ASSERT_TRUE(document->hasTriMesh());
    EXPECT_NE(document->triMesh(), first);
    EXPECT_GT(document->triangleCount(), 0);
    EXPECT_FALSE(m_work.isModified());
}

TEST_F(MeshingPageTest, ApplyWithoutADocumentReportsTheFailure)
{
    PageOutput output(page());
    EXPECT_EQ(page().edgeLengthLabel()->text(), QString());
    // Without a document there is no recommended level, and the page must not write one.
    EXPECT_EQ(NaloScanConfig::getMeshingLevel(kCurrent, -1), 0.0);
    QTest::mouseClick(page().applyButton(), Qt::LeftButton);
    ASSERT_TRUE(nltest::waitUntil([&] { return !output.results.isEmpty(); }));
    EXPECT_EQ(output.results, QStringList{QStringLiteral("fail:错误提示:构网失败")});
    EXPECT_TRUE(output.tips.isEmpty());
}

TEST_F(MeshingPageTest, BatchModeHandsTheLevelToTheBatch)
{
    ScanDocument* document = open(m_work, 2);
    ASSERT_NE(document, nullptr);
    PageOutput output(page());
    // Shared because the page receives the batch itself as a unique_ptr; the log stays readable
    // whatever the page does with that object.
    auto log = std::make_shared<edittest::BatchLog>();
    page().setBatchProcessorFactory([log](QWidget*) { return std::make_unique<edittest::RecordingBatch>(log); });
    page().slotModelTableModeChanged(1);
    // The level on show is handed over, not a finer one behind it (the
    // recommended level has two decimals, the control one), also after the
    // page showed the recommended level again.
    NaloScanConfig::setMeshingLevel(kCurrent, 0.0);
    // With the current level at 0 this brings back the recommended level, the case where a hidden
    // second decimal could slip through: 2.34 must be handed over as 2.3.
    emit document->signalDataChanged(ModelData::PointCloud);
    log->accept = false;
    QTest::mouseClick(page().applyButton(), Qt::LeftButton);
    EXPECT_EQ(log->prepares, 1);
    EXPECT_DOUBLE_EQ(log->params.meshLevel, oneDecimal(recommended(document)));
    EXPECT_DOUBLE_EQ(log->params.meshLevel, shown());
    // A refused preparation neither runs the batch nor leaves batch mode.
    EXPECT_EQ(log->runs, 0);
    EXPECT_EQ(output.batchExits, 0);

    quality()->setValue(3.0);
    log->accept = true;
    QTest::mouseClick(page().applyButton(), Qt::LeftButton);
    // The counters run on over both clicks: two preparations, one run, one exit.
    EXPECT_EQ(log->prepares, 2);
    EXPECT_EQ(log->type, 2);
    EXPECT_EQ(log->params.fuseType, 2);
    EXPECT_EQ(log->params.meshLevel, 3.0);
    // Only the level is meaningful for meshing; the fusion values are handed over as zero.
    EXPECT_EQ(log->params.dotPitch, 0.0);
    EXPECT_EQ(log->params.clipMarkRadius, 0.0f);
    EXPECT_EQ(log->params.credibleRatio, 0.0f);
    EXPECT_EQ(log->params.extractPointFrameCount, 0);
    EXPECT_EQ(log->params.extractIsolation, 0.0f);
    EXPECT_EQ(log->runs, 1);           // only the accepted one ran
    EXPECT_EQ(output.batchExits, 1);
    EXPECT_FALSE(document->hasTriMesh()); // the current document was not meshed
    // Results are queued, so pending events are delivered first; an empty list then means that
    // none was sent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(output.results.isEmpty());

    // Back in the normal mode the button meshes again (not run here): the
    // batch is no longer asked.
    page().slotModelTableModeChanged(0);
    page().setBatchProcessorFactory(nullptr);
    EXPECT_EQ(page().modelTableMode(), 0);
}

TEST_F(MeshingPageTest, FollowsTheLibraryManagerInLibraryMode)
{
    // Set before the page is built, so that it starts out in library mode and without a document.
    m_mode = 2;
    page();
    EXPECT_EQ(page().edgeLengthLabel()->text(), QString());
    ScanDocument* document = open(m_library, 2, serialWithModel("0L1"));
    ASSERT_NE(document, nullptr);
    // No signal is emitted by hand here: opening the scan in the library's manager must be enough
    // to bring the limit of 8 for this model code.
    EXPECT_EQ(upper(), 8.0);
    EXPECT_DOUBLE_EQ(shown(), oneDecimal(recommended(document)));
    EXPECT_EQ(page().edgeLengthLabel()->text(), edgeLengthFor(document, shown()));

    // The library document's own data changes reach the page.
    m_node->setProperty(nl::PropertyId::ScannerSn, serialWithModel("3A8"));
    emit document->signalDataChanged(ModelData::PointCloud);
    EXPECT_EQ(upper(), 7.0);
}

TEST_F(MeshingPageTest, FillHolesSwitchAndResets)
{
    ScanDocument* document = open(m_work, 2);
    ASSERT_NE(document, nullptr);
    // Has to precede the first page() call, because the page is expected to show 45 as soon as it
    // is built.
    NaloScanConfig::setMeshingProportion(kDefault, 45);
    MeshingPage& p = page();
    // Caption, reset button and spin box are compared as one list, so a control that does not
    // follow the switch shows up.
    auto ratioEnabled = [&p] {
        return std::vector<bool>{p.ratioCaption()->isEnabled(), p.ratioResetButton()->isEnabled(),
                                 p.ratioControl()->doubleSpin()->isEnabled()};
    };
    const std::vector<bool> off{false, false, false};
    const std::vector<bool> on{true, true, true};
    EXPECT_FALSE(p.fillHolesSwitch()->choose());
    EXPECT_EQ(ratioEnabled(), off);
    EXPECT_EQ(p.ratioControl()->value(), 45.0);
    EXPECT_EQ(p.ratioControl()->doubleSpin()->suffix(), QStringLiteral("%"));
    QTest::mouseClick(p.fillHolesSwitch(), Qt::LeftButton);
    EXPECT_TRUE(p.fillHolesSwitch()->choose());
    EXPECT_EQ(ratioEnabled(), on);
    QTest::mouseClick(p.fillHolesSwitch(), Qt::LeftButton);
    EXPECT_FALSE(p.fillHolesSwitch()->choose());
    EXPECT_EQ(ratioEnabled(), off);

    // Resets take the configured defaults again, after any change.
    p.ratioControl()->setValue(70);
    // The switch has to be on before the reset is clicked, because a disabled button ignores the
    // mouse. Setting 70 from code works while the control is disabled.
    QTest::mouseClick(p.fillHolesSwitch(), Qt::LeftButton);
    QTest::mouseClick(p.ratioResetButton(), Qt::LeftButton);
    EXPECT_EQ(p.ratioControl()->value(), 45.0);
    const double rec = oneDecimal(recommended(document));
    // Two different levels, so at least one is away from the recommended one, and the second round
    // shows that the reset works more than once.
    for (double level : {1.2, 4.4}) {
        quality()->setValue(level);
        QTest::mouseClick(p.qualityResetButton(), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(shown(), rec);
        EXPECT_DOUBLE_EQ(NaloScanConfig::getMeshingLevel(kCurrent, -1), rec);
        EXPECT_EQ(p.edgeLengthLabel()->text(), edgeLengthFor(document, rec));
    }
}

TEST_F(MeshingPageTest, LanguageSwitchKeepsValues)
{
    ScanDocument* document = open(m_work, 2);
    ASSERT_NE(document, nullptr);
    MeshingPage& p = page();
    // Values the page would not show by itself, so a rebuild of the controls on a language change
    // would be noticed.
    quality()->setValue(2.3);
    QTest::mouseClick(p.fillHolesSwitch(), Qt::LeftButton);
    p.ratioControl()->setValue(40);
    const QString edge = p.edgeLengthLabel()->text();
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (!shots.isEmpty()) {
        // The application's style is only needed for screenshots, which are taken when the
        // directory is set in the environment.
        NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp));
    }
    // Chinese comes last, so a run that passes leaves the language the other tests expect in their
    // messages.
    for (bool english : {true, false}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        // Delivers the posted language change right away; without it the texts could still be the
        // old ones when they are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        EXPECT_EQ(p.titleLabel()->text(), english ? QStringLiteral("Meshing") : QStringLiteral("构网"));
        QStringList texts;
        for (QLabel* l : p.findChildren<QLabel*>()) {
            texts << l->text();
        }
        for (QPushButton* b : p.findChildren<QPushButton*>()) {
            texts << b->text() << b->toolTip();
        }
        texts.removeAll(QString());
        // Guards the loop below, which would pass without checking anything if no text had been
        // collected.
        ASSERT_FALSE(texts.isEmpty());
        if (english) {
            for (const QString& t : texts) {
                EXPECT_FALSE(nltest::hasHan(t)) << t.toStdString();
            }
        }
        // New texts must not reset what the user set: level, switch, ratio and edge length are
        // checked after both changes.
        EXPECT_DOUBLE_EQ(shown(), 2.3);
        EXPECT_TRUE(p.fillHolesSwitch()->choose());
        EXPECT_EQ(p.ratioControl()->value(), 40.0);
        EXPECT_EQ(p.edgeLengthLabel()->text(), edge);
        if (!shots.isEmpty()) {
            p.show();
            QTest::qWait(100); // the layout follows the new texts
            p.grab().save(QDir(shots).filePath(english ? "meshingpage_en.png" : "meshingpage_zh.png"));
        }
    }
}
