// The four detection pages on small synthetic models: what reaches the
// documents, the detected state through detection, apply and the model's
// changes, the hole picking, and both languages.

#include "DetectPageFixture.h"
#include "LogCapture.h"
#include "UiLanguage.h"

#include "HelpBrowser.h"
#include "LanguageMgr.h"
#include "MeshFillHolesPage.h"
#include "MeshIsolatedPage.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "NaloUtil.h"
#include "NlSkin.h"
#include "NlVolatileButton.h"
#include "PointCloudIsolationPage.h"
#include "PointCloudOverlapPage.h"
#include "WidgetProcess.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QUndoStack>

#include <algorithm>

namespace {

using detecttest::DetectPageTest;
using detecttest::PageOutput;

// Settings key shared by the tests and the pages: a value stored under it before a page is built
// is what the page starts with, as the rate of 15 below shows.
const QString kDefault = QStringLiteral("default");

// Counts the results since output was created or its list last cleared, so a caller that reuses
// output clears the list before the next action. Reaching more than count also ends the wait;
// callers compare the exact list where an extra message would matter.
bool waitForResults(const PageOutput& output, int count)
{
    return nltest::waitUntil([&] { return output.results.size() >= count; });
}

// The indices the document holds as detected, triangles for a mesh and points for a cloud. An
// empty set means that no detection is left, which is how the tests tell a cancelled one.
std::set<int> detected(const NaloDocument& document)
{
    std::set<int> out;
    document.detectResult(out);
    return out;
}

// Keeps the order of the holes but turns each one into a set, so two runs compare equal even when
// a hole is walked from another start vertex or in the other direction: 3, 4, 5 equals 5, 3, 4.
std::vector<std::set<int>> holeSets(const NaloDocument& document)
{
    std::vector<std::vector<int>> holes;
    document.holes(holes);
    std::vector<std::set<int>> out;
    for (const auto& h : holes) {
        out.emplace_back(h.begin(), h.end());
    }
    return out;
}

using DetectPagesTest = DetectPageTest;

} // namespace

// The rate in percent reaches both isolation detections as a quarter of its
// share; a detection shows, apply deletes it and leaves the detected state,
// and detect in the detected state drops the detection at once.
TEST_F(DetectPagesTest, IsolationRatesReachTheDocumentsAndApplyDeletesTheDetection)
{
    // Stored before the pages are built, because they take their start values from here. The
    // radius of 8 and the angle of 90 come back in the point-cloud log line as neighborCnt and
    // angle.
    NaloScanConfig::setMeshIsolatedProportion(kDefault, 15);
    NaloScanConfig::setPointCloudIsolatedProportion(kDefault, 15);
    NaloScanConfig::setPointCloudIsolatedRadius(kDefault, 8);
    NaloScanConfig::setPointCloudIsolatedAngle(kDefault, 90);
    nltest::LogCapture& log = nltest::LogCapture::instance();
    struct Case
    {
        double rate;
        const char* ratio;
    };
    // The share is the percentage over 100, then divided by four: 100 gives 1 / 4 = 0.25, 0.5
    // gives 0.005 / 4 = 0.00125, 15 gives 0.15 / 4 = 0.0375. 15 has to stay last, since the steps
    // after each loop detect with the rate the loop leaves behind.
    const Case cases[] = {{100, "0.25"}, {0.5, "0.00125"}, {15, "0.0375"}};

    NaloDocument* mesh = openMesh(QStringLiteral("mesh"), detecttest::gridMesh(8, {}, true));
    ASSERT_NE(mesh, nullptr);
    MeshIsolatedPage meshPage(m_frame.get(), nullptr);
    EXPECT_DOUBLE_EQ(meshPage.rateControl()->value(), 15);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // A new recorder for each rate, so that waiting for one result cannot be met by the result
        // of the rate before.
        PageOutput output(meshPage);
        meshPage.rateControl()->setValue(c.rate);
        // Cleared just before the detection, so the ratio found in the log belongs to this run.
        log.clear();
        meshPage.slotCheck();
        ASSERT_TRUE(waitForResults(output, 1));
        EXPECT_TRUE(log.contains(std::string("triMesh detect isolated begin, isolationRate: ") + c.ratio));
        // The ratio is checked for every rate, but the cancelling only where something was found,
        // as a small ratio may flag nothing and leave the page idle.
        if (meshPage.isDetected()) {
            EXPECT_FALSE(detected(*mesh).empty());
            meshPage.detectButton()->click(); // cancel: no dialog, nothing left
            EXPECT_FALSE(meshPage.isDetected());
            EXPECT_TRUE(detected(*mesh).empty());
            // Cancelling adds no message: the one result is still that of the detection.
            EXPECT_EQ(output.results.size(), 1);
        }
    }
    // 15 %: the island is found and deleted as one undoable edit.
    {
        PageOutput output(meshPage);
        const int triangles = mesh->triangleCount();
        meshPage.slotCheck();
        ASSERT_TRUE(waitForResults(output, 1));
        EXPECT_EQ(output.results, QStringList{QStringLiteral("ok:孤立项检测成功")});
        ASSERT_TRUE(meshPage.isDetected());
        EXPECT_TRUE(meshPage.detectApplyButton()->isEnabled());
        // While a detection is held the rate cannot be reset from the page; apply is the button
        // that is enabled instead.
        EXPECT_FALSE(meshPage.rateResetButton()->isEnabled());
        meshPage.slotApply();
        ASSERT_TRUE(waitForResults(output, 2));
        EXPECT_EQ(output.results.last(), QStringLiteral("ok:应用成功"));
        // The island is a single triangle, so exactly one goes and the grid stays whole.
        EXPECT_EQ(mesh->triangleCount(), triangles - 1);
        EXPECT_EQ(mesh->meshUndoStack()->count(), 1);
        EXPECT_FALSE(meshPage.isDetected());
        EXPECT_FALSE(meshPage.detectApplyButton()->isEnabled());
    }

    // Opening the cloud also makes it the current model, which the page built next works on. It
    // has 1006 points: 1000 on the sphere and the six of the cluster.
    NaloDocument* cloud = openCloud(QStringLiteral("cloud"), detecttest::sphereCloud(1000, true));
    ASSERT_NE(cloud, nullptr);
    PointCloudIsolationPage cloudPage(m_frame.get(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        PageOutput output(cloudPage);
        cloudPage.rateControl()->setValue(c.rate);
        log.clear();
        cloudPage.slotDetectBtnClicked();
        ASSERT_TRUE(waitForResults(output, 1));
        EXPECT_TRUE(log.contains(std::string("point cloud detect isolated begin, isoRate: ") + c.ratio
                                 + ", neighborCnt: 8, angle: 90"));
        if (cloudPage.isDetected()) {
            // The same slot starts a detection and, when one is held, cancels it. Each pass must
            // therefore end idle, or the call after the loop would cancel instead of detect.
            cloudPage.slotDetectBtnClicked();
            EXPECT_FALSE(cloudPage.isDetected());
            EXPECT_TRUE(detected(*cloud).empty());
        }
    }
    PageOutput output(cloudPage);
    const int points = cloud->pointCount();
    cloudPage.slotDetectBtnClicked();
    ASSERT_TRUE(waitForResults(output, 1));
    ASSERT_TRUE(cloudPage.isDetected());
    // Taken before apply, because the indices refer to the cloud as it is now. Sphere points may
    // be flagged along with the six of the cluster, so the expected count after apply comes from
    // this number and not from 6.
    const std::size_t flagged = detected(*cloud).size();
    EXPECT_GE(flagged, 6u);
    cloudPage.slotApplyBtnClicked();
    ASSERT_TRUE(waitForResults(output, 2));
    EXPECT_EQ(output.results.last(), QStringLiteral("ok:应用成功"));
    EXPECT_EQ(cloud->pointCount(), points - static_cast<int>(flagged));
    EXPECT_FALSE(cloudPage.isDetected());
}

// A selection of the hole selector keeps a detection; another selection,
// the end of one, other data or another model end it.
TEST_F(DetectPagesTest, SelectionsAndModelChangesEndADetection)
{
    NaloScanConfig::setMeshIsolatedProportion(kDefault, 15);
    NaloDocument* mesh = openMesh(QStringLiteral("mesh"), detecttest::gridMesh(8, {}, true));
    ASSERT_NE(mesh, nullptr);
    MeshIsolatedPage page(m_frame.get(), nullptr);
    PageOutput output(page);
    // Brings an idle page into the detected state and can be called again and again, as it drops
    // the earlier results first. It waits for the result before it reads the state, which changes
    // only when the worker has answered.
    const auto detect = [&] {
        output.results.clear();
        page.slotCheck();
        return waitForResults(output, 1) && page.isDetected();
    };
    ASSERT_TRUE(detect());
    // Type 1 is the hole selector, the one selection that leaves a detection alone; 3 below stands
    // for the others.
    emit m_frame->sigSelectBegin(1);
    EXPECT_TRUE(page.isDetected());
    // Forgets the calls made so far, so that the count of one covers the next signal alone.
    mainView().clearCalls();
    emit m_frame->sigSelectBegin(3);
    EXPECT_FALSE(page.isDetected());
    EXPECT_EQ(mainView().count("clearSelectionResult"), 1);
    EXPECT_FALSE(detected(*mesh).empty()); // the document keeps it; apply is disabled

    ASSERT_TRUE(detect());
    emit m_frame->sigSelectEnd();
    EXPECT_FALSE(page.isDetected());

    // Data and model changes also bring the configured rate back.
    ASSERT_TRUE(detect());
    // A value away from the configured 15, so that the return to it can be seen.
    page.rateControl()->setValue(40);
    emit mesh->signalDataChanged(ModelData::TriMesh);
    EXPECT_FALSE(page.isDetected());
    EXPECT_TRUE(page.rateResetButton()->isEnabled());
    EXPECT_DOUBLE_EQ(page.rateControl()->value(), 15);
    ASSERT_TRUE(detect());
    // The signal names the model that is already current. It ends the detection all the same: the
    // page reacts to the signal and does not compare models.
    emit m_work.sigCurrentNodeChanged(mesh->projectNode());
    EXPECT_FALSE(page.isDetected());
}

// After a change of the current model the isolation page is no longer
// detected, and apply deletes nothing, although the new current document
// holds a detection of its own from earlier.
TEST_F(DetectPagesTest, IsolationPageDeletesNothingAfterTheModelChanged)
{
    NaloScanConfig::setPointCloudIsolatedProportion(kDefault, 15);
    NaloScanConfig::setPointCloudIsolatedRadius(kDefault, 8);
    NaloScanConfig::setPointCloudIsolatedAngle(kDefault, 90);
    std::shared_ptr<nl::ProjectNode> nodeA;
    std::shared_ptr<nl::ProjectNode> nodeB;
    NaloDocument* b = openCloud(QStringLiteral("B"), detecttest::sphereCloud(1000, true), &nodeB);
    ASSERT_NE(b, nullptr);
    // Detected straight through the document with the ratio of 15 %, so no page knows of it. The
    // flags must not be empty, otherwise B would have nothing to lose and the test would prove
    // nothing.
    ASSERT_EQ(b->detectPointCloudIsolation(0.0375f, 8, 90), 0);
    ASSERT_FALSE(detected(*b).empty());
    // Opened after B, so A is the current model when the page is built and detects.
    NaloDocument* a = openCloud(QStringLiteral("A"), detecttest::sphereCloud(1000, true), &nodeA);
    ASSERT_NE(a, nullptr);

    PointCloudIsolationPage page(m_frame.get(), nullptr);
    PageOutput output(page);
    page.slotDetectBtnClicked();
    ASSERT_TRUE(waitForResults(output, 1));
    ASSERT_TRUE(page.isDetected());

    m_work.setCurrentNode(nodeB);
    ASSERT_EQ(m_work.currentDocument(), b);
    EXPECT_FALSE(page.isDetected());
    EXPECT_FALSE(page.detectApplyButton()->isEnabled());
    const int pointsA = a->pointCount();
    const int pointsB = b->pointCount();
    // Calls the slot directly, past the disabled button, to show that the slot itself refuses
    // without a detection of the page.
    page.slotApplyBtnClicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(a->pointCount(), pointsA);
    EXPECT_EQ(b->pointCount(), pointsB);
    EXPECT_EQ(b->pointCloudUndoStack()->count(), 0);
    // Still the single result of the detection on A; the refused apply reports nothing.
    EXPECT_TRUE(output.results.size() == 1);

    // Other data of the current model end a detection too.
    output.results.clear();
    // B is current now, so this detection runs on B and it is B's signals that count below. Its
    // frames may change without ending the detection, its points may not.
    page.slotDetectBtnClicked();
    ASSERT_TRUE(waitForResults(output, 1));
    ASSERT_TRUE(page.isDetected());
    emit b->signalDataChanged(ModelData::Frames);
    EXPECT_TRUE(page.isDetected());
    emit b->signalDataChanged(ModelData::PointCloud);
    EXPECT_FALSE(page.isDetected());

    // Without a document detect only logs.
    m_work.closeProject();
    output.results.clear();
    page.slotDetectBtnClicked();
    QCoreApplication::processEvents();
    EXPECT_TRUE(output.results.isEmpty());
}

// The distance follows the point pitch of the current cloud and becomes the
// configured default; reset returns to it.
TEST_F(DetectPagesTest, OverlapDistanceFollowsThePointPitch)
{
    // A value the page cannot keep without a document, so the 0.01 read back below shows that the
    // page itself wrote the setting.
    NaloScanConfig::setOverlapDetectionSpacing(kDefault, 3.0);
    PointCloudOverlapPage page(m_frame.get(), nullptr);
    QDoubleSpinBox* spin = page.distanceControl()->doubleSpin();
    // No document: both limits 0.01.
    EXPECT_DOUBLE_EQ(page.distanceControl()->value(), 0.01);
    EXPECT_DOUBLE_EQ(spin->minimum(), 0.01);
    EXPECT_DOUBLE_EQ(spin->maximum(), 0.01);
    // The -1 is the fallback for a missing setting and would show up here if nothing had been
    // stored.
    EXPECT_DOUBLE_EQ(NaloScanConfig::getOverlapDetectionSpacing(kDefault, -1), 0.01);
    EXPECT_FALSE(page.detectApplyButton()->isEnabled());

    NaloDocument* cloud = openCloud(QStringLiteral("cloud"), detecttest::sphereCloud(2000, false));
    ASSERT_NE(cloud, nullptr);
    const double pitch = cloud->pointPitch();
    // Keeps the expected default at 0.2 or more, clear of both the lower limit 0.01 and the 0.05
    // entered by hand below.
    ASSERT_GT(pitch, 0.1);
    // Twice the pitch, rounded to the two decimals of the spin box: a pitch of 0.786 gives 1.572
    // and so 1.57.
    const double value = std::round(2 * pitch * 100) / 100;
    // The spin box rounds its maximum to two decimals, which can move it by up to 0.005 from five
    // times the pitch.
    EXPECT_NEAR(spin->maximum(), 5 * pitch, 0.005);
    EXPECT_DOUBLE_EQ(spin->minimum(), 0.01);
    EXPECT_DOUBLE_EQ(page.distanceControl()->value(), value);
    EXPECT_DOUBLE_EQ(NaloScanConfig::getOverlapDetectionSpacing(kDefault, -1), value);

    page.distanceControl()->setValue(0.05);
    page.distanceResetButton()->click();
    EXPECT_DOUBLE_EQ(page.distanceControl()->value(), value);

    // A frame refresh keeps the user's value; other data refresh it.
    page.distanceControl()->setValue(0.05);
    emit cloud->signalDataChanged(ModelData::Frames);
    EXPECT_DOUBLE_EQ(page.distanceControl()->value(), 0.05);
    emit cloud->signalDataChanged(ModelData::PointCloud);
    EXPECT_DOUBLE_EQ(page.distanceControl()->value(), value);

    // A cloud of pitch 0.2 mm: limits 0.01 and 1.0, value 0.4.
    double pitchOut = 0;
    double level = 0;
    // Reads both measures so that only the pitch is replaced and the level is put back as it was.
    // The data signal then makes the page take up the new pitch: 5 x 0.2 = 1.0 as the maximum, 2 x
    // 0.2 = 0.4 as the value.
    cloud->recordMeasures(pitchOut, level);
    cloud->restoreMeasures(0.2, level);
    emit cloud->signalDataChanged(ModelData::PointCloud);
    EXPECT_DOUBLE_EQ(spin->minimum(), 0.01);
    EXPECT_DOUBLE_EQ(spin->maximum(), 1.0);
    EXPECT_DOUBLE_EQ(page.distanceControl()->value(), 0.4);
    EXPECT_DOUBLE_EQ(NaloScanConfig::getOverlapDetectionSpacing(kDefault, -1), 0.4);
}

// Two holes: picking the second outline fills that hole alone, in the mode
// chosen after the detection. An empty pick asks for holes and keeps the
// outlines offered; the first-use tip shows after the first detection only.
TEST_F(DetectPagesTest, FillHolesFillsExactlyThePickedHoleInTheModeChosenAtApply)
{
    // Set explicitly, since the first detection switches it off and the tip would otherwise depend
    // on what ran before.
    NaloScanConfig::setIsFirstFillHoles(true);
    // Cells 8 and 26 of a 7 x 7 grid: two interior holes of four vertices.
    NaloDocument* mesh = openMesh(QStringLiteral("mesh"), detecttest::gridMesh(7, {8, 26}));
    ASSERT_NE(mesh, nullptr);
    MeshFillHolesPage page(m_frame.get(), nullptr);
    page.resize(320, 700);
    // A child widget counts as visible only when its window is shown, so the checks of the tip
    // need the page on screen.
    page.show();
    PageOutput output(page);
    QSignalSpy toolbars(&page, &MeshFillHolesPage::sigHoleDetectedEditToolbars);
    nltest::LogCapture& log = nltest::LogCapture::instance();
    EXPECT_EQ(page.fillMode(), MeshFillHolesPage::kFlat);
    EXPECT_FALSE(page.detectApplyButton()->isEnabled());

    page.detectButton()->click();
    // A successful detection gives two messages, the success and the request to pick an outline,
    // so the wait is for two.
    ASSERT_TRUE(waitForResults(output, 2));
    EXPECT_EQ(output.results,
              (QStringList{QStringLiteral("ok:孔洞检测成功"), QStringLiteral("ok:请点击绿色边缘选择孔洞")}));
    ASSERT_TRUE(page.isDetected());
    EXPECT_EQ(page.detectButton()->text(), QStringLiteral("取消检测"));
    EXPECT_TRUE(page.detectApplyButton()->isEnabled());
    // The selector was started once, as type 1. Its outlines are in the order of the document's
    // holes.
    ASSERT_EQ(mainView().selectorTypes, std::vector<int>{1});
    ASSERT_EQ(mainView().outlines.size(), 2u);
    EXPECT_EQ(mainView().outlines[0].size(), 4u);
    // Kept from before the fill, to tell afterwards which of the two holes is left.
    const std::vector<std::set<int>> holes = holeSets(*mesh);
    ASSERT_EQ(holes.size(), 2u);
    EXPECT_TRUE(page.firstUseTip()->isVisible());
    EXPECT_TRUE(page.firstUseTipCloseButton()->isVisible());
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    // Pictures are saved only when the environment names a folder; no check depends on them.
    if (!shots.isEmpty()) {
        page.grab().save(QDir(shots).filePath(QStringLiteral("MeshFillHolesPage_tip.png")));
    }
    EXPECT_FALSE(NaloScanConfig::getIsFirstFillHoles(true));
    ASSERT_EQ(toolbars.size(), 1);
    EXPECT_TRUE(toolbars.last().at(0).toBool());

    // Nothing picked.
    mainView().clearCalls();
    output.results.clear();
    page.slotApply();
    ASSERT_TRUE(waitForResults(output, 1));
    EXPECT_EQ(output.results, QStringList{QStringLiteral("fail:错误提示:请选择孔洞::确定")});
    // An apply without a pick keeps the detection and does not end the selector, so the user can
    // pick an outline and apply again without a new detection.
    EXPECT_TRUE(page.isDetected());
    EXPECT_EQ(mainView().count("clearSelector"), 0);

    // Curved, chosen now; the second outline picked.
    page.curvedButton()->click();
    // Positions count from 0, so this is the second outline. Both holes have more than two
    // vertices and thus an outline, which makes outline 1 the same as hole 1.
    mainView().picked = {1};
    output.results.clear();
    log.clear();
    const int triangles = mesh->triangleCount();
    page.slotApply();
    ASSERT_TRUE(waitForResults(output, 1));
    EXPECT_EQ(output.results, QStringList{QStringLiteral("ok:补洞成功")});
    EXPECT_TRUE(log.contains("MeshFillHolesPage fill holes, mode 1"));
    EXPECT_TRUE(log.contains("Mesh Fill Holes with FillMeshHoleType: 1"));
    // How many triangles a fill adds is left to the fill, so only the growth is checked; the undo
    // count shows that it is a single edit.
    EXPECT_GT(mesh->triangleCount(), triangles);
    EXPECT_EQ(mesh->meshUndoStack()->count(), 1);
    EXPECT_FALSE(page.isDetected());
    EXPECT_FALSE(page.firstUseTip()->isVisible());
    EXPECT_FALSE(toolbars.last().at(0).toBool());
    // Detects again through the document, because the page has left its detection. Only the first
    // hole may remain, with the same vertex indices as before the fill.
    ASSERT_EQ(mesh->detectHoles(), 0);
    EXPECT_EQ(holeSets(*mesh), std::vector<std::set<int>>{holes[0]});

    // A second detection shows no tip; cancelling ends the selection at once.
    output.results.clear();
    page.slotCheck();
    ASSERT_TRUE(waitForResults(output, 2));
    ASSERT_TRUE(page.isDetected());
    EXPECT_FALSE(page.firstUseTip()->isVisible());
    mainView().clearCalls();
    page.detectButton()->click();
    EXPECT_FALSE(page.isDetected());
    EXPECT_EQ(mainView().count("clearSelector"), 1);
    EXPECT_EQ(page.detectButton()->text(), QStringLiteral("检测"));
    // The two messages of the detection; cancelling added none.
    EXPECT_EQ(output.results.size(), 2);
}

// A mesh without holes is reported as nothing found, not as a failure of
// the detection; the page stays idle and offers no outlines.
TEST_F(DetectPagesTest, MeshWithoutHolesSaysNoDataDetected)
{
    // No cell is left open, and the outer border of the grid does not count as a hole.
    NaloDocument* mesh = openMesh(QStringLiteral("mesh"), detecttest::gridMesh(5, {}));
    ASSERT_NE(mesh, nullptr);
    MeshFillHolesPage page(m_frame.get(), nullptr);
    PageOutput output(page);
    page.slotCheck();
    ASSERT_TRUE(waitForResults(output, 1));
    // Delivers what is still queued, so that a late second message or a late start of the selector
    // would be noticed below.
    QCoreApplication::processEvents();
    EXPECT_EQ(output.results, QStringList{QStringLiteral("fail:错误提示:未检测到数据::确定")});
    EXPECT_FALSE(page.isDetected());
    EXPECT_TRUE(mainView().selectorTypes.empty());
}

// Text is told apart by its script: each label, button text and tool tip that is not empty must
// contain Chinese characters in Chinese and none in English. A text that a page sets once and does
// not renew on a language change fails in one of the two passes.
TEST_F(DetectPagesTest, PagesShowEveryTextInBothLanguages)
{
    const QString langDir = QCoreApplication::applicationDirPath() + QStringLiteral("/lang");
    // The pages are built in Chinese, so the first pass has to replace every text they were
    // created with.
    LanguageMgr::switchLanguage(QStringLiteral("zh_CN"), QStringLiteral("NaloScan"), langDir);
    NaloDocument* mesh = openMesh(QStringLiteral("mesh"), detecttest::gridMesh(8, {}, true));
    ASSERT_NE(mesh, nullptr);
    MeshFillHolesPage fill(m_frame.get(), nullptr);
    MeshIsolatedPage meshIsolated(m_frame.get(), nullptr);
    PointCloudIsolationPage cloudIsolation(m_frame.get(), nullptr);
    PointCloudOverlapPage overlap(m_frame.get(), nullptr);
    const QList<EditPageBase*> pages{&fill, &meshIsolated, &cloudIsolation, &overlap};
    // The mesh page detected: its detect button keeps reading "cancel".
    PageOutput output(meshIsolated);
    meshIsolated.slotCheck();
    ASSERT_TRUE(waitForResults(output, 1));
    ASSERT_TRUE(meshIsolated.isDetected());
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    // The style sheet matters only for the pictures, so it is left out when none are saved.
    if (!shots.isEmpty()) {
        NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp));
    }
    // Chinese comes last, which leaves the application in the language whose messages the other
    // tests compare.
    for (bool english : {true, false}) {
        LanguageMgr::switchLanguage(english ? QStringLiteral("en_US") : QStringLiteral("zh_CN"),
                                    QStringLiteral("NaloScan"), langDir);
        // The widgets renew their texts on a posted event. Without delivering it here the loop
        // would still read the texts of the language before.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        EXPECT_EQ(meshIsolated.detectButton()->text(),
                  english ? QStringLiteral("Cancel Detection") : QStringLiteral("取消检测"));
        for (EditPageBase* page : pages) {
            // The class name tells the pages apart in failure messages and in the names of the
            // pictures, such as MeshFillHolesPage_en.png.
            const std::string name = page->metaObject()->className();
            for (QLabel* l : page->findChildren<QLabel*>()) {
                if (!l->text().isEmpty()) {
                    EXPECT_EQ(nltest::hasHan(l->text()), !english) << name << ": " << l->text().toStdString();
                }
            }
            for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
                if (!b->text().isEmpty()) {
                    EXPECT_EQ(nltest::hasHan(b->text()), !english) << name << ": " << b->text().toStdString();
                }
                // Checked apart from the text, as a button without text can still have a tool tip.
                if (!b->toolTip().isEmpty()) {
                    EXPECT_EQ(nltest::hasHan(b->toolTip()), !english) << name;
                }
            }
            // The help shown beside the page has to change with the language too, which its source
            // path tells.
            EXPECT_TRUE(page->helpBrowser()->source().toString().contains(LanguageMgr::currentLanguage())) << name;
            if (!shots.isEmpty()) {
                page->resize(320, 620);
                page->grab().save(QDir(shots).filePath(QStringLiteral("%1_%2.png").arg(
                    QString::fromStdString(name), english ? QStringLiteral("en") : QStringLiteral("zh"))));
            }
        }
    }
}
