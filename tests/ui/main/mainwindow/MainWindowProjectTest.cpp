// The main window's project commands against real project managers in a
// temporary folder: new, open by suffix, the project check, imports, and
// the save prompt in front of everything that closes a project.
#include "ASGLWidgetContainer.h"
#include "CommonDialog.h"
#include "CommonSysMessage.h"
#include "FrameMarkerDatasets.h"
#include "IViewContainer.h"
#include "JsonConfig.h"
#include "NaloDocument.h"
#include "NaloFrame.h"
#include "NaloRenderer.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "NlMainWindow.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanSubProject.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace prjcmdtest {

// Projects made with this serial pass the window's openable check, so tests that need a project to
// open use it.
const QString kOwnSerial = QStringLiteral("A2390100E21050L1");   // model code 0L1
// Differs from kOwnSerial only in its last three characters, XYZ for 0L1, so those characters
// alone make a project refused.
const QString kOtherSerial = QStringLiteral("A2390100E2105XYZ"); // no known model

// The value goes to the configuration behind a static accessor, not to a fixture member, so it can
// outlast one test; SetUp writes its keys anew before each test.
void setCommon(const QString& key, const QJsonValue& value)
{
    NaloScanConfig::jsonConfig().setValue(QStringLiteral("common"), key, value);
}

// True only when the file opened and took the whole text. An existing file is truncated, but a
// missing folder is not created: the caller makes it first, as modelFile() does.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Answers every save prompt (a CommonDialog) that opens while it lives:
// with the button of that text, or closed when the text is empty. Keeps
// the messages it saw.
class PromptAnswerer : public QObject
{
public:
    // shots: file names (in order of the prompts) for pictures of them.
    explicit PromptAnswerer(QString button, QStringList shots = {})
        : m_button(std::move(button))
        , m_shots(std::move(shots))
    {
        // A prompt holds its caller until it is answered, so the test body cannot act on it. The
        // timer fires in the event loop that runs while the prompt is up, and poll() answers from
        // there.
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &PromptAnswerer::poll);
        m_timer.start();
    }

    // One entry for each visible prompt a poll meets, its label texts joined by '|'. Tests read
    // the size as the number of prompts. That holds because the answer closes the dialog; one left
    // open would be recorded again at the next poll.
    QStringList messages;
    // Runs while a prompt is up, before it is answered.
    std::function<void()> whilePrompted;

private:
    // Handles a prompt in a fixed order: callback, texts, picture, answer. The answer comes last
    // because the dialog may be gone after it.
    void poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<CommonDialog*>(w);
            // The application's top-level list also holds hidden widgets, so a dialog that was
            // closed but not yet deleted must be passed over here.
            if (dialog == nullptr || !dialog->isVisible()) {
                continue;
            }
            if (whilePrompted) {
                whilePrompted();
            }
            QStringList texts;
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                texts << label->text();
            }
            messages << texts.join(QLatin1Char('|'));
            // Each prompt takes the next file name off the list; once the list is empty, later
            // prompts are answered without a picture.
            if (!m_shots.isEmpty()) {
                const QString folder =
                    QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("artefacts/mainwindow"));
                QDir().mkpath(folder);
                dialog->grab().save(QDir(folder).filePath(m_shots.takeFirst()));
            }
            // An empty button text stands for closing the prompt without a choice, which the
            // window must tell apart from "don't save".
            if (m_button.isEmpty()) {
                dialog->reject();
                continue;
            }
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                // The whole text must match: "不保存" contains "保存", so a search for a part of the
                // text could press the wrong button. It also ties the answer to the current
                // interface language.
                if (button->text() == m_button) {
                    button->click();
                    break;
                }
            }
        }
    }

    QString m_button;
    QStringList m_shots;
    // Stops with the object, so a prompt that opens after the answerer's scope is left alone.
    // Tests use such scopes to change the answer halfway.
    QTimer m_timer;
};

// Gives each test a hidden main window over two real project managers, with its files in a
// temporary folder. The window reaches the managers through callbacks, so a test can drive the
// window and check the result in the managers directly.
class MainWindowProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        projects = root.filePath(QStringLiteral("Projects"));
        setCommon(QStringLiteral("savePath"), projects);
        // With this off, a new project goes straight below savePath, where the tests look for it,
        // and no folder has to be chosen.
        setCommon(QStringLiteral("choosePrjSavePath"), false);
        setCommon(QStringLiteral("openPath"), QString());
        // Tests read entry 0 of the recent projects, so entries left by an earlier test must not
        // be there.
        NaloScanConfig::clearRecentProjects();
        NlMainWindowServices services;
        services.workProjectManager = [this] { return &work; };
        // The working manager is also the current one, so what the window opens or changes shows
        // up in work; library serves only the global markers.
        services.currentProjectManager = [this] { return &work; };
        services.globalMarkerProjectManager = [this] { return &library; };
        window = std::make_unique<NlMainWindow>(services);
        // With no delay the deferred save is due as soon as events are processed, so one
        // processEvents() is enough and tests need not wait.
        window->setDeferredSaveDelay(0);
        window->resize(1400, 800);
    }
    void TearDown() override
    {
        // The window goes first because its callbacks hand out the managers. The projects are then
        // closed while their folder still exists.
        window.reset();
        work.closeProject();
        library.closeProject();
    }

    // A project on disk with one scan made by a scanner of that serial; a
    // version rewrites the scan's stored format version. Its project file.
    QString makeProject(const QString& name, const QString& serial, const QString& version = QString())
    {
        // A manager of its own writes the project, so neither the window nor the working manager
        // has seen it before the test opens it.
        NaloProjectManager maker;
        EXPECT_TRUE(maker.newProject(root.filePath(name), name));
        // Null and empty differ here: a null serial makes a project without scans, while an empty
        // one makes a scan whose stored serial is empty, as the NoSerial case needs.
        if (!serial.isNull()) {
            const auto scan = maker.createScanSubProject(QStringLiteral("scan"));
            EXPECT_NE(scan, nullptr);
            scan->setProperty(nl::PropertyId::ScannerSn, serial.toStdString());
            EXPECT_EQ(scan->save(), 0);
            if (!version.isEmpty()) {
                // The version is changed in the scan's saved property file, so the scan must have
                // been saved before this point.
                const QString property = QDir(QString::fromStdString(scan->directory())).filePath(QStringLiteral("property.nlproj"));
                QFile file(property);
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                QString text = QString::fromUtf8(file.readAll());
                file.close();
                // Accepts any spacing around the colon: with version 3.0, both "version":"1.0" and
                // "version" : "1.0" become "version": "3.0". The check below fails if the new
                // version did not get into the text.
                text.replace(QRegularExpression(QStringLiteral("\"version\"\\s*:\\s*\"[^\"]*\"")),
                             QStringLiteral("\"version\": \"%1\"").arg(version));
                EXPECT_TRUE(text.contains(version));
                EXPECT_TRUE(writeText(property, text.toUtf8()));
            }
        }
        EXPECT_EQ(maker.saveProject(), NaloProjectManager::SaveOk);
        // The path is taken while the project is still open, because the manager is closed before
        // the return.
        const QString file = maker.projectFilePath();
        maker.closeProject();
        return file;
    }

    // A project of the working manager with unsaved changes.
    void makeModifiedWorkProject(const QString& name)
    {
        // A failed ASSERT leaves only this helper, not the calling test. The unsaved change is the
        // scan, which is created after the project and not saved here.
        ASSERT_TRUE(window->newDocument(name, root.filePath(name)));
        ASSERT_NE(work.createScanSubProject(QStringLiteral("scan")), nullptr);
        ASSERT_TRUE(window->isModified());
    }

    QString sysMessageText() const
    {
        // Without a message of this type the result is an empty string, so a comparison in a test
        // fails cleanly instead of using a null pointer.
        auto* message = qobject_cast<CommonSysMessage*>(window->sysMessageWidget());
        return message != nullptr ? message->contentLabel()->text() : QString();
    }

    // A new project with one imported mesh, shown as the program shows the
    // chosen model: its document current and a renderer drawing it.
    bool showImportedModel(const QString& project, const QString& file)
    {
        if (!window->newDocument(project, root.filePath(project))) {
            return false;
        }
        window->importModels({modelFile(file)});
        if (work.nodeList().empty()) {
            return false;
        }
        // The import may already have made the document current. Only if it has not is the first
        // node opened and made the current one.
        if (work.currentDocument() == nullptr) {
            if (!work.openDocument(work.nodeList().front(), window.get())) {
                return false;
            }
            work.setCurrentNode(work.nodeList().front());
        }
        // The renderer may appear only after events have run, so this waits in steps of 50 ms, at
        // most 100 times or about 5 seconds, and stops as soon as there is one.
        for (int i = 0; i < 100 && window->currentRenderer() == nullptr; ++i) {
            QTest::qWait(50);
        }
        return window->currentRenderer() != nullptr;
    }

    // Writes a unit square of two triangles in the format the suffix asks for and returns its
    // path. The name may include a folder, so that files with the same base name can exist side by
    // side.
    QString modelFile(const QString& name)
    {
        const QString path = root.filePath(name);
        const QByteArray ply = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n"
                               "0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n";
        const QByteArray obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";
        const QByteArray stl = "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\n"
                               "endloop\nendfacet\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 1 0\n"
                               "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n";
        // The suffix is lowered only to choose the content: model.Ply gets PLY text but keeps its
        // spelling on disk. Anything other than ply or obj gets the STL text.
        const QString suffix = QFileInfo(name).suffix().toLower();
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(writeText(path, suffix == QLatin1String("ply") ? ply : suffix == QLatin1String("obj") ? obj : stl));
        return path;
    }

    // Declared first and therefore destroyed last: the folder is removed after the window and both
    // managers are gone.
    QTemporaryDir root;
    QString projects;
    NaloProjectManager work;
    NaloProjectManager library;
    std::unique_ptr<NlMainWindow> window;
};

TEST_F(MainWindowProjectTest, NewProjectIsMadeOnDiskAndEntersScanMode)
{
    window->onNewActionTriggered();
    ASSERT_NE(work.project(), nullptr);
    const QString file = work.projectFilePath();
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(QDir::cleanPath(file).startsWith(QDir::cleanPath(projects) + QStringLiteral("/Project")));
    // The name is "Project" and fourteen digits, with an optional counter such as _(2) after them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Project\\d{14}(_\\(\\d+\\))?$")).match(work.projectName()).hasMatch())
        << work.projectName().toStdString();
    EXPECT_EQ(window->frame()->workMode(), NaloFrame::WORK_MODE_SCAN);
    EXPECT_EQ(window->windowTitle(), work.projectName());
    EXPECT_EQ(NaloScanConfig::getRecentProjects().value(0), QDir::toNativeSeparators(file));

    // On a project without scans the command only says so.
    window->onNewActionTriggered();
    EXPECT_EQ(work.projectFilePath(), file);
    EXPECT_EQ(sysMessageText(), QStringLiteral("当前已在新工程"));
}

TEST_F(MainWindowProjectTest, OpenFollowsTheSuffixWithoutRegardToCase)
{
    const QString project = makeProject(QStringLiteral("P1"), kOwnSerial);
    // The copy lies beside the original, so the rest of the project's folder is there for it too.
    const QString upper = QFileInfo(project).absolutePath() + QStringLiteral("/P1copy.NALO");
    ASSERT_TRUE(QFile::copy(project, upper));
    const QString empty = makeProject(QStringLiteral("Empty"), QString());
    const struct
    {
        QString path;
        bool opened;
        int mode;
        bool newProject; // a "Project" + time stamp made in the save folder
    } cases[] = {
        {project, true, NaloFrame::WORK_MODE_EDIT, false},
        {upper, true, NaloFrame::WORK_MODE_EDIT, false},
        {empty, true, NaloFrame::WORK_MODE_SCAN, false},
        {modelFile(QStringLiteral("m/model.ply")), true, NaloFrame::WORK_MODE_EDIT, true},
        {modelFile(QStringLiteral("m/model.Ply")), true, NaloFrame::WORK_MODE_EDIT, true},
        {modelFile(QStringLiteral("m/model.obj")), true, NaloFrame::WORK_MODE_EDIT, true},
        {modelFile(QStringLiteral("m/model.STL")), true, NaloFrame::WORK_MODE_EDIT, true},
        {root.filePath(QStringLiteral("notes.txt")), false, NaloFrame::WORK_MODE_NONE, false},
    };
    // The file has to exist, so that its refusal comes from the suffix and not from a missing
    // file. The table above holds only its path.
    ASSERT_TRUE(writeText(root.filePath(QStringLiteral("notes.txt")), "x"));
    // Keeps the test from hanging if a prompt does appear; the last check then fails, because none
    // is expected.
    PromptAnswerer answer(QStringLiteral("不保存"));
    QStringList made;
    for (const auto& c : cases) {
        EXPECT_EQ(window->openProjectFile(c.path), c.opened) << c.path.toStdString();
        // Without this the next row would find unsaved changes in the imported project and a
        // prompt would come up.
        QCoreApplication::processEvents(); // the deferred save
        EXPECT_EQ(window->frame()->workMode(), c.mode) << c.path.toStdString();
        // For notes.txt this expects no project at all: the one opened by the row before is closed
        // although nothing takes its place.
        EXPECT_EQ(work.project() != nullptr, c.opened) << c.path.toStdString();
        if (c.newProject && work.project() != nullptr) {
            EXPECT_TRUE(QDir::cleanPath(work.projectFilePath()).startsWith(QDir::cleanPath(projects) + QStringLiteral("/Project")));
            EXPECT_EQ(work.subProjectCount(), 1);
            EXPECT_FALSE(made.contains(work.projectFilePath())); // never an existing project
            made << work.projectFilePath();
        }
        if (c.opened) {
            EXPECT_EQ(NaloScanConfig::getRecentProjects().value(0), QDir::toNativeSeparators(work.projectFilePath()));
        }
    }
    EXPECT_TRUE(answer.messages.isEmpty()) << answer.messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainWindowProjectTest, NewerFormatAndOtherSeriesAreRefusedWithTheirSignal)
{
    // The window is hidden: refusals are signalled, not shown.
    QSignalSpy version(window.get(), &NlMainWindow::sigProjectNotSupported);
    QSignalSpy series(window.get(), &NlMainWindow::sigProjectNotSupported2);
    // A precondition of the table: if this serial stopped mapping to its series, the rows for the
    // own scanner would fail for a reason that has nothing to do with the check.
    ASSERT_EQ(NaloScanGlobal::deviceSeriesFromSerial(kOwnSerial), 0x200000);
    const struct
    {
        QString name;
        QString serial;
        QString version;
        bool openable;
        int versionSignals;
        int seriesSignals;
    } cases[] = {
        {QStringLiteral("Own"), kOwnSerial, QString(), true, 0, 0},
        {QStringLiteral("OwnV2"), kOwnSerial, QStringLiteral("2.0"), true, 0, 0},
        {QStringLiteral("Newer"), kOwnSerial, QStringLiteral("3.0"), false, 1, 0},
        {QStringLiteral("Other"), kOtherSerial, QString(), false, 0, 1},
        {QStringLiteral("NoSerial"), QStringLiteral(""), QString(), false, 0, 1},
        {QStringLiteral("NewerOther"), kOtherSerial, QStringLiteral("3.0"), false, 1, 0}, // one refusal only
    };
    // Both spies are emptied for each row, so the counts belong to one check. The rows put the
    // limit between 2.0, which opens, and 3.0, and show that the version is judged before the
    // series.
    for (const auto& c : cases) {
        version.clear();
        series.clear();
        const QString file = makeProject(c.name, c.serial, c.version);
        EXPECT_EQ(window->checkProjectOpenable(file), c.openable) << c.name.toStdString();
        EXPECT_EQ(version.count(), c.versionSignals) << c.name.toStdString();
        EXPECT_EQ(series.count(), c.seriesSignals) << c.name.toStdString();
    }
}

TEST_F(MainWindowProjectTest, UpperCaseProjectSuffixIsCheckedBeforeItOpens)
{
    const QString newer = makeProject(QStringLiteral("Newer"), kOwnSerial, QStringLiteral("3.0"));
    const QString upper = QFileInfo(newer).absolutePath() + QStringLiteral("/Newer2.NALO");
    ASSERT_TRUE(QFile::copy(newer, upper));
    QSignalSpy version(window.get(), &NlMainWindow::sigProjectNotSupported);
    for (const QString& path : {newer, upper}) {
        EXPECT_FALSE(window->openProjectFile(path)) << path.toStdString();
        EXPECT_EQ(work.project(), nullptr) << path.toStdString();
        // Even a refused project moves to the front of the recent list, under the path as it was
        // given.
        EXPECT_EQ(NaloScanConfig::getRecentProjects().value(0), QDir::toNativeSeparators(path));
    }
    EXPECT_EQ(version.count(), 2);
}

TEST_F(MainWindowProjectTest, ImportedModelsGetUniqueNamesAndAClosedPromptDoesNotStopThem)
{
    ASSERT_TRUE(window->newDocument(QStringLiteral("Imports"), root.filePath(QStringLiteral("Imports"))));
    window->importModels({modelFile(QStringLiteral("a/part.ply"))});
    window->importModels({modelFile(QStringLiteral("b/part.obj"))});
    ASSERT_NE(work.createScanSubProject(QStringLiteral("scan")), nullptr); // unsaved
    {
        // The unsaved scan brings up one prompt for the whole call, not one for each file, and
        // closing it must not stop the two imports.
        PromptAnswerer closed{QString()};
        window->importModels({modelFile(QStringLiteral("c/part.stl")), modelFile(QStringLiteral("d/other.ply"))});
        EXPECT_EQ(closed.messages.size(), 1);
    }
    QCoreApplication::processEvents();
    // Names are made unique by base name, whatever the suffix: part.ply, part.obj and part.stl
    // become part, part_(2) and part_(3). The list keeps the order of creation.
    EXPECT_EQ(work.nodeNames(),
              (QStringList{QStringLiteral("part"), QStringLiteral("part_(2)"), QStringLiteral("scan"),
                           QStringLiteral("part_(3)"), QStringLiteral("other")}));
    for (const auto& node : work.nodeList()) {
        // The scan was created directly and not imported, so it is left out of the source check.
        if (node->name() == "scan") {
            continue;
        }
        std::string source;
        node->getProperty(nl::PropertyId::SourceType, source);
        EXPECT_EQ(source, "2") << node->name();
    }
    EXPECT_EQ(window->frame()->workMode(), NaloFrame::WORK_MODE_EDIT);
}

// Only marker frameworks become sets of the global-marker library: other
// files are named in a message and leave no set behind.
TEST_F(MainWindowProjectTest, ImportedFrameworksMakeSetsAndOtherFilesAreRefused)
{
    ASSERT_TRUE(library.newProject(root.filePath(QStringLiteral("Library")), QStringLiteral("Library")));
    AS::FrameMarkerDatasets set;
    // Four markers along x at 0, 10, 20 and 30, with normals along z.
    for (int i = 0; i < 4; ++i) {
        AS::FrameMarker m;
        m.id = i;
        m.position[0] = 10.0 * i;
        m.normal[2] = 1.0;
        set.markers.push_back(m);
    }
    const QString good = root.filePath(QStringLiteral("bridge.mkf"));
    ASSERT_TRUE(set.Export(QFile::encodeName(good).toStdString()));
    // It has the same suffix as the good file, so only the content can give it away.
    const QString bad = root.filePath(QStringLiteral("notes.mkf"));
    ASSERT_TRUE(writeText(bad, "not a framework\n"));

    EXPECT_FALSE(window->importFrameMarkers({bad}));
    EXPECT_TRUE(library.nodeNames().isEmpty());
    EXPECT_TRUE(sysMessageText().contains(QStringLiteral("notes.mkf"))) << sysMessageText().toStdString();

    // One bad file does not spoil the call: the good one is still imported and the result is true.
    EXPECT_TRUE(window->importFrameMarkers({bad, good}));
    ASSERT_EQ(library.nodeNames(), QStringList{QStringLiteral("bridge")});
    const auto node = std::dynamic_pointer_cast<nl::ScanSubProject>(library.nodeList().front());
    ASSERT_NE(node, nullptr);
    // The set keeps its own copy of the framework under a fixed file name, and the copy must match
    // the source byte for byte.
    QFile copied(QDir(QString::fromStdString(node->directory())).filePath(QStringLiteral("marker_framework.mkf")));
    QFile original(good);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), original.readAll());
}

// The model chosen in the project panel is the current model of the 3-D
// view's context menu: its entries follow their actions, none is held off.
TEST_F(MainWindowProjectTest, ContextMenuFollowsTheChosenModel)
{
    ASSERT_TRUE(showImportedModel(QStringLiteral("Menu"), QStringLiteral("m/part.ply")));
    ASSERT_EQ(window->frame()->workMode(), NaloFrame::WORK_MODE_EDIT);
    ASSERT_NE(window->currentRenderer(), nullptr);
    const viewrules::ContextMenuFacts facts = window->contextMenuFacts();
    EXPECT_EQ(facts.currentModelIndex, 0);
    EXPECT_FALSE(facts.isScanDocument);

    auto* container = dynamic_cast<ASGLWidgetContainer*>(window->frame()->mainView());
    ASSERT_NE(container, nullptr);
    // The caller owns the menu that is built, so it is deleted at the end of the test.
    std::unique_ptr<QMenu> menu(container->buildContextMenu());
    QMap<QString, QAction*> entries;
    for (QAction* a : menu->actions()) {
        // An entry that opens a submenu is filed under the submenu's title, any other under its
        // own text, so both kinds can be looked up the same way.
        entries[a->menu() != nullptr ? a->menu()->title() : a->text()] = a;
    }
    ASSERT_TRUE(entries.contains(QStringLiteral("缩放至视图大小")));
    EXPECT_TRUE(entries[QStringLiteral("缩放至视图大小")]->isEnabled());
    const std::pair<const char*, int> mirrored[] = {{"初始姿态", 301}, {"撤销", 201}, {"全选", 209},
                                                    {"网格可见", 309}, {"模型渲染模式", 313}};
    // The expected state is read from the window's action and not written down here, so the test
    // checks that the two agree, whichever state that is.
    for (const auto& m : mirrored) {
        ASSERT_TRUE(entries.contains(QString::fromUtf8(m.first))) << m.first;
        EXPECT_EQ(entries[QString::fromUtf8(m.first)]->isEnabled(), window->action(m.second)->isEnabled()) << m.first;
    }
    EXPECT_TRUE(entries[QStringLiteral("初始姿态")]->isEnabled());
    EXPECT_FALSE(entries[QStringLiteral("继续扫描")]->isEnabled()); // an imported model is no scan
}

// A view that switches to what an operation made (the mesh after a meshing)
// brings the function bar's operations up to date with the document.
TEST_F(MainWindowProjectTest, RenderChangeOffersTheOperationsOfWhatTheDocumentHolds)
{
    ASSERT_TRUE(showImportedModel(QStringLiteral("Ops"), QStringLiteral("o/part.ply")));
    ASSERT_NE(window->currentRenderer(), nullptr);
    ASSERT_TRUE(work.currentDocument()->hasTriMesh());
    // Switched off first, so that finding these actions enabled afterwards can only be the work of
    // the signal.
    for (int id = 707; id <= 711; ++id) {
        window->action(id)->setEnabled(false); // as before the mesh was made
    }
    emit window->currentRenderer()->sigRenderChanged(ModelData::TriMesh);
    for (int id = 707; id <= 711; ++id) {
        EXPECT_TRUE(window->action(id)->isEnabled()) << id;
    }
    EXPECT_FALSE(window->action(701)->isEnabled()); // an imported mesh has nothing to fuse
}

TEST_F(MainWindowProjectTest, FailedSaveSaysSoAndStopsTheClose)
{
    const QString other = makeProject(QStringLiteral("Other"), kOwnSerial);
    makeModifiedWorkProject(QStringLiteral("Broken"));
    const QString folder = root.filePath(QStringLiteral("Broken"));
    // The project's folder is gone and a file holds its place: no save can
    // succeed.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(writeText(folder, "not a folder"));

    PromptAnswerer save(QStringLiteral("保存"));
    EXPECT_FALSE(window->openProjectFile(other));
    EXPECT_EQ(save.messages.size(), 1);
    EXPECT_EQ(work.projectName(), QStringLiteral("Broken")); // still open, with its changes
    EXPECT_TRUE(window->isModified());
    EXPECT_EQ(sysMessageText(), QStringLiteral("工程保存失败"));
    // Comes after the count of messages, because a further prompt would add to it. The save still
    // cannot succeed, so the project is not ready to close.
    EXPECT_FALSE(window->readyToCloseProject());
}

TEST_F(MainWindowProjectTest, ClosedPromptStopsWhatWouldCloseTheProjectAndDontSaveGoesOn)
{
    const QString other = makeProject(QStringLiteral("Other"), kOwnSerial);
    makeModifiedWorkProject(QStringLiteral("Edited"));
    {
        PromptAnswerer closed{QString()};
        EXPECT_FALSE(window->openProjectFile(other));
        window->onNewActionTriggered();
        // Opening another project and making a new one each asked once, and both gave up when the
        // prompt was closed.
        EXPECT_EQ(closed.messages.size(), 2);
        EXPECT_EQ(work.projectName(), QStringLiteral("Edited"));
        EXPECT_TRUE(window->isModified());
    }
    // Created only after the first answerer is gone, so two of them never compete for the same
    // prompt.
    PromptAnswerer dontSave(QStringLiteral("不保存"));
    EXPECT_TRUE(window->openProjectFile(other));
    EXPECT_EQ(work.projectName(), QStringLiteral("Other"));
    EXPECT_EQ(dontSave.messages.size(), 1);
}

TEST_F(MainWindowProjectTest, ShownWindowAsksAndRefusesWithDialogsInChineseAndEnglish)
{
    const QString newer = makeProject(QStringLiteral("Newer"), kOwnSerial, QStringLiteral("3.0"));
    const QString other = makeProject(QStringLiteral("Other"), kOtherSerial);
    makeModifiedWorkProject(QStringLiteral("Edited"));
    window->show();
    QCoreApplication::processEvents();
    QSignalSpy version(window.get(), &NlMainWindow::sigProjectNotSupported);
    QSignalSpy series(window.get(), &NlMainWindow::sigProjectNotSupported2);
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("zh");
        // The pictures are named in the order of the three calls below: version, series, save.
        // Changing that order would put the pictures under the wrong names.
        PromptAnswerer answer(QString(), {QStringLiteral("project_version_%1.png").arg(lang),
                                          QStringLiteral("project_series_%1.png").arg(lang),
                                          QStringLiteral("project_save_%1.png").arg(lang)});
        EXPECT_FALSE(window->checkProjectOpenable(newer));
        EXPECT_FALSE(window->checkProjectOpenable(other));
        // -1 is the result for a prompt closed without an answer.
        EXPECT_EQ(window->askSaveProject(), -1);
        ASSERT_EQ(answer.messages.size(), 3);
        for (const QString& message : answer.messages) {
            EXPECT_EQ(nltest::hasHan(message), !english) << message.toStdString();
        }
    }
    // The language is not part of the fixture, and other tests compare Chinese texts, so it must
    // be set back here.
    nltest::useEnglish(false);
    EXPECT_EQ(version.count() + series.count(), 0); // shown, not signalled
    EXPECT_TRUE(window->isModified());
}

// Paint events that reach a widget or anything inside it.
class PaintCounter : public QObject
{
public:
    // The filter sits on the application because a filter on the root alone would not see the
    // paints of the widgets inside it.
    explicit PaintCounter(QWidget* root) : m_root(root) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }

    // Paints of the work frame after every view in it asked for a new picture.
    int paintsAfterRedrawRequest(NaloFrame* frame)
    {
        // Counting starts afresh, so paints from before the request are not included.
        count = 0;
        for (IViewContainer* view : {frame->mainView(), frame->featureView(), frame->upperMarkView(),
                                     frame->lowerMarkView(), frame->markResultView()}) {
            if (view != nullptr) {
                view->requestRedraw();
            }
        }
        m_root->update();
        // Redraw requests are served later by the event loop. The wait runs it for 300 ms, so a
        // result of zero means that nothing was painted in that time.
        QTest::qWait(300);
        return count;
    }

    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        // isAncestorOf() is false for the root itself, hence the separate comparison, and also for
        // widgets in another window, so the paints of a prompt do not count.
        if (event->type() == QEvent::Paint && widget != nullptr && (widget == m_root || m_root->isAncestorOf(widget))) {
            ++count;
        }
        // Only counts: returning false lets the event go on to its widget.
        return false;
    }

private:
    // Not owned; it must outlive the counter.
    QWidget* m_root;
};

// While the close asks about the modified project (a scan may still hand
// its views clouds meanwhile) the work frame draws nothing, so the GUI
// thread is free for the answer and for ending the scan; a prompt closed
// without an answer keeps the window and gives the drawing back.
TEST_F(MainWindowProjectTest, CloseStopsTheFrameDrawingWhileItAsksAndAClosedPromptGivesItBack)
{
    makeModifiedWorkProject(QStringLiteral("Drawn"));
    window->show();
    // A window that is not yet on screen gets no paints, so the baseline count below has to wait
    // for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    PaintCounter paints(window->frame());
    ASSERT_GT(paints.paintsAfterRedrawRequest(window->frame()), 0) << "the frame draws before the close";

    // Starts at a value no count can have: if the prompt never came up, the comparison with 0
    // fails instead of passing by chance.
    int paintsWhileAsked = -1;
    bool asked = false;
    {
        PromptAnswerer closed{QString()};
        closed.whilePrompted = [&] {
            // Measures once only, even if a later poll finds a prompt still visible. The prompt
            // stays open during the measurement because it is answered after the callback returns.
            if (!asked) {
                asked = true;
                paintsWhileAsked = paints.paintsAfterRedrawRequest(window->frame());
            }
        };
        EXPECT_FALSE(window->close());
        EXPECT_EQ(closed.messages.size(), 1);
    }
    EXPECT_EQ(paintsWhileAsked, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_GT(paints.paintsAfterRedrawRequest(window->frame()), 0) << "the frame stays still after the prompt";
}

} // namespace prjcmdtest
