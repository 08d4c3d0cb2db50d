// The one-click processing page on a real scan sub-project (the document
// tests' fixture) opened through a project manager: what it shows, a whole
// run with its dialog, properties, files and save, a cancelled fusion, a
// failing last step, batch mode, and both languages.

#include "EditPageFixture.h"
#include "LogCapture.h"
#include "QuickTestWindow.h"
#include "ScanProjectFixture.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include "AlgoParameters.h"
#include "AppContext.h"
#include "CommonDialog.h"
#include "CommonProcessDialog.h"
#include "EditParamStore.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"
#include "NlSkin.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "QuickEditPage.h"
#include "QuickEditRules.h"
#include "ScanDocument.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QUndoStack>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Key under which the tests store pitch and meshing level. The page is expected to show what is
// stored here, so writing under another key would leave the checks comparing unrelated values.
const QString kCurrent = QStringLiteral("current");

// Records the page's signals from its construction on, so a test creates it after show() and
// before the click. Each connection names this object as its context and therefore ends when the
// recorder goes out of scope, although the page lives until TearDown.
struct QuickOutput : QObject
{
    explicit QuickOutput(QuickEditPage& page)
    {
        // Folds one outcome into one string so that a test can compare the whole list at once.
        // Success keeps just the text; a failure becomes title, text and button, as in
        // "fail:错误提示:贴图生成失败:确定".
        connect(&page, &EditPageBase::sigDisplayReuslt, this,
                [this](QString title, QString text, QString, QString button, bool success) {
                    // The three-string arg() fills its places in a single pass, so a percent sign
                    // inside a title or text cannot be mistaken for a place marker.
                    results << (success ? QStringLiteral("ok:") + text
                                        : QStringLiteral("fail:%1:%2:%3").arg(title, text, button));
                });
        connect(&page, &QuickEditPage::sigShowButtomToast, this, [this](QString text) { toasts << text; });
        connect(&page, &QuickEditPage::sigKeyTip, this, [this](QString tip) { tips << tip; });
        connect(&page, &QuickEditPage::sigShowQuickExportGuide, this, [this] { ++guides; });
        connect(&page, &EditPageBase::sigExitBatchProcess, this, [this] { ++batchExits; });
    }
    QStringList results;
    QStringList toasts;
    QStringList tips;
    int guides = 0;
    int batchExits = 0;
};

// While action runs: every text the progress dialog's labels show, and once
// ready() holds, a press on its cancel button (when asked) and a picture.
struct DialogWatch
{
    // A set, because the polling reads the same label many times over. The order and the number of
    // appearances are lost, so tests can ask only whether a text was seen.
    QSet<QString> texts;
    // Set at the first press, so later ticks do not click again, and read by the test to learn
    // whether the cancel really took place.
    bool pressed = false;
    // Takes the result of save(), so a picture that could not be written is tried again at the
    // next tick.
    bool shot = false;
};

// The action has to process events itself, as a run with a progress dialog does, because the
// polling timer fires only then. The references captured by the timer's lambda stay valid since
// the timer is a local that ends with this call.
void watchDialog(QWidget& page, DialogWatch& watch, const std::function<bool()>& ready, bool cancel,
                 const QString& shotFile, const std::function<void()>& action)
{
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Looked up anew at each tick: the dialog does not exist before the run shows it and may
        // be gone at the next tick. It has to be a descendant of the page to be found.
        auto* dialog = page.findChild<CommonProcessDialog*>();
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // Texts are gathered before ready() is asked, so those of steps that pass before the
        // awaited moment are recorded too.
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                watch.texts.insert(label->text());
            }
        }
        // Called at each tick that finds the dialog visible, so the callback may keep state
        // between calls, as the cancel test does with its clock.
        if (!ready()) {
            return;
        }
        // The picture is taken before the cancel press, while the dialog still stands in the
        // awaited state.
        if (!shotFile.isEmpty() && !watch.shot) {
            watch.shot = dialog->grab().save(shotFile);
        }
        if (cancel && !watch.pressed) {
            auto* button = dialog->findChild<NlDefaultButton*>();
            // A failed ASSERT returns from this lambda alone, not from the test. The pressed flag
            // then stays false, which the test has to check for itself.
            ASSERT_NE(button, nullptr);
            // Marked before the click because the click's handlers may process events and bring
            // this timer round again.
            watch.pressed = true;
            button->click();
        }
    });
    watcher.start(10);
    action();
    watcher.stop();
}

// Answers the question a run asks before it replaces the model's data:
// confirm or cancel, keeping what the question said and, when a file is
// named, a picture of it.
struct OverwriteAnswer
{
    // The question is modal, so the code that clicked the button waits inside its event loop. This
    // timer fires in that loop and gives the answer; without it the run would hang. The lambda
    // holds this, so the object has to stay where it was built.
    OverwriteAnswer()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Other modal dialogs are left alone: the type and the object name must both match.
            // With no modal widget the cast gets null and yields null.
            auto* dialog = qobject_cast<CommonDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialog->objectName() != QStringLiteral("quickEditOverwriteDialog")) {
                return;
            }
            // Read before the click, since the dialog may close or be destroyed by it. Each
            // answered question adds one entry, so the list's size counts the questions.
            asked << nltest::widgetTexts(*dialog).join('|');
            if (!shot.isEmpty()) {
                dialog->grab().save(shot);
                // Cleared after one picture, so a later question does not overwrite the file
                // unless a test names one again.
                shot.clear();
            }
            // The branches find different button classes, so both are cast to their common base to
            // give the conditional one type. A missing button stays null and is caught below.
            auto* button = confirm ? static_cast<QPushButton*>(dialog->findChild<NlDefaultButton*>())
                                   : static_cast<QPushButton*>(dialog->findChild<NlNormalButton*>());
            ASSERT_NE(button, nullptr);
            button->click();
        });
        timer.start();
    }
    QTimer timer;
    bool confirm = true;
    QString shot;
    QStringList asked;
};

// Puts the process-wide settings a run depends on into a known state and tears them down again.
// The document and the page are made on demand, so a test can change settings or open a scan with
// special properties before the page exists.
class QuickEditPageTest : public edittest::EditPageTest
{
protected:
    // The settings are static and outlive a test, so they are reset before the base fixture
    // starts. The invalid QVariant stands for no stored fusion mode, which one batch case relies
    // on.
    void SetUp() override
    {
        NaloScanConfig::setFuseSpacing(kCurrent, 0.5);
        NaloScanConfig::setMeshingLevel(kCurrent, 5.0);
        NaloDocument::setProcessingMode(0);
        EditParamStore::setValue(EditParamStore::kFusionType, QVariant());
        EditPageTest::SetUp();
        appctx::setMainWindow(&m_window, [](int) { return nullptr; });
        // Cleared last, because the tests search the log for messages of their own run and a line
        // from the setup or an earlier test would satisfy them wrongly.
        nltest::LogCapture::instance().clear();
    }

    // Undoes the setup from the top down: the page goes first, while the window and the document
    // it uses still exist, then the window is unregistered. The processing mode is reset because a
    // test may have left it at 2.
    void TearDown() override
    {
        m_page.reset();
        appctx::clearMainWindow(&m_window);
        NaloDocument::setProcessingMode(0);
        EditPageTest::TearDown();
    }

    // Returns null when the scan cannot be opened, so callers assert on it before going on. The
    // tests here build the page after this call, which means the page must then find the open
    // document without having heard the signal.
    ScanDocument* openScan(const Properties& before = {}, const Properties& after = {})
    {
        ScanDocument* document = EditPageTest::open(m_work, &m_node, before, after);
        if (document != nullptr) {
            emit m_work.sigCurrentNodeChanged(m_node);
        }
        return document;
    }

    // Builds the page at its first use and returns the same one afterwards, so whatever a test
    // sets before its first call is in place when the page is constructed.
    QuickEditPage& page()
    {
        if (!m_page) {
            m_page = std::make_unique<QuickEditPage>(nullptr, nullptr);
            // The factory copies the shared pointer, so page and test look at one log object. A
            // test has to reset the log by assigning to *m_batch; giving m_batch a new object
            // would leave the page writing to the old one.
            m_page->setBatchProcessorFactory(
                [log = m_batch](QWidget*) { return std::make_unique<edittest::RecordingBatch>(log); });
            m_page->resize(320, 700);
        }
        return *m_page;
    }

    // Reads the open node in memory, whether or not it was saved. It needs m_node, so openScan()
    // must have succeeded first.
    std::string prop(int id) const
    {
        std::string value;
        m_node->getProperty(id, value);
        return value;
    }

    // Opens the project a second time from its root file, so the value comes from disk and not
    // from the open node. It reads the first sub-project, and a failed opening returns a marker
    // text that shows up in the failed comparison.
    std::string savedProp(int id) const
    {
        std::shared_ptr<nl::NaloProject> reopened;
        if (nl::NaloProject::open(m_rootFile, reopened) != 0 || reopened->children().empty()) {
            return "<not opened>";
        }
        std::string value;
        reopened->children().front()->getProperty(id, value);
        return value;
    }

    // The sub-project's files and when they were written.
    QMap<QString, QDateTime> files() const
    {
        // Keyed by bare file name, and subfolders are not entered. Comparing two such maps shows
        // what a run wrote.
        QMap<QString, QDateTime> out;
        for (const QFileInfo& info : QDir(m_folder).entryInfoList(QDir::Files)) {
            out.insert(info.fileName(), info.lastModified());
        }
        return out;
    }

    // Empty unless the environment variable names a folder, and callers take an empty path to mean
    // no picture. An ordinary test run thus writes none.
    static QString shotFile(const QString& name)
    {
        const QString dir = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
        return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name;
    }

    QuickTestWindow m_window;
    // Its timer starts with the fixture, so each test has an answer ready and confirms the
    // overwrite unless it sets confirm to false.
    OverwriteAnswer m_answer;
    std::shared_ptr<nl::ProjectNode> m_node;
    std::shared_ptr<edittest::BatchLog> m_batch = std::make_shared<edittest::BatchLog>();
    // Declared last and so destroyed first among the members, though TearDown() normally has
    // released it by then.
    std::unique_ptr<QuickEditPage> m_page;
};

} // namespace

TEST_F(QuickEditPageTest, WithoutDocumentNothingRuns)
{
    page().show();
    QuickOutput output(page());
    EXPECT_FALSE(page().quickApplyButton()->isEnabled());
    EXPECT_FALSE(page().steps().any());
    EXPECT_EQ(page().meshingValueLabel()->text(), QStringLiteral("默认"));
    EXPECT_TRUE(page().fusionValueLabel()->text().isEmpty());
    EXPECT_FALSE(page().edgeLengthRow()->isVisible());
    EXPECT_EQ(page().textureLabel()->text(), QStringLiteral("贴 图: --"));
    // Called directly because the button is disabled, and click() on a disabled button does
    // nothing. This reaches the slot's own check for a missing document.
    page().slotQuickEdit();
    // Delivers anything the slot may have queued, so the checks that nothing was signalled do not
    // pass merely because they came too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(nltest::LogCapture::instance().contains("The document is null when quick edit."));
    EXPECT_TRUE(output.results.isEmpty());
    EXPECT_EQ(output.guides, 0);
    EXPECT_TRUE(page().findChildren<CommonProcessDialog*>().isEmpty());
}

// Each row changes the serial, the pitch and the level, then sends the node signal so that the
// visible page reads them again. The labels are checked along with the numbers behind them.
TEST_F(QuickEditPageTest, ParametersComeFromConfigurationDeviceAndDocument)
{
    ScanDocument* document = openScan();
    ASSERT_NE(document, nullptr);
    double recommended = 0.0;
    double maxLevel = 0.0;
    // The recommended level is the expected value for the row whose configured level is below 1;
    // the rows with 1.0 and above expect their own.
    document->meshingLevel(recommended, maxLevel);
    page().show();

    struct Case
    {
        const char* name;
        const char* serial;  // the scanning device
        double spacing;      // configured pitch
        double level;        // configured level
        double pitch;        // shown pitch
        double shownLevel;   // < 0: the document's own level
    };
    // With a floor of 0.2, a configured 0.05 is shown as "0.20 (mm)", while 0.7 stays. The last
    // row has no floor, so 0.05 stays, and its level 0.5 gives way to the document's
    // recommendation.
    const Case cases[] = {
        {"fixture scanner (model 15), floor 0.1", scanfixture::kSerial, 0.05, 6.0, 0.1, 6.0},
        {"model 8 raises 0.05 to 0.2", "TST20240100012A51", 0.05, 1.0, 0.2, 1.0},
        {"a pitch above the floor stays", "TST20240100012A51", 0.7, 5.0, 0.7, 5.0},
        {"unknown device: no floor", "TST2024010001ZZZ1", 0.05, 0.5, 0.05, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_node->setProperty(nl::PropertyId::ScannerSn, c.serial);
        NaloScanConfig::setFuseSpacing(kCurrent, c.spacing);
        NaloScanConfig::setMeshingLevel(kCurrent, c.level);
        emit m_work.sigCurrentNodeChanged(m_node);
        const double level = c.shownLevel < 0 ? recommended : c.shownLevel;
        EXPECT_TRUE(page().steps().fusion);
        EXPECT_TRUE(page().steps().meshing);
        EXPECT_TRUE(page().steps().texture);
        EXPECT_TRUE(page().quickApplyButton()->isEnabled());
        EXPECT_NEAR(page().dotPitch(), c.pitch, 1e-9);
        EXPECT_NEAR(page().meshLevel(), level, 1e-9);
        EXPECT_EQ(page().fusionValueLabel()->text(), QString::number(c.pitch, 'f', 2) + QStringLiteral(" (mm)"));
        EXPECT_EQ(page().meshingValueLabel()->text(), QString::number(level, 'f', 2));
        double edge = 0.0;
        // The expected edge length is computed by the document from the level just found, so the
        // row in the page must follow the effective level and not the configured one.
        document->meshingPitchForLevel(level, edge);
        EXPECT_TRUE(page().edgeLengthRow()->isVisible());
        EXPECT_EQ(page().edgeLengthValueLabel()->text(), QString::number(edge, 'f', 2));
    }

    // The texture source follows the texture page's choice.
    EXPECT_EQ(page().textureLabel()->text(), QStringLiteral("贴 图: 彩色照片"));
    NaloDocument::setProcessingMode(2);
    // Setting the mode alone does not tell the page; the signal makes it read the static value
    // again.
    emit m_work.sigCurrentNodeChanged(m_node);
    EXPECT_EQ(page().textureLabel()->text(), QStringLiteral("贴 图: 网格顶点色"));

    // Without colour there is nothing to texture.
    m_node->setProperty(nl::PropertyId::ColorType, "0");
    emit m_work.sigCurrentNodeChanged(m_node);
    EXPECT_FALSE(page().steps().texture);
    EXPECT_EQ(page().textureLabel()->text(), QStringLiteral("贴 图: --"));
}

TEST_F(QuickEditPageTest, OneClickMakesEveryStepAndSaves)
{
    ScanDocument* document = openScan();
    ASSERT_NE(document, nullptr);
    // Fine fusion stored with a pitch below the device's limit: a tip first.
    EditParamStore::setValue(EditParamStore::kFusionType, 2);
    NaloScanConfig::setFuseSpacing(kCurrent, 0.19);
    NaloScanConfig::setMeshingLevel(kCurrent, 5.0);
    // These two old values differ from the ones expected after the run ("2" and "1"), so the later
    // checks prove that the run wrote them.
    m_node->setProperty(nl::PropertyId::FuseType, "1");
    m_node->setProperty(nl::PropertyId::CanFuseOptimize, "0");
    page().show();
    // The fixture scanner's floor is 0.1, so 0.19 passes unchanged, yet it still lies below the
    // limit the document checks next. That gap is what brings up the tip.
    ASSERT_NEAR(page().dotPitch(), 0.19, 1e-9);
    ASSERT_TRUE(document->isPointPitchBelowDeviceLimit(0.19));
    QuickOutput output(page());
    // Holding the old objects keeps them alive, so a new cloud or mesh cannot land at the same
    // address and the pointer comparison after the run is meaningful.
    const std::shared_ptr<DIZ::PointCloud> cloud = document->pointCloud();
    const std::shared_ptr<DIZ::TriMesh> mesh = document->triMesh();
    const QMap<QString, QDateTime> before = files();
    QThread::msleep(1100); // file times have whole seconds on some systems

    DialogWatch watch;
    const QString shot = shotFile(QStringLiteral("quickedit_dialog_zh.png"));
    // Ready once the meshing step has logged its level, so the picture shows a run past fusion.
    // Nothing is cancelled, and the click comes back after the run has gone through.
    watchDialog(page(), watch,
                [] { return nltest::LogCapture::instance().contains("quick edit mesh level is: "); }, false, shot,
                [this] { page().quickApplyButton()->click(); });
    QCoreApplication::processEvents();

    EXPECT_TRUE(output.results.isEmpty()) << output.results.join('|').toStdString();
    EXPECT_TRUE(m_window.results.isEmpty());
    // The exact list checks the order too: fusion, meshing, texture, with one toast for each.
    EXPECT_EQ(output.toasts, (QStringList{QStringLiteral("点云融合成功"), QStringLiteral("构网成功"),
                                          QStringLiteral("贴图生成成功")}));
    ASSERT_EQ(output.tips.size(), 1);
    EXPECT_TRUE(output.tips[0].startsWith(QStringLiteral("当前设置点距过小")));
    // The scan's cloud and mesh were replaced after the user agreed.
    ASSERT_EQ(m_answer.asked.size(), 1);
    EXPECT_TRUE(m_answer.asked[0].contains(QStringLiteral("点击“确定”将覆盖已编辑模型，覆盖后不可撤销")));
    EXPECT_EQ(output.guides, 1);
    EXPECT_NE(document->pointCloud(), cloud);
    EXPECT_NE(document->triMesh(), mesh);
    EXPECT_TRUE(page().findChildren<CommonProcessDialog*>().isEmpty());

    // The dialog named each step with its parameters and the time left.
    EXPECT_TRUE(watch.texts.contains(quickedit::fusionDialogText(0.19)));
    const QString texture = quickedit::textureDialogText(QStringLiteral("彩色照片"));
    EXPECT_TRUE(watch.texts.contains(texture));
    bool meshing = false;
    bool remaining = false;
    // Meshing and remaining time are matched by their beginnings, because the edge length and the
    // time that follow depend on the data and the machine.
    for (const QString& text : watch.texts) {
        meshing = meshing || text.startsWith(QStringLiteral("正在处理: 构网\r\n参数: 5\r\n(网格边长: "));
        remaining = remaining || text.startsWith(QStringLiteral("预估剩余时间"));
    }
    EXPECT_TRUE(meshing);
    EXPECT_TRUE(remaining);

    // Properties and files of every step, saved.
    for (const auto& read : {std::function<std::string(int)>([this](int id) { return prop(id); }),
                             std::function<std::string(int)>([this](int id) { return savedProp(id); })}) {
        // The five checks run twice, first on the open node and then on the project opened again
        // from disk. A value that was set but not saved fails in the second round.
        EXPECT_EQ(read(nl::PropertyId::ScanStep), "4");
        EXPECT_EQ(read(nl::PropertyId::PointPitch), "0.190000");
        EXPECT_EQ(read(nl::PropertyId::FuseType), "2");
        EXPECT_EQ(read(nl::PropertyId::ClipMarkerRatio), "0.000000");
        EXPECT_EQ(read(nl::PropertyId::CanFuseOptimize), "1");
    }
    const QMap<QString, QDateTime> after = files();
    for (const char* name : {"fuse.ply", "fuse_mesh_tex.ply"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(after.contains(QString::fromLatin1(name)));
        // A file that was missing before has no entry in the first map, and value() then gives an
        // invalid time, which counts as older.
        EXPECT_GT(after.value(QString::fromLatin1(name)), before.value(QString::fromLatin1(name)));
    }
    EXPECT_TRUE(after.contains(QStringLiteral("fuse_mesh_tex.jpg")));
    // No fixed name is assumed for the untextured mesh. Any .ply other than the cloud and the
    // textured mesh counts if it is newer than before.
    int newerMeshes = 0;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (it.key().endsWith(QStringLiteral(".ply")) && it.key() != QStringLiteral("fuse.ply")
            && !it.key().startsWith(QStringLiteral("fuse_mesh_tex")) && it.value() > before.value(it.key())) {
            ++newerMeshes;
        }
    }
    EXPECT_GE(newerMeshes, 1) << "no mesh file was written";
    EXPECT_FALSE(document->isModified());
}

// The refusal is repeated in the second language on the same document, so that round also shows
// that the first left the model and its undo step untouched.
TEST_F(QuickEditPageTest, DecliningTheOverwriteKeepsTheEditedModelAndItsUndo)
{
    ScanDocument* document = openScan();
    ASSERT_NE(document, nullptr);
    // A hand edit of the mesh, undoable.
    ASSERT_EQ(document->deleteTriMeshIndexes({0, 1, 2}, true), nl::SUCCESS);
    ASSERT_TRUE(document->meshUndoStack()->canUndo());
    page().show();
    QuickOutput output(page());
    const std::shared_ptr<DIZ::PointCloud> cloud = document->pointCloud();
    const std::shared_ptr<DIZ::TriMesh> mesh = document->triMesh();
    // The raw bytes are kept, so any changed property in the file shows, not just those a test
    // thinks of reading.
    const QByteArray saved = nltest::readAll(m_folder + QStringLiteral("/property.nlproj"));
    m_answer.confirm = false;
    // The name "x" is a mere probe: a path that is not empty means pictures are wanted, and the
    // style sheet is applied just for them.
    if (!shotFile(QStringLiteral("x")).isEmpty()) {
        NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp)); // the pictures as users see them
    }

    const struct
    {
        bool english;
        const char* shot;
    } languages[] = {{false, "quickedit_overwrite_zh.png"}, {true, "quickedit_overwrite_en.png"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.shot);
        ASSERT_TRUE(nltest::useEnglish(language.english));
        // Language change events are posted, not delivered at once. Flushing them here gives the
        // page its new texts before the question is raised.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        // Emptied for each language, so the size check below counts this round's question alone.
        m_answer.asked.clear();
        m_answer.shot = shotFile(QString::fromLatin1(language.shot));
        page().quickApplyButton()->click();
        QCoreApplication::processEvents();

        ASSERT_EQ(m_answer.asked.size(), 1);
        const QString question = m_answer.asked[0];
        EXPECT_EQ(nltest::hasHan(question), !language.english) << question.toStdString();
        // Nothing ran: no progress dialog, the same objects, the edit still
        // undoable, nothing written.
        EXPECT_FALSE(nltest::LogCapture::instance().contains("[post process] one-click edit begin"));
        EXPECT_TRUE(page().findChildren<CommonProcessDialog*>().isEmpty());
        EXPECT_EQ(document->pointCloud(), cloud);
        EXPECT_EQ(document->triMesh(), mesh);
        EXPECT_TRUE(document->meshUndoStack()->canUndo());
        EXPECT_EQ(nltest::readAll(m_folder + QStringLiteral("/property.nlproj")), saved);
        EXPECT_TRUE(output.results.isEmpty());
    }
    // The list still holds the last round, which was the English one.
    EXPECT_TRUE(m_answer.asked[0].contains(QStringLiteral("This cannot be undone")));
    // The language belongs to the whole process, so Chinese is restored for the tests that follow.
    ASSERT_TRUE(nltest::useEnglish(false));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

TEST_F(QuickEditPageTest, CancelDuringFusionSavesNothingAndShowsNoError)
{
    ScanDocument* document = openScan();
    ASSERT_NE(document, nullptr);
    // A finished fusion would store 2 here, as the failing-last-step test shows. The odd 7
    // therefore survives only if the cancelled run left the property alone.
    m_node->setProperty(nl::PropertyId::FuseType, "7");
    page().show();
    QuickOutput output(page());
    const std::shared_ptr<DIZ::PointCloud> cloud = document->pointCloud();
    const std::shared_ptr<DIZ::TriMesh> mesh = document->triMesh();
    const QByteArray saved = nltest::readAll(m_folder + QStringLiteral("/property.nlproj"));
    // Guards the comparison at the end, where two empty arrays would be equal and prove nothing.
    ASSERT_FALSE(saved.isEmpty());

    QElapsedTimer sinceEntry;
    DialogWatch watch;
    watchDialog(page(), watch,
                [&sinceEntry] {
                    // The first tick that finds the entry message starts the clock, and the press
                    // follows at least 100 ms later. Seen at 40 ms, for example, the cancel comes
                    // at about 140 ms, when the algorithm is at work and not still being prepared.
                    if (!sinceEntry.isValid()
                        && nltest::LogCapture::instance().contains("generatePointCloud Algorithm entry")) {
                        sinceEntry.start();
                    }
                    return sinceEntry.isValid() && sinceEntry.elapsed() >= 100;
                },
                true, QString(), [this] { page().quickApplyButton()->click(); });
    QCoreApplication::processEvents();

    // If the fusion ended before the press was due, nothing was cancelled and the checks below
    // would have no meaning, so the test stops here.
    ASSERT_TRUE(watch.pressed);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("abort fuse point cloud,"));
    EXPECT_TRUE(output.results.isEmpty()) << output.results.join('|').toStdString();
    EXPECT_TRUE(output.toasts.isEmpty());
    // The export guide is signalled once after a cancelled run as well.
    EXPECT_EQ(output.guides, 1);
    // No later step started.
    EXPECT_FALSE(nltest::LogCapture::instance().contains("quick edit mesh level is: "));
    EXPECT_FALSE(nltest::LogCapture::instance().contains("[post process] scan texture begin"));
    EXPECT_EQ(document->pointCloud(), cloud);
    EXPECT_EQ(document->triMesh(), mesh);
    EXPECT_EQ(prop(nl::PropertyId::FuseType), "7");
    EXPECT_EQ(nltest::readAll(m_folder + QStringLiteral("/property.nlproj")), saved);
    EXPECT_TRUE(page().findChildren<CommonProcessDialog*>().isEmpty());
}

TEST_F(QuickEditPageTest, FailingLastStepKeepsWhatSucceededAndNamesIt)
{
    // A colour flag the page takes for colour but the texture refuses.
    ScanDocument* document = openScan({}, {{nl::PropertyId::ColorType, "2"}});
    ASSERT_NE(document, nullptr);
    m_node->setProperty(nl::PropertyId::FuseType, "1");
    // Differs from the 0.5 of the setup, so the "0.600000" found on disk later must come from this
    // run.
    NaloScanConfig::setFuseSpacing(kCurrent, 0.6);
    page().show();
    // The page must offer the texture step here; were it left out, there would be no failure to
    // observe.
    ASSERT_TRUE(page().steps().texture);
    QuickOutput output(page());
    const std::shared_ptr<DIZ::TriMesh> mesh = document->triMesh();

    page().quickApplyButton()->click();
    QCoreApplication::processEvents();

    EXPECT_EQ(output.toasts, (QStringList{QStringLiteral("点云融合成功"), QStringLiteral("构网成功")}));
    // One failure is reported twice, through the page's signal and to the main window. The
    // window's entry has no button part.
    EXPECT_EQ(output.results, QStringList{QStringLiteral("fail:错误提示:贴图生成失败:确定")});
    EXPECT_EQ(m_window.results, QStringList{QStringLiteral("fail:错误提示:贴图生成失败")});
    EXPECT_NE(document->triMesh(), mesh);
    // Fusion and meshing are on disk.
    EXPECT_EQ(savedProp(nl::PropertyId::FuseType), "2");
    EXPECT_EQ(savedProp(nl::PropertyId::PointPitch), "0.600000");
    // The failed step leaves no unsaved state behind: the successful steps have been saved
    // already.
    EXPECT_FALSE(document->isModified());
}

TEST_F(QuickEditPageTest, BatchModeHandsTheRunToTheBatch)
{
    ScanDocument* document = openScan();
    ASSERT_NE(document, nullptr);
    NaloScanConfig::setFuseSpacing(kCurrent, 0.8);
    NaloScanConfig::setMeshingLevel(kCurrent, 4.5);
    page().show();
    QuickOutput output(page());
    // The expected extraction values are read from the configuration, so the test does not depend
    // on particular numbers there.
    const AlgoParameters algo = NaloScanConfig::readAlgoParameters();
    const std::shared_ptr<DIZ::PointCloud> cloud = document->pointCloud();
    // Switches the page to batch mode for the rest of this test; from here on a click goes to the
    // batch object.
    emit m_window.sigModelTableModeChanged(1);

    struct Case
    {
        const char* name;
        QVariant stored;
        bool accept;
        int fuseType;
    };
    const Case cases[] = {
        {"no fusion mode stored", QVariant(), true, 2},
        {"standard stored, refused", QVariant(1), false, 1},
        {"fine stored", QVariant(2), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *m_batch = edittest::BatchLog();
        // Set after the log was reset, because the reset would overwrite it.
        m_batch->accept = c.accept;
        EditParamStore::setValue(EditParamStore::kFusionType, c.stored);
        // The recorder spans all rows, so each row compares with the count before it: 0 to 1, then
        // 1 to 1 for the refused batch, then 1 to 2.
        const int exits = output.batchExits;
        page().quickApplyButton()->click();
        QCoreApplication::processEvents();

        EXPECT_EQ(m_batch->prepares, 1);
        EXPECT_EQ(m_batch->type, 0);
        EXPECT_EQ(m_batch->params.fuseType, c.fuseType);
        EXPECT_NEAR(m_batch->params.dotPitch, 0.8, 1e-9);
        EXPECT_NEAR(m_batch->params.meshLevel, 4.5, 1e-9);
        EXPECT_EQ(m_batch->params.clipMarkRadius, 0.0f);
        EXPECT_FLOAT_EQ(m_batch->params.credibleRatio, algo.extractCredibleRatio);
        EXPECT_EQ(m_batch->params.extractPointFrameCount, algo.extractPointFrameCount);
        EXPECT_FLOAT_EQ(m_batch->params.extractIsolation, algo.extractIsolation);
        // A refused batch is still prepared once with full parameters, but it is not run and batch
        // mode is not left.
        EXPECT_EQ(m_batch->runs, c.accept ? 1 : 0);
        EXPECT_EQ(output.batchExits, exits + (c.accept ? 1 : 0));
    }
    EXPECT_TRUE(output.results.isEmpty());
    EXPECT_EQ(output.guides, 0);
    EXPECT_EQ(document->pointCloud(), cloud);

    // Batch mode needs no open model.
    m_work.closeProject();
    *m_batch = edittest::BatchLog();
    // With the project closed, the same slot that otherwise logs a null document still prepares a
    // batch, so the batch check has to come before the document check.
    page().slotQuickEdit();
    EXPECT_EQ(m_batch->prepares, 1);
    EXPECT_EQ(m_batch->type, 0);
}

TEST_F(QuickEditPageTest, BothLanguages)
{
    ScanDocument* document = openScan();
    ASSERT_NE(document, nullptr);
    page().show();
    const QString zh = shotFile(QStringLiteral("quickedit_zh.png"));
    if (!zh.isEmpty()) {
        NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp));
        QCoreApplication::processEvents();
        page().grab().save(zh);
    }
    // Kept as the reference for the last check, which expects exactly these texts after the switch
    // to English and back.
    const QStringList chinese = nltest::widgetTexts(page());
    EXPECT_TRUE(chinese.join('\n').contains(QStringLiteral("一键处理")));

    ASSERT_TRUE(nltest::useEnglish(true));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    const QStringList english = nltest::widgetTexts(page());
    for (const QString& line : english) {
        EXPECT_FALSE(nltest::hasHan(line)) << line.toStdString();
    }
    // The dialog's texts and a step's result in English.
    EXPECT_FALSE(nltest::hasHan(quickedit::fusionDialogText(0.5)));
    // These texts do not belong to the page's widgets, so the scan above does not cover them. They
    // are built at the call and must follow the language now set.
    EXPECT_FALSE(nltest::hasHan(quickedit::meshingDialogText(5, 0.3)));
    EXPECT_FALSE(nltest::hasHan(quickedit::textureDialogText(QuickEditPage::textureSourceText())));
    for (int step : {quickedit::kFusionStep, quickedit::kMeshingStep, quickedit::kTextureStep}) {
        EXPECT_FALSE(nltest::hasHan(quickedit::successText(step)));
        EXPECT_FALSE(nltest::hasHan(quickedit::failureText(step)));
    }
    const QString en = shotFile(QStringLiteral("quickedit_en.png"));
    if (!en.isEmpty()) {
        QCoreApplication::processEvents();
        page().grab().save(en);
        // Built by hand, without a run, purely to get a picture of the English dialog.
        CommonProcessDialog dialog(0, QuickEditPage::tr("一键处理中…"), quickedit::fusionDialogText(0.5),
                                   QuickEditPage::tr("取消"), QString(), nullptr);
        dialog.setTipText(QuickEditPage::tr("预估剩余时间") + NaloUtil::remainingTimeText(95), true);
        dialog.show();
        QCoreApplication::processEvents();
        dialog.grab().save(shotFile(QStringLiteral("quickedit_dialog_en.png")));
    }
    ASSERT_TRUE(nltest::useEnglish(false));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    // Texts set once and not refreshed on a language change would still be in the wrong language
    // here.
    EXPECT_EQ(nltest::widgetTexts(page()), chinese);
}
