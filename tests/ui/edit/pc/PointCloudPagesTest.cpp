// The point-cloud simplify and smooth pages on small synthetic clouds: what
// reaches the document and the disk, what the controls show before and
// after, failures without a document, and both languages.

#include "PcPageFixture.h"
#include "LogCapture.h"
#include "UiLanguage.h"

#include "ExportTypeSelectionDialog.h"
#include "HelpBrowser.h"
#include "JsonConfig.h"
#include "LanguageMgr.h"
#include "ModelDocument.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "NaloUtil.h"
#include "NlDefaultButton.h"
#include "NlSkin.h"
#include "PointCloudPageRules.h"
#include "PointCloudSimplifyPage.h"
#include "PointCloudSmoothPage.h"
#include "WidgetProcess.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QDoubleSpinBox>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUndoStack>

namespace {

using pctest::PageOutput;
using pctest::PcPageTest;
using pctest::shapeOf;
using pctest::sphereCloud;

// Runs the real pages against the fixture's project manager and generated clouds, then checks the
// outcome in the collected page results, the log, the document and the controls. A test opens its
// cloud, builds the page, attaches a PageOutput, applies, and waits for the result before it looks
// at the document. The smooth defaults live in configuration shared by the tests, so a test that
// relies on them writes them before it builds its page.
const QString kDefault = QStringLiteral("default");
const QString kSmoothGroup = QStringLiteral("edit/pointCloud/smooth");

// The count is cumulative over the life of the PageOutput, so a second run on the same page has to
// wait for 2. Callers wrap this in ASSERT_TRUE, since the checks that follow make no sense without
// a result.
bool waitForResults(const PageOutput& output, int count)
{
    return nltest::waitUntil([&] { return output.results.size() >= count; });
}

// Enters a value through the keyboard, as a user would, instead of through setValue. Selecting
// everything first makes the text replace the old value; otherwise 25 would be added to the 40
// already there. Tab then leaves the field, which commits the edit. The page should be shown and
// active beforehand so that the spin box can take the focus.
void typeInto(WidgetProcess* control, const QString& text)
{
    QDoubleSpinBox* spin = control->doubleSpin();
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
    QTest::keyClick(spin, Qt::Key_Tab);
}

using PointCloudPagesTest = PcPageTest;

} // namespace

// 40 % uniform on 1000 points keeps 600, on disk too; geometric then keeps
// its share of those as one more undoable edit. After each run the ratio
// shows 40 again and the chosen method stays.
TEST_F(PointCloudPagesTest, SimplifyKeepsTheRestOfTheRatioAndTheSavedCloudHasIt)
{
    // Kept so that the saved model can be loaded a second time, apart from the open document.
    std::shared_ptr<nl::ProjectNode> node;
    NaloDocument* document = openCloud(QStringLiteral("cloud"), sphereCloud(1000), &node);
    ASSERT_NE(document, nullptr);
    nltest::LogCapture& log = nltest::LogCapture::instance();
    PointCloudSimplifyPage page(nullptr, nullptr);
    PageOutput output(page);
    page.show();
    // Keyboard focus needs an active window, which typeInto relies on further down.
    QApplication::setActiveWindow(&page);
    EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 40);
    EXPECT_TRUE(page.uniformButton()->isChecked());

    // Cleared right before the run, so that a match below can only come from this run.
    log.clear();
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForResults(output, 1));
    EXPECT_EQ(output.results, QStringList{QStringLiteral("ok:点云简化成功")});
    // The log has the share that is kept, not the percentage on the control: 40 % removed is
    // logged as 0.6.
    EXPECT_TRUE(log.contains("point cloud simplify begin, type: uniform, ratio: 0.6"));
    EXPECT_EQ(document->pointCount(), 600);
    EXPECT_EQ(pcrules::keptPointCount(1000, pcrules::simplifyKeepRatio(40)), 600);

    ASSERT_EQ(m_work.saveProject(), NaloProjectManager::SaveOk);
    {
        // A separate document reads the count from the saved data; asking the open one would only
        // repeat the check above.
        ModelDocument onDisk;
        ASSERT_TRUE(onDisk.load(node));
        EXPECT_EQ(onDisk.pointCount(), 600);
    }

    // Geometric at a typed 25 %: 450 of the 600.
    QTest::mouseClick(page.geometricButton(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, page.geometricButton()->height() / 2));
    typeInto(page.ratioControl(), QStringLiteral("25"));
    EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 25);
    // Taken with 600 points, before the geometric run, to compare with the cloud after the undo.
    const double shape = shapeOf(*document);
    log.clear();
    page.slotApplyBtnClicked();
    ASSERT_TRUE(waitForResults(output, 2));
    EXPECT_EQ(output.results.last(), QStringLiteral("ok:点云简化成功"));
    // 25 % removed leaves 0.75, and 0.75 of the 600 remaining points is 450.
    EXPECT_TRUE(log.contains("type: geometry, ratio: 0.75"));
    EXPECT_EQ(document->pointCount(), 450);
    EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 40);
    EXPECT_TRUE(page.geometricButton()->isChecked());
    EXPECT_EQ(page.methodGroup()->checkedId(), pcrules::kGeometricMethod);

    QUndoStack* undo = document->pointCloudUndoStack();
    // A single entry is expected although the page has simplified twice, with a save in between.
    // Undoing it leads back to the 600 saved points, not to the original 1000.
    ASSERT_EQ(undo->count(), 1);
    undo->undo();
    EXPECT_EQ(document->pointCount(), 600);
    // The sum weights x, y and z differently and is compared almost to the last bit, so a matching
    // count with moved points would not pass.
    EXPECT_DOUBLE_EQ(shapeOf(*document), shape);
}

// The ratio shows 40 again for another model and new data of the current
// one, never for frame data, and only the current model's data counts.
TEST_F(PointCloudPagesTest, SimplifyRatioFollowsTheCurrentModelOnly)
{
    NaloDocument* first = openCloud(QStringLiteral("first"), sphereCloud(200));
    ASSERT_NE(first, nullptr);
    PointCloudSimplifyPage page(nullptr, nullptr);
    // Moves the method away from uniform, so that the last check of this test can show that ratio
    // resets leave it alone.
    page.geometricButton()->click();

    // Any value other than 40 would do here; it makes a reset visible. Frame data is announced
    // first and must leave the 10 in place.
    page.ratioControl()->setValue(10);
    emit first->signalDataChanged(ModelData::Frames);
    EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 10);
    emit first->signalDataChanged(ModelData::PointCloud);
    EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 40);

    // Switching back and forth leaves one connection, to the current model.
    std::shared_ptr<nl::ProjectNode> firstNode = first->projectNode();
    // openCloud also makes the new model current, so the page follows the second document from
    // here on.
    NaloDocument* second = openCloud(QStringLiteral("second"), sphereCloud(200));
    ASSERT_NE(second, nullptr);
    std::shared_ptr<nl::ProjectNode> secondNode = second->projectNode();
    // The second model is current at the start, so each step is a real change, and the loop ends
    // with the second one current again.
    for (const auto& n : {firstNode, secondNode, firstNode, secondNode}) {
        // Set anew in each round; otherwise the 40 left by the round before would satisfy the
        // check.
        page.ratioControl()->setValue(10);
        m_work.setCurrentNode(n);
        EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 40);
    }
    page.ratioControl()->setValue(10);
    // After the repeated switches, a connection left over from the first model would put the ratio
    // back to 40 here.
    emit first->signalDataChanged(ModelData::PointCloud);
    EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 10);
    emit second->signalDataChanged(ModelData::PointCloud);
    EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 40);

    // Reset, and the limits of the control.
    page.ratioControl()->setValue(150);
    // Values outside 1 to 99 are held at the nearer limit, not refused: 150 becomes 99 and 0
    // becomes 1.
    EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 99);
    page.ratioControl()->setValue(0);
    EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 1);
    page.ratioResetButton()->click();
    EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 40);
    EXPECT_TRUE(page.geometricButton()->isChecked());
}

// Without a current model both pages report their failure and keep what
// the user set.
TEST_F(PointCloudPagesTest, ApplyWithoutModelFailsAndKeepsTheValues)
{
    // No cloud is opened in this test, so the project exists but has no current model.
    PointCloudSimplifyPage simplify(nullptr, nullptr);
    PointCloudSmoothPage smooth(nullptr, nullptr);
    PageOutput simplifyOutput(simplify);
    PageOutput smoothOutput(smooth);
    simplify.ratioControl()->setValue(55);
    smooth.radiusControl()->setValue(7);
    smooth.repeatControl()->setValue(4);

    simplify.slotApplyBtnClicked();
    smooth.slotApplyBtnClicked();
    // Results are awaited for the failure case as well, since a page reports it through the same
    // output as a success.
    ASSERT_TRUE(waitForResults(simplifyOutput, 1));
    ASSERT_TRUE(waitForResults(smoothOutput, 1));
    EXPECT_EQ(simplifyOutput.results, QStringList{QStringLiteral("fail:错误提示:点云简化失败::确定")});
    EXPECT_EQ(smoothOutput.results, QStringList{QStringLiteral("fail:错误提示:平滑处理失败::确定")});
    // The return to 40 belongs to a successful run; a failed one leaves 55, so the user can try
    // again without setting it anew.
    EXPECT_DOUBLE_EQ(simplify.ratioControl()->value(), 55);
    EXPECT_DOUBLE_EQ(smooth.radiusControl()->value(), 7);
    EXPECT_DOUBLE_EQ(smooth.repeatControl()->value(), 4);
}

// The configured defaults within the limits, 10 when there is no whole
// number; a reset reads the configuration again.
TEST_F(PointCloudPagesTest, SmoothStartsAtTheConfiguredDefaultsWithinTheLimits)
{
    // A reference to the configuration the pages read, so what is written here takes effect for
    // the next page built.
    JsonConfig& config = NaloScanConfig::jsonConfig();
    struct Case
    {
        const char* name;
        // QJsonValue rather than int lets a row hold a missing field, a fraction or a string.
        QJsonValue radius;     // the "default" field; undefined: no field
        QJsonValue iterations;
        double shownRadius;
        double shownIterations;
    };
    const Case cases[] = {
        {"none", QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Undefined), 10, 10},
        {"inside", 12, 5, 12, 5},
        {"above", 30, 60, 20, 50},
        {"below", 1, 0, 3, 1},
        {"not whole", 12.5, QStringLiteral("7"), 10, 10},
    };
    for (const Case& c : cases) {
        QJsonObject radius;
        QJsonObject iterations;
        // Undefined stands for a field that is absent, so the object stays empty in that row.
        if (!c.radius.isUndefined()) {
            radius.insert(kDefault, c.radius);
        }
        if (!c.iterations.isUndefined()) {
            iterations.insert(kDefault, c.iterations);
        }
        // Both objects are written in each round, even when empty; this replaces the defaults of
        // the previous row, which would otherwise still apply.
        config.setValue(kSmoothGroup, QStringLiteral("radius"), radius);
        config.setValue(kSmoothGroup, QStringLiteral("iterations"), iterations);
        // Built only after the configuration is written, because the starting values are read
        // during construction. For the "above" row, 30 and 60 then show as 20 and 50.
        PointCloudSmoothPage page(nullptr, nullptr);
        EXPECT_DOUBLE_EQ(page.radiusControl()->value(), c.shownRadius) << c.name;
        EXPECT_DOUBLE_EQ(page.repeatControl()->value(), c.shownIterations) << c.name;
        EXPECT_DOUBLE_EQ(page.radiusControl()->doubleSpin()->maximum(), 20) << c.name;
        EXPECT_DOUBLE_EQ(page.repeatControl()->doubleSpin()->maximum(), 50) << c.name;

        // 15 and 33 are within the limits but match no expected value in the table, so the resets
        // below must really change the controls.
        page.radiusControl()->setValue(15);
        page.repeatControl()->setValue(33);
        page.radiusResetButton()->click();
        page.repeatResetButton()->click();
        EXPECT_DOUBLE_EQ(page.radiusControl()->value(), c.shownRadius) << c.name;
        EXPECT_DOUBLE_EQ(page.repeatControl()->value(), c.shownIterations) << c.name;
    }
    // Each reset reads the configuration again.
    NaloScanConfig::setPointCloudSmoothRadius(kDefault, 8);
    NaloScanConfig::setPointCloudSmoothIterations(kDefault, 2);
    PointCloudSmoothPage page(nullptr, nullptr);
    // Changed while the page is open. The radius still shows 8 afterwards, since the page reads
    // the configuration when it is built and on a reset, and does not follow it in between.
    NaloScanConfig::setPointCloudSmoothRadius(kDefault, 14);
    NaloScanConfig::setPointCloudSmoothIterations(kDefault, 6);
    EXPECT_DOUBLE_EQ(page.radiusControl()->value(), 8);
    page.radiusResetButton()->click();
    page.repeatResetButton()->click();
    EXPECT_DOUBLE_EQ(page.radiusControl()->value(), 14);
    EXPECT_DOUBLE_EQ(page.repeatControl()->value(), 6);
}

// Radius 12 and 5 repeats reach the document as 12 neighbours and 5
// iterations; the points move, none is lost, undo brings them back, and
// the controls keep their values through the run and a model change.
TEST_F(PointCloudPagesTest, SmoothMovesThePointsWithTheChosenValues)
{
    // Fixes both defaults at 10, whatever other tests have written, so the typed 12 and 5 cannot
    // be mistaken for them.
    NaloScanConfig::setPointCloudSmoothRadius(kDefault, 10);
    NaloScanConfig::setPointCloudSmoothIterations(kDefault, 10);
    NaloDocument* document = openCloud(QStringLiteral("cloud"), sphereCloud(600));
    ASSERT_NE(document, nullptr);
    const double shape = shapeOf(*document);
    nltest::LogCapture& log = nltest::LogCapture::instance();
    PointCloudSmoothPage page(nullptr, nullptr);
    PageOutput output(page);
    page.show();
    QApplication::setActiveWindow(&page);
    typeInto(page.radiusControl(), QStringLiteral("12"));
    typeInto(page.repeatControl(), QStringLiteral("5"));

    log.clear();
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForResults(output, 1));
    EXPECT_EQ(output.results, QStringList{QStringLiteral("ok:平滑处理成功")});
    // The text is matched literally, including the missing space after the second colon.
    EXPECT_TRUE(log.contains("neighborCount: 12 iterationCount:5"));
    EXPECT_EQ(document->pointCount(), 600);
    // The count alone would not show whether smoothing did anything. The ripple that sphereCloud
    // puts on the radius gives the points something to move for.
    EXPECT_NE(shapeOf(*document), shape);
    EXPECT_DOUBLE_EQ(page.radiusControl()->value(), 12);
    EXPECT_DOUBLE_EQ(page.repeatControl()->value(), 5);

    // Emitted by hand: news of a current model and of new cloud data, the kinds of event that put
    // the simplify ratio back to 40. The smooth page has to keep its values through both.
    emit m_work.sigCurrentNodeChanged(document->projectNode());
    emit document->signalDataChanged(ModelData::PointCloud);
    EXPECT_DOUBLE_EQ(page.radiusControl()->value(), 12);
    EXPECT_DOUBLE_EQ(page.repeatControl()->value(), 5);

    QUndoStack* undo = document->pointCloudUndoStack();
    // The whole run, with its 5 iterations, is one undo step.
    ASSERT_EQ(undo->count(), 1);
    undo->undo();
    EXPECT_DOUBLE_EQ(shapeOf(*document), shape);
}

// Every text of both pages and the format dialog in either language, the
// values kept across switches, and the help page of the language.
TEST_F(PointCloudPagesTest, LanguageSwitchRetranslatesAndKeepsValues)
{
    const QString langDir = QCoreApplication::applicationDirPath() + QStringLiteral("/lang");
    // Sets a known language before the pages are built, whichever one was active before.
    LanguageMgr::switchLanguage(QStringLiteral("zh_CN"), QStringLiteral("NaloScan"), langDir);
    PointCloudSimplifyPage simplify(nullptr, nullptr);
    PointCloudSmoothPage smooth(nullptr, nullptr);
    // The values and the method differ from the starting ones, so a retranslation that rebuilt or
    // reset the controls would show up in the checks at the end of each round.
    simplify.ratioControl()->setValue(55);
    simplify.geometricButton()->click();
    smooth.radiusControl()->setValue(6);
    smooth.repeatControl()->setValue(21);
    // Optional: with the variable unset or empty, the style sheet and the pictures are skipped and
    // only the checks run.
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (!shots.isEmpty()) {
        NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp));
    }
    // Format names stay as they are in every language.
    const QStringList formatNames{QStringLiteral("ply(*.ply)"), QStringLiteral("obj(*.obj)")};
    // Compares the presence of Han characters with the language: in English a text must have none,
    // in Chinese at least one. A text that reads the same in both languages therefore fails the
    // Chinese round unless it is exempted, as the format names are for buttons.
    auto checkTexts = [&formatNames](const QWidget& root, bool english) {
        const QString name = QString::fromLatin1(root.metaObject()->className());
        for (QLabel* l : root.findChildren<QLabel*>()) {
            // Empty texts belong to neither language and would fail the Chinese round.
            if (!l->text().isEmpty()) {
                EXPECT_EQ(nltest::hasHan(l->text()), !english) << name.toStdString() << ": " << l->text().toStdString();
            }
        }
        for (QAbstractButton* b : root.findChildren<QAbstractButton*>()) {
            if (!b->text().isEmpty() && !formatNames.contains(b->text())) {
                EXPECT_EQ(nltest::hasHan(b->text()), !english) << name.toStdString() << ": " << b->text().toStdString();
            }
            if (!b->toolTip().isEmpty()) {
                EXPECT_EQ(nltest::hasHan(b->toolTip()), !english) << b->toolTip().toStdString();
            }
        }
    };

    // Chinese comes twice, so that the way back from English is checked as well as the way there.
    for (bool english : {false, true, false}) {
        LanguageMgr::switchLanguage(english ? QStringLiteral("en_US") : QStringLiteral("zh_CN"),
                                    QStringLiteral("NaloScan"), langDir);
        // No event loop runs between the rounds, so language-change events still in the queue are
        // delivered here, before the texts are read. The null receiver means those of all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("zh");
        // The casts give the list one element type, since the two pages share only their base
        // class.
        for (EditPageBase* page : {static_cast<EditPageBase*>(&simplify), static_cast<EditPageBase*>(&smooth)}) {
            checkTexts(*page, english);
            EXPECT_EQ(page->helpBrowser()->source(),
                      QUrl::fromUserInput(NaloScanGlobal::tutorialPagePath(page->helpId())));
            // Comparing with tutorialPagePath alone would also pass if that path ignored the
            // language, so the language code itself must be in the address.
            EXPECT_TRUE(page->helpBrowser()->source().toString().contains(LanguageMgr::currentLanguage()));
            if (!shots.isEmpty()) {
                page->resize(320, 600);
                page->grab().save(QDir(shots).filePath(
                    QStringLiteral("%1_%2.png").arg(QString::fromLatin1(page->metaObject()->className()), lang)));
            }
        }
        // The dialog is made for one export, in the language of the moment.
        ExportTypeSelectionDialog dialog;
        // Built after the switch in each round, so this checks the texts chosen at construction,
        // not a retranslation.
        checkTexts(dialog, english);
        if (!shots.isEmpty()) {
            dialog.show();
            dialog.grab().save(QDir(shots).filePath(QStringLiteral("ExportTypeSelectionDialog_%1.png").arg(lang)));
        }
        // Checked in each round, so a value lost on either switch is caught in the round where it
        // happens.
        EXPECT_DOUBLE_EQ(simplify.ratioControl()->value(), 55);
        EXPECT_TRUE(simplify.geometricButton()->isChecked());
        EXPECT_DOUBLE_EQ(smooth.radiusControl()->value(), 6);
        EXPECT_DOUBLE_EQ(smooth.repeatControl()->value(), 21);
    }
}
