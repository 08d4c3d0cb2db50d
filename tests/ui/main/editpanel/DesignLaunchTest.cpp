// Handing the shown model to the design application: the rules, and the
// edit panel's slot against a stand-in application (a shell script that
// records its arguments) started through the program's own launch path.
#include "DesignLaunchRules.h"
#include "PanelExportRules.h"
#include "FrameStandIns.h"
#include "JsonConfig.h"
#include "LanguageMgr.h"
#include "NaloDocument.h"
#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NaloScanConfig.h"
#include "NlEditPanel.h"
#include "NlMessageBox.h"
#include "ProjectNode.h"
#include "ScanProjectFixture.h"
#include "TestSupport.h"
#include "UiLanguage.h"
#include "UtilConfine.h"
#include "UtilRegistry.h"

#include "AppContext.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- Rules ------------------------------------------------------------------

TEST(DesignLaunchRules, ModelFileNamesTakeTheFirstFreeCounter)
{
    // The path is only a prefix here. The callback passed to uniqueExportName answers from a set
    // of names, so the cases need no files on disk.
    const QString folder = QStringLiteral("/p/data/g");
    struct Case
    {
        int type;
        std::set<QString> existing;
        const char* expected; // empty: nothing is written for the type
    };
    const Case cases[] = {
        {1, {}, "part_pc.asc"},
        {1, {"part_pc.asc"}, "part_pc(1).asc"},
        {2, {}, "part_mesh.ply"},
        {2, {"part_mesh.ply"}, "part_mesh(1).ply"},
        {2, {"part_mesh.ply", "part_mesh(1).ply", "part_mesh(2).ply"}, "part_mesh(3).ply"},
        // A gap is taken: only the plain name and the counters are tried in order.
        {2, {"part_mesh.ply", "part_mesh(2).ply"}, "part_mesh(1).ply"},
        // Files of the other kinds do not count.
        {3, {"part_mesh.ply", "part_pc.asc"}, "part_tex_mesh.ply"},
        {3, {"part_tex_mesh.ply"}, "part_tex_mesh(1).ply"},
        {0, {}, ""},
        {4, {}, ""},
        {5, {}, ""},
        {6, {}, ""},
        {-1, {}, ""},
    };
    // An empty expected name stands for a type that modelKindFor must report as unsupported, and
    // such a case ends after that check. Types 1 to 3 are supported; 0, 4, 5, 6 and -1 are not.
    for (const Case& c : cases) {
        const designlaunch::ModelKind kind = designlaunch::modelKindFor(c.type);
        EXPECT_EQ(kind.supported, c.expected[0] != '\0') << c.type;
        if (!kind.supported) {
            continue;
        }
        // Keeps each full path the function asks about, in order, so that the search itself can be
        // checked as well as its result.
        std::vector<QString> asked;
        const QString name =
            designlaunch::uniqueExportName(folder, QStringLiteral("part"), kind, [&](const QString& p) {
                asked.push_back(p);
                // The callback gets a full path, while the set holds bare names. The folder has 9
                // characters, so mid(10) drops it together with the slash:
                // "/p/data/g/part_mesh.ply" becomes "part_mesh.ply".
                return c.existing.count(p.mid(folder.size() + 1)) != 0;
            });
        EXPECT_EQ(name, QString::fromUtf8(c.expected)) << c.type;
        ASSERT_FALSE(asked.empty());
        // The first question must be about the name without a counter and the last about the name
        // returned. With part_mesh.ply taken, the questions are part_mesh.ply and then
        // part_mesh(1).ply. A name returned without being asked about would fail here.
        EXPECT_EQ(asked.front(), folder + QStringLiteral("/part") + kind.nameSuffix + kind.fileSuffix);
        EXPECT_EQ(asked.back(), folder + QLatin1Char('/') + name);
    }
    // A name with placeholders of its own stays as it is.
    const designlaunch::ModelKind mesh = designlaunch::modelKindFor(2);
    // The callback says "taken" for the first two questions and "free" for the third, so the plain
    // name and (1) are passed over and (2) is the result. Filling the counter into a string that
    // already holds the node name would replace the %1 or %2 of that name.
    int calls = 0;
    EXPECT_EQ(designlaunch::uniqueExportName(folder, QStringLiteral("a%1%2"), mesh,
                                             [&](const QString&) { return ++calls < 3; }),
              QStringLiteral("a%1%2_mesh(2).ply"));
}

TEST(DesignLaunchRules, NodeNamesBecomeOnePlainFileName)
{
    // Unwanted characters are dropped, not replaced, so "C:\x" gives "Cx" and "a*b?c<d>e|f" gives
    // "abcdef". Leading dots and outer blanks go too, while inner blanks and Chinese characters
    // stay. When nothing is left, as with ".." or "/", the stem is "model", which keeps the file
    // name from starting with the bare suffix.
    const std::pair<const char*, const char*> cases[] = {
        {"scan 1", "scan 1"},
        {"a\"b\"", "ab"},
        {"../../evil", "evil"},
        {"..\\..\\evil", "evil"},
        {"sub/dir/name", "subdirname"},
        {"  .hidden  ", "hidden"},
        {"C:\\x", "Cx"},
        {"a*b?c<d>e|f", "abcdef"},
        {"tab\there\nnow", "tabherenow"},
        {"扫描 2", "扫描 2"},
        {"..", "model"},
        {"/", "model"},
        {"", "model"},
    };
    for (const auto& c : cases) {
        const QString stem = panelexport::safeFileStem(QString::fromUtf8(c.first));
        EXPECT_EQ(stem, QString::fromUtf8(c.second)) << c.first;
        // The result must also pass the program's separate rule for a single path component, so
        // the two rules have to agree for each of these names.
        EXPECT_TRUE(util::isSafePathComponent(stem.toStdString())) << c.first;
    }
}

TEST(DesignLaunchRules, TheRecordLeadsToAnExecutableOrSaysWhatIsWrong)
{
    nltest::TempDir dir;
    const QString app = dir.file(QStringLiteral("app"));
    // A directory normally carries the execute permission as well, meaning that it may be entered.
    // A check of that permission alone would accept this folder as the application, so its case
    // below expects Damaged.
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/folder-named-like-it")));
    ASSERT_TRUE(nltest::writeAll(app + QStringLiteral("/Design"), QByteArray("#!/bin/sh\n")));
    ASSERT_TRUE(QFile::setPermissions(app + QStringLiteral("/Design"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(nltest::writeAll(app + QStringLiteral("/Plain"), QByteArray("#!/bin/sh\n")));
    // On Unix this makes a symbolic link. Its case expects Ready, with the link's own path as the
    // executable rather than the path of its target.
    ASSERT_TRUE(QFile::link(app + QStringLiteral("/Design"), app + QStringLiteral("/Linked")));
    using designlaunch::InstallState;
    struct Case
    {
        QString location;
        QString name;
        InstallState state;
    };
    // An empty or blank location means that nothing is installed; a location that is given but
    // leads to no usable file means Damaged. The relative "app/" is refused, and so is
    // "../Design", although from that folder it would reach the real executable. The separator at
    // the end of the location is optional.
    const Case cases[] = {
        {QString(), QStringLiteral("Design"), InstallState::NotInstalled},
        {QStringLiteral("  "), QStringLiteral("Design"), InstallState::NotInstalled},
        {app + QLatin1Char('/'), QStringLiteral("Design"), InstallState::Ready},
        {app, QStringLiteral("Design"), InstallState::Ready},
        {app + QLatin1Char('/'), QStringLiteral("Linked"), InstallState::Ready},
        {app + QLatin1Char('/'), QStringLiteral("Missing"), InstallState::Damaged},
        {app + QLatin1Char('/'), QStringLiteral("Plain"), InstallState::Damaged},
        {app + QLatin1Char('/'), QStringLiteral("folder-named-like-it"), InstallState::Damaged},
        {dir.file(QStringLiteral("gone/")), QStringLiteral("Design"), InstallState::Damaged},
        {QStringLiteral("app/"), QStringLiteral("Design"), InstallState::Damaged},
        {app + QStringLiteral("/folder-named-like-it/"), QStringLiteral("../Design"), InstallState::Damaged},
        {app + QLatin1Char('/'), QString(), InstallState::Damaged},
    };
    for (const Case& c : cases) {
        const designlaunch::Installation got = designlaunch::installationFrom(c.location, c.name);
        EXPECT_EQ(got.state, c.state) << c.location.toStdString() << " " << c.name.toStdString();
        // The executable path is checked only for Ready. Both forms of the location, with and
        // without the final separator, must give exactly one slash before the name.
        if (c.state == InstallState::Ready) {
            EXPECT_EQ(got.executable, app + QLatin1Char('/') + c.name);
        }
    }
    EXPECT_EQ(designlaunch::registryKey(QStringLiteral("Maker\\App")),
              QStringLiteral("SOFTWARE\\WOW6432Node\\Maker\\App"));
}

TEST(DesignLaunchRules, DataFolderAndPage)
{
    // The result comes back through the last parameter. It starts with a marker text, so that the
    // refusals below can show that a refused call leaves the caller's string alone.
    QString folder = QStringLiteral("unchanged");
    ASSERT_TRUE(designlaunch::dataFolderOf(QStringLiteral("/p/proj"), QStringLiteral("0f3a-77"), folder));
    EXPECT_EQ(folder, QStringLiteral("/p/proj/data/0f3a-77"));
    // The guid becomes the last part of a path. An empty one or "." would name the data folder
    // itself, and the others would climb out of it, add levels or start from the root.
    for (const char* guid : {"", ".", "..", "../x", "a/b", "a\\b", "/abs"}) {
        folder = QStringLiteral("unchanged");
        EXPECT_FALSE(designlaunch::dataFolderOf(QStringLiteral("/p/proj"), QString::fromUtf8(guid), folder)) << guid;
        EXPECT_EQ(folder, QStringLiteral("unchanged"));
    }

    const QUrl china(QStringLiteral("https://cn.example/d"));
    const QUrl world(QStringLiteral("https://example.com/d"));
    EXPECT_EQ(designlaunch::pageForLanguage(QStringLiteral("zh_CN"), china, world), china);
    // Only the exact code zh_CN leads to the Chinese page. A shared prefix is not enough: "zh" and
    // "zh_TW" get the international page, as does an empty language.
    for (const char* language : {"en_US", "", "zh_TW", "zh", "ja"}) {
        EXPECT_EQ(designlaunch::pageForLanguage(QString::fromUtf8(language), china, world), world) << language;
    }
}

TEST(DesignLaunchRules, SettingsFallBackToTheirDefaults)
{
    // This is a reference to the configuration that the getters read, so values set here outlast
    // the test. For that reason reset runs both at the start and at the end.
    JsonConfig& config = NaloScanConfig::jsonConfig();
    const QString group = QStringLiteral("designApp");
    const QStringList keys{"vendorKey", "executable", "chinesePage", "internationalPage"};
    // A default-constructed QJsonValue is null. The getters must treat a null entry like a missing
    // one, since the defaults are read right after the first reset.
    auto reset = [&] {
        for (const QString& key : keys) {
            config.setValue(group, key, QJsonValue());
        }
    };
    reset();
    EXPECT_EQ(NaloScanConfig::getDesignAppVendorKey(), QStringLiteral("NaloScan\\NaloDesign"));
    EXPECT_EQ(NaloScanConfig::getDesignAppExecutable(), QStringLiteral("NaloDesign"));
    // Both default pages are kept, to be compared again once unusable values are set. Only their
    // scheme and host are tested directly, so the path of a page may change without touching this
    // test.
    const QString chinese = NaloScanConfig::getDesignAppChinesePage();
    const QString international = NaloScanConfig::getDesignAppInternationalPage();
    for (const QString& page : {chinese, international}) {
        const QUrl url(page);
        EXPECT_EQ(url.scheme(), QStringLiteral("https")) << page.toStdString();
        EXPECT_TRUE(url.host().endsWith(QStringLiteral("naloscan.cn")) ||
                    url.host().endsWith(QStringLiteral("naloscan.com")))
            << page.toStdString();
    }

    // Unusable values give the defaults.
    config.setValue(group, QStringLiteral("vendorKey"), QStringLiteral("   "));
    // The executable setting must be a bare file name, so a value with path parts is refused. The
    // two pages are refused for their schemes, file and http; https is the one that is accepted
    // below.
    config.setValue(group, QStringLiteral("executable"), QStringLiteral("../bin/sh"));
    config.setValue(group, QStringLiteral("chinesePage"), QStringLiteral("file:///etc/passwd"));
    config.setValue(group, QStringLiteral("internationalPage"), QStringLiteral("http://example.com/"));
    EXPECT_EQ(NaloScanConfig::getDesignAppVendorKey(), QStringLiteral("NaloScan\\NaloDesign"));
    EXPECT_EQ(NaloScanConfig::getDesignAppExecutable(), QStringLiteral("NaloDesign"));
    EXPECT_EQ(NaloScanConfig::getDesignAppChinesePage(), chinese);
    EXPECT_EQ(NaloScanConfig::getDesignAppInternationalPage(), international);
    // A number instead of a string checks the wrong JSON type, which must give the default just
    // like a bad string.
    config.setValue(group, QStringLiteral("executable"), 7);
    EXPECT_EQ(NaloScanConfig::getDesignAppExecutable(), QStringLiteral("NaloDesign"));

    // Usable values are taken.
    config.setValue(group, QStringLiteral("vendorKey"), QStringLiteral(" Maker\\App "));
    config.setValue(group, QStringLiteral("executable"), QStringLiteral("design-app"));
    config.setValue(group, QStringLiteral("chinesePage"), QStringLiteral("https://cn.example/design"));
    config.setValue(group, QStringLiteral("internationalPage"), QStringLiteral("https://example.com/design"));
    // The blanks around the stored vendor key are trimmed, while its inner backslash stays: "
    // Maker\App " is read as "Maker\App".
    EXPECT_EQ(NaloScanConfig::getDesignAppVendorKey(), QStringLiteral("Maker\\App"));
    EXPECT_EQ(NaloScanConfig::getDesignAppExecutable(), QStringLiteral("design-app"));
    EXPECT_EQ(NaloScanConfig::getDesignAppChinesePage(), QStringLiteral("https://cn.example/design"));
    EXPECT_EQ(NaloScanConfig::getDesignAppInternationalPage(), QStringLiteral("https://example.com/design"));
    reset();
}

// ---- The slot -----------------------------------------------------------------

// Answers every message box that opens with the next queued value (else
// closes it by its title bar) and records what it showed.
class DesignBoxAnswerer
{
public:
    struct Seen
    {
        QStringList labels; // the title bar's text among them
        QStringList buttons;
    };

    // A modal box runs its own event loop inside the slot, so the test cannot go on until the box
    // is closed. Timer events still arrive in that loop, which lets this polling find the box and
    // answer it while trigger() is waiting.
    DesignBoxAnswerer()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }
    void queue(int value) { m_answers.push_back(value); }
    const std::vector<Seen>& seen() const { return m_seen; }
    // Forgets only what was seen. Queued answers stay, so queue() may be called before or after
    // it.
    void clear() { m_seen.clear(); }

private:
    void answer()
    {
        // Without a modal widget, or with one of another class, the tick does nothing and the next
        // one looks again.
        auto* box = qobject_cast<NlMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        Seen seen;
        // The search goes through children at any depth, which is how the title bar's text gets
        // into the list. Labels and buttons without text are left out, so a test can compare the
        // list of buttons exactly.
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                seen.labels << label->text();
            }
        }
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            if (!button->text().isEmpty()) {
                seen.buttons << button->text();
            }
        }
        // When the variable names a folder, each box is also saved there as a picture. The counter
        // is static and so goes on across the tests of one run; otherwise each test would
        // overwrite the pictures of the one before.
        const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
        if (!shots.isEmpty()) {
            static int count = 0;
            box->grab().save(QStringLiteral("%1/designlaunch_%2.png").arg(shots).arg(++count));
        }
        // The texts are stored before the answer, because the answer ends the box. A box that
        // stayed open would be recorded again at the next tick, and the tests that expect exactly
        // one would fail.
        m_seen.push_back(seen);
        // A box nobody queued an answer for is closed all the same. An unexpected box thus shows
        // up in seen() instead of blocking the test run.
        if (m_answers.empty()) {
            box->slotCloseButtonClicked();
        } else {
            const int value = m_answers.front();
            m_answers.erase(m_answers.begin());
            box->slotHandleButtonClicked(value);
        }
    }

    QTimer m_timer;
    std::vector<int> m_answers;
    std::vector<Seen> m_seen;
};

// A scan sub-project (point cloud, mesh and textured mesh) open in the
// working project manager and shown by the work frame; a stand-in design
// application named by the installation record.
class DesignLaunchSlot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Whether the variable was set is kept apart from its value, since qgetenv gives an empty
        // array for an unset variable too. These lines come first because TearDown also runs after
        // a failed ASSERT in SetUp and then restores what is saved here.
        m_hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        m_oldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_dir.file(QStringLiteral("config")).toLocal8Bit());
        // The blank in the folder name is wanted: the launch has to cope with it in the path of
        // the executable.
        m_appFolder = m_dir.file(QStringLiteral("Nalo Design"));
        m_argsFile = m_dir.file(QStringLiteral("args.txt"));
        ASSERT_TRUE(QDir().mkpath(m_appFolder));

        scanfixture::ScanProject scan;
        std::string why;
        ASSERT_TRUE(scanfixture::makeScanProject(m_dir.pathStd() + "/project", scan, why)) << why;
        const std::string rootFile = scan.rootFile;
        m_projectFolder = QString::fromStdString(scan.projectFolder);
        m_dataFolder = QString::fromStdString(scan.subFolder);
        // Assigning an empty value lets go of what the fixture struct still holds before the
        // manager opens the same project from disk. The paths needed later were copied out above.
        scan = scanfixture::ScanProject();

        // The managers are passed as pointers to members of this fixture, and the mode as a lambda
        // that reads m_projectMode at each call. A test can therefore change the mode in the
        // middle, and TearDown must clear the managers before the members go.
        appctx::Managers managers;
        managers.workProjects = &m_manager;
        managers.globalMarkerProjects = &m_markerManager;
        managers.projectMode = [this] { return m_projectMode; };
        appctx::setManagers(managers);
        ASSERT_TRUE(m_manager.openProject(QString::fromStdString(rootFile)));
        for (const std::shared_ptr<nl::ProjectNode>& node : m_manager.nodeList()) {
            if (node->name() == scanfixture::kSubProjectName) {
                m_node = node;
            }
        }
        ASSERT_TRUE(m_node);
        // The document is loaded first and its node made current afterwards; the check that
        // follows confirms that the manager then offers a current document. The frame and the
        // panel are built on that state.
        ASSERT_TRUE(m_manager.loadDocument(m_node));
        m_manager.setCurrentNode(m_node);
        ASSERT_NE(m_manager.currentDocument(), nullptr);

        m_host.manager = &m_manager;
        NaloFrameServices services;
        services.host = &m_host;
        services.makeContainer = [](bool, QWidget* parent) { return new frametest::FrameView(parent); };
        m_frame = std::make_unique<NaloFrame>(nullptr, services);
        ASSERT_TRUE(m_frame->disPlayEditModel(m_node));
        ASSERT_NE(m_frame->currentRenderer(), nullptr);

        // The panel gets its action through the lookup, which knows only the id 721 and gives null
        // for any other. m_actionOwner owns the action, so it is still there when the panel is
        // destroyed.
        m_design = new QAction(&m_actionOwner);
        m_panel = std::make_unique<NlEditPanel>(&m_panelFrame, nullptr,
                                                [this](int id) { return id == 721 ? m_design : nullptr; });
    }

    void TearDown() override
    {
        // The panel and the frame go before the project they work on. Objects given to deleteLater
        // are destroyed only when the DeferredDelete events are delivered, so these are sent while
        // the project is still open.
        m_panel.reset();
        m_frame.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_manager.closeProject();
        appctx::clearManagers();
        if (m_hadXdg) {
            qputenv("XDG_CONFIG_HOME", m_oldXdg);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }

    // The installation record names the folder (with the trailing separator
    // the installer writes).
    void writeRecord(const QString& folder)
    {
        const QString file = QString::fromStdString(util::registryFilePath());
        // The registry file must lie inside the temporary folder. If the redirected
        // XDG_CONFIG_HOME were not followed, the write below would replace the real record of
        // whoever runs the test.
        ASSERT_TRUE(file.startsWith(m_dir.path()));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        // The group has the form that designlaunch::registryKey builds, here with the default
        // vendor key. It matches only while the settings are at their defaults.
        ASSERT_TRUE(nltest::writeAll(file, QStringLiteral("[SOFTWARE\\WOW6432Node\\NaloScan\\NaloDesign]\n"
                                                          "NaloDesign Location=%1\n")
                                               .arg(folder)
                                               .toUtf8()));
    }

    // The stand-in application: writes its arguments, one per line, into the
    // arguments file (through a temporary file, so it appears whole).
    void installApplication(bool executable = true)
    {
        writeRecord(m_appFolder + QLatin1Char('/'));
        const QString script = m_appFolder + QStringLiteral("/NaloDesign");
        // Each argument ends up on a line of its own, so a path split at its blanks would show as
        // several lines. QString::arg fills in only the %1; the %s is left for the shell's printf.
        ASSERT_TRUE(
            nltest::writeAll(script, QStringLiteral("#!/bin/sh\n"
                                                    "out='%1'\n"
                                                    ": > \"$out.part\"\n"
                                                    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.part\"; done\n"
                                                    "mv \"$out.part\" \"$out\"\n")
                                         .arg(m_argsFile)
                                         .toUtf8()));
        QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable) {
            permissions |= QFileDevice::ExeOwner;
        }
        ASSERT_TRUE(QFile::setPermissions(script, permissions));
    }

    void show(ModelDataType type)
    {
        // A failed ASSERT leaves only this helper, not the calling test. The last check makes sure
        // that the type really changed, since otherwise the test would go on to hand over the
        // model shown before.
        NaloRenderer* renderer = m_frame->currentRenderer();
        ASSERT_NE(renderer, nullptr);
        renderer->load(type, false, false);
        ASSERT_EQ(renderer->modelDataType(), type);
    }

    // The arguments the application was started with; empty when it was not
    // started within the wait.
    QStringList launchArguments(int waitMs = 10000)
    {
        // The application is a separate process, so its file appears some time after trigger() has
        // returned. Tests that expect no start pass a short wait, because they use it up in full.
        if (!nltest::waitUntil([&] { return QFileInfo::exists(m_argsFile); }, waitMs)) {
            return {};
        }
        // The text ends with a line break, so "a\n" splits into "a" and an empty piece, and just
        // that one piece is removed. A start without arguments gives an empty file and hence an
        // empty list, the same as no start at all.
        QStringList lines = QString::fromUtf8(nltest::readAll(m_argsFile)).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
        // The file is removed so that the next call waits for a new start and does not read the
        // old arguments again.
        QFile::remove(m_argsFile);
        return lines;
    }

    QStringList dataFiles() const
    {
        return QDir(m_dataFolder).entryList(QDir::Files, QDir::Name);
    }
    // Everything in the project folder and in its "data" folder.
    QStringList projectFiles() const
    {
        // Folders are listed by name and not entered, apart from "data". New files inside the
        // sub-project's own folder therefore leave this list unchanged, while a file placed one or
        // two levels higher would show.
        const QDir::Filters filter = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot;
        QStringList all = QDir(m_projectFolder).entryList(filter, QDir::Name);
        for (const QString& name : QDir(m_projectFolder + QStringLiteral("/data")).entryList(filter, QDir::Name)) {
            all << QStringLiteral("data/") + name;
        }
        return all;
    }

    nltest::TempDir m_dir;
    bool m_hadXdg = false;
    QByteArray m_oldXdg;
    QString m_appFolder;
    QString m_argsFile;
    QString m_projectFolder;
    QString m_dataFolder;
    int m_projectMode = 1;
    NaloProjectManager m_manager;
    NaloProjectManager m_markerManager;
    std::shared_ptr<nl::ProjectNode> m_node;
    frametest::FakeFrameHost m_host;
    std::unique_ptr<NaloFrame> m_frame;
    QObject m_actionOwner;
    QAction* m_design = nullptr;
    QWidget m_panelFrame;
    std::unique_ptr<NlEditPanel> m_panel;
    DesignBoxAnswerer m_boxes;
};

TEST_F(DesignLaunchSlot, WritesTheShownModelBesideEarlierOnesAndStartsTheApplicationWithIt)
{
    installApplication();
    // Takes the plain name in advance, so that the first hand-over has to use counter 1. The text
    // "earlier" is read back below to show that the file was not overwritten.
    ASSERT_TRUE(nltest::writeAll(m_dataFolder + QStringLiteral("/scan 1_mesh.ply"), QByteArray("earlier")));

    show(ModelData::TriMesh);
    m_design->trigger();
    const QString written = m_dataFolder + QStringLiteral("/scan 1_mesh(1).ply");
    // The comparison is with a list of exactly one entry, so the path with its blanks must arrive
    // as a single argument and no other argument may come with it.
    EXPECT_EQ(launchArguments(), QStringList{written});
    EXPECT_GT(QFileInfo(written).size(), 0);
    EXPECT_EQ(nltest::readAll(m_dataFolder + QStringLiteral("/scan 1_mesh.ply")), QByteArray("earlier"));

    // Each hand-over writes a new file.
    m_design->trigger();
    // By now the plain name and (1) both exist, so the counter goes on to 2.
    EXPECT_EQ(launchArguments(), QStringList{m_dataFolder + QStringLiteral("/scan 1_mesh(2).ply")});

    show(ModelData::PointCloud);
    m_design->trigger();
    const QString cloud = m_dataFolder + QStringLiteral("/scan 1_pc.asc");
    EXPECT_EQ(launchArguments(), QStringList{cloud});
    EXPECT_GT(QFileInfo(cloud).size(), 0);

    // The textured mesh goes with the texture image the document writes beside it.
    show(ModelData::TextureMesh);
    m_design->trigger();
    const QString textured = m_dataFolder + QStringLiteral("/scan 1_tex_mesh.ply");
    EXPECT_EQ(launchArguments(), QStringList{textured});
    EXPECT_GT(QFileInfo(textured).size(), 0);
    EXPECT_GT(QFileInfo(m_dataFolder + QStringLiteral("/scan 1_tex_mesh.jpg")).size(), 0);
    EXPECT_TRUE(m_boxes.seen().empty());
}

TEST_F(DesignLaunchSlot, NodeNamesNeverLeaveTheDataFolderNorSplitTheArgument)
{
    installApplication();
    show(ModelData::TriMesh);
    // Taken after the installation, so that a later difference can come only from the hand-overs.
    const QStringList before = projectFiles();
    const std::pair<const char*, const char*> cases[] = {
        {"say \"hi\" there", "say hi there_mesh.ply"},
        {"../../escaped", "escaped_mesh.ply"},
        {"../data", "data_mesh.ply"},
        {"two  blanks ", "two  blanks_mesh.ply"},
    };
    // The four names give four different stems, so no counter appears. "../data" becomes "data"
    // and ends as data_mesh.ply in the sub-project's folder. Of "two  blanks " only the last blank
    // is dropped, and the double one inside has to reach the application unchanged.
    for (const auto& c : cases) {
        m_node->setName(c.first);
        m_design->trigger();
        EXPECT_EQ(launchArguments(), QStringList{m_dataFolder + QLatin1Char('/') + QString::fromUtf8(c.second)})
            << c.first;
        EXPECT_TRUE(QFileInfo::exists(m_dataFolder + QLatin1Char('/') + QString::fromUtf8(c.second))) << c.first;
    }
    // Nothing new outside the sub-project's own folder.
    EXPECT_EQ(projectFiles(), before);
    EXPECT_TRUE(m_boxes.seen().empty());
}

TEST_F(DesignLaunchSlot, AnUnusableOrRefusedExecutableShowsTheDamagedBox)
{
    show(ModelData::TriMesh);
    const QStringList before = dataFiles();
    // The order matters. The first setup needs the application folder without the script, and the
    // second one creates that script.
    const std::function<void()> setups[] = {
        [&] { writeRecord(m_appFolder + QLatin1Char('/')); },           // folder without the file
        [&] { installApplication(false); },                              // the file is not executable
        [&] { writeRecord(m_dir.file(QStringLiteral("nowhere/"))); },   // no such folder
    };
    for (const auto& setup : setups) {
        setup();
        m_boxes.clear();
        m_boxes.queue(0x400);
        m_design->trigger();
        ASSERT_EQ(m_boxes.seen().size(), 1u);
        const QStringList& labels = m_boxes.seen()[0].labels;
        EXPECT_TRUE(labels.contains(QStringLiteral("关于Nalo Design")));
        EXPECT_TRUE(labels.contains(QStringLiteral("Nalo Design 已更改/损坏，请修复后重新尝试")))
            << labels.join('|').toStdString();
        // No new file may appear: in these three cases the damage is found before the model is
        // written.
        EXPECT_EQ(dataFiles(), before);
    }
    EXPECT_TRUE(launchArguments(300).isEmpty());

    // The system refuses to start it (its interpreter is missing): the same
    // box, after the model was written.
    writeRecord(m_appFolder + QLatin1Char('/'));
    // This script is a regular, executable file, so it passes the check of the installation and
    // the model is written. The start fails only when the system looks for the interpreter named
    // in the first line.
    const QString script = m_appFolder + QStringLiteral("/NaloDesign");
    ASSERT_TRUE(nltest::writeAll(script, QByteArray("#!/nonexistent/interpreter\n")));
    ASSERT_TRUE(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    m_boxes.clear();
    m_boxes.queue(0x400);
    m_design->trigger();
    ASSERT_EQ(m_boxes.seen().size(), 1u);
    EXPECT_TRUE(m_boxes.seen()[0].labels.contains(QStringLiteral("Nalo Design 已更改/损坏，请修复后重新尝试")));
    // The new file is appended to the earlier list, so the comparison relies on its name sorting
    // after the names already there.
    EXPECT_EQ(dataFiles(), before + QStringList{QStringLiteral("scan 1_mesh.ply")});
}

TEST_F(DesignLaunchSlot, WithoutRecordTheDescriptionLeadsToThePageOfTheLanguage)
{
    show(ModelData::TriMesh);
    const QStringList before = dataFiles();
    std::vector<QUrl> opened;
    // The opener is replaced so that no browser starts. The lambda refers to the local vector, so
    // the earlier opener has to be put back before the test ends.
    const designlaunch::UrlOpener previous = designlaunch::setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    // A default-constructed QLocale is a copy of the current default locale. It is kept so that
    // the default can be restored after the language switches.
    const QLocale locale;
    const QString langDir = QCoreApplication::applicationDirPath() + QStringLiteral("/lang");

    struct Case
    {
        const char* language;
        int answer; // 0: closed by its title bar
        const char* title;
        const char* button;
        QString page;
    };
    const Case cases[] = {
        {"zh_CN", 0x400, "关于Nalo Design", " 了解更多", NaloScanConfig::getDesignAppChinesePage()},
        {"zh_CN", 0, "关于Nalo Design", " 了解更多", QString()},
        {"en_US", 0x400, "About Nalo Design", " Learn more", NaloScanConfig::getDesignAppInternationalPage()},
    };
    for (const Case& c : cases) {
        LanguageMgr::switchLanguage(QString::fromUtf8(c.language), QStringLiteral("NaloScan"), langDir);
        ASSERT_EQ(LanguageMgr::currentLanguage(), QString::fromUtf8(c.language));
        opened.clear();
        m_boxes.clear();
        // With answer 0 nothing is queued, so the answerer closes the box by its title bar. That
        // case has an empty page, meaning that no address may be opened.
        if (c.answer != 0) {
            m_boxes.queue(c.answer);
        }
        m_design->trigger();
        ASSERT_EQ(m_boxes.seen().size(), 1u) << c.language;
        const DesignBoxAnswerer::Seen& box = m_boxes.seen()[0];
        EXPECT_TRUE(box.labels.contains(QString::fromUtf8(c.title))) << box.labels.join('|').toStdString();
        EXPECT_EQ(box.buttons, QStringList{QString::fromUtf8(c.button)}) << box.buttons.join('|').toStdString();
        const bool english = QString::fromUtf8(c.language) == QStringLiteral("en_US");
        // One label that mentions CAD is enough to show that the description is there, without
        // fixing its wording. In English no label may hold Chinese characters, which finds texts
        // that were not translated.
        bool described = false;
        for (const QString& label : box.labels) {
            described = described || label.contains(QStringLiteral("CAD"));
            if (english) {
                EXPECT_FALSE(nltest::hasHan(label)) << label.toStdString();
            }
        }
        EXPECT_TRUE(described) << box.labels.join('|').toStdString();
        if (c.page.isEmpty()) {
            EXPECT_TRUE(opened.empty());
        } else {
            EXPECT_EQ(opened, std::vector<QUrl>{QUrl(c.page)});
        }
    }
    // The language belongs to the whole process. Other tests here compare Chinese texts, so zh_CN
    // is set again.
    LanguageMgr::switchLanguage(QStringLiteral("zh_CN"), QStringLiteral("NaloScan"), langDir);
    QLocale::setDefault(locale);
    designlaunch::setUrlOpener(previous);
    EXPECT_EQ(dataFiles(), before);
    EXPECT_TRUE(launchArguments(300).isEmpty());
}

TEST_F(DesignLaunchSlot, NothingGoesOutWithoutAWorkingModel)
{
    // With a working application installed and a mesh shown, each attempt below differs from a
    // good one in a single condition, and that condition alone must stop it.
    installApplication();
    show(ModelData::TriMesh);
    const QStringList before = dataFiles();

    // The global-marker library is current.
    m_projectMode = 2;
    m_design->trigger();
    m_projectMode = 1;
    // The main view shows something that is no model.
    show(ModelData::PreviewCache);
    m_design->trigger();
    show(ModelData::TriMesh);
    // The export fails (the sub-project's folder is gone): nothing starts.
    const QString away = m_dataFolder + QStringLiteral(".away");
    ASSERT_TRUE(QDir().rename(m_dataFolder, away));
    m_design->trigger();
    EXPECT_FALSE(QFileInfo::exists(m_dataFolder));
    ASSERT_TRUE(QDir().rename(away, m_dataFolder));
    EXPECT_EQ(dataFiles(), before);
    // One wait at the end covers all three attempts, as any start would leave the arguments file
    // behind. No box may open either, so these cases end silently.
    EXPECT_TRUE(launchArguments(500).isEmpty());
    EXPECT_TRUE(m_boxes.seen().empty());
}

} // namespace
