// The project panel's operations on whole models, on real projects: the
// questions before a deletion, undo of all edits on a real scan, the
// continue decision with simulated scanners, and the exports.
#include "AppContext.h"
#include "ModelOpsTestSupport.h"
#include "ModelSubProject.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloUtil.h"
#include "PanelTestSupport.h"
#include "PointCloud.h"
#include "ProjectNode.h"
#include "ProjectPanel.h"
#include "ProjectPropertyId.h"
#include "ScanProjectFixture.h"
#include "ScanSubProject.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>

#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace modelops_test {

using NodePtr = std::shared_ptr<nl::ProjectNode>;
using opstest::DialogAnswerer;

// Builds 20 points that all differ, because x grows by 0.5 with each index while y cycles through
// five values and z through three. Point 7, for example, is (3.5, 0.5, 0.125). Each call returns a
// cloud of its own, so models made from it share no data.
std::shared_ptr<DIZ::PointCloud> smallCloud()
{
    auto cloud = std::make_shared<DIZ::PointCloud>();
    cloud->Resize(20);
    for (int i = 0; i < 20; ++i) {
        cloud->SetPointCoord(i, DIZ::Vector3(i * 0.5, (i % 5) * 0.25, (i % 3) * 0.125));
    }
    return cloud;
}

// The folder accessor belongs to the concrete sub-project types, so the node is cast to each in
// turn. A null node or one of another type gives an empty string.
QString folderOf(const NodePtr& node)
{
    if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node)) {
        return QString::fromStdString(scan->directory());
    }
    if (auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(node)) {
        return QString::fromStdString(model->directory());
    }
    return QString();
}

// Sorted, so that a result can be compared with a literal list whatever order the file system
// returns. Subfolders are left out, and the expected lists in the tests must be written in sorted
// order too.
QStringList filesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    return names;
}

class ModelOpsTest : public ::testing::Test
{
protected:
    // Runs before each test and again inside the table tests, which call TearDown() and SetUp()
    // for each case. What is counted per case therefore starts afresh here, while m_dir, m_round
    // and m_manager live on through the whole test.
    void SetUp() override
    {
        registerManagers(nullptr);
        m_window = std::make_unique<paneltest::FakeMainWindow>();
        m_panel = std::make_unique<ProjectPanel>(nullptr);
        m_saves = 0;
        // m_manager outlives a TearDown()/SetUp() pair, and so would this connection. TearDown()
        // has to cut it, or one save would be counted twice in the second case, three times in the
        // third and so on.
        QObject::connect(&m_manager, &NaloProjectManager::sigSave, &m_manager, [this] { ++m_saves; });
        // The spy listens to this very panel, so it is made after the panel and again whenever the
        // panel is replaced.
        m_finished = std::make_unique<QSignalSpy>(m_panel.get(), &ProjectPanel::sigDeleteFinsh);
    }
    // Takes things down in the reverse order of SetUp(): the spy before the panel it watches, the
    // panel before the window, and only then the project. It must also leave nothing behind in the
    // process-wide settings, since the next case or test starts from them.
    void TearDown() override
    {
        m_finished.reset();
        m_panel.reset();
        m_window.reset();
        m_manager.closeProject();
        // A null receiver cuts every connection to sigSave, which includes the counting lambda of
        // SetUp().
        QObject::disconnect(&m_manager, &NaloProjectManager::sigSave, nullptr, nullptr);
        appctx::clearManagers();
        // The prompts installed by the export tests capture local variables by reference. Left in
        // place, such a prompt would outlive them.
        ProjectPanel::setSavePathPrompt({});
        NaloUtil::setLastExportDir(QString());
        // No event loop runs between two cases, so objects handed to deleteLater() would pile up.
        // This deletes them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Replaces the whole set of managers, so a call with nullptr also takes an earlier camera
    // manager away. The camera manager stays the caller's: it has to be unregistered before it is
    // destroyed.
    void registerManagers(CameraManager* camera)
    {
        appctx::Managers managers;
        managers.workProjects = &m_manager;
        managers.camera = camera;
        managers.projectMode = [] { return 1; };
        appctx::setManagers(managers);
    }

    // A project of empty scans and point-cloud models; each model in
    // sources lists the named scans as its merge sources. Saved and opened
    // again, so that every node is as read from disk.
    void makeProject(const QStringList& scans, const QStringList& models,
                     const std::map<QString, QStringList>& sources = {})
    {
        // The counter goes up before use, so each project gets a new folder under m_dir and never
        // meets the files of an earlier case.
        const QString folder = m_dir.path() + QStringLiteral("/proj%1").arg(++m_round);
        // A failing ASSERT leaves only this helper, not the test that called it. Tests that need a
        // node from the project therefore check the node itself afterwards.
        ASSERT_TRUE(m_manager.newProject(folder, QStringLiteral("proj")));
        // Scans are created before models, because a merge source is stored by guid and the caller
        // knows only names.
        std::map<QString, std::string> guids;
        for (const QString& name : scans) {
            auto scan = m_manager.createScanSubProject(name);
            ASSERT_TRUE(scan);
            guids[name] = scan->guid();
        }
        for (const QString& name : models) {
            auto model = m_manager.createModelSubProject(name, smallCloud());
            ASSERT_TRUE(model);
            // A model without an entry in sources keeps an empty source list, so none of the scans
            // counts as merged into it.
            const auto listed = sources.find(name);
            if (listed != sources.end()) {
                std::vector<std::string> nodes;
                std::vector<std::vector<double>> poses;
                for (const QString& scan : listed->second) {
                    nodes.push_back(guids[scan]);
                    // One pose of 16 numbers goes with each guid, keeping the two lists equally
                    // long. The tests do not look at the values, so zeros will do.
                    poses.push_back(std::vector<double>(16, 0.0));
                }
                ASSERT_EQ(model->setMergeSources(nodes, poses), 0);
            }
        }
        ASSERT_EQ(m_manager.saveProject(), NaloProjectManager::SaveOk);
        m_rootFile = m_manager.projectFilePath();
        m_manager.closeProject();
        ASSERT_TRUE(m_manager.openProject(m_rootFile));
        // Setting the project up may have counted saves of its own. From here on m_saves holds
        // only what the tested action causes.
        m_saves = 0;
    }

    // A copy of the real scan (step 4: cloud, mesh and textured mesh on
    // disk) opened through the manager, its document closed.
    NodePtr openScanCopy()
    {
        scanfixture::ScanProject scan;
        std::string why;
        const std::string folder = m_dir.pathStd() + "/scan" + std::to_string(++m_round);
        if (!scanfixture::makeScanProject(folder, scan, why)) {
            // ASSERT_* cannot be used in a function that returns a value, so a failure is recorded
            // by hand and null returned. Callers have to stop on null with ASSERT_TRUE.
            ADD_FAILURE() << why;
            return nullptr;
        }
        m_rootFile = QString::fromStdString(scan.rootFile);
        // Lets go of what the fixture holds before the manager opens the same files. The path has
        // to be copied out first, as the assignment clears it with the rest.
        scan = scanfixture::ScanProject();
        if (!m_manager.openProject(m_rootFile)) {
            ADD_FAILURE() << "cannot open " << m_rootFile.toStdString();
            return nullptr;
        }
        m_saves = 0;
        return node(scanfixture::kSubProjectName);
    }

    // Looks the node up afresh in the manager's list and returns the first one of that name, or
    // null. The tests rely on the null to see that a node is gone, as a pointer taken before the
    // deletion stays valid and would not tell.
    NodePtr node(const QString& name) const
    {
        for (const NodePtr& n : m_manager.nodeList()) {
            if (QString::fromStdString(n->name()) == name) {
                return n;
            }
        }
        return nullptr;
    }
    // Sorted like filesIn(), so that the order in the manager does not matter to the comparison.
    QStringList nodeNames() const
    {
        QStringList names = m_manager.nodeNames();
        names.sort();
        return names;
    }
    // Deletes the way the menu does, with the questions that belong to it.
    void deleteAct(const NodePtr& n) { m_panel->slotDeleteAct(QString::fromStdString(n->guid()), n); }

    // Declared before the manager and therefore destroyed after it, so the files are still there
    // while the manager goes.
    nltest::TempDir m_dir;
    // Numbers the folders made in one test. SetUp() leaves it alone on purpose: starting again at
    // 0 would lead a second case into the folder of the first.
    int m_round = 0;
    QString m_rootFile;
    NaloProjectManager m_manager;
    std::unique_ptr<paneltest::FakeMainWindow> m_window;
    std::unique_ptr<ProjectPanel> m_panel;
    std::unique_ptr<QSignalSpy> m_finished;
    // Times the manager emitted sigSave since SetUp() or since the project was last opened by a
    // helper.
    int m_saves = 0;
};

// ---- deletion

TEST_F(ModelOpsTest, ADeletionAsksOneQuestionAndTakesTheFolderOnlyWhenConfirmed)
{
    struct Case
    {
        const char* what;
        const char* name;
        // For a "dialog" 1 confirms, 2 cancels and 3 closes it; for a "box" it is the QMessageBox
        // button pressed.
        int answer;
        bool removed;
        const char* kind;     // the one question asked
        const char* question; // a part of its text
    };
    // S1 is a source of M and S2 is not. The merge warning takes the place of the plain question
    // instead of following it, so each case expects exactly one question. Closing the window
    // counts as a refusal for both kinds.
    const Case cases[] = {
        {"plain scan, confirmed", "S2", 1, true, "dialog", "无法恢复"},
        {"plain scan, cancelled", "S2", 2, false, "dialog", "无法恢复"},
        {"plain scan, dialog closed", "S2", 3, false, "dialog", "无法恢复"},
        {"model, confirmed", "M", 1, true, "dialog", "无法恢复"},
        {"merge source, delete anyway", "S1", QMessageBox::Ok, true, "box", "参与模型合并"},
        {"merge source, cancel", "S1", QMessageBox::Cancel, false, "box", "参与模型合并"},
        {"merge source, box closed", "S1", QMessageBox::Close, false, "box", "参与模型合并"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an untouched project and counters at zero. The first TearDown() undoes
        // the SetUp() that gtest ran, and the last SetUp() is undone by gtest's own TearDown(), so
        // the calls stay in pairs.
        TearDown();
        SetUp();
        makeProject({"S1", "S2"}, {"M"}, {{"M", {"S1"}}});
        const NodePtr target = node(c.name);
        ASSERT_TRUE(target);
        // Taken before the deletion, since afterwards the project no longer has a node to ask for
        // its folder.
        const QString folder = folderOf(target);
        ASSERT_TRUE(QFileInfo(folder).isDir());

        DialogAnswerer answerer;
        answerer.queue({c.answer});
        deleteAct(target);

        // An ASSERT rather than an EXPECT, because the lines below read entry 0.
        ASSERT_EQ(answerer.seen().size(), 1u) << answerer.texts().join("\n").toStdString();
        EXPECT_EQ(answerer.seen()[0].kind, QString(c.kind));
        EXPECT_TRUE(answerer.seen()[0].texts.contains(QString::fromUtf8(c.question)))
            << answerer.seen()[0].texts.toStdString();
        // Node, folder, save and signal must agree: a confirmed deletion changes all four, a
        // refused one none of them. One save per deletion is expected, not several.
        EXPECT_EQ(node(c.name) == nullptr, c.removed);
        EXPECT_EQ(QFileInfo::exists(folder), !c.removed);
        EXPECT_EQ(m_saves, c.removed ? 1 : 0);
        EXPECT_EQ(m_finished->count(), c.removed ? 1 : 0);
    }
}

TEST_F(ModelOpsTest, BatchDeletionAsksOnceThenWarnsEachMergeSource)
{
    struct Case
    {
        const char* what;
        std::initializer_list<int> answers;
        QStringList left;
        int questions;
        int saves;
    };
    // In the first case 1 accepts the batch question, then A is confirmed, B refused and C
    // confirmed: four questions, with B and M left. A refusal skips only its own scan. In the
    // second case 2 refuses the batch, so no merge warning follows and nothing is deleted.
    const Case cases[] = {
        {"second source refused", {1, QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Ok}, {"B", "M"}, 4, 1},
        {"batch question cancelled", {2}, {"A", "B", "C", "M"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        makeProject({"A", "B", "C"}, {"M"}, {{"M", {"A", "B", "C"}}});
        DialogAnswerer answerer;
        answerer.queue(c.answers);
        m_panel->slotDeleteModels({node("A"), node("B"), node("C")});

        EXPECT_EQ(static_cast<int>(answerer.seen().size()), c.questions) << answerer.texts().join("\n").toStdString();
        // The batch question has to state how many models are about to go, here three.
        EXPECT_TRUE(answerer.seen()[0].texts.contains(QStringLiteral("3")));
        EXPECT_EQ(nodeNames(), c.left);
        EXPECT_EQ(m_saves, c.saves);
        // The signal follows the save: once for the whole batch, although two scans were deleted,
        // and not at all after a refusal.
        EXPECT_EQ(m_finished->count(), c.saves);
    }
}

TEST_F(ModelOpsTest, ACraftedGuidNeverMakesTheDeletionLeaveTheDataFolder)
{
    // Lies beside the project folders and outside all of them, so its survival shows that the
    // deletion did not climb out of the project.
    const QString victim = m_dir.path() + QStringLiteral("/victim.txt");
    ASSERT_TRUE(nltest::writeAll(victim, "keep me"));
    const char* guids[] = {"../..", "..", "../../.."};
    for (const char* guid : guids) {
        // Both ways to a deletion are tried: deleteModel() called directly with its last argument
        // true, and the menu slot, which asks first.
        for (bool removeFolder : {false, true}) {
            SCOPED_TRACE(std::string(guid) + (removeFolder ? " folder removal on" : " from the menu"));
            TearDown();
            SetUp();
            makeProject({}, {"good", "bad"});
            // Read while the project is open and the guids are still the real ones. The good
            // model's folder is the neighbour that must survive.
            const QString goodFolder = folderOf(node("good"));
            const QByteArray badGuid = QByteArray::fromStdString(node("bad")->guid());
            // The project is closed before its file is edited, so that opening it again reads the
            // changed text and not the nodes in memory.
            m_manager.closeProject();
            QByteArray text = nltest::readAll(m_rootFile);
            // Replaces every place where the guid occurs in the root file, so the file stays
            // consistent in itself and the node can still be opened under its name.
            text.replace(badGuid, QByteArray(guid));
            ASSERT_TRUE(nltest::writeAll(m_rootFile, text));
            ASSERT_TRUE(m_manager.openProject(m_rootFile));
            const NodePtr bad = node("bad");
            ASSERT_TRUE(bad);

            DialogAnswerer answerer;
            if (removeFolder) {
                m_panel->deleteModel(QString(), bad, true);
            } else {
                deleteAct(bad);
            }
            // The entry must leave the project even though its guid names no folder of its own.
            // What must not go with it is checked next: the outside file, the root file and the
            // neighbour's folder.
            EXPECT_EQ(node("bad"), nullptr);
            EXPECT_TRUE(QFileInfo::exists(victim));
            EXPECT_TRUE(QFileInfo::exists(m_rootFile));
            EXPECT_TRUE(QFileInfo(goodFolder).isDir());
            EXPECT_EQ(m_finished->count(), 1);
        }
    }
}

// ---- undo of all edits

TEST_F(ModelOpsTest, UndoAllOnAClosedScanAtStageThreeLeavesOnlyTheFrames)
{
    struct Case
    {
        const char* what;
        int answer; // the dialog's right-hand button is "取消", the other "确定"
        bool reverted;
    };
    const Case cases[] = {{"confirmed", 2, true}, {"cancelled", 1, false}, {"closed", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const NodePtr scan = openScanCopy();
        ASSERT_TRUE(scan);
        auto sub = std::dynamic_pointer_cast<nl::ScanSubProject>(scan);
        // The copy comes with the files of step 4. Setting the step back to 3 leaves the textured
        // mesh on disk, so the test also shows that undo removes files beyond the recorded step.
        ASSERT_EQ(sub->setScanStep(3), 0);
        // Written to disk because the stored property file is read at the end; in the cancelled
        // cases it must still say 3.
        ASSERT_EQ(sub->save(), 0);
        const QString folder = folderOf(scan);
        const QString pose = folder + QStringLiteral("/cache/global_register_pose.pose");
        ASSERT_TRUE(nltest::writeAll(pose, "pose"));
        const QStringList models = {QString::fromStdString(sub->modelPath(2)),
                                    QString::fromStdString(sub->modelPath(3)),
                                    QString::fromStdString(sub->modelPath(4)), folder + "/fuse_mesh_tex.jpg"};
        // Checked beforehand, or a file that was never there would pass for one that undo removed.
        for (const QString& file : models) {
            ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        }
        // Counted after the pose file was added. With n other files in the cache this gives n + 1,
        // and a confirmed undo must leave n.
        const int cached = QDir(folder + "/cache").entryList(QDir::Files).size();

        DialogAnswerer answerer;
        answerer.queue({c.answer});
        QSignalSpy done(m_panel.get(), &ProjectPanel::sigRedoActFinsh);
        m_panel->slotRedoAct(QString::fromStdString(scan->guid()), scan);

        ASSERT_EQ(answerer.seen().size(), 1u);
        EXPECT_TRUE(answerer.seen()[0].texts.contains(QStringLiteral("撤销所有编辑")));
        EXPECT_EQ(done.count(), c.reverted ? 1 : 0);
        for (const QString& file : models) {
            EXPECT_EQ(QFileInfo::exists(file), !c.reverted) << file.toStdString();
        }
        EXPECT_EQ(QFileInfo::exists(pose), !c.reverted);
        // The step drops straight to 1, in the node and in the stored file alike, not just by one.
        EXPECT_EQ(sub->scanStep(), c.reverted ? 1 : 3);
        const QByteArray stored = nltest::readAll(folder + "/property.nlproj");
        EXPECT_TRUE(stored.contains(c.reverted ? "\"scan_step\": 1" : "\"scan_step\": 3")) << stored.toStdString();
        // The frames stay (the pose file went if asked).
        EXPECT_EQ(QDir(folder + "/cache").entryList(QDir::Files).size(), cached - (c.reverted ? 1 : 0));
    }
}

// ---- continuing a scan

TEST_F(ModelOpsTest, ContinueNeedsTheScannerAndItsCalibration)
{
    // All cases share this one scan and panel, without a new SetUp() in between. Each case
    // therefore sets everything the decision depends on: scanner, announced serial, parameter
    // folders and both properties.
    const NodePtr scan = openScanCopy();
    ASSERT_TRUE(scan);
    ASSERT_TRUE(m_manager.loadDocument(scan));
    const QString folder = folderOf(scan);
    const QString companion = QStringLiteral("TST20240100061M11");

    // The calibration of the default scanner, as its camera files give it.
    QByteArray calibration;
    {
        // The scanner lives only in this block and is gone before the table connects its own. Its
        // calibration is kept outside, as the bytes that the cases copy into the scan's folder.
        opstest::ConnectedScanner first(opstest::kScannerSerial);
        ASSERT_TRUE(first.connected);
        // The camera manager writes the camera files after the connection.
        ASSERT_TRUE(nltest::waitUntil([&] { return !(calibration = first.calibration()).isEmpty(); }, 10000));
    }

    struct Case
    {
        const char* what;
        const char* scanner; // connected serial, "" for a camera manager without scanner
        const char* paramIndex;
        QStringList copies; // parameter folders holding the scanner's Pl.bin
        QString recordedSerial;
        QString announcedSerial; // as the connect signal gives it ("" keeps the scanner's)
        bool allowed;
        const char* notice; // part of the text shown, "" for none
    };
    const char* const a = opstest::kScannerSerial; // the scanner that recorded the scan
    const char* const b = opstest::kSecondSerial;  // another scanner, another calibration
    const char* const missing = "扫描仪未连接";
    const char* const refused = "无法进行继续扫描";
    // With index 3 a match in param2 is enough, so param, param1 and param2 are searched; with 1
    // only param counts, and 0 is treated like 1. Without a scanner even a matching copy does not
    // help. Equal serials do without a copy only for the companion serial; for the ordinary one
    // the calibration decides, which is why scanner b is refused.
    const Case cases[] = {
        {"no scanner, scan without calibration copies", "", "1", {}, a, "", false, missing},
        {"no scanner, matching copy", "", "1", {"param"}, a, "", false, missing},
        {"copy only in the third folder", a, "3", {"param2"}, a, "", true, ""},
        {"copy in the first folder", a, "1", {"param"}, a, "", true, ""},
        {"count 1 compares param only", a, "1", {"param1"}, a, "", false, refused},
        {"count 0 compares param only", a, "0", {"param"}, a, "", true, ""},
        {"no copies at all", a, "1", {}, a, "", false, refused},
        {"companion series, same serial", a, "1", {}, companion, companion, true, ""},
        {"other series, same serial", a, "1", {}, a, "", false, refused},
        {"another scanner's calibration", b, "1", {"param"}, a, "", false, refused},
    };
    // Kept from one case to the next, since connecting takes time. The table is grouped by
    // scanner, so three connections serve all ten cases; a new case is best put beside those with
    // the same scanner.
    std::unique_ptr<opstest::ConnectedScanner> connected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!connected || connected->serial != c.scanner) {
            // The old camera manager is unregistered before it is destroyed, so the registered
            // managers never point to a dead one. The new one is registered only once its
            // connection is as expected.
            registerManagers(nullptr);
            connected.reset();
            connected = std::make_unique<opstest::ConnectedScanner>(c.scanner);
            ASSERT_EQ(connected->connected, *c.scanner != 0);
            registerManagers(connected->manager.get());
        }
        // The signal is played by calling the slot, which lets a case announce another serial than
        // the connected scanner has.
        m_panel->slotScannerConnected(QString(), c.announcedSerial.isEmpty() ? QString(c.scanner) : c.announcedSerial,
                                      ConnectModeUsb, QString(), QString());
        // Clears param, param1, param2 and the like, whether they came with the real scan or from
        // the case before. A leftover copy could allow a scan that should be refused.
        for (const QString& name : QDir(folder).entryList({"param*"}, QDir::Dirs)) {
            ASSERT_TRUE(QDir(folder + "/" + name).removeRecursively());
        }
        for (const QString& name : c.copies) {
            ASSERT_TRUE(QDir().mkpath(folder + "/" + name));
            // These are the first scanner's bytes in every case, also while scanner b is
            // connected; there the copy exists but does not match.
            ASSERT_TRUE(nltest::writeAll(folder + "/" + name + "/Pl.bin", calibration));
        }
        // Both properties are changed on the node in memory and not saved, which is all the
        // decision needs here.
        scan->setProperty(nl::PropertyId::ParamIndex, c.paramIndex);
        scan->setProperty(nl::PropertyId::ScannerSn, c.recordedSerial.toStdString());

        DialogAnswerer answerer;
        std::vector<NodePtr> goOn;
        // The lambda writes to goOn, which ends with this pass of the loop, while the panel lives
        // on. The connection must be cut before that, or the next case would write to a dead
        // vector.
        const QMetaObject::Connection recorder = QObject::connect(
            m_panel.get(), &ProjectPanel::sigGoOnScan, [&goOn](NodePtr n) { goOn.push_back(n); });
        m_panel->slotGoOnAct(QString::fromStdString(scan->guid()), scan);
        // The marker library's menu road decides the same way.
        m_panel->slotGoOnGlobalMarkerAct(QString::fromStdString(scan->guid()), scan);

        QObject::disconnect(recorder);
        // Two slots are called, so an allowed case gives two signals and a refused one two
        // notices. Any other count means that the two roads decided differently.
        EXPECT_EQ(goOn.size(), c.allowed ? 2u : 0u);
        if (c.allowed) {
            EXPECT_EQ(goOn[0], scan);
            EXPECT_TRUE(answerer.seen().empty()) << answerer.texts().join("\n").toStdString();
        } else {
            ASSERT_EQ(answerer.seen().size(), 2u);
            EXPECT_TRUE(answerer.seen()[0].texts.contains(QString::fromUtf8(c.notice)))
                << answerer.seen()[0].texts.toStdString();
        }
    }
    // Same order as in the loop: unregister first, then destroy the scanner.
    registerManagers(nullptr);
    connected.reset();
}

// ---- exports

TEST_F(ModelOpsTest, ExportAllWritesWhatTheClosedSubProjectHolds)
{
    struct Case
    {
        const char* what;
        int step;                          // the scan's step; 0: an imported point-cloud model
        QStringList before;                // files already in the target folder
        std::function<void(const QString&)> damage; // done to the scan's folder first
        QStringList after;                 // the target folder afterwards
        bool succeeded;
    };
    // Takes the cloud file away while the recorded step still promises a cloud, so that one part
    // of the export fails and the others can go on.
    const auto dropCloud = [](const QString& folder) { QFile::remove(folder + "/fuse.ply"); };
    // At step 1 there is nothing to write, and that counts as a failure. At step 2 only the cloud
    // is written, yet an existing a_tex.ply moves it to a_pc(1).ply: all names of the family are
    // checked, not just those about to be written. When the cloud fails at step 3 the mesh is
    // still written, but the export as a whole is reported as failed.
    const Case cases[] = {
        {"step 1", 1, {}, nullptr, {}, false},
        {"step 2", 2, {}, nullptr, {"a_pc.ply"}, true},
        {"step 3", 3, {}, nullptr, {"a_mesh.ply", "a_pc.ply"}, true},
        {"step 4", 4, {}, nullptr, {"a_mesh.ply", "a_pc.ply", "a_tex.jpg", "a_tex.ply"}, true},
        {"a name taken: the counter", 2, {"a_tex.ply"}, nullptr, {"a_pc(1).ply", "a_tex.ply"}, true},
        {"point cloud fails, mesh written", 3, {}, dropCloud, {"a_mesh.ply"}, false},
        {"imported point-cloud model", 0, {}, nullptr, {"a_pc.ply"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        NodePtr target;
        if (c.step > 0) {
            target = openScanCopy();
            ASSERT_TRUE(target);
            auto sub = std::dynamic_pointer_cast<nl::ScanSubProject>(target);
            // Only the step changes; the files of step 4 stay on disk. What is exported must
            // therefore follow the step and not the files that happen to exist.
            ASSERT_EQ(sub->setScanStep(c.step), 0);
            if (c.damage) {
                c.damage(folderOf(target));
            }
        } else {
            makeProject({}, {"imported"});
            target = node("imported");
        }
        const QString out = m_dir.path() + QStringLiteral("/out%1").arg(m_round);
        ASSERT_TRUE(QDir().mkpath(out));
        for (const QString& name : c.before) {
            ASSERT_TRUE(nltest::writeAll(out + "/" + name, "old"));
        }
        // A recognisable value that serves twice: the proposed path must start with it, and after
        // a failure it must still be there.
        NaloUtil::setLastExportDir(QStringLiteral("/previous/"));
        QStringList proposed;
        // Stands in for the file dialog. The answer a.ply is never written under that name; it
        // gives the folder and the stem, from which a_pc.ply, a_mesh.ply and a_tex.ply are made.
        ProjectPanel::setSavePathPrompt([&](QWidget*, const QString&, const QString& path, const QString&) {
            proposed << path;
            return out + "/a.ply";
        });

        DialogAnswerer answerer;
        m_panel->slotExportAll(QString(), target);

        // Comparing the whole list also proves that the user is asked for a path once, however
        // many files are written.
        EXPECT_EQ(proposed, QStringList{"/previous/" + QString::fromStdString(target->name()) + ".ply"});
        EXPECT_EQ(filesIn(out), c.after);
        ASSERT_EQ(answerer.seen().size(), 1u);
        const QString said = c.succeeded ? QStringLiteral("已导出到 ") + QDir::toNativeSeparators(out + "/")
                                         : QStringLiteral("模型保存失败");
        EXPECT_TRUE(answerer.seen()[0].texts.contains(said))
            << answerer.seen()[0].texts.toStdString();
        // Runs over an empty list after a failure, where the notice does not have to name files.
        for (const QString& name : c.succeeded ? c.after : QStringList()) {
            // The files written are named, the ones that were there already not.
            EXPECT_EQ(answerer.seen()[0].texts.contains(name), !c.before.contains(name)) << name.toStdString();
        }
        // The folder is remembered only if everything succeeded. In the case with the lost cloud
        // the old value stays, although the mesh did reach the new folder.
        EXPECT_EQ(NaloUtil::lastExportDir(), c.succeeded ? out + "/" : QStringLiteral("/previous/"));
    }
}

TEST_F(ModelOpsTest, AnExportIntoAFolderThatCannotBeWrittenFails)
{
    const NodePtr scan = openScanCopy();
    ASSERT_TRUE(scan);
    // A "folder" that is a file stops every writer, whoever runs the test.
    const QString blocker = m_dir.path() + QStringLiteral("/blocker");
    ASSERT_TRUE(nltest::writeAll(blocker, "a file"));
    const QString readOnly = m_dir.path() + QStringLiteral("/readonly");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // Reading and entering the folder stay possible, so only the creation of files is refused.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    const bool root = geteuid() == 0; // permissions do not stop the superuser

    using Slot = void (ProjectPanel::*)(QString, std::shared_ptr<void>);
    // The four slots have the same signature, so one loop can call them all through member
    // pointers.
    const std::pair<const char*, Slot> exports[] = {{"all", &ProjectPanel::slotExportAll},
                                                  {"point cloud", &ProjectPanel::slotExportPointClound},
                                                  {"mesh", &ProjectPanel::slotExportMesh},
                                                  {"textured", &ProjectPanel::slotExportTexture}};
    for (const QString& folder : {blocker, readOnly}) {
        if (folder == readOnly && root) {
            continue;
        }
        for (const auto& exporter : exports) {
            SCOPED_TRACE(folder.toStdString() + " " + exporter.first);
            // Set again for every export, so that a slot which wrongly remembers the folder is
            // caught by itself and does not affect the next one.
            NaloUtil::setLastExportDir(QStringLiteral("/previous/"));
            ProjectPanel::setSavePathPrompt(
                [&](QWidget*, const QString&, const QString&, const QString&) { return folder + "/a.ply"; });
            DialogAnswerer answerer;
            (m_panel.get()->*exporter.second)(QString(), scan);
            // Export all has several files to write for this scan, yet the failure must be shown
            // in a single notice.
            ASSERT_EQ(answerer.seen().size(), 1u);
            EXPECT_TRUE(answerer.seen()[0].texts.contains(QStringLiteral("模型保存失败")))
                << answerer.seen()[0].texts.toStdString();
            EXPECT_EQ(NaloUtil::lastExportDir(), QStringLiteral("/previous/"));
        }
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A cancelled dialog writes and shows nothing.
    ProjectPanel::setSavePathPrompt([](QWidget*, const QString&, const QString&, const QString&) { return QString(); });
    DialogAnswerer answerer;
    m_panel->slotExportAll(QString(), scan);
    m_panel->slotExportMesh(QString(), scan);
    EXPECT_TRUE(answerer.seen().empty());
    EXPECT_EQ(NaloUtil::lastExportDir(), QStringLiteral("/previous/"));
}

TEST_F(ModelOpsTest, SingleExportsWriteTheChosenFileFromTheDocumentOrTheDisk)
{
    const NodePtr scan = openScanCopy();
    ASSERT_TRUE(scan);
    struct Case
    {
        const char* what;
        void (ProjectPanel::*slot)(QString, std::shared_ptr<void>);
        const char* file;
        // The proposal ends in .ply for all three, while two cases answer with an .obj name. The
        // chosen extension decides the format, and a textured .obj brings its material file and
        // picture along.
        const char* suffix; // of the proposed name
        QStringList written;
    };
    const Case cases[] = {
        {"point cloud", &ProjectPanel::slotExportPointClound, "p.ply", "_pc.ply", {"p.ply"}},
        {"mesh", &ProjectPanel::slotExportMesh, "m.obj", "_mesh.ply", {"m.obj"}},
        {"textured mesh", &ProjectPanel::slotExportTexture, "t.obj", "_tex.ply", {"t.jpg", "t.mtl", "t.obj"}},
    };
    // From disk first: once the document has been loaded it stays loaded for the rest of the test,
    // so the order cannot be turned round.
    for (bool open : {false, true}) {
        if (open) {
            ASSERT_TRUE(m_manager.loadDocument(scan));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (open ? " of the open document" : " from disk"));
            // No new project is opened between the cases, so the counter has to be raised here to
            // give each export an empty folder.
            const QString out = m_dir.path() + QStringLiteral("/single%1").arg(++m_round);
            ASSERT_TRUE(QDir().mkpath(out));
            QString proposed;
            ProjectPanel::setSavePathPrompt([&](QWidget*, const QString&, const QString& path, const QString&) {
                proposed = path;
                return out + "/" + c.file;
            });
            DialogAnswerer answerer;
            (m_panel.get()->*c.slot)(QString(), scan);
            EXPECT_TRUE(proposed.endsWith(QString::fromStdString(scan->name()) + c.suffix)) << proposed.toStdString();
            EXPECT_EQ(filesIn(out), c.written);
            ASSERT_EQ(answerer.seen().size(), 1u);
            const QString folder = QDir::toNativeSeparators(out + "/");
            EXPECT_TRUE(answerer.seen()[0].texts.contains(QStringLiteral("已导出到 ") + folder));
            for (const QString& name : c.written) {
                // The model and its picture are named; the material file beside them is not.
                EXPECT_EQ(answerer.seen()[0].texts.contains(name), !name.endsWith(QStringLiteral(".mtl")))
                    << name.toStdString();
            }
            EXPECT_EQ(NaloUtil::lastExportDir(), out + "/");
        }
    }
}

TEST_F(ModelOpsTest, QuestionsAndNoticesInBothLanguages)
{
    makeProject({"S1", "S2"}, {"M"}, {{"M", {"S1"}}});
    const NodePtr plain = node("S2");
    const NodePtr source = node("S1");
    // The path leads through "blocked", which is made a regular file below. The export can
    // therefore only fail, and its notice appears without anything being written.
    ProjectPanel::setSavePathPrompt([this](QWidget*, const QString&, const QString&, const QString&) {
        return m_dir.path() + QStringLiteral("/blocked/a.ply");
    });
    ASSERT_TRUE(nltest::writeAll(m_dir.path() + QStringLiteral("/blocked"), "a file"));
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        ASSERT_TRUE(nltest::useEnglish(english));
        DialogAnswerer answerer;
        // Each answer refuses: 2 for the plain question, Cancel for the merge warning, 2 for the
        // batch and 1 for undo, where the buttons are the other way round. The project thus stays
        // whole for the second language.
        answerer.queue({2, QMessageBox::Cancel, 2, 1});
        deleteAct(plain);                                             // the plain question
        deleteAct(source);                                            // the merge warning
        m_panel->slotDeleteModels({plain, source});                   // the batch question
        m_panel->slotRedoAct(QString(), source);                      // undo all, cancelled
        m_panel->slotGoOnAct(QString(), source);                      // no scanner
        m_panel->slotExportPointClound(QString(), plain);             // the failure
        // Four questions and two notices. The refused batch ends with its own question, so no
        // second merge warning for S1 is added.
        ASSERT_EQ(answerer.seen().size(), 6u) << answerer.texts().join("\n").toStdString();
        for (const DialogAnswerer::Seen& seen : answerer.seen()) {
            // Han characters must be present in every Chinese text and in no English one. The node
            // names are plain Latin letters, so they cannot disturb the check.
            EXPECT_EQ(nltest::hasHan(seen.texts), !english) << seen.texts.toStdString();
        }
        EXPECT_EQ(nodeNames(), QStringList({"M", "S1", "S2"}));
    }
    // The language is set for the whole process, and the other tests compare with Chinese texts.
    nltest::useEnglish(false);
}

} // namespace modelops_test
