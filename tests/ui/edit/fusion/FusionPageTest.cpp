// The fusion page on a real scan sub-project (the document tests' fixture)
// opened through a project manager: what it shows for a scan, a fusion with
// its properties and save, a cancelled fusion, the optimisation as one undo
// step with the scan's flag and registration file, batch mode, and both
// languages.

#include "EditPageFixture.h"
#include "FusionTestWindow.h"
#include "LogCapture.h"
#include "ScanProjectFixture.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include "AlgoParameters.h"
#include "AppContext.h"
#include "CommonProcessDialog.h"
#include "EditParamStore.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NlSkin.h"
#include "NlDefaultButton.h"
#include "NlVolatileButton.h"
#include "PointCloudFusionPage.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "ScanPointCloudOptimizeCommand.h"
#include "ScanSubProject.h"
#include "SwitchButton.h"
#include "WidgetProcess.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// The first argument of the spacing settings: "current" holds the pitch the page remembers,
// "default" the one its reset button brings back.
const QString kCurrent = QStringLiteral("current");
const QString kDefault = QStringLiteral("default");

// What the page told the user and the meshing page.
struct PageOutput : QObject
{
    explicit PageOutput(PointCloudFusionPage& page)
    {
        connect(&page, &EditPageBase::sigDisplayReuslt, this,
                [this](QString title, QString text, QString, QString, bool success) {
                    // The detail and button texts are dropped here. A failure reads
                    // "fail:错误提示:点云融合失败", a success "ok:点云融合成功".
                    results << (success ? QStringLiteral("ok:") : QStringLiteral("fail:") + title + ":") + text;
                });
        // The tips are kept in order, because a fusion can give more than one.
        connect(&page, &PointCloudFusionPage::sigKeyTip, this, [this](QString tip) { tips << tip; });
        connect(&page, &PointCloudFusionPage::sigApplySuccess, this, [this] { ++applied; });
        connect(&page, &PointCloudFusionPage::sigShowManualExportGuide, this, [this] { ++guides; });
    }
    QStringList results;
    QStringList tips;
    int applied = 0;
    int guides = 0;
};

// Runs action with a watcher that, once the page's progress dialog shows
// and ready() holds, presses the dialog's cancel button once.
void pressCancelDuring(PointCloudFusionPage& page, const std::function<bool()>& ready,
                       const std::function<void()>& action)
{
    // The timer fires only while action runs an event loop, so the cancel press lands in the
    // middle of the operation, although action() is an ordinary blocking call here.
    QTimer watcher;
    bool pressed = false;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = page.findChild<CommonProcessDialog*>();
        // ready() is asked last, once a visible dialog exists. The order matters because a ready()
        // may start a clock of its own.
        if (pressed || dialog == nullptr || !dialog->isVisible() || !ready()) {
            return;
        }
        auto* cancel = dialog->findChild<NlDefaultButton*>();
        // Inside the lambda a failed ASSERT leaves just the lambda, so the operation goes on and
        // the check at the end fails too.
        ASSERT_NE(cancel, nullptr);
        // Set before the click, so that a timer tick handled during the click can't press again.
        pressed = true;
        cancel->click();
    });
    watcher.start(10);
    action();
    watcher.stop();
    // An operation that ends before the button could be pressed fails the test, instead of passing
    // as a cancelled one.
    EXPECT_TRUE(pressed);
}

class FusionPageTest : public edittest::EditPageTest
{
protected:
    void SetUp() override
    {
        // Written before a page exists, so each test starts from the same remembered and default
        // pitch.
        NaloScanConfig::setFuseSpacing(kCurrent, 0.5);
        NaloScanConfig::setFuseSpacing(kDefault, 1.0);
        EditPageTest::SetUp();
        // The window is registered after the managers and, in TearDown, removed before them.
        appctx::setMainWindow(&m_window, [](int) { return nullptr; });
    }

    void TearDown() override
    {
        // The page goes first, while the main window and the managers it may be connected to are
        // still registered.
        m_page.reset();
        appctx::clearMainWindow(&m_window);
        EditPageTest::TearDown();
    }

    // A copy of the fixture's scan (fused, step 4) with the alignment and
    // the patterns, its document current. The page reads them; the engine
    // keeps the fixture's feature scan.
    ScanDocument* open(const char* scanMode, const char* patterns)
    {
        return EditPageTest::open(m_work, &m_node, {},
                                  {{nl::PropertyId::ScanMode, scanMode}, {nl::PropertyId::ScanPattern, patterns}});
    }

    PointCloudFusionPage& page()
    {
        // Built at the first call, so a test decides whether the page starts with or without a
        // document by calling open() before or after it.
        if (!m_page) {
            m_page = std::make_unique<PointCloudFusionPage>(nullptr, nullptr);
            // The factory holds its own pointer to the log, so a test must reset the log's
            // contents and not put another log into m_batch.
            m_page->setBatchProcessorFactory(
                [log = m_batch](QWidget*) { return std::make_unique<edittest::RecordingBatch>(log); });
            m_page->resize(320, 900);
        }
        return *m_page;
    }

    // Another model became current and this one again: the page reads the
    // scan as a new model.
    void reselect() { emit m_work.sigCurrentNodeChanged(m_node); }

    std::string prop(int id) const
    {
        // Properties are stored as text, so the tests compare strings such as "6.500000".
        std::string value;
        m_node->getProperty(id, value);
        return value;
    }

    static std::string savedProp(const std::string& rootFile, int id)
    {
        // The project is read again from disk, so this shows what was saved and not what the open
        // node holds in memory.
        std::shared_ptr<nl::NaloProject> reopened;
        if (nl::NaloProject::open(rootFile, reopened) != 0 || reopened->children().empty()) {
            // This text matches no expected value, so a project that can't be opened shows up
            // clearly in the failed comparison.
            return "<not opened>";
        }
        std::string value;
        // Reads the first sub-project only.
        reopened->children().front()->getProperty(id, value);
        return value;
    }

    WidgetProcess* pitch() { return page().pitchControl(); }
    bool optimizeOffered() { return page().optimizeButton()->isEnabled(); }

    FusionTestWindow m_window;
    std::shared_ptr<nl::ProjectNode> m_node;
    std::shared_ptr<edittest::BatchLog> m_batch = std::make_shared<edittest::BatchLog>();
    std::unique_ptr<PointCloudFusionPage> m_page;
};

} // namespace

TEST_F(FusionPageTest, WithoutProjectOffersTheWholeRange)
{
    // isVisible() is false for every child of a hidden window, so the page has to be shown before
    // the panels are checked.
    page().show();
    EXPECT_EQ(pitch()->doubleSpin()->minimum(), 0.0);
    EXPECT_EQ(pitch()->doubleSpin()->maximum(), 2.0);
    EXPECT_EQ(pitch()->doubleSpin()->decimals(), 2);
    EXPECT_FALSE(page().markerHolePanel()->isVisible());
    EXPECT_TRUE(page().optimizeArea()->isVisible());
    EXPECT_FALSE(optimizeOffered());
    EXPECT_EQ(page().fuseType(), 2);
    // Building the page also puts its fusion type into the shared store, where other pages can
    // read it.
    EXPECT_EQ(EditParamStore::value(EditParamStore::kFusionType).toInt(), 2);
    // Applying without a scan changes nothing and reports nothing.
    PageOutput output(page());
    nltest::LogCapture::instance().clear();
    page().applyButton()->click();
    // Gives a queued result the chance to arrive, so that the empty list below means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(output.results.isEmpty());
    // The log line proves that the click reached the slot, so the missing result does not come
    // from a button that does nothing.
    EXPECT_TRUE(nltest::LogCapture::instance().contains("The document is null when PointCloudFusionPage::slotApply()"));
}

TEST_F(FusionPageTest, ScanDecidesLimitsBubbleAndPanels)
{
    ScanDocument* document = open("1", "0");
    ASSERT_NE(document, nullptr);
    // A recommended pitch inside the control's range.
    m_node->setProperty(nl::PropertyId::RecommendPointPitch, "0.6");
    double recommended = 0.0;
    double second = 0.0;
    document->pointPitchLimits(recommended, second);
    // The cases rely on a recommendation that lies inside the range and differs from the
    // remembered 0.7, so this is checked before they run.
    ASSERT_NEAR(recommended, 0.6, 1e-6);
    // The fixture's scanner (KEV3, model 15): fine fusion from 0.1 mm,
    // standard from 0.05 mm.
    ASSERT_EQ(document->smallestFusePitch(2), 0.1);
    ASSERT_EQ(document->smallestFusePitch(1), 0.05);
    page().show();

    struct Case
    {
        const char* name;
        const char* scanMode;
        const char* patterns;
        double remembered;
        double value;         // < 0: the recommended pitch
        bool bubble;
        bool markerPanel;
        bool optimizeArea;
    };
    // With the fine fusion the range is 0.1 to 2.0, so a remembered 0.05 becomes 0.1 and a
    // remembered 3.0 becomes 2.0. The line pattern ignores the remembered 0.7 and takes the
    // recommended 0.6 with its bubble. Feature alignment hides both the marker panel and the
    // optimisation.
    const Case cases[] = {
        {"marker scan, remembered pitch", "1", "0", 0.7, 0.7, false, true, true},
        {"remembered below the smallest", "2", "0,4", 0.05, 0.1, false, true, true},
        {"remembered above 2", "1", "4", 3.0, 2.0, false, true, true},
        {"feature alignment", "0", "0", 0.7, 0.7, false, false, false},
        // Last: the scan's pattern list only grows.
        {"line pattern: the recommended pitch", "1", "1,4", 0.7, -1.0, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The properties and the remembered pitch are set before reselect(), because the page
        // takes them over when the model is chosen.
        m_node->setProperty(nl::PropertyId::ScanMode, c.scanMode);
        m_node->setProperty(nl::PropertyId::ScanPattern, c.patterns);
        NaloScanConfig::setFuseSpacing(kCurrent, c.remembered);
        reselect();
        const double expected = c.value < 0 ? recommended : c.value;
        EXPECT_EQ(pitch()->doubleSpin()->minimum(), 0.1);
        EXPECT_EQ(pitch()->doubleSpin()->maximum(), 2.0);
        EXPECT_NEAR(pitch()->value(), expected, 1e-6);
        // The page writes the value it shows back to the settings: after a remembered 3.0 the
        // stored pitch is 2.0.
        EXPECT_NEAR(NaloScanConfig::getFuseSpacing(kCurrent, -1), expected, 1e-6);
        // Choosing the scan replaces the default of 1.0 from SetUp with the recommended pitch.
        EXPECT_EQ(NaloScanConfig::getFuseSpacing(kDefault, -1), recommended);
        // The bubble needs room above the slider, so the control grows from 24 to 54 pixels and
        // shrinks again without it.
        EXPECT_EQ(pitch()->height(), c.bubble ? 54 : 24);
        if (c.bubble) {
            // The pitch is shown with two decimals, so 0.6 reads "推荐 0.60".
            EXPECT_EQ(pitch()->bubbleText(), QStringLiteral("推荐 ") + QString::number(recommended, 'f', 2));
        }
        EXPECT_EQ(page().markerHolePanel()->isVisible(), c.markerPanel);
        EXPECT_EQ(page().optimizeArea()->isVisible(), c.optimizeArea);
    }

    // The standard fusion lowers the floor; the fine one raises a smaller
    // pitch back to its floor.
    page().standardOption()->click();
    EXPECT_EQ(EditParamStore::value(EditParamStore::kFusionType).toInt(), 1);
    EXPECT_EQ(pitch()->doubleSpin()->minimum(), 0.05);
    // 0.06 is allowed while the standard fusion's floor is 0.05, but lies below the fine fusion's
    // 0.1, so switching back has to raise it.
    pitch()->setValue(0.06);
    // The fine option is found as the first radio button among the page's children, so this
    // depends on the order in which the page creates them.
    page().findChildren<QRadioButton*>().first()->click();
    EXPECT_EQ(EditParamStore::value(EditParamStore::kFusionType).toInt(), 2);
    EXPECT_EQ(pitch()->doubleSpin()->minimum(), 0.1);
    EXPECT_NEAR(pitch()->value(), 0.1, 1e-9);

    // The reset brings back the stored default; the marker switch shows the
    // diameter at 5 mm.
    pitch()->setValue(1.5);
    page().findChildren<QPushButton*>(QStringLiteral("fusionDotPitchResetBtn")).first()->click();
    // The reset gives the recommended 0.6 and not the 1.0 from SetUp, because choosing the scan
    // has stored a new default.
    EXPECT_NEAR(pitch()->value(), recommended, 1e-6);
    m_node->setProperty(nl::PropertyId::ScanMode, "1");
    reselect();
    ASSERT_TRUE(page().markerHolePanel()->isVisible());
    EXPECT_FALSE(page().diameterControl()->isVisible());
    // The diameter control follows the switch: hidden at first, shown after this click and hidden
    // again after the second one.
    page().clearHoleSwitch()->click();
    EXPECT_TRUE(page().clearHoleSwitch()->choose());
    EXPECT_TRUE(page().diameterControl()->isVisible());
    EXPECT_EQ(page().diameterControl()->value(), 5.0);
    EXPECT_EQ(page().diameterControl()->doubleSpin()->minimum(), 1.0);
    EXPECT_EQ(page().diameterControl()->doubleSpin()->maximum(), 10.0);
    EXPECT_EQ(page().diameterControl()->doubleSpin()->decimals(), 1);
    page().clearHoleSwitch()->click();
    EXPECT_FALSE(page().diameterControl()->isVisible());
}

TEST_F(FusionPageTest, FusionWritesItsPropertiesAndSaves)
{
    ScanDocument* document = open("1", "0");
    ASSERT_NE(document, nullptr);
    // The flag is cleared before the page is built, so an offered optimisation at the end can only
    // come from the fusion.
    m_node->setProperty(nl::PropertyId::CanFuseOptimize, "0");
    page().show();
    ASSERT_TRUE(page().optimizeArea()->isVisible());
    ASSERT_FALSE(optimizeOffered());
    PageOutput output(page());
    // Holding the old cloud keeps its memory in use, so the new cloud can't get the same address
    // and the pointer comparison below is reliable.
    const std::shared_ptr<DIZ::PointCloud> before = document->pointCloud();
    ASSERT_TRUE(before);

    // Below the device's 0.2 mm with the fine fusion, marker holes cleared
    // with a 6.5 mm diameter.
    pitch()->setValue(0.19);
    page().clearHoleSwitch()->click();
    // 6.5 differs from the control's starting value of 5, so the stored property shows that the
    // entered diameter was used.
    page().diameterControl()->setValue(6.5);
    page().applyButton()->click();
    // Delivers what the fusion left queued before the results are checked.
    QCoreApplication::processEvents();

    EXPECT_EQ(output.results, QStringList{QStringLiteral("ok:点云融合成功")});
    // The main window receives the same result as the listener on the page.
    EXPECT_EQ(m_window.results, output.results);
    // The size is asserted first, because the next lines index into the list. The warning about
    // the small pitch comes before the one about overwriting the cloud.
    ASSERT_EQ(output.tips.size(), 2);
    EXPECT_TRUE(output.tips[0].startsWith(QStringLiteral("当前设置点距过小")));
    EXPECT_EQ(output.tips[1], QStringLiteral("正在覆盖已编辑的点云模型"));
    EXPECT_EQ(output.applied, 1);
    EXPECT_EQ(output.guides, 1);
    EXPECT_NE(document->pointCloud(), before);
    EXPECT_EQ(prop(nl::PropertyId::FuseType), "2");
    // The number is stored with six decimals, so 6.5 becomes "6.500000" and 0.19 becomes
    // "0.190000".
    EXPECT_EQ(prop(nl::PropertyId::ClipMarkerRatio), "6.500000");
    EXPECT_EQ(prop(nl::PropertyId::CanFuseOptimize), "1");
    EXPECT_EQ(prop(nl::PropertyId::PointPitch), "0.190000");
    EXPECT_TRUE(optimizeOffered());
    EXPECT_EQ(page().optimizeButton()->styleSheet(), NlVolatileButton::typeStyleSheet(0));
    // The progress dialog must be gone, not just hidden, or each run would leave another one under
    // the page.
    EXPECT_TRUE(page().findChildren<CommonProcessDialog*>().isEmpty());
    // Saved: the property file holds them and the undo stack is clean.
    EXPECT_EQ(savedProp(m_rootFile, nl::PropertyId::ClipMarkerRatio), "6.500000");
    EXPECT_EQ(savedProp(m_rootFile, nl::PropertyId::CanFuseOptimize), "1");
    // A fusion that has been saved leaves no step to undo.
    EXPECT_EQ(document->pointCloudUndoStack()->count(), 0);
}

TEST_F(FusionPageTest, CancelledFusionShowsAndWritesNothing)
{
    ScanDocument* document = open("1", "0");
    ASSERT_NE(document, nullptr);
    page().show();
    PageOutput output(page());
    struct Case
    {
        const char* name;
        std::function<bool()> ready;
    };
    // Declared outside the table because the second case's lambda refers to it and the loop resets
    // it.
    QElapsedTimer sinceEntry;
    const Case cases[] = {
        {"before the fusion starts", [] { return true; }},
        {"while the engine fuses",
         [&sinceEntry] {
             // The clock starts when the engine logs its entry, and the button is pressed at least
             // 100 ms later. The watcher polls every 10 ms, so the press falls shortly after that
             // and inside the engine's work.
             if (!sinceEntry.isValid() &&
                 nltest::LogCapture::instance().contains("generatePointCloud Algorithm entry")) {
                 sinceEntry.start();
             }
             return sinceEntry.isValid() && sinceEntry.elapsed() >= 100;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 7 is neither of the fusion types the page offers, 1 and 2, so any write by the cancelled
        // fusion would show.
        m_node->setProperty(nl::PropertyId::FuseType, "7");
        m_node->setProperty(nl::PropertyId::CanFuseOptimize, "0");
        // The whole property file is compared byte by byte, which also catches a save that changes
        // some other property.
        const QByteArray saved = nltest::readAll(m_folder + QStringLiteral("/property.nlproj"));
        ASSERT_FALSE(saved.isEmpty());
        const std::shared_ptr<DIZ::PointCloud> before = document->pointCloud();
        const int edits = document->pointCloudUndoStack()->count();
        // The listener lives through both cases, so the guides are counted from here, while
        // results and applied must stay empty over both.
        const int guides = output.guides;
        // Without this the second case could find log lines of the first one and press too early,
        // or take the old abort message for its own.
        nltest::LogCapture::instance().clear();
        // An invalid timer means that the engine's entry has not been seen yet in this case.
        sinceEntry.invalidate();

        pitch()->setValue(0.5);
        pressCancelDuring(page(), c.ready, [this] { page().applyButton()->click(); });
        QCoreApplication::processEvents();

        EXPECT_TRUE(nltest::LogCapture::instance().contains("abort fuse point cloud,set end;"));
        EXPECT_TRUE(output.results.isEmpty()) << output.results.join('|').toStdString();
        EXPECT_EQ(output.applied, 0);
        // The export guide is announced once even though the fusion was cancelled.
        EXPECT_EQ(output.guides, guides + 1);
        // The same pointer, not just an equal cloud: the document never swapped its data.
        EXPECT_EQ(document->pointCloud(), before);
        EXPECT_EQ(document->pointCloudUndoStack()->count(), edits);
        EXPECT_EQ(prop(nl::PropertyId::FuseType), "7");
        EXPECT_EQ(prop(nl::PropertyId::CanFuseOptimize), "0");
        EXPECT_FALSE(optimizeOffered());
        EXPECT_EQ(nltest::readAll(m_folder + QStringLiteral("/property.nlproj")), saved);
        EXPECT_TRUE(page().findChildren<CommonProcessDialog*>().isEmpty());
    }
}

// The document's fusion with the optimisation flag leaves the recording to
// the optimisation's own command.
TEST_F(FusionPageTest, OptimizedFusionPushesNoCommandOfItsOwn)
{
    ScanDocument* document = open("1", "0");
    ASSERT_NE(document, nullptr);
    // The page's own settings are used, so the direct calls differ from each other only in the
    // last argument, the optimisation flag.
    const AlgoParameters algo = NaloScanConfig::readAlgoParameters();
    QUndoStack* stack = document->pointCloudUndoStack();
    ASSERT_TRUE(document->fusePointCloud(0.5, false, 2, 0.0f, algo.extractCredibleRatio,
                                         algo.extractPointFrameCount, algo.extractIsolation, false));
    // The ordinary fusion pushes its own step, which gives the count that the second call must not
    // raise.
    ASSERT_EQ(stack->count(), 1);
    const std::shared_ptr<DIZ::PointCloud> fused = document->pointCloud();

    ASSERT_TRUE(document->fusePointCloud(0.5, false, 2, 0.0f, algo.extractCredibleRatio,
                                         algo.extractPointFrameCount, algo.extractIsolation, true));
    EXPECT_EQ(stack->count(), 1);
    // The cloud is replaced although nothing was pushed; recording that change is left to the
    // caller.
    EXPECT_NE(document->pointCloud(), fused);
    EXPECT_TRUE(document->pointCloud());
}

TEST_F(FusionPageTest, OptimizationIsOneUndoStepWithFlagAndRegistrationFile)
{
    ScanDocument* document = open("1", "0");
    ASSERT_NE(document, nullptr);
    page().show();
    PageOutput output(page());
    QUndoStack* stack = document->pointCloudUndoStack();
    // The tests follow both files through undo and redo: the registration result in use and the
    // copy set aside.
    const QString pose = ScanPointCloudOptimizeCommand::poseFile(m_folder);
    const QString backup = ScanPointCloudOptimizeCommand::poseBackupFile(m_folder);

    // A scan whose last pitch cannot be read fails the optimisation.
    m_node->setProperty(nl::PropertyId::CanFuseOptimize, "1");
    m_node->setProperty(nl::PropertyId::PointPitch, "");
    reselect();
    ASSERT_TRUE(optimizeOffered());
    page().optimizeButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(output.results, QStringList{QStringLiteral("fail:错误提示:点云融合失败")});
    // A failed optimisation adds no undo step and leaves the flag set, so it can be tried again.
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(prop(nl::PropertyId::CanFuseOptimize), "1");
    output.results.clear();

    // A fusion writes the scan's pitch anew, which gives the optimisation a readable value again.
    pitch()->setValue(0.5);
    page().applyButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(output.results, QStringList{QStringLiteral("ok:点云融合成功")});
    const std::shared_ptr<DIZ::PointCloud> fused = document->pointCloud();
    ASSERT_TRUE(optimizeOffered());
    // The engine's registration result of the fused scan.
    QDir().mkpath(m_folder + QStringLiteral("/cache"));
    // Only the presence of the file is checked later, so its content can be anything.
    nltest::writeAll(pose, "pose");

    // Checks together what one undo step has to move together: the cloud, the flag with its
    // button, and the two registration files. The step name appears in each failure.
    auto expectState = [&](const char* step, const std::shared_ptr<DIZ::PointCloud>& cloud, bool offered,
                           bool poseThere, bool backupThere) {
        SCOPED_TRACE(step);
        EXPECT_EQ(document->pointCloud(), cloud);
        EXPECT_EQ(prop(nl::PropertyId::CanFuseOptimize), offered ? "1" : "0");
        EXPECT_EQ(optimizeOffered(), offered);
        EXPECT_EQ(QFileInfo::exists(pose), poseThere);
        EXPECT_EQ(QFileInfo::exists(backup), backupThere);
    };

    // The fusion above has already counted as applied, so the count starts again for the
    // optimisation.
    output.applied = 0;
    page().optimizeButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(output.results.last(), QStringLiteral("ok:点云融合成功"));
    EXPECT_EQ(output.applied, 1);
    const std::shared_ptr<DIZ::PointCloud> optimized = document->pointCloud();
    ASSERT_TRUE(optimized);
    ASSERT_NE(optimized, fused);
    // The fusion before it left the stack empty, so this single step is the optimisation's.
    EXPECT_EQ(stack->count(), 1);
    // The cleared flag is on disk as well, not just in the open node.
    EXPECT_EQ(savedProp(m_rootFile, nl::PropertyId::CanFuseOptimize), "0");
    expectState("optimised", optimized, false, true, false);

    // Undo takes the registration file out of use and leaves the backup in its place; redo swaps
    // them again. Both rounds end in the same state, so the files can follow repeated steps.
    stack->undo();
    expectState("undone", fused, true, false, true);
    stack->redo();
    expectState("redone", optimized, false, true, false);
    stack->undo();
    expectState("undone again", fused, true, false, true);

    // A new fusion replaces the undone optimisation.
    page().applyButton()->click();
    QCoreApplication::processEvents();
    const std::shared_ptr<DIZ::PointCloud> refused = document->pointCloud();
    EXPECT_NE(refused, fused);
    // The new fusion clears the stack, so the undone optimisation can't be redone onto a cloud it
    // was not made from.
    EXPECT_EQ(stack->count(), 0);
    // The fusion leaves the files as the undo left them, with just the backup present.
    expectState("fused again", refused, true, false, true);

    // Optimising again drops the earlier backup.
    page().optimizeButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(stack->count(), 1);
    // The undo had already taken the registration file away and the new optimisation removes the
    // old backup, so neither file is left.
    expectState("optimised again", document->pointCloud(), false, false, false);
    EXPECT_NE(document->pointCloud(), refused);
    // With no registration file at the start of the second optimisation there is nothing to bring
    // back, so undoing it creates neither file.
    stack->undo();
    expectState("second optimisation undone", refused, true, false, false);
}

TEST_F(FusionPageTest, BatchModeHandsTheFusionToTheBatch)
{
    ScanDocument* document = open("1", "0");
    ASSERT_NE(document, nullptr);
    m_node->setProperty(nl::PropertyId::CanFuseOptimize, "1");
    page().show();
    // The page takes over the flag once more, so the optimisation is known to be open before batch
    // mode closes it.
    reselect();
    ASSERT_TRUE(optimizeOffered());
    PageOutput output(page());
    const AlgoParameters algo = NaloScanConfig::readAlgoParameters();
    const std::shared_ptr<DIZ::PointCloud> before = document->pointCloud();

    // The optimisation button depends on the table's mode, so the window's signals are sent as
    // they would come when the user enters batch mode.
    emit m_window.sigModelTableModeChanged(1);
    emit m_window.sigEnterBatchProcess();
    EXPECT_FALSE(optimizeOffered());
    int windowExits = 0;
    QObject::connect(&m_window, &FusionTestWindow::sigExitBatchProcess, [&windowExits] { ++windowExits; });

    // The refused round comes first; both rounds must prepare the batch, and only the second may
    // run it.
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "prepared" : "refused");
        *m_batch = edittest::BatchLog();
        m_batch->accept = accept;
        // The exits add up over the rounds, so each round compares with the count at its start.
        const int exits = windowExits;
        pitch()->setValue(0.8);
        page().clearHoleSwitch()->click();
        page().diameterControl()->setValue(4.0);
        page().applyButton()->click();
        // The switch is turned off again, so the first click of the next round turns it on and not
        // off.
        page().clearHoleSwitch()->click();
        QCoreApplication::processEvents();

        EXPECT_EQ(m_batch->prepares, 1);
        EXPECT_EQ(m_batch->type, 1);
        EXPECT_EQ(m_batch->params.fuseType, 2);
        EXPECT_NEAR(m_batch->params.dotPitch, 0.8, 1e-9);
        // A fusion sets no mesh level and hands over -1 in its place.
        EXPECT_EQ(m_batch->params.meshLevel, -1.0);
        // The entered diameter is passed on as it is, not halved: 4.0 stays 4.0.
        EXPECT_FLOAT_EQ(m_batch->params.clipMarkRadius, 4.0f);
        EXPECT_FLOAT_EQ(m_batch->params.credibleRatio, algo.extractCredibleRatio);
        EXPECT_EQ(m_batch->params.extractPointFrameCount, algo.extractPointFrameCount);
        EXPECT_FLOAT_EQ(m_batch->params.extractIsolation, algo.extractIsolation);
        EXPECT_EQ(m_batch->runs, accept ? 1 : 0);
        EXPECT_EQ(windowExits, exits + (accept ? 1 : 0));
        EXPECT_TRUE(output.results.isEmpty());
        EXPECT_EQ(output.guides, 0);
        // The page's own document stays untouched even when the batch runs, because the work is
        // handed to the batch processor.
        EXPECT_EQ(document->pointCloud(), before);
        // The optimisation stays closed while the table is in batch mode.
        EXPECT_FALSE(optimizeOffered());
    }

    // Leaving batch mode opens the optimisation again without choosing the model anew; the scan's
    // flag was still set.
    emit m_window.sigModelTableModeChanged(0);
    emit m_window.sigExitBatchProcess();
    EXPECT_TRUE(optimizeOffered());
}

TEST_F(FusionPageTest, BothLanguages)
{
    ScanDocument* document = open("1", "0");
    ASSERT_NE(document, nullptr);
    page().show();
    reselect();
    // Turning the switch on brings the diameter control into view, so its texts belong to the page
    // that is checked.
    page().clearHoleSwitch()->click();
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (!shots.isEmpty()) {
        NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp));
    }
    // The Chinese texts are kept as the reference for the way back.
    const QStringList chinese = nltest::widgetTexts(page());
    EXPECT_TRUE(chinese.join('\n').contains(QStringLiteral("自动清除标记点孔洞")));
    if (!shots.isEmpty()) {
        QCoreApplication::processEvents();
        page().grab().save(shots + QStringLiteral("/fusionpage_zh.png"));
    }

    ASSERT_TRUE(nltest::useEnglish(true));
    // The language change waits as a posted event, so it is delivered before the texts are
    // collected.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    const double value = pitch()->value();
    const QStringList english = nltest::widgetTexts(page());
    if (!shots.isEmpty()) {
        QCoreApplication::processEvents();
        page().grab().save(shots + QStringLiteral("/fusionpage_en.png"));
    }
    // The language is switched back before the English texts are checked, so that failures there
    // don't leave later tests in English.
    ASSERT_TRUE(nltest::useEnglish(false));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    for (const QString& line : english) {
        EXPECT_FALSE(nltest::hasHan(line)) << line.toStdString();
    }
    // The pitch survives both switches.
    EXPECT_EQ(pitch()->value(), value);
    // Going back must restore each text, including those the page puts together at run time.
    EXPECT_EQ(nltest::widgetTexts(page()), chinese);
}
