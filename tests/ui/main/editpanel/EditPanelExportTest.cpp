// The edit panel's exports of the current document, on real documents: a
// recorded scan (point cloud, mesh and textured mesh) and an imported
// point-cloud model. The save dialog, the free space and the success box are
// replaced; the warning and failure dialogs are answered as they open.
#include "NlEditPanel.h"

#include "AppContext.h"
#include "CommonDialog.h"
#include "DialogAnswerer.h"
#include "ModelExportFlow.h"
#include "ModelExportSource.h"
#include "ModelSubProject.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloUtil.h"
#include "NlMessageBox.h"
#include "PointCloud.h"
#include "ProjectNode.h"
#include "ScanPanelDeviceRules.h"
#include "ScanProjectFixture.h"
#include "ScanSubProject.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace editexport_test {

// Answers every modal dialog and box with its confirming button and records
// its texts.
class DialogAnswerer : public nltest::DialogAnswerer
{
public:
    DialogAnswerer()
        : nltest::DialogAnswerer(QStringLiteral("editexport"))
    {
    }
};

// One export's save dialogs and its success notice.
struct Prompted
{
    QString path;
    QString filter;
};
struct Saved
{
    QString folder;
    QStringList names;
    QString message;
};

class EditPanelExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The managers are registered before the panel is built. The last export folder outlasts a
        // single test, so it is emptied here and again in TearDown; a leftover would change the
        // proposed path.
        appctx::Managers managers;
        managers.workProjects = &m_manager;
        managers.projectMode = [] { return 1; };
        appctx::setManagers(managers);
        m_panel = std::make_unique<NlEditPanel>(&m_frame, nullptr);
        NaloUtil::setLastExportDir(QString());
        // Stands in for the save dialog: it records the proposal and returns the next queued path.
        // Without a queued path it returns an empty string, which the exports must treat as a
        // cancelled dialog.
        modelexport::setSavePathPrompt([this](QWidget*, const QString&, const QString& path, const QString& filter) {
            m_prompts.push_back({path, filter});
            if (m_answers.empty()) {
                return QString();
            }
            const QString answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
        modelexport::setSavedNotice([this](const QString& folder, const QStringList& names, const QString& message) {
            m_saved.push_back({folder, names, message});
        });
        // Plenty of room unless a test says otherwise.
        setFreeBytes([](const QString&) { return qint64(1) << 40; });
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they are removed before it is destroyed. The panel
        // goes first because it works on the project and the managers that are taken away after
        // it.
        m_panel.reset();
        m_manager.closeProject();
        appctx::clearManagers();
        modelexport::setSavePathPrompt({});
        modelexport::setSavedNotice({});
        scandevice::setFreeSpaceProbe({});
        NaloUtil::setLastExportDir(QString());
    }

    // The free-space probe (asked on a worker) and the folders it was asked about.
    void setFreeBytes(std::function<qint64(const QString&)> answer)
    {
        // The probe runs on a worker thread while the test reads the list, hence the mutex. It is
        // held during the answer as well, so an answer must not call asked(), which would wait for
        // the same mutex.
        scandevice::setFreeSpaceProbe([this, answer](const QString& folder) {
            std::lock_guard<std::mutex> lock(m_askedMutex);
            m_asked.push_back(folder);
            return answer(folder);
        });
    }
    std::vector<QString> asked()
    {
        // Returns a copy made under the lock, so the test can look through it while a worker adds
        // more entries.
        std::lock_guard<std::mutex> lock(m_askedMutex);
        return m_asked;
    }

    // The recorded scan (cloud, mesh, textured mesh) as the current document.
    NaloDocument* openScan()
    {
        scanfixture::ScanProject scan;
        std::string why;
        if (!scanfixture::makeScanProject(m_dir.pathStd() + "/project", scan, why)) {
            // The ASSERT macros work only in functions that return void. This helper therefore
            // reports the failure itself and returns null, which the calling test checks with
            // ASSERT_NE.
            ADD_FAILURE() << why;
            return nullptr;
        }
        const QString rootFile = QString::fromStdString(scan.rootFile);
        // Lets go of what the fixture struct holds before the manager opens the same files; the
        // path of the root file was copied first.
        scan = scanfixture::ScanProject();
        if (!m_manager.openProject(rootFile)) {
            ADD_FAILURE() << "cannot open " << rootFile.toStdString();
            return nullptr;
        }
        // For an empty list value(0) gives a null pointer instead of failing, and makeCurrent
        // reports that as a document it cannot load.
        return makeCurrent(m_manager.nodeList().value(0));
    }
    // An imported point-cloud model (no mesh) as the current document.
    NaloDocument* openCloudModel()
    {
        if (!m_manager.newProject(m_dir.path() + QStringLiteral("/cloud"), QStringLiteral("cloud"))) {
            ADD_FAILURE() << "cannot make a project";
            return nullptr;
        }
        auto cloud = std::make_shared<DIZ::PointCloud>();
        // The size is set first because the points are then written by index. They are spread in
        // all three directions: point 7 lies at (3.5, 0.5, 0.125), from 7 * 0.5, 2 * 0.25 and 1 *
        // 0.125.
        cloud->Resize(20);
        for (int i = 0; i < 20; ++i) {
            cloud->SetPointCoord(i, DIZ::Vector3(i * 0.5, (i % 5) * 0.25, (i % 3) * 0.125));
        }
        return makeCurrent(m_manager.createModelSubProject(QStringLiteral("imported"), cloud));
    }
    NaloDocument* makeCurrent(const std::shared_ptr<nl::ProjectNode>& node)
    {
        if (!node || !m_manager.loadDocument(node)) {
            ADD_FAILURE() << "cannot load the document";
            return nullptr;
        }
        m_manager.setCurrentNode(node);
        return m_manager.currentDocument();
    }

    QString folder(const QString& name) const
    {
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }
    static QStringList filesIn(const QString& folder)
    {
        // Sorted, so that a test can compare the result with a fixed list whatever order the file
        // system gives.
        QStringList names = QDir(folder).entryList(QDir::Files);
        names.sort();
        return names;
    }
    void resetRecords()
    {
        // Answers left over are dropped too; otherwise a dialog in the next round would take a
        // path meant for this one.
        m_prompts.clear();
        m_answers.clear();
        m_saved.clear();
        std::lock_guard<std::mutex> lock(m_askedMutex);
        m_asked.clear();
    }

    nltest::TempDir m_dir;
    NaloProjectManager m_manager;
    QWidget m_frame;
    std::unique_ptr<NlEditPanel> m_panel;
    std::vector<Prompted> m_prompts;
    std::deque<QString> m_answers;
    std::vector<Saved> m_saved;
    std::mutex m_askedMutex;
    std::vector<QString> m_asked;
};

using Slot = void (NlEditPanel::*)();

TEST_F(EditPanelExportTest, ProposesTheNodeNameAloneThenInTheLastExportFolder)
{
    ASSERT_NE(openScan(), nullptr);
    struct Case
    {
        const char* what;
        Slot slot;
        const char* suffix;
        const char* filter;
    };
    const Case cases[] = {
        {"all", &NlEditPanel::slotExportAllModel, ".ply", "ply (*.ply);;obj (*.obj)"},
        {"point cloud", &NlEditPanel::slotExportPCModel, "_pc.ply", "ply (*.ply);;obj (*.obj);;asc (*.asc)"},
        {"mesh", &NlEditPanel::slotExportMeshModel, "_mesh.ply",
         "ply (*.ply);;obj (*.obj);;stl (*.stl);;fbx (*.fbx);;gltf (*.gltf);;3mf (*.3mf)"},
        {"textured", &NlEditPanel::slotExportTexModel, "_tex.ply",
         "ply (*.ply);;obj (*.obj);;fbx (*.fbx);;gltf (*.gltf)"},
    };
    const QString name = QString::fromStdString(scanfixture::kSubProjectName);
    const QString out = folder(QStringLiteral("out"));
    DialogAnswerer answerer;
    // The first pass has no last export folder, so the proposal is the bare name, such as "scan
    // 1_pc.ply". In the second pass the same name must follow the folder used in between, with one
    // slash.
    for (const QString& last : {QString(), out + QLatin1Char('/')}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " after " + last.toStdString());
            resetRecords();
            (m_panel.get()->*c.slot)(); // cancelled
            ASSERT_EQ(m_prompts.size(), 1u);
            EXPECT_EQ(m_prompts[0].path, last + name + c.suffix);
            EXPECT_EQ(m_prompts[0].filter, QString(c.filter));
        }
        // A cancelled dialog writes and shows nothing.
        EXPECT_TRUE(filesIn(out).isEmpty());
        EXPECT_TRUE(m_saved.empty());
        EXPECT_TRUE(answerer.texts().isEmpty());
        if (last.isEmpty()) {
            // This real export ends the first pass and is what sets the last export folder for the
            // second. Its file is deleted again below, because the second pass also checks that
            // the folder is empty.
            m_answers = {out + QStringLiteral("/a.obj")};
            m_panel->slotExportPCModel();
            ASSERT_EQ(m_saved.size(), 1u);
            EXPECT_EQ(m_saved[0].names, QStringList{"a.obj"});
            EXPECT_EQ(m_saved[0].folder, out + QLatin1Char('/'));
            EXPECT_EQ(m_saved[0].message,
                      QStringLiteral("已导出到 ") + QDir::toNativeSeparators(out + QLatin1Char('/')) + "\na.obj");
            EXPECT_EQ(NaloUtil::lastExportDir(), out + QLatin1Char('/'));
            QFile::remove(out + QStringLiteral("/a.obj"));
        }
    }
}

TEST_F(EditPanelExportTest, SingleExportsWriteTheChosenFileAndTheTexturedOneItsImage)
{
    ASSERT_NE(openScan(), nullptr);
    struct Case
    {
        Slot slot;
        const char* file;
        QStringList listed;
        QStringList onDisk;
    };
    // The success notice and the folder can differ: for t.obj the material file t.mtl is written
    // but not listed, while the texture image is both. The files on disk are given in sorted
    // order, as filesIn returns them.
    const Case cases[] = {
        {&NlEditPanel::slotExportPCModel, "p.asc", {"p.asc"}, {"p.asc"}},
        {&NlEditPanel::slotExportMeshModel, "m.stl", {"m.stl"}, {"m.stl"}},
        {&NlEditPanel::slotExportTexModel, "t.obj", {"t.obj", "t.jpg"}, {"t.jpg", "t.mtl", "t.obj"}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        resetRecords();
        // Each round gets a folder of its own, so the files found there come from that one export.
        const QString out = folder(QStringLiteral("single%1").arg(++round));
        m_answers = {out + QLatin1Char('/') + c.file};
        (m_panel.get()->*c.slot)();
        ASSERT_EQ(m_saved.size(), 1u);
        EXPECT_EQ(m_saved[0].names, c.listed);
        EXPECT_EQ(filesIn(out), c.onDisk);
    }
}

TEST_F(EditPanelExportTest, ExportAllNamesItsFilesWithOneSharedCounter)
{
    ASSERT_NE(openScan(), nullptr);
    const QString out = folder(QStringLiteral("out"));
    // One taken name is enough to move the whole set. m_pc.obj and m_tex.obj are still free, yet
    // all files of the first export get (1), so that files of one export can be told by their
    // number.
    ASSERT_TRUE(nltest::writeAll(out + QStringLiteral("/m_mesh.obj"), "old"));
    struct Case
    {
        const char* what;
        QString chosen;
        QString listedIn;
        QStringList listed;
    };
    // The second export finds m_pc(1).obj of the first: 2 for all three. A
    // folder named scan.obj loses nothing of its name.
    const QString dotted = folder(QStringLiteral("scan.obj"));
    // The cases depend on their order, as the second one needs the files the first one leaves in
    // the same folder. The texture image carries the same counter as the textured mesh it belongs
    // to.
    const Case cases[] = {
        {"one name taken", out + "/m.obj", out + "/",
         {"m_pc(1).obj", "m_mesh(1).obj", "m_tex(1).obj", "m_tex(1).jpg"}},
        {"counter 1 taken", out + "/m.obj", out + "/",
         {"m_pc(2).obj", "m_mesh(2).obj", "m_tex(2).obj", "m_tex(2).jpg"}},
        {"folder scan.obj", dotted + "/m.obj", dotted + "/", {"m_pc.obj", "m_mesh.obj", "m_tex.obj", "m_tex.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetRecords();
        m_answers = {c.chosen};
        m_panel->slotExportAllModel();
        ASSERT_EQ(m_saved.size(), 1u);
        EXPECT_EQ(m_saved[0].folder, c.listedIn);
        EXPECT_EQ(m_saved[0].names, c.listed);
        for (const QString& name : c.listed) {
            EXPECT_TRUE(QFileInfo(c.listedIn + name).isFile()) << name.toStdString();
        }
    }
    EXPECT_EQ(nltest::readAll(out + QStringLiteral("/m_mesh.obj")), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/m.obj"))) << "the chosen path itself is never written";
}

TEST_F(EditPanelExportTest, ExportAllWritesWhatTheDocumentHoldsAndFailsWhenAnyKindFails)
{
    // A point-cloud model: one file, listed alone.
    ASSERT_NE(openCloudModel(), nullptr);
    const QString cloudOut = folder(QStringLiteral("cloud-out"));
    m_answers = {cloudOut + QStringLiteral("/c.ply")};
    DialogAnswerer answerer;
    m_panel->slotExportAllModel();
    ASSERT_EQ(m_saved.size(), 1u);
    EXPECT_EQ(m_saved[0].names, QStringList{"c_pc.ply"});
    EXPECT_EQ(filesIn(cloudOut), QStringList{"c_pc.ply"});
    EXPECT_TRUE(answerer.texts().isEmpty());
    m_manager.closeProject();

    // The scan without its texture image: the textured mesh fails after the
    // cloud and the mesh were written. The export fails, the two files stay.
    NaloDocument* scan = openScan();
    ASSERT_NE(scan, nullptr);
    std::string image;
    // The call gives the mesh and fills in the path of its texture image. Deleting that image
    // makes only the textured mesh fail, since the cloud and the mesh do not need it.
    ASSERT_TRUE(scan->texturedMesh(image));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(image)));
    // A made-up earlier folder: a failed export must leave it as it is, although files were
    // already written to another place.
    NaloUtil::setLastExportDir(QStringLiteral("/previous/"));
    const QString out = folder(QStringLiteral("out"));
    for (Slot slot : {&NlEditPanel::slotExportAllModel, &NlEditPanel::slotExportTexModel}) {
        resetRecords();
        answerer.clear();
        m_answers = {out + QStringLiteral("/s.ply")};
        (m_panel.get()->*slot)();
        EXPECT_TRUE(m_saved.empty());
        ASSERT_EQ(answerer.texts().size(), 1);
        EXPECT_TRUE(answerer.texts()[0].contains(QStringLiteral("模型保存失败"))) << answerer.texts()[0].toStdString();
        EXPECT_EQ(NaloUtil::lastExportDir(), QStringLiteral("/previous/"));
    }
    EXPECT_TRUE(filesIn(out).contains(QStringLiteral("s_pc.ply")));
    EXPECT_TRUE(filesIn(out).contains(QStringLiteral("s_mesh.ply")));
}

TEST_F(EditPanelExportTest, SpaceIsCheckedOnTheNearestExistingFolderForTheSizeOfTheExport)
{
    NaloDocument* scan = openScan();
    ASSERT_NE(scan, nullptr);
    const QString out = folder(QStringLiteral("out"));
    const QString small = folder(QStringLiteral("small"));
    // A long scan's frame cache makes the sub-project's folder far larger
    // than the files an export writes: free space between the two is enough.
    auto sub = std::dynamic_pointer_cast<nl::ScanSubProject>(scan->projectNode());
    ASSERT_TRUE(sub);
    // 256 << 20 is 268435456 bytes. Resizing sets only the length of the file, so a sparse file
    // adds this much to the measured size of the folder without filling the disk.
    QFile frames(QString::fromStdString(sub->directory()) + QStringLiteral("/cache/frames.bin"));
    ASSERT_TRUE(frames.open(QIODevice::WriteOnly) && frames.resize(qint64(256) << 20)); // sparse
    frames.close();
    const qint64 subProjectBytes = NaloUtil::directorySize(QString::fromStdString(sub->directory()));
    const ModelExportSource source(scan);
    // One byte more than the estimate for the whole plan as .obj. The check below makes sure that
    // this is still less than the sub-project's folder takes. Measuring that folder instead of the
    // export would refuse the second choice as well.
    const qint64 between = static_cast<qint64>(source.bytesToWrite(source.plan(), QStringLiteral(".obj"))) + 1;
    ASSERT_LT(between, subProjectBytes);
    setFreeBytes([&](const QString& f) { return f == small ? qint64(10) : between; });

    struct Case
    {
        const char* what;
        Slot slot;
        QString chosen;
        QString asked;
    };
    const Case cases[] = {
        {"all, a folder not made yet", &NlEditPanel::slotExportAllModel, small + "/new/deeper/a.ply", small},
        {"point cloud", &NlEditPanel::slotExportPCModel, small + "/a.ply", small},
        {"mesh, the file itself exists", &NlEditPanel::slotExportMeshModel, small + "/a.ply", small},
        {"textured", &NlEditPanel::slotExportTexModel, small + "/a.obj", small},
    };
    // For two of the cases the chosen path is now an existing file, and the probe must still be
    // asked about its folder. The old text is read back at the end to show that a refused choice
    // overwrites nothing.
    ASSERT_TRUE(nltest::writeAll(small + QStringLiteral("/a.ply"), "old"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetRecords();
        // A new answerer for each round starts without texts, so exactly one warning can be
        // expected every time.
        DialogAnswerer answerer;
        // Refused, the dialog opens again with the first proposal; the
        // second choice fits.
        m_answers = {c.chosen, out + QStringLiteral("/b.ply")};
        (m_panel.get()->*c.slot)();
        ASSERT_EQ(m_prompts.size(), 2u);
        EXPECT_EQ(m_prompts[1].path, m_prompts[0].path);
        ASSERT_EQ(answerer.texts().size(), 1);
        EXPECT_TRUE(answerer.texts()[0].contains(QStringLiteral("当前路径空间不足，请选择其他路径导出")));
        // One question for each choice, in order. For "small/new/deeper/a.ply" neither of the
        // inner folders exists, so the probe is asked about "small", the nearest one that does.
        const std::vector<QString> folders = asked();
        ASSERT_EQ(folders.size(), 2u);
        EXPECT_EQ(folders[0], c.asked);
        EXPECT_EQ(folders[1], out);
        EXPECT_EQ(m_saved.size(), 1u) << "written with less room than the sub-project's folder takes";
    }
    EXPECT_EQ(nltest::readAll(small + QStringLiteral("/a.ply")), QByteArray("old"));
}

TEST_F(EditPanelExportTest, DialogsInBothLanguages)
{
    NaloDocument* scan = openScan();
    ASSERT_NE(scan, nullptr);
    modelexport::setSavedNotice({}); // the real box, answered
    const QString small = folder(QStringLiteral("small"));
    const QString out = folder(QStringLiteral("out"));
    // Only the folder "small" is full. The blocker path gets plenty of space, so its export passes
    // the space check and fails at the writing, because no folder can be made below a file.
    setFreeBytes([&](const QString& f) { return f == small ? qint64(0) : qint64(1) << 40; });
    const QString blocker = m_dir.path() + QStringLiteral("/blocker");
    ASSERT_TRUE(nltest::writeAll(blocker, "a file"));
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        ASSERT_TRUE(nltest::useEnglish(english));
        resetRecords();
        DialogAnswerer answerer;
        m_answers = {small + "/a.ply", out + "/a.ply"}; // too little space, then saved
        m_panel->slotExportPCModel();
        m_answers = {blocker + "/a.ply"}; // a "folder" that is a file: failed
        m_panel->slotExportMeshModel();
        // The three dialogs are the space warning, the success box and the failure box. Each must
        // hold Chinese characters in the Chinese round and none in the English one, so a text
        // without translation fails.
        ASSERT_EQ(answerer.texts().size(), 3) << answerer.texts().join("\n").toStdString();
        for (const QString& texts : answerer.texts()) {
            EXPECT_EQ(nltest::hasHan(texts), !english) << texts.toStdString();
        }
    }
    // The language stays set for the whole process, and other tests here compare Chinese messages.
    nltest::useEnglish(false);
}

} // namespace editexport_test
